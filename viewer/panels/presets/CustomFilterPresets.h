// CCustomFilterPresets: the named filter presets of the viewer, a custom menu whose items hold a
// label (the preset's name) and a value (the preset's whole "Filter" element as XML text).
//   A preset element carries "name", "version" (1) and "uid" (lower-case GUID) and up to two parts:
// "Slice" with one slice chain ("FILTER", CImageFilters form), then "Ravo", either with "type"
// naming the volume-rendering chain and that chain's "FILTER", or without "type" holding the VOI
// set ("CMultiVOI" node text). Window values inside a preset are densities when the calibration
// was in force at creation (enabled, reliability above 0), else data levels; the appliers always
// convert back with the calibration they are given (the identity without one).
//   The constructor reads the factory presets from the program's XML resource of the name (names
// matched without case; ":/orvella/xml"; bytes in the ANSI code page). Load appends the version-1 presets of a text; the last text given to Load and its
// parsed document are kept process-wide (ViewerGlobals), so the same text is parsed once.
// SaveFile rewrites the file as a "FilterPresets" root holding every value in order (a temporary
// file renamed over the old one, the folder made when missing), and deletes it when there are none. Nothing reports to the user; failures give FALSE, an empty text
// or -1 and leave the list as it was. UI thread only.
#pragma once
#include <string>

#include "viewer/panels/controls/CustomMenu.h"

class CHounsfieldUnits;
class CImageFilters;
class CMultiVOI;

class CCustomFilterPresets : public CCustomMenu<std::wstring> {
 public:
  // Empty: no resource and no file.
  explicit CCustomFilterPresets(const std::wstring& strName = L"FilterPresets");

  // Presets are the same exactly when their texts are equal (case-sensitive).
  BOOL IsEqual(const std::wstring& a, const std::wstring& b) const override { return a == b ? TRUE : FALSE; }
  // FALSE when the file is missing or cannot be read as text; else Load of its text.
  BOOL LoadFile(const std::wstring& strPath) override;
  // Appends the presets of the text; TRUE when it parses and has a root element.
  BOOL Load(const std::wstring& strText) override;
  // Writes every preset (the old file stays when the write fails); without presets the file is
  // deleted and the result TRUE.
  BOOL SaveFile(const std::wstring& strPath);
  BOOL Save(const std::wstring& strPath) override { return SaveFile(strPath); }
  // SaveFile to GetCustomDataFolderPath(); nothing without a name or a path.
  void SaveUserFile();

  // The index of the preset with the uid (exact), -1 when none or for an empty uid.
  int FindPreset(const std::wstring& strUid) const;
  // Sets the preset's label and its element's name; FALSE for an index outside the list, an empty
  // or unchanged name, or a value that is not a "Filter" element. The uid stays.
  BOOL RenamePreset(int iIndex, const std::wstring& strName);

  // The text of a new preset (new uid) with the parts given; empty when none is. The chains' windows
  // and the VOIs' windows are converted to densities in place when the calibration is in force, so
  // callers pass copies.
  static std::wstring BuildPresetXml(const CHounsfieldUnits& units, const std::wstring& strName, CImageFilters* pSlice,
                                     CImageFilters* pRavo, const std::wstring& strRavoName, CMultiVOI* pVois);
  // The slice part into the chain; FALSE when the preset has none.
  static BOOL ApplySlicePreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CImageFilters& filters);
  // The volume-rendering chain part into the chain; the chain's name, empty without such a part.
  static std::wstring ApplyRavoFilter(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                      CImageFilters& filters);
  // The VOI part into the set; TRUE when it held at least one VOI.
  static BOOL ApplyRavoPreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CMultiVOI& vois);
  // A "Slice" or "Ravo" element's "FILTER" into the chain, its window converted back to data
  // levels; the part's "type" into *pName when given. FALSE without a FILTER child.
  static BOOL ApplyFilterNode(const std::wstring& strPart, const CHounsfieldUnits& units, CImageFilters& filters,
                              std::wstring* pName = nullptr);

  static constexpr const wchar_t* kElementName = L"FilterPresets";

 protected:
  std::vector<std::pair<std::wstring, double>> ValueAttributes(const std::wstring&) const override { return {}; }
  std::wstring ValueFromAttributes(const std::vector<double>&) const override { return {}; }
};
