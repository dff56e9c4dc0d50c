// Fuzz harness of the comment file: any bytes as "comment.dat". The reader stays within its blocks
// and fills every pair whatever it finds.
#include <cstdint>
#include <string>
#include <vector>

#include "packageviewer/model/DataSetInfo.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string path = orvfuzz::WriteScratch("comment.dat", data, size);
  pellar::CDataSetInfo info;
  const int result = info.ReadCommentFile(plat::FromUtf8(path));
  FUZZ_REQUIRE(result == 0 || result == 1, std::to_string(result));
  FUZZ_REQUIRE(info.m_pairs.size() == pellar::CDataSetInfo::kPairCount, "pairs");
  if (result == 1) FUZZ_REQUIRE(size >= 256 + 512 + 256 + 512 + 4, "read past the file");
}

std::vector<std::string> FuzzSeeds() {
  std::string file(256, '\0');
  file.replace(0, 7, "kV:90@\0", 7);
  file += std::string("Comment~") + std::string(504, '\0');
  file += std::string("X0.5:Y1:M:Z2:") + std::string(243, '\0');
  file += std::string(512, '\0') + std::string("\x01\0\0\0", 4) + "250";
  return {file, file.substr(0, 1000), std::string(1800, 'x')};
}
