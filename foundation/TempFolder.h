// The program's temporary folder: where it is, creating it, and unique names inside it.
#pragma once
#include <string>

#include "platform/fs/FileSystem.h"

// The configured folder when set, else the default <local app data>/Halvex/<program>/Temp/ (with
// a trailing separator; the program name is "Orvella" unless set); empty when the
// application-data folder is unknown. Creates nothing.
std::wstring GetAppTempFolder();
// The program name of the default folder (an empty name selects "Orvella").
void SetTempFolderProgramName(const std::wstring& name);
// Stores the folder (an empty one selects the default) and creates it with all missing levels;
// true when it is a folder afterwards.
bool SetTempFolder(const std::wstring& folder);
// A path in the temporary folder for the file name that no existing file has: the name itself,
// else the name with " (n)" before its extension, n = 2, 3, ... The file is not created.
std::wstring GetTempFilePath(const std::wstring& fileName);
// The temporary folder joined with the folder name; while that exists, name(1), name(2), ...
// The folder is not created.
void MakeUniqueFolderName(std::wstring& result, const std::wstring& folderName);
// Creates the folder of a file path (the path without its last component) with all missing
// levels; false for an empty path or a bare name; true when that folder is a folder afterwards.
bool CreateParentFolder(const std::wstring& filePath);
// True for a folder entry named exactly "." or "..".
bool IsDotEntry(const plat::FindEntry& entry);
