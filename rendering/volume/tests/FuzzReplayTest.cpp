#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"
#include "rendering/volume/TiffGrayScale.h"

namespace fs = std::filesystem;

// Inputs that once broke the TIFF or array readers (kept from fuzz runs) and the seed files: each
// is read by every reader and must fail with a text or load, never crash.
TEST(FuzzReplay, StoredInputsReadSafely) {
  std::vector<fs::path> files;
  for (const char* dir : {"fuzz/tiff", "fuzz/array", "../../fuzz/corpus/tiff", "../../fuzz/corpus/array"}) {
    const fs::path folder = (fs::path(ORVELLA_TEST_DATA) / dir).lexically_normal();
    if (!fs::is_directory(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  ASSERT_GT(files.size(), 3u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    {
      CTiffGrayScale<short, float> t(path.wstring());
      if (!t.m_bValid) {
        EXPECT_FALSE(t.m_strError.empty());
      }
      t.ReadFrame(1);
      t.ReadFrame(7);
    }
    CTiffGrayScale<unsigned char, float> t8(path.wstring());
    try {
      CArray2D<float> a;
      a.LoadBinary(path.wstring());
    } catch (const std::string& text) {
      EXPECT_EQ(text.rfind("CArray2D::LoadBinary : ", 0), 0u) << text;
    }
    try {
      CifstreamBinary_<0> in(path.wstring());
      CArray3D<short> v;
      int b[6];
      v.GetIndicesFromBinaryFile(in, b[0], b[1], b[2], b[3], b[4], b[5], 4);
    } catch (const std::string& text) {
      EXPECT_EQ(text.rfind("CArray3D::GetIndicesFromBinaryFile : ", 0), 0u) << text;
    }
  }
}
