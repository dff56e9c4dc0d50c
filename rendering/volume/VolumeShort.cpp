// CVolumeShort: construction and the two file readers (current volume file, legacy pair).
#include "rendering/volume/VolumeShort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "nodetree/NameValue.h"
#include "nodetree/Node.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeText.h"

namespace {

constexpr const char* kVersionText = "QvVolumeVersion=1";
constexpr const char* kArrayId = "CArray3D";
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kPi = 3.141592653589793;
// Counted in samples, not bytes: with 4-byte floats the scan buffer holds at most 20,000,000
// bytes, however large the volume is.
constexpr long long kRangeScanBatch = 5000000;

std::wstring Wide(const std::string& text) { return plat::CodePageToWide(text); }

// A 32-bit little-endian integer; the end of the file is an error of the named item.
std::int32_t ReadInt32Checked(CifstreamBinary_<0>& in, const char* what) {
  std::int32_t v = 0;
  // A stream without an open file takes the same error path as a short read, so callers need no
  // check of their own.
  if (!in.m_pFile || std::fread(&v, sizeof v, 1, in.m_pFile) != 1)
    throw std::runtime_error(std::string("The file ends before the ") + what + " in Binary file " + in.GetFileName());
  return v;
}

// A length item and its text, ending at the first NUL byte. Negative lengths and texts that run
// past the end of the file are refused.
std::string ReadLengthText(CifstreamBinary_<0>& in, const char* what) {
  const std::int32_t n = ReadInt32Checked(in, what);
  if (n < 0)
    throw std::runtime_error(std::string("Negative length ") + std::to_string(n) + " of the " + what +
                             " in Binary file " + in.GetFileName());
  // Checked before the buffer is allocated, so a damaged length such as 2000000000 in a small file
  // ends in an error text and not in a huge allocation.
  if (n > in.BytesLeft())
    throw std::runtime_error(std::string("The ") + what + " of " + std::to_string(n) +
                             " bytes runs past the end of Binary file " + in.GetFileName());
  std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
  if (n > 0 && std::fread(buffer.data(), 1, static_cast<std::size_t>(n), in.m_pFile) != static_cast<std::size_t>(n))
    throw std::runtime_error(std::string("The ") + what + " cannot be read from Binary file " + in.GetFileName());
  // Rebuilding the text from its C string cuts it at the first NUL, so a length that counts a
  // terminator still compares equal to a literal: the nine bytes of CArray3D and its NUL give the
  // eight-character identifier.
  return std::string(buffer.c_str());
}

// Turns the exception in flight into the error text: a narrow text or a standard exception's
// message; anything else leaves the text as it was.
void CatchToError(std::string& strError) {
  // The bare throw needs an exception in flight, so call this only from inside a catch block;
  // elsewhere it would end the program. Both a plain std::string and standard exceptions are
  // handled because the readers in this file throw both kinds.
  try {
    throw;
  } catch (const std::string& text) {
    strError = text;
  } catch (const std::exception& e) {
    const char* what = e.what();
    strError = (what && *what) ? what : "Unknown exception";
  } catch (...) {
  }
}

// The sample block's head: the array identifier and the six bounds.
void ReadArrayHeader(CifstreamBinary_<0>& in, int b[6]) {
  // Reads in stream order and leaves the position at the first sample. Both file readers rely on
  // this when they take the sample offset right after the call.
  const std::string id = ReadLengthText(in, "array identifier");
  if (id != kArrayId)
    throw std::string("CArray3D::GetIndicesFromBinaryFile : illegal ID ") + id + " in Binary file " + in.GetFileName();
  static const char* const names[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
  for (int i = 0; i < 6; ++i) b[i] = ReadInt32Checked(in, names[i]);
}

std::int32_t Extent32(int min, int max) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<long long>(max) - min + 1));
}

}  // namespace

// The statistics region, grid sizes (times the binning) and lengths, read in file order.
template <class T, class TF>
template <class Read>
void CVolumeShort<T, TF>::ReadGeometryValues(Read&& read, int iBinning) {
  // The order of these calls is part of the legacy format: there each call consumes the next CSV
  // line, so swapping two of them would put values into the wrong fields. The current file looks
  // its values up by key and does not depend on the order.
  m_tfStatRadius = read("tfStatRadius");
  m_tfStatZMax = read("tfStatZMax");
  m_tfStatZMin = read("tfStatZMin");
  m_tfStatSkipLength = read("tfStatSkipLength");
  m_tfStatSideLength = read("tfStatSideLength");
  m_tfStatIntervalLength = read("tfStatIntervalLength");
  // The file holds the grid of the unbinned volume, so a grid size of 0.5 with binning 2 becomes
  // 1.0. The lengths below stay as read, because binning does not change the extent they give. An
  // unknown filter type has binning 0 and makes the grid sizes 0.
  m_tfXGridSize = read("tfXGridSize") * static_cast<TF>(iBinning);
  m_tfYGridSize = read("tfYGridSize") * static_cast<TF>(iBinning);
  m_tfZGridSize = read("tfZGridSize") * static_cast<TF>(iBinning);
  m_tfXLen = read("tfXLen");
  m_tfYLen = read("tfYLen");
  m_tfZLen = read("tfZLen");
}

int EffectiveBinning(const FilterParameters& filterParam) {
  switch (filterParam.iFilterType) {
    case 0:
      // The record's own iBinning is ignored without a filter, so {4, 0, 0} loads unbinned.
      return 1;
    case 1:
    case 2:
      return filterParam.iBinning;
    default:
      return 0;
  }
}

void BinnedRange(int iMin, int iMax, int iMargin, int iBinning, int& iOutMin, int& iOutMax) {
  // The bounds are widened to 64 bits before the margin is applied, so that step cannot overflow.
  // For 0..511 with margin 1 and binning 2 the quotients are 0.5 and 255, which give 0..255.
  // Truncation goes toward zero on the negative side too: -5 with margin 0 and binning 2 gives -2,
  // not -3.
  const float b = static_cast<float>(iBinning);
  iOutMin = arraydetail::TruncToInt32(static_cast<float>(static_cast<long long>(iMin) + iMargin) / b);
  iOutMax = arraydetail::TruncToInt32(static_cast<float>(static_cast<long long>(iMax) - iMargin) / b);
}

template <class T, class TF>
CVolumeShort<T, TF>::CVolumeShort(const CVolumeSettings& settings) : m_settings(settings) {
  // Set in the body because a base class member cannot stand in this constructor's initializer
  // list. The statistics blocks take this value for samples outside the volume.
  m_tDefault = 0;
}

template <class T, class TF>
CVolumeShort<T, TF>::~CVolumeShort() = default;

template <class T, class TF>
int CVolumeShort<T, TF>::LoadZoomedVolumeByXZPlane(const std::wstring& rwstrFullPathVolumeFileName,
                                                   FilterParameters filterparametersFilterParam) {
  CSmartLog_ log(0,
                 L"vZl1| CVolumeShort::LoadZoomedVolumeByXZPlane(rwstrFullPathVolumeFileName = %ls, iBinning = %d, "
                 L"iRadius = %d, iFilterType = %d)",
                 rwstrFullPathVolumeFileName.c_str(), filterparametersFilterParam.iBinning,
                 filterparametersFilterParam.iRadius, filterparametersFilterParam.iFilterType);
  try {
    // Tested before the stream is opened, so that a missing file gets a message of its own.
    if (!plat::IsRegularFile(rwstrFullPathVolumeFileName)) {
      m_strError = "File not exist: " + plat::ToNativePath(rwstrFullPathVolumeFileName);
      log.LogFormatLineW(L"vZl2| File not exist: %ls", rwstrFullPathVolumeFileName.c_str());
      return 1;
    }
    CifstreamBinary_<0> in(rwstrFullPathVolumeFileName);
    const FilterParameters param = filterparametersFilterParam;
    // The reader closes the stream on each of its return paths and turns its own exceptions into a
    // return code. The catch below therefore serves what is thrown before it, such as by opening
    // the stream.
    return InsiderLoadZoomedVolumeByXZPlane(in, param);
  } catch (...) {
    CatchToError(m_strError);
    log.LogFormatLineW(L"vZl3| %ls", Wide(m_strError).c_str());
    return 1;
  }
}

template <class T, class TF>
int CVolumeShort<T, TF>::InsiderLoadZoomedVolumeByXZPlane(CifstreamBinary_<0>& rifstreambinaryIn,
                                                          FilterParameters filterparametersFilterParam) {
  CSmartLog_ log(0,
                 L"vZi1| CVolumeShort::InsiderLoadZoomedVolumeByXZPlane(file = %ls, iBinning = %d, iRadius = %d, "
                 L"iFilterType = %d)",
                 rifstreambinaryIn.m_wstrFileName.c_str(), filterparametersFilterParam.iBinning,
                 filterparametersFilterParam.iRadius, filterparametersFilterParam.iFilterType);
  try {
    const int iBinning = EffectiveBinning(filterparametersFilterParam);
    const int iRadius = filterparametersFilterParam.iRadius;

    const std::string version = ReadLengthText(rifstreambinaryIn, "version text");
    if (version != kVersionText) {
      log.LogFormatLineW(L"vZi2| Wrong version text: %ls", Wide(version).c_str());
      rifstreambinaryIn.Close();
      return 1;
    }

    // Header: a root node whose child "Attribute" holds one child per key.
    const std::string header = ReadLengthText(rifstreambinaryIn, "header text");
    std::istringstream headerStream(header);
    const CNode root(headerStream);
    if (root.GetParseResult() != 0) log.LogFormatLineW(L"vZi3| The header text does not parse: every value is missing");
    const CNode* found = root.FindChild("Attribute");
    // A header that does not parse or has no such child does not stop the load. This empty node
    // stands in for it, and each lookup below then yields the default passed with its key.
    const CNode empty("Attribute");
    const CNode& attr = found ? *found : empty;

    auto text = [&](const char* key, const char* def) {
      const std::string v = voltext::ChildValue(attr, key, def);
      log.LogFormatLineW(L"vZi4| %s = %ls", key, Wide(v).c_str());
      return v;
    };
    // Three readers share the lookup above, so each value is logged as text before it is
    // converted: f gives the volume's TF type, d keeps double precision for the Hounsfield
    // coefficients, and b takes any nonzero integer as true.
    auto f = [&](const char* key, const char* def = "0") { return static_cast<TF>(voltext::ParseNumber(text(key, def))); };
    auto d = [&](const char* key, const char* def) { return voltext::ParseNumber(text(key, def)); };
    auto b = [&](const char* key) { return StringToInt(text(key, "0")) != 0; };

    ReadGeometryValues([&](const char* key) { return f(key); }, iBinning);
    TF r = f("tfAntiAliasAngleInRadian");

    const std::string volumeId = text("strVolumeId", "");
    // Adds 45 degrees, in radians, for an identifier without a dot; a missing or empty identifier
    // counts as one. This has to come before the degree default is built, since that default is
    // derived from r.
    if (volumeId.find('.') == std::string::npos) {
      r = static_cast<TF>(static_cast<double>(r) + kQuarterPi);
      log.LogFormatLineW(L"vZi5| No '.' in strVolumeId: tfAntiAliasAngleInRadian = %f", static_cast<double>(r));
    }
    // The radian value serves only as the fallback for a header without the degree key. A stored
    // angle of 0 and an identifier without a dot give r = 0.785398, hence the default text 45. The
    // %g format keeps six significant digits.
    const std::string degreeDefault = FormatString("%g", static_cast<double>(r * static_cast<TF>(180)) / kPi);
    m_tfAntiAliasAngleInDegree = f("tfAntiAliasAngleInDegree", degreeDefault.c_str());
    // A stored -955 is a marker that stands for 45 degrees. Neighbouring floats of this size lie
    // about 0.00006 apart, so the narrow window matches that one value alone.
    if (m_tfAntiAliasAngleInDegree > -955.000001 && m_tfAntiAliasAngleInDegree < -954.999999) {
      log.LogFormatLineW(L"U3kd| Magic number: m_tfAntiAliasAngleInDegree = %f",
                         static_cast<double>(m_tfAntiAliasAngleInDegree));
      m_tfAntiAliasAngleInDegree = 45.0f;
    }

    // The samples are 16-bit values s that stand for tfA * s + tfB, so the range follows from the
    // type's limits without a scan of the file. With tfA = 0.5 and tfB = 0 it is -16384 to
    // 16383.5.
    const TF tfA = f("tfA");
    const TF tfB = f("tfB");
    m_tfFMax = tfA * static_cast<TF>(32767) + tfB;
    m_tfFMin = tfB - tfA * static_cast<TF>(32768);

    // Slope 1 and intercept 0 are the identity, so a header without calibration leaves values
    // unchanged, and the two flags then read as false.
    m_tfSystemV2HuSlope = d("tfSystemV2HuSlope", "1");
    m_tfSystemV2HuIntercept = d("tfSystemV2HuIntercept", "0");
    m_tfUserV2HuSlope = d("tfUserV2HuSlope", "1");
    m_tfUserV2HuIntercept = d("tfUserV2HuIntercept", "0");
    m_bIsHuAvailable = b("bIsHuAvailable");
    m_bIsUserDefinedV2Hu = b("bIsUserDefinedV2Hu");

    // A fresh record replaces the old one first, so nothing of an earlier load into this object
    // stays behind.
    m_additionalInfo = CAdditionalVolumeInfo(false);
    const CNode* info = attr.FindChild("CAdditionalVolumeInfo");
    m_additionalInfo.FromNode(info ? *info : CNode("CAdditionalVolumeInfo"));
    // The node and its XML text are needed by the log alone, so they are built only when it is
    // enabled.
    if (log.IsEnabled()) {
      CNode infoNode;
      log.LogFormatLineW(L"vZi6| CAdditionalVolumeInfo = %ls",
                         Wide(m_additionalInfo.ToNode(infoNode).WriteXmlString()).c_str());
    }

    int bounds[6];
    ReadArrayHeader(rifstreambinaryIn, bounds);
    log.LogFormatLineW(L"vZi7| XMin = %d, XMax = %d, YMin = %d, YMax = %d, ZMin = %d, ZMax = %d", bounds[0], bounds[1],
                       bounds[2], bounds[3], bounds[4], bounds[5]);
    m_iOriginalXLen = Extent32(bounds[0], bounds[1]);
    m_iOriginalYLen = Extent32(bounds[2], bounds[3]);
    m_iOriginalZLen = Extent32(bounds[4], bounds[5]);
    log.LogFormatLineW(L"vZi8| m_iOriginalXLen = %d, m_iOriginalYLen = %d, m_iOriginalZLen = %d", m_iOriginalXLen,
                       m_iOriginalYLen, m_iOriginalZLen);

    // Taken after the array header, when the stream stands at the first sample. The plane reader
    // uses positional reads and needs this offset as their base.
    const long long llFirstSample = ftello(rifstreambinaryIn.m_pFile);
    const bool ok = InsiderLoadVolumeByXZPlanes<short>(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4],
                                                       bounds[5], rifstreambinaryIn, llFirstSample,
                                                       filterparametersFilterParam, iBinning, iRadius, tfA, tfB);
    rifstreambinaryIn.Close();
    return ok ? 0 : 2;
  } catch (...) {
    CatchToError(m_strError);
    log.LogFormatLineW(L"vZi9| %ls", Wide(m_strError).c_str());
    rifstreambinaryIn.Close();
    return 1;
  }
}

template <class T, class TF>
int CVolumeShort<T, TF>::LoadLegacyVolumeByXZPlane(const std::wstring& rwstrFullPathVolumeDirName,
                                                   FilterParameters filterparametersFilterParam) {
  CSmartLog_ log(0,
                 L"vLl1| CVolumeShort::LoadLegacyVolumeByXZPlane(rwstrFullPathVolumeDirName = %ls, iBinning = %d, "
                 L"iRadius = %d, iFilterType = %d)",
                 rwstrFullPathVolumeDirName.c_str(), filterparametersFilterParam.iBinning,
                 filterparametersFilterParam.iRadius, filterparametersFilterParam.iFilterType);
  try {
    const std::wstring header = plat::JoinPath(rwstrFullPathVolumeDirName, L"Volume.0");
    const std::wstring samples = plat::JoinPath(rwstrFullPathVolumeDirName, L"Volume.1");
    if (!plat::IsRegularFile(header) || !plat::IsRegularFile(samples)) {
      // When both files are missing, the message names Volume.0.
      m_strError = "File not exist: " + plat::ToNativePath(plat::IsRegularFile(header) ? samples : header);
      log.LogFormatLineW(L"vLl2| Volume.0 or Volume.1 does not exist");
      return 1;
    }
    CifstreamCsv_<0> csv(header);
    CifstreamBinary_<0> in(samples);
    // The reader closes the binary stream but leaves the CSV stream open, so the CSV stream is
    // closed here. It reports its failures through the result, so both closing calls are reached
    // after a failed load too.
    const int result = InsiderLoadLegacyVolumeByXYZPlane(csv, in, filterparametersFilterParam);
    csv.close();
    in.Close();
    return result;
  } catch (...) {
    CatchToError(m_strError);
    log.LogFormatLineW(L"vLl3| %ls", Wide(m_strError).c_str());
    return 1;
  }
}

template <class T, class TF>
int CVolumeShort<T, TF>::InsiderLoadLegacyVolumeByXYZPlane(CifstreamCsv_<0>& rifstreamcsvHeader,
                                                           CifstreamBinary_<0>& rifstreambinaryIn,
                                                           FilterParameters filterparametersFilterParam) {
  CSmartLog_ log(0, L"vLi1| CVolumeShort::InsiderLoadLegacyVolumeByXYZPlane(iBinning = %d, iRadius = %d, iFilterType = %d)",
                 filterparametersFilterParam.iBinning, filterparametersFilterParam.iRadius,
                 filterparametersFilterParam.iFilterType);
  try {
    const int iBinning = EffectiveBinning(filterparametersFilterParam);
    const int iRadius = filterparametersFilterParam.iRadius;

    // Volume.0: line 1 ignored, then the first field of each of twelve lines.
    rifstreamcsvHeader.SkipLine();
    // The name is used for the log alone and is not compared with the file: the value is whatever
    // the next line starts with. SkipLine drops the remaining fields, which moves the stream on to
    // the next call's line.
    auto number = [&](const char* name) {
      std::string field;
      rifstreamcsvHeader.ReadField(field, false);
      const TF v = static_cast<TF>(voltext::ParseNumber(field));
      rifstreamcsvHeader.SkipLine();
      log.LogFormatLineW(L"vLi2| %s = %f", name, static_cast<double>(v));
      return v;
    };
    ReadGeometryValues(number, iBinning);

    // The CSV header brings no calibration. Without this reset, an object that loaded a calibrated
    // volume before would keep those coefficients and flags.
    m_tfSystemV2HuSlope = 1.0;
    m_tfSystemV2HuIntercept = 0.0;
    m_tfUserV2HuSlope = 1.0;
    m_tfUserV2HuIntercept = 0.0;
    m_bIsHuAvailable = false;
    m_bIsUserDefinedV2Hu = false;

    int bounds[6];
    ReadArrayHeader(rifstreambinaryIn, bounds);
    m_iOriginalXLen = Extent32(bounds[0], bounds[1]);
    m_iOriginalYLen = Extent32(bounds[2], bounds[3]);
    m_iOriginalZLen = Extent32(bounds[4], bounds[5]);
    log.LogFormatLineW(L"vLi3| bounds %d..%d, %d..%d, %d..%d; m_iOriginalXLen = %d, m_iOriginalYLen = %d, "
                       L"m_iOriginalZLen = %d",
                       bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5], m_iOriginalXLen,
                       m_iOriginalYLen, m_iOriginalZLen);
    // Must be taken before the range scan, which moves the stream past the samples that the plane
    // reader reads again.
    const long long llFirstSample = ftello(rifstreambinaryIn.m_pFile);

    // Range of all samples, in batches.
    const long long nx = static_cast<long long>(bounds[1]) - bounds[0] + 1;
    const long long ny = static_cast<long long>(bounds[3]) - bounds[2] + 1;
    const long long nz = static_cast<long long>(bounds[5]) - bounds[4] + 1;
    const long long available = rifstreambinaryIn.BytesLeft() / static_cast<long long>(sizeof(float));
    // Division replaces multiplication so that damaged bounds cannot overflow a product. The order
    // matters: the tests for extents below 1 guard the divisors, and the ny test bounds nx * ny
    // before it is used. With 1000 samples available, 10 x 10 x 11 is refused, since 1000 / 100 =
    // 10 is less than 11.
    if (nx < 1 || ny < 1 || nz < 1 || nx > available || ny > available / nx || nz > available / (nx * ny)) {
      m_strError = FormatString("CVolumeShort : the samples of bounds %d..%d, %d..%d, %d..%d do not fit Binary file ",
                                bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]) +
          rifstreambinaryIn.GetFileName();
      log.LogFormatLineW(L"vLi4| %ls", Wide(m_strError).c_str());
      rifstreambinaryIn.Close();
      return 2;
    }
    const long long total = nx * ny * nz;
    std::vector<float> batch(static_cast<std::size_t>(std::min(total, kRangeScanBatch)));
    float fMin = std::numeric_limits<float>::infinity();
    float fMax = -std::numeric_limits<float>::infinity();
    for (long long done = 0; done < total;) {
      // The last batch may be shorter: 12,000,000 samples are read as 5, 5 and 2 million.
      const long long n = std::min(kRangeScanBatch, total - done);
      if (std::fread(batch.data(), sizeof(float), static_cast<std::size_t>(n), rifstreambinaryIn.m_pFile) !=
          static_cast<std::size_t>(n)) {
        m_strError = "CVolumeShort : the samples end early in Binary file " + rifstreambinaryIn.GetFileName();
        log.LogFormatLineW(L"vLi4| %ls", Wide(m_strError).c_str());
        rifstreambinaryIn.Close();
        return 2;
      }
      // Both comparisons are false for a NaN, so such samples do not affect the range. If all
      // samples are NaN, the two infinities remain and the test after the loop finds them in the
      // wrong order.
      for (long long i = 0; i < n; ++i) {
        const float v = batch[static_cast<std::size_t>(i)];
        if (v < fMin) fMin = v;
        if (v > fMax) fMax = v;
      }
      done += n;
      // The scan's reports end at 50, leaving room on the scale for the pass that follows. With
      // 12,000,000 samples the first batch reports about 20.8.
      if (m_pProgress) m_pProgress->Progress(50.0 * static_cast<double>(done) / static_cast<double>(total));
    }
    // Swapping with an empty vector gives the memory back before the volume is loaded; clear()
    // would keep the capacity.
    std::vector<float>().swap(batch);
    if (!(fMin <= fMax)) fMin = fMax = 0.0f;  // no sample is a number
    m_tfFMin = fMin;
    m_tfFMax = fMax;
    log.LogFormatLineW(L"vLi5| m_tfFMin = %f, m_tfFMax = %f", static_cast<double>(fMin), static_cast<double>(fMax));

    TF tfA, tfB;
    if (m_tfFMax > m_tfFMin) {
      // Maps the smallest sample to -32768 and the largest to 32767; tfA and tfB undo it. For a
      // range of 0 to 65535 the slope is 1, the intercept -32768, tfA 1 and tfB 32768. A sample of
      // 100 becomes -32668, which tfA and tfB turn back into 100.
      const double slope = 65535.0 / (static_cast<double>(m_tfFMax) - static_cast<double>(m_tfFMin));
      m_tfTransSlopeV2Z = static_cast<TF>(slope);
      m_tfTransInterceptV2Z = static_cast<TF>(-32768.0 - slope * static_cast<double>(m_tfFMin));
      tfA = static_cast<TF>(1) / m_tfTransSlopeV2Z;
      tfB = m_tfFMax - tfA * static_cast<TF>(32767);
    } else {
      // Every sample has the same value: all map to the 16-bit value 0, which stands for it.
      m_tfTransSlopeV2Z = 0;
      m_tfTransInterceptV2Z = 0;
      // A range of zero width has no slope to invert. Since the stored value is 0, tfA * 0 + tfB
      // returns the common sample value: 3.5 throughout gives tfB = 3.5.
      tfA = 1;
      tfB = m_tfFMin;
      log.LogFormatLineW(L"vLi6| All samples are equal (%f): they map to one stored value",
                         static_cast<double>(m_tfFMin));
    }
    log.LogFormatLineW(L"vLi7| m_tfTransSlopeV2Z = %f, m_tfTransInterceptV2Z = %f, tfA = %f, tfB = %f",
                       static_cast<double>(m_tfTransSlopeV2Z), static_cast<double>(m_tfTransInterceptV2Z),
                       static_cast<double>(tfA), static_cast<double>(tfB));

    // This is a second pass over the same samples. It cannot be merged with the scan, because the
    // mapping needs the minimum and maximum of the whole file.
    const bool ok = InsiderLoadVolumeByXZPlanes<float>(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4],
                                                       bounds[5], rifstreambinaryIn, llFirstSample,
                                                       filterparametersFilterParam, iBinning, iRadius, tfA, tfB);
    rifstreambinaryIn.Close();
    return ok ? 0 : 2;
  } catch (...) {
    CatchToError(m_strError);
    log.LogFormatLineW(L"vLi8| %ls", Wide(m_strError).c_str());
    rifstreambinaryIn.Close();
    return 1;
  }
}

template <class T, class TF>
void CVolumeShort<T, TF>::CopyFrom(const CVolumeShort& from) {
  CVolumeShort& to = *this;
  // The source must be a different object: with itself, this call would already have replaced the
  // bounds that the next one reads. The detour over a single sample means the new bounds are not
  // set on top of an array of the old size.
  to.SetBounds(0, 0, 0, 0, 0, 0);
  to.SetBounds(from.m_iXMin, from.m_iXMax, from.m_iYMin, from.m_iYMax, from.m_iZMin, from.m_iZMax);
  const long long count = from.m_llCount;
  const T* source = from.m_ptData;
  // Fetched after SetBounds, because a pointer taken before the resize could refer to the old
  // storage.
  T* target = to.m_ptData;
  // A block is 1,048,576 samples, or 2 MiB. The blocks do not overlap, so the threads need no
  // locking, and the last one is cut to what is left: 2,500,000 samples end with a block of
  // 402,848.
  constexpr long long kBlock = 1 << 20;
#pragma omp parallel for schedule(static)
  for (long long start = 0; start < count; start += kBlock)
    std::memcpy(target + start, source + start, static_cast<std::size_t>(std::min(kBlock, count - start)) * sizeof(T));
  // The members are copied by hand, so a header value added to the class needs a line here as
  // well. The convolution matrix and its weight sum are not carried over; PrepareConvolutionMatrix
  // builds them for each volume.
  to.m_tfStatRadius = from.m_tfStatRadius;
  to.m_tfStatZMax = from.m_tfStatZMax;
  to.m_tfStatZMin = from.m_tfStatZMin;
  to.m_tfStatSkipLength = from.m_tfStatSkipLength;
  to.m_tfStatSideLength = from.m_tfStatSideLength;
  to.m_tfStatIntervalLength = from.m_tfStatIntervalLength;
  to.m_tfXGridSize = from.m_tfXGridSize;
  to.m_tfYGridSize = from.m_tfYGridSize;
  to.m_tfZGridSize = from.m_tfZGridSize;
  to.m_tfXLen = from.m_tfXLen;
  to.m_tfYLen = from.m_tfYLen;
  to.m_tfZLen = from.m_tfZLen;
  to.m_tfFMax = from.m_tfFMax;
  to.m_tfFMin = from.m_tfFMin;
  to.m_tsSMax = from.m_tsSMax;
  to.m_tsSMin = from.m_tsSMin;
  to.m_tfF2SSlope = from.m_tfF2SSlope;
  to.m_tfF2SIntercept = from.m_tfF2SIntercept;
  to.m_tfAntiAliasAngleInDegree = from.m_tfAntiAliasAngleInDegree;
  to.m_tfAntiAliasAngleInRadian = from.m_tfAntiAliasAngleInRadian;
  to.m_tfInitialAngleInRadian = from.m_tfInitialAngleInRadian;
  to.m_additionalInfo = from.m_additionalInfo;
  to.m_tfTransSlopeV2Z = from.m_tfTransSlopeV2Z;
  to.m_tfTransInterceptV2Z = from.m_tfTransInterceptV2Z;
  to.m_tfSystemV2HuSlope = from.m_tfSystemV2HuSlope;
  to.m_tfSystemV2HuIntercept = from.m_tfSystemV2HuIntercept;
  to.m_tfUserV2HuSlope = from.m_tfUserV2HuSlope;
  to.m_tfUserV2HuIntercept = from.m_tfUserV2HuIntercept;
  to.m_bIsHuAvailable = from.m_bIsHuAvailable;
  to.m_bIsUserDefinedV2Hu = from.m_bIsUserDefinedV2Hu;
  to.m_iOriginalXLen = from.m_iOriginalXLen;
  to.m_iOriginalYLen = from.m_iOriginalYLen;
  to.m_iOriginalZLen = from.m_iOriginalZLen;
  // The error text tells of this object's own earlier load and no longer fits the copied content.
  to.m_strError.clear();
}

// Pairs with the extern template declaration in the header, which keeps other source files from
// instantiating these members themselves. Another pair of sample and float types needs a line of
// its own. Member templates such as the plane reader are not covered by a class instantiation.
template class CVolumeShort<short, float>;
