// Fuzz harness of the XML document: parse, read, edit, save, read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/tests/XmlTestAccess.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

// A cursor over the bytes that steer the edits. It does not own them, so they must outlive it.
// Byte() gives 0 once they run out, so an edit begun with the last byte still gets its arguments.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_p(data), m_n(size) {}
  bool Empty() const { return m_i >= m_n; }
  int Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
  // The first byte taken gives the length in bytes, not characters, wrapped to 0..maxBytes: for
  // Text(12) a byte of 30 asks for 30 % 13 = 4 bytes.
  std::wstring Text(std::size_t maxBytes) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Byte()) % (maxBytes + 1), m_n - m_i);
    std::wstring s = plat::FromUtf8(std::string_view(reinterpret_cast<const char*>(m_p + m_i), n));
    m_i += n;
    // Callers pass the text on through c_str(), where a NUL would cut it short.
    std::erase(s, L'\0');
    return s;
  }

 private:
  const std::uint8_t* m_p;
  std::size_t m_n;
  std::size_t m_i = 0;
};

// Puts the name of the stage in front of a problem and leaves an empty result empty, so callers
// can test for empty.
std::string Check(const CXmlDocument& d, const char* after) {
  const std::string problem = CXmlDocumentTestAccess::CheckIndex(d);
  return problem.empty() ? problem : std::string(after) + ": " + problem;
}

// One input: parse (as text, raw units or a file), read everything, run a series of edits chosen
// by the input, save and read back. Returns what went wrong, or empty.
std::string RunOne(const std::uint8_t* data, std::size_t size, const std::wstring& scratchFile) {
  if (size == 0) return {};
  const int mode = data[0] % 3;
  // The document body runs from the second byte to the first 0xFF, and the edit bytes follow.
  // UTF-8 never contains 0xFF, so valid text is not cut. In 00 3C 61 FF 04, split is 3, the body
  // is 3C 61 and the edits start at 04.
  std::size_t split = 1;
  while (split < size && data[split] != 0xFF) ++split;
  const std::uint8_t* body = data + 1;
  const std::size_t bodySize = split - 1;
  // Without a 0xFF, split equals size; the limit then keeps the pointer at the end of the data and
  // leaves no edit bytes.
  Input ops(data + std::min(split + 1, size), size - std::min(split + 1, size));

  CXmlDocument d;
  if (mode == 0) {
    d.SetText(plat::FromUtf8(std::string_view(reinterpret_cast<const char*>(body), bodySize)));
  } else if (mode == 1) {
    // Raw 32-bit units, including values no encoding produces.
    std::wstring text;
    // Four bytes make one unit, lowest byte first: 3C 00 00 00 is '<'. One to three bytes left
    // over are dropped, and so are zero units.
    for (std::size_t i = 0; i + 4 <= bodySize; i += 4) {
      std::uint32_t u = 0;
      for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(body[i + static_cast<std::size_t>(k)]) << (8 * k);
      if (u) text += static_cast<wchar_t>(u);
    }
    d.SetText(text);
  } else {
    if (FILE* f = fopen(plat::ToUtf8(scratchFile).c_str(), "wb")) {
      fwrite(body, 1, bodySize, f);
      fclose(f);
    }
    // The result is not looked at: a load may fail, but the document must still pass the index
    // check below.
    d.LoadFile(scratchFile);
  }
  std::string problem = Check(d, "parse");
  if (!problem.empty()) return problem;
  (void)CXmlDocument::DetectDeclaredEncoding(d.GetText());

  // Read every element.
  for (int pos : CXmlDocumentTestAccess::DocumentOrder(d)) {
    // Each element is made the current one before it is read. The values are discarded; this loop
    // only exercises the readers.
    d.SetPosition(0, pos, 0);
    (void)d.GetAttribute(pos, L"a");
    (void)d.GetNodeText(pos);
    (void)d.GetElementContent(pos);
    (void)d.GetElementMarkup(pos);
  }
  // The edits then start from the zero position, not from the last element read.
  d.SetPosition(0, 0, 0);

  // Some names, such as "x y" and "q>", are not legal XML names, and the values include markup
  // characters and "]]>". The 7 and 5 in the picks below are the sizes of these arrays and must
  // change with them.
  const wchar_t* names[] = {L"a", L"b", L"root", L"x y", L"q>", L"\u00E9", L"*"};
  const wchar_t* values[] = {L"", L"1", L"<&>'\"", L"]]>", L"\r\n"};
  // At most 48 edits are run, which bounds the time spent on a long input.
  for (int step = 0; step < 48 && !ops.Empty(); ++step) {
    // The low four bits pick the edit, 0x10 and 0x20 take the value and name from the input
    // instead of the arrays, and 0x40 and 0x80 set the flags. So 0x64 is AddElement as a child
    // with a name from the input. Changing this layout or the order of reads changes what existing
    // inputs do.
    const int op = ops.Byte();
    const int pos = d.GetCurrentPos();
    const int flags = (op & 0x40 ? XML_ADD_AS_CHILD : 0) | (op & 0x80 ? XML_ADD_NO_LINEBREAK : 0);
    const std::wstring name = (op & 0x20) ? ops.Text(12) : names[ops.Byte() % 7];
    const std::wstring value = (op & 0x10) ? ops.Text(24) : values[ops.Byte() % 5];
    switch (op & 0x0F) {
      case 0: d.FindElement(name.c_str()); break;
      case 1: d.FindChildElement(name.c_str()); break;
      case 2: d.IntoElement(); break;
      case 3: d.LeaveElement(); break;
      case 4: d.AddElement(name.c_str(), value.c_str(), flags); break;
      // The node type is a single bit, from 1 to 128.
      case 5: d.AddNode(1 << (ops.Byte() % 8), value.c_str(), flags); break;
      case 6: d.AddSubDocument(value.c_str(), flags); break;
      case 7: d.SetAttribute(pos, name.c_str(), value.c_str(), flags); break;
      case 8: d.SetElementData(pos, value.c_str(), flags); break;
      case 9: d.SetElementContent(value.c_str()); break;
      case 10: d.SetValue(name.c_str(), value.c_str(), flags); break;
      case 11: d.RemoveElement(); break;
      case 12: (void)d.GetValue(name.c_str(), L"d"); break;
      case 13: d.SetPosition(ops.Byte(), ops.Byte(), ops.Byte()); break;
      case 14: (void)d.GetNodeText(pos); (void)d.GetAttribute(pos, name.c_str()); break;
      default: d.FindElement(nullptr); break;
    }
    // An edit may be refused, so results are ignored, but the index must hold after each step.
    // Checking here lets the message name the step that broke it.
    problem = Check(d, "edit");
    if (!problem.empty()) return problem + " (step " + std::to_string(step) + ", op " + std::to_string(op) + ")";
  }

  // Write with the document's flags and read back.
  if (mode == 2 || ops.Byte() % 4 == 0) {
    // A file input is always saved. Other modes save when the next byte divides by 4, which
    // includes the 0 given once the bytes have run out.
    std::wstring back;
    // (A text that starts with U+FEFF alone reads back as a byte-order mark.)
    const bool bMarkOnly = d.GetText() == L"\uFEFF";
    // A save or read that fails is not a finding. After both succeed, only emptiness is compared,
    // not the text itself.
    if (d.SaveFile(scratchFile) && CXmlDocument::ReadTextFile(scratchFile, back) && !bMarkOnly &&
        back.empty() != d.GetText().empty())
      return "save and read back lost the text";
  }

  // Base64 of the input bytes comes back unchanged.
  const std::wstring b64 = CXmlDocument::EncodeBase64(data, static_cast<int>(std::min<std::size_t>(size, 4096)));
  // The call without a buffer gives the size to allocate. The second call returns the number of
  // bytes decoded, and just those are compared with the input.
  std::string decoded(static_cast<std::size_t>(CXmlDocument::DecodeBase64(b64, nullptr, 0)), '\0');
  const int n = CXmlDocument::DecodeBase64(b64, reinterpret_cast<unsigned char*>(decoded.data()),
                                           static_cast<int>(decoded.size()));
  if (decoded.substr(0, static_cast<std::size_t>(n)) !=
      std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096)))
    return "base64 round trip";
  (void)CXmlDocument::DecodeBase64(d.GetText(), reinterpret_cast<unsigned char*>(decoded.data()),
                                   static_cast<int>(decoded.size()));
  return {};
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring scratch = plat::FromUtf8(orvfuzz::ScratchPath("doc.xml"));
  const std::string problem = RunOne(data, size, scratch);
  FUZZ_REQUIRE(problem.empty(), problem);
}

// Documents our writer made, read as text (first byte 0) and from a file (first byte 2).
std::vector<std::string> FuzzSeeds() {
  CXmlDocument d;
  d.AddElement(L"Settings");
  d.IntoElement();
  d.AddElement(L"Name", L"Sample <1> & \"two\"");
  // This relies on AddElement leaving the new element current, so that the attribute lands on
  // Name.
  d.SetAttribute(d.GetCurrentPos(), L"unit", L"mm");
  d.AddElementInt(L"Count", 12);
  d.AddElement(L"Group");
  d.IntoElement();
  d.AddElement(L"Item", L"\u00E9t\u00E9 \u65E5\u672C");
  d.LeaveElement();
  d.LeaveElement();
  const std::string text = plat::ToUtf8(d.GetText());
  // The second seed also carries edits after its 0xFF. 04 01 07 is AddElement with names[1], "b",
  // and values[7 % 5], the markup characters; 02 is IntoElement, whose unused name and value bytes
  // read as 0.
  return {std::string(1, '\0') + text, std::string(1, '\2') + text + "\xFF\x04\x01\x07\x02"};
}
