// CVolumeShort: the plane reader. Reads the file's planes of constant y in order into a ring of
// 2m + 1 planes, computes each output plane in a parallel loop and converts the whole array to
// stored samples at the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeConversionLoops.h"
#include "rendering/volume/VolumeShort.h"

namespace {

constexpr long long kReadChunkSamples = 10485760;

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
  if (iBinning < 1) return false;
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
    if (!file || fseeko(file, 0, SEEK_END) != 0)
      throw std::runtime_error("CVolumeShort : cannot read Binary file " + rifstreambinaryIn.GetFileName());
    const long long llFileEnd = ftello(file);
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

    // Output bounds.
    int ox0, ox1, oy0, oy1, oz0, oz1;
    BinnedRange(iXMin, iXMax, m, iBinning, ox0, ox1);
    BinnedRange(iYMin, iYMax, m, iBinning, oy0, oy1);
    BinnedRange(iZMin, iZMax, m, iBinning, oz0, oz1);
    if (ox0 > ox1 || oy0 > oy1 || oz0 > oz1)
      throw std::string("CArray3D::Resize() failed. New maximums and minimums are inconsistent");
    const long long outCount = (static_cast<long long>(ox1) - ox0 + 1) * (static_cast<long long>(oy1) - oy0 + 1) *
                               (static_cast<long long>(oz1) - oz0 + 1);
    if (outCount != this->m_llCount) this->SetBounds(0, 0, 0, 0, 0, 0);  // free the old array first
    this->SetBounds(ox0, ox1, oy0, oy1, oz0, oz1);
    this->Fill(T{});
    log.LogFormatLineW(L"vPr2| output bounds %d..%d, %d..%d, %d..%d", ox0, ox1, oy0, oy1, oz0, oz1);

    if (fseeko(file, llFirstSample, SEEK_SET) != 0)
      throw std::runtime_error("CVolumeShort : cannot seek in Binary file " + rifstreambinaryIn.GetFileName());
    const int ringSize = 2 * m + 1;
    std::vector<std::unique_ptr<CArray2D<S>>> ring;
    ring.reserve(static_cast<std::size_t>(ringSize));
    for (int i = 0; i < ringSize; ++i) ring.push_back(std::make_unique<CArray2D<S>>(iZMin, iZMax, iXMin, iXMax));
    std::vector<CArray2D<S>*> planes(static_cast<std::size_t>(ny), nullptr);

    if (iFilterType == 2 && iBinning % 2 == 0 && PrepareConvolutionMatrix(iBinning / 2) != 0)
      throw std::runtime_error(FormatString("CVolumeShort : no convolution matrix of half width %d", iBinning / 2));

    volloops::PlaneLoopArgs args;
    args.iBinning = iBinning;
    args.iRadius = m;
    args.iXLower = ox0;
    args.iXUpper = ox1;
    args.iZLower = oz0;
    args.iZUpper = oz1;
    args.bTransform = !std::is_same_v<S, short>;

    const long long planeSamples = nx * nz;
    long long nextToRead = 0;   // first file plane not read yet
    long long firstListed = 0;  // list entries below it are empty
    const long long outPlanes = static_cast<long long>(oy1) - oy0 + 1;
    bool stopped = false;
    for (int yo = oy0; yo <= oy1; ++yo) {
      const long long c = static_cast<long long>(iBinning) * yo - iYMin;
      const long long last = std::min(c + m, ny - 1);
      for (; nextToRead <= last; ++nextToRead) {
        CArray2D<S>* plane = ring[static_cast<std::size_t>(nextToRead % ringSize)].get();
        for (long long done = 0; done < planeSamples;) {
          const long long n = std::min(kReadChunkSamples, planeSamples - done);
          if (std::fread(plane->m_ptData + done, sizeof(S), static_cast<std::size_t>(n), file) !=
              static_cast<std::size_t>(n))
            throw std::runtime_error(FormatString("CVolumeShort : the samples end in plane %lld of Binary file ",
                                                  nextToRead) +
                                     rifstreambinaryIn.GetFileName());
          done += n;
        }
        planes[static_cast<std::size_t>(nextToRead)] = plane;
      }
      for (; firstListed < std::min(c - m, ny); ++firstListed)
        if (firstListed >= 0) planes[static_cast<std::size_t>(firstListed)] = nullptr;

      args.iSourcePlane = static_cast<int>(c);
      args.iOutputPlane = yo;
      if (iFilterType == 0)
        volloops::CopyXZPlane(*this, planes, args);
      else if (iFilterType == 1)
        volloops::MedianXZPlane(*this, planes, args);
      else if (iBinning % 2 == 0)
        volloops::ConvolveXZPlane(*this, planes, args);
      else
        volloops::MeanXZPlane(*this, planes, args);

      if (m_pProgress) {
        const double done = static_cast<double>(static_cast<long long>(yo) - oy0 + 1);
        const double percent = std::is_same_v<S, short> ? done * 100.0 / static_cast<double>(outPlanes)
                                                        : 50.0 + done * 50.0 / static_cast<double>(outPlanes);
        if (!m_pProgress->Progress(percent)) {
          log.LogFormatLineW(L"vPr3| Stop requested after output plane %d", yo);
          stopped = true;
          break;
        }
      }
    }
    ring.clear();
    std::vector<CArray2D<S>*>().swap(planes);
    m_pConvolutionMatrix.reset();

    // Mapping from 16-bit values to stored samples: stored = t * s + u0. A setting that could not
    // be read fails the load here.
    float t, u0;
    const CVolumeSettings& settings = m_settings;
    if (!settings.strMethodError.empty()) throw settings.strMethodError;
    const std::uint32_t method = settings.iVolumeConversionMethod;
    if (method == 1) {
      if (!settings.strDicomError.empty()) throw settings.strDicomError;
      m_tfF2SSlope = static_cast<TF>(settings.dSlopeDicomToShort * settings.dAForDICOM);
      m_tfF2SIntercept =
          static_cast<TF>(settings.dSlopeDicomToShort * settings.dBForDICOM + settings.dInterceptDicomToShort);
      t = m_tfF2SSlope * tfA;
      u0 = m_tfF2SSlope * tfB + m_tfF2SIntercept;
    } else {
      t = static_cast<float>(static_cast<double>(m_tsSMax - m_tsSMin) / 65535.0);
      u0 = static_cast<float>(m_tsSMax) - t * 32767.0f;
      if (tfA != 0) {
        m_tfF2SSlope = t / tfA;
        m_tfF2SIntercept = u0 - m_tfF2SSlope * tfB;
      } else {
        // Every file sample stands for the same material value: no relation to record.
        m_tfF2SSlope = 0;
        m_tfF2SIntercept = 0;
        log.LogFormatLineW(L"vPr4| tfA is 0: material values cannot be told apart");
      }
    }
    log.LogFormatLineW(L"vPr5| iVolumeConversionMethod = %u, tfTransMaterialShortIntercept = %f, "
                       L"tfTransMaterialShortSlope = %f, m_tfF2SSlope = %f, m_tfF2SIntercept = %f",
                       static_cast<unsigned>(method), static_cast<double>(u0), static_cast<double>(t),
                       static_cast<double>(m_tfF2SSlope), static_cast<double>(m_tfF2SIntercept));
    volloops::MapLinear(this->m_ptData, this->m_llCount, u0, t, *this);
    return !stopped;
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
