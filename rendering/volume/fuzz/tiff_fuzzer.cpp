// libFuzzer harness of the grey-scale TIFF reader: any bytes as a file, read as pages 0, 1 and 5.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rendering/volume/TiffGrayScale.h"

namespace {
std::wstring ScratchFile() {
  static std::wstring path = [] {
    char name[] = "/tmp/orvella-fuzz-tiff-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    const std::string s(name);
    return std::wstring(s.begin(), s.end());
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = ScratchFile();
  FILE* f = std::fopen(std::string(path.begin(), path.end()).c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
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
