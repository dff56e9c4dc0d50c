// Makes the display image of a 16-bit image through one filter chain, for the reference tests:
//   apply_lut_probe RAW WIDTH HEIGHT CHAIN_XML OUT [LIBRARY]
// RAW holds WIDTH x HEIGHT little-endian unsigned 16-bit values, row after row; CHAIN_XML a chain's
// FILTER element (UTF-8). The clipping colours are read from the registry as the document reads
// them (crOverflow, crUnderflow of SOFTWARE\Halvex\Orvella\Settings, HKCU) before the chain's own
// element may set them. OUT receives WIDTH x HEIGHT pixels of four bytes: blue, green, red, fourth.
// With LIBRARY that filter library is bound first. Exit code 0 when the image was written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/Text.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/imagedata/FilterLibrary.h"
#include "viewer/imagedata/ImageFilters.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: apply_lut_probe RAW WIDTH HEIGHT CHAIN_XML OUT [LIBRARY]\n");
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (width <= 0 || height <= 0) return 2;
  if (argc > 6) {
    SetFilterLibraryPathForTesting(argv[6]);
    LoadFilterLibrary();
  }
  const CRegistryEx settings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings");
  CDensityConversion::crOverflow = settings.ReadDWord(L"crOverflow", CDensityConversion::crOverflow);
  CDensityConversion::crUnderflow = settings.ReadDWord(L"crUnderflow", CDensityConversion::crUnderflow);

  std::ifstream raw(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  if (bytes.size() != static_cast<std::size_t>(width) * height * 2) return 3;
  CArray2D<unsigned short> input(0, width - 1, 0, height - 1);
  for (std::size_t i = 0; i < bytes.size() / 2; ++i)
    input.m_ptData[i] = static_cast<unsigned short>(static_cast<unsigned char>(bytes[2 * i]) |
                                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  std::ifstream xml(argv[4], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());

  CImageFilters chain(FALSE);
  chain.ReadXML(plat::FromUtf8(text));
  CArray2D<RGBQUAD> output;
  if (!chain.Apply16BitLUT(input, output, FALSE)) return 4;
  std::ofstream out(argv[5], std::ios::binary);
  out.write(reinterpret_cast<const char*>(output.m_ptData), output.m_llCount * 4);
  return out ? 0 : 5;
}
