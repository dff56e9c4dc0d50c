// Fuzz harness of the CT volume file reader ("CT_<id>.vol"): any bytes as the file, loaded as the
// engine loads it, once as it is and binned with each filter (median, weighted and plain mean;
// the last under the DICOM mapping). A volume that loads as it is (stored range the full 16 bits,
// so samples stay as in the file) is written again with our volume writer and must load back with
// the same bounds, samples and header values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeShort.h"
#include "tools/demo/VolumeFileWriter.h"

namespace {

using Volume = CVolumeShort<short, float>;

// A volume whose stored samples are the file's 16-bit values.
void KeepFileValues(Volume& v) {
  v.m_tsSMin = -32768;
  v.m_tsSMax = 32767;
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::string InfoText(const Volume& v) {
  CNode node;
  return v.m_additionalInfo.ToNode(node).WriteXmlString();
}

// The volume's bounds, samples and the header values the reader keeps, as our writer takes them.
void WriteVolume(const std::wstring& path, const Volume& v) {
  demo::VolumeHeader h;
  const std::pair<const char*, float> floats[] = {
      {"tfStatRadius", v.m_tfStatRadius},       {"tfStatZMax", v.m_tfStatZMax},
      {"tfStatZMin", v.m_tfStatZMin},           {"tfStatSkipLength", v.m_tfStatSkipLength},
      {"tfStatSideLength", v.m_tfStatSideLength}, {"tfStatIntervalLength", v.m_tfStatIntervalLength},
      {"tfXGridSize", v.m_tfXGridSize},         {"tfYGridSize", v.m_tfYGridSize},
      {"tfZGridSize", v.m_tfZGridSize},         {"tfXLen", v.m_tfXLen},
      {"tfYLen", v.m_tfYLen},                   {"tfZLen", v.m_tfZLen},
      {"tfAntiAliasAngleInDegree", v.m_tfAntiAliasAngleInDegree}};
  for (const auto& [key, value] : floats) h.Set(key, static_cast<double>(value));
  h.Set("strVolumeId", "1.0");
  h.Set("tfA", 1.0);
  h.Set("tfB", 0.0);
  const std::pair<const char*, double> doubles[] = {{"tfSystemV2HuSlope", v.m_tfSystemV2HuSlope},
                                                    {"tfSystemV2HuIntercept", v.m_tfSystemV2HuIntercept},
                                                    {"tfUserV2HuSlope", v.m_tfUserV2HuSlope},
                                                    {"tfUserV2HuIntercept", v.m_tfUserV2HuIntercept}};
  for (const auto& [key, value] : doubles) h.Set(key, plat::FormatText("%.17g", value));
  h.Set("bIsHuAvailable", v.m_bIsHuAvailable ? "1" : "0");
  h.Set("bIsUserDefinedV2Hu", v.m_bIsUserDefinedV2Hu ? "1" : "0");
  v.m_additionalInfo.ToNode(h.additionalInfo);
  const demo::VolumeBounds b{v.m_iXMin, v.m_iXMax, v.m_iYMin, v.m_iYMax, v.m_iZMin, v.m_iZMax};
  demo::WriteVolumeFile(path, h, b, [&](int j, std::int16_t* s) {
    std::memcpy(s, &v(v.m_iXMin, v.m_iYMin + j, v.m_iZMin), static_cast<std::size_t>(v.m_llPlaneSize) * 2);
  });
}

void RequireSameVolume(const Volume& a, const Volume& b) {
  FUZZ_REQUIRE(a.m_iXMin == b.m_iXMin && a.m_iXMax == b.m_iXMax && a.m_iYMin == b.m_iYMin &&
                   a.m_iYMax == b.m_iYMax && a.m_iZMin == b.m_iZMin && a.m_iZMax == b.m_iZMax,
               "the bounds changed");
  FUZZ_REQUIRE(std::memcmp(a.m_ptData, b.m_ptData, static_cast<std::size_t>(a.m_llCount) * 2) == 0,
               "the samples changed");
  const float fa[] = {a.m_tfStatRadius, a.m_tfStatZMax, a.m_tfStatZMin, a.m_tfStatSkipLength,
                      a.m_tfStatSideLength, a.m_tfStatIntervalLength, a.m_tfXGridSize, a.m_tfYGridSize,
                      a.m_tfZGridSize, a.m_tfXLen, a.m_tfYLen, a.m_tfZLen, a.m_tfAntiAliasAngleInDegree};
  const float fb[] = {b.m_tfStatRadius, b.m_tfStatZMax, b.m_tfStatZMin, b.m_tfStatSkipLength,
                      b.m_tfStatSideLength, b.m_tfStatIntervalLength, b.m_tfXGridSize, b.m_tfYGridSize,
                      b.m_tfZGridSize, b.m_tfXLen, b.m_tfYLen, b.m_tfZLen, b.m_tfAntiAliasAngleInDegree};
  for (std::size_t i = 0; i < std::size(fa); ++i)
    FUZZ_REQUIRE(Same(fa[i], fb[i]), "header value " + std::to_string(i) + " changed: " +
                                         plat::FormatText("%.9g -> %.9g", static_cast<double>(fa[i]),
                                                          static_cast<double>(fb[i])));
  FUZZ_REQUIRE(Same(a.m_tfSystemV2HuSlope, b.m_tfSystemV2HuSlope) &&
                   Same(a.m_tfSystemV2HuIntercept, b.m_tfSystemV2HuIntercept) &&
                   Same(a.m_tfUserV2HuSlope, b.m_tfUserV2HuSlope) &&
                   Same(a.m_tfUserV2HuIntercept, b.m_tfUserV2HuIntercept) &&
                   a.m_bIsHuAvailable == b.m_bIsHuAvailable && a.m_bIsUserDefinedV2Hu == b.m_bIsUserDefinedV2Hu,
               "the Hounsfield values changed");
  FUZZ_REQUIRE(InfoText(a) == InfoText(b), "the additional volume information changed");
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring input = plat::FromUtf8(orvfuzz::ScratchPath("CT_0.vol"));
  static const std::wstring again = plat::FromUtf8(orvfuzz::ScratchPath("CT_1.vol"));
  orvfuzz::WriteScratch("CT_0.vol", data, size);

  // Binned loads: binning, radius, filter type.
  const FilterParameters binned[] = {{2, 1, 1}, {2, 0, 2}, {3, 0, 2}};
  for (const FilterParameters& p : binned) {
    CVolumeSettings settings;
    if (p.iBinning == 3) settings.iVolumeConversionMethod = 1;
    Volume v(settings);
    v.LoadZoomedVolumeByXZPlane(input, p);
  }

  Volume first;
  KeepFileValues(first);
  if (first.LoadZoomedVolumeByXZPlane(input, {1, 0, 0}) != 0) return;
  try {
    WriteVolume(again, first);
  } catch (const std::runtime_error&) {
    return;  // a header text the node writer refuses (e.g. not representable in Shift_JIS)
  }
  Volume second;
  KeepFileValues(second);
  const int rc = second.LoadZoomedVolumeByXZPlane(again, {1, 0, 0});
  FUZZ_REQUIRE(rc == 0, "the written volume does not load: " + second.m_strError);
  RequireSameVolume(first, second);
}

// Volumes of our writer: a small one with the full header, and one with negative lower bounds,
// an identifier without '.', the additional information with a Misc node and a ramp of samples
// over the whole 16-bit range.
std::vector<std::string> FuzzSeeds() {
  const std::wstring path = plat::FromUtf8(orvfuzz::ScratchPath("seed.vol"));
  std::vector<std::string> seeds;
  {
    demo::VolumeHeader h;
    for (const char* key : {"tfStatRadius", "tfStatZMax", "tfStatZMin", "tfStatSkipLength", "tfStatSideLength",
                            "tfStatIntervalLength"})
      h.Set(key, 0.5);
    for (const char* key : {"tfXGridSize", "tfYGridSize", "tfZGridSize"}) h.Set(key, 0.25);
    for (const char* key : {"tfXLen", "tfYLen", "tfZLen"}) h.Set(key, 1.25);
    h.Set("tfAntiAliasAngleInRadian", 0.1);
    h.Set("strVolumeId", "2.5");
    h.Set("tfA", 0.5);
    h.Set("tfB", -100.0);
    h.Set("tfSystemV2HuSlope", 2.0);
    h.Set("tfSystemV2HuIntercept", -1000.0);
    h.Set("bIsHuAvailable", "1");
    demo::WriteVolumeFile(path, h, {0, 2, 0, 3, 0, 4}, [](int j, std::int16_t* s) {
      for (int i = 0; i < 15; ++i) s[i] = static_cast<std::int16_t>(100 * j + 7 * i);
    });
    seeds.push_back(orvfuzz::ReadWhole(plat::ToUtf8(path)));
  }
  {
    demo::VolumeHeader h;
    h.Set("tfA", 1.0);
    h.Set("strVolumeId", "7");
    h.Set("tfUserV2HuSlope", 1.5);
    h.Set("bIsUserDefinedV2Hu", "1");
    CAdditionalVolumeInfo info(true);
    info.m_strReconstructionFilterId = "FBP";
    info.m_strAcquisitionModeId = "Full";
    info.m_tfmaTubeCurrent = 4.5;
    info.m_tfkvTubeVoltage = 90;
    info.m_nodeMisc = CNode("Misc");
    info.m_nodeMisc.GetOrCreatePath("Note").Attribute("value").AssignValue("a & b");
    info.ToNode(h.additionalInfo);
    demo::WriteVolumeFile(path, h, {-3, 1, -2, 0, -1, 2}, [](int j, std::int16_t* s) {
      for (int i = 0; i < 20; ++i) s[i] = static_cast<std::int16_t>(-32768 + 1100 * (20 * j + i));
    });
    seeds.push_back(orvfuzz::ReadWhole(plat::ToUtf8(path)));
  }
  return seeds;
}
