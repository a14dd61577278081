#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "text/text.h"

// Paths here are the operating system's own (UTF-8 on Linux): a home folder
// may hold characters that code page 936 cannot spell.
namespace tarvelle::platform {

// The directory that holds the program file, without a trailing separator.
std::string RunDirectory();

// Tests run several programs out of one build folder; each points the tool's
// "beside the program" files at a folder of its own. Empty restores the real
// one. Either way the folder's writability is decided afresh.
void SetRunDirectoryForTesting(const std::string& directory);

// Whether files can be created in the run directory, decided once per run by
// creating and removing one: permission bits alone do not tell of read-only
// mounts, and root passes every permission check.
bool RunDirectoryWritable();

// Tests of an installed program's layout (or of the portable one) whatever
// the user running them may write; nothing decides by probing again.
void SetRunDirectoryWritableForTesting(std::optional<bool> writable);

// The user's folders for this tool under the XDG base directories:
// $XDG_CACHE_HOME/tarvelle and $XDG_CONFIG_HOME/tarvelle, each variable taken
// only when it is an absolute path, else ~/.cache and ~/.config. Empty when
// no home folder is known. Neither is created here.
std::string UserCacheFolder();
std::string UserConfigFolder();

// Where the files the tool writes go ("1.jpg", the QR picture): beside the
// program when its folder is writable, as an unpacked copy is; else the
// user's cache folder, created (private to the user) when it is missing.
std::string FilesFolder();

// Between a folder and a name in the operating system's paths.
inline constexpr char kPathSeparator = '/';

// `directory` and `name` joined by one separator.
std::string JoinPath(std::string_view directory, std::string_view name);

// The run directory joined with `name`.
std::string BesideProgram(std::string_view name);

// Reads the whole file into `bytes` (empty on failure); the system's reason
// when it cannot. A folder cannot be read.
std::error_code ReadFile(const std::string& path, text::Bytes& bytes);

// The whole file, or empty bytes when the path is empty or the file is
// missing, unreadable or empty.
text::Bytes ReadFileBytes(const std::string& path);

// Writes the file whole; the system's reason when it cannot.
std::error_code WriteFile(const std::string& path, std::string_view bytes);

// WriteFile for callers that need only to know whether it worked.
bool WriteFileBytes(const std::string& path, const text::Bytes& bytes);

// What went wrong writing a file, in words of the tool's own, in Chinese
// (UTF-8): "没有写入权限", "磁盘空间不足", "文件夹不存在", "文件夹是只读的",
// "同名的文件夹已存在" … and a general text with the number otherwise. Empty
// for no error.
std::string DescribeFileError(const std::error_code& error);

// Removes the file; false when it was not there or cannot be removed. A
// folder is not a file: it stays.
bool DeleteFileA(const std::string& path);

}  // namespace tarvelle::platform
