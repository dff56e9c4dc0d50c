/*
 * Removes a periodic grid pattern by finding its peak in the spectrum and clearing the matching
 * frequencies. CEliminateGrid::Apply searches a windowed central block, which is cheaper to
 * transform than the image, then scales the peak position to the spectrum of the whole padded
 * image and clears a disc there and at the mirrored position. The inverse transform is copied back
 * and stretched to 0 .. 255. GridReduce supplies the parameters from the registry and converts the
 * pixels to float and back.
 */
#include "filters/EliminateGrid.h"

#include <cmath>
#include <cstdio>

#include "filters/Fft2DObjects.h"
#include "filters/FftWindow.h"
#include "filters/QuillonApp.h"
#include "foundation/GuidString.h"
#include "foundation/Registry/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "rendering/volume/Bmp.h"

namespace {

// The detection side from an image side: the power of two not below a quarter of it.
int DetectionSide(int n) { return n / 4 <= 1 ? 1 : NextPowerOfTwo(n / 4); }

// Linear map of the range onto 0 .. 255 in double precision; a flat array becomes 127.5.
void NormaliseTo255(CArray2D<float>& m) {
  // The array must hold at least one element, because the first one starts both extremes.
  float lo = m.m_ptData[0], hi = m.m_ptData[0];
  for (long long i = 0; i < m.m_llCount; ++i) {
    lo = std::min(lo, m.m_ptData[i]);
    hi = std::max(hi, m.m_ptData[i]);
  }
  const double range = static_cast<double>(hi) - lo;
  for (long long i = 0; i < m.m_llCount; ++i) {
    float& v = m.m_ptData[i];
    if (range != 0.0)
      v = static_cast<float>(static_cast<double>(v) * 255.0 / range - static_cast<double>(lo) * 255.0 / range);
    else
      v = v > lo ? 255.0f : v < lo ? 0.0f : 127.5f;
  }
}

// The block as an 8-bit bitmap; written whole under a temporary name and renamed over the old one.
void WriteDebugBitmap(const CArray2D<float>& m, const std::wstring& path) {
  CArray2D<unsigned char> grey(m.m_iXMin, m.m_iXMax, m.m_iYMin, m.m_iYMax);
  for (long long i = 0; i < m.m_llCount; ++i) {
    const float v = m.m_ptData[i];
    // The negated test sends NaN to 0, since converting NaN to an integer is undefined.
    grey.m_ptData[i] = static_cast<unsigned char>(!(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v);
  }
  CBmp_<0> bmp;
  bmp.Create(grey);
  const std::wstring folder = plat::FolderOf(path);
  if (!plat::IsDirectory(folder) && !plat::CreateDirectories(folder)) return;
  // The unique part keeps two runs writing at the same time from sharing a temporary file. If
  // saving or renaming fails, the file is deleted again.
  const std::wstring temporary = path + L"." + plat::FromUtf8(MakeGuidString()) + L".tmp";
  if (bmp.Save(temporary)) {
    if (std::rename(plat::ToNativePath(temporary).c_str(), plat::ToNativePath(path).c_str()) == 0) return;
  }
  plat::DeleteFile(temporary);
}

}  // namespace

template <class T>
std::wstring CEliminateGrid<T>::DebugBitmapPath() {
  const std::wstring home = plat::GetSpecialFolderPath(plat::CSIDL_LOCAL_APPDATA);
  return home.empty() ? std::wstring() : plat::JoinPath(plat::JoinPath(home, L"halvex"), L"Out3.bmp");
}

template <class T>
bool CEliminateGrid<T>::Apply(CArray2D<T>& image) {
  const float dx = m_fXPixelSizeInMm, dy = m_fYPixelSizeInMm;
  // A zero in any of these parameters, or an empty range, ends the call before the image is
  // touched.
  if (dx == 0.0f || dy == 0.0f || m_fRangeMin == 0.0f || m_fRangeMax == 0.0f || m_fMaskRadius == 0.0f ||
      !(m_fRangeMin < m_fRangeMax))
    return false;
  // Percent become fractions in the members themselves, so an object serves one Apply only;
  // GridReduce builds a new one for each call.
  m_fRangeMin /= 100.0f;
  m_fRangeMax /= 100.0f;

  const int width = image.XLen(), height = image.YLen();
  const int c = DetectionSide(width), d = DetectionSide(height);
  // Centred indices make the block overlap the middle of the image. The image keeps these ranges
  // on return.
  CentreOrigin(image);

  // The windowed central block and its log-magnitude spectrum.
  CArray2D<ComplexF> block(-(c / 2), c / 2, -(d / 2), d / 2);
  CopyOverlap(block, image);
  CFftWindow2D<float> window;
  window.Create(block.m_iXMin, block.m_iXMax, block.m_iYMin, block.m_iYMax, 0);
  for (long long i = 0; i < block.m_llCount; ++i) block.m_ptData[i] *= window.m_ptData[i];
  {
    const CFft2D<float> forward(c, d, dx, dy, 0);
    forward.Transform(block);
  }
  CArray2D<float> magnitude(block.m_iXMin, block.m_iXMax, block.m_iYMin, block.m_iYMax);
  for (long long i = 0; i < block.m_llCount; ++i) {
    const float re = block.m_ptData[i].real(), im = block.m_ptData[i].imag();
    magnitude.m_ptData[i] = std::log(std::sqrt(re * re + im * im));
  }
  NormaliseTo255(magnitude);
  const std::wstring bitmap = DebugBitmapPath();
  if (!bitmap.empty()) WriteDebugBitmap(magnitude, bitmap);

  // The strongest element of the ring; ties keep the first, none leaves (0, 0).
  const double rMin = static_cast<float>(c / 2) * m_fRangeMin, rMax = static_cast<float>(c / 2) * m_fRangeMax;
  float best = 0.0f;
  int px = 0, py = 0;
  for (int x = block.m_iXMin; x <= block.m_iXMax; ++x)
    for (int y = block.m_iYMin; y <= block.m_iYMax; ++y) {
      const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
      if (rMin <= r && r <= rMax && magnitude(x, y) > best) {
        best = magnitude(x, y);
        px = x;
        py = y;
      }
    }

  // The whole image, padded by mirroring, and the notches at the peak scaled to its spectrum.
  const int u = NextPowerOfTwo(width), v = NextPowerOfTwo(height);
  // Both spectra span the same frequencies, but the larger one has finer bins. With u = 4096 and c
  // = 1024 a peak at 100 moves to 400.
  const long long qx = static_cast<long long>(px) * (u / c), qy = static_cast<long long>(py) * (v / d);
  CArray2D<ComplexF> spectrum;
  spectrum = image;
  spectrum.SetBoundsWithMode(-(u / 2), u / 2, -(v / 2), v / 2, 2);
  {
    const CFft2D<float> forward(u, v, dx, dy, 0);
    forward.Transform(spectrum);
  }
  const double radius = m_fMaskRadius;
  for (int y = spectrum.m_iYMin; y <= spectrum.m_iYMax; ++y)
    for (int x = spectrum.m_iXMin; x <= spectrum.m_iXMax; ++x) {
      // The spectrum of a real image is symmetric about the origin, so the grid has a second peak
      // at the opposite position and both must go. The radius counts bins of the large spectrum: 5
      // around 400 clears 395 to 405 along the axis.
      const double ax = static_cast<double>(x + qx), ay = static_cast<double>(y + qy);
      const double bx = static_cast<double>(x - qx), by = static_cast<double>(y - qy);
      if (radius >= std::sqrt(ax * ax + ay * ay) || radius >= std::sqrt(bx * bx + by * by))
        spectrum(x, y) = ComplexF(0.0f, 0.0f);
    }
  {
    // The sample spacing of the spectrum is 1 / (dx * u), which takes the place of the pixel size.
    const CFft2D<float> inverse(u, v, (1.0f / dx) / static_cast<float>(u), (1.0f / dy) / static_cast<float>(v), 1);
    inverse.Transform(spectrum);
  }
  // Only the range of the image is copied, which drops the mirrored padding.
  CopyRealPart(image, spectrum);
  StretchToRange(image, 0.0f, 255.0f, 1);
  return true;
}

template class CEliminateGrid<float>;

void CQuillonApp::GridReduce(CArray2D<unsigned short>& image) {
  CArray2D<float> f;
  f = image;
  const CRegistry key(HKEY_CURRENT_USER, L"Software\\Halvex\\QVFilter\\GridReduce", 0);
  // A missing value reads as 0, which makes Apply answer false, and f then goes back with its
  // pixels unfiltered.
  const auto read = [&key](const wchar_t* name) { return static_cast<float>(key.ReadDword(name, 0)); };
  CEliminateGrid<float> filter(0.15f, 0.15f, read(L"RangeMin"), read(L"RangeMax"), read(L"MaskRadius"));
  filter.Apply(f);
  image = f;
}
