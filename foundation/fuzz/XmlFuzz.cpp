// Fuzz harness of the XML document: parse, read, edit, save, read back (XmlFuzzBody.h).
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/fuzz/XmlFuzzBody.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring scratch = plat::FromUtf8(orvfuzz::ScratchPath("doc.xml"));
  const std::string problem = xmlfuzz::RunOne(data, size, scratch);
  FUZZ_REQUIRE(problem.empty(), problem);
}

// Documents our writer made, read as text (first byte 0) and from a file (first byte 2).
std::vector<std::string> FuzzSeeds() {
  CXmlDocument d;
  d.AddElement(L"Settings");
  d.IntoElement();
  d.AddElement(L"Name", L"Sample <1> & \"two\"");
  d.SetAttribute(d.GetCurrentPos(), L"unit", L"mm");
  d.AddElementInt(L"Count", 12);
  d.AddElement(L"Group");
  d.IntoElement();
  d.AddElement(L"Item", L"\u00E9t\u00E9 \u65E5\u672C");
  d.LeaveElement();
  d.LeaveElement();
  const std::string text = plat::ToUtf8(d.GetText());
  return {std::string(1, '\0') + text, std::string(1, '\2') + text + "\xFF\x04\x01\x07\x02"};
}
