// Whole-file reads and writes and stdio opens for paths in wide text (either separator, UTF-8 on
// disk). Every descriptor is opened close-on-exec; reads and writes continue after partial
// transfers and interrupted calls. Failures return false (null) with errno and the thread's last
// error (ErrorFromErrno) set, so callers report them as the Windows calls would.
//
//   std::string bytes;
//   if (!plat::ReadWholeFile(path, bytes)) return ReportError(errno);
//   plat::WriteAllToFile(logPath, line, plat::FileWrite::kAppend);
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// How WriteAllToFile opens an existing file: kTruncate empties it first; kAppend writes after its
// end (each call's bytes go to the end at the time of each write, whoever else appends).
enum class FileWrite { kTruncate, kAppend };

// Replaces bytes with the whole content of the file. False when the file cannot be opened or read
// (a folder: EISDIR) or holds more than maxBytes (EFBIG); bytes then holds nothing useful.
bool ReadWholeFile(std::wstring_view path, std::string& bytes, std::size_t maxBytes = std::string::npos);

// Writes every byte to the file, creating it with the permissions (less the process's umask) when
// it is missing; empty bytes still create or truncate it. False when the file cannot be opened,
// written or closed; after a failed write it may hold a part of the bytes.
bool WriteAllToFile(std::wstring_view path, std::string_view bytes, FileWrite mode, unsigned permissions = 0666);

// std::fopen with a stdio mode; null for a folder (EISDIR), which Linux opens for reading but
// Windows never opens as a file.
std::FILE* OpenFileStream(std::wstring_view path, const char* mode);

}  // namespace plat
