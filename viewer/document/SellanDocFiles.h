// The files of a data set and the catalogue of its saved viewing states.
//   A folder holds a volume ("CT_<id>.vol", or "Volume.1" without identifier), its viewing-state
//   file ("SLNR_<id>.xml" or "DVStatus.xml": DV_STATUS entries under DENTAL_VIEWER /
//   DV_STATUS_HISTORY) and maybe the older renderer's "Ravo.xml". The identifier "0" is sought like
//   the empty one, the numbered names first. Readers return their empty result for a missing or
//   unparsable file and never log. Paths longer than 260 characters are not built (empty result).
//   The catalogue is ordered by date-time; a state name that gives no valid date-time is filed at
//   the zero date-time (30 December 1899 00:00:00), so every key is valid and the order strict;
//   storing under a key that is present replaces its entry. Dates are read in the C locale. Any
//   thread; nothing is shared.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "viewer/model/OleDateTime.h"

// Chronological order of valid date-times (before day 0 the fraction still counts forward).
struct OleDateTimeLess {
  static double Chronological(const COleDateTime& dt);
  bool operator()(const COleDateTime& a, const COleDateTime& b) const {
    return Chronological(a) < Chronological(b);
  }
};
// Date-time -> (label, identifier to open).
using StatusCatalogue = std::map<COleDateTime, std::pair<std::wstring, std::wstring>, OleDateTimeLess>;

// The folder with the file name of the extension (".vol", ".svol", ".xml", dot optional, any case)
// appended; empty for another extension or a path over 260 characters.
std::wstring MakeDataSetFilePath(const std::wstring& strFolder, const std::wstring& strID, const std::wstring& strExt);
// The path of the existing data-set file, or empty.
std::wstring FindDataSetFile(const std::wstring& strFolder, const std::wstring& strID, const std::wstring& strExt);
// The viewing-state file a save adds to: the one the readers find (for the identifier "0" or the
// empty one, SLNR_0.xml before DVStatus.xml), else the file named for the identifier.
std::wstring DataSetStateFilePath(const std::wstring& strFolder, const std::wstring& strID);
std::wstring GetDataSetIdFromFileName(const std::wstring& strName);
// (name, uid) of the status entries in file order; the name stands for a missing uid.
std::vector<std::pair<std::wstring, std::wstring>> ListStatusEntries(const std::wstring& strFolder,
                                                                     const std::wstring& strID);
// The markup of the first DV_STATUS whose name, else uid, equals the key; empty when none.
std::wstring ReadStatusEntry(const std::wstring& strPath, const std::wstring& strKey);
void CollectStatusCatalogue(const std::wstring& strFolder, const std::wstring& strID, StatusCatalogue& catalogue);
// The date-time of "<label>_YYYY/MM/DD(day)hh:mm:ss": the zero date-time when either part has
// fewer than three fields, invalid when the fields make no date-time.
COleDateTime GetStatusNameDate(const std::wstring& strName);
std::wstring GetStatusNameLabel(const std::wstring& strName);
std::wstring GetRenderingStatusFilePath(const std::wstring& strFolder);
std::wstring ReadRenderingStatusEntry(const std::wstring& strFolder, const std::wstring& strKey);
void ReadRenderingStatusFile(const std::wstring& strFolder, const std::wstring& strID, StatusCatalogue& catalogue);
COleDateTime GetRenderingStatusDate(const std::wstring& strText, double dVersion);
// Slash form "2021/03/04(Thu)09:05:07", month-name forms "March 4, 2021 9:05:07", kanji form
// "2021年 3月 4日 09:05:07". A blank-form date with neither gives false. Fields are not checked to
// make a real date (second 60 passes).
bool ParseStatusDateTime(const std::wstring& strText, int& year, int& month, int& day, int& hour, int& minute,
                         int& second);
// The file's bytes; empty when it cannot be opened.
std::string ReadFileToString(const std::wstring& strPath);
