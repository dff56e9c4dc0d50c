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

// The four parts of the product version; the outputs stay unchanged when there is no version block.
void GetProductVersionParts(const std::wstring& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                            WORD& wPart4);

// -1, 0 or 1: four-part version a against b, part 1 first, as unsigned numbers.
int CompareVersionParts(const WORD a[4], const WORD b[4]);
// The file versions (or product versions) of two files, first against second; a file without a
// version block counts as 0.0.0.0.
int CompareFileVersions(const std::wstring& strPath1, const std::wstring& strPath2);
int CompareProductVersions(const std::wstring& strPath1, const std::wstring& strPath2);
// The file's product version against the given parts.
int CompareProductVersion(const std::wstring& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                          WORD wPart4);

// dwFileFlags, dwFileOS, dwFileType and dwFileSubtype of the fixed file information; 0 when the
// file has no version block.
DWORD GetFixedFileFlags(const std::wstring& strPath);
DWORD GetFixedFileOS(const std::wstring& strPath);
DWORD GetFixedFileType(const std::wstring& strPath);
DWORD GetFixedFileSubtype(const std::wstring& strPath);

// Narrow-path entries: the path is read in the thread's ANSI code page.
void GetFileVersionParts(const std::string& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                         WORD& wPart4);
void GetProductVersionParts(const std::string& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                            WORD& wPart4);
int CompareFileVersion(const std::string& strPath, WORD wPart1, WORD wPart2, WORD wPart3, WORD wPart4);
int CompareProductVersion(const std::string& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                          WORD wPart4);
int CompareFileVersions(const std::string& strPath1, const std::string& strPath2);
int CompareProductVersions(const std::string& strPath1, const std::string& strPath2);
DWORD GetFixedFileFlags(const std::string& strPath);
DWORD GetFixedFileOS(const std::string& strPath);
DWORD GetFixedFileType(const std::string& strPath);
DWORD GetFixedFileSubtype(const std::string& strPath);
std::uint64_t GetFileCreationTime(const std::string& strPathOrPattern);
std::uint64_t GetFileLastAccessTime(const std::string& strPathOrPattern);

// Creation time (100-ns units since 1601-01-01 UTC, a Windows file time) of the first file that
// matches the path or wildcard pattern, in case-insensitive name order; the time of the last
// change where the file system keeps no creation time; 0 when nothing matches.
std::uint64_t GetFileCreationTime(const std::wstring& strPathOrPattern);
// Last-access time of the first match, in the same units; 0 when nothing matches.
std::uint64_t GetFileLastAccessTime(const std::wstring& strPathOrPattern);
