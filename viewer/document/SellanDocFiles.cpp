/*
 * Finds the files of a data set by name, reads saved viewing states out of their XML and sorts
 * them by date into one catalogue. CollectStatusCatalogue drives the path: ListStatusEntries
 * yields names and uids, each name is taken apart for date and label, and ReadRenderingStatusFile
 * then adds the entries of Ravo.xml. The helpers share the cursor of the CXmlDocument they are
 * given, so positions are gathered in a vector before the cursor moves on. Each reader opens its
 * own document and keeps nothing between calls.
 */
#include "viewer/document/SellanDocFiles.h"

#include <cmath>
#include <cwctype>

#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"

namespace {

constexpr std::size_t kMaxPath = 260;  // characters, the terminating zero included

// ASCII digits only: callers subtract L'0', which would give wrong values for full-width or other
// Unicode digits.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// A decimal integer as wcstol reads it: leading blanks and a sign allowed, 0 without digits.
int ReadInt(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - L'0');
    // Holds the value at one past INT_MAX, so any number of digits stays within long long. The one
    // extra lets "-2147483648" keep its value, while "2147483648" is cut to 2147483647 below.
    if (value > 0x7FFFFFFF) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(value);
}

// Keeps empty pieces and returns at least one: "a//b" gives "a", "", "b", and an empty text gives
// one empty piece. Callers that test the field count depend on this.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return parts;
    start = at + 1;
  }
}

bool AllDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (!IsDigit(c)) return false;
  return true;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// An attribute of the element at pos (the cursor moves onto it).
std::wstring Attr(CXmlDocument& doc, int pos, const wchar_t* name) {
  doc.SetPosition(0, pos, 0);
  return doc.GetAttribute(pos, name);
}

// The first child element of the name under parent (0: the top level); 0 when none.
int FindChild(CXmlDocument& doc, int parent, const wchar_t* name) {
  doc.SetPosition(parent, 0, 0);
  return doc.FindElement(name) ? doc.GetCurrentPos() : 0;
}

// The positions are complete before the caller sees them, because Attr and FindChild move the
// cursor this loop runs on. Descendants passes a null name to get every child.
std::vector<int> ChildrenNamed(CXmlDocument& doc, int parent, const wchar_t* name) {
  std::vector<int> found;
  doc.SetPosition(parent, 0, 0);
  while (doc.FindElement(name)) found.push_back(doc.GetCurrentPos());
  return found;
}

// Every element of the name at any depth under parent, in document order.
void Descendants(CXmlDocument& doc, int parent, const wchar_t* name, std::vector<int>& found) {
  // named is a subset of the full child list in the same order, so one index is enough to tell
  // which children match. A match is stored before its own descendants are searched, which gives
  // document order and also finds entries nested in entries.
  const std::vector<int> named = ChildrenNamed(doc, parent, name);
  std::size_t next = 0;
  for (int child : ChildrenNamed(doc, parent, nullptr)) {
    if (next < named.size() && named[next] == child) found.push_back(child), ++next;
    Descendants(doc, child, name, found);
  }
}

// The element level that holds the status entries: DV_STATUS_HISTORY under DENTAL_VIEWER, a root
// DV_STATUS_HISTORY or DENTAL_VIEWER itself; anyFound tells whether either was found.
int StatusLevel(CXmlDocument& doc, bool& anyFound) {
  int level = 0;
  const int viewer = FindChild(doc, 0, L"DENTAL_VIEWER");
  if (viewer) level = viewer;
  const int history = FindChild(doc, level, L"DV_STATUS_HISTORY");
  if (history) level = history;
  anyFound = viewer || history;
  return level;
}

bool LoadXmlFile(CXmlDocument& doc, const std::wstring& strPath) {
  return !strPath.empty() && plat::IsRegularFile(strPath) && doc.LoadFile(strPath);
}

}  // namespace

double OleDateTimeLess::Chronological(const COleDateTime& dt) {
  if (dt.m_dt >= 0) return dt.m_dt;
  // A negative OLE date has its day in the whole part and the time in the size of the fraction:
  // -1.25 is day -1 at 06:00 and becomes -1 + 0.25 = -0.75. Compared raw, it would come before
  // -1.0, the midnight of the same day.
  const double whole = std::trunc(dt.m_dt);
  return whole + std::fabs(dt.m_dt - whole);
}

std::wstring MakeDataSetFilePath(const std::wstring& strFolder, const std::wstring& strID, const std::wstring& strExt) {
  const std::wstring key = Lower(!strExt.empty() && strExt[0] == L'.' ? strExt.substr(1) : strExt);
  std::wstring name;
  if (key == L"vol" || key == L"svol")
    name = strID.empty() ? L"Volume.1" : L"CT_" + strID + L".vol";
  else if (key == L"xml")
    name = strID.empty() ? L"DVStatus.xml" : L"SLNR_" + strID + L".xml";
  else
    return {};
  std::wstring path = plat::JoinPath(strFolder, name);
  if (path.size() >= kMaxPath) return {};
  return path;
}

std::wstring FindDataSetFile(const std::wstring& strFolder, const std::wstring& strID, const std::wstring& strExt) {
  std::wstring path;
  // A real identifier does not fall back to Volume.1 or DVStatus.xml, so a missing numbered file
  // is not answered with the unnumbered one.
  if (!strID.empty() && strID != L"0") {
    path = MakeDataSetFilePath(strFolder, strID, strExt);
  } else {
    path = MakeDataSetFilePath(strFolder, L"0", strExt);
    if (path.empty() || !plat::IsRegularFile(path)) path = MakeDataSetFilePath(strFolder, L"", strExt);
  }
  return !path.empty() && plat::IsRegularFile(path) ? path : std::wstring();
}

std::wstring DataSetStateFilePath(const std::wstring& strFolder, const std::wstring& strID) {
  const std::wstring found = FindDataSetFile(strFolder, strID, L".xml");
  // With no file present, "0" leads to SLNR_0.xml and the empty identifier to DVStatus.xml.
  return found.empty() ? MakeDataSetFilePath(strFolder, strID, L".xml") : found;
}

std::wstring GetDataSetIdFromFileName(const std::wstring& strName) {
  const std::wstring name = plat::FileNameOf(strName);
  const std::wstring lower = Lower(name);
  // The fixed names carry no identifier. Without this test "DV_slice.svol" would give "slice".
  if (lower == L"dvstatus.xml" || lower == L"dv_slice.svol" || lower == L"volume.1") return {};
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  const std::size_t underscore = name.find(L'_');
  if (underscore == std::wstring::npos) return name.substr(0, dot);
  if (underscore > dot) return {};
  // Cuts between the first underscore and the last dot, so "CT_a_b.vol" gives "a_b".
  return name.substr(underscore + 1, dot - underscore - 1);
}

std::vector<std::pair<std::wstring, std::wstring>> ListStatusEntries(const std::wstring& strFolder,
                                                                     const std::wstring& strID) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  CXmlDocument doc;
  if (!LoadXmlFile(doc, FindDataSetFile(strFolder, strID, L".xml"))) return entries;
  bool bFound = false;
  const int level = StatusLevel(doc, bFound);
  if (!bFound) return entries;
  for (int pos : ChildrenNamed(doc, level, L"DV_STATUS")) {
    std::wstring name = Attr(doc, pos, L"name"), uid = Attr(doc, pos, L"uid");
    if (uid.empty()) uid = name;
    entries.emplace_back(std::move(name), std::move(uid));
  }
  return entries;
}

std::wstring ReadStatusEntry(const std::wstring& strPath, const std::wstring& strKey) {
  CXmlDocument doc;
  // An empty key is refused, since it would equal the first entry with an empty name or uid.
  if (strKey.empty() || !LoadXmlFile(doc, strPath)) return {};
  bool bFound = false;
  const int level = StatusLevel(doc, bFound);
  for (int pos : ChildrenNamed(doc, level, L"DV_STATUS"))
    if (Attr(doc, pos, L"name") == strKey || Attr(doc, pos, L"uid") == strKey)
      return doc.GetElementMarkup(pos);
  return {};
}

void CollectStatusCatalogue(const std::wstring& strFolder, const std::wstring& strID, StatusCatalogue& catalogue) {
  for (const auto& [name, uid] : ListStatusEntries(strFolder, strID)) {
    COleDateTime date = GetStatusNameDate(name);
    // Fields that form no date-time would make an invalid key. Entries without a usable date share
    // the zero key, where the last one read stays.
    if (date.GetStatus() != COleDateTime::valid) date = COleDateTime();
    catalogue[date] = {GetStatusNameLabel(name), uid};
  }
  // Runs last, so on an equal date-time the entry of Ravo.xml replaces the one stored above.
  ReadRenderingStatusFile(strFolder, strID, catalogue);
}

COleDateTime GetStatusNameDate(const std::wstring& strName) {
  const std::size_t close = strName.rfind(L')');
  // For "Upper_jaw_2021/03/04(Thu)09:05:07" the time is what follows the last ')', and the date is
  // what stands between the last '(' and the last '_' before it. The day name in brackets is not
  // read.
  const std::vector<std::wstring> time = Split(close == std::wstring::npos ? strName : strName.substr(close + 1), L':');
  const std::size_t open = strName.rfind(L'(');
  std::wstring datePart = open == std::wstring::npos ? std::wstring() : strName.substr(0, open);
  const std::size_t underscore = datePart.rfind(L'_');
  if (underscore != std::wstring::npos) datePart = datePart.substr(underscore + 1);
  const std::vector<std::wstring> date = Split(datePart, L'/');
  // Split gives one piece for an empty text, so a name without '(' ends here. Fields after the
  // third are ignored.
  if (time.size() < 3 || date.size() < 3) return COleDateTime();
  return COleDateTime(ReadInt(date[0]), ReadInt(date[1]), ReadInt(date[2]), ReadInt(time[0]), ReadInt(time[1]),
                      ReadInt(time[2]));
}

std::wstring GetStatusNameLabel(const std::wstring& strName) {
  const std::size_t underscore = strName.rfind(L'_');
  return underscore == std::wstring::npos ? std::wstring() : strName.substr(0, underscore);
}

// One file serves the whole folder; ReadRenderingStatusFile picks the entries of a data set by
// their VOLUME id.
std::wstring GetRenderingStatusFilePath(const std::wstring& strFolder) {
  std::wstring path = plat::JoinPath(strFolder, L"Ravo.xml");
  return path.size() >= kMaxPath ? std::wstring() : path;
}

namespace {

struct RenderingEntry {
  std::wstring strID, strLabel;
  COleDateTime date;
};

// The identifier, label and date of one RAVO_STATUS element by its version.
RenderingEntry ReadRenderingEntry(CXmlDocument& doc, int pos) {
  RenderingEntry entry;
  const std::wstring version = Attr(doc, pos, L"version");
  const double dVersion = version.empty() ? 0.0 : plat::ParseDouble(version);
  const std::wstring name = Attr(doc, pos, L"name");
  // The small tolerance lets a parsed 2.0 that is a hair low pass; later versions take this branch
  // too.
  if (dVersion >= 2.0 - 0.000001) {
    const std::size_t open = name.rfind(L'{'), close = name.rfind(L'}');
    const std::size_t from = open == std::wstring::npos ? 0 : open + 1;
    // The identifier stands between the last braces: "Scan{AB12}" gives "AB12". The test close >=
    // from keeps the length from wrapping round on a name such as "}{".
    if (close != std::wstring::npos && close >= from) entry.strID = name.substr(from, close - from);
    if (int comment = FindChild(doc, pos, L"COMMENT")) entry.strLabel = Attr(doc, comment, L"value");
    const int dateTime = FindChild(doc, pos, L"DATETIME");
    entry.date = GetRenderingStatusDate(dateTime ? Attr(doc, dateTime, L"value") : std::wstring(), dVersion);
  } else if (std::fabs(dVersion - 1.0) < 0.000001) {
    // In version 1 the name alone holds everything: it is the identifier, and label and date are
    // cut out of it.
    entry.strID = name;
    entry.strLabel = GetStatusNameLabel(name);
    entry.date = GetRenderingStatusDate(name, dVersion);
  }
  return entry;
}

}  // namespace

std::wstring ReadRenderingStatusEntry(const std::wstring& strFolder, const std::wstring& strKey) {
  CXmlDocument doc;
  if (!LoadXmlFile(doc, GetRenderingStatusFilePath(strFolder))) return {};
  std::vector<int> entries;
  Descendants(doc, 0, L"RAVO_STATUS", entries);
  for (int pos : entries)
    if (ReadRenderingEntry(doc, pos).strID == strKey) return doc.GetElementMarkup(pos);
  return {};
}

void ReadRenderingStatusFile(const std::wstring& strFolder, const std::wstring& strID, StatusCatalogue& catalogue) {
  CXmlDocument doc;
  if (!LoadXmlFile(doc, GetRenderingStatusFilePath(strFolder))) return;
  std::vector<int> entries;
  Descendants(doc, 0, L"RAVO_STATUS", entries);
  for (int pos : entries) {
    const int volume = FindChild(doc, pos, L"VOLUME");
    // An entry without VOLUME counts as having the empty identifier. The match is exact: "0" and
    // the empty identifier are different here.
    if ((volume ? Attr(doc, volume, L"id") : std::wstring()) != strID) continue;
    RenderingEntry entry = ReadRenderingEntry(doc, pos);
    if (entry.strLabel.empty()) entry.strLabel = L"Ravo_Dataset";
    // An invalid date drops the entry. A version 2 text that cannot be parsed comes back as the
    // zero date-time instead, so its entry is kept.
    if (entry.date.GetStatus() == COleDateTime::valid) catalogue[entry.date] = {entry.strLabel, entry.strID};
  }
}

COleDateTime GetRenderingStatusDate(const std::wstring& strText, double dVersion) {
  if (dVersion >= 2.0 - 0.000001) {
    int y, mo, d, h, mi, s;
    if (ParseStatusDateTime(strText, y, mo, d, h, mi, s)) return COleDateTime(y, mo, d, h, mi, s);
    return COleDateTime();
  }
  if (std::fabs(dVersion - 1.0) < 0.000001) return GetStatusNameDate(strText);
  return COleDateTime();
}

bool ParseStatusDateTime(const std::wstring& strText, int& year, int& month, int& day, int& hour, int& minute,
                         int& second) {
  const std::size_t c1 = strText.find(L':');
  if (c1 == std::wstring::npos) return false;
  const std::size_t c2 = strText.find(L':', c1 + 1);
  // Exactly two colons are allowed in the whole text, so the searches for ':' below are sure to
  // succeed.
  if (c2 == std::wstring::npos || strText.find(L':', c2 + 1) != std::wstring::npos) return false;

  std::wstring datePart, timePart;
  std::size_t blank = std::wstring::npos;
  // Finds the last space before the first colon. Its presence alone selects the blank form, so a
  // slash date with a space before the time ends in false.
  for (std::size_t i = 0; i < c1; ++i)
    if (strText[i] == L' ') blank = i;
  const bool bBlankForm = blank != std::wstring::npos;
  if (bBlankForm) {
    datePart = strText.substr(0, blank);
    timePart = strText.substr(blank + 1);
  } else {
    const std::size_t open = strText.find(L'(');
    const std::size_t close = strText.rfind(L')', c1);
    if (open == std::wstring::npos || close == std::wstring::npos) return false;
    datePart = strText.substr(0, open);
    timePart = strText.substr(close + 1);
  }

  // Hour: one digit, or two whose first is 0 to 2, after white space when anything precedes them.
  const std::size_t p = timePart.find(L':');
  if (p == 0 || p == std::wstring::npos) return false;
  int h = 0;
  if (p == 1) {
    if (!IsDigit(timePart[0])) return false;
    h = timePart[0] - L'0';
  } else {
    const wchar_t a = timePart[p - 2], b = timePart[p - 1];
    if (a < L'0' || a > L'2' || !IsDigit(b)) return false;
    // Keeps a longer number from being read by its last two digits: "109:05:07" is refused at the
    // '1'.
    if (p > 2 && !IsBlank(timePart[p - 3])) return false;
    h = (a - L'0') * 10 + (b - L'0');
  }
  const std::size_t q = timePart.find(L':', p + 1);
  const std::wstring minuteText = timePart.substr(p + 1, q - p - 1);
  if (minuteText.size() < 1 || minuteText.size() > 2 || !AllDigits(minuteText)) return false;
  const int mi = ReadInt(minuteText);
  if (mi > 59) return false;
  const std::wstring rest = timePart.substr(q + 1);
  if (rest.size() < 2 || !IsDigit(rest[0]) || !IsDigit(rest[1])) return false;
  if (rest.size() > 2 && !IsBlank(rest[2])) return false;
  const int s = (rest[0] - L'0') * 10 + (rest[1] - L'0');
  if (s > 60) return false;

  // The parts are gathered in locals and handed out at the end, so a false result leaves the
  // caller's variables untouched.
  int y = 0, mo = 0, d = 0;
  if (!bBlankForm) {
    const std::vector<std::wstring> parts = Split(datePart, L'/');
    if (parts.size() != 3) return false;
    y = ReadInt(parts[0]), mo = ReadInt(parts[1]), d = ReadInt(parts[2]);
  } else {
    const std::size_t yMark = datePart.find(L'\u5E74'), mMark = datePart.find(L'\u6708'), dMark = datePart.find(L'\u65E5');
    const int marks = (yMark != std::wstring::npos) + (mMark != std::wstring::npos) + (dMark != std::wstring::npos);
    if (marks != 0 && marks != 3) return false;
    static const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                             L"July",    L"August",   L"September", L"October", L"November", L"December"};
    int monthName = 0;
    for (int i = 0; i < 12; ++i)
      if (datePart.find(kMonths[i]) != std::wstring::npos) monthName = i + 1;
    if (monthName) {
      mo = monthName;
      bool bYear = false, bDay = false;
      // The first four-digit piece is the year and the first of one or two digits the day, so
      // "March 4, 2021" and "4 March 2021" give the same date.
      for (const std::wstring& word : Split(datePart, L' '))
        for (const std::wstring& piece : Split(word, L',')) {
          if (!bYear && piece.size() == 4 && AllDigits(piece)) y = ReadInt(piece), bYear = true;
          else if (!bDay && (piece.size() == 1 || piece.size() == 2) && AllDigits(piece)) d = ReadInt(piece), bDay = true;
        }
      if (!bYear || !bDay) return false;
    } else if (marks == 3) {
      // In "2021年 3月 4日" the marks stand at 4, 7 and 10. Month and day start two places after the
      // mark before them, past the mark and the space: the month is substr(6, 1) and the day
      // substr(9, 1). These tests keep the lengths from wrapping round when marks are out of order
      // or too close.
      if (yMark < 4 || mMark < yMark + 2 || dMark < mMark + 2) return false;
      const std::wstring yearText = datePart.substr(yMark - 4, 4);
      const std::wstring monthText = datePart.substr(yMark + 2, mMark - yMark - 2);
      const std::wstring dayText = datePart.substr(mMark + 2, dMark - mMark - 2);
      if (monthText.size() < 1 || monthText.size() > 2 || dayText.size() < 1 || dayText.size() > 2) return false;
      if (!AllDigits(yearText) || !AllDigits(monthText) || !AllDigits(dayText)) return false;
      y = ReadInt(yearText), mo = ReadInt(monthText), d = ReadInt(dayText);
    } else {
      return false;
    }
  }
  if (y < 1000 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  year = y, month = mo, day = d, hour = h, minute = mi, second = s;
  return true;
}

std::string ReadFileToString(const std::wstring& strPath) {
  std::string bytes;
  // Whatever was read before a failure is dropped; an empty file gives the same result.
  if (!plat::ReadWholeFile(strPath, bytes)) return {};
  return bytes;
}
