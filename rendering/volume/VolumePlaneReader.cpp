// CVolumeShort: the plane reader. The output volume is cut into tiles (a run of output planes by a
// run of output rows); the threads of one OpenMP region take the tiles in order, each reading its
// tile's source rows with positional reads and writing the tile's voxels, already converted to
// stored samples when the settings allow the conversion. The calling thread reports each output
// plane to the progress callback in order once all its tiles are done.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileIO.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeConversionLoops.h"
#include "rendering/volume/VolumeShort.h"

namespace {

template <class S>
const wchar_t* FormName() {
  return sizeof(S) == 2 ? L"16-bit" : L"float";
}

// Frees the convolution matrix on every way out of the reader.
template <class V>
struct MatrixRelease {
  V& volume;
  ~MatrixRelease() { volume.m_pConvolutionMatrix.reset(); }
};

// n bytes at llOffset of the file; false at its end or on an error.
bool ReadAt(std::FILE* pStream, long long llOffset, void* pData, std::size_t n) {
  return llOffset >= 0 && plat::ReadFileAt(pStream, static_cast<std::uint64_t>(llOffset), pData, n);
}

// How a pass over the output planes ended.
struct PassEnd {
  long long llLastProduced = 0;  // every output plane up to this one is written
  bool bStopped = false;         // the progress callback asked to stop after llLastProduced
  long long llFailedPlane = -1;  // the file plane that could not be read, or -1
  std::exception_ptr error;      // thrown by the progress callback or while working
  bool Ended() const { return bStopped || llFailedPlane >= 0 || error; }
};

// One pass of the plane reader over output planes oy0..yEnd: the file, the volume's output and
// the per-voxel settings.
template <class S, class T>
struct PlanePass {
  std::FILE* pStream = nullptr;  // read only at offsets
  long long llFirstSample = 0;  // byte offset of the file's first sample
  long long nx = 0, ny = 0, nz = 0;
  volloops::TileSamples<S> file;  // the file's bounds (no samples)
  volloops::TileKernel kernel;
  volloops::TileOutput<T> out;
  int ox0 = 0, ox1 = 0, oy0 = 0, oy1 = 0;
  bool bDirect = false;      // 16-bit planes read straight into the output (binning 1, no block)
  bool bExact = false;       // exact block sums (kernel.pfProfile) through volloops::ExactTile
  long long llWork = 0;      // sample reads of the whole volume
  bool bHalfProgress = false;  // progress runs from 50 % (the legacy range scan took the first half)

  // Last file plane that output plane yo needs.
  long long LastPlane(long long yo) const {
    return std::min<long long>(kernel.iBinning * yo - file.iYMin + kernel.iRadius, ny - 1);
  }

  // Tile shape: P output planes by R output rows, about g_llTileBytes of source samples each, and
  // enough tiles for the team.
  void TileShape(long long planes, long long rows, int team, long long& P, long long& R) const {
    const long long rowBytes = nz * static_cast<long long>(sizeof(S));
    const long long budget = std::max<long long>(volloops::g_llTileBytes, 1);
    const long long B = kernel.iBinning, m = kernel.iRadius;
    if (bExact) {
      // One plane's rows at a time besides the sums of 2m+1 planes: the planes per tile cost no
      // memory, only re-read margin (2m+1-B planes per tile).
      R = std::clamp<long long>((budget / 2 / rowBytes - 2 * m) / B, 1, rows);
      P = std::clamp<long long>(8, 1, planes);
    } else if (m == 0) {
      R = std::clamp<long long>(budget / (B * rowBytes), 1, rows);
      P = std::clamp<long long>(budget / (R * B * rowBytes), 1, planes);
    } else {
      // Square in source rows and planes: the least re-read margin for the bytes.
      const auto side = static_cast<long long>(std::sqrt(static_cast<double>(budget) / static_cast<double>(rowBytes)));
      R = std::clamp<long long>((side - 2 * m) / B, 1, rows);
      P = std::clamp<long long>((side - 2 * m) / B, 1, planes);
    }
    auto count = [&] { return ((planes + P - 1) / P) * ((rows + R - 1) / R); };
    while (count() < 4LL * team && (P > 1 || R > 1)) {
      if (P >= R && P > 1)
        P = (P + 1) / 2;
      else
        R = (R + 1) / 2;
    }
    // Even tiles.
    R = (rows + (rows + R - 1) / R - 1) / ((rows + R - 1) / R);
    P = (planes + (planes + P - 1) / P - 1) / ((planes + P - 1) / P);
  }

  // Reads and writes output planes ya..yb, rows ia..ib. Returns the file plane that could not be
  // read (planes whose blocks reach it stay unwritten), else -1.
  template <class Map>
  long long RunTile(long long ya, long long yb, long long ia, long long ib, std::vector<S>& buffer,
                    volloops::TileScratch<S>& scratch, const Map& map) const {
    const long long B = kernel.iBinning, m = kernel.iRadius;
    const long long rowSamples = nz;
    auto offset = [&](long long p, long long x) {
      return llFirstSample + ((p * nx + (x - file.iXMin)) * nz) * static_cast<long long>(sizeof(S));
    };
    if (bExact) {
      auto read = [&](long long p, long long xLo, long long xHi, S* rows) {
        return ReadAt(pStream, offset(p, xLo), rows, static_cast<std::size_t>((xHi - xLo + 1) * rowSamples) * sizeof(S));
      };
      return volloops::ExactTile(file, kernel, out, ya, yb, ia, ib, scratch, read, map);
    }
    if (bDirect) {
      const auto bytes = static_cast<std::size_t>((ib - ia + 1) * rowSamples) * sizeof(S);
      for (long long yo = ya; yo <= yb; ++yo) {
        T* row = out.Row(yo, ia);
        const long long p = yo - file.iYMin;
        if (!ReadAt(pStream, offset(p, ia), row, bytes)) return p;
        if constexpr (!std::is_same_v<Map, volloops::NoMap>)
          volloops::MapRun(row, (ib - ia + 1) * rowSamples, map);
      }
      return -1;
    }
    const long long pLo = std::max<long long>(B * ya - file.iYMin - m, 0);
    const long long pHi = std::min<long long>(B * yb - file.iYMin + m, ny - 1);
    const long long xLo = std::max<long long>(B * ia - m, file.iXMin);
    const long long xHi = std::min<long long>(B * ib + m, file.iXMax);
    volloops::TileSamples<S> t = file;
    t.llPlaneLo = pLo;
    t.iRowLo = static_cast<int>(xLo);
    long long failed = -1;
    long long yLast = yb;
    if (pLo <= pHi && xLo <= xHi) {
      t.llPlaneStride = (xHi - xLo + 1) * rowSamples;
      buffer.resize(static_cast<std::size_t>((pHi - pLo + 1) * t.llPlaneStride));
      t.psData = buffer.data();
      const auto bytes = static_cast<std::size_t>(t.llPlaneStride) * sizeof(S);
      long long next = B * ya - file.iYMin - m;  // first plane of the next block not passed yet
      for (long long yo = ya; yo <= yb && failed < 0; ++yo) {
        const long long c = B * yo - file.iYMin;
        for (long long p = std::max({c - m, next, pLo}); p <= std::min(c + m, pHi); ++p)
          if (!ReadAt(pStream, offset(p, xLo), buffer.data() + (p - pLo) * t.llPlaneStride, bytes)) {
            failed = p;
            break;
          }
        next = std::max(next, c + m + 1);
      }
      if (failed >= 0)
        while (yLast >= ya && LastPlane(yLast) >= failed) --yLast;
    }
    if (yLast >= ya)
      volloops::ComputeTile(t, kernel, out, static_cast<int>(ya), static_cast<int>(yLast), static_cast<int>(ia),
                            static_cast<int>(ib), scratch, map);
    return failed;
  }

  // Output planes oy0..yEnd through the tiles; pProgress (may be null) hears of each plane in
  // order and may stop the pass.
  template <class Map>
  PassEnd Run(long long yEnd, const Map& map, CCallBack* pProgress) const {
    const long long planes = yEnd - oy0 + 1;
    const long long rows = static_cast<long long>(ox1) - ox0 + 1;
    const bool parallel = llWork >= volloops::g_llMinParallelWork;
    long long P = 1, R = 1;
    TileShape(planes, rows, parallel ? omp_get_max_threads() : 1, P, R);
    const long long blocks = (planes + P - 1) / P;
    const long long perBlock = (rows + R - 1) / R;
    // Per block of planes: tiles not done yet, and the least file plane a tile failed to read
    // (LLONG_MIN: a tile threw).
    std::vector<std::atomic<long long>> left(static_cast<std::size_t>(blocks));
    std::vector<std::atomic<long long>> failed(static_cast<std::size_t>(blocks));
    for (long long b = 0; b < blocks; ++b) {
      left[static_cast<std::size_t>(b)].store(perBlock, std::memory_order_relaxed);
      failed[static_cast<std::size_t>(b)].store(LLONG_MAX, std::memory_order_relaxed);
    }
    std::atomic<bool> abort{false};
    std::mutex errorLock;
    std::exception_ptr workError;
    PassEnd end;
    end.llLastProduced = oy0 - 1;
    long long frontier = 0;  // first block not reported yet

    // Reports the finished blocks in order (calling thread only).
    auto advance = [&] {
      while (!end.Ended() && frontier < blocks &&
             left[static_cast<std::size_t>(frontier)].load(std::memory_order_acquire) == 0) {
        const long long bad = failed[static_cast<std::size_t>(frontier)].load(std::memory_order_relaxed);
        if (bad == LLONG_MIN) {
          const std::lock_guard<std::mutex> lock(errorLock);
          end.error = workError;
          break;
        }
        const long long y0 = oy0 + frontier * P, y1 = std::min(y0 + P - 1, yEnd);
        for (long long yo = y0; yo <= y1 && !end.Ended(); ++yo) {
          if (bad != LLONG_MAX && LastPlane(yo) >= bad) {
            end.llFailedPlane = bad;
            break;
          }
          end.llLastProduced = yo;
          if (!pProgress) continue;
          const double done = static_cast<double>(yo - oy0 + 1);
          const double outPlanes = static_cast<double>(static_cast<long long>(oy1) - oy0 + 1);
          const double percent = bHalfProgress ? 50.0 + done * 50.0 / outPlanes : done * 100.0 / outPlanes;
          try {
            end.bStopped = !pProgress->Progress(percent);
          } catch (...) {
            end.error = std::current_exception();
          }
        }
        ++frontier;
      }
      if (end.Ended()) abort.store(true, std::memory_order_relaxed);
    };

#pragma omp parallel if (parallel)
    {
      std::vector<S> buffer;
      volloops::TileScratch<S> scratch;
      const bool caller = omp_get_thread_num() == 0;
#pragma omp for schedule(dynamic, 1) nowait
      for (long long tile = 0; tile < blocks * perBlock; ++tile) {
        if (abort.load(std::memory_order_relaxed)) continue;  // its block stays unfinished
        const long long block = tile / perBlock, column = tile % perBlock;
        const long long ya = oy0 + block * P, ia = ox0 + column * R;
        std::atomic<long long>& bad = failed[static_cast<std::size_t>(block)];
        try {
          const long long plane = RunTile(ya, std::min(ya + P - 1, yEnd), ia, std::min<long long>(ia + R - 1, ox1),
                                          buffer, scratch, map);
          for (long long seen = bad.load(std::memory_order_relaxed); plane >= 0 && plane < seen;)
            if (bad.compare_exchange_weak(seen, plane, std::memory_order_relaxed)) break;
        } catch (...) {
          {
            const std::lock_guard<std::mutex> lock(errorLock);
            if (!workError) workError = std::current_exception();
          }
          bad.store(LLONG_MIN, std::memory_order_relaxed);
          abort.store(true, std::memory_order_relaxed);
        }
        left[static_cast<std::size_t>(block)].fetch_sub(1, std::memory_order_acq_rel);
        if (caller) advance();
      }
    }
    advance();
    if (!end.Ended() && end.llLastProduced < yEnd) end.error = workError;  // tiles left after a throw
    return end;
  }

  // Output planes yFrom..oy1 all become value.
  void FillPlanes(long long yFrom, T value) const {
    const long long planes = static_cast<long long>(oy1) - yFrom + 1;
#pragma omp parallel for schedule(static) if (planes * out.llPlaneSize >= volloops::g_llMinParallelWork)
    for (long long yo = yFrom; yo <= oy1; ++yo) std::fill_n(out.Row(yo, ox0), out.llPlaneSize, value);
  }
};

}  // namespace

template <class T, class TF>
template <class S>
bool CVolumeShort<T, TF>::InsiderLoadVolumeByXZPlanes(int iXMin, int iXMax, int iYMin, int iYMax, int iZMin, int iZMax,
                                                      CifstreamBinary_<0>& rifstreambinaryIn, long long llFirstSample,
                                                      FilterParameters filterparametersFilterParam, int iBinning,
                                                      int iRadius, TF tfA, TF tfB) {
  CSmartLog_ log(0,
                 L"vPr1| CVolumeShort::InsiderLoadVolumeByXZPlanes(%ls, bounds %d..%d, %d..%d, %d..%d, "
                 L"llFirstSample = %lld, iFilterType = %d, iBinning = %d, iRadius = %d, tfA = %f, tfB = %f)",
                 FormName<S>(), iXMin, iXMax, iYMin, iYMax, iZMin, iZMax, llFirstSample,
                 filterparametersFilterParam.iFilterType, iBinning, iRadius, static_cast<double>(tfA),
                 static_cast<double>(tfB));
  if (iBinning < 1) {
    const int iFilterType = filterparametersFilterParam.iFilterType;
    m_strError = iFilterType < 0 || iFilterType > 2
                     ? FormatString("CVolumeShort : unknown filter type %d", iFilterType)
                     : FormatString("CVolumeShort : binning %d of filter type %d is refused; binnings start at 1",
                                    filterparametersFilterParam.iBinning, iFilterType);
    log.LogFormatLineW(L"vPr0| %s", m_strError.c_str());
    return false;
  }
  const MatrixRelease<CVolumeShort> release{*this};
  try {
    const int iFilterType = filterparametersFilterParam.iFilterType;
    if (iFilterType < 0 || iFilterType > 2)
      throw std::runtime_error(FormatString("CVolumeShort : unknown filter type %d", iFilterType));
    if (iFilterType == 1 && iRadius < 0)
      throw std::runtime_error(FormatString("CVolumeShort : negative median radius %d", iRadius));
    const int m = iFilterType == 0 ? 0 : iFilterType == 1 ? iRadius : iBinning / 2;

    // The file must hold every sample its bounds promise.
    FILE* file = rifstreambinaryIn.m_pFile;
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
      throw std::runtime_error("CVolumeShort : cannot read Binary file " + rifstreambinaryIn.GetFileName());
    const long long llFileEnd = std::ftell(file);
    const long long nx = static_cast<long long>(iXMax) - iXMin + 1;
    const long long ny = static_cast<long long>(iYMax) - iYMin + 1;
    const long long nz = static_cast<long long>(iZMax) - iZMin + 1;
    const long long available =
        llFileEnd > llFirstSample ? (llFileEnd - llFirstSample) / static_cast<long long>(sizeof(S)) : 0;
    // Indices beyond +-2^24 are refused as well: the binned ranges are computed in single precision.
    constexpr int kIndexLimit = 1 << 24;
    const bool indicesInRange = std::max({std::abs(static_cast<long long>(iXMin)), std::abs(static_cast<long long>(iXMax)),
                                          std::abs(static_cast<long long>(iYMin)), std::abs(static_cast<long long>(iYMax)),
                                          std::abs(static_cast<long long>(iZMin)),
                                          std::abs(static_cast<long long>(iZMax))}) <= kIndexLimit;
    if (!indicesInRange || nx < 1 || ny < 1 || nz < 1 || nx > available || ny > available / nx ||
        nz > available / (nx * ny))
      throw std::runtime_error(FormatString("CVolumeShort : the bounds %d..%d, %d..%d, %d..%d do not fit "
                                            "Binary file ",
                                            iXMin, iXMax, iYMin, iYMax, iZMin, iZMax) +
                               rifstreambinaryIn.GetFileName());

    // Output bounds. Every voxel is written below (or zeroed on the ways out), so the array is not
    // cleared first.
    int ox0, ox1, oy0, oy1, oz0, oz1;
    BinnedRange(iXMin, iXMax, m, iBinning, ox0, ox1);
    BinnedRange(iYMin, iYMax, m, iBinning, oy0, oy1);
    BinnedRange(iZMin, iZMax, m, iBinning, oz0, oz1);
    if (ox0 > ox1 || oy0 > oy1 || oz0 > oz1)
      throw std::string("CArray3D::Resize() failed. New maximums and minimums are inconsistent");
    const long long outCount = (static_cast<long long>(ox1) - ox0 + 1) * (static_cast<long long>(oy1) - oy0 + 1) *
                               (static_cast<long long>(oz1) - oz0 + 1);
    if (outCount != this->m_llCount) this->SetBounds(0, 0, 0, 0, 0, 0);  // free the old array first
    this->SetBoundsForOverwrite(ox0, ox1, oy0, oy1, oz0, oz1);
    log.LogFormatLineW(L"vPr2| output bounds %d..%d, %d..%d, %d..%d", ox0, ox1, oy0, oy1, oz0, oz1);
    try {
      if (std::fseek(file, static_cast<long>(llFirstSample), SEEK_SET) != 0)
        throw std::runtime_error("CVolumeShort : cannot seek in Binary file " + rifstreambinaryIn.GetFileName());
      if (iFilterType == 2 && iBinning % 2 == 0 && PrepareConvolutionMatrix(iBinning / 2) != 0)
        throw std::runtime_error(FormatString("CVolumeShort : no convolution matrix of half width %d", iBinning / 2));
    } catch (...) {
      this->Fill(T{});
      throw;
    }

    PlanePass<S, T> pass;
    pass.pStream = file;
    pass.llFirstSample = llFirstSample;
    pass.nx = nx;
    pass.ny = ny;
    pass.nz = nz;
    pass.file.llPlanes = ny;
    pass.file.iYMin = iYMin;
    pass.file.iXMin = iXMin;
    pass.file.iXMax = iXMax;
    pass.file.iZMin = iZMin;
    pass.file.iZMax = iZMax;
    pass.file.sVolumeDefault = static_cast<S>(m_tDefault);
    volloops::TileKernel& kernel = pass.kernel;
    kernel.iBinning = iBinning;
    kernel.iRadius = m;
    std::vector<float> profile;
    if (m == 0) {
      kernel.rule = volloops::BlockRule::kSample;
    } else if (iFilterType == 1) {
      kernel.rule = volloops::BlockRule::kMedian;
    } else if (iBinning % 2 == 0) {
      kernel.rule = volloops::BlockRule::kWeighted;
      kernel.pfWeights = m_pConvolutionMatrix->m_ptData;
      kernel.fWeightSum = m_tfConvolutionWeightSum;
    } else {
      kernel.rule = volloops::BlockRule::kMean;
      kernel.fCount = static_cast<float>((2 * m + 1) * (2 * m + 1) * (2 * m + 1));
    }
    if (std::is_integral_v<S> && (kernel.rule == volloops::BlockRule::kWeighted || kernel.rule == volloops::BlockRule::kMean) &&
        iBinning <= 2 * m + 1 && volloops::ExactProfile(kernel.pfWeights, m, profile))
      kernel.pfProfile = profile.data();
    pass.bExact = kernel.pfProfile != nullptr;
    kernel.bTransform = !std::is_same_v<S, short>;
    kernel.fTransSlope = m_tfTransSlopeV2Z;
    kernel.fTransIntercept = m_tfTransInterceptV2Z;
    pass.out.ptData = this->m_ptData;
    pass.out.iXMin = ox0;
    pass.out.iYMin = oy0;
    pass.out.iZMin = oz0;
    pass.out.iZMax = oz1;
    pass.out.llPlaneSize = this->m_llPlaneSize;
    pass.ox0 = ox0;
    pass.ox1 = ox1;
    pass.oy0 = oy0;
    pass.oy1 = oy1;
    // Binning 1 without a block keeps the file's bounds: its planes are the output planes.
    pass.bDirect = std::is_same_v<S, T> && m == 0 && iBinning == 1;
    const double side = 2.0 * m + 1.0;
    pass.llWork = static_cast<long long>(std::min(static_cast<double>(outCount) * side * side * side, 1e18));
    pass.bHalfProgress = !std::is_same_v<S, short>;

    // Mapping from 16-bit values to stored samples: stored = t * s + u0. A setting that could not
    // be read fails the load after the samples are read, and they stay unconverted.
    const CVolumeSettings& settings = m_settings;
    const bool convertible = settings.strMethodError.empty() &&
                             (settings.iVolumeConversionMethod != 1 || settings.strDicomError.empty());
    float t = 0.0f, u0 = 0.0f;
    TF f2sSlope = 0, f2sIntercept = 0;
    if (convertible) {
      if (settings.iVolumeConversionMethod == 1) {
        f2sSlope = static_cast<TF>(settings.dSlopeDicomToShort * settings.dAForDICOM);
        f2sIntercept =
            static_cast<TF>(settings.dSlopeDicomToShort * settings.dBForDICOM + settings.dInterceptDicomToShort);
        t = f2sSlope * tfA;
        u0 = f2sSlope * tfB + f2sIntercept;
      } else {
        t = static_cast<float>(static_cast<double>(m_tsSMax - m_tsSMin) / 65535.0);
        u0 = static_cast<float>(m_tsSMax) - t * 32767.0f;
        if (tfA != 0) {
          f2sSlope = t / tfA;
          f2sIntercept = u0 - f2sSlope * tfB;
        }
        // tfA 0: every file sample stands for the same material value, no relation to record.
      }
    }
    const volloops::StoredMap<T> map{t, u0, m_tsSMin, m_tsSMax};

    PassEnd end = convertible ? pass.Run(oy1, map, m_pProgress) : pass.Run(oy1, volloops::NoMap{}, m_pProgress);
    if (end.bStopped) log.LogFormatLineW(L"vPr3| Stop requested after output plane %lld", end.llLastProduced);
    if (end.llFailedPlane >= 0 || end.error) {
      // As far as the samples were read they stay unconverted, the rest 0.
      long long produced = end.llLastProduced;
      if (convertible && produced >= oy0) produced = pass.Run(produced, volloops::NoMap{}, nullptr).llLastProduced;
      if (produced < oy1) pass.FillPlanes(produced + 1, T{});
      if (end.error) std::rethrow_exception(end.error);
      throw std::runtime_error(FormatString("CVolumeShort : the samples end in plane %lld of Binary file ",
                                            end.llFailedPlane) +
                               rifstreambinaryIn.GetFileName());
    }
    if (end.llLastProduced < oy1) pass.FillPlanes(end.llLastProduced + 1, convertible ? map(T{}) : T{});
    // The stream stands after the last file plane that the produced planes used.
    const long long used = std::max<long long>(pass.LastPlane(end.llLastProduced) + 1, 0);
    std::fseek(file, static_cast<long>(llFirstSample + used * nx * nz * static_cast<long long>(sizeof(S))), SEEK_SET);
    m_pConvolutionMatrix.reset();

    if (!settings.strMethodError.empty()) throw settings.strMethodError;
    const std::uint32_t method = settings.iVolumeConversionMethod;
    if (method == 1 && !settings.strDicomError.empty()) throw settings.strDicomError;
    m_tfF2SSlope = f2sSlope;
    m_tfF2SIntercept = f2sIntercept;
    if (method != 1 && tfA == 0) log.LogFormatLineW(L"vPr4| tfA is 0: material values cannot be told apart");
    log.LogFormatLineW(L"vPr5| iVolumeConversionMethod = %u, tfTransMaterialShortIntercept = %f, "
                       L"tfTransMaterialShortSlope = %f, m_tfF2SSlope = %f, m_tfF2SIntercept = %f",
                       static_cast<unsigned>(method), static_cast<double>(u0), static_cast<double>(t),
                       static_cast<double>(m_tfF2SSlope), static_cast<double>(m_tfF2SIntercept));
    return !end.bStopped;
  } catch (const std::exception& e) {
    const char* what = e.what();
    m_strError = (what && *what) ? what : "Unknown exception";
    log.LogFormatLineW(L"cOIU| Exceptin occured: %s", m_strError.c_str());
    return false;
  } catch (...) {
    log.LogFormatLineW(L"Iozw| Exceptin occured.");
    return false;
  }
}

template bool CVolumeShort<short, float>::InsiderLoadVolumeByXZPlanes<short>(int, int, int, int, int, int,
                                                                            CifstreamBinary_<0>&, long long,
                                                                            FilterParameters, int, int, float, float);
template bool CVolumeShort<short, float>::InsiderLoadVolumeByXZPlanes<float>(int, int, int, int, int, int,
                                                                            CifstreamBinary_<0>&, long long,
                                                                            FilterParameters, int, int, float, float);
