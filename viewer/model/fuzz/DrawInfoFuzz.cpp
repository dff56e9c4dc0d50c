// Fuzz harness of the drawing records at the end of older series files: the bytes are read as the
// archive's list of CDrawInfo records; a list that reads is written, read again and written again,
// and both written forms must be equal.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "viewer/model/DrawInfo.h"
#include "viewer/model/LogFontRecord.h"

namespace {

// A list may name one record twice (a back reference): each record is deleted once.
void FreeRecords(std::vector<CDrawInfo*>& records) {
  for (CDrawInfo* p : std::set<CDrawInfo*>(records.begin(), records.end())) delete p;
  records.clear();
}

std::vector<BYTE> WriteRecords(const std::vector<CDrawInfo*>& records) {
  std::vector<BYTE> bytes;
  plat::CArchive ar(bytes, plat::CArchive::store);
  CObjectArchive objects(ar);
  CDrawInfo::WriteList(objects, records);
  return bytes;
}

// The records, or false when the bytes are no record list.
bool ReadRecords(const BYTE* data, std::size_t size, std::vector<CDrawInfo*>& records) {
  plat::CArchive ar(data, size);
  CObjectArchive objects(ar);
  try {
    records = CDrawInfo::ReadList(objects);
  } catch (const plat::CArchiveException&) {
    return false;
  }
  return true;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  std::vector<CDrawInfo*> records;
  if (!ReadRecords(data, size, records)) return;
  const std::vector<BYTE> first = WriteRecords(records);
  FreeRecords(records);
  FUZZ_REQUIRE(ReadRecords(first.data(), first.size(), records), "our own record list does not read");
  const std::vector<BYTE> second = WriteRecords(records);
  FreeRecords(records);
  FUZZ_REQUIRE(first == second, "the written record lists differ");
}

// Record lists our writer makes: empty, one default record, and records with text, points and a
// record named twice.
std::vector<std::string> FuzzSeeds() {
  auto seed = [](const std::vector<CDrawInfo*>& records) {
    const std::vector<BYTE> bytes = WriteRecords(records);
    return std::string(bytes.begin(), bytes.end());
  };
  std::vector<std::string> seeds{seed({})};
  CDrawInfo plain;
  seeds.push_back(seed({&plain}));
  CDrawInfo shape;
  shape.m_nKind = 3;
  shape.m_params = {1, -2, 300, 40000, 5, 6};
  shape.m_crColor = 0x00FF8040;
  shape.m_strText = L"Canal \u00E9 \u65E5";
  SetLogFontFaceName(shape.m_logFont, L"Arial");
  shape.m_points = {{0, 0}, {-5, 7}, {100000, -100000}};
  seeds.push_back(seed({&shape, &plain, &shape}));
  return seeds;
}
