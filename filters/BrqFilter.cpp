/*
 * Filters an image by weighting its spatial frequencies, either in this process or through an
 * external executable that exchanges work files. FilterByFFT chooses by method name; for "BRQ" and
 * the presets it calls BrqFilter, which fills the parameter record, picks the route from the
 * registry and hands a float copy to ApplyBrqFrequencyFilter. The result is then stretched to the
 * range of the requested bit depth before it goes back into the 16-bit image. On the external
 * route the work folder must exist before the files are written and is removed only after the
 * result has been read.
 */
#include "filters/BrqFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "filters/Fft2DObjects.h"
#include "filters/OutProcessFilter.h"
#include "filters/QuillonApp.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// sin(a) / a in single precision, 1 at 0.
float Sinc(float a) { return a == 0.0f ? 1.0f : std::sin(a) / a; }

// Multiplies C by the gain of the band at every element: 1 up to min, a linear ramp to the gain at
// max, the gain from max on.
void WeightBand(CArray2D<ComplexF>& c, float dfx, float dfy, float lo, float hi, float gainAtTop, bool rampDown) {
  // j is the distance from the zero frequency, so the band is a ring. With rampDown the weight
  // falls from 1 to 0, otherwise it runs from 1 to the gain: for lo 1, hi 2 and gain 3, j = 1.5
  // gives 1 + 2 x 0.5 = 2. Testing hi first and lo next means that equal limits form a step and
  // the division by hi - lo is not reached.
  for (int y = c.m_iYMin; y <= c.m_iYMax; ++y) {
    const float fy = static_cast<float>(y) * dfy;
    for (int x = c.m_iXMin; x <= c.m_iXMax; ++x) {
      const float fx = static_cast<float>(x) * dfx;
      const float j = std::sqrt(fx * fx + fy * fy);
      float w;
      if (j >= hi)
        w = gainAtTop;
      else if (j <= lo)
        continue;
      else
        w = rampDown ? (hi - j) / (hi - lo) : 1.0f + (gainAtTop - 1.0f) * (j - lo) / (hi - lo);
      // A zero weight stores a plain zero, since multiplying an infinite or NaN element by 0 would
      // give NaN.
      c(x, y) = w == 0.0f ? ComplexF(0.0f, 0.0f) : ComplexF(c(x, y).real() * w, c(x, y).imag() * w);
    }
  }
}

// Index bound of the zero mask along one axis: trunc(g / df), kept inside the array's half range.
int MaskExtent(float g, float df, int limit) {
  // Written as !(n > 0) so that a NaN quotient gives 0 as well; the limit is compared before the
  // cast, which keeps a huge or infinite quotient out of the int conversion.
  const double n = std::trunc(static_cast<double>(g / df));
  return !(n > 0) ? 0 : n > limit ? limit : static_cast<int>(n);
}

// Returns false on every path because the result tells the caller whether an external executable
// ran, not whether the image changed.
bool InProcess(const CBrqFilterParams& p, CArray2D<float>& image) {
  const float dx = p.m_fXPixelSizeInMm, dy = p.m_fYPixelSizeInMm;
  if (dx == 0.0f || dy == 0.0f) return false;

  CArray2D<ComplexF> c;
  c = image;
  // Taken from the image's own ranges before the copy is centred, to move the result back at the
  // end. For x from 0 to 99 the shift is 50 and w is 128: the padded range -64 .. 64 becomes -14
  // .. 114, which covers the image again.
  const int shiftX = image.m_iXMin + image.XLen() / 2, shiftY = image.m_iYMin + image.YLen() / 2;
  CentreOrigin(c);
  const int w = NextPowerOfTwo(image.XLen()), h = NextPowerOfTwo(image.YLen());
  c.SetBoundsWithMode(-(w / 2), w / 2, -(h / 2), h / 2, 2);
  {
    const CFft2D<float> forward(w, h, dx, dy, 0);
    forward.Transform(c);
  }
  // Frequency steps in line pairs per mm: 0.15 mm pixels and w = 1024 give 6.667 / 1024 = 0.00651.
  // As dx x dfx = 1 / w, the steps given to the two transforms multiply to 1 / (w h).
  const float dfx = (1.0f / dx) / static_cast<float>(w), dfy = (1.0f / dy) / static_cast<float>(h);

  // Zero mask: an elliptic weight rising from the mask value at the centre to 1 on the ellipse;
  // the zero frequency keeps its value.
  const float gx = p.m_fXZeroMaskRadiusInMm == 0.0f ? 0.0f : 1.0f / p.m_fXZeroMaskRadiusInMm;
  const float gy = p.m_fYZeroMaskRadiusInMm == 0.0f ? 0.0f : 1.0f / p.m_fYZeroMaskRadiusInMm;
  // The radius in mm became a frequency by its reciprocal: 5 mm gives 0.2, and with a step of
  // 0.00651 the loop reaches index 30.
  const int nx = MaskExtent(gx, dfx, w / 2), ny = MaskExtent(gy, dfy, h / 2);
  for (int i = -nx; i <= nx; ++i)
    for (int j = -ny; j <= ny; ++j) {
      if (i == 0 && j == 0) continue;
      const float fy = static_cast<float>(j) * dfy, fx = static_cast<float>(i) * dfx;
      // A radius of 0 makes gx or gy 0, and 0 / 0 here gives NaN. The negated test below rejects
      // it, so one zero radius switches the whole mask off.
      const float l = std::sqrt(fy * fy / (gy * gy) + fx * fx / (gx * gx));
      if (!(l <= 1.0f) || !c.IsInside(i, j)) continue;
      // With a mask value of 0.5, l = 0.4 gives 0.6 x 0.5 + 0.4 = 0.7.
      const float weight = (1.0f - l) * p.m_fZeroMaskValue + l;
      c(i, j) = ComplexF(c(i, j).real() * weight, c(i, j).imag() * weight);
    }

  if (p.m_fHighBoostLpPerMmMin != 0.0f && p.m_fHighBoostLpPerMmMax != 0.0f)
    WeightBand(c, dfx, dfy, p.m_fHighBoostLpPerMmMin, p.m_fHighBoostLpPerMmMax, p.m_fHighBoostValue, false);
  if (p.m_fHighLpPerMmMin != 0.0f && p.m_fHighLpPerMmMax != 0.0f)
    WeightBand(c, dfx, dfy, p.m_fHighLpPerMmMin, p.m_fHighLpPerMmMax, 0.0f, true);

  // Boost plus: 2 - the transfer function of a box average, an unsharp mask.
  const bool boostPlus = p.m_fBoostPlusXInMm > 0.0f && p.m_fBoostPlusYInMm > 0.0f;
  if (boostPlus) {
    const double pi = std::numbers::pi;
    for (int y = c.m_iYMin; y <= c.m_iYMax; ++y) {
      const float sy = Sinc(static_cast<float>(pi * p.m_fBoostPlusYInMm * (static_cast<float>(y) * dfy)));
      for (int x = c.m_iXMin; x <= c.m_iXMax; ++x) {
        const float sx = Sinc(static_cast<float>(pi * p.m_fBoostPlusXInMm * (static_cast<float>(x) * dfx)));
        // The weight is 1 at the zero frequency, so the mean brightness stays, and reaches 2 where
        // the box average passes nothing. A box 0.45 mm wide has its first such point at 1 / 0.45
        // = 2.22 line pairs per mm; beyond it the product can turn negative and the weight exceeds
        // 2 slightly.
        const float weight = 2.0f - sx * sy;
        c(x, y) = ComplexF(c(x, y).real() * weight, c(x, y).imag() * weight);
      }
    }
  }

  {
    const CFft2D<float> inverse(w, h, dfx, dfy, 1);
    inverse.Transform(c);
  }
  c.MoveBounds(c.m_iXMin + shiftX, c.m_iYMin + shiftY);

  if (!boostPlus) {
    CopyRealPart(image, c);
    return false;
  }
  for (int y = image.m_iYMin; y <= image.m_iYMax; ++y)
    for (int x = image.m_iXMin; x <= image.m_iXMax; ++x) {
      const float v = c(x, y).real();
      image(x, y) = v < p.m_fOutputMin ? p.m_fOutputMin : std::min(v, p.m_fOutputMax);
    }
  return false;
}

}  // namespace

bool ApplyBrqFrequencyFilter(const CBrqFilterParams& params, CArray2D<float>& image, const std::string& executable,
                             int timeoutMs) {
  const std::wstring exe = plat::FromUtf8(executable);
  // An empty path is how a caller asks for the in-process filter; a path that names no regular
  // file ends up there too.
  if (exe.empty() || !plat::IsRegularFile(exe)) return InProcess(params, image);

  const std::wstring folder = PathWithoutBackslash(
      params.m_strWorkDirectory.empty() ? FolderOfPath(exe) : plat::FromUtf8(params.m_strWorkDirectory));
  const std::wstring base = plat::JoinPath(folder, L"_BRQ_");
  // Both files must be complete before the start, as the executable finds them through base alone.
  WriteBrqWorkFiles(params, plat::ToUtf8(base), image);
  CCreateProcess process(timeoutMs);
  const bool started = process.Run({exe, base}, true, true, std::wstring());
  // The result file is not read after a failed run: it has the same name as the input and may
  // still hold that or a partial result.
  if (!started || !process.Succeeded()) {
    CSmartLog_ log(OpenQuillonLogChannel());
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"Wq8e| %ls \"%ls\" with %ls: exit code %d.",
                            !started ? L"Not started:" : process.TimedOut() ? L"Timed out:" : L"Failed:", exe.c_str(),
                            base.c_str(), process.ExitCode());
    return false;
  }
  ReadBrqResult(params, plat::ToUtf8(base), image);
  return true;
}

void WriteBrqWorkFiles(const CBrqFilterParams& params, const std::string& base, const CArray2D<float>& image) {
  const std::wstring wbase = plat::FromUtf8(base);
  std::string text;
  for (float CBrqFilterParams::*field : CBrqFilterParams::kNumbers)
    text += plat::FormatText("%g\r\n", static_cast<double>(params.*field));
  const std::string path = plat::ToNativePath(wbase + L".0");
  // Binary mode keeps the CR LF pairs as written. The pointer closes the file on return, before
  // the executable starts, and does not call fclose when the open failed.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (file) {
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::fflush(file.get());
  }
  image.SaveBinary(wbase + L".1");
}

void ReadBrqResult(const CBrqFilterParams& /*params*/, const std::string& base, CArray2D<float>& image) {
  LoadCheckedImageFile(plat::FromUtf8(base) + L".1", image);
}

// ---- methods of the application object ----------------------------------------------------

void CQuillonApp::StretchToBlockMeanRange(int bits, CArray2D<float>& image) {
  const int w = image.XLen(), h = image.YLen();
  // A margin of 5 % on each side is left out, so borders do not set the range. Width 1000 gives a
  // margin of 50 and blocks starting at 50, 60 .. 930. A side of 11 pixels holds no block, one of
  // 12 holds one.
  const int mx = static_cast<int>(static_cast<float>(w) * 0.05f), my = static_cast<int>(static_cast<float>(h) * 0.05f);
  float lo = 70000.0f, hi = 0.0f;
  bool anyBlock = false;
  for (long long y0 = static_cast<long long>(image.m_iYMin) + my; y0 < static_cast<long long>(image.m_iYMax) - my - 10;
       y0 += 10)
    for (long long x0 = static_cast<long long>(image.m_iXMin) + mx;
         x0 < static_cast<long long>(image.m_iXMax) - mx - 10; x0 += 10) {
      float sum = 0.0f;
      for (int y = static_cast<int>(y0); y < y0 + 10; ++y)
        for (int x = static_cast<int>(x0); x < x0 + 10; ++x) sum += image(x, y);
      // Means of 10 x 10 pixels keep single outlying pixels from deciding the range.
      const float mean = sum / 100.0f;
      lo = std::min(lo, mean);
      hi = std::max(hi, mean);
      anyBlock = true;
    }
  if (!anyBlock && image.m_llCount > 0) {  // too small for a block: the pixel range instead
    const auto [pMin, pMax] = std::minmax_element(image.m_ptData, image.m_ptData + image.m_llCount);
    lo = *pMin;
    hi = *pMax;
  }
  const float m = static_cast<float>((1 << bits) - 1);
  const double range = static_cast<double>(hi) - lo;
  // Maps lo to 0 and hi to m: for 12 bits, lo 100 and hi 1100, the value 600 becomes 2457 - 409.5
  // = 2047.5. A zero range would divide by 0, so there values equal to lo go to the middle and the
  // others to the ends. Single pixels can lie beyond the block means, hence the clamp.
  for (long long i = 0; i < image.m_llCount; ++i) {
    float& v = image.m_ptData[i];
    if (range != 0.0)
      v = static_cast<float>(static_cast<double>(v) * m / range - static_cast<double>(lo) * m / range);
    else
      v = v > lo ? m : v < lo ? 0.0f : m / 2.0f;
    if (v < 0.0f) v = 0.0f;
    if (v > m) v = m;
  }
}

void CQuillonApp::BrqFilter(int bits, CArray2D<unsigned short>& image, float xPixelSizeInMm, float yPixelSizeInMm,
                            float zeroMaskValue, float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm,
                            float highLpPerMmMin, float highLpPerMmMax, float highBoostValue,
                            float highBoostLpPerMmMin, float highBoostLpPerMmMax, int boostPlusLevel) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"7Jh9| CQuillonApp::BrqFilter()");
  CBrqFilterParams p;
  p.m_fXPixelSizeInMm = xPixelSizeInMm;
  p.m_fYPixelSizeInMm = yPixelSizeInMm;
  p.m_fZeroMaskValue = zeroMaskValue;
  p.m_fXZeroMaskRadiusInMm = xZeroMaskRadiusInMm;
  p.m_fYZeroMaskRadiusInMm = yZeroMaskRadiusInMm;
  p.m_fHighLpPerMmMin = highLpPerMmMin;
  p.m_fHighLpPerMmMax = highLpPerMmMax;
  p.m_fHighBoostValue = highBoostValue;
  p.m_fHighBoostLpPerMmMin = highBoostLpPerMmMin;
  p.m_fHighBoostLpPerMmMax = highBoostLpPerMmMax;
  // Level 3 with 0.15 mm pixels gives a box 0.45 mm wide. At level 0 both widths stay 0, which
  // turns the boost plus and its output clamp off.
  if (boostPlusLevel > 0) {
    p.m_fBoostPlusXInMm = static_cast<float>(boostPlusLevel) * xPixelSizeInMm;
    p.m_fBoostPlusYInMm = static_cast<float>(boostPlusLevel) * yPixelSizeInMm;
    p.m_fOutputMax = static_cast<float>((1 << bits) - 1);
  }

  const CRegistry user(HKEY_CURRENT_USER, kSoftwareAEKey, 0);
  std::wstring defaultExe = ResolveBesideLibrary(L"ABrqFilter.exe");
  if (!plat::IsRegularFile(defaultExe)) defaultExe.clear();
  const std::wstring exe = ResolveBesideLibrary(user.ReadString(L"strBrqProcessExe", defaultExe));
  // This only logs; ApplyBrqFrequencyFilter checks the path again and decides.
  if (!exe.empty() && plat::IsRegularFile(exe))
    log.LogFormatLineW(L"OfK9| strBrqProcessExe = %ls, is valid path.", exe.c_str());
  else
    log.LogFormatLineW(L"Opf9| strBrqProcessExe = %ls, is not valid path.", exe.c_str());

  const std::wstring folder = MakeWorkFolderName(user.ReadString(L"strWorkDirectory", plat::GetTempPath()));
  log.LogFormatLineW(L"Kql2| temp Directory = %ls", folder.c_str());
  p.m_strWorkDirectory = plat::ToUtf8(folder);

  CArray2D<float> f;
  f = image;
  const CRegistry machine(HKEY_LOCAL_MACHINE, kSoftwareAEKey, 2);
  const DWORD external = machine.ReadDword(L"dwBrqUsesExternalExe", 0);
  log.LogFormatLineW(L"k2pk| dwBrqExecByAnotherProcess = %d", static_cast<int>(external));

  if (external != 0 && CreateNewWorkFolder(folder)) {
    // The work files hold the image: they go whatever happens to the run.
    struct CleanUp {
      // Declared once the folder has been created, so it runs when this branch ends, by an
      // exception too. Text thrown during the removal is caught because an exception leaving a
      // destructor ends the program.
      CSmartLog_& log;
      const std::wstring& folder;
      ~CleanUp() {
        try {
          if (CleanWorkFolder(folder))
            log.LogFormatLineW(L"Gsff| temp Directory was removed successfully, %ls.", folder.c_str());
          else
            log.LogFormatLineW(L"Rd1w| temp Directory was not removed, check %ls.", folder.c_str());
        } catch (const std::string& text) {
          log.LogFormatLineErrorW(L"Rd1x| %ls", plat::FromUtf8(text).c_str());
        }
      }
    } cleanUp{log, folder};
    ApplyBrqFrequencyFilter(p, f, plat::ToUtf8(exe));
    StretchToBlockMeanRange(bits, f);
  } else {
    if (external != 0)
      log.LogFormatLineW(IsExistingFolder(folder) ? L"Gnw0| Working directory already exists..."
                                                  : L"Gnw1| Working directory cannot be created, %ls.",
                         folder.c_str());
    // The empty path forces the in-process filter, which needs no work folder.
    ApplyBrqFrequencyFilter(p, f, std::string());
    StretchToBlockMeanRange(bits, f);
  }
  image = f;
}

void CQuillonApp::FilterByFFT(int bits, CArray2D<unsigned short>& image, const CAnalysisFilterCommand& command) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"d2yi| CQuillonApp::FilterByFFT()");
  const std::wstring method = command.GetMethod();
  const CAnalysisFilterCommand& c = command;
  log.LogFormatLineW(L"| ranalysisfiltercommand.GetMethod()            = %ls", method.c_str());
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fXPixelSizeInMm      = %f", c.m_fXPixelSizeInMm);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fYPixelSizeInMm      = %f", c.m_fYPixelSizeInMm);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fZeroMaskValue       = %f", c.m_fZeroMaskValue);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fXZeroMaskRadiusInMm = %f", c.m_fXZeroMaskRadiusInMm);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fYZeroMaskRadiusInMm = %f", c.m_fYZeroMaskRadiusInMm);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fHighLpPerMmMin      = %f", c.m_fHighLpPerMmMin);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fHighLpPerMmMax      = %f", c.m_fHighLpPerMmMax);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fHighBoostValue      = %f", c.m_fHighBoostValue);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fHighBoostLpPerMmMin = %f", c.m_fHighBoostLpPerMmMin);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_fHighBoostLpPerMmMax = %f", c.m_fHighBoostLpPerMmMax);
  log.LogFormatLineW(L"| ranalysisfiltercommand.m_iBoostPlusLevel      = %d", c.m_iBoostPlusLevel);

  // Zero mask value, radii x and y, cut-off band of the presets (0.15 mm pixels, no boost).
  struct Preset {
    const wchar_t* name;
    float zeroMask, rx, ry, cutMin, cutMax;
  };
  // "Highpass" halves the lowest frequencies and lets the weight rise to 1 at 1 / 5 mm = 0.2 line
  // pairs per mm. Radii of 0 leave the zero mask out, and cut-off limits of 0 leave the cut-off
  // out.
  static constexpr Preset kPresets[] = {
      {L"Highpass", 0.5f, 5.0f, 5.0f, 0.0f, 0.0f},        {L"UltraHighpass", 0.0f, 5.0f, 5.0f, 0.0f, 0.0f},
      {L"HighpassForPanorama", 0.0f, 5.0f, 50.0f, 0.0f, 0.0f}, {L"Lowpass", 0.0f, 0.0f, 0.0f, 2.5f, 5.0f},
      {L"UltraLowpass", 0.0f, 0.0f, 0.0f, 1.25f, 2.5f}};

  if (method == L"BRQ") {
    BrqFilter(bits, image, c.m_fXPixelSizeInMm, c.m_fYPixelSizeInMm, c.m_fZeroMaskValue, c.m_fXZeroMaskRadiusInMm,
              c.m_fYZeroMaskRadiusInMm, c.m_fHighLpPerMmMin, c.m_fHighLpPerMmMax, c.m_fHighBoostValue,
              c.m_fHighBoostLpPerMmMin, c.m_fHighBoostLpPerMmMax, c.m_iBoostPlusLevel);
    return;
  }
  if (method == L"HDBRQ") {
    // This filter works on floats, so the 16-bit image is copied out and back.
    CArray2D<float> f;
    f = image;
    BrqHDFilter(bits, f, c.m_fXPixelSizeInMm, c.m_fYPixelSizeInMm, c.m_fZeroMaskValue, c.m_fXZeroMaskRadiusInMm,
                c.m_fYZeroMaskRadiusInMm, c.m_fHighLpPerMmMin, c.m_fHighLpPerMmMax, c.m_fHighBoostValue,
                c.m_fHighBoostLpPerMmMin, c.m_fHighBoostLpPerMmMax, c.m_fYPXStretch, c.m_fYPXGSRate);
    image = f;
    log.LogFormatLineW(L"| ranalysisfiltercommand.m_fYPXStretch = %f", c.m_fYPXStretch);
    log.LogFormatLineW(L"| ranalysisfiltercommand.m_fYPXGSRate  = %f", c.m_fYPXGSRate);
    return;
  }
  for (const Preset& preset : kPresets) {
    if (method != preset.name) continue;
    // The presets ignore the pixel sizes of the command. BrqFilter has already stretched its
    // result to the block means; the three-sigma stretch then works on that 16-bit image.
    BrqFilter(bits, image, 0.15f, 0.15f, preset.zeroMask, preset.rx, preset.ry, preset.cutMin, preset.cutMax, 0.0f,
              0.0f, 0.0f, 0);
    CArray2D<float> f;
    f = image;
    StretchToThreeSigma(bits, f);
    image = f;
    return;
  }
  // A method name matching nothing here leaves the image unchanged.
  if (method == L"GridReduce") GridReduce(image);
}
