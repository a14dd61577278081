/*
 * Finds and accesses the tool's files on Linux: the program's own folder, the XDG user folders,
 * and whole-file reads and writes through POSIX calls that retry on EINTR and return errno as a
 * std::error_code. The run directory and its writability live in one mutex-guarded RunFolder,
 * where test overrides take precedence over the /proc/self/exe lookup and over a probe that
 * creates a temporary file. FilesFolder picks the run directory when writable, else the user's
 * cache folder, and DescribeFileError turns the error codes into the tool's messages.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tarvelle::platform {
namespace {

// Shared state behind `mutex`: `directory` and `injectedWritable` are test overrides;
// `probedWritable` caches the probe until the run directory is changed.
struct RunFolder {
    std::mutex mutex;
    std::optional<std::string> directory;
    std::optional<bool> injectedWritable;
    std::optional<bool> probedWritable;
};

RunFolder& runFolder() {
    static RunFolder folder;
    return folder;
}

// Keeps a lone "/" so the root stays a path; "/a//" becomes "/a".
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

std::error_code lastError() { return {errno, std::system_category()}; }

// Creating a file is the one test that answers for ACLs, read-only mounts and
// root alike. The name is unique, so no file of anyone's is touched.
bool canCreateFilesIn(const std::string& directory) {
    std::string probe = JoinPath(directory, ".tarvelle-write-test-XXXXXX");
    // mkstemp replaces the XXXXXX in place and creates the file exclusively, so the probe never
    // reuses an existing name.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string homeFolder() {
    // HOME counts only when absolute; otherwise the passwd entry of the real user ID is asked,
    // with a 16 KiB buffer for its strings.
    if (const char* home = std::getenv("HOME"); home && home[0] == kPathSeparator) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == kPathSeparator) {
        return found->pw_dir;
    }
    return {};
}

// A relative or empty value is ignored, as the base-directory rules say.
std::string userFolder(const char* variable, std::string_view underHome) {
    if (const char* value = std::getenv(variable); value && value[0] == kPathSeparator) {
        return JoinPath(value, "tarvelle");
    }
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return JoinPath(JoinPath(home, underHome), "tarvelle");
}

// Each missing folder on the way is made private to the user.
void makeFolders(const std::string& path) {
    // Starting at 1 skips the leading separator; for "/home/u/.cache/tarvelle", "/home",
    // "/home/u", "/home/u/.cache" and the whole path are tried in turn, stopping at the first
    // failure other than EEXIST, and only folders made here get their mode set.
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t slash = path.find(kPathSeparator, pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) == 0) {
            ::chmod(part.c_str(), 0700);  // whatever the umask took away
        } else if (errno != EEXIST) {
            return;
        }
        pos = slash + 1;
    }
}

}  // namespace

std::string RunDirectory() {
    {
        RunFolder& folder = runFolder();
        const std::lock_guard lock(folder.mutex);
        if (folder.directory) return *folder.directory;
    }
    // The lock is released before the lookup; without /proc/self/exe the current directory stands
    // in, and the result is empty when that fails too.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return withoutTrailingSeparators(ec ? std::filesystem::current_path(ec).string()
                                        : exe.parent_path().string());
}

void SetRunDirectoryForTesting(const std::string& directory) {
    RunFolder& folder = runFolder();
    const std::lock_guard lock(folder.mutex);
    if (directory.empty()) {
        folder.directory.reset();
    } else {
        folder.directory = withoutTrailingSeparators(directory);
    }
    folder.probedWritable.reset();
}

bool RunDirectoryWritable() {
    // RunDirectory is called before locking because it takes the same non-recursive mutex.
    const std::string directory = RunDirectory();
    RunFolder& folder = runFolder();
    const std::lock_guard lock(folder.mutex);
    if (folder.injectedWritable) return *folder.injectedWritable;
    if (!folder.probedWritable) folder.probedWritable = canCreateFilesIn(directory);
    return *folder.probedWritable;
}

void SetRunDirectoryWritableForTesting(std::optional<bool> writable) {
    RunFolder& folder = runFolder();
    const std::lock_guard lock(folder.mutex);
    folder.injectedWritable = writable;
}

std::string UserCacheFolder() { return userFolder("XDG_CACHE_HOME", ".cache"); }

std::string UserConfigFolder() { return userFolder("XDG_CONFIG_HOME", ".config"); }

std::string FilesFolder() {
    if (RunDirectoryWritable()) return RunDirectory();
    const std::string cache = UserCacheFolder();
    // Without a home the writes fail beside the program, and say why.
    if (cache.empty()) return RunDirectory();
    // makeFolders reports nothing; a folder it could not make shows up as an error from the later
    // write.
    makeFolders(cache);
    return cache;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    std::string path = withoutTrailingSeparators(std::string(directory));
    if (path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    return path;
}

std::string BesideProgram(std::string_view name) { return JoinPath(RunDirectory(), name); }

std::error_code ReadFile(const std::string& path, text::Bytes& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    char buffer[65536];
    std::error_code error;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Only a return of 0 ends the loop; EINTR retries the read, and any other error empties
        // `bytes`.
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = lastError();
            bytes.clear();
            break;
        }
    }
    ::close(fd);
    return error;
}

text::Bytes ReadFileBytes(const std::string& path) {
    text::Bytes bytes;
    ReadFile(path, bytes);
    return bytes;
}

std::error_code WriteFile(const std::string& path, std::string_view bytes) {
    // 0666 is narrowed by the umask; an existing file is truncated before anything is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    std::error_code error;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            // write may take fewer bytes than given; the rest goes out on the next turn.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            error = lastError();
            break;
        }
    }
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && !error) error = lastError();
    return error;
}

bool WriteFileBytes(const std::string& path, const text::Bytes& bytes) {
    return !WriteFile(path, bytes);
}

std::string DescribeFileError(const std::error_code& error) {
    if (!error) return {};
    // Codes from the system and generic categories are both errno values and share the switch; any
    // other category gets the general text with its number.
    const bool errnoValue =
        error.category() == std::system_category() || error.category() == std::generic_category();
    if (errnoValue) {
        switch (error.value()) {
            case EACCES:
            case EPERM:
                return "没有写入权限";
            case ENOSPC:
                return "磁盘空间不足";
            case EDQUOT:
                return "磁盘配额已用完";
            case ENOENT:
                return "文件夹不存在";
            case EROFS:
                return "文件夹是只读的";
            case EISDIR:
                return "同名的文件夹已存在";
            case ENOTDIR:
                return "路径中有一段不是文件夹";
            case ENAMETOOLONG:
                return "路径太长";
            case ELOOP:
                return "路径中的符号链接太多";
            case ETXTBSY:
            case EBUSY:
                return "文件正被占用";
            case EIO:
                return "磁盘读写出错";
            case EFBIG:
                return "文件太大";
            case EMFILE:
            case ENFILE:
                return "打开的文件太多";
            case ENOMEM:
                return "内存不足";
            case EILSEQ:
                return "文件名含有系统不支持的字符";
            default:
                break;
        }
    }
    return "系统错误（错误号 " + std::to_string(error.value()) + "）";
}

// An empty path returns false without a system call.
bool DeleteFileA(const std::string& path) {
    // unlink leaves folders alone, empty or not.
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace tarvelle::platform
