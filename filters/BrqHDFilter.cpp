/*
 * Filters a float image through its spectrum and blends two filtered versions according to how
 * strong the edges are around each pixel. CQuillonApp::BrqHDFilter is the entry: it reads the
 * registry, works on a copy and runs the filter in this process or through an external program. In
 * process, Apply checks the pixel sizes and hands ApplyCore a scratch copy. ApplyCore depends on
 * the order of its steps because it reuses its arrays: the spectrum is copied between the two
 * weightings, and the input array later holds a filtered image.
 */
#include "filters/BrqHDFilter.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>

#include "fft/FftEngine.h"
#include "filters/BrqFilter.h"
#include "filters/Fft2DObjects.h"
#include "filters/QuillonApp.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// A number the registry holds as text, read in the C locale; the default when missing.
double RegistryNumber(const wchar_t* name, double fallback) {
  // A value stored as empty text counts as missing, since the default given to ReadString is empty
  // too.
  const CRegistry key(HKEY_CURRENT_USER, kSoftwareAEKey, 2);
  const std::wstring text = key.ReadString(name, std::wstring());
  return text.empty() ? fallback : plat::ParseDouble(text);
}

// The spectrum's DFT in place, scaled first unless the scale is 1, with the zero frequency kept in
// the middle of the centred layout.
void CentredDft(CArray2D<ComplexF>& c, float scale, int direction) {
  const int w = c.XLen(), h = c.YLen();
  const CDft2D<float> dft(w, h, scale, 1.0f, direction);
  if (!(dft.m_fScale == 1.0f)) MultiplyBy(c, ComplexF(dft.m_fScale, 0.0f));
  // The engine expects the origin at element 0, while the centred layout has it at w / 2, so the
  // data is rotated before the transform and back after it.
  QuadrantShiftFromCentre(c.m_ptData, w, h);
  auto* data = reinterpret_cast<fft::FftComplex*>(c.m_ptData);
  // The step is the distance between rows in bytes, which relies on rows lying next to each other
  // without padding.
  const std::int32_t step = w * static_cast<std::int32_t>(sizeof(ComplexF));
  const fft::FftStatus status = direction == 0 ? fft::Dft2DForward(data, step, data, step, dft.m_pSpec, nullptr)
                                               : fft::Dft2DInverse(data, step, data, step, dft.m_pSpec, nullptr);
  if (status != fft::FftOk) throw std::string("CBrqHDFilter : DFT failed");
  QuadrantShiftToCentre(c.m_ptData, w, h);
}

// Rotates every row right by rx and the rows down by ry.
void Rotate(ComplexF* data, int w, int h, int rx, int ry) {
  // An empty array must leave here, because the remainders below would divide by zero.
  if (w <= 0 || h <= 0) return;
  for (int r = 0; r < h; ++r) {
    ComplexF* row = data + static_cast<std::size_t>(r) * w;
    // std::rotate names the element that comes first, so a right turn by rx starts at w - rx; the
    // remainder turns a shift of 0 into 0 instead of w. With w = 5 and rx = 2, element 3 comes
    // first and element 0 lands at 2.
    std::rotate(row, row + (w - rx) % w, row + w);
  }
  const std::size_t rowLen = static_cast<std::size_t>(w);
  std::rotate(data, data + ((h - ry) % h) * rowLen, data + static_cast<std::size_t>(h) * rowLen);
}

// Logs the milliseconds since the previous mark, or since construction for the first one. It keeps
// only a reference, so the log must outlive it, and each format needs exactly one integer
// placeholder.
class CMark {
 public:
  explicit CMark(CSmartLog_& log) : m_log(log), m_last(std::chrono::steady_clock::now()) {}
  void operator()(const wchar_t* format) {
    const auto now = std::chrono::steady_clock::now();
    m_log.LogFormatLineW(format, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last).count()));
    m_last = now;
  }

 private:
  CSmartLog_& m_log;
  std::chrono::steady_clock::time_point m_last;
};

}  // namespace

void QuadrantShiftToCentre(ComplexF* data, int width, int height) { Rotate(data, width, height, width / 2, height / 2); }

// The two shifts must add up to a full turn, which matters for odd sizes. With width 5 one way
// turns by 2 and this one by 3; using width / 2 both ways would leave rows one element off.
void QuadrantShiftFromCentre(ComplexF* data, int width, int height) {
  Rotate(data, width, height, width - width / 2, height - height / 2);
}

bool CSobelFilter::Apply(CArray2D<float>& image) {
  // Results go to a copy because each pixel needs the unfiltered values of its neighbours; this
  // also keeps the parallel rows independent.
  CArray2D<float> out = image;
#pragma omp parallel for schedule(static)
  for (int y = image.m_iYMin + 1; y <= image.m_iYMax - 1; ++y)
    for (int x = image.m_iXMin + 1; x <= image.m_iXMax - 1; ++x) {
      auto p = [&](int i, int j) { return image(x + i, y + j); };
      // A vertical step from 0 to 10 between the left and right neighbours gives gx = 10 + 20 + 10
      // = 40 and gy = 0, hence a magnitude of 40.
      const float gx = p(1, -1) + 2 * p(1, 0) + p(1, 1) - p(-1, -1) - 2 * p(-1, 0) - p(-1, 1);
      const float gy = p(-1, -1) + 2 * p(0, -1) + p(1, -1) - p(-1, 1) - 2 * p(0, 1) - p(1, 1);
      out(x, y) = std::min(std::sqrt(gx * gx + gy * gy), m_fUpperLimit);
    }
  image = out;
  return true;
}

CBrqHDFilter::CBrqHDFilter(const std::wstring& workFolder, float xPixelSizeInMm, float yPixelSizeInMm,
                           float zeroMaskValue, float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm,
                           float highLpPerMmMin, float highLpPerMmMax, float highBoostValue, float highBoostLpPerMmMin,
                           float highBoostLpPerMmMax, float ypxStretch, float ypxGSRate)
    : COutProcessFilter(workFolder),
      m_tfXPixelSizeInMm(xPixelSizeInMm),
      m_tfYPixelSizeInMm(yPixelSizeInMm),
      m_tfZeroMaskValue(zeroMaskValue),
      m_tfXZeroMaskRadiusInMm(xZeroMaskRadiusInMm),
      m_tfYZeroMaskRadiusInMm(yZeroMaskRadiusInMm),
      m_tfHighLpPerMmMin(highLpPerMmMin),
      m_tfHighLpPerMmMax(highLpPerMmMax),
      m_tfHighBoostValue(highBoostValue),
      m_tfHighBoostLpPerMmMin(highBoostLpPerMmMin),
      m_tfHighBoostLpPerMmMax(highBoostLpPerMmMax),
      m_tfYPXStretch(ypxStretch),
      m_tfYPXGSRate(ypxGSRate) {}

// A line carries no name, so its position alone identifies the member. ReadParams walks the same
// kParams array, and both sides of the exchange must agree on its order. Six significant digits
// survive: 0.1234567 is written as 0.123457.
void CBrqHDFilter::WriteParams(const std::wstring& path) {
  std::string text;
  for (float CBrqHDFilter::*field : kParams) text += plat::FormatText("%g\n", static_cast<double>(this->*field));
  std::ofstream(plat::ToNativePath(path), std::ios::binary | std::ios::trunc) << text;
}

// Members whose line is missing keep their present values; if the file cannot be opened, that is
// all of them.
void CBrqHDFilter::ReadParams(const std::wstring& path) {
  std::ifstream in(plat::ToNativePath(path), std::ios::binary);
  std::string line;
  for (float CBrqHDFilter::*field : kParams)
    if (std::getline(in, line)) this->*field = static_cast<float>(plat::ParseDouble(line));
}

// X is the number of the smaller pixels in 0.1 mm. Pixels of 0.05 mm with s = 1 give X = 2, n =
// 9.5 and r = 7.5, so 9 passes and radius 7. With s = 0 both come to 0.5 and are cut to 0.
void CBrqHDFilter::EdgeSizes(float dx, float dy, float s, int& passes, int& radius) {
  const double X = 0.1 / std::min(dx, dy);
  const double n = X * (s * 4.5) + 0.5, r = X * (s * 3.5) + 0.5;
  // The limit is tested before the cast, so a huge value never reaches the conversion to int, and
  // the negated test sends NaN to 0.
  passes = !(n >= 1.0) ? 0 : n >= 20.0 ? 20 : static_cast<int>(n);
  radius = !(r >= 1.0) ? 0 : r >= 20.0 ? 20 : static_cast<int>(r);
}

bool CBrqHDFilter::Apply(CArray2D<float>& image) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"maVx| CBrqHDFilter::Apply()");
  // Written as a negated test so that NaN sizes are refused as well.
  if (!(m_tfXPixelSizeInMm > 0.0f && m_tfYPixelSizeInMm > 0.0f)) return false;
  const auto start = std::chrono::steady_clock::now();
  // ApplyCore re-indexes and overwrites its input, so it gets a copy; image is assigned only once
  // the result is complete.
  CArray2D<float> out, in = image;
  ApplyCore(out, in);
  image = out;
  log.LogFormatLineW(L"OIt1| Elapsed [ms] %d",
                     static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count()));
  return true;
}

void CBrqHDFilter::ApplyCore(CArray2D<float>& out, CArray2D<float>& in) const {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"QGjI| BRQ HD Applying...");
  CMark mark(log);
  const int W = in.XLen(), H = in.YLen();
  // The entry ranges are kept because CentreOrigin replaces them; the last step moves the result
  // back to them.
  const int entryX = in.m_iXMin, entryY = in.m_iYMin;
  const float dx = m_tfXPixelSizeInMm, dy = m_tfYPixelSizeInMm;
  CentreOrigin(in);
  // The edge map starts from the unfiltered pixels, so this copy must be taken before in is
  // overwritten with Y.
  CArray2D<float> work = in;
  out = in;
  CArray2D<ComplexF> spectrum(in.m_iXMin, in.m_iXMax, in.m_iYMin, in.m_iYMax);
  for (long long i = 0; i < in.m_llCount; ++i) spectrum.m_ptData[i] = ComplexF(in.m_ptData[i], 0.0f);
  // Frequency steps are one over the image extent in mm: 1000 pixels of 0.1 mm give du = 0.01 per
  // mm.
  const double du = 1.0 / (static_cast<double>(dx) * W), dv = 1.0 / (static_cast<double>(dy) * H);
  mark(L"h2yu| PREPARE, %d");

  // The factor dx * dy here and du * dv at the inverse multiply to 1 / (W * H), which a forward
  // and inverse DFT pair needs to return the original values.
  CentredDft(spectrum, dx * dy, 0);
  mark(L"Zwsg| DFT, %d");

  // Zero mask.
  const double rx = m_tfXZeroMaskRadiusInMm, ry = m_tfYZeroMaskRadiusInMm;
  // A radius in mm becomes a limiting frequency: 8 mm gives a = 0.125, and with du = 0.01 the loop
  // runs to P = 12. A zero radius gives a zero half axis instead of a division by zero.
  const double a = rx == 0.0 ? 0.0 : 1.0 / rx, b = ry == 0.0 ? 0.0 : 1.0 / ry;
  const double rate = std::clamp(RegistryNumber(L"tfReductionRateForZeroMaskValueForBRQHD", 0.0), 0.0, 1.0);
  const double z = (1.0 - rate) * m_tfZeroMaskValue;
  if (rate != 0.0) {
    log.LogFormatLineW(L"m_tfZeroMaskValue                       = %f", static_cast<double>(m_tfZeroMaskValue));
    log.LogFormatLineW(L"tfReductionRateForZeroMaskValueForBRQHD = %f", rate);
    log.LogFormatLineW(L"tfZeroMaskValueForBRQHD                 = %f", z);
  }
  // Only indices inside the spectrum can change: the loops stop at its ranges.
  const double P = std::trunc(a / du), Q = std::trunc(b / dv);
  // The limits are compared as doubles before the cast, so a very large P or Q cannot overflow
  // int.
  const int u0 = static_cast<int>(std::max<double>(-P, spectrum.m_iXMin)), u1 = static_cast<int>(std::min<double>(P, spectrum.m_iXMax));
  const int v0 = static_cast<int>(std::max<double>(-Q, spectrum.m_iYMin)), v1 = static_cast<int>(std::min<double>(Q, spectrum.m_iYMax));
  for (int u = u0; u <= u1; ++u)
    for (int v = v0; v <= v1; ++v) {
      // The zero frequency carries the mean brightness, so weighting it would shift the level of
      // the whole image.
      if (u == 0 && v == 0) continue;
      const double fu = u * du / a, fv = v * dv / b;
      const double d = std::sqrt(fu * fu + fv * fv);
      // The negated test also skips NaN, which 0 / 0 produces when just one of the half axes is
      // zero.
      if (!(d <= 1.0)) continue;
      // With z = 0.3, a point halfway to the ellipse has d = 0.5 and weight 0.5 * 0.3 + 0.5 =
      // 0.65.
      const float weight = static_cast<float>((1.0 - d) * z + d);
      spectrum(u, v) *= weight;
    }
  // Taken after the zero mask and before the YPX response, so A carries only the mask while Y
  // carries both.
  CArray2D<ComplexF> zeroMask = spectrum;
  mark(L"fz9a| BRQ, %d");

  // YPX response.
  double s = m_tfYPXStretch;
  const double forced = RegistryNumber(L"tfYPXStretchForced", 0.0);
  if (forced > 0.0) {
    s = forced;
    log.LogFormatLineW(L"Registry:ON. m_tfYPXStretch is changed to %f", s);
  }
  // NaN becomes 0 here too. With s = 0 the response is 1 at each frequency, so A and Y agree and
  // the blend weight makes no real difference.
  if (!(s > 0.0)) s = 0.0;
  const double g = m_tfYPXGSRate;
#pragma omp parallel for schedule(static)
  for (int v = spectrum.m_iYMin; v <= spectrum.m_iYMax; ++v)
    for (int u = spectrum.m_iXMin; u <= spectrum.m_iXMax; ++u) {
      const double fu = u * s * du, fv = v * s * dv;
      const double q = fu * fu + fv * fv, hq = std::sqrt(q);
      const double G = std::exp(-0.5 * q);
      // The quotient would be 0 / 0 at the zero frequency, so its limit 1 is used; G is 1 there as
      // well, which leaves that element unchanged. At hq = 1, S is about 0 and G about 0.607,
      // giving 1 + 0.607 g.
      const double S = hq > 0.0 ? std::sin(std::numbers::pi * hq) / (std::numbers::pi * hq) : 1.0;
      spectrum(u, v) *= static_cast<float>((G - S) * g + 1.0);
    }
  mark(L"Mct2| YPX, %d");

  const float inverseScale = static_cast<float>(du * dv);
#pragma omp parallel sections
  {
#pragma omp section
    // The three sections may run at once because each changes an array of its own: zeroMask,
    // spectrum and work.
    CentredDft(zeroMask, inverseScale, 1);
#pragma omp section
    CentredDft(spectrum, inverseScale, 1);
#pragma omp section
    CSobelFilter(std::numeric_limits<float>::max()).Apply(work);
  }
  CArray2D<float> A(spectrum.m_iXMin, spectrum.m_iXMax, spectrum.m_iYMin, spectrum.m_iYMax);
  CopyRealPart(A, zeroMask);
  // From here on in holds Y, no longer the input pixels.
  CopyRealPart(in, spectrum);
  const CArray2D<float>& Y = in;
  mark(L"RMOV| DFT and SOBEL, %d");

  int passes = 0, R = 0;
  EdgeSizes(dx, dy, static_cast<float>(s), passes, R);
  // Each pass widens the 3 x 3 maximum by one pixel on every side, so away from the border 9
  // passes cover 19 x 19 pixels. The outermost pixels are read but keep their values.
  for (int n = 0; n < passes; ++n) {
    CArray2D<float> next = work;
#pragma omp parallel for schedule(static)
    for (int y = work.m_iYMin + 1; y <= work.m_iYMax - 1; ++y)
      for (int x = work.m_iXMin + 1; x <= work.m_iXMax - 1; ++x) {
        float m = work(x - 1, y - 1);
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) m = std::max(m, work(x + i, y + j));
        next(x, y) = m;
      }
    work = next;
  }
  mark(L"RMjo| MAX, %d");

  {
    CArray2D<float> next = work;
    const float area = static_cast<float>((2 * R + 1) * (2 * R + 1));
#pragma omp parallel
    {
#pragma omp single
      // The team size is known only inside the parallel region, and single lets one thread write
      // the line.
      log.LogFormatLineW(L"6IQC| iThreadCount = %d", omp_get_num_threads());
#pragma omp for schedule(static)
      // A frame R pixels wide keeps its dilated values, since the box would reach outside the
      // image; an image narrower than 2R + 1 is not averaged at all.
      for (int y = work.m_iYMin + R; y <= work.m_iYMax - R; ++y)
        for (int x = work.m_iXMin + R; x <= work.m_iXMax - R; ++x) {
          float sum = 0.0f;
          for (int j = -R; j <= R; ++j)
            for (int i = -R; i <= R; ++i) sum += work(x + i, y + j);
          next(x, y) = sum / area;
        }
    }
    work = next;
  }
  const CArray2D<float>& e = work;
  mark(L"uNak| MEAN, %d");

  // The sums run serially because floating-point addition depends on order; a parallel reduction
  // could change the result with the thread count.
  double sum = 0.0;
  long long count = 0;
  for (long long i = 0; i < e.m_llCount; ++i)
    if (!std::isnan(e.m_ptData[i])) sum += e.m_ptData[i], ++count;
  const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
  double squares = 0.0;
  for (long long i = 0; i < e.m_llCount; ++i) squares += (e.m_ptData[i] - mean) * (e.m_ptData[i] - mean);
  const double sigma = std::sqrt(squares / static_cast<double>(e.m_llCount));
  mark(L"uAak| Stat, %d");

  // Negative slopes become 0, and so does NaN because 0.0 is the first argument of max. A slope of
  // 0 gives the fixed weight 0.75 wherever sigma is above 0.
  const double k = std::max(0.0, [] {
    const CRegistry key(HKEY_CURRENT_USER, kSoftwareAEKey, 2);
    const std::wstring text = key.ReadString(L"dSlopeParamForMetalArtifactReduction", std::wstring());
    return text.empty() ? 0.15 : plat::ParseDouble(text);
  }());
  log.LogFormatLineW(L"dSlopeParamForMetalArtifactReduction                       = %f", k);
#pragma omp parallel for schedule(static)
  for (int y = A.m_iYMin; y <= A.m_iYMax; ++y)
    for (int x = A.m_iXMin; x <= A.m_iXMax; ++x) {
      // With k = 0.15 a pixel at the mean gets 0.75, one 2 sigma above it 0.45, and from 5 sigma
      // upwards the weight is 0 and only A remains.
      double w = 0.75 - (e(x, y) - mean) / sigma * k;
      // A perfectly flat edge map gives 0 / 0 here; the weight then becomes 1 and the pixel takes
      // Y.
      w = std::isnan(w) ? 1.0 : std::min(w, 1.0);
      if (!(w > 0.0)) w = 0.0;
      double o = A(x, y) * (1.0 - w) + Y(x, y) * w;
      o = o > 0.0 ? std::min(o, 65535.0) : 0.0;
      out(x, y) = static_cast<float>(o);
    }
  mark(L"1RSL| BLD,%d");
  out.MoveBounds(entryX, entryY);
}

void CQuillonApp::BrqHDFilter(int bits, CArray2D<float>& image, float xPixelSizeInMm, float yPixelSizeInMm,
                              float zeroMaskValue, float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm,
                              float highLpPerMmMin, float highLpPerMmMax, float highBoostValue,
                              float highBoostLpPerMmMin, float highBoostLpPerMmMax, float ypxStretch,
                              float ypxGSRate) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"g89l| CQuillonApp::BrqHDFilter()");
  const CRegistry user(HKEY_CURRENT_USER, kSoftwareAEKey, 0);
  const std::wstring folder = MakeWorkFolderName(user.ReadString(L"strWorkDirectory", plat::GetTempPath()));
  log.LogFormatLineW(L"Of2s| temp Directory = %ls", folder.c_str());
  CBrqHDFilter filter(PathWithoutBackslash(folder), xPixelSizeInMm, yPixelSizeInMm, zeroMaskValue,
                      xZeroMaskRadiusInMm, yZeroMaskRadiusInMm, highLpPerMmMin, highLpPerMmMax, highBoostValue,
                      highBoostLpPerMmMin, highBoostLpPerMmMax, ypxStretch, ypxGSRate);
  // A bare name is looked for beside the library, never in the current folder.
  std::wstring exe = ResolveBesideLibrary(user.ReadString(L"strBrqHDProcessExe", L"BrqHDFilter.exe"));
  const CRegistry machine(HKEY_LOCAL_MACHINE, kSoftwareAEKey, 2);
  // The choice of process is read from the machine-wide key and defaults to in-process, while the
  // folder and program name come from the user's key.
  const DWORD external = machine.ReadDword(L"dwBrqHDUsesExternalExe", 0);
  if (!exe.empty() && plat::IsRegularFile(exe)) {
    log.LogFormatLineW(L"Kp0S| wstrBrqHDProcessExe = %ls, is valid path.", exe.c_str());
  } else {
    log.LogFormatLineW(L"Kp0S| wstrBrqHDProcessExe = %ls, is not valid path.", exe.c_str());
    exe.clear();
  }
  log.LogFormatLineW(L"hKs2| dwBrqHDExecByAnotherProcess = %d", static_cast<int>(external));
  if (external == 0) exe.clear();

  CArray2D<float> copy = image;
  if (external != 0) {
    bool success = false;
    // The external program is started only if the folder could be newly created; otherwise the
    // reason is logged and success stays false.
    if (CreateNewWorkFolder(folder)) {
      success = filter.RunExternal(copy, exe);
    } else {
      log.LogFormatLineW(IsExistingFolder(folder) ? L"xoRK| Working directory already exists..."
                                                  : L"xoRL| Working directory cannot be created, %ls.",
                         folder.c_str());
    }
    StretchToBlockMeanRange(bits, copy);
    log.LogFormatLineW(L"zWG6| bIsSuccess = %d", success ? 1 : 0);
    // A text thrown while cleaning up is logged here, so it cannot cost the caller the finished
    // image.
    try {
      if (CleanWorkFolder(folder))
        log.LogFormatLineW(L"Jd2f| temp Directory was removed successfully, %ls.", folder.c_str());
      else
        log.LogFormatLineW(L"6gLw| temp Directory was not removed, check %ls.", folder.c_str());
    } catch (const std::string& text) {
      log.LogFormatLineErrorW(L"6gLx| %ls", plat::FromUtf8(text).c_str());
    }
  } else {
    log.LogFormatLineW(L"S34H| Apply InProcess.");
    // The outcome only reaches the log. When Apply answers false, copy still holds the input,
    // which is stretched and handed back all the same.
    const bool success = filter.Apply(copy);
    StretchToBlockMeanRange(bits, copy);
    log.LogFormatLineW(L"zWG7| bIsSuccess = %d", success ? 1 : 0);
  }
  image = copy;
}
