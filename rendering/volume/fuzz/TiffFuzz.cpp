// Fuzz harness of the grey-scale TIFF reader: any bytes as a file, read as pages 0, 1 and 5 with
// 16-bit and 8-bit samples. The pages that read are written again with our writer (a multi-page
// file) and must read back with the same sizes and samples.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "rendering/volume/TiffGrayScale.h"

namespace {

using Tiff = CTiffGrayScale<short, float>;

struct Page {
  int w = 0, h = 0;
  std::vector<short> samples;  // row y = 0 first
};

Page Copy(const CArray2D<short>& a) {
  Page p{a.XLen(), a.YLen(), {}};
  for (int y = a.m_iYMin; y <= a.m_iYMax; ++y)
    for (int x = a.m_iXMin; x <= a.m_iXMax; ++x) p.samples.push_back(a(x, y));
  return p;
}

// Writes the pages with our writer; false when it failed.
bool WritePages(const std::wstring& path, const std::vector<Page>& pages) {
  Tiff w;
  if (!w.OpenToWrite(path)) return false;
  w.m_bMultiPage = pages.size() > 1;
  for (const Page& p : pages) {
    w.SetBounds(0, p.w - 1, 0, p.h - 1);
    std::copy(p.samples.begin(), p.samples.end(), w.m_ptData);
    if (!w.AppendFrame()) return false;
  }
  return w.Close();
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring input = plat::FromUtf8(orvfuzz::ScratchPath("in.tif"));
  static const std::wstring again = plat::FromUtf8(orvfuzz::ScratchPath("again.tif"));
  orvfuzz::WriteScratch("in.tif", data, size);
  std::vector<Page> pages;
  {
    Tiff t(input);
    if (t.m_bValid) pages.push_back(Copy(t));
    if (t.ReadFrame(1) && t.m_bValid && !pages.empty()) pages.push_back(Copy(t));
    t.ReadFrame(5);
  }
  { CTiffGrayScale<unsigned char, float> t8(input); }
  if (pages.empty()) return;

  FUZZ_REQUIRE(WritePages(again, pages), "our writer failed on a page that read");
  Tiff back(again);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) back.ReadFrame(static_cast<long>(i));
    FUZZ_REQUIRE(back.m_bValid, "page " + std::to_string(i) + " does not read back: " + back.m_strError);
    const Page p = Copy(back);
    FUZZ_REQUIRE(p.w == pages[i].w && p.h == pages[i].h, "page " + std::to_string(i) + " changed its size");
    FUZZ_REQUIRE(p.samples == pages[i].samples, "page " + std::to_string(i) + " changed its samples");
  }
}

// Files of our writer: one page of 16-bit samples, and two pages of other sizes with a prefix
// block and a description (a multi-page chain).
std::vector<std::string> FuzzSeeds() {
  const std::wstring path = plat::FromUtf8(orvfuzz::ScratchPath("seed.tif"));
  std::vector<std::string> seeds;
  auto ramp = [](int w, int h, int step) {
    Page p{w, h, {}};
    for (int i = 0; i < w * h; ++i) p.samples.push_back(static_cast<short>(i * step - 300));
    return p;
  };
  WritePages(path, {ramp(3, 2, 97)});
  seeds.push_back(orvfuzz::ReadWhole(plat::ToUtf8(path)));
  {
    Tiff w;
    w.OpenToWrite(path);
    w.m_strPrefix = "prefix";
    w.m_bMultiPage = true;
    w.m_dXResolution = 0.25;
    w.m_dYResolution = 0.5;
    for (const Page& p : {ramp(4, 3, 1000), ramp(1, 5, 7)}) {
      w.m_strDescription = "page " + std::to_string(p.w);
      w.SetBounds(0, p.w - 1, 0, p.h - 1);
      std::copy(p.samples.begin(), p.samples.end(), w.m_ptData);
      w.AppendFrame();
    }
    w.Close();
  }
  seeds.push_back(orvfuzz::ReadWhole(plat::ToUtf8(path)));
  return seeds;
}
