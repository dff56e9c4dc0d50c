// The folder of a DICOM series export, named by a user format: "%1" becomes the suffix, the
// "{PATIENT.…}" fields the patient's texts, "{DATE.CURRENT}" "%Y%m%d", and the whole text is then
// expanded as a time pattern (%Y %y %m %d %H %M %S %j %a %A %b %B %p %%; any other conversion stays
// as written). Every inserted patient field is one literal path component: "/" and "\" become "_",
// a field "." or ".." becomes "_", and "%" is doubled so that it survives the expansion. The name
// is joined to the base folder; an empty name falls back to "{PATIENT.ID}_%Y%m%d%H%M%S".
#pragma once
#include <ctime>
#include <string>

#include "viewer/document/PatientInformation.h"

inline constexpr const wchar_t* kDefaultDicomFolderFormat = L"{PATIENT.ID}_%Y%m%d%H%M%S";

// strftime-like expansion without the process locale (English day and month names).
std::wstring FormatTimePattern(const std::wstring& strPattern, const std::tm& time);

// bJapanese: the user interface is Japanese (the ideographic and phonetic names come first).
std::wstring GetDICOMFolder(const std::wstring& strFormat, const std::wstring& strFolder, const std::wstring& strSuffix,
                            const CPatientInformation& patient, bool bJapanese, const std::tm& now);

// The same now, in local time, with the program's user-interface language.
std::wstring GetDICOMFolderNow(const std::wstring& strFormat, const std::wstring& strFolder,
                               const std::wstring& strSuffix, const CPatientInformation& patient);
