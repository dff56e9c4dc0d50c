/*
 * Turns job records and progress reports into the event triples that go back to the caller. Each
 * builder fills a node named after its event through ValueOf, so the order of those calls is the
 * field order the receiver sees. The finished node then goes into a CXmlBin, in most builders
 * through Finish, while table counts and metadata go into the triple's other strings. Nothing is
 * kept between calls.
 */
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

// The table event copies its counts with memcpy in the machine's own byte order, so a big-endian
// build would need a byte swap there.
static_assert(std::endian::native == std::endian::little, "the table's counts travel little-endian");

CNameValue& ValueOf(CNode& node, const std::string& path) { return node.GetOrCreatePath(path).Attribute("value"); }

// Job results travel as 32-bit values written unsigned: -1 is 4294967295.
std::int64_t JobResult(WPARAM wParam) { return static_cast<std::int64_t>(static_cast<std::uint32_t>(wParam)); }

// The pointer is widened as a signed number: in a 32-bit process an address from 0x80000000 up
// comes out negative.
std::int64_t Address(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

// Components carry an explicit sign and 15 decimals, so 1.5 is written as +1.500000000000000.
std::string EventVectorText(const CVector3D<double>& v) { return v.ToText(",", "%+.15f"); }

// Takes the event by value so that a builder can move in a triple whose binary part or metadata is
// already loaded.
CXmlBin Finish(const CNode& node, CXmlBin event) {
  event.SetNodeReplacing(node);
  return event;
}

}  // namespace

// MakeProgressEvent sends this text as strJobId, so a new job kind needs a case here or its
// progress arrives with an empty job name.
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
  ValueOf(node, "strInstanceId").AssignValue(info.strInstanceId);
  ValueOf(node, "iWidth").SetInt(info.iWidth);
  ValueOf(node, "iHeight").SetInt(info.iHeight);
  ValueOf(node, "iBytePerPixel").SetInt(info.iBytePerPixel);
  ValueOf(node, "iBytePerPixel2").SetInt(info.iBytePerPixel2);
  ValueOf(node, "ulImageType").SetUnsignedLong(info.ulImageType);
  ValueOf(node, "strThreadId").AssignValue(info.strThreadId);
  ValueOf(node, "ulElapsedTime").SetUnsignedLong(info.ulElapsedTime);
  // The event holds no copy of the pixels; the receiver can use these addresses only while the
  // buffers behind them live.
  ValueOf(node, "pucImage").SetInt64(Address(info.pucImage));
  ValueOf(node, "pucImage2").SetInt64(Address(info.pucImage2));
  return Finish(node, std::move(event));
}

CXmlBin MakeProgressEvent(std::int64_t llJobKind, const CProgressPair& pair) {
  CNode node("OnProgress");
  ValueOf(node, "strJobId").AssignValue(ProgressJobName(llJobKind));
  ValueOf(node, "strInstanceId").AssignValue(pair.strInstanceId);
  ValueOf(node, "fPercentage").SetInt(WholePercent(pair.fPercentage));
  return Finish(node, CXmlBin());
}

CXmlBin MakeCumulativeFrequencyTableFinishedEvent(WPARAM wParam, const CCumulativeFrequencyTableResult& result) {
  CXmlBin event;
  CNode node("OnMakeCumulativeFrequencyTableFinished");
  ValueOf(node, "strInstanceId").AssignValue(result.strInstanceId);
  const CArray1D<std::uint64_t>* pTable = result.pTable.get();
  // The table form needs both a zero result and a table; every other combination falls through to
  // the failure form below, which carries no counts and no metadata.
  if (wParam == 0 && pTable) {
    ValueOf(node, "sMinLevel").SetInt(pTable->m_iXMin);
    ValueOf(node, "sMaxLevel").SetInt(pTable->m_iXMax);
    event.SetNodeReplacing(node);
    // Eight bytes per level: a table over 0..7999 gives 8000 * 8 = 64000 bytes.
    event.m_strData1.resize(static_cast<std::size_t>(pTable->XLen()) * sizeof(std::uint64_t));
    // Copies from the entry of the lowest level on, which relies on the table keeping its entries
    // contiguous in level order.
    std::memcpy(event.m_strData1.data(), &(*pTable)(pTable->m_iXMin), event.m_strData1.size());
    if (!result.m_strEncodedMetaData.empty()) event.LoadData2FromString(result.m_strEncodedMetaData);
    return event;
  }
  // A success without a table cannot be told apart from a failure by the receiver either.
  ValueOf(node, "ulReturnValue").SetInt(wParam == 0 ? -1 : static_cast<int>(wParam));
  return Finish(node, std::move(event));
}

CXmlBin MakeAirwayMarkingFinishedEvent(WPARAM wParam, const CMakeAirwayMarkingParams& record) {
  CXmlBin event;
  CNode node("OnMakeAirwayMarkingFinished");
  ValueOf(node, "ulReturnValue").SetInt64(JobResult(wParam));
  ValueOf(node, "strInstanceId").AssignValue(record.strInstanceId);
  ValueOf(node, "strThreadId").AssignValue(record.strThreadId);
  ValueOf(node, "fmm3AirwayVolume").SetFloat(record.fmm3AirwayVolume);
  ValueOf(node, "asMode0").SetInt(record.asMode0);
  ValueOf(node, "asMode1").SetInt(record.asMode1);
  ValueOf(node, "bIsValidModes").AssignValue(record.bIsValidModes != 0 ? "1" : "0");
  CNode& digests = node.GetOrCreatePath("vecCSDigests");
  // An empty list is still reported, with count 0 and no CSDigest children.
  digests.Attribute("count").SetInt64(static_cast<std::int64_t>(record.vecCSDigests.size()));
  int index = 0;
  for (const CSDigest& d : record.vecCSDigests) {
    digests.AddChild(CNode("CSDigest"));
    // The fields must go into the node stored in the list, so the child is fetched after AddChild
    // instead of being filled beforehand.
    CNode& child = digests.Children().back();
    // Each digest's own value is its position counted from 0, so three digests are numbered 0, 1,
    // 2.
    child.Attribute("value").SetInt(index++);
    ValueOf(child, "fmm2Area").SetFloat(d.fmm2Area);
    ValueOf(child, "fmmBBUMin").SetFloat(d.fmmBBUMin);
    ValueOf(child, "fmmBBUMax").SetFloat(d.fmmBBUMax);
    ValueOf(child, "fmmBBVMin").SetFloat(d.fmmBBVMin);
    ValueOf(child, "fmmBBVMax").SetFloat(d.fmmBBVMax);
    ValueOf(child, "v3ddmmPos").AssignValue(EventVectorText(d.v3ddmmPos));
    ValueOf(child, "v3ddNormal").AssignValue(EventVectorText(d.v3ddNormal));
  }
  event.m_strData2 = record.m_strMetaData;
  return Finish(node, std::move(event));
}

CXmlBin MakeCreatingMovieFinishedEvent(WPARAM wParam, const CCreateMovieParams& record) {
  CXmlBin event;
  CNode node("OnCreatingMovieFinished");
  ValueOf(node, "ulReturnValue").SetInt64(JobResult(wParam));
  // This depends on the record's text and not on wParam, so the field can be absent from a
  // failure.
  if (!record.m_strErrorText.empty()) ValueOf(node, "strErrorString").AssignValue(record.m_strErrorText);
  ValueOf(node, "strThreadId").AssignValue(record.strThreadId);
  ValueOf(node, "strInstanceId").AssignValue(record.strInstanceId);
  if (wParam == 0) {
    // The hex form keeps the wide path in plain ASCII digits, whatever characters it holds, within
    // a text declared as Shift_JIS.
    ValueOf(node, "strhexwstrFilePath").AssignValue(WStringToHexText(record.wstrFilePath));
    ValueOf(node, "strImageType").AssignValue("avi");
  }
  event.LoadData2FromString(record.m_strCallerData);
  return Finish(node, std::move(event));
}
