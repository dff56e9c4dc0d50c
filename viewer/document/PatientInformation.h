// The patient information record of the loaded data set: the identifier comes from the data set's
// version-control file, the other fields from the host application. All texts, empty until set.
#pragma once
#include <string>

struct CPatientInformation {
  std::wstring strPatientID;
  std::wstring strLastName, strFirstName, strMiddleName;
  std::wstring strFamilyNameA, strGivenNameA;  // name pair A
  std::wstring strFamilyNameB, strGivenNameB;  // name pair B
  std::wstring strSex;
  std::wstring strDateOfBirth;  // yyyymmdd
  std::wstring strComments;
  std::wstring strPostalCode;
  std::wstring strAddress1, strAddress2;
  std::wstring strPhone1, strPhone2;
  std::wstring strEmail;
  std::wstring strDoctor;
};

// The name the information list shows. Outside a Japanese user interface: "last, first middle"
// when there is a last name, else the family and given names of pair A (each from pair B when A's
// is empty) joined by a blank. In a Japanese one the pairs come first when either has a family name.
std::wstring ComposePatientName(const CPatientInformation& info, bool bJapaneseInterface);
