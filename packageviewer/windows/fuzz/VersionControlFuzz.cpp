// Fuzz harness of the version-control file: any bytes as "ver_ctrl.txt", read by the document.
#include <cstdint>
#include <string>
#include <vector>

#include "packageviewer/windows/PellarDoc.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string path = orvfuzz::WriteScratch("ver_ctrl.txt", data, size);
  pellar::CPellarDoc doc(plat::FromUtf8(orvfuzz::FreshScratchFolder("none")));
  std::wstring acquisition;
  const int result = doc.ReadVersionControl(plat::FromUtf8(path), acquisition);
  FUZZ_REQUIRE(result == 0 || result == 1, std::to_string(result));
  // Format 1 sticks once a version line reaches 1.2 (a later, lower one does not undo it).
  FUZZ_REQUIRE(result == 1 || !(doc.m_dVersion >= 1.2), "version 1.2 or later without format 1");
  for (const auto& [label, value] : doc.m_patientInfo) FUZZ_REQUIRE(!label.empty(), "empty label");
}

std::vector<std::string> FuzzSeeds() {
  return {"Ver=\"1.2\"'Version\r\nDate=20240229133005'Date\r\nPatientID=P'ID\r\nBirthDay=19800102'B\r\n"
          "Attendant=kV:90@'A\r\nOther=x'Label 1.0\r\n",
          std::string("\xFF\xFE" "V\0e\0r\0=\0" "1\0'\0V\0", 16), "Date=20241301'D\nno equals\n=''\n"};
}
