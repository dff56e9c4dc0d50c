/*
 * Builds the event that reports the end of a volume load. The job's result and identifiers are
 * written for every load; the volume description, the initial look-up table and the data type
 * follow only when the load succeeded and a description was passed. The fields are collected in
 * one node, which enters the triple last, beside the request's metadata.
 */
#include "rendering/engine/LoadVolumeEvent.h"

#include <numbers>
#include <sstream>

#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/LoadVolumeParams.h"

namespace {

// Slashes in the path lead to nested nodes, so all "VolumeInfo/..." fields gather under one
// VolumeInfo node.
CNameValue& Field(CNode& node, const std::string& path) { return node.GetOrCreatePath(path).Attribute("value"); }

}  // namespace

CXmlBin MakeLoadVolumeFinishedEvent(WPARAM wParam, const CLoadVolumeParams& record,
                                    const CLoadedVolumeDescription* d) {
  CXmlBin event;
  event.LoadData2FromString(record.m_strEncodedMetaData);
  CNode node("OnLoadVolumeFinished");
  // The result is cut to 32 bits and written unsigned, so -1 appears as 4294967295.
  Field(node, "ulReturnValue").SetInt64(static_cast<std::int64_t>(static_cast<std::uint32_t>(wParam)));
  Field(node, "strThreadId").AssignValue(record.strThreadId);
  Field(node, "strInstanceId").AssignValue(record.strInstanceId);
  // A text left in the record of a successful load is not reported.
  if (wParam != 0 && !record.m_strErrorText.empty())
    Field(node, "strErrorString").AssignValue(record.m_strErrorText);
  if (wParam == 0 && d) {
    Field(node, "VolumeInfo/bBinningChanged").SetInt(record.m_bBinningChanged);
    Field(node, "VolumeInfo/iBinning").SetInt(record.iBinning);
    Field(node, "VolumeInfo/iBinningForRavo").SetInt(record.iBinningForRavo);
    Field(node, "VolumeInfo/iXLen").SetInt(d->iXLen);
    Field(node, "VolumeInfo/iYLen").SetInt(d->iYLen);
    Field(node, "VolumeInfo/iZLen").SetInt(d->iZLen);
    Field(node, "VolumeInfo/iOriginalXLen").SetInt(d->iOriginalXLen);
    Field(node, "VolumeInfo/iOriginalYLen").SetInt(d->iOriginalYLen);
    Field(node, "VolumeInfo/iOriginalZLen").SetInt(d->iOriginalZLen);
    Field(node, "VolumeInfo/dVoxelSizeX").SetDouble(d->fVoxelSizeX);
    Field(node, "VolumeInfo/dVoxelSizeY").SetDouble(d->fVoxelSizeY);
    Field(node, "VolumeInfo/dVoxelSizeZ").SetDouble(d->fVoxelSizeZ);
    Field(node, "VolumeInfo/fF2SSlope").SetDouble(d->info.fF2SSlope);
    Field(node, "VolumeInfo/fF2SIntercept").SetDouble(d->info.fF2SIntercept);
    // Written with 15 fixed decimals through FormatDouble, unlike the neighbouring fields that use
    // SetDouble.
    Field(node, "VolumeInfo/fS2HuSlope").AssignValue(plat::FormatDouble("%.15f", d->info.dS2HuSlope));
    Field(node, "VolumeInfo/fS2HuIntercept").AssignValue(plat::FormatDouble("%.15f", d->info.dS2HuIntercept));
    Field(node, "VolumeInfo/bIsReliableHuValue").SetInt(d->info.uiHuReliability > 0 ? 1 : 0);
    Field(node, "VolumeInfo/iHuValueReliability").SetInt(static_cast<int>(d->info.uiHuReliability));
    // Radians become degrees in two steps, the product in float and the division by pi in double;
    // pi / 2 gives about 282.743 and then about 90. Changing the precision of either step alters
    // the last digits sent.
    const float fDegreeTimesPi = d->info.fInitialAngle * 180.0f;
    Field(node, "VolumeInfo/dInitialAngleInDegree").SetDouble(static_cast<double>(fDegreeTimesPi) / std::numbers::pi);
    Field(node, "VolumeInfo/fAntiAliasingAngleInDegree").SetDouble(d->info.fAntiAliasingAngleInDegree);
    Field(node, "VolumeInfo/strReconstructionFilterId").AssignValue(d->info.strReconstructionFilterId);
    Field(node, "VolumeInfo/strArtifactReductionId").AssignValue(d->info.strArtifactReductionId);
    Field(node, "VolumeInfo/strVolumeFilterId").AssignValue(d->info.strVolumeFilterId);
    Field(node, "VolumeInfo/strAcquisitionModeId").AssignValue(d->info.strAcquisitionModeId);
    Field(node, "VolumeInfo/bIsStitchedVolume").AssignValue(record.bIsStitchedVolume ? "1" : "0");
    // The first indices: a caller that gives points from the volume's centre (as the viewer does)
    // finds index (0, 0, 0) of the airway command's frame with them.
    Field(node, "VolumeInfo/iXMin").SetInt(d->iXMin);
    Field(node, "VolumeInfo/iYMin").SetInt(d->iYMin);
    Field(node, "VolumeInfo/iZMin").SetInt(d->iZMin);
    std::istringstream in(d->strInitialLutXml);
    const CNode lut(in);
    CNode initialLut("InitialLut");
    // When the look-up table text does not parse, the InitialLut node is still added, but empty,
    // so the receiver finds the element after every described load.
    if (lut.GetParseResult() == 0) initialLut.AddChild(lut);
    node.AddChild(initialLut);
    // The data type has its own node beside VolumeInfo, although it comes from the same volume
    // information.
    Field(node, "DataType/strModality").AssignValue(d->info.strDataType);
  }
  event.SetNodeReplacing(node);
  return event;
}
