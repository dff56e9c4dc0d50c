// libFuzzer harness of the grey-scale TIFF reader: any bytes as a file, read as pages 0, 1 and 5.
#include <cstdint>
#include <string>

#include "rendering/volume/TiffGrayScale.h"
#include "rendering/volume/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = WriteFuzzInput(data, size);
  if (path.empty()) return 0;
  {
    CTiffGrayScale<short, float> t(path);
    t.ReadFrame(1);
    t.ReadFrame(5);
  }
  {
    CTiffGrayScale<unsigned char, float> t(path);
  }
  return 0;
}
