// The DICOM export folder: patient fields as literal components, the time pattern, the fallback.
#include <gtest/gtest.h>

#include "viewer/document/DicomFolder.h"

namespace {

// Checks how GetDICOMFolder builds one folder name under a base from a format, a suffix, patient
// fields and a time. The time is fixed, so the expected paths do not depend on the clock. Years
// count from 1900 and months from 0, so 126 and 1 mean February 2026; the weekday and day of year
// are set by hand and must match the date, 33 printing as 034.
std::tm Time() {
  std::tm t{};
  t.tm_year = 126, t.tm_mon = 1, t.tm_mday = 3, t.tm_hour = 4, t.tm_min = 5, t.tm_sec = 6, t.tm_wday = 2, t.tm_yday = 33;
  return t;
}

// The family name has an ideographic form and the given name a phonetic one, so one Japanese case
// covers both choices.
CPatientInformation Patient() {
  CPatientInformation p;
  p.strPatientID = L"P7";
  p.strLastName = L"Smith";
  p.strFirstName = L"Ann";
  p.strMiddleName = L"M";
  p.strFamilyNameA = L"\u5C71\u7530";
  p.strGivenNameB = L"\u30CF\u30CA\u30B3";
  p.strDateOfBirth = L"1970/01/02";
  return p;
}

}  // namespace

TEST(DicomFolder, FieldsSuffixAndTimeMakeOneComponentUnderTheBase) {
  struct Case {
    const wchar_t* format;
    bool japanese;
    // Changes a fresh patient for this case alone; null leaves it as built.
    void (*edit)(CPatientInformation&);
    const wchar_t* expected;
  };
  // Percent codes expand in the format but not in a field: %H gives 04, while a%Yb stays. A field
  // that is just ".." becomes "_".
  const Case cases[] = {
      {L"{PATIENT.DOB}", false, nullptr, L"/base/19700102"},
      {L"{PATIENT.ID}_%1", false, nullptr, L"/base/P7_XZ"},
      {L"{PATIENT.FAMILY}-{PATIENT.GIVEN}-{PATIENT.MIDDLE}", false, nullptr, L"/base/Smith-Ann-M"},
      // Japanese: ideographic, else phonetic; the alphabetic middle name only without either.
      {L"{PATIENT.FAMILY}-{PATIENT.GIVEN}-{PATIENT.MIDDLE}", true, nullptr, L"/base/\u5C71\u7530-\u30CF\u30CA\u30B3-"},
      {L"{PATIENT.FAMILY}-{PATIENT.MIDDLE}", true,
       [](CPatientInformation& p) { p.strFamilyNameA.clear(), p.strGivenNameB.clear(); }, L"/base/Smith-M"},
      {L"{PATIENT.FAMILY}", false, [](CPatientInformation& p) { p.strLastName = L"../a%Yb"; }, L"/base/.._a%Yb"},
      {L"{PATIENT.FAMILY}x", false, [](CPatientInformation& p) { p.strLastName = L".."; }, L"/base/_x"},
      {L"{PATIENT.ID}", false, [](CPatientInformation& p) { p.strPatientID = L"a\\b/c"; }, L"/base/a_b_c"},
      {L"{DATE.CURRENT}_%H%M%S_%a_%b_%j_%%_%Q", false, nullptr, L"/base/20260203_040506_Tue_Feb_034_%_%Q"},
      // Nothing left: the default format.
      {L"{PATIENT.EMAIL}", false, nullptr, L"/base/P7_20260203040506"},
      {L"", false, [](CPatientInformation& p) { p.strPatientID.clear(); }, L"/base/_20260203040506"},
  };
  for (const Case& c : cases) {
    CPatientInformation patient = Patient();
    if (c.edit) c.edit(patient);
    EXPECT_EQ(GetDICOMFolder(c.format, L"/base", L"XZ", patient, c.japanese, Time()), c.expected) << c.format;
  }
}

// 400 characters exceed the 255 that common file systems allow for one name, yet the result must
// keep them.
TEST(DicomFolder, LongNamesAreNotCut) {
  CPatientInformation patient = Patient();
  patient.strComments = std::wstring(400, L'c');
  EXPECT_EQ(GetDICOMFolder(L"{PATIENT.COMMENTS}", L"/b", L"", patient, false, Time()), L"/b/" + std::wstring(400, L'c'));
}
