// The slice render call and what the panorama call shares with it: the request form chosen from
// the document's dwNoCNode, the node value texts, the cross-section text, the pending-render
// bookkeeping and the decoding of a synchronous image.
#include <cstdlib>
#include <cstring>

#include "foundation/SmartLog.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// The library's result buffer of a synchronous slice: a reply never names more pixels than it.
constexpr long long kSyncSliceBufferBytes = 2097152;

// Four upper-case hexadecimal digits per UTF-16 unit.
std::string HexUtf16(const std::wstring& text) {
  // Fixed-width digits let the text be split again without separators: "A1" becomes "00410031". A
  // character outside the basic plane takes two units and so eight digits.
  std::string hex;
  for (char16_t unit : plat::ToUtf16(text)) hex += plat::FormatText("%04X", static_cast<unsigned>(unit));
  return hex;
}

// Text without leading digits, an empty one included, gives 0, which RenderSlice treats as no
// image.
long long SignedValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// True when at least one of bits 1 to 3 is set; bit 0 is left to RenderRavo. With 1 the slices go
// as nodes, with 2, 4 or 8 as records, and without a document as records.
bool CRenderingEngine::UsesRenderRecords() const {
  const DWORD dwNoCNode = m_pDoc ? m_pDoc->m_dwNoCNode : 15;
  return (dwNoCNode & 14) != 0;
}

// The bytes are UTF-16LE text and contain zero bytes, so they must be carried with their length
// and not as a C string.
std::string CRenderingEngine::CrossSectionBytes(const C3DSlicePlane& crossSection) {
  return plat::ToUtf16LEBytes(crossSection.WriteXML());
}

// Sends an already serialised record and decodes the answer. Callers look at bReceived before they
// use a value of the reply.
CRenderingEngine::CReply CRenderingEngine::SendRecord(const std::string& strCommand, const std::string& strRecord) {
  if (!m_pLibrary) return CReply();
  return DecodeReply(CallRavoE(m_pLibrary, strCommand, strRecord));
}

// Without a reply there is no thread id to wait for, so nothing is registered.
void CRenderingEngine::AwaitAsyncRender(const CReply& reply) {
  if (reply.bReceived) AwaitRenderResult(reply.Value("strThreadId"));
}

// Renders one slice along the same path as RenderRavo: supersede, build, send, then await or copy.
// Unlike there, a missing reply returns FALSE. TRUE still does not promise pixels, because a reply
// without a usable image leaves pImage as it was.
BOOL CRenderingEngine::RenderSlice(const C3DSlicePlane& crossSection, const wchar_t* lpszSender, BOOL bIsAsync,
                                   CArray2D<unsigned short>* pImage) {
  // A null sender is replaced by an empty text because it is printed with %ls in both log lines.
  const wchar_t* sender = lpszSender ? lpszSender : L"";
  const BOOL bHighRes = crossSection.bHighResolution;
  if (!m_pLibrary) {
    CSmartLog_ log(m_iLogChannel,
                   L"Cm4E| Error at CRenderingEngine::RenderSlice(crossSection=%ls, bIsHighRes=%d, lpszSender=%ls)",
                   crossSection.szUID.c_str(), bHighRes, sender);
    return FALSE;
  }
  CSmartLog_ log(m_iLogChannel, L"DXNA| CRenderingEngine::RenderSlice(crossSection=%ls, bIsHighRes=%d, lpszSender=%ls)",
                 crossSection.szUID.c_str(), bHighRes, sender);

  // Comes before the send, so that the id of the job started below is not yet in the map when
  // older jobs are cancelled.
  m_mapPendingRenders.Supersede(crossSection.szUID, bHighRes != 0,
                                [this](const std::string& strThreadId) { CancelJob(strThreadId); });

  const BYTE byAirwayMarking = m_pDoc ? m_pDoc->m_byAirwayMarking : 0;
  CReply reply;
  // Both branches carry the same slice: size, attitude, binning, thickness, imaging area,
  // interpolation type 1 and marking flag. A setting added to one has to be added to the other, or
  // the picture will depend on dwNoCNode.
  if (UsesRenderRecords()) {
    CRenderSliceParams params;
    params.m_bIsAsync = bIsAsync != 0;
    params.m_v3dNormal = {crossSection.vectNormal.x, crossSection.vectNormal.y, crossSection.vectNormal.z};
    params.m_v3dVertical = {crossSection.vectVertical.x, crossSection.vectVertical.y, crossSection.vectVertical.z};
    params.m_v3dCenter = {crossSection.vectCenter.x, crossSection.vectCenter.y, crossSection.vectCenter.z};
    params.m_iWidth = crossSection.iWidthPx;
    params.m_iHeight = crossSection.iHeightPx;
    params.m_uiBinning = static_cast<std::uint32_t>(crossSection.iBinning);
    params.m_dmmThickness = crossSection.fLayerThickness;
    params.m_dImagingAreaWidth = crossSection.fWidthVx;
    params.m_dImagingAreaHeight = crossSection.fHeightVx;
    params.m_iInterpolationType = 1;
    params.m_uiAddSliceMarking = byAirwayMarking ? 1 : 0;
    // The record carries the UID as code-page text, the node as hexadecimal UTF-16 from HexUtf16.
    // The cross-section text goes along in both.
    params.m_strUID = plat::WideToCodePage(crossSection.szUID, plat::CP_THREAD_ACP);
    params.m_strInstanceId = m_strRavoEngineInstanceId;
    params.m_strMetaData = CrossSectionBytes(crossSection);
    CSaveToString saver(1);
    params.Save(saver);
    reply = SendRecord("RenderSlice2", saver.GetString());
  } else {
    CNode node = NewCommandNode("RenderSlice");
    proxynode::SetValue(node, "bIsAsync", bIsAsync ? "1" : "0");
    proxynode::SetValue(node, "uiImageType", "4");
    proxynode::SetValue(node, "ImageSize/iWidth", plat::FormatText("%d", crossSection.iWidthPx));
    proxynode::SetValue(node, "ImageSize/iHeight", plat::FormatText("%d", crossSection.iHeightPx));
    proxynode::SetValue(node, "Attitude/v3ddNormal", proxynode::VectorText(crossSection.vectNormal));
    proxynode::SetValue(node, "Attitude/v3ddVertical", proxynode::VectorText(crossSection.vectVertical));
    proxynode::SetValue(node, "Attitude/v3ddImageCenter", proxynode::VectorText(crossSection.vectCenter));
    proxynode::SetValue(node, "Slice/uiBinning", plat::FormatText("%d", crossSection.iBinning));
    proxynode::SetValue(node, "Slice/dmmThickness", plat::FormatText("%g", crossSection.fLayerThickness));
    proxynode::SetValue(node, "Slice/dImagingAreaWidth", plat::FormatText("%g", crossSection.fWidthVx));
    proxynode::SetValue(node, "Slice/dImagingAreaHeight", plat::FormatText("%g", crossSection.fHeightVx));
    proxynode::SetValue(node, "Slice/iInterpolationType", "1");
    proxynode::SetValue(node, "uiAddSliceMarking", byAirwayMarking ? "1" : "0");
    proxynode::SetValue(node, "szUID", HexUtf16(crossSection.szUID));
    CXmlBin request;
    request.SetNode(node);
    request.m_strData2 = CrossSectionBytes(crossSection);
    reply = SendCommand("RenderSlice", request);
  }
  // An empty or unparsable reply names no job and no image.
  if (!reply.bReceived) {
    log.PrintfToWide("DXNB| No reply to RenderSlice.");
    return FALSE;
  }

  if (bIsAsync) {
    const std::string strThreadId = reply.Value("strThreadId");
    // High-resolution jobs are awaited but not entered as pending, the same rule as in RenderRavo.
    if (!bHighRes) m_mapPendingRenders.Add(crossSection.szUID, strThreadId);
    AwaitAsyncRender(reply);
    return TRUE;
  }
  // A synchronous caller may pass null to have the slice rendered without taking the pixels.
  if (!pImage) return TRUE;
  const long long llWidth = SignedValue(reply.Value("iWidth"));
  const long long llHeight = SignedValue(reply.Value("iHeight"));
  const long long llAddress = SignedValue(reply.Value("pucImage"));
  // Each pixel takes two bytes. An image of 1024 by 1024 needs exactly 2097152 bytes and passes;
  // 1025 by 1024 is refused, since copying it would read past the library's buffer.
  if (llAddress == 0 || llWidth <= 0 || llHeight <= 0 || llWidth * llHeight * 2 > kSyncSliceBufferBytes) {
    log.PrintfToWide("DXNC| No image in the reply: iWidth = %lld, iHeight = %lld, pucImage = %s", llWidth,
                     llHeight, llAddress == 0 ? "0" : "set");
    return TRUE;
  }
  // The upper bounds are inclusive, hence the minus one: a width of 512 gives columns 0 to 511.
  pImage->SetBoundsWithMode(0, static_cast<int>(llWidth) - 1, 0, static_cast<int>(llHeight) - 1, 0);
  // The library's buffer: read, never freed.
  std::memcpy(pImage->m_ptData, reinterpret_cast<const void*>(static_cast<std::intptr_t>(llAddress)),
              static_cast<std::size_t>(llWidth * llHeight * 2));
  return TRUE;
}
