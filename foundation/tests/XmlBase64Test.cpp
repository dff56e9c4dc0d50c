// Base64 text of byte buffers: layout, decoding, and agreement with the base64 tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {
std::wstring Encode(const std::string& bytes) {
  return CXmlDocument::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
}
}  // namespace

TEST(XmlBase64, EncodingLayout) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const std::wstring line64 = L"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2";
  const std::string bytes48 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv";
  const Case cases[] = {
      {"", L"\r\n"},
      {"a", L"\r\nYQ==\r\n"},
      {"abc", L"\r\nYWJj"},
      {"abcd", L"\r\nYWJjZA==\r\n"},
      {std::string("\0\xFF\xFE", 3), L"\r\nAP/+"},
      {bytes48, L"\r\n" + line64 + L"\r\n"},
      {bytes48 + "abc", L"\r\n" + line64 + L"\r\nYWJj"},
      {bytes48 + "ab", L"\r\n" + line64 + L"\r\nYWI=\r\n"},
      // A padded group that fills the line ends it with one line break.
      {bytes48.substr(0, 47), L"\r\n" + line64.substr(0, 60) + L"dHU=\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes.size() << " bytes";
  EXPECT_EQ(CXmlDocument::EncodeBase64(nullptr, 5), L"\r\n");
}

TEST(XmlBase64, Decoding) {
  unsigned char buffer[16] = {};
  const std::wstring text = L"\r\nYWJjZA==\r\n";
  EXPECT_EQ(CXmlDocument::DecodeBase64(text, nullptr, 0), static_cast<int>(text.size() / 4 * 3 + 3));
  EXPECT_EQ(CXmlDocument::DecodeBase64(text, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
  EXPECT_EQ(CXmlDocument::DecodeBase64(text, buffer, 3), 0);  // one byte short
  EXPECT_EQ(CXmlDocument::DecodeBase64(L"YWJjZA", buffer, 16), 3);  // an incomplete group is dropped
  EXPECT_EQ(CXmlDocument::DecodeBase64(L" YW\tJj ", buffer, 16), 3);  // units outside the alphabet are skipped
  EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
  EXPECT_EQ(CXmlDocument::DecodeBase64(L"", buffer, 16), 0);
  EXPECT_EQ(CXmlDocument::DecodeBase64(text, buffer, -1), 0);
}

// For lengths 0 to 200 the base64 tool decodes our text to the input, and so do we. The tool
// reads all texts in one run (padded groups may follow one another), as starting it is slow.
TEST(XmlBase64, AgreesWithTheBase64Tool) {
  const std::filesystem::path dir = orvtest::MakeTempDir("b64");
  std::mt19937 rng(7);
  std::string allBytes, allText;
  for (int n = 0; n <= 200; ++n) {
    std::string bytes(static_cast<std::size_t>(n), '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    allBytes += bytes;
    const std::wstring text = Encode(bytes);
    allText += plat::ToUtf8(text);
    std::vector<unsigned char> back(static_cast<std::size_t>(CXmlDocument::DecodeBase64(text, nullptr, 0)));
    const int got = CXmlDocument::DecodeBase64(text, back.data(), static_cast<int>(back.size()));
    ASSERT_EQ(std::string(back.begin(), back.begin() + got), bytes) << n;
  }
  std::ofstream(dir / "all.b64", std::ios::binary) << allText;
  ORVTEST_REQUIRE_PROGRAM("base64");
  const std::string command = "cd '" + dir.string() + "' && tr -d '\\r' < all.b64 | base64 -d > all.bin";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(orvtest::ReadFile(dir / "all.bin"), allBytes);
}
