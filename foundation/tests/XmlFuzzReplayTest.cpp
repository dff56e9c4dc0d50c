// Replays the fuzz corpus of the XML document (seeds and inputs that once found a fault).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/fuzz/XmlFuzzBody.h"
#include "platform/testsupport/TestSupport.h"

TEST(XmlFuzzReplay, CorpusRunsClean) {
  const std::filesystem::path corpus = std::filesystem::path(ORVELLA_TEST_DATA) / "xml-fuzz";
  const std::wstring scratch = plat::FromUtf8((orvtest::MakeTempDir("fuzz") / "scratch.xml").string());
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = orvtest::ReadFile(entry.path());
    EXPECT_EQ(xmlfuzz::RunOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), scratch), "")
        << entry.path().filename();
    ++count;
  }
  EXPECT_GT(count, 0);
}
