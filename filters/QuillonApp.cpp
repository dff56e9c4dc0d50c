/*
 * Routes a filter call by its command text to the pixel routine that does the work. The filter
 * entry points take the object's busy flag, test the sizes and only then copy or parse anything.
 * 8-bit images are packed into one plane and colour images are split into three, and both meet in
 * FilterPacked8bit; 16-bit images go through the same two stages directly. Names that
 * RunBufferFilter knows work on the packed buffer, while the rest are copied into an array for
 * edge emphasis, the median or the frequency-domain dispatcher. AdaDRC and SDCLAHE here adapt the
 * command's values to their own filter classes.
 */
#include "filters/QuillonApp.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "filters/AdaDRC.h"
#include "filters/MedianFilter.h"
#include "filters/SdClahe.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace {

constexpr long long kMaxPixels = std::numeric_limits<int>::max();
constexpr int kAdaDRCMinSide = 11;

// Releases the busy flag however the method ends.
class CBusyScope {
 public:
  // The constructor does not take the flag itself. Build the scope only after TryEnterBusy has
  // answered true, or its destructor clears a flag that another call holds.
  explicit CBusyScope(CQuillonApp& app) : m_app(app) {}
  ~CBusyScope() { m_app.LeaveBusy(); }
  CBusyScope(const CBusyScope&) = delete;
  CBusyScope& operator=(const CBusyScope&) = delete;

 private:
  CQuillonApp& m_app;
};

// Both sides are widened before the multiplication, so the product is not formed in int. Callers
// pass sizes that SizesFit has accepted, because a negative int would turn into a huge count.
std::size_t PixelCount(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

std::wstring CommandText(const wchar_t* command) { return command ? std::wstring(command) : std::wstring(); }

}  // namespace

bool CQuillonApp::SizesFit(int width, int height) {
  // The cast comes before the product: 65536 x 65536 is 2^32, which does not fit an int but
  // compares correctly as long long.
  return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPixels;
}

// Test and set happen under one lock, so two threads cannot both see the flag clear. A second
// caller is turned away rather than made to wait, and that includes a nested call on the same
// thread.
bool CQuillonApp::TryEnterBusy() {
  std::lock_guard<std::mutex> lock(m_busyLock);
  if (m_bBusy) return false;
  m_bBusy = true;
  return true;
}

// Clears the flag without checking who set it, so only the call that entered may leave.
bool CQuillonApp::LeaveBusy() {
  std::lock_guard<std::mutex> lock(m_busyLock);
  m_bBusy = false;
  return true;
}

// ---- dispatch --------------------------------------------------------------------------------

template <class T>
bool CQuillonApp::RunBufferFilter(const CAnalysisFilterCommand& command, int width, int height, int bits, T* pixels) {
  // A false answer means the pixels have not been touched and the caller must go on to the array
  // filters. A known name answers true even when its filter leaves a small image as it is.
  const std::wstring method = command.GetMethod();
  if (method == L"rapid-sharp")
    RapidSharp(width, height, bits, pixels, command.GetLevel());
  else if (method == L"rapid-emboss" || method == L"Emboss")
    Emboss(width, height, bits, pixels);
  else if (method == L"rapid-shadow" || method == L"Shadow")
    Shadow(width, height, bits, pixels);
  else if (method == L"AdaDRC")
    AdaDRC(width, height, bits, pixels, command);
  else if (method == L"SDCLAHE")
    SDCLAHE(width, height, bits, pixels, command);
  else
    return false;
  return true;
}

int CQuillonApp::FilterFor16bit(int width, int height, unsigned short* image, const wchar_t* command) {
  // The order matters: a refused call returns before the scope exists, so it cannot release the
  // flag of the call that is running. Busy also takes precedence over a bad size.
  if (!TryEnterBusy()) return kBusy;
  const CBusyScope busy(*this);
  if (!SizesFit(width, height) || !image) return kBadSize;
  CAnalysisFilterCommand parsed;
  parsed.Parse(CommandText(command));
  // These filters work directly in the caller's 16-bit buffer; the array filters below work on a
  // copy that is written back at the end.
  if (RunBufferFilter(parsed, width, height, 16, image)) return kDone;

  // Index bounds are inclusive, so 0 .. width - 1 by 0 .. height - 1 holds exactly the width x
  // height elements that memcpy moves.
  CArray2D<unsigned short> array(0, width - 1, 0, height - 1);
  std::memcpy(array.m_ptData, image, PixelCount(width, height) * sizeof(unsigned short));
  const std::wstring method = parsed.GetMethod();
  if (method == L"EdgeEmphasis")
    EdgeEmphasis(16, array);
  else if (method == L"Median")
    MedianFilter(array, 1);
  else
    FilterByFFT(16, array, parsed);
  std::memcpy(image, array.m_ptData, PixelCount(width, height) * sizeof(unsigned short));
  return kDone;
}

int CQuillonApp::FilterFor8bit(int rowStep, int width, int height, unsigned char* image, const wchar_t* command) {
  if (!TryEnterBusy()) return kBusy;
  const CBusyScope busy(*this);
  if (!SizesFit(width, height) || !image) return kBadSize;
  // The filter sees only this packed copy. If it throws, the copy back is never reached and the
  // caller's rows keep their values.
  std::vector<unsigned char> packed(PixelCount(width, height));
  CopyRowsToPacked(rowStep, width, height, image, packed.data());
  const int result = FilterPacked8bit(width, height, packed.data(), command);
  CopyPackedToRows(rowStep, width, height, image, packed.data());
  return result;
}

int CQuillonApp::FilterForColor(int rowStep, int width, int height, unsigned char* image, const wchar_t* command) {
  if (!TryEnterBusy()) return kBusy;
  const CBusyScope busy(*this);
  if (!SizesFit(width, height) || !image) return kBadSize;
  const std::size_t n = PixelCount(width, height);
  // One allocation holds the three planes end to end, starting at 0, n and 2n, so it either
  // succeeds for all channels or fails before the image is touched.
  std::vector<unsigned char> planes(3 * n);
  unsigned char* plane[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  SplitChannels(rowStep, width, height, image, plane[0], plane[1], plane[2]);
  int result = kDone;
  // Each plane is filtered on its own, so a filter that measures the image uses that channel's
  // values alone. FilterPacked8bit returns only kDone, so keeping the last status loses nothing.
  for (unsigned char* p : plane) result = FilterPacked8bit(width, height, p, command);
  MergeChannels(rowStep, width, height, image, plane[0], plane[1], plane[2]);
  return result;
}

// Runs inside the busy section of its callers. It must not take the flag itself, since
// TryEnterBusy would refuse it.
int CQuillonApp::FilterPacked8bit(int width, int height, unsigned char* buffer, const wchar_t* command) {
  CAnalysisFilterCommand parsed;
  parsed.Parse(CommandText(command));
  if (RunBufferFilter(parsed, width, height, 8, buffer)) return kDone;

  const std::size_t n = PixelCount(width, height);
  CArray2D<unsigned char> array(0, width - 1, 0, height - 1);
  std::memcpy(array.m_ptData, buffer, n);
  const std::wstring method = parsed.GetMethod();
  if (method == L"EdgeEmphasis") {
    EdgeEmphasis(8, array);
  } else if (method == L"Median") {
    MedianFilter(array, 1);
  } else {
    // FilterByFFT accepts only 16-bit arrays, so the bytes are widened for it while the bits
    // argument of 8 still tells it the real range.
    CArray2D<unsigned short> wide(0, width - 1, 0, height - 1);
    for (std::size_t i = 0; i < n; ++i) wide.m_ptData[i] = array.m_ptData[i];
    FilterByFFT(8, wide, parsed);
    // The low byte is kept, which leaves results in 0 .. 255 unchanged. Copying by storage
    // position does not depend on the array's index bounds.
    for (std::size_t i = 0; i < n; ++i) array.m_ptData[i] = static_cast<unsigned char>(wide.m_ptData[i] & 0xFF);
  }
  std::memcpy(buffer, array.m_ptData, n);
  return kDone;
}

// ---- row copies ------------------------------------------------------------------------------

void CQuillonApp::CopyRowsToPacked(int rowStep, int width, int height, const unsigned char* image,
                                   unsigned char* packed) {
  // The row offset is signed so that a negative step works: with a step of -640, row 2 starts 1280
  // bytes before the image address. The packed side has no gaps and counts in widths.
  for (int y = 0; y < height; ++y)
    std::memcpy(packed + static_cast<std::size_t>(y) * width, image + static_cast<std::ptrdiff_t>(y) * rowStep,
                static_cast<std::size_t>(width));
}

void CQuillonApp::CopyPackedToRows(int rowStep, int width, int height, unsigned char* image,
                                   const unsigned char* packed) {
  for (int y = 0; y < height; ++y)
    std::memcpy(image + static_cast<std::ptrdiff_t>(y) * rowStep, packed + static_cast<std::size_t>(y) * width,
                static_cast<std::size_t>(width));
}

void CQuillonApp::SplitChannels(int rowStep, int width, int height, const unsigned char* image, unsigned char* plane0,
                                unsigned char* plane1, unsigned char* plane2) {
  // The plane index runs on across rows while the row pointer restarts at each step. Pixel 2 of a
  // row is read from bytes 6, 7 and 8.
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = image + static_cast<std::ptrdiff_t>(y) * rowStep;
    for (std::ptrdiff_t x = 0; x < width; ++x, ++i) {
      plane0[i] = row[3 * x];
      plane1[i] = row[3 * x + 1];
      plane2[i] = row[3 * x + 2];
    }
  }
}

void CQuillonApp::MergeChannels(int rowStep, int width, int height, unsigned char* image, const unsigned char* plane0,
                                const unsigned char* plane1, const unsigned char* plane2) {
  // Walks in the same order as SplitChannels, so each plane index meets the pixel it came from.
  // The two loops must change together.
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    unsigned char* row = image + static_cast<std::ptrdiff_t>(y) * rowStep;
    for (std::ptrdiff_t x = 0; x < width; ++x, ++i) {
      row[3 * x] = plane0[i];
      row[3 * x + 1] = plane1[i];
      row[3 * x + 2] = plane2[i];
    }
  }
}

// ---- methods of later stages -----------------------------------------------------------------

template <class T>
void CQuillonApp::AdaDRC(int width, int height, int bits, T* pixels, const CAnalysisFilterCommand& command) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"jyhg| CQuillonApp::AdaDRC()");
  // The field search needs a grid of 12 x 12 cells.
  if (width < kAdaDRCMinSide || height < kAdaDRCMinSide) return;
  const std::size_t n = PixelCount(width, height);
  CArray2D<double> image(0, width - 1, 0, height - 1);
  for (std::size_t i = 0; i < n; ++i) image.m_ptData[i] = static_cast<double>(pixels[i]);
  const double weight = command.m_fAdaDRCWeight;
  log.LogFormatLineW(L"m_fAdaDRCWeight = %f", weight);
  CAdaDRC(weight).Apply(image);
  // 65535 is 257 x 255, so this factor brings the 16-bit range down to the 8-bit one; 16-bit
  // pixels keep their scale.
  const double scale = bits == 8 ? 0.0038910505836575876 : 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Elements lie in 0 .. 65535 or are NaN, which is stored as 0.
    const double v = image.m_ptData[i] * scale;
    // A comparison with NaN is false, so NaN takes the zero branch and never reaches the cast,
    // whose result would be undefined.
    pixels[i] = v >= 0.0 ? static_cast<T>(v) : T(0);
  }
}

template <class T>
void CQuillonApp::SDCLAHE(int width, int height, int bits, T* pixels, const CAnalysisFilterCommand& command) {
  CSmartLog_ log(OpenQuillonLogChannel(), L"XKXx| CQuillonApp::SDCLAHE()");
  const int grayLevels = 1 << bits;
  log.LogFormatLineW(L"hzxs| fXPixelSizeInMm      = %f", static_cast<double>(command.m_fXPixelSizeInMm));
  log.LogFormatLineW(L"ybg7| fYPixelSizeInMm      = %f", static_cast<double>(command.m_fYPixelSizeInMm));
  log.LogFormatLineW(L"5k9c| fSizeOfCtxRgnXInMm   = %f", static_cast<double>(command.m_fContextualRegionXInMm));
  log.LogFormatLineW(L"H37P| fSizeOfCtxRgnYInMm   = %f", static_cast<double>(command.m_fContextualRegionYInMm));
  log.LogFormatLineW(L"GXMy| iNrBins              = %d", command.m_iBins);
  log.LogFormatLineW(L"D4rJ| fClipLimit           = %f", static_cast<double>(command.m_fClip));
  log.LogFormatLineW(L"O9Wj| iGrayLevels          = %d", grayLevels);
  log.LogFormatLineW(L"r2IC| iDetectionTargetArea = %d", command.m_iDetectionTargetArea);

  // Starts at 0 so that a read that throws text leaves the command's own mode in force. Exceptions
  // of other types are not caught here.
  DWORD force = 0;
  try {
    const CRegistry key(HKEY_CURRENT_USER, L"Software\\Halvex\\QVFilter\\AGS2", 0);
    force = key.ReadDword(L"bForceApplyToWholeImage", 0);
  } catch (const std::string& error) {
    // A value of another type counts as 0.
    log.LogFormatLineW(L"Y7FO| bForceApplyToWholeImage ignored: %ls", plat::FromUtf8(error).c_str());
  }
  log.LogFormatLineW(L"Y7FN| bForceApplyToWholeImage = %d", force != 0 ? 1 : 0);
  int mode = command.m_iDetectionTargetArea;
  if (force != 0) {
    // Mode 0 makes CSdClahe skip both area searches and treat the whole image as one area.
    mode = 0;
    log.LogFormatLineW(L"g05f| iDetectionTargetArea = %d", mode);
  }

  int halfX = 0, halfY = 0;
  // Both pixel sizes must be positive before they are used as divisors; otherwise the region given
  // in pixels applies. A 20 mm region with 0.2 mm pixels spans 100 pixels and gives a half length
  // of 50.
  if (command.m_fXPixelSizeInMm > 0.0f && command.m_fYPixelSizeInMm > 0.0f) {
    const float qx = command.m_fContextualRegionXInMm / command.m_fXPixelSizeInMm * 0.5f;
    const float qy = command.m_fContextualRegionYInMm / command.m_fYPixelSizeInMm * 0.5f;
    halfX = RoundNearest(qx);
    halfY = RoundNearest(qy);
  } else {
    log.LogFormatLineW(L"VXwF| Use the contexual region specified in units of pixel.");
    log.LogFormatLineW(L"m3wB| iSizeOfContextualRegionX = %d", command.m_iContextualRegionX);
    log.LogFormatLineW(L"uP0O| iSizeOfContextualRegionY = %d", command.m_iContextualRegionY);
    // The window is rebuilt as 2 x half + 1, so 100 and 101 pixels both give a half length of 50
    // and a window of 101.
    halfX = command.m_iContextualRegionX / 2;
    halfY = command.m_iContextualRegionY / 2;
  }
  log.LogFormatLineW(L"4MZW| iSizeOfCtxRgnXHalf = %d", halfX);
  log.LogFormatLineW(L"ZKN4| iSizeOfCtxRgnYHalf = %d", halfY);
  if (bits != 8 && bits != 16) return;
  CArray2D<T> image(0, width - 1, 0, height - 1);
  std::memcpy(image.m_ptData, pixels, PixelCount(width, height) * sizeof(T));
  // A bin count of 0 is passed on as it is; CSdClahe replaces it by half the gray levels, 128 for
  // 8-bit images.
  CSdClahe<T> clahe(halfX, halfY, static_cast<unsigned>(command.m_iBins), command.m_fClip, grayLevels, mode);
  // The answer is not needed for the copy below: when Apply stops at a parameter test, the array
  // still holds the input and the same pixels go back.
  clahe.Apply(image);
  std::memcpy(pixels, image.m_ptData, PixelCount(width, height) * sizeof(T));
}

// The template bodies are in this source file, so other source files can link only to the pixel
// types instantiated here.
template void CQuillonApp::AdaDRC<unsigned char>(int, int, int, unsigned char*, const CAnalysisFilterCommand&);
template void CQuillonApp::AdaDRC<unsigned short>(int, int, int, unsigned short*, const CAnalysisFilterCommand&);
template void CQuillonApp::SDCLAHE<unsigned char>(int, int, int, unsigned char*, const CAnalysisFilterCommand&);
template void CQuillonApp::SDCLAHE<unsigned short>(int, int, int, unsigned short*, const CAnalysisFilterCommand&);

// ---- log channel and paths -------------------------------------------------------------------

int OpenQuillonLogChannel() {
  // The path is read on each call. AdaDRC and SDCLAHE open the channel before they touch a pixel,
  // so an error thrown here leaves the image as it was.
  const CRegistry key(HKEY_CURRENT_USER, L"Software\\Halvex\\Quillon\\Logs", 1, 0);
  const std::wstring path = key.ReadString(L"strQuillonLogFile", L"");
  return CSmartLog_::GetiLogFileAccessKey(path, std::string(), L"_%Y%m%d", false, false, false);
}

std::wstring PathWithBackslash(const std::wstring& path) { return plat::WithTrailingSeparator(path); }

std::wstring PathWithoutBackslash(const std::wstring& path) { return plat::WithoutTrailingSeparator(path); }

std::wstring FolderOfPath(const std::wstring& path) { return plat::FolderOf(path); }
