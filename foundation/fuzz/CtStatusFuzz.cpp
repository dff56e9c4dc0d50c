// Fuzz harness of the CT task status record (CtTaskConstant.h). The first byte picks the file the
// other bytes become: even "CtStatus.csv", odd "CtTaskId.qvd" of a task folder. A record read is
// written to a second folder that starts with the same status file (so the file's other keys are
// kept), read back and must hold the same fields.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

std::string Fields(const CCtTaskConstant& r) {
  std::string s;
  for (const auto& f : CCtTaskConstant::GetFields())
    if (f.uFlags & CCtTaskConstant::kRead) s += std::string(f.pszKey) + "=" + r.*f.pMember + ";";
  return s;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const fs::path source = orvfuzz::FreshScratchFolder("source");
  const fs::path copy = orvfuzz::FreshScratchFolder("copy");
  const std::wstring name = data[0] % 2 == 0 ? CCtTaskConstant::kStatusFileName : CCtTaskConstant::kTaskIdFileName;
  std::ofstream(source / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  if (data[0] % 2 == 0) fs::copy_file(source / name, copy / name);

  CCtTaskConstant first(true);
  first.SetFileMutexTimeout(1000);
  if (!first.ReadFromDirectory(source.wstring())) return;

  const std::wstring status = (copy / CCtTaskConstant::kStatusFileName).wstring();
  {
    CCtTaskConstant writer(false);
    writer.SetFileMutexTimeout(1000);
    for (const auto& f : CCtTaskConstant::GetFields()) writer.*f.pMember = first.*f.pMember;
    FUZZ_REQUIRE(writer.WriteToFile(status), "write failed");
  }
  CCtTaskConstant second(true);
  second.SetFileMutexTimeout(1000);
  FUZZ_REQUIRE(second.ReadFromCtStatusCsv(status), "written status file not read");
  const std::string a = Fields(first);
  const std::string b = Fields(second);
  FUZZ_REQUIRE(a == b, "read back " + b + " from " + a);
}

// Status and identifier files our writer made: private fields, double-byte text, escapes.
std::vector<std::string> FuzzSeeds() {
  const fs::path folder = orvfuzz::FreshScratchFolder("seed");
  {
    CCtTaskConstant r(false);
    r.CtTaskId = "CT_20240101.120000";
    r.CtStatus = "3";
    r.PatientID = "P-0042";
    r.PatientName_Kanji_Family = "\x8E\x52\x93\x63";
    r.PatientName_Alphabet_Given = "Taro";
    r.SliceExist_dXSliceThickness = "0.125";
    r.VolumeExist_strOptionalComments = "filter a, b #. c";
    r.bsstrStitchCtTaskIds = "CT_1;CT_2";
    r.WriteToFile((folder / CCtTaskConstant::kStatusFileName).wstring());
  }
  const std::string status = orvfuzz::ReadWhole((folder / CCtTaskConstant::kStatusFileName).string());
  const std::string taskId = orvfuzz::ReadWhole((folder / CCtTaskConstant::kTaskIdFileName).string());
  return {std::string(1, '\0') + status, std::string(1, '\1') + taskId};
}
