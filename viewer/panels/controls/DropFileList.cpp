#include "viewer/panels/controls/DropFileList.h"

#include <cstring>

#include "platform/text/Text.h"

namespace {

void PutDword(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void CDropFileList::BuildDropFiles() {
  std::vector<std::u16string> units;
  std::size_t L = 0;
  for (const auto& path : m_paths) {
    units.push_back(plat::ToUtf16(path));
    L += units.back().size() + 1;
  }
  const std::size_t size = ((2 * L + 22) / 32 + 1) * 32;
  m_block.assign(size, 0);
  PutDword(&m_block[0], 20);  // offset of the file list
  PutDword(&m_block[16], 1);  // wide characters; drop point and non-client flag stay 0
  std::size_t at = 20;
  for (const auto& path : units) {
    for (const char16_t c : path) {
      m_block[at++] = static_cast<std::uint8_t>(c & 0xFF);
      m_block[at++] = static_cast<std::uint8_t>(c >> 8);
    }
    at += 2;  // the path's zero; the list's final zero comes from the fill
  }
  m_iSize = static_cast<int>(size);
}
