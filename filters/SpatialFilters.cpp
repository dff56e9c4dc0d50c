// Sharpening, emboss and shadow in place. Each keeps just enough unfiltered input (one saved row,
// or running column sums and a ring of rows) that every written pixel is its formula applied to
// the unfiltered image. Work buffers exist before the first pixel is written.
#include <cstdint>
#include <vector>

#include "filters/QuillonApp.h"

namespace {

template <class T>
T Clamp(long long v, long long max) {
  return static_cast<T>(v < 0 ? 0 : (v > max ? max : v));
}

long long MaxOf(int bits) { return (1LL << bits) - 1; }

// Emboss and Shadow: out(x, y) = f(in(x, y), in(x + 1, y - 1), in(x - 1, y + 1)) over the interior.
template <class T, class F>
void ReliefFilter(int width, int height, T* pixels, F formula) {
  if (width < 3 || height < 3) return;
  const std::size_t w = static_cast<std::size_t>(width);
  // Input values of the row above the current one.
  std::vector<std::int32_t> saved(pixels, pixels + w);
  for (int y = 1; y <= height - 2; ++y) {
    T* row = pixels + static_cast<std::size_t>(y) * w;
    const T* below = row + w;
    saved[0] = row[0];
    for (int x = 1; x <= width - 2; ++x) {
      const std::int32_t centre = row[x];
      const std::int32_t upperRight = saved[x + 1];
      const std::int32_t lowerLeft = below[x - 1];
      saved[x] = centre;
      row[x] = formula(centre, upperRight, lowerLeft);
    }
    saved[w - 1] = row[w - 1];
  }
}

}  // namespace

template <class T>
void CQuillonApp::Emboss(int width, int height, int bits, T* pixels) {
  const long long max = MaxOf(bits);
  const long long half = max / 2;
  ReliefFilter(width, height, pixels, [&](std::int32_t, std::int32_t upperRight, std::int32_t lowerLeft) {
    return Clamp<T>(half + upperRight - lowerLeft, max);
  });
}

template <class T>
void CQuillonApp::Shadow(int width, int height, int bits, T* pixels) {
  const long long max = MaxOf(bits);
  ReliefFilter(width, height, pixels, [&](std::int32_t centre, std::int32_t upperRight, std::int32_t lowerLeft) {
    return Clamp<T>(centre + 2LL * (upperRight - lowerLeft), max);
  });
}

template <class T>
void CQuillonApp::RapidSharp(int width, int height, int bits, T* pixels, int level) {
  if (width < level || height < level || level < 3) return;
  const long long max = MaxOf(bits);
  const int r = (level - 1) / 2;
  const int g = 2 * r + 1;
  const long long area = static_cast<long long>(g) * g;
  const std::size_t w = static_cast<std::size_t>(width);
  auto row = [&](int y) { return pixels + static_cast<std::size_t>(y) * w; };

  // Column sums over the window rows, and a ring of the unfiltered rows r .. y (slot y mod (r + 1)).
  std::vector<long long> columns(w, 0);
  std::vector<std::uint16_t> ring(static_cast<std::size_t>(r + 1) * w);
  auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % (r + 1)) * w; };
  for (int y = 0; y < g; ++y) {
    const T* in = row(y);
    for (std::size_t x = 0; x < w; ++x) columns[x] += in[x];
  }

  // floor(sum / area) for the non-negative box sums: the sums stay below 2^47 (at most 65535 x
  // 2^31), so the double quotient is off by at most one and one correction each way makes it exact.
  const double inverse = 1.0 / static_cast<double>(area);
  auto mean = [&](long long sum) {
    long long q = static_cast<long long>(static_cast<double>(sum) * inverse);
    if (q * area > sum) --q;
    if ((q + 1) * area <= sum) ++q;
    return q;
  };
  auto writeRow = [&](int y) {
    T* out = row(y);
    long long sum = 0;
    for (int x = 0; x < g; ++x) sum += columns[static_cast<std::size_t>(x)];
    out[r] = Clamp<T>(2LL * out[r] - mean(sum), max);
    for (int x = r + 1; x <= width - r - 1; ++x) {
      sum += columns[static_cast<std::size_t>(x + r)] - columns[static_cast<std::size_t>(x - r - 1)];
      out[x] = Clamp<T>(2LL * out[x] - mean(sum), max);
    }
  };

  {
    const T* in = row(r);
    std::uint16_t* saved = slot(r);
    for (std::size_t x = 0; x < w; ++x) saved[x] = static_cast<std::uint16_t>(in[x]);
  }
  writeRow(r);
  for (int y = r + 1; y <= height - r - 1; ++y) {
    const T* entering = row(y + r);
    const int leavingRow = y - r - 1;
    std::uint16_t* saved = slot(y);  // the slot of the leaving row when it was written
    const T* current = row(y);
    if (leavingRow < r) {
      const T* leaving = row(leavingRow);
      for (std::size_t x = 0; x < w; ++x) {
        columns[x] += static_cast<long long>(entering[x]) - leaving[x];
        saved[x] = static_cast<std::uint16_t>(current[x]);
      }
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        columns[x] += static_cast<long long>(entering[x]) - saved[x];
        saved[x] = static_cast<std::uint16_t>(current[x]);
      }
    }
    writeRow(y);
  }
}

template void CQuillonApp::Emboss<unsigned char>(int, int, int, unsigned char*);
template void CQuillonApp::Emboss<unsigned short>(int, int, int, unsigned short*);
template void CQuillonApp::Shadow<unsigned char>(int, int, int, unsigned char*);
template void CQuillonApp::Shadow<unsigned short>(int, int, int, unsigned short*);
template void CQuillonApp::RapidSharp<unsigned char>(int, int, int, unsigned char*, int);
template void CQuillonApp::RapidSharp<unsigned short>(int, int, int, unsigned short*, int);
