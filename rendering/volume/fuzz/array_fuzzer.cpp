// libFuzzer harness of the readers of the typed-array binary form and of length-prefixed texts.
#include <cstdint>
#include <string>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"
#include "rendering/volume/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = WriteFuzzInput(data, size);
  if (path.empty()) return 0;
  // Each reader gets its own try block, so a std::string thrown by one still lets the next see the
  // same bytes. An exception of another type leaves the function and stops the fuzzer.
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
    // Reads on from where the index read stopped.
    in.ReadString(s).ReadString(s);
  } catch (const std::string&) {
  }
  return 0;
}
