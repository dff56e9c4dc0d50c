/*
 * Builds the folder path of a series export from a user format in two passes. The first replaces
 * the suffix and the named fields by text, the second expands the percent conversions of the
 * result with one given time. Because the second pass reads what the first inserted, patient texts
 * are made literal before they go in. The clock and the interface language are read only in the
 * last function, so the others depend on their arguments alone.
 */
#include "viewer/document/DicomFolder.h"

#include <utility>

#include "foundation/ui/LanguageResources.h"
#include "platform/fs/FileSystem.h"

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, since it would then
// match at every position.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (std::size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// A patient text as one literal path component inside the time pattern.
std::wstring LiteralComponent(std::wstring text) {
  // Only a text that consists wholly of dots in this form is changed, as it would name the current
  // or parent folder. A dot inside a longer text stays.
  if (text == L"." || text == L"..") return L"_";
  std::wstring out;
  for (const wchar_t c : text) {
    if (c == L'/' || c == L'\\')
      out += L'_';
    else if (c == L'%')
      out += L"%%";
    else
      out += c;
  }
  // "A/B 50%" leaves as "A_B 50%%", and the time expansion turns the doubled sign back into one.
  return out;
}

// Answers a reference to one of its arguments, so these must outlive the result. The last one is
// returned even when it is empty.
const std::wstring& FirstNonEmpty(const std::wstring& a, const std::wstring& b, const std::wstring& c) {
  return !a.empty() ? a : !b.empty() ? b : c;
}

// Pads with zeros but never cuts: 7 at width 2 gives "07" and 2026 stays whole. The width counts
// digits only, so -5 gives "-05".
std::wstring Digits(int value, int width) {
  std::wstring text = std::to_wstring(value < 0 ? -value : value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), L'0');
  return value < 0 ? L"-" + text : text;
}

// Indexed by tm_wday, where Sunday is 0.
const wchar_t* const kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                  L"July",    L"August",   L"September", L"October", L"November", L"December"};

}  // namespace

std::wstring FormatTimePattern(const std::wstring& strPattern, const std::tm& time) {
  std::wstring out;
  // Brings any value into the range of the name tables, since the remainder of a negative number
  // is negative in C++: -1 becomes 6, Saturday.
  const int wday = ((time.tm_wday % 7) + 7) % 7, mon = ((time.tm_mon % 12) + 12) % 12;
  for (std::size_t i = 0; i < strPattern.size(); ++i) {
    // A percent sign at the very end has no conversion letter and is copied like an ordinary
    // character.
    if (strPattern[i] != L'%' || i + 1 >= strPattern.size()) {
      out += strPattern[i];
      continue;
    }
    // Consumes the letter together with its percent sign, so "%%Y" yields "%Y" and not a percent
    // sign followed by the year.
    const wchar_t c = strPattern[++i];
    switch (c) {
      case L'Y': out += Digits(time.tm_year + 1900, 4); break;
      case L'y': out += Digits((time.tm_year + 1900) % 100, 2); break;
      case L'm': out += Digits(time.tm_mon + 1, 2); break;
      case L'd': out += Digits(time.tm_mday, 2); break;
      case L'H': out += Digits(time.tm_hour, 2); break;
      case L'M': out += Digits(time.tm_min, 2); break;
      case L'S': out += Digits(time.tm_sec, 2); break;
      // tm_yday starts at 0, so January 1 becomes "001".
      case L'j': out += Digits(time.tm_yday + 1, 3); break;
      case L'a': out += std::wstring(kDays[wday]).substr(0, 3); break;
      case L'A': out += kDays[wday]; break;
      case L'b': out += std::wstring(kMonths[mon]).substr(0, 3); break;
      case L'B': out += kMonths[mon]; break;
      case L'p': out += time.tm_hour < 12 ? L"AM" : L"PM"; break;
      case L'%': out += L'%'; break;
      default:
        out += L'%';
        out += c;
    }
  }
  return out;
}

std::wstring GetDICOMFolder(const std::wstring& strFormat, const std::wstring& strFolder, const std::wstring& strSuffix,
                            const CPatientInformation& patient, bool bJapanese, const std::tm& now) {
  std::wstring text = strFormat;
  // Done before the time expansion, which does not know "%1" and would leave it in the name.
  ReplaceAll(text, L"%1", strSuffix);
  // Family and given name are chosen independently, so a name missing in one script is filled from
  // the next. The references point into the patient record and copy nothing.
  const std::wstring& family = bJapanese ? FirstNonEmpty(patient.strFamilyNameA, patient.strFamilyNameB, patient.strLastName)
                                         : FirstNonEmpty(patient.strLastName, patient.strFamilyNameA, patient.strFamilyNameB);
  const std::wstring& given = bJapanese ? FirstNonEmpty(patient.strGivenNameA, patient.strGivenNameB, patient.strFirstName)
                                        : FirstNonEmpty(patient.strFirstName, patient.strGivenNameA, patient.strGivenNameB);
  // In Japanese the alphabetic middle name only stands in for empty ideographic and phonetic names.
  const bool bNoJapaneseName = patient.strFamilyNameA.empty() && patient.strGivenNameA.empty() &&
                               patient.strFamilyNameB.empty() && patient.strGivenNameB.empty();
  const std::wstring middle = !bJapanese || bNoJapaneseName ? patient.strMiddleName : std::wstring();
  std::wstring dob = patient.strDateOfBirth;
  // "1980/05/17" becomes "19800517". Left in, the slashes would turn into underscores when the
  // field is made literal.
  std::erase(dob, L'/');
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"{PATIENT.ID}", &patient.strPatientID},     {L"{PATIENT.FAMILY}", &family},
      {L"{PATIENT.GIVEN}", &given},                 {L"{PATIENT.MIDDLE}", &middle},
      {L"{PATIENT.SEX}", &patient.strSex},          {L"{PATIENT.DOB}", &dob},
      {L"{PATIENT.ADDRESS1}", &patient.strAddress1}, {L"{PATIENT.ADDRESS2}", &patient.strAddress2},
      {L"{PATIENT.POSTAL}", &patient.strPostalCode}, {L"{PATIENT.COMMENTS}", &patient.strComments},
      {L"{PATIENT.PHONE1}", &patient.strPhone1},    {L"{PATIENT.PHONE2}", &patient.strPhone2},
      {L"{PATIENT.EMAIL}", &patient.strEmail},      {L"{PATIENT.DOCTOR}", &patient.strDoctor},
  };
  for (const auto& [field, value] : fields) ReplaceAll(text, field, LiteralComponent(*value));
  // Inserts a pattern and not a date, so it must come before the expansion and must not pass
  // through LiteralComponent, which would double its percent signs.
  ReplaceAll(text, L"{DATE.CURRENT}", L"%Y%m%d");
  const std::wstring name = FormatTimePattern(text, now);
  if (!name.empty()) return plat::JoinPath(strFolder, name);
  // Reached when the whole name came out empty, for example from "{PATIENT.ID}" without an ID. The
  // call cannot repeat endlessly, because the default format always contributes an underscore and
  // the time.
  return GetDICOMFolder(kDefaultDicomFolderFormat, strFolder, strSuffix, patient, bJapanese, now);
}

std::wstring GetDICOMFolderNow(const std::wstring& strFormat, const std::wstring& strFolder,
                               const std::wstring& strSuffix, const CPatientInformation& patient) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // PRIMARYLANGID drops the regional part of the language, and 0x11 is the primary code of
  // Japanese.
  return GetDICOMFolder(strFormat, strFolder, strSuffix, patient, PRIMARYLANGID(GetCurrentLanguage()) == 0x11, local);
}
