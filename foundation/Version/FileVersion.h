// Version block and file information of program, library and resource files: fixed file
// information, four-part versions, string values of the first translation, creation time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/version/WinVer.h"
#include "platform/wintypes.h"

using plat::VS_FIXEDFILEINFO;

// A copy of the file's fixed file information; null when the file has no version block.
std::unique_ptr<VS_FIXEDFILEINFO> GetFixedFileInfo(const std::wstring& strPath);

// "%d.%d.%d.%d" of the file or product version; empty when the file has no version block.
std::wstring GetFileVersionText(const std::wstring& strPath);
std::wstring GetProductVersionText(const std::wstring& strPath);

// The four parts of the file version; the outputs stay unchanged when there is no version block.
void GetFileVersionParts(const std::wstring& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                         WORD& wPart4);

// -1, 0 or 1: the file's version against the given parts, part 1 first. A file without a version
// block counts as version 0.0.0.0.
int CompareFileVersion(const std::wstring& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                       WORD wPart4);

// The string value of the name in the table of the first translation
// ("\StringFileInfo\%04x%04x\%s"); empty when there is no block, translation or value.
std::wstring GetFileVersionInfoString(const std::wstring& strPath, const std::wstring& strName);

// Creation time (100-ns units since 1601-01-01 UTC, a Windows file time) of the first file that
// matches the path or wildcard pattern, in case-insensitive name order; the time of the last
// change where the file system keeps no creation time; 0 when nothing matches.
std::uint64_t GetFileCreationTime(const std::wstring& strPathOrPattern);
