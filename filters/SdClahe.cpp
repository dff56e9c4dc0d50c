/*
 * Equalises an image with a sliding window and a limited histogram. Apply tests the parameters,
 * recentres the image's indices, optionally cuts the image into rectangles and hands them to
 * SDCLAHE. For each window centre, SDCLAHE clips the window's histogram, turns it into a
 * gray-value mapping and adds the mapped values of nine pixels to a sum per pixel: the centre and
 * the points half a window away. A pixel's result is its sum divided by nine. Rows of centres run
 * in parallel and share only the atomic sums, and the image is written after all windows of an
 * area are done.
 */
#include "filters/SdClahe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "filters/QuillonApp.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"

namespace {

// Window centres c whose contributions at c - half, c, c + half reach lo .. hi: the union of three
// ranges, in ascending order.
std::vector<long long> CentresReaching(long long lo, long long hi, long long half) {
  std::vector<long long> out;
  const long long ranges[3][2] = {{lo - half, hi - half}, {lo, hi}, {lo + half, hi + half}};
  for (const auto& r : ranges)
    for (long long c = r[0]; c <= r[1]; ++c) out.push_back(c);
  // SDCLAHE searches this list by bisection, which needs the order, and a repeated centre would
  // add its values twice. For lo 0, hi 2 and half 1 the ranges -1..1, 0..2 and 1..3 merge into
  // -1..3.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The smallest centre >= c of the sorted list, or the largest long long.
long long NextCentre(const std::vector<long long>& centres, long long c) {
  const auto it = std::lower_bound(centres.begin(), centres.end(), c);
  // The largest value stands for no further centre, so a std::min with a real position picks that
  // position.
  return it == centres.end() ? std::numeric_limits<long long>::max() : *it;
}

}  // namespace

// Cuts the bins down to the limit and hands the surplus to the others. With bins 10, 2, 0, 0 and
// limit 4 the surplus is 6 and the equal share 1, giving 4, 3, 1, 1 with 3 left; the second stage
// makes that 4, 4, 2, 2, again 12 in all.
void ClaheClipAndRedistribute(std::vector<std::uint32_t>& h, std::uint32_t limit) {
  const std::uint32_t bins = static_cast<std::uint32_t>(h.size());
  std::uint32_t excess = 0;
  for (const std::uint32_t v : h)
    if (v > limit) excess += v - limit;
  // While the share is no larger than the limit, upper is the highest count that can take a full
  // share without passing the limit. Bins above it are only filled up to the limit.
  const std::uint32_t incr = excess / bins, upper = limit - incr;
  for (std::uint32_t& v : h) {
    if (v > limit) {
      v = limit;
    } else if (v > upper) {
      excess -= limit - v;
      v = limit;
    } else {
      excess -= incr;
      v += incr;
    }
  }
  std::uint32_t start = 0;
  while (excess > 0) {
    // The stride spreads a small remainder over the whole range instead of the lowest bins: 3
    // counts over 256 bins give a step of 85 and land in bins 0, 85 and 170.
    const std::uint32_t step = std::max<std::uint32_t>(1, bins / excess);
    bool placed = false;
    for (std::uint32_t k = start; k < bins && excess > 0; k += step)
      if (h[k] < limit) {
        ++h[k];
        --excess;
        placed = true;
      }
    // A pass can miss the bins still below the limit; only a full histogram ends the spreading.
    if (!placed && std::none_of(h.begin(), h.end(), [limit](std::uint32_t v) { return v < limit; })) break;
    // Shifting the start by one lets the next pass reach bins that the stride jumped over.
    start = start + 1 < bins ? start + 1 : 0;
  }
}

void MedianInPlace(CArray1D<double>& values, int radius) {
  // The medians are taken from this copy, because values already replaced would otherwise enter
  // the next window. The first and last radius elements have no full window and keep their values.
  const CArray1D<double> copy = values;
  std::vector<double> window;
  for (int i = values.m_iXMin + radius; i <= values.m_iXMax - radius; ++i) {
    window.assign(&copy(i - radius), &copy(i - radius) + 2 * radius + 1);
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With
    // radius 1, the window 4, 9, 5 gives 5.
    std::nth_element(window.begin(), window.begin() + radius, window.end());
    values(i) = window[static_cast<std::size_t>(radius)];
  }
}

// Stores the parameters without testing them; Apply does that on each call. Only a bin count of 0
// is replaced here, by half the gray levels.
template <class T>
CSdClahe<T>::CSdClahe(int uiRegionXLenHalf, int uiRegionYLenHalf, unsigned uiNrBins, float fCliplimit,
                      int iGrayLevels, int eDetectionTargetArea)
    : m_iRegionYLenHalf(uiRegionYLenHalf),
      m_uiNrBins(uiNrBins == 0 ? static_cast<unsigned>(iGrayLevels / 2) : uiNrBins),
      m_fCliplimit(fCliplimit),
      m_kiGrayLevels(iGrayLevels),
      m_iRegionXLenHalf(uiRegionXLenHalf),
      m_eDetectionTargetArea(eDetectionTargetArea) {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(
      L"Vv7W| CSdClahe::CSdClahe(uiRegionXLenHalf = %d, uiRegionYLenHalf = %d, uiNrBins = %d, fCliplimit = %f, "
      L"iGrayLevels = %d)",
      uiRegionXLenHalf, uiRegionYLenHalf, static_cast<int>(uiNrBins), static_cast<double>(fCliplimit), iGrayLevels);
}

template <class T>
bool CSdClahe<T>::Apply(CArray2D<T>& rInOut) {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"qxnS| CSdClahe::Apply(rInOut)");
  if (m_iRegionXLenHalf <= 0) {
    log.LogFormatLineW(L"XnUl| Invalid Param: m_iRegionXLenHalf");
    return false;
  }
  if (m_iRegionYLenHalf <= 0) {
    log.LogFormatLineW(L"scK2| Invalid Param: m_iRegionYLenHalf");
    return false;
  }
  // A limit of exactly 1 counts as success with nothing to do: neither the pixels nor the index
  // bounds change. The region tests come first, so a bad region is still refused.
  if (m_fCliplimit == 1.0f) {
    log.LogFormatLineW(L"M1lS| m_fCliplimit = 1");
    return true;
  }
  if (m_kiGrayLevels <= 0) {
    log.LogFormatLineW(L"43mp| Invalid Param: m_kiGrayLevels");
    return false;
  }
  // Counts of one window are 32-bit; the bins are bounded by the memory of the row histograms.
  const unsigned long long regionCount =
      (2ULL * static_cast<unsigned>(m_iRegionXLenHalf) + 1) * (2ULL * static_cast<unsigned>(m_iRegionYLenHalf) + 1);
  if (regionCount > std::numeric_limits<std::uint32_t>::max()) {
    log.LogFormatLineW(L"XnUm| Invalid Param: region of %llu pixels", regionCount);
    return false;
  }
  if (m_uiNrBins > kMaxNrBins) {
    log.LogFormatLineW(L"43mq| Invalid Param: m_uiNrBins");
    return false;
  }

  const int w = rInOut.XLen(), h = rInOut.YLen();
  // Must come before the areas are built, since they are expressed in the moved bounds. The
  // caller's array keeps the new bounds afterwards.
  rInOut.MoveBounds(-(w / 2), -(h / 2));
  log.LogFormatLineW(L"RoyU| m_eDetectionTargetArea = %d", m_eDetectionTargetArea);
  // The initialisers run smallest x, largest y, largest x, smallest y, and the area functions
  // below fill the type in the same order.
  const TargetArea whole{rInOut.m_iXMin, rInOut.m_iYMax, rInOut.m_iXMax, rInOut.m_iYMin};
  std::vector<TargetArea> areas{whole};
  const int mode = m_eDetectionTargetArea;
  // Bit 1 asks for the exposed rectangles and bit 2 for the split at vertical boundaries; 3 and -1
  // ask for both and 0 for neither. The split comes second because it works inside each rectangle
  // found by the first step.
  if (mode == -1 || (mode != 0 && (mode & 1)))
    ExtractExposureArea(rInOut, areas, whole.iXMin, whole.iXMax, whole.iYMin, whole.iYMax);
  if (mode == -1 || (mode != 0 && (mode & 2))) {
    // The margin is 2.5 % of the full image width, 50 columns for 2000, and is the same for
    // narrower areas.
    const int margin = static_cast<int>(w * 0.05 * 0.5);
    std::vector<TargetArea> strips, part;
    for (const TargetArea& a : areas) {
      SeparateByBoundary(rInOut, part, a.iXMin, a.iXMax, a.iYMin, a.iYMax, margin);
      strips.insert(strips.end(), part.begin(), part.end());
    }
    areas = strips;
  }
  return SDCLAHE(rInOut, areas) == kDone;
}

template <class T>
void CSdClahe<T>::ExtractExposureArea(const CArray2D<T>& image, std::vector<TargetArea>& out, int x1, int x2, int y1,
                                      int y2) const {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"sPl3| ExtractExposureArea(iXMin = %d, iXMax = %d, iYMin = %d, iYMax = %d)", x1, x2, y1, y2);
  out.clear();
  std::vector<double> cols(static_cast<std::size_t>(x2 - x1 + 1), 0.0), rows(static_cast<std::size_t>(y2 - y1 + 1), 0.0);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const double v = image(x, y);
      cols[static_cast<std::size_t>(x - x1)] += v;
      rows[static_cast<std::size_t>(y - y1)] += v;
    }
  const double fraction = static_cast<double>(0.05f);
  // The sum of a column whose pixels are all at the top gray level. With 100 rows of 8-bit pixels
  // it is 25500, so the threshold passed to runs lies at about 24225.
  const double pc = static_cast<double>(static_cast<long long>(image.YLen()) * (m_kiGrayLevels - 1));
  const double pr = static_cast<double>(static_cast<long long>(image.XLen()) * (m_kiGrayLevels - 1));
  auto runs = [](const std::vector<double>& sums, int first, double threshold) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < sums.size(); ++i) {
      // A line counts as exposed when it is neither entirely zero nor within 5 % of full
      // brightness.
      const bool exposed = sums[i] != 0.0 && !(sums[i] >= threshold);
      if (!exposed) continue;
      // Neighbouring indices extend the last run and a gap opens a new one: 3, 4, 5, 9 become 3..5
      // and 9..9.
      if (!out.empty() && out.back().second == first + static_cast<int>(i) - 1)
        out.back().second = first + static_cast<int>(i);
      else
        out.emplace_back(first + static_cast<int>(i), first + static_cast<int>(i));
    }
    return out;
  };
  auto columnRuns = runs(cols, x1, pc - pc * fraction);
  auto rowRuns = runs(rows, y1, pr - pr * fraction);
  // Without a single exposed line the full range is used, so the result holds at least one
  // rectangle.
  if (columnRuns.empty()) columnRuns.emplace_back(x1, x2);
  if (rowRuns.empty()) rowRuns.emplace_back(y1, y2);
  // Every row run is paired with every column run, so 2 and 3 runs give 6 rectangles. Runs are
  // disjoint, hence the rectangles do not overlap, and pixels outside them are not filtered.
  for (const auto& r : rowRuns)
    for (const auto& c : columnRuns) out.push_back(TargetArea{c.first, r.second, c.second, r.first});
}

template <class T>
void CSdClahe<T>::SeparateByBoundary(const CArray2D<T>& image, std::vector<TargetArea>& out, int x1, int x2, int y1,
                                     int y2, int m) const {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(
      L"EpUc| SeparateByBoundary(iRangeXMin = %d, iRangeXMax = %d, iRangeYMin = %d, iRangeYMax = %d)", x1, x2, y1, y2);
  out.clear();
  // From 2m + 6 columns on, the list D below has at least two elements, so its mean and variance
  // never divide by zero. Narrower areas stay in one piece.
  if (static_cast<long long>(x2) - x1 + 1 < 2LL * m + 6) {
    out.push_back(TargetArea{x1, y2, x2, y1});
    return;
  }
  CArray1D<double> P(x1 + m + 1, x2 - m);
  for (int x = P.m_iXMin; x <= P.m_iXMax; ++x) {
    // Sums the step from column x - 1 to column x over all rows, so a vertical edge adds up while
    // noise in single rows tends to cancel.
    double s = 0.0;
    for (int y = y1; y <= y2; ++y) s += static_cast<int>(image(x, y)) - static_cast<int>(image(x - 1, y));
    P(x) = s;
  }
  // Removes jumps of a single column. The end elements are not filtered, and the bounds lo and hi
  // are chosen so that D does not use them.
  MedianInPlace(P, 1);
  const int lo = x1 + m + 2, hi = x2 - m - 2;
  std::vector<double> D;
  for (int k = lo; k <= hi; ++k) D.push_back(P(k) - P(k + 1));
  double mean = 0.0;
  for (const double d : D) mean += d;
  mean /= static_cast<double>(D.size());
  double var = 0.0;
  for (const double d : D) var += (d - mean) * (d - mean);
  const double sigma = std::sqrt(var / static_cast<double>(D.size()));
  log.LogFormatLineW(L"3Mna| kdMean=%.3f, kdStdDev=%.3f", mean, sigma);
  // The largest ordinary difference, taken from the values under three sigma. A boundary must
  // exceed both three sigma and five times this value.
  double below = 0.0;
  for (int k = lo; k < hi; ++k) {
    const double a = std::fabs(D[static_cast<std::size_t>(k - lo)]);
    if (a < 3.0 * sigma) below = std::max(below, a);
  }
  int s = x1;
  for (int k = lo; k < hi;) {
    const double a = std::fabs(D[static_cast<std::size_t>(k - lo)]);
    if (a > 3.0 * sigma && a > 5.0 * below) {
      out.push_back(TargetArea{s, y2, k, y1});
      // The next strip begins right after the cut, so the strips cover the area without gaps or
      // overlap. Advancing k by 2 keeps the following strip at least two columns wide.
      s = k + 1;
      k += 2;
    } else {
      ++k;
    }
  }
  out.push_back(TargetArea{s, y2, x2, y1});
}

template <class T>
void CSdClahe<T>::MakeLut(CArray1D<T>& lut, unsigned tuiMin, unsigned tuiMax, unsigned uiNrBins) const {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"lbrd| MakeLut(tuiMin = %d, tuiMax = %d, uiNrBins = %d)", static_cast<int>(tuiMin),
                     static_cast<int>(tuiMax), static_cast<int>(uiNrBins));
  // 32 bits: one bin over 0 .. 65535 is 65536 wide.
  const std::uint32_t binSize = (tuiMax - tuiMin) / uiNrBins + 1;
  log.LogFormatLineW(L"S0ax| tuiBinSize = %d", static_cast<int>(binSize));
  // The counter is wider than T, so it can pass the largest pixel value and end the loop. Entries
  // outside tuiMin .. tuiMax are not filled, and no pixel looks them up.
  for (unsigned v = tuiMin; v <= tuiMax; ++v) lut(static_cast<int>(v)) = static_cast<T>((v - tuiMin) / binSize);
}

template <class T>
int CSdClahe<T>::SDCLAHE(CArray2D<T>& image, const std::vector<TargetArea>& areas) const {
  CSmartLog_ log(OpenQuillonLogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  const int hX = m_iRegionXLenHalf, hY = m_iRegionYLenHalf;
  // Apply's bound on the region, with neither side under 3, keeps both lengths within int and
  // their product N within 32 bits.
  const int W = 2 * hX + 1, H = 2 * hY + 1;
  log.LogFormatLineW(L"BEKx| CSdClahe::SDCLAHE()");
  log.LogFormatLineW(L"sg3R| uiImageXLen = %d", image.XLen());
  log.LogFormatLineW(L"381o| uiImageYLen = %d", image.YLen());
  log.LogFormatLineW(L"TzSe| uiRegionCountX = %d, uiRegionCountY = %d", image.XLen() / W, image.YLen() / H);
  // The extremes come from the whole image, not from one area, so all areas share the same bins
  // and output range.
  const auto [minIt, maxIt] = std::minmax_element(image.m_ptData, image.m_ptData + image.m_llCount);
  const unsigned tuiMin = *minIt, tuiMax = *maxIt;
  log.LogFormatLineW(L"tI3G| tuiMin, tuiMax = %d, %d", static_cast<int>(tuiMin), static_cast<int>(tuiMax));
  // The table has one entry per gray level, so a brighter pixel would index past its end.
  if (tuiMax >= static_cast<unsigned>(m_kiGrayLevels)) {
    log.LogFormatLineW(L"rxPl| ");
    return kOutOfRange;
  }
  if (tuiMin == tuiMax) {
    log.LogFormatLineW(L"LVdV| ");
    return kDone;
  }
  const unsigned B = m_uiNrBins;
  CArray1D<T> table(0, m_kiGrayLevels - 1);
  MakeLut(table, tuiMin, tuiMax, B);
  const std::uint32_t N = static_cast<std::uint32_t>(W) * static_cast<std::uint32_t>(H);
  std::uint32_t E = 65536;
  if (m_fCliplimit > 0.0f) {
    // The limit is a multiple of the mean bin count: a 101 x 101 window, 128 bins and a factor of
    // 3 give 239. The range is tested before the cast because a float of 2^32 or more does not fit
    // the type.
    const float limit = std::trunc(static_cast<float>(N) * m_fCliplimit / static_cast<float>(B));
    E = !(limit < 4294967296.0f) ? std::numeric_limits<std::uint32_t>::max()
                                 : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(limit));
  }
  const float scale = static_cast<float>(tuiMax - tuiMin) / static_cast<float>(N);

  for (const TargetArea& area : areas) {
    const int x1 = area.iXMin, x2 = area.iXMax, y1 = area.iYMin, y2 = area.iYMax;
    log.LogFormatLineW(L"wWMF| iXMin = %d, iXMax = %d, iYMin = %d, iYMax = %d", x1, x2, y1, y2);
    // The sums of the area's pixels (nine integers below 2^17 each, exact in float).
    std::vector<std::uint32_t> sums;
    try {
      sums.assign(static_cast<std::size_t>(x2 - x1 + 1) * static_cast<std::size_t>(y2 - y1 + 1), 0);
    } catch (const std::exception& e) {
      log.LogFormatLineW(L"n4pQ| Error: %ls", plat::FromUtf8(e.what()).c_str());
      return kNoAccumulator;
    }
    const std::size_t stride = static_cast<std::size_t>(x2 - x1 + 1);
    auto add = [&](long long x, long long y, std::uint32_t v) {
      if (x < x1 || x > x2 || y < y1 || y > y2) return;
      // Windows of different rows reach the same pixel, so the addition must be atomic. Relaxed
      // order is enough, since only the totals matter and they are read after the parallel loop
      // has ended.
      std::atomic_ref<std::uint32_t>(sums[static_cast<std::size_t>(y - y1) * stride + static_cast<std::size_t>(x - x1)])
          .fetch_add(v, std::memory_order_relaxed);
    };
    const std::vector<long long> rowCentres = CentresReaching(y1, y2, hY);
    const std::vector<long long> colCentres = CentresReaching(x1, x2, hX);
    const long long rowCount = static_cast<long long>(rowCentres.size());

#pragma omp parallel for schedule(static)
    for (long long r = 0; r < rowCount; ++r) {
      const long long yc = rowCentres[static_cast<std::size_t>(r)];
      const int rTop = static_cast<int>(std::max<long long>(yc - hY, y1));
      const int rBot = static_cast<int>(std::min<long long>(yc + hY, y2));
      std::vector<std::uint32_t> running(B, 0), working(B), mapping(B);
      // Positions outside the area count in the last bin, and the window starts with all N there.
      // Each step takes out as many counts as it puts in, so the total stays N.
      running[B - 1] = N;
      auto bin = [&](int x, int y) { return static_cast<std::uint32_t>(table(static_cast<int>(image(x, y)))); };
      for (long long xc = static_cast<long long>(x1) - hX; xc <= static_cast<long long>(x2) + hX;) {
        const long long leaving = xc - hX - 1, entering = xc + hX;
        // When both columns lie outside the area, the step would only move counts from the last
        // bin to itself.
        if (leaving >= x1 || entering <= x2)
          for (int y = rTop; y <= rBot; ++y) {
            --running[leaving >= x1 ? bin(static_cast<int>(leaving), y) : B - 1];
            ++running[entering <= x2 ? bin(static_cast<int>(entering), y) : B - 1];
          }
        if (std::binary_search(colCentres.begin(), colCentres.end(), xc)) {
          // Clipping works on a copy, because the next window position updates the unclipped
          // counts.
          working = running;
          ClaheClipAndRedistribute(working, E);
          std::uint32_t c = 0;
          for (unsigned k = 0; k < B; ++k) {
            c += working[k];
            // Maps the cumulative count onto the image's range: with N 25 and values 50 .. 250 the
            // scale is 8, so a count of 10 gives 130. The minimum below guards against rounding
            // above tuiMax.
            const float v = std::trunc(static_cast<float>(c) * scale + static_cast<float>(tuiMin));
            mapping[k] = std::min<std::uint32_t>(tuiMax, static_cast<std::uint32_t>(v));
          }
          // The window's mapping is applied to its centre, edge midpoints and corners, each with
          // the pixel's own bin. Points outside the area are skipped.
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const long long tx = xc + static_cast<long long>(dx) * hX, ty = yc + static_cast<long long>(dy) * hY;
              if (tx >= x1 && tx <= x2 && ty >= y1 && ty <= y2)
                add(tx, ty, mapping[bin(static_cast<int>(tx), static_cast<int>(ty))]);
            }
        }
        // Where neither edge of the window meets the area, nothing changes until the next centre
        // that maps or the window's left edge reaching the area.
        long long next = xc + 1;
        // For columns 0 .. 9 and half length 50, the scan jumps from -41 to 0 and from 9 to 50.
        // The cap at x1 + hX + 1 is where the first column starts to leave; jumping past it would
        // keep that column in the histogram.
        if (next > static_cast<long long>(x2) - hX && next < static_cast<long long>(x1) + hX + 1)
          next = std::min(NextCentre(colCentres, next), static_cast<long long>(x1) + hX + 1);
        xc = next;
      }
    }
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        // Centres outside the area were visited too, so border pixels also have nine contributions
        // and one divisor serves all. The fraction is dropped: a sum of 905 gives 100.
        const float v = static_cast<float>(sums[static_cast<std::size_t>(y - y1) * stride + (x - x1)]) / 9.0f;
        image(x, y) = static_cast<T>(static_cast<std::uint32_t>(v));
      }
  }
  return kDone;
}

// The member bodies are in this source file, so only these two pixel types can be linked from
// elsewhere.
template class CSdClahe<unsigned char>;
template class CSdClahe<unsigned short>;
