/*
 * Checks the platform file helpers: byte-exact reading, writing and deleting of files named by
 * UTF-8 paths, the texts that explain a failed write, path joining, and the choice of folder where
 * the program keeps its files. The run folder is replaced with SetRunDirectoryForTesting, and
 * whether it is writable is either probed once per folder or forced with
 * SetRunDirectoryWritableForTesting. RunFolderTest clears both overrides after each test, so no
 * test inherits another's folder. FilesFolder returns the program folder when it is writable, and
 * otherwise the user's cache folder, which it creates with owner-only permissions.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "../support/scoped_env.h"

namespace tarvelle::platform {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed afterwards.
struct TempFolder {
    // The process id and the current test's name go into the folder name, so two processes, or two
    // tests in one run, never share a folder.
    fs::path path = fs::temp_directory_path() /
                    ("tarvelle-files-test-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() {
        // A folder left behind by an earlier run with the same process id and test name is emptied
        // first, so each test starts from nothing.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overloads keep the destructor from throwing. Owner permissions are added
        // back to the top folder before it is removed.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    // Returns a std::string rather than a path, so tests can pass dir / "name" straight to the
    // helpers, which take strings.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

using testing::ScopedEnv;

// The return value of stat is not checked; if the call fails, st stays zeroed and the result is 0.
// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits.
unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class RunFolderTest : public ::testing::Test {
protected:
    // std::nullopt brings back probing of writability, and an empty run directory brings back the
    // real program folder, as RunDirectoryIsTheProgramsFolder relies on.
    void TearDown() override {
        SetRunDirectoryWritableForTesting(std::nullopt);
        SetRunDirectoryForTesting({});
    }
};

TEST_F(RunFolderTest, WriteReadAndDeleteBesideTheProgram) {
    TempFolder dir;
    // The trailing slash is passed on purpose, to show that RunDirectory strips it and that
    // BesideProgram adds exactly one separator.
    SetRunDirectoryForTesting(dir.path.string() + "/");
    EXPECT_EQ(RunDirectory(), dir.path.string()) << "no trailing separator";
    EXPECT_EQ(BesideProgram("1.jpg"), dir / "1.jpg");

    const std::string cover = BesideProgram("1.jpg");
    // The length 8 is given explicitly so the literal is not cut at its first zero byte; the round
    // trip must keep embedded zeros.
    const std::string bytes("\xff\xd8\0jpeg\0", 8);
    EXPECT_TRUE(WriteFileBytes(cover, bytes));
    EXPECT_EQ(ReadFileBytes(cover), bytes);
    // Writing no bytes still succeeds and leaves an existing, empty file rather than removing it.
    EXPECT_TRUE(WriteFileBytes(cover, {}));
    EXPECT_TRUE(fs::exists(dir.path / "1.jpg"));
    EXPECT_EQ(ReadFileBytes(cover), "");
    EXPECT_TRUE(DeleteFileA(cover));
    EXPECT_FALSE(DeleteFileA(cover)) << "a missing file is reported, and callers ignore it";

    // Names and folders are the system's own, whatever code page 936 can spell.
    fs::create_directory(dir.path / "文件夹😀");
    const std::string qr = JoinPath(dir / "文件夹😀", "二维码图片.bmp");
    EXPECT_TRUE(WriteFileBytes(qr, "BM"));
    EXPECT_TRUE(fs::exists(dir.path / "文件夹😀" / "二维码图片.bmp"));
    EXPECT_EQ(ReadFileBytes(qr), "BM");
    EXPECT_TRUE(DeleteFileA(qr));

    // A folder is not a file: it stays, empty or not, and reads as nothing.
    fs::create_directory(dir.path / "folder");
    EXPECT_FALSE(DeleteFileA(BesideProgram("folder")));
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    // The output is filled beforehand to show that a failed ReadFile clears it instead of leaving
    // old content.
    text::Bytes read = "left";
    EXPECT_EQ(ReadFile(BesideProgram("folder"), read), std::errc::is_a_directory);
    EXPECT_EQ(read, "");

    // An empty path fails for write and delete, and a read of it yields no bytes.
    EXPECT_FALSE(WriteFileBytes("", "x"));
    EXPECT_EQ(ReadFileBytes(""), "");
    EXPECT_FALSE(DeleteFileA(""));
}

// Each case compares the returned error_code with a std::errc condition, which matches across
// error categories, and then checks the text DescribeFileError gives for it.
TEST(Files, WriteFileSaysWhyItCannot) {
    TempFolder dir;
    fs::create_directory(dir.path / "1.jpg");
    std::ofstream(dir / "plain") << "a file";
    struct {
        const char* name;
        std::string path;
        std::errc error;
        const char* described;
    } cases[] = {
        {"missing folder", dir / "no-such-folder/1.jpg", std::errc::no_such_file_or_directory,
         "文件夹不存在"},
        {"a folder where the file goes", dir / "1.jpg", std::errc::is_a_directory,
         "同名的文件夹已存在"},
        {"a file where a folder should be", dir / "plain/1.jpg", std::errc::not_a_directory,
         "路径中有一段不是文件夹"},
        {"no path", "", std::errc::no_such_file_or_directory, "文件夹不存在"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::error_code error = WriteFile(c.path, "bytes");
        EXPECT_EQ(error, c.error) << error.message();
        EXPECT_EQ(DescribeFileError(error), c.described);
    }

    // 1 << 20 is 1048576 zero bytes. WriteFile returns an error_code, so EXPECT_FALSE means the
    // write succeeded.
    const std::string whole(1 << 20, '\0');
    EXPECT_FALSE(WriteFile(dir / "big", whole));
    EXPECT_EQ(fs::file_size(dir.path / "big"), whole.size());
    // The shorter second write must truncate the file: the result is 5 bytes, not "short" followed
    // by the rest of the 1048576.
    EXPECT_FALSE(WriteFile(dir / "big", "short")) << "no tail of the longer file stays";
    EXPECT_EQ(ReadFileBytes(dir / "big"), "short");
}

// EACCES and EPERM share one text. A generic-category read_only_file_system gets the same text as
// the system-category EROFS, so the mapping follows the error condition, not the category. An
// errno without its own text falls back to a generic one carrying its number, and an empty
// error_code gives an empty text.
TEST(Files, DescribeFileErrorInTheToolsWords) {
    struct {
        std::error_code error;
        const char* text;
    } cases[] = {
        {{EACCES, std::system_category()}, "没有写入权限"},
        {{EPERM, std::system_category()}, "没有写入权限"},
        {{ENOSPC, std::system_category()}, "磁盘空间不足"},
        {{EDQUOT, std::system_category()}, "磁盘配额已用完"},
        {{ENOENT, std::system_category()}, "文件夹不存在"},
        {{EROFS, std::system_category()}, "文件夹是只读的"},
        {{EISDIR, std::system_category()}, "同名的文件夹已存在"},
        {std::make_error_code(std::errc::read_only_file_system), "文件夹是只读的"},
        {{EPROTO, std::system_category()}, "系统错误（错误号 71）"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeFileError(c.error), c.text) << c.error.message();
    }
}

// The probe result is cached per folder. Creating the folder afterwards does not change the cached
// false, but setting the same path again starts a fresh probe.
TEST_F(RunFolderTest, WritabilityIsProbedOncePerRunDirectory) {
    TempFolder dir;
    SetRunDirectoryForTesting(dir / "program");
    EXPECT_FALSE(RunDirectoryWritable()) << "a folder that is not there";

    fs::create_directory(dir.path / "program");
    EXPECT_FALSE(RunDirectoryWritable()) << "decided once";
    SetRunDirectoryForTesting(dir / "program");
    EXPECT_TRUE(RunDirectoryWritable()) << "decided afresh for another folder";
    EXPECT_TRUE(fs::is_empty(dir.path / "program")) << "the probe leaves nothing behind";

    // The permission check is skipped when running as root, because root can write into a folder
    // without the write bit.
    if (::geteuid() != 0) {
        // Root writes anyway; that is what the probe is for.
        fs::permissions(dir.path / "program", fs::perms::owner_read | fs::perms::owner_exec);
        SetRunDirectoryForTesting(dir / "program");
        EXPECT_FALSE(RunDirectoryWritable());
    }

    // A forced value overrides any probe, in both directions.
    SetRunDirectoryWritableForTesting(false);
    EXPECT_FALSE(RunDirectoryWritable());
    SetRunDirectoryWritableForTesting(true);
    EXPECT_TRUE(RunDirectoryWritable());
}

// HOME is fixed for all cases. XDG_CACHE_HOME and XDG_CONFIG_HOME are used only when they are
// absolute, and a trailing slash on them collapses when the program's subfolder is appended.
TEST_F(RunFolderTest, FolderRules) {
    TempFolder dir;
    const std::string home = dir / "home";
    const std::string program = dir / "program";
    fs::create_directories(program);
    SetRunDirectoryForTesting(program);
    struct {
        const char* name;
        bool programWritable;
        std::optional<std::string> cacheHome, configHome;
        std::string files, cache, config;
    } cases[] = {
        {"writable program folder: files stay beside the program", true, std::nullopt, std::nullopt,
         program, home + "/.cache/tarvelle", home + "/.config/tarvelle"},
        {"read-only program folder: the user's cache", false, std::nullopt, std::nullopt,
         home + "/.cache/tarvelle", home + "/.cache/tarvelle", home + "/.config/tarvelle"},
        {"empty variables are unset ones", false, "", "", home + "/.cache/tarvelle",
         home + "/.cache/tarvelle", home + "/.config/tarvelle"},
        {"relative variables are ignored", false, "cache", "./config", home + "/.cache/tarvelle",
         home + "/.cache/tarvelle", home + "/.config/tarvelle"},
        {"absolute variables are taken", false, dir / "xdg-cache/", dir / "xdg-config",
         dir / "xdg-cache/tarvelle", dir / "xdg-cache/tarvelle", dir / "xdg-config/tarvelle"},
        {"writable program folder whatever the variables say", true, dir / "xdg-cache",
         dir / "xdg-config", program, dir / "xdg-cache/tarvelle", dir / "xdg-config/tarvelle"},
    };
    const ScopedEnv homeEnv("HOME", home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the cache folders before each case lets the checks below see whether this
        // case's FilesFolder call created them.
        fs::remove_all(home);
        fs::remove_all(dir.path / "xdg-cache");
        const ScopedEnv cacheEnv("XDG_CACHE_HOME", c.cacheHome);
        const ScopedEnv configEnv("XDG_CONFIG_HOME", c.configHome);
        SetRunDirectoryWritableForTesting(c.programWritable);

        EXPECT_EQ(UserCacheFolder(), c.cache);
        EXPECT_EQ(UserConfigFolder(), c.config);
        // UserCacheFolder only computes the path; nothing exists on disk until FilesFolder is
        // called.
        EXPECT_FALSE(fs::exists(c.cache)) << "only named";
        EXPECT_EQ(FilesFolder(), c.files);
        EXPECT_EQ(fs::exists(c.cache), !c.programWritable) << "created when it is used";
        EXPECT_FALSE(fs::exists(c.config)) << "never created here";
        if (!c.programWritable) {
            // The cache folder is created with mode 0700, and a file can then be written into it
            // through JoinPath.
            EXPECT_EQ(permissionsOf(c.cache), 0700u);
            EXPECT_TRUE(WriteFileBytes(JoinPath(FilesFolder(), "1.jpg"), "jpeg"));
        }
    }

    // The folders on the way that were missing are private too; one that was
    // there keeps its permissions.
    fs::remove_all(home);
    // HOME exists beforehand with mode 0755, while .cache is missing. FilesFolder must create
    // .cache with mode 0700 and leave HOME's mode as it was.
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const ScopedEnv cacheEnv("XDG_CACHE_HOME", std::nullopt);
    SetRunDirectoryWritableForTesting(false);
    EXPECT_EQ(FilesFolder(), home + "/.cache/tarvelle");
    EXPECT_EQ(permissionsOf(home + "/.cache"), 0700u);
    EXPECT_EQ(permissionsOf(home), 0755u);
}

// Any run of trailing separators on the base becomes one separator. The root "/" stays a single
// slash, and an empty base gives the name alone.
TEST(Files, JoinPathPutsOneSeparatorBetween) {
    EXPECT_EQ(JoinPath("/opt/tarvelle", "1.jpg"), "/opt/tarvelle/1.jpg");
    EXPECT_EQ(JoinPath("/opt/tarvelle//", "1.jpg"), "/opt/tarvelle/1.jpg");
    EXPECT_EQ(JoinPath("/", "1.jpg"), "/1.jpg");
    EXPECT_EQ(JoinPath("", "1.jpg"), "1.jpg");
}

TEST_F(RunFolderTest, RunDirectoryIsTheProgramsFolder) {
    SetRunDirectoryForTesting({});
    // With no override, RunDirectory must be the folder of the running executable, as
    // /proc/self/exe resolves it, and must not end in a separator.
    const auto exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(RunDirectory(), exe.parent_path().string());
    EXPECT_NE(RunDirectory().back(), '/');
}

}  // namespace
}  // namespace tarvelle::platform
