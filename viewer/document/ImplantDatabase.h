// The standard implant database: a list file (root "ImplantDataList", then "Manufacturer" Company,
// "System" Name, "ProductLine" Type and "ProductNumber" GUID with a "FileName" child) and a folder
// tree of model files below the data folder (company / system / product line / file name).
//   GetImplantDataFolder: HKLM SOFTWARE\Halvex\ImplantDB strImplantDataFolder (native view, then
//   the 32-bit view) with environment variables expanded; kept in ViewerGlobals for the process and
//   read again only while empty.
//   LookupImplantModel: the first ProductNumber in document order whose GUID equals the identifier
//   exactly and that has a FileName; a missing or unreadable list finds nothing.
//   FindImplantModelFile: the model file of the identifier, or its ".dat" twin (an enciphered
//   model) when the file itself is missing; empty when neither exists, when the identifier is not
//   listed, or when a listed name is absolute or steps up with "..". No length limit.
// UI thread only.
#pragma once
#include <string>

struct CImplantModelEntry {
  std::wstring strCompany;
  std::wstring strSystem;
  std::wstring strProductLine;
  std::wstring strFileName;
};

std::wstring GetImplantDataFolder();
bool LookupImplantModel(const std::wstring& strDatabasePath, const std::wstring& uid, CImplantModelEntry& entry);
std::wstring FindImplantModelFile(const std::wstring& strDatabasePath, const std::wstring& uid);
