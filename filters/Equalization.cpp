// Histogram-equalisation tables: pixels of value 0 take no share; every other value maps to the
// share of the non-zero pixels up to and including it, scaled by the table length.
#include <cstring>
#include <vector>

#include "filters/QuillonApp.h"

// One pass counts the pixels of each value and a running sum turns the counts into ranks, from
// which the table is written. For example, with 8 bits, 100 pixels of value 0, 50 of value 10 and
// 50 of value 20, the denominator is 101: entries 0 to 9 are 0, entry 10 is 50 * 256 / 101 = 127
// and entry 20 is 100 * 256 / 101 = 253.
template <class T, class E>
void CQuillonApp::MakeEqualizationLut(const CArray2D<T>& image, int bits, int count, E* table) {
  const int length = 1 << bits;
  const int m = length - 1;
  CArray1D<int> histogram(0, length - 1);
  CArray1D<int> cumulative(0, length - 1);
  // The mask keeps the index inside the histogram whatever T holds above the given bits.
  for (long long i = 0; i < image.m_llCount; ++i) ++histogram(static_cast<int>(image.m_ptData[i]) & m);
  long long sum = 0;
  for (int v = 0; v < length; ++v) {
    sum += histogram(v);
    cumulative(v) = static_cast<int>(sum);
  }
  const long long total = cumulative(m);
  const long long zeros = cumulative(0);
  // The added 1 keeps the divisor at 1 when all pixels are 0, so such an image gives a table of
  // zeros instead of a division by zero.
  const double denominator = static_cast<double>(total - zeros + 1);
  for (int v = 0; v < count && v < length; ++v) {
    double x = static_cast<double>(static_cast<long long>(cumulative(v)) - zeros) * length / denominator;
    if (x < 0) x = 0;
    // Needed once more than m pixels are non-zero: 1000 of them at 8 bits give 1000 * 256 / 1001 =
    // 255.7, which would round to 256 and become 0 in an unsigned char.
    if (x > m) x = m;
    table[v] = static_cast<E>(static_cast<int>(x + 0.5));
  }
}

template void CQuillonApp::MakeEqualizationLut<unsigned short, unsigned short>(const CArray2D<unsigned short>&, int,
                                                                               int, unsigned short*);
template void CQuillonApp::MakeEqualizationLut<unsigned char, unsigned char>(const CArray2D<unsigned char>&, int, int,
                                                                             unsigned char*);

int CQuillonApp::EqualizeHistogramFor16bit(int width, int height, const unsigned short* image, unsigned short* table) {
  if (!TryEnterBusy()) return kBusy;
  // Declared only after entry succeeded, so a refused call does not release the mark held by
  // another; from here on each return, and an exception from an allocation, releases it.
  struct Leave {
    CQuillonApp* app;
    ~Leave() { app->LeaveBusy(); }
  } leave{this};
  if (!SizesFit(width, height) || !image || !table) return kBadEqualizeSize;
  CArray2D<unsigned short> work(0, width - 1, 0, height - 1);
  std::memcpy(work.m_ptData, image, static_cast<std::size_t>(work.m_llCount) * sizeof(unsigned short));
  MakeEqualizationLut(work, 16, 65536, table);
  return kDone;
}

int CQuillonApp::EqualizeHistogramFor8bit(int rowStep, int width, int height, const unsigned char* image,
                                          unsigned char* table) {
  if (!TryEnterBusy()) return kBusy;
  struct Leave {
    CQuillonApp* app;
    ~Leave() { app->LeaveBusy(); }
  } leave{this};
  if (!SizesFit(width, height) || !image || !table) return kBadEqualizeSize;
  CArray2D<unsigned char> work(0, width - 1, 0, height - 1);
  // The histogram walks m_ptData as one unbroken run, so rows that lie rowStep apart are packed
  // first.
  CopyRowsToPacked(rowStep, width, height, image, work.m_ptData);
  MakeEqualizationLut(work, 8, 256, table);
  return kDone;
}

int CQuillonApp::EqualizeHistogramForColor(int rowStep, int width, int height, const unsigned char* image,
                                           unsigned char* table0, unsigned char* table1, unsigned char* table2) {
  if (!TryEnterBusy()) return kBusy;
  struct Leave {
    CQuillonApp* app;
    ~Leave() { app->LeaveBusy(); }
  } leave{this};
  if (!SizesFit(width, height) || !image || !table0 || !table1 || !table2) return kBadEqualizeSize;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // The three planes lie one after another, plane c starting at c * n.
  std::vector<unsigned char> planes(3 * n);
  SplitChannels(rowStep, width, height, image, planes.data(), planes.data() + n, planes.data() + 2 * n);
  // All three tables are made before any is written.
  unsigned char tables[3][256];
  CArray2D<unsigned char> work(0, width - 1, 0, height - 1);
  for (int c = 0; c < 3; ++c) {
    std::memcpy(work.m_ptData, planes.data() + c * n, n);
    MakeEqualizationLut(work, 8, 256, tables[c]);
  }
  std::memcpy(table0, tables[0], 256);
  std::memcpy(table1, tables[1], 256);
  std::memcpy(table2, tables[2], 256);
  return kDone;
}
