// Fuzz harness of the host's parameter replies: the first byte chooses the reader (even: the
// reconstruction parameters of a record of the byte's second bit, odd: the reslice parameters),
// the rest is the reply text. Whatever the text, the records keep their limits.
#include <QCoreApplication>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "viewer/core/SeriesData.h"
#include "viewer/core/VolumeInfo.h"
#include "viewer/core/ZRKDData.h"
#include "viewer/hostlink/NexaInterface.h"

namespace {

// Feeds arbitrary reply text to the two static parsers of CNexaInterface and checks what they
// leave in the record. FuzzOne cuts off the selector byte and calls one checker; a checker returns
// early when its parser refuses the text, so only accepted replies are held to the limits. The
// record and the volume are built anew for each input. FuzzSeeds gives one well-formed reply for
// each reader as a starting point.
void CheckReconstruction(const std::string& text, int bZoom) {
  CVolumeInfo volume;
  volume.m_dXLen = 400, volume.m_dVoxelSizeX = 0.25;
  // The same id as the filter in the first seed, so the parser meets a volume whose filter is
  // among those offered.
  volume.m_strReconstructionFilterId = "F1";
  CZRKDData record;
  if (!CNexaInterface::ParseReconstructionParameters(text, bZoom, record, volume)) return;
  // The first seed sends 250, which lies outside this range and so may not reach the record
  // unchanged.
  FUZZ_REQUIRE(record.m_iSliceInterval == 0 || (record.m_iSliceInterval >= 1 && record.m_iSliceInterval <= 99),
               std::to_string(record.m_iSliceInterval));
  FUZZ_REQUIRE(record.m_iSliceThickness == 0 || (record.m_iSliceThickness >= 1 && record.m_iSliceThickness <= 99),
               std::to_string(record.m_iSliceThickness));
  // A comparison with NaN is false, so these range checks refuse NaN as well.
  FUZZ_REQUIRE(record.m_dReconstructionAngleOffsetDegree >= 0 && record.m_dReconstructionAngleOffsetDegree <= 180, "offset");
  FUZZ_REQUIRE(record.m_dAntiAliasShiftDegree >= 0 && record.m_dAntiAliasShiftDegree <= 360, "anti-alias shift");
  FUZZ_REQUIRE(record.m_dExtendBottomMagfact >= 1.0, "magnification");
  FUZZ_REQUIRE(record.m_iInitialAngleFor1PiReconstructionInDegree >= 0 &&
                   record.m_iInitialAngleFor1PiReconstructionInDegree <= 360,
               "initial angle");
  // No range check covers these two, so overflow and NaN are looked for directly.
  FUZZ_REQUIRE(std::isfinite(record.m_dmmFovDiameter) && std::isfinite(record.GetVoxelSize()), "not finite");
  FUZZ_REQUIRE(record.m_astrFilterDesc.size() == record.m_astrFilterId.size(), "filter lists differ");
  const VoxelSizeChoice* pLast = nullptr;
  for (const VoxelSizeChoice& choice : record.m_lstVoxelSizes) {
    // Equal neighbours fail too: 0.1 after 0.1 differs by 0, less than 1e-6. The first entry has
    // no predecessor and passes.
    FUZZ_REQUIRE(!pLast || choice.fVoxelSize - pLast->fVoxelSize >= 1e-6f, "voxel sizes not ascending");
    pLast = &choice;
  }
}

void CheckReslice(const std::string& text) {
  CZRKDResliceData record;
  if (!CNexaInterface::ParseResliceParameters(text, record)) return;
  for (const auto* pSet : {&record.m_setIntervals, &record.m_setThicknesses}) {
    FUZZ_REQUIRE(pSet->size() <= 20002, std::to_string(pSet->size()));
    for (const double value : *pSet) FUZZ_REQUIRE(std::isfinite(value), "candidate not finite");
  }
  // -1.0 is allowed without being a candidate; any other value must be found in its own set.
  FUZZ_REQUIRE(record.m_dInterval == -1.0 || CSeriesData::HasValue(record.m_setIntervals, record.m_dInterval), "interval");
  FUZZ_REQUIRE(record.m_dThickness == -1.0 || CSeriesData::HasValue(record.m_setThicknesses, record.m_dThickness),
               "thickness");
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  // There is no selector byte here, and size - 1 below would wrap around to a huge length.
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Bit 0 decides first: 0x00 reads with bZoom 0, 0x02 with bZoom 1, and 0x03 goes to the reslice
  // reader, where bit 1 is ignored.
  if (data[0] & 1) CheckReslice(text);
  else CheckReconstruction(text, (data[0] & 2) ? 1 : 0);
}

std::vector<std::string> FuzzSeeds() {
  const std::string head = "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CCommonXmlMethodReturnValue><ulReturnValue value=\"0\"/>";
  // The zero selector needs its explicit length of 1, since a string built from the bare literal
  // would end before it.
  return {
      std::string("\x00", 1) + head +
          "<GetParameters_ReconstructVolume><CMiscConstants><bIsQ385 value=\"1\"/><dmmFovDiameterRootVolume "
          "value=\"80\"/></CMiscConstants><CCtReconstructionParameterSets type=\"Digest_Sets\"><Filters><Keyword "
          "id=\"F1\" value=\"A\"/></Filters><Voxel><VOXEL_PARAMETERS><iXPixelCountForVolume value=\"500\"/>"
          "</VOXEL_PARAMETERS></Voxel></CCtReconstructionParameterSets><CCtReconstructionParameterSets "
          "type=\"Digest_Set\"><Slice><SLICE_PARAMETERS><iSliceInterval value=\"250\"/></SLICE_PARAMETERS></Slice>"
          "<DATA_SPECIFIC_PARAMETERS><DATA_SPECIFIC_PARAMETERS><dExtendBottomMagfact value=\"0.5\"/>"
          "</DATA_SPECIFIC_PARAMETERS></DATA_SPECIFIC_PARAMETERS></CCtReconstructionParameterSets>"
          "</GetParameters_ReconstructVolume></CCommonXmlMethodReturnValue>",
      "\x01" + head +
          "<GetParameters_SliceVolume><SliceParametersCandidate><Thickness><dmmDefault value=\"0.5\"/><dmmPitch "
          "value=\"0.25\"/><iIndexMin value=\"1\"/><iIndexMax value=\"4\"/></Thickness><Mean><dmmMeanPitch "
          "value=\"0.3\"/></Mean></SliceParametersCandidate></GetParameters_SliceVolume></CCommonXmlMethodReturnValue>",
  };
}
