// The filter library's application object. Each export builds one on its stack, runs exactly one
// public method on the caller's buffers and returns the method's status:
//   0 done; 1 a filter or tone-curve size fault (width or height not positive, width x height above
//   2^31 - 1, a null buffer or table); 5 the same faults of the equalisation methods; 6 the object
//   is busy with another public method.
// Sizes are checked before anything is read or written. A method writes the caller's buffer only
// once its work buffers exist, so an error thrown inside it (allocation, a registry or file text)
// leaves the buffer as it was; the exports turn such an error into status 7 (QuillonExports.cpp).
// Methods of different objects may run on any number of threads at once: the filters and tables
// share no state.
// Pixel layouts: 16-bit images are packed (rows without gaps); 8-bit rows of width bytes and colour
// rows of width pixels of 3 bytes (channel 0 first) begin rowStep bytes apart (a negative step: a
// bottom-up image, the rows going up from the buffer's address), and the bytes between a row's end
// and the next row's start are neither read nor written. The step is used as passed: one shorter
// than a row (0 included) makes the rows overlap, and a later row's bytes are written last. The
// caller's image spans (height - 1) x |rowStep| + width x bytes-per-pixel bytes.
// Filter names (exact, case counts): "rapid-sharp[,level]", "Emboss"/"rapid-emboss",
// "Shadow"/"rapid-shadow", "AdaDRC", "SDCLAHE", "EdgeEmphasis", "Median"; every other name goes to
// the frequency-domain dispatcher FilterByFFT. Colour images are filtered one channel at a time.
#pragma once
#include <mutex>
#include <string>

#include "filters/AnalysisFilterCommand.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"

class CQuillonApp {
 public:
  CQuillonApp() = default;
  ~CQuillonApp() = default;
  CQuillonApp(const CQuillonApp&) = delete;
  CQuillonApp& operator=(const CQuillonApp&) = delete;

  // Status codes of the public methods.
  enum { kDone = 0, kBadSize = 1, kBadEqualizeSize = 5, kBusy = 6, kFailed = 7 };

  // A null command is the empty text.
  int FilterFor16bit(int width, int height, unsigned short* image, const wchar_t* command);
  int FilterFor8bit(int rowStep, int width, int height, unsigned char* image, const wchar_t* command);
  int FilterForColor(int rowStep, int width, int height, unsigned char* image, const wchar_t* command);
  // Fills all 65536 (256) entries of the table with the curve the command names.
  int GammaFor16bit(unsigned short* table, const wchar_t* command);
  int GammaFor8bit(unsigned char* table, const wchar_t* command);
  // Histogram-equalisation tables; the image is only read.
  int EqualizeHistogramFor16bit(int width, int height, const unsigned short* image, unsigned short* table);
  int EqualizeHistogramFor8bit(int rowStep, int width, int height, const unsigned char* image, unsigned char* table);
  int EqualizeHistogramForColor(int rowStep, int width, int height, const unsigned char* image,
                                unsigned char* table0, unsigned char* table1, unsigned char* table2);

  // Busy guard: TryEnterBusy sets the flag and answers true, or answers false when it was set.
  bool TryEnterBusy();
  bool LeaveBusy();

  // The 8-bit dispatcher over a packed buffer (no busy or size test); 0.
  int FilterPacked8bit(int width, int height, unsigned char* buffer, const wchar_t* command);

  // Positive sizes of at most 2^31 - 1 pixels.
  static bool SizesFit(int width, int height);
  // Row copies between rows rowStep bytes apart (upwards when negative) and packed planes.
  static void CopyRowsToPacked(int rowStep, int width, int height, const unsigned char* image, unsigned char* packed);
  static void CopyPackedToRows(int rowStep, int width, int height, unsigned char* image, const unsigned char* packed);
  static void SplitChannels(int rowStep, int width, int height, const unsigned char* image, unsigned char* plane0,
                            unsigned char* plane1, unsigned char* plane2);
  static void MergeChannels(int rowStep, int width, int height, unsigned char* image, const unsigned char* plane0,
                            const unsigned char* plane1, const unsigned char* plane2);

  // Tone curves over 0..2^bits - 1, computed in double and stored as float (count elements).
  static void MakeGammaCurve(int bits, int count, CArray1D<float>& curve, double exponent);
  static void MakeSigmoidCurve(int bits, int count, CArray1D<float>& curve, double steepness);
  static void MakeLinearCurve(int bits, int count, CArray1D<float>& curve, int low, int high);
  static void MakeLogCurve(int bits, int count, CArray1D<float>& curve, int parameter);

  // The equalisation table of the image's histogram (bits 16 or 8, count 65536 or 256 entries).
  template <class T, class E>
  static void MakeEqualizationLut(const CArray2D<T>& image, int bits, int count, E* table);

  // Spatial filters in place on a packed image; bits bounds the output (8 or 16). Every written
  // pixel is computed from unfiltered values.
  // RapidSharp: 2 x pixel - floor(mean of the g x g box), g the largest odd number not above the
  // level; nothing when level < 3 or level exceeds the width or height; a band of (g - 1) / 2
  // pixels on every side stays.
  template <class T>
  static void RapidSharp(int width, int height, int bits, T* pixels, int level);
  // Emboss: half range + upper-right - lower-left. Shadow: pixel + 2 x (upper-right - lower-left).
  // The outermost rows and columns stay; images under 3 pixels wide or high stay as they are.
  template <class T>
  static void Emboss(int width, int height, int bits, T* pixels);
  template <class T>
  static void Shadow(int width, int height, int bits, T* pixels);

  // Sobel magnitude |gy| + |gx| of the interior (the border keeps its values), stretched to three
  // sigma and truncated back into the image.
  template <class T>
  static void EdgeEmphasis(int bits, CArray2D<T>& image);
  // Maps mean - 3 sigma .. mean + 3 sigma linearly onto 0 .. 2^bits - 1 and clamps; a zero spread
  // gives half range. NaN elements add nothing, are left out of sigma and stay NaN.
  static void StretchToThreeSigma(int bits, CArray2D<float>& image);

  // The frequency-domain methods; names it does not know leave the image as it is.
  static void FilterByFFT(int bits, CArray2D<unsigned short>& image, const CAnalysisFilterCommand& command);
  // The frequency-domain enhancement (BrqFilter.h) in process or in the executable the registry
  // names, then StretchToBlockMeanRange. A boost-plus level above 0 adds the level x level box
  // unsharp mask and clamps to 0 .. 2^bits - 1.
  static void BrqFilter(int bits, CArray2D<unsigned short>& image, float xPixelSizeInMm, float yPixelSizeInMm,
                        float zeroMaskValue, float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm,
                        float highLpPerMmMin, float highLpPerMmMax, float highBoostValue, float highBoostLpPerMmMin,
                        float highBoostLpPerMmMax, int boostPlusLevel);
  // The high-definition enhancement (BrqHDFilter.h) in process or in the executable the registry
  // names, then StretchToBlockMeanRange; a failed run returns the stretched input.
  static void BrqHDFilter(int bits, CArray2D<float>& image, float xPixelSizeInMm, float yPixelSizeInMm,
                          float zeroMaskValue, float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm,
                          float highLpPerMmMin, float highLpPerMmMax, float highBoostValue, float highBoostLpPerMmMin,
                          float highBoostLpPerMmMax, float ypxStretch, float ypxGSRate);
  // Maps the smallest .. largest mean of the 10 x 10 blocks inside a 5 % margin onto 0 .. 2^bits - 1
  // and clamps; an image without such a block (under 12 rows or columns) uses its pixel range.
  static void StretchToBlockMeanRange(int bits, CArray2D<float>& image);
  // Grid-line suppression (EliminateGrid.h) with the registry's tuning values; the result lies in
  // 0 .. 255 and has centred index ranges. Without all three values the image stays as it is.
  static void GridReduce(CArray2D<unsigned short>& image);
  // Adaptive dynamic-range compression (AdaDRC.h) with the command's weight; the result is
  // truncated to 0 .. 2^bits - 1 (8-bit: 1/257 of the 16-bit range). Images under 11 pixels wide
  // or high stay as they are.
  template <class T>
  static void AdaDRC(int width, int height, int bits, T* pixels, const CAnalysisFilterCommand& command);
  // Contrast-limited adaptive histogram equalisation (SdClahe.h).
  template <class T>
  static void SDCLAHE(int width, int height, int bits, T* pixels, const CAnalysisFilterCommand& command);

 private:
  // Runs the name's filter on a packed buffer of T; false when the name needs an array.
  template <class T>
  static bool RunBufferFilter(const CAnalysisFilterCommand& command, int width, int height, int bits, T* pixels);
  template <class E>
  int GammaTable(int bits, E* table, const wchar_t* command);

  std::mutex m_busyLock;
  bool m_bBusy = false;
};

// The log channel of a filter call: HKEY_CURRENT_USER "Software\Halvex\Quillon\Logs"
// "strQuillonLogFile" registered with the daily suffix; -1 (nothing written) when not set or its
// folder is missing. A value of the wrong type throws the registry's text.
int OpenQuillonLogChannel();

// Path helpers of the work folders: one trailing separator added or removed, and the folder that
// holds a path (without a trailing separator, the root keeping it).
std::wstring PathWithBackslash(const std::wstring& path);
std::wstring PathWithoutBackslash(const std::wstring& path);
std::wstring FolderOfPath(const std::wstring& path);
