// The airway marking calls: the segmentation request with its box and colour scale, its progress,
// the finished event with the cross-section digests (the narrowest section gives the start of the
// airway views), and the removal of the marking.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// One measured cross-section of the airway, as the finished event lists it.
struct CSDigest {
  // The default 0 of the five float fields stays in any record that the parsing loop never reaches
  // after a missing digest.
  CVector3D<double> v3ddmmPos;
  CVector3D<double> v3ddNormal;
  float fmm2Area = 0;
  float fmmBBUMin = 0, fmmBBUMax = 0;
  float fmmBBVMin = 0, fmmBBVMax = 0;
};

// The forced sign and three decimals keep logged vectors easy to compare: 1.5, -2, 0 gives
// "+1.500, -2.000, +0.000". AirwayLogPoint does the same for the other vector type.
std::string AirwayLogVector(const CVector3D<double>& v) { return plat::FormatText("%+.3f, %+.3f, %+.3f", v.x, v.y, v.z); }
std::string AirwayLogPoint(const C3DVectorD& v) { return plat::FormatText("%+.3f, %+.3f, %+.3f", v.x, v.y, v.z); }

// The first direct child of that name whose attribute has exactly that value; null when none.
const CNode* AirwayFindChildByAttribute(const CNode& parent, const std::string& strName, const std::string& strAttribute,
                                        const std::string& strValue) {
  // The value is compared as text, so "03" does not match "3". With duplicates the first child in
  // document order wins. The returned pointer refers into the parent and is good only while that
  // node lives.
  for (const CNode& child : parent.Children()) {
    if (child.GetName() != strName) continue;
    const CNameValue* pAttribute = child.FindAttribute(strAttribute);
    if (pAttribute && pAttribute->GetValue() == strValue) return &child;
  }
  return nullptr;
}

float AirwayFloat(const CNode& node, const char* name) { return static_cast<float>(plat::ParseDouble(proxynode::Value(node, name))); }

}  // namespace

// Returns the index of the smallest area with the two end sections left out, or -1 for fewer than
// two areas. For {50, 80, 30, 60, 20} the candidates are the indices 1 to 3, so the result is 2
// and the 20 at the end is ignored. Among equal areas the lowest index wins.
int CRenderingEngine::NarrowestSection(const std::vector<float>& vecAreas) {
  const int n = static_cast<int>(vecAreas.size());
  if (n < 2) return -1;
  // Two areas have no inner section; the second is taken without comparing them.
  if (n == 2) return 1;
  int iMin = 1;
  for (int i = 2; i <= n - 2; ++i)
    if (vecAreas[i] < vecAreas[iMin]) iMin = i;
  return iMin;
}

// Builds the conversion between library positions and voxels afresh on each call, so it follows
// the current document and slice bounds. The request and the finished event both go through it,
// which keeps the box sent and the point received in one convention.
CAirwayLibraryFrame CRenderingEngine::AirwayFrame() const {
  const CVector3D<double> counts = m_pDoc ? CVector3D<double>(m_pDoc->m_dXLen, m_pDoc->m_dYLen, m_pDoc->m_dZLen)
                                          : CVector3D<double>();
  // Without known slice bounds the volume is taken as centred on the origin: 512 voxels along an
  // axis give a lower bound of -256.
  const CVector3D<double> lower = m_optSliceLowerBounds ? *m_optSliceLowerBounds : counts / -2.0;
  return CAirwayLibraryFrame(lower, counts, m_pDoc ? m_pDoc->m_dVoxelSizeZ : 1.0);
}

// Sends the request and returns at once; true means only that the engine accepted the job. The
// outcome arrives later in OnMakeAirwayMarkingFinished. The two checks at the top return before
// the document is touched, while a refusal by the engine also resets the tool mode and the busy
// state.
bool CRenderingEngine::MakeAirwayMarking(const CVector3D<double>& v3ddmmPoi, const CVector3D<double>& v3ddRight,
                                         const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp,
                                         std::vector<CVector3D<double>> vecBoundingPoints, int iLevelCountMarked,
                                         double dmm2MarkMin, double dmm2MarkStep, bool bIsFromState) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("2LF0| CRenderingEngine::MakeAirwayMarking()");
  if (!m_pLibrary) {
    log.PrintfToWide("WxCn| m_pProxyRavo  = nullptr");
    return false;
  }
  if (vecBoundingPoints.size() < 6) {
    log.PrintfToWide("WxCo| %d bounding points", static_cast<int>(vecBoundingPoints.size()));
    return false;
  }
  if (m_pDoc) m_pDoc->m_byAirwayMarking = 1;  // the next renders already ask for the marking

  CNode root = NewCommandNode("MakeAirwayMarking");
  proxynode::AddValue(root, "v3ddmmPoi", proxynode::VectorText(v3ddmmPoi));
  proxynode::AddValue(root, "v3ddRight", proxynode::VectorText(v3ddRight));
  proxynode::AddValue(root, "v3ddFore", proxynode::VectorText(v3ddFore));
  proxynode::AddValue(root, "v3ddUp", proxynode::VectorText(v3ddUp));
  // The order is a contract with the caller: vecBoundingPoints holds the lower and upper X, then
  // Y, then Z point, and entry i is sent under name i. Points past the sixth are ignored.
  const char* const apszBounds[] = {"v3ddmmBoundingPointX0", "v3ddmmBoundingPointX1", "v3ddmmBoundingPointY0",
                                    "v3ddmmBoundingPointY1", "v3ddmmBoundingPointZ0", "v3ddmmBoundingPointZ1"};
  const CAirwayLibraryFrame frame = AirwayFrame();
  log.PrintfToWide("WxCq| v3ddmmCentre = %s", AirwayLogVector(frame.Centre()).c_str());
  for (int i = 0; i < 6; ++i)
    proxynode::AddValue(root, apszBounds[i],
                        proxynode::VectorText(frame.BoxPointOut(vecBoundingPoints[i], v3ddRight, v3ddFore, v3ddUp)));
  proxynode::AddValue(root, "iLevelCountMarked", plat::FormatText("%d", iLevelCountMarked));
  proxynode::AddValue(root, "dmm2MarkMin", plat::FormatText("%g", dmm2MarkMin));
  proxynode::AddValue(root, "dmm2MarkStep", plat::FormatText("%g", dmm2MarkStep));
  CNode meta("MakeAirwayMarkingMeta");
  proxynode::AddValue(meta, "bIsFromState", bIsFromState ? "1" : "0");

  CXmlBin request;
  request.SetNode(root);
  // The flag travels beside the command as a separate XML text. OnMakeAirwayMarkingFinished reads
  // bIsFromState from the same string slot of its event to decide whether the start point may
  // move.
  request.m_strData2 = meta.WriteXmlString();
  const CReply reply = SendCommand("MakeAirwayMarking", request);
  if (!reply.Succeeded()) {
    // No job was queued (no volume, unknown instance): its finished event will not come. The
    // caller ends the request it made; no failure is reported for it.
    log.PrintfToWide("WxCp| MakeAirwayMarking refused: %u", reply.ulReturnValue);
    if (m_pDoc) {
      m_pDoc->SetToolMode(1, 0);
      m_pDoc->SetBusy(false);
    }
    return false;
  }
  return true;
}

void CRenderingEngine::OnMakeAirwayMarkingProgress(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("2lcX| CRenderingEngine::OnMakeAirwayMarkingProgress(rxmlbin)");
  const float fPercentage = static_cast<float>(plat::ParseDouble(proxynode::Value(event.GetNode(), "fPercentage")));
  if (m_pDoc) m_pDoc->OnAirwayMarkingProgress(fPercentage, 0);
}

// Parses the digests, picks the narrowest section as the start point and reports one outcome to
// the document. Success needs both a zero ulReturnValue and a complete, non-empty digest list.
// Everything is logged before the document is checked, so the log is complete even without one.
void CRenderingEngine::OnMakeAirwayMarkingFinished(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("zk7c| CRenderingEngine::OnMakeAirwayMarkingFinished(rxmlbin)");
  // An event without the meta text counts as a fresh marking, not one restored from a state.
  bool bIsFromState = false;
  if (!event.m_strData2.empty()) {
    CXmlBin meta;
    meta.m_strData0 = event.m_strData2;
    bIsFromState = std::strtol(proxynode::Value(meta.GetNode(), "bIsFromState").c_str(), nullptr, 10) != 0;
  }
  log.PrintfToWide("PwNv| bIsFromState = %d", bIsFromState ? 1 : 0);

  const CNode node = event.GetNode();
  const unsigned long ulReturnValue = std::strtoul(proxynode::Value(node, "ulReturnValue").c_str(), nullptr, 10);
  const float fmm3AirwayVolume = static_cast<float>(plat::ParseDouble(proxynode::Value(node, "fmm3AirwayVolume")));
  const CNode* pDigests = node.FindChild("vecCSDigests");
  // A missing list or an unreadable count gives 0, which skips the digest block and leaves
  // bSucceeded false.
  const long lCount = pDigests ? std::strtol(pDigests->GetAttribute("count").GetValue().c_str(), nullptr, 10) : 0;
  // A count above the digests present names an index that has none: the result fails. Records are
  // never sized beyond the digests present (a negative count is none).
  long lPresent = 0;
  if (pDigests)
    for (const CNode& child : pDigests->Children()) lPresent += child.GetName() == "CSDigest";
  // With a count of 5 and 3 digests present, bAllPresent is false and iCount is 3: the three are
  // still parsed and logged, but the result fails. With a count of 2 and 3 present, the third is
  // ignored.
  const bool bAllPresent = lCount <= lPresent;
  const int iCount = static_cast<int>(std::clamp(lCount, 0L, lPresent));

  // The fallback start point is the one the document already holds. It is kept when the marking
  // comes from a state, so a restored view is not moved.
  C3DVectorD v3dfvoxPointInitial = m_pDoc ? m_pDoc->m_attitudes[7].v3dpoi : C3DVectorD();
  bool bSucceeded = false;
  if (iCount > 0) {
    std::vector<CSDigest> digests(static_cast<std::size_t>(iCount));
    bSucceeded = bAllPresent;
    for (int i = 0; i < iCount; ++i) {
      // Digests are found by their index, not by position, so their order in the event does not
      // matter. If two of them carry the value 0 and none carries 1, index 1 is missing and the
      // result fails.
      const CNode* pDigest = AirwayFindChildByAttribute(*pDigests, "CSDigest", "value", plat::FormatText("%d", i));
      if (!pDigest) {
        bSucceeded = false;
        break;
      }
      CSDigest& d = digests[i];
      d.v3ddmmPos = ParseVector3D(",", proxynode::Value(*pDigest, "v3ddmmPos"));
      d.v3ddNormal = ParseVector3D(",", proxynode::Value(*pDigest, "v3ddNormal"));
      d.fmm2Area = AirwayFloat(*pDigest, "fmm2Area");
      d.fmmBBUMin = AirwayFloat(*pDigest, "fmmBBUMin");
      d.fmmBBUMax = AirwayFloat(*pDigest, "fmmBBUMax");
      d.fmmBBVMin = AirwayFloat(*pDigest, "fmmBBVMin");
      d.fmmBBVMax = AirwayFloat(*pDigest, "fmmBBVMax");
    }
    std::vector<float> areas;
    // This loop also runs after a missing digest, so that the log shows what was parsed. The areas
    // left at 0 could then win the search for the minimum, which is why the result below is used
    // only when bSucceeded holds.
    for (int i = 0; i < iCount; ++i) {
      const CSDigest& d = digests[i];
      log.PrintfToWide("K2hS| %04d, m_v3ddmmPos  = %s", i, AirwayLogVector(d.v3ddmmPos).c_str());
      log.PrintfToWide("B2Lp| %04d, m_v3ddNormal = %s", i, AirwayLogVector(d.v3ddNormal).c_str());
      log.PrintfToWide("I2PE| %04d, m_fmm2Area   = %f", i, static_cast<double>(d.fmm2Area));
      log.PrintfToWide("b2jY| %04d, BB = [%+.3f, %+.3f] x [%+.3f, %+.3f]", i, static_cast<double>(d.fmmBBUMin),
                       static_cast<double>(d.fmmBBUMax), static_cast<double>(d.fmmBBVMin), static_cast<double>(d.fmmBBVMax));
      areas.push_back(d.fmm2Area);
    }
    // One digest leaves no section between the first and the last: the single one is taken.
    const int iMin = iCount == 1 ? 0 : NarrowestSection(areas);
    if (bSucceeded && iMin >= 0) {
      const CSDigest& d = digests[iMin];
      log.PrintfToWide("a9Lv| Min %f : Pos = %s, Normal = %s", static_cast<double>(d.fmm2Area),
                       AirwayLogVector(d.v3ddmmPos).c_str(), AirwayLogVector(d.v3ddNormal).c_str());
      // Digest positions are in millimetres, while the document's start point is in voxels.
      const CVector3D<double> onPlane = AirwayFrame().VoxelsOf(d.v3ddmmPos);
      const C3DVectorD v3dfvoxPointOnMinPlane{onPlane.x, onPlane.y, onPlane.z};
      log.PrintfToWide("jKDa| v3dfvoxPointOnMinPlane = %s", AirwayLogPoint(v3dfvoxPointOnMinPlane).c_str());
      if (!bIsFromState) v3dfvoxPointInitial = v3dfvoxPointOnMinPlane;
    }
  }
  log.PrintfToWide("fXau| v3dfvoxPointInitial = %s", AirwayLogPoint(v3dfvoxPointInitial).c_str());

  const short asMode[2] = {static_cast<short>(std::strtol(proxynode::Value(node, "asMode0").c_str(), nullptr, 10)),
                           static_cast<short>(std::strtol(proxynode::Value(node, "asMode1").c_str(), nullptr, 10))};
  const bool bIsValidModes = std::strtol(proxynode::Value(node, "bIsValidModes").c_str(), nullptr, 10) != 0;
  log.PrintfToWide("kaO4| asMode = %d, %d", asMode[0], asMode[1]);
  log.PrintfToWide("kqOF| bIsValidModes = %d", bIsValidModes ? 1 : 0);
  log.PrintfToWide("Sh87| bSucceeded    = %d", bSucceeded ? 1 : 0);
  log.PrintfToWide("c87A| ulReturnValue = %d", static_cast<int>(ulReturnValue));
  if (!m_pDoc) return;
  // The marking tool is left on success and on failure alike.
  m_pDoc->SetToolMode(1, 0);
  if (ulReturnValue == 0 && bSucceeded) {
    // The volume is stored before the call so that OnAirwayMarked finds the new value in the
    // document. The modes are passed only when the event declares them valid; otherwise the
    // pointer is null, though the length is still 2.
    m_pDoc->m_fAirwayVolume = fmm3AirwayVolume;
    m_pDoc->OnAirwayMarked(v3dfvoxPointInitial, bIsValidModes ? asMode : nullptr, 2);
  } else {
    m_pDoc->OnAirwayMarkingFailed();
    m_pDoc->SetBusy(false);
  }
}

// Returns true whenever the library is loaded, whatever the engine answers. The marking flag is
// cleared before the command goes out, and the volume is reset before the views update, so that
// they do not draw with the old value.
bool CRenderingEngine::RemoveAirwayMarking() {
  if (!m_pLibrary) return false;
  CNode root = NewCommandNode("RemoveAirwayMarking");
  if (m_pDoc) m_pDoc->m_byAirwayMarking = 0;
  SendNode(root);  // the reply is not examined
  if (m_pDoc) {
    m_pDoc->m_fAirwayVolume = 0;
    m_pDoc->UpdateAllViews(nullptr, 0x1082C0FF, nullptr);
    m_pDoc->SetBusy(false);
  }
  return true;
}
