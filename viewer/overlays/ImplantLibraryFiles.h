// The user's implant files beside the installed implant library, all XML:
// - the custom implant database (root ImplantDataList / Manufacturer / System "Custom" /
//   ProductLine "Custom", one parametric ProductNumber per custom implant): HKLM
//   SOFTWARE\Halvex\ImplantDB strCustomImplantDatabasePath (expanded) when set, else
//   <application data>/Halvex/Orvella/Implants/QVXKImplantDatabaseCustom.xml. Its operations use only
//   the first ProductLine of that path; entries elsewhere are left alone.
// - the favourites (root ImplantList, one Favourite text per model identifier, file order):
//   <application data>/Halvex/Orvella/Implants/QVXKFavouriteImplants.xml.
// - the custom manufacturer list (root CustomManufacturerList, one Manufacturer text per name), in
//   the custom menu folder (strCustomMenuFolder, HKCU over HKLM, else <application data>/Halvex/
//   Orvella/CustomMenu) as CustomManufacturerList.xml; written whole, never read back.
// Every write goes to a temporary file in the same folder, renamed over the old file, so a failed
// write keeps the old file whole; a missing folder is made first. Nothing is shown to the user:
// failures are FALSE or empty results. Numbers are written in the C locale. UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

std::wstring GetCustomImplantDatabasePath(BOOL bRoaming);
std::wstring GetFavouriteImplantsPath(BOOL bRoaming);

// One parametric ProductNumber element (attributes "No." and GUID, the thirteen children).
std::wstring BuildCustomImplantElement(const std::wstring& strModelUID, const std::wstring& strLabel,
                                       double dUpperDiameter, double dLowerDiameter, double dUpperLength,
                                       double dLowerLength, int crColor, int crHandle, double dHandleRadius,
                                       double dHandleLength, const std::wstring& strDescription);

// Whether the custom database's first ProductLine holds the identifier.
bool IsCustomImplant(const std::wstring& strModelUID);

class CCustomImplantDatabase {
 public:
  CCustomImplantDatabase() { Reload(); }
  // The identifiers and list texts of the entries, in file order ("<label> - L:<length> -
  // D:<diameter>" or "... - D:<upper> x <lower>", the stored texts as written).
  void Reload();
  // The identifier, or empty when the file cannot be written; the same identifier twice makes two
  // entries.
  std::wstring AddImplant(const std::wstring& strModelUID, const std::wstring& strLabel, double dUpperDiameter,
                          double dLowerDiameter, double dUpperLength, double dLowerLength, int crColor, int crHandle,
                          double dHandleRadius, double dHandleLength, const std::wstring& strDescription);
  // The first entry of the identifier takes the label and the values.
  bool ReplaceImplant(const std::wstring& strModelUID, const std::wstring& strLabel, double dUpperDiameter,
                      double dLowerDiameter, double dUpperLength, double dLowerLength, int crColor, int crHandle,
                      double dHandleRadius, double dHandleLength, const std::wstring& strDescription);
  bool RemoveImplant(const std::wstring& strModelUID);

  std::vector<std::wstring> m_astrModelUID;
  std::vector<std::wstring> m_astrDisplayText;
};

// Clears the list and fills it from the file (duplicates stay).
void LoadFavouriteImplants(std::vector<std::wstring>& favourites);
// FALSE when the identifier is a favourite already or the file cannot be written.
bool AddFavouriteImplant(std::vector<std::wstring>& favourites, const std::wstring& strModelUID);
// Removes the first occurrence; FALSE when there is none or the file cannot be written.
bool RemoveFavouriteImplant(std::vector<std::wstring>& favourites, const std::wstring& strModelUID);

// A library implant's list text "<manufacturer> <product line> <model> - L:%.2fmm - D:%.2fmm",
// with the product line shortened ("...") so that the text keeps 60 characters.
std::wstring FormatLibraryImplantText(const std::wstring& strManufacturer, const std::wstring& strProductLine,
                                      const std::wstring& strModelName, double dTotalLength, double dDiameter);
// A custom implant's list text: one diameter when the two differ by less than 1e-6.
std::wstring FormatCustomImplantText(const std::wstring& strModelName, double dTotalLength, double dUpperDiameter,
                                     double dLowerDiameter);

class CManufacturerList : public std::vector<std::wstring> {
 public:
  explicit CManufacturerList(const std::wstring& strImplantDatabasePath);
  // Writes every name; FALSE when the file cannot be written.
  bool Save() const;

  std::wstring m_strFilePath;
  std::wstring m_strImplantDatabasePath;
};
