// Fuzz harness of the language resource file reader (ResourceModule::Load, by file name) and the
// string table that looks texts up in it. There is no writer of the format, so no round trip:
// the texts of a file that loads are looked up through the string table and formatted.
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "platform/ui/core/ResourceModule.h"
#include "platform/ui/core/StringTable.h"
#include "platform/version/VersionRecord.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = plat::FromUtf8(orvfuzz::WriteScratch("lang.res", data, size));
  const auto module = plat::ui::ResourceModule::Load(path);
  if (!module) return;
  FUZZ_REQUIRE(module->Path() == path, "path not kept");
  // The ids written as the first keys of the input's lines, looked up through the string table.
  plat::ui::SetResourceModule(module);
  const std::wstring text = plat::FromUtf8(orvfuzz::AsText(data, size));
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t digits = 0;
    while (digits < line.size() && digits < 5 && line[digits] >= L'0' && line[digits] <= L'9') ++digits;
    if (digits == 0) continue;
    const UINT id = static_cast<UINT>(std::stoul(line.substr(0, digits)));
    std::wstring found;
    const bool loaded = plat::ui::LoadString(id, found);
    const std::wstring* own = module->FindString(id);
    FUZZ_REQUIRE(!own || (loaded && found == *own), "the string table does not give the file's text");
    const wchar_t* args[] = {L"one", nullptr};
    std::wstring formatted;
    AfxFormatStrings(formatted, id, args, 2);
  }
  plat::ui::SetResourceModule(nullptr);
}

// Files as a translator writes them (there is no writer of the format; the text is made here),
// with and without a byte-order mark, and with our version record appended and in the middle.
std::vector<std::string> FuzzSeeds() {
  const std::string text =
      "; comment\r\n"
      "[Strings]\r\n"
      "620=Failed to reconstruct the volume.\\nThe filter is not installed.\r\n"
      "621 = %1 of %2\\t\\\\x\r\n"
      "\r\n"
      "[Dialog 543]\r\n"
      "1001=&Axial\r\n"
      "# another comment\r\n"
      "[Menu 128]\n"
      "Open= \xE9\x96\x8B\xE3\x81\x8F\n";
  static const DWORD kTranslations[] = {plat::MakeTranslation(0x0411, 932)};
  static const plat::VersionString kStrings[] = {{u"FileVersion", u"1.0.0.0"}};
  static const plat::VersionStringTable kTables[] = {{0x0411, 932, kStrings}};
  const std::vector<unsigned char> record = plat::BuildVersionRecord(
      {plat::MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0), kTranslations, kTables});
  const std::string recordBytes(record.begin(), record.end());
  return {text, "\xEF\xBB\xBF" + text, text + recordBytes,
          "[Strings]\n1=a" + recordBytes + "b\n2=c\n"};
}
