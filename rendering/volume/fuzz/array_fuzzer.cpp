// libFuzzer harness of the readers of the typed-array binary form and of length-prefixed texts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"

namespace {
std::wstring ScratchFile() {
  static std::wstring path = [] {
    char name[] = "/tmp/orvella-fuzz-array-XXXXXX";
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
  try {
    CArray2D<float> a;
    a.LoadBinary(path);
  } catch (const std::string&) {
  }
  try {
    CArray2D<unsigned char> a;
    a.LoadBinary(path);
  } catch (const std::string&) {
  }
  try {
    CifstreamBinary_<0> in(path);
    CArray3D<short> v;
    int b[6];
    v.GetIndicesFromBinaryFile(in, b[0], b[1], b[2], b[3], b[4], b[5], 4);
    std::string s;
    in.ReadString(s).ReadString(s);
  } catch (const std::string&) {
  }
  return 0;
}
