#include "rendering/engine/EventTexts.h"

#include <bit>
#include <cstring>

#include "nodetree/Node.h"
#include "rendering/engine/CreateMovieParams.h"
#include "rendering/engine/CumulativeFrequencyTableResult.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/RenderedImageInfo.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the table's counts travel little-endian");

CNameValue& Field(CNode& node, const std::string& path) { return node.GetOrCreatePath(path).Attribute("value"); }

// Job results travel as 32-bit values written unsigned: -1 is 4294967295.
std::int64_t JobResult(WPARAM wParam) { return static_cast<std::int64_t>(static_cast<std::uint32_t>(wParam)); }

std::int64_t Address(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

std::string VectorText(const CVector3D<double>& v) { return v.ToText(",", "%+.15f"); }

CXmlBin Finish(const CNode& node, CXmlBin event) {
  event.SetNodeReplacing(node);
  return event;
}

}  // namespace

std::string ProgressJobName(std::int64_t llJobKind) {
  switch (llJobKind) {
    case kProgressLoadVolume:
      return "LoadVolume";
    case kProgressCreateMovie:
      return "CreateMovie";
    case kProgressMakeAirwayMarking:
      return "MakeAirwayMarking";
    default:
      return "";
  }
}

CXmlBin MakeRenderingFinishedEvent(const RenderedImageInfo& info) {
  CXmlBin event;
  event.LoadData2FromString(info.strBinaryPart);
  CNode node("OnRenderingFinished");
  Field(node, "strInstanceId").AssignValue(info.strInstanceId);
  Field(node, "iWidth").SetInt(info.iWidth);
  Field(node, "iHeight").SetInt(info.iHeight);
  Field(node, "iBytePerPixel").SetInt(info.iBytePerPixel);
  Field(node, "iBytePerPixel2").SetInt(info.iBytePerPixel2);
  Field(node, "ulImageType").SetUnsignedLong(info.ulImageType);
  Field(node, "strThreadId").AssignValue(info.strThreadId);
  Field(node, "ulElapsedTime").SetUnsignedLong(info.ulElapsedTime);
  Field(node, "pucImage").SetInt64(Address(info.pucImage));
  Field(node, "pucImage2").SetInt64(Address(info.pucImage2));
  return Finish(node, std::move(event));
}

CXmlBin MakeProgressEvent(std::int64_t llJobKind, const CProgressPair& pair) {
  CNode node("OnProgress");
  Field(node, "strJobId").AssignValue(ProgressJobName(llJobKind));
  Field(node, "strInstanceId").AssignValue(pair.strInstanceId);
  Field(node, "fPercentage").SetInt(WholePercent(pair.fPercentage));
  return Finish(node, CXmlBin());
}

CXmlBin MakeCumulativeFrequencyTableFinishedEvent(WPARAM wParam, const CCumulativeFrequencyTableResult& result) {
  CXmlBin event;
  CNode node("OnMakeCumulativeFrequencyTableFinished");
  Field(node, "strInstanceId").AssignValue(result.strInstanceId);
  const CArray1D<std::uint64_t>* pTable = result.pTable.get();
  if (wParam == 0 && pTable) {
    Field(node, "sMinLevel").SetInt(pTable->m_iXMin);
    Field(node, "sMaxLevel").SetInt(pTable->m_iXMax);
    event.SetNodeReplacing(node);
    event.m_strData1.resize(static_cast<std::size_t>(pTable->XLen()) * sizeof(std::uint64_t));
    std::memcpy(event.m_strData1.data(), &(*pTable)(pTable->m_iXMin), event.m_strData1.size());
    if (!result.m_strEncodedMetaData.empty()) event.LoadData2FromString(result.m_strEncodedMetaData);
    return event;
  }
  // A success without a table cannot be told apart from a failure by the receiver either.
  Field(node, "ulReturnValue").SetInt(wParam == 0 ? -1 : static_cast<int>(wParam));
  return Finish(node, std::move(event));
}

CXmlBin MakeAirwayMarkingFinishedEvent(WPARAM wParam, const CMakeAirwayMarkingParams& record) {
  CXmlBin event;
  CNode node("OnMakeAirwayMarkingFinished");
  Field(node, "ulReturnValue").SetInt64(JobResult(wParam));
  Field(node, "strInstanceId").AssignValue(record.strInstanceId);
  Field(node, "strThreadId").AssignValue(record.strThreadId);
  Field(node, "fmm3AirwayVolume").SetFloat(record.fmm3AirwayVolume);
  Field(node, "asMode0").SetInt(record.asMode0);
  Field(node, "asMode1").SetInt(record.asMode1);
  Field(node, "bIsValidModes").AssignValue(record.bIsValidModes != 0 ? "1" : "0");
  CNode& digests = node.GetOrCreatePath("vecCSDigests");
  digests.Attribute("count").SetInt64(static_cast<std::int64_t>(record.vecCSDigests.size()));
  int index = 0;
  for (const CSDigest& d : record.vecCSDigests) {
    digests.AddChild(CNode("CSDigest"));
    CNode& child = digests.Children().back();
    child.Attribute("value").SetInt(index++);
    Field(child, "fmm2Area").SetFloat(d.fmm2Area);
    Field(child, "fmmBBUMin").SetFloat(d.fmmBBUMin);
    Field(child, "fmmBBUMax").SetFloat(d.fmmBBUMax);
    Field(child, "fmmBBVMin").SetFloat(d.fmmBBVMin);
    Field(child, "fmmBBVMax").SetFloat(d.fmmBBVMax);
    Field(child, "v3ddmmPos").AssignValue(VectorText(d.v3ddmmPos));
    Field(child, "v3ddNormal").AssignValue(VectorText(d.v3ddNormal));
  }
  event.m_strData2 = record.m_strMetaData;
  return Finish(node, std::move(event));
}

CXmlBin MakeCreatingMovieFinishedEvent(WPARAM wParam, const CCreateMovieParams& record) {
  CXmlBin event;
  CNode node("OnCreatingMovieFinished");
  Field(node, "ulReturnValue").SetInt64(JobResult(wParam));
  if (!record.m_strErrorText.empty()) Field(node, "strErrorString").AssignValue(record.m_strErrorText);
  Field(node, "strThreadId").AssignValue(record.strThreadId);
  Field(node, "strInstanceId").AssignValue(record.strInstanceId);
  if (wParam == 0) {
    Field(node, "strhexwstrFilePath").AssignValue(WStringToHexText(record.wstrFilePath));
    Field(node, "strImageType").AssignValue("avi");
  }
  event.LoadData2FromString(record.m_strCallerData);
  return Finish(node, std::move(event));
}
