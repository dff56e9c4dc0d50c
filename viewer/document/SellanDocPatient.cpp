// The patient header files of a packaged export (ver_ctrl, comment, series) and the information
// list the information pane shows.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "foundation/ui/LanguageResources.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/document/SellanDoc.h"

namespace {

// The IDS_INFO_ ids label the rows of AddPatientInformation, the IDS_PATIENT_ ids those that
// ParseVerCtrlFile adds.
enum : UINT {
  IDS_INFO_ID = 225,
  IDS_INFO_NAME = 226,
  IDS_INFO_SEX = 227,
  IDS_INFO_BIRTH = 228,
  IDS_INFO_ADDRESS = 229,
  IDS_INFO_POSTAL_CODE = 230,
  IDS_INFO_PHONE = 231,
  IDS_INFO_EMAIL = 232,
  IDS_INFO_DOCTOR = 233,
  IDS_INFO_COMMENTS = 246,
  IDS_PATIENT_ID = 247,
  IDS_PATIENT_NAME = 248,
  IDS_PATIENT_SEX = 33800,
  IDS_PATIENT_BIRTH = 33801,
};

const plat::ui::NeutralTexts kPatientTexts{
    {IDS_INFO_ID, L"ID"},
    {IDS_INFO_NAME, L"Name"},
    {IDS_INFO_SEX, L"Sex"},
    {IDS_INFO_BIRTH, L"Date of Birth"},
    {IDS_INFO_ADDRESS, L"Address"},
    {IDS_INFO_POSTAL_CODE, L"Postal Code"},
    {IDS_INFO_PHONE, L"Phone Number"},
    {IDS_INFO_EMAIL, L"Email"},
    {IDS_INFO_DOCTOR, L"Doctor"},
    {IDS_INFO_COMMENTS, L"Comments"},
    {IDS_PATIENT_ID, L"Patient ID"},
    {IDS_PATIENT_NAME, L"Patient Name"},
    {IDS_PATIENT_SEX, L"Sex"},
    {IDS_PATIENT_BIRTH, L"Date of Birth"},
};

// The offsets used in ParseSeriesFile count from the end of these bytes, not from the start of the
// file.
constexpr std::streamoff kSeriesHeaderSize = 14;

using plat::ui::Text;

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name) {
  return plat::FromUtf8((std::filesystem::path(plat::ToUtf8(folder)) / plat::ToUtf8(name)).string());
}

// yyyymmdd shown as yyyy/mm/dd; shorter texts get the slashes that fit.
std::wstring WithDateSlashes(std::wstring value) {
  if (value.empty()) return value;
  // The second position already counts the first slash: 20240315 becomes 2024/0315, then
  // 2024/03/15. Six digits end in a slash, as 202403 becomes 2024/03/.
  if (value.size() >= 4) value.insert(4, L"/");
  if (value.size() >= 7) value.insert(7, L"/");
  return value;
}

// The decimal value of up to n leading characters (digits only; anything else ends the number).
int FieldValue(const std::wstring& text, std::size_t pos, std::size_t n) {
  int value = 0;
  for (std::size_t i = pos; i < text.size() && i < pos + n && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = value * 10 + (text[i] - L'0');
  return value;
}

// yyyymmdd or yyyymmddhhmmss; fields that are missing are 0. Invalid when the calendar refuses it.
QDateTime AcquisitionDate(const std::wstring& value) {
  // Up to eight characters give month and day only, and the time stays midnight. For
  // 20240315093045 the fields are 3, 15, 9, 30 and 45. A text that ends before the day leaves day
  // 0, which makes the whole result invalid, and so does an hour of 25.
  const std::size_t fieldCount = value.size() > 8 ? 5 : 2;
  int fields[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0, pos = 4; i < fieldCount && pos < value.size(); ++i, pos += 2)
    fields[i] = FieldValue(value, pos, 2);
  const QDate date(FieldValue(value, 0, 4), fields[0], fields[1]);
  const QTime time(fields[2], fields[3], fields[4]);
  if (!date.isValid() || !time.isValid()) return QDateTime();
  return QDateTime(date, time);
}

COleDateTime ToOleDateTime(const QDateTime& dt) {
  COleDateTime result;
  // An invalid source and a date that COleDateTime refuses both end in the invalid status, so
  // callers have one state to test.
  if (!dt.isValid() ||
      result.SetDateTime(dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                         dt.time().second()) != 0)
    result.SetStatus(COleDateTime::invalid);
  return result;
}

// The little-endian value at the offset of the buffer.
template <class T>
T Field(const unsigned char* buffer, std::size_t offset) {
  T value;
  // Copied instead of read through a cast pointer, because the offsets need not suit the type's
  // alignment: a version 1 slope starts at byte 14. The bytes are not swapped, and the caller must
  // keep offset plus size inside the buffer.
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

}  // namespace

// The order of this table defines the positions: 0 is the patient ID, 16 the sex, 17 the date of
// birth, 28 the last spare text. It must keep exactly kTextCount entries, since a missing one
// would leave a null pointer that passes the range check. The result is a reference to the member,
// so callers can write through it.
std::wstring& CPatientData::At(int iPosition) {
  std::wstring* const texts[kTextCount] = {
      &strPatientID,   &strLastName,    &strFirstName,   &strMiddleName,  &strPrefixName,  &strSuffixName,
      &strFamilyNameA, &strGivenNameA,  &strMiddleNameA, &strPrefixNameA, &strSuffixNameA, &strFamilyNameB,
      &strGivenNameB,  &strMiddleNameB, &strPrefixNameB, &strSuffixNameB, &strSex,         &strDateOfBirth,
      &strComments,    &strPostalCode,  &strAddress1,    &strAddress2,    &strPhone1,      &strPhone2,
      &strEmail,       &strDoctor,      &strSpare1,      &strSpare2,      &strSpare3};
  if (iPosition < 0 || iPosition >= kTextCount) throw std::out_of_range("CPatientData::At");
  return *texts[iPosition];
}

// Chooses between the plain names and the A/B name sets. A Japanese interface prefers the sets as
// soon as one of them has a family name; any other interface prefers the plain names as soon as
// there is a last name. Last name Doe, first name Jane and middle name Q give "Doe, Jane Q".
std::wstring ComposePatientName(const CPatientInformation& info, bool bJapaneseInterface) {
  const auto fromNames = [&info] {
    std::wstring name = info.strLastName;
    if (!info.strFirstName.empty()) name += L", " + info.strFirstName;
    if (!info.strMiddleName.empty()) name += L" " + info.strMiddleName;
    return name;
  };
  const auto fromPairs = [&info] {
    // Family and given name fall back from set A to set B separately, so the two parts can come
    // from different sets.
    const std::wstring& family = info.strFamilyNameA.empty() ? info.strFamilyNameB : info.strFamilyNameA;
    const std::wstring& given = info.strGivenNameA.empty() ? info.strGivenNameB : info.strGivenNameA;
    return family + L" " + given;
  };
  if (bJapaneseInterface)
    return !info.strFamilyNameA.empty() || !info.strFamilyNameB.empty() ? fromPairs() : fromNames();
  return !info.strLastName.empty() ? fromNames() : fromPairs();
}

std::wstring CDocumentBase::GetHeaderFileFolder() const {
  // A folder that was set explicitly wins over the program's arguments.
  if (m_strCommandLineFolder) return *m_strCommandLineFolder;
  std::vector<std::wstring> arguments;
  // The arguments can only be asked for while an application object exists; without one the list
  // stays empty.
  if (QCoreApplication::instance())
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdWString());
  return GetCommandLineFolder(arguments);
}

void CDocumentBase::InitInformationPane() {
  CSmartLog_ log(m_iLogChannel, L"1pWP| CDocumentBase::InitInformationPane()");
  // What an earlier data set left behind is cleared first, so a missing file leaves defaults and
  // not old values.
  m_seriesList.clear();
  m_dtAcquisition = QDateTime();
  m_hostContrast = CHostContrast();
  m_ancillaryData.m_iLogChannel = m_iLogChannel;
  m_ancillaryData.Reset();
  const std::wstring folder = GetHeaderFileFolder();
  if (!folder.empty()) {
    std::wstring attendant;
    int iVersion = ParseVerCtrlFile(JoinPath(folder, L"ver_ctrl.dat"), attendant);
    // Only -1, a file that is missing or cannot be opened, leads to the second name. A first file
    // that opens gives 0 or 1 and settles it. If both fail, the -1 goes on to ParseSeriesFile,
    // which then refuses.
    if (iVersion == -1) iVersion = ParseVerCtrlFile(JoinPath(folder, L"ver_ctrl.txt"), attendant);
    std::wstring comment = JoinPath(folder, L"comment.dat");
    if (!plat::PathExists(comment)) comment = JoinPath(folder, L"comment.bin");
    // Both ancillary sources are read before the series file, because CSellanDoc::ParseSeriesFile
    // takes its window values from m_ancillaryData.
    m_ancillaryData.ParseString(attendant);
    m_ancillaryData.ReadFile(comment);
    ParseSeriesFile(JoinPath(folder, L"series.dat"), iVersion);
  } else {
    log.LogFormatLineW(L"1pWQ| No command-line folder: no header files");
  }
  // The file's date only: the load time is no exposure date.
  m_ancillaryData.SetExposureDate(ToOleDateTime(m_dtAcquisition));
}

// Reads lines of the form key = "value" ' label. The result is -1 when the file cannot be read, 1
// when a version of at least 1.2 is found and 0 otherwise; ParseSeriesFile picks its record layout
// by it. The acquisition date, the patient ID and the list rows are stored as a side effect.
int CDocumentBase::ParseVerCtrlFile(const std::wstring& strPath, std::wstring& strAttendant) {
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::ParseVerCtrlFile(lpszFileName = %ls, rszAttendant = %ls)",
                 strPath.c_str(), strAttendant.c_str());
  strAttendant.clear();
  if (!plat::PathExists(strPath)) {
    log.LogFormatLineW(L"nmmd| File not found");
    return -1;
  }
  std::ifstream file;
  // Anything but a regular file stays unopened and ends in the failure below.
  if (plat::IsRegularFile(strPath)) file.open(std::filesystem::path(plat::ToUtf8(strPath)));
  if (!file.is_open()) {
    log.LogFormatLineW(L"9i7L| File open failed");
    return -1;
  }
  int result = 0;
  std::string bytes;
  while (std::getline(file, bytes)) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();  // lines as text mode reads them
    const std::wstring line = SJis2Unicode(bytes);
    const std::size_t e = line.find(L'=');
    if (e == std::wstring::npos) continue;
    const std::size_t q = line.find(L'\'', e);
    std::wstring label = q == std::wstring::npos ? std::wstring() : line.substr(q + 1);
    // Trailing numbers, dots and blanks are cut from the label, so "Tube Voltage 12." becomes
    // "Tube Voltage". If nothing else is in it, find_last_not_of returns npos, the added 1 wraps
    // to 0 and the whole label goes.
    label.erase(label.find_last_not_of(L"0123456789. ") + 1);
    label.erase(0, label.find_first_not_of(L" \t\r\n\v\f"));
    // A line without a label is skipped whatever its key is, the version and date included.
    if (label.empty()) continue;
    // The apostrophe was found if the label is not empty, so q - e is a real length here. The text
    // still starts with the equals sign, which the next step strips with blanks and quotes: = "90"
    // becomes 90.
    std::wstring value = line.substr(e, q - e);
    value.erase(0, value.find_first_not_of(L"= \""));
    value.erase(value.find_last_not_of(L"\" ") + 1);
    const std::wstring key = line.substr(0, e);
    // The tests look for a part of the key and respect case, so their order decides: a key holding
    // both Ver and Date is read as a version.
    const auto has = [&key](const wchar_t* part) { return key.find(part) != std::wstring::npos; };
    if (has(L"Ver")) {
      // Version 1.1 leaves the result at 0. A later line cannot lower a 1 again.
      if (plat::ParseDouble(value) >= 1.2) result = 1;
    } else if (has(L"Date")) {
      m_dtAcquisition = AcquisitionDate(value);
      m_dtLoaded = m_dtAcquisition;
    } else if (has(L"PatientID")) {
      m_patientInformation.strPatientID = value;
      m_szPatientID = value;
      m_seriesList.emplace_back(Text(IDS_PATIENT_ID), value);
    } else if (has(L"Attendant")) {
      strAttendant = value;
    } else if (has(L"PatientName")) {
      m_seriesList.emplace_back(Text(IDS_PATIENT_NAME), value);
    } else if (has(L"BirthDay")) {
      m_seriesList.emplace_back(Text(IDS_PATIENT_BIRTH), WithDateSlashes(value));
    } else if (has(L"Sex")) {
      m_seriesList.emplace_back(Text(IDS_PATIENT_SEX), value);
    } else if (!has(L"Comment")) {
      // Keys without a rule of their own are listed under the label from the file; those
      // containing Comment are left out.
      m_seriesList.emplace_back(label, value);
    }
  }
  return result;
}

BOOL CDocumentBase::ParseSeriesFile(const std::wstring& strPath, int nVersion) {
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::ParseSeriesFile(lpszFilePath = %ls, nVersion = %d)", strPath.c_str(),
                 nVersion);
  // This also stops the -1 of a missing version file.
  if (nVersion != 0 && nVersion != 1) return FALSE;
  if (!plat::IsRegularFile(strPath)) return FALSE;
  std::ifstream file(std::filesystem::path(plat::ToUtf8(strPath)), std::ios::binary);
  // Seeking beyond the end need not fail, so a file that is too short is caught by the full read
  // further down.
  if (!file || !file.seekg(kSeriesHeaderSize) || file.tellg() != kSeriesHeaderSize) return FALSE;
  // u32, 4 or 5 u16, the slope, 8 bytes, two pivots, 5 doubles, 2 or 3 u16.
  const std::size_t shift = nVersion == 1 ? 2 : 0;
  // Version 0 takes 4 + 8 + 8 + 8 + 4 + 40 + 4 = 76 bytes. Version 1 has one more u16 before the
  // slope and one more at the end, 80 in all, which fills the buffer. The first of them moves the
  // slope and everything after it by 2.
  unsigned char fixed[80] = {};
  if (!file.read(reinterpret_cast<char*>(fixed), static_cast<std::streamsize>(76 + 2 * shift))) return FALSE;
  const double dSlope = Field<double>(fixed, 12 + shift);
  // CSellanDoc::ParseSeriesFile divides by the slope. The check comes before any member is set, so
  // a refused file leaves m_hostContrast at its defaults.
  if (!std::isfinite(dSlope) || dSlope == 0) {
    log.LogFormatLineW(L"9vPm| Slope refused: %f", dSlope);
    return FALSE;
  }
  m_hostContrast.dSlope = dSlope;
  m_hostContrast.llSeriesValue = Field<std::int64_t>(fixed, 20 + shift);
  m_hostContrast.sPivotDataLevel = Field<std::int16_t>(fixed, 28 + shift);
  m_hostContrast.sPivotGreyLevel = Field<std::int16_t>(fixed, 30 + shift);
  return TRUE;
}

void CDocumentBase::AddPatientInformation() {
  const CPatientInformation& info = m_patientInformation;
  m_seriesList.emplace_back(Text(IDS_INFO_ID), info.strPatientID);
  m_seriesList.emplace_back(Text(IDS_INFO_NAME), ComposePatientName(info, PRIMARYLANGID(GetCurrentLanguage()) == 0x11));
  m_seriesList.emplace_back(Text(IDS_INFO_SEX), info.strSex);
  m_seriesList.emplace_back(Text(IDS_INFO_BIRTH), WithDateSlashes(info.strDateOfBirth));
  // These rows appear only when they have a text, while ID, name, sex, birth date and comments are
  // listed even when empty.
  const std::pair<std::wstring, const std::wstring*> optional[] = {
      {Text(IDS_INFO_ADDRESS) + L" 1", &info.strAddress1}, {Text(IDS_INFO_ADDRESS) + L" 2", &info.strAddress2},
      {Text(IDS_INFO_POSTAL_CODE), &info.strPostalCode},   {Text(IDS_INFO_PHONE) + L" 1", &info.strPhone1},
      {Text(IDS_INFO_PHONE) + L" 2", &info.strPhone2},     {Text(IDS_INFO_EMAIL), &info.strEmail},
      {Text(IDS_INFO_DOCTOR), &info.strDoctor}};
  for (const auto& [label, pValue] : optional)
    if (!pValue->empty()) m_seriesList.emplace_back(label, *pValue);
  m_seriesList.emplace_back(Text(IDS_INFO_COMMENTS), info.strComments);
}

void CSellanDoc::InitInformationPane() {
  CDocumentBase::InitInformationPane();
  const double dThickness = m_ancillaryData.m_dSliceThickness;
  // Written as a negation so that NaN is refused as well as zero and negative values. The base
  // call has to come first, since it fills in the thickness.
  if (!(dThickness > 0)) return;
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID}) m_axialImageData[key].SetThickness(dThickness);
  m_xyzImageData.SetThickness(dThickness);
}

BOOL CSellanDoc::ParseSeriesFile(const std::wstring& strPath, int nVersion) {
  CSmartLog_ log(m_iLogChannel, L"9vPl| CSellanDoc::ParseSeriesFile(lpszFilePath = %ls, nVersion = %d)",
                 strPath.c_str(), nVersion);
  if (!CDocumentBase::ParseSeriesFile(strPath, nVersion)) return FALSE;
  const double S = m_hostContrast.dSlope;
  const double P = m_hostContrast.sPivotDataLevel;
  // The pivot data level becomes the middle of a range that the slope spreads over 255 grey
  // levels. With S = 0.5 and P = 1000 the range is 510 wide, dMin is 745 and dIntercept is -372.5,
  // so data level 1000 maps to grey 127.5.
  const double dMin = P - (255 / S) * 0.5;
  const double dIntercept = -dMin * S;
  log.LogFormatLineW(L"dMin = %f, dSlope = %f, dIntercept = %f\n", dMin, S, dIntercept);
  const double C = m_ancillaryData.m_dCommentValue4;
  const double W = m_ancillaryData.m_dCommentValue5;
  constexpr double kEpsilon = static_cast<double>(1e-6f);
  // W is a divisor below, so values near zero end the method. The slope and pivots stored by the
  // base class stay in place then.
  if (!std::isfinite(C) || !std::isfinite(W) || std::fabs(C) < kEpsilon || std::fabs(W) < kEpsilon) return FALSE;
  const double a = 255 / W;
  // With C = 127.5 and W = 255, a is 1 and the second term vanishes: the numbers above give (127.5
  // + 372.5) / 0.5 = 1000 as centre and 510 as width.
  const double dWindowCenter = (127.5 - dIntercept) / (a * S) - (1 - 2 * C / W) * 127.5 / a;
  const double dWindowWidth = 255 / (a * S);
  log.LogFormatLineW(L"dWindowCenter = %f, dWindowWidth = %f\n", dWindowCenter, dWindowWidth);
  // The centre is a position and takes slope and intercept; the width is a difference and takes
  // the slope only.
  SetWindowRange(dWindowCenter * m_hounsfieldUnits.dSlope + m_hounsfieldUnits.dIntercept, dWindowWidth * m_hounsfieldUnits.dSlope, FALSE);
  LoadNEXAContrastSettings();
  return TRUE;
}

