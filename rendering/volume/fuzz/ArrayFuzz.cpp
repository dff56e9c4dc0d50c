// Fuzz harness of the typed-array binary form and of length-prefixed texts: any bytes as a file,
// read as a CArray2D of float and of bytes, as the head of a CArray3D of 16-bit samples and as two
// texts. A 2D array that loads is saved again and must load back with the same bounds and bytes,
// and saving that gives the same file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"
#include "tools/demo/VolumeFileWriter.h"

namespace {

template <class T>
bool SameArray(const CArray2D<T>& a, const CArray2D<T>& b) {
  return a.m_iXMin == b.m_iXMin && a.m_iXMax == b.m_iXMax && a.m_iYMin == b.m_iYMin && a.m_iYMax == b.m_iYMax &&
         a.m_llCount == b.m_llCount &&
         std::memcmp(a.m_ptData, b.m_ptData, static_cast<std::size_t>(a.m_llCount) * sizeof(T)) == 0;
}

template <class T>
void RoundTrip2D(const std::wstring& input) {
  static const std::wstring once = plat::FromUtf8(orvfuzz::ScratchPath("once.bin"));
  static const std::wstring twice = plat::FromUtf8(orvfuzz::ScratchPath("twice.bin"));
  CArray2D<T> a;
  try {
    a.LoadBinary(input);
  } catch (const std::string& text) {
    FUZZ_REQUIRE(text.rfind("CArray2D::LoadBinary : ", 0) == 0, text);
    return;
  }
  a.SaveBinary(once);
  CArray2D<T> b;
  b.LoadBinary(once);
  FUZZ_REQUIRE(SameArray(a, b), "a saved array loads back with other bounds or elements");
  b.SaveBinary(twice);
  FUZZ_REQUIRE(orvfuzz::ReadWhole(plat::ToUtf8(once)) == orvfuzz::ReadWhole(plat::ToUtf8(twice)),
               "saving the loaded array again gives another file");
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring input = plat::FromUtf8(orvfuzz::ScratchPath("in.bin"));
  orvfuzz::WriteScratch("in.bin", data, size);
  RoundTrip2D<float>(input);
  RoundTrip2D<unsigned char>(input);
  try {
    CifstreamBinary_<0> in(input);
    CArray3D<short> v;
    int b[6];
    v.GetIndicesFromBinaryFile(in, b[0], b[1], b[2], b[3], b[4], b[5], 4);
    std::string s;
    in.ReadString(s).ReadString(s);
  } catch (const std::string& text) {
    FUZZ_REQUIRE(text.rfind("CArray3D::GetIndicesFromBinaryFile : ", 0) == 0, text);
  }
}

// Our writers: 2D arrays of float and of bytes (SaveBinary) and the CArray3D block of float
// samples of a legacy volume pair.
std::vector<std::string> FuzzSeeds() {
  const std::string path = orvfuzz::ScratchPath("seed.bin");
  std::vector<std::string> seeds;
  CArray2D<float> f(-2, 3, 1, 2);
  for (int y = 1; y <= 2; ++y)
    for (int x = -2; x <= 3; ++x) f(x, y) = 0.5f * static_cast<float>(x) - static_cast<float>(y * y);
  f.SaveBinary(plat::FromUtf8(path));
  seeds.push_back(orvfuzz::ReadWhole(path));
  CArray2D<unsigned char> c(0, 4, 0, 0);
  for (int x = 0; x <= 4; ++x) c(x, 0) = static_cast<unsigned char>(60 * x);
  c.SaveBinary(plat::FromUtf8(path));
  seeds.push_back(orvfuzz::ReadWhole(path));
  const std::string folder = orvfuzz::ScratchPath("");
  const demo::VolumeBounds bounds{-1, 1, 0, 1, 2, 3};
  demo::WriteLegacyPair(plat::FromUtf8(folder), demo::LegacyHeader{}, bounds, [](int j, float* s) {
    for (int i = 0; i < 6; ++i) s[i] = static_cast<float>(j * 6 + i) * 1.5f - 4.0f;
  });
  seeds.push_back(orvfuzz::ReadWhole(folder + "/Volume.1"));
  return seeds;
}
