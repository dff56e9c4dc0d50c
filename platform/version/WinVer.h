// Version information of a file with the shape of the Windows version functions, read from the
// file's version record (VersionRecord.h) without loading the file.
//
// The block that GetFileVersionInfoW fills may be copied or moved freely. VerQueryValue takes
//   "\"                                  the VS_FIXEDFILEINFO (size 52)
//   "\VarFileInfo\Translation"           the translation entries (4 bytes each)
//   "\StringFileInfo\llllcccc\Name"      a string value: language and code page in hexadecimal
//                                        (either case), name without case; the length counts
//                                        characters with the terminating NUL
#pragma once
#include "platform/version/VersionRecord.h"
#include "platform/wintypes.h"

namespace plat {

// Size of the version block of the file, 0 when it has none (last error ERROR_FILE_NOT_FOUND or
// ERROR_RESOURCE_TYPE_NOT_FOUND). *handle is set to 0.
DWORD GetFileVersionInfoSizeW(const wchar_t* path, DWORD* handle);
// Fills the block; FALSE when the file has no record or len is smaller than the block.
BOOL GetFileVersionInfoW(const wchar_t* path, DWORD handle, DWORD len, void* data);
// Points *buffer into the block; wide strings here, ANSI (CP932) strings for the A form.
BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* len);
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* len);

}  // namespace plat
