// The document's display state: the grey mapping, the image filters and the slice positions.
#include <algorithm>
#include <cstring>

#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/ui/core/CmdUI.h"

namespace pellar {

namespace {

struct Kernel {
  int k[9];  // row by row, top row first
  int divisor;
  int offset;
};

// The weights sum to 15 - 8 = 7, so with divisor 3 a flat area grows by 7/3: a level of 90 gives
// 630 / 3 = 210, and 110 already clamps to 255.
constexpr Kernel kSharpen{{-1, -1, -1, -1, 15, -1, -1, -1, -1}, 3, 0};
// Takes the upper right neighbour minus the lower left one: a flat area turns into 127, and
// neighbours of 100 and 60 give 40 + 127 = 167.
constexpr Kernel kEmboss{{0, 0, 1, 0, 0, 0, -1, 0, 0}, 0, 127};
// Adds twice the same diagonal difference to the pixel, so flat areas keep their level: 100
// between 110 at the upper right and 90 at the lower left gives 140.
constexpr Kernel kShadow{{0, 0, 2, 0, 1, 0, -2, 0, 0}, 1, 0};

// The colour channels of a pixel: the bytes of 8-, 24- and 32-bit pictures (the fourth byte of 32
// bits is no colour); nothing for fewer bits.
int ChannelsOf(const CSliceBitmap& image) {
  switch (image.BitsPerPixel()) {
    case 8: return 1;
    case 24: return 3;
    case 32: return 3;
    default: return 0;
  }
}

// The 3 x 3 filter on every colour channel: edges repeat, divisor 0 counts as 1, results clamped.
void Convolve(CSliceBitmap& image, const Kernel& kernel) {
  const int channels = ChannelsOf(image);
  if (channels == 0) return;
  const int step = image.BitsPerPixel() / 8;
  const int width = image.Width(), height = image.Height();
  // The sums read source while the results overwrite image; reading image instead would mix
  // already filtered neighbours into later sums.
  const CSliceBitmap source = image;
  const int divisor = kernel.divisor == 0 ? 1 : kernel.divisor;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* pOut = image.Row(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (int j = 0; j < 3; ++j) {
          // Kernel row 0 is the top; stored rows count from the bottom.
          const int sy = std::clamp(y + 1 - j, 0, height - 1);
          const std::uint8_t* pRow = source.Row(sy);
          for (int i = 0; i < 3; ++i) {
            const int sx = std::clamp(x - 1 + i, 0, width - 1);
            sum += kernel.k[j * 3 + i] * pRow[sx * step + c];
          }
        }
        pOut[x * step + c] = static_cast<std::uint8_t>(std::clamp(sum / divisor + kernel.offset, 0, 255));
      }
    }
  }
}

}  // namespace

BOOL CPellarDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CPellarDoc> map{
      {ID_IMAGE_SHARPEN, &CPellarDoc::OnImageSharpen, &CPellarDoc::OnUpdateImageSharpen},
      {ID_IMAGE_EMBOSS, &CPellarDoc::OnImageEmboss, &CPellarDoc::OnUpdateImageEmboss},
      {ID_IMAGE_SHADOW, &CPellarDoc::OnImageShadow, &CPellarDoc::OnUpdateImageShadow},
  };
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  return CDocument::OnCmdMsg(nID, nCode, pExtra);
}

// Hands the document's levels and slope to the shared conversion. Each SetPivot call changes one
// coordinate and passes back the value the conversion holds for the other. The table is rebuilt
// last because it is computed from the finished conversion, and before the views repaint with it.
void CPellarDoc::ApplyDisplayRange(bool bUpdate) {
  CDensityConversion& conversion = TheDensityConversion();
  conversion.SetPivot(m_nDataLevel, conversion.iGrayLevel);
  conversion.SetPivot(conversion.iDataLevel, m_nGrayLevel);
  conversion.fSlope = m_dSlope;
  RebuildLookUpTable();
  if (bUpdate) UpdateAllViews(nullptr, kHintImageProcessing);
}

// Resets the shared conversion and leaves m_nDataLevel, m_nGrayLevel and m_dSlope as they are, so
// a later ApplyDisplayRange brings the document's own range back.
void CPellarDoc::ResetDisplayRange(bool bUpdate) {
  TheDensityConversion().ResetToFullRange();
  RebuildLookUpTable();
  if (bUpdate) UpdateAllViews(nullptr, kHintImageProcessing);
}

// m_abyLut is a snapshot of the conversion for the 256 byte values; whoever changes the conversion
// must call this before the next filtering.
void CPellarDoc::RebuildLookUpTable() {
  const CDensityConversion& conversion = TheDensityConversion();
  for (int v = 0; v < 256; ++v) m_abyLut[v] = static_cast<BYTE>(conversion.DataToGray(v));
}

// Sharpen works on the unmapped pixels and ends there. Emboss and shadow work on pixels that have
// already gone through the look-up table, so their order after the loop matters.
void CPellarDoc::ApplyImageFilter(CSliceBitmap& image) const {
  if (m_nFilter & kFilterSharpen) {
    Convolve(image, kSharpen);
    return;
  }
  const int channels = ChannelsOf(image);
  const int step = image.BitsPerPixel() / 8;
  for (int y = 0; y < image.Height() && channels > 0; ++y) {
    std::uint8_t* pRow = image.Row(y);
    for (int x = 0; x < image.Width(); ++x)
      for (int c = 0; c < channels; ++c) pRow[x * step + c] = m_abyLut[pRow[x * step + c]];
  }
  if (m_nFilter & kFilterEmboss) Convolve(image, kEmboss);
  if (m_nFilter & kFilterShadow) Convolve(image, kShadow);
}

void CPellarDoc::ApplyImageFilter(QImage& image) const {
  if (image.isNull() || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)) return;
  // Through a 32-bit bitmap: rows bottom first, blue, green, red, unused as in memory.
  CSliceBitmap bitmap;
  bitmap.Create(image.width(), image.height(), 32);
  const int rowBytes = image.width() * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(bitmap.Row(image.height() - 1 - y), image.constScanLine(y), static_cast<std::size_t>(rowBytes));
  // The three colour bytes change and the fourth comes back as it was copied in, so the alpha of
  // an ARGB32 picture survives.
  ApplyImageFilter(bitmap);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), bitmap.Row(image.height() - 1 - y), static_cast<std::size_t>(rowBytes));
}

// At most one filter stays selected: with sharpen (1) on, choosing emboss gives 2, and choosing
// emboss again gives 0.
void CPellarDoc::ToggleFilter(UINT nBit) {
  m_nFilter = (m_nFilter & nBit) ? (m_nFilter & ~nBit) : nBit;
  UpdateAllViews(nullptr, kHintImageProcessing);
}

void CPellarDoc::OnImageSharpen() { ToggleFilter(kFilterSharpen); }
void CPellarDoc::OnImageEmboss() { ToggleFilter(kFilterEmboss); }
void CPellarDoc::OnImageShadow() { ToggleFilter(kFilterShadow); }
void CPellarDoc::OnUpdateImageSharpen(CCmdUI* pCmdUI) { pCmdUI->SetCheck((m_nFilter & kFilterSharpen) ? 1 : 0); }
void CPellarDoc::OnUpdateImageEmboss(CCmdUI* pCmdUI) { pCmdUI->SetCheck((m_nFilter & kFilterEmboss) ? 1 : 0); }
void CPellarDoc::OnUpdateImageShadow(CCmdUI* pCmdUI) { pCmdUI->SetCheck((m_nFilter & kFilterShadow) ? 1 : 0); }

void CPellarDoc::SetPositionRange(int nIndex, double dMinimum, double dMaximum) {
  if (nIndex >= 0 && nIndex < 3) m_adPositionRange[nIndex] = {dMinimum, dMaximum};
}

// Judges each coordinate by itself, limits included: one outside its range, or not a number, keeps
// its former value while the others still change. Until SetPositionRange has run, a range is 0 to
// 0.
void CPellarDoc::SetPositions(double x, double y, double z) {
  const double values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i)
    if (m_adPositionRange[i].first <= values[i] && values[i] <= m_adPositionRange[i].second) m_adPosition[i] = values[i];
}

}  // namespace pellar
