// The patient data of the loaded data set: the identifier comes from the data set's version-control
// file, the other texts from the host application. 29 texts, empty until set; At(position) reaches
// them by the host's numbering (0 patient ID; 1-5 Latin family, given, middle, prefix, suffix name;
// 6-10 the same in kanji (pair A), 11-15 in kana (pair B); 16 sex; 17 date of birth (yyyymmdd);
// 18 comments; 19 postal code; 20, 21 address lines; 22, 23 phones; 24 e-mail; 25 doctor; 26-28
// spare).
#pragma once
#include <string>

struct CPatientData {
  static constexpr int kTextCount = 29;
  std::wstring strPatientID;
  std::wstring strLastName, strFirstName, strMiddleName, strPrefixName, strSuffixName;
  std::wstring strFamilyNameA, strGivenNameA, strMiddleNameA, strPrefixNameA, strSuffixNameA;  // name pair A
  std::wstring strFamilyNameB, strGivenNameB, strMiddleNameB, strPrefixNameB, strSuffixNameB;  // name pair B
  std::wstring strSex;
  std::wstring strDateOfBirth;  // yyyymmdd
  std::wstring strComments;
  std::wstring strPostalCode;
  std::wstring strAddress1, strAddress2;
  std::wstring strPhone1, strPhone2;
  std::wstring strEmail;
  std::wstring strDoctor;
  std::wstring strSpare1, strSpare2, strSpare3;

  // The text at the position (0 to 28); std::out_of_range outside.
  std::wstring& At(int iPosition);
  const std::wstring& At(int iPosition) const { return const_cast<CPatientData*>(this)->At(iPosition); }
};
using CPatientInformation = CPatientData;

// The name the information list shows. Outside a Japanese user interface: "last, first middle"
// when there is a last name, else the family and given names of pair A (each from pair B when A's
// is empty) joined by a blank. In a Japanese one the pairs come first when either has a family name.
std::wstring ComposePatientName(const CPatientInformation& info, bool bJapaneseInterface);
