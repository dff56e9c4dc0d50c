// The volume load call and the handling of its finished event: the request node with the filter
// settings and the initial-VOI template, the viewer's own parameter document in the third string,
// and the volume description, calibration and look-up tables taken from the event.
#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <string>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/proxy/DebugStream.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/VolumeInfo.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// The child at the slash-separated path; null when any step is missing.
const CNode* LoadFindPath(const CNode& root, const std::string& strPath) {
  // Each pass looks up one step among the children of the node found so far. For
  // "VolumeInfo/iXMin" the slash is at 10, so the first step is "VolumeInfo", the next search
  // starts at 11 and the second step is "iXMin". The result points into the tree under root, so it
  // must not be used after that tree is gone.
  const CNode* pNode = &root;
  std::size_t start = 0;
  // A path ending in a slash leaves start equal to the size. That is still a valid position for
  // substr and gives an empty last step, whereas a larger one would throw.
  while (pNode && start <= strPath.size()) {
    const std::size_t slash = strPath.find('/', start);
    const std::string step = strPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    pNode = pNode->FindChild(step);
    // The last step has no slash after it. Without this break, npos + 1 would wrap to 0 and the
    // walk would begin again with the first step, below the node just found.
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return pNode;
}

// The attribute "value" of the child at the path, or the default when the child is missing.
std::string LoadValue(const CNode& root, const std::string& strPath, const std::string& strDefault = "") {
  const CNode* pNode = LoadFindPath(root, strPath);
  // The default stands in for a missing child only. A child that is present with an empty value
  // returns the empty text, which LoadInt then reads as 0.
  return pNode ? pNode->GetAttribute("value").GetValue() : strDefault;
}

int LoadInt(const CNode& root, const std::string& strPath, const std::string& strDefault = "") {
  // Reading stops at the first character that is not part of a decimal integer, so "12.7" gives
  // 12. Text without leading digits gives 0, and so does a missing child when the caller names no
  // default.
  return static_cast<int>(std::strtol(LoadValue(root, strPath, strDefault).c_str(), nullptr, 10));
}

double LoadDouble(const CNode& root, const std::string& strPath, const std::string& strDefault = "") {
  return plat::ParseDouble(LoadValue(root, strPath, strDefault));
}

// The path in the ANSI code page (Shift_JIS) and, beside it as "strhexw" + name, as hexadecimal
// UTF-16 units.
void LoadAddPathValueSJis(CNode& parent, const std::string& strName, const std::wstring& strText) {
  // Code page 932 cannot represent every UTF-16 character. The hexadecimal twin keeps a path
  // intact that this conversion would alter, so the two values have to be sent together.
  proxynode::AddValue(parent, strName, plat::WideToCodePage(strText, 932));
  proxynode::AddValue(parent, CNode::kHexPrefix + strName, WStringToHexText(strText));
}

}  // namespace

// A true result means only that the library accepted the job; the volume itself is taken over
// later, in OnLoadVolumeFinished. The two early checks return false before anything is sent and
// change neither m_strLoadError nor the document. A refusal by the library stores its error text
// and runs the document's failure steps.
bool CRenderingEngine::LoadVolume(const wchar_t* lpszVolumePath, const wchar_t* lpszStatusID, double dWindowWidth,
                                  double dWindowCenter, const wchar_t* lpszUnformattedMetaData) {
  // A std::wstring must not be built from a null pointer, so null arguments become empty text
  // here. An empty path then goes through the PathExists test below like any other.
  const std::wstring strPath = lpszVolumePath ? lpszVolumePath : L"";
  const std::wstring strStatusID = lpszStatusID ? lpszStatusID : L"";
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("TBfT| CRenderingEngine::LoadVolume(lpszVolumePath = %s, lpszStatusID = %s)",
                   plat::ToUtf8(strPath).c_str(), plat::ToUtf8(strStatusID).c_str());
  if (!m_pLibrary) {
    log.PrintfToWide("vruD| m_pProxyRavo = 0x%p", static_cast<void*>(m_pLibrary));
    return false;
  }
  if (!plat::PathExists(strPath)) {
    log.PrintfToWide("5HDE| Could not open file %s", plat::ToUtf8(strPath).c_str());
    return false;
  }

  // The settings are copied, and default objects replace them when no document is attached, so the
  // node below is filled completely in both cases. The slice filter goes out under the plain names
  // and the other one under the names ending in "ForRavo".
  const CVolumeFilterSettings slice = m_pDoc ? m_pDoc->m_filterSlice : CVolumeFilterSettings();
  const CVolumeFilterSettings ravo = m_pDoc ? m_pDoc->m_filterRavo : CVolumeFilterSettings();
  const CVOITemplate voi = m_pDoc ? m_pDoc->m_voiInitial : CVOITemplate();
  CNode root = NewCommandNode("LoadVolume");
  LoadAddPathValueSJis(root, "strFullPathNameVolume", strPath);
  proxynode::AddValue(root, "strComments", "");
  proxynode::AddValue(root, "iFilterType", plat::FormatText("%d", slice.eFilter));
  proxynode::AddValue(root, "iBinning", plat::FormatText("%d", slice.iBinning));
  proxynode::AddValue(root, "iRadius", plat::FormatText("%d", slice.iMedian));
  proxynode::AddValue(root, "iFilterTypeForRavo", plat::FormatText("%d", ravo.eFilter));
  proxynode::AddValue(root, "iBinningForRavo", plat::FormatText("%d", ravo.iBinning));
  proxynode::AddValue(root, "iRadiusForRavo", plat::FormatText("%d", ravo.iMedian));
  // The template becomes a list with a single entry. Its index "0" and the iVOICount of "1"
  // written further down describe that one entry, so a second entry would need its own index and a
  // higher count.
  CNode entry("CVOI2");
  entry.Attribute("index").AssignValue("0");
  proxynode::AddValue(entry, "iOpacityCurveType", plat::FormatText("%d", voi.iOpacityCurveType));
  proxynode::AddValue(entry, "fOpacity", plat::FormatText("%g", static_cast<double>(voi.fOpacity)));
  proxynode::AddValue(entry, "fWindowSharpness", plat::FormatText("%g", static_cast<double>(voi.fWindowSharpness)));
  proxynode::AddValue(entry, "strhexwstrName", WStringToHexText(voi.strName));
  // Both colours have the same element name and are told apart by the attribute pos, 0 or 1. The
  // colour is written as an unsigned decimal number, so 0x0000FF goes out as "255".
  for (int pos = 0; pos < 2; ++pos) {
    CNode colour("dwColor");
    colour.Attribute("pos").AssignValue(plat::FormatText("%d", pos));
    colour.Attribute("value").AssignValue(plat::FormatText("%lu", static_cast<unsigned long>(voi.GetColour(pos))));
    entry.AddChild(colour);
  }
  // The reference points into root, so the entry and the count have to be added before root is
  // handed to the request. The path is spelled "InitialLUT" here, while the finished event is read
  // under "InitialLut".
  CNode& list = root.GetOrCreatePath("InitialLUT/CMultiVOI");
  list.AddChild(entry);
  proxynode::AddValue(list, "iVOICount", "1");

  CXmlBin request;
  request.SetNode(root);
  CXmlDocument parameters;
  parameters.AddElement(L"LoadVolumeParameters");
  // The elements that follow become children of LoadVolumeParameters. OnLoadVolumeFinished reads
  // them by paths such as "/LoadVolumeParameters/strStatusUID", so names and nesting must stay the
  // same in both methods.
  parameters.IntoElement();
  parameters.AddElement(L"strStatusUID", strStatusID.c_str());
  // "%g" keeps six significant digits: 2500.5 travels unchanged, while 1234567 would come back as
  // 1.23457e+06.
  parameters.AddElement(L"dWindowWidth", plat::FormatText(L"%g", dWindowWidth).c_str());
  parameters.AddElement(L"dWindowCenter", plat::FormatText(L"%g", dWindowCenter).c_str());
  // Null metadata leaves the element out. The reading side then falls back to its default, an
  // empty text, so null and empty look alike after the round trip.
  if (lpszUnformattedMetaData) parameters.AddElement(L"strUnformattedMetaData", lpszUnformattedMetaData);
  const std::wstring& strParameters = parameters.GetText();
  if (!strParameters.empty()) request.m_strData2 = plat::ToUtf16LEBytes(strParameters);

  log.PrintfToWide("BcYi| KWEL_Call(LoadVolume)");
  const CReply reply = SendCommand("LoadVolume", request);
  // Cleared for each request that was sent, so after an accepted one no text from an earlier
  // failure remains.
  m_strLoadError.clear();
  if (!reply.Succeeded()) {
    m_strLoadError = reply.Value("strErrorString");
    // Refused (no job queued): no finished event will come, so the failure path runs now.
    log.PrintfToWide("BcYj| LoadVolume refused: %u", reply.ulReturnValue);
    // These are the same three document calls that OnLoadVolumeFinished makes for a failed load.
    // Without them a refused load would leave the document busy, since no event follows to end
    // that state.
    if (m_pDoc) {
      m_pDoc->AbandonCurrentCTTaskData();
      m_pDoc->UpdateAllViews(nullptr, 0x70, nullptr);
      m_pDoc->SetBusy(false);
    }
    return false;
  }
  return true;
}

// Takes the result of a load in a fixed order: drop the old task data, test the return value, read
// the volume description, settle the Hounsfield reliability, unpack the viewer's own parameters,
// choose the look-up table, write back the binnings, and finally pass everything to
// OnVolumeLoaded. Without a document there is nobody to receive the result and the event is
// dropped.
void CRenderingEngine::OnLoadVolumeFinished(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("c6K0| CRenderingEngine::OnLoadVolumeFinished(rxmlbin)");
  if (!m_pDoc) return;
  m_pDoc->AbandonCurrentCTTaskData();
  // Reset before the event is read, so that a failed load, or an event without lower bounds,
  // cannot leave the bounds of the previous volume in place.
  m_optSliceLowerBounds.reset();
  CVolumeInfo info;
  const CNode node = event.GetNode();
  // A missing ulReturnValue reads as empty text and therefore as 0, which takes the success path.
  const unsigned long ulReturnValue = std::strtoul(LoadValue(node, "ulReturnValue").c_str(), nullptr, 10);
  log.PrintfToWide("TD2m| ulReturnValue = %d", static_cast<int>(ulReturnValue));
  m_strLoadError = ulReturnValue != 0 ? LoadValue(node, "strErrorString") : std::string();
  if (ulReturnValue != 0) {
    m_pDoc->UpdateAllViews(nullptr, 0x70, nullptr);
    m_pDoc->SetBusy(false);  // no frequency table follows to end it
    return;
  }

  const bool bBinningChanged = LoadInt(node, "VolumeInfo/bBinningChanged") != 0;
  log.PrintfToWide("Odvw| bBinningChanged       = %d", bBinningChanged ? 1 : 0);
  const int iBinning = LoadInt(node, "VolumeInfo/iBinning");
  log.PrintfToWide("z7Yi| iBinningForSlice      = %d", iBinning);
  info.m_iBinning = iBinning;
  const int iBinningForRavo = LoadInt(node, "VolumeInfo/iBinningForRavo");
  log.PrintfToWide("m9dt| iBinningForRavo       = %d", iBinningForRavo);
  // The lengths arrive as integers but are kept in fields that the log lines cast back to int. A
  // length missing from the event becomes 0.
  info.m_dXLen = LoadInt(node, "VolumeInfo/iXLen");
  info.m_dYLen = LoadInt(node, "VolumeInfo/iYLen");
  info.m_dZLen = LoadInt(node, "VolumeInfo/iZLen");
  log.PrintfToWide("wXzy| iXLen                 = %d", static_cast<int>(info.m_dXLen));
  log.PrintfToWide("gZkL| iYLen                 = %d", static_cast<int>(info.m_dYLen));
  log.PrintfToWide("7QQt| iZLen                 = %d", static_cast<int>(info.m_dZLen));
  // The bounds are set only when all three children exist. LoadInt turns a missing child into 0,
  // which could not be told from a real bound of 0, so presence has to be tested separately and
  // the optional stays empty otherwise.
  if (LoadFindPath(node, "VolumeInfo/iXMin") && LoadFindPath(node, "VolumeInfo/iYMin") &&
      LoadFindPath(node, "VolumeInfo/iZMin")) {
    m_optSliceLowerBounds = CVector3D<double>(LoadInt(node, "VolumeInfo/iXMin"), LoadInt(node, "VolumeInfo/iYMin"),
                                              LoadInt(node, "VolumeInfo/iZMin"));
    log.PrintfToWide("7QQu| iXMin, iYMin, iZMin  = %d, %d, %d", static_cast<int>(m_optSliceLowerBounds->x),
                     static_cast<int>(m_optSliceLowerBounds->y), static_cast<int>(m_optSliceLowerBounds->z));
  }
  info.m_dOriginalXLen = LoadInt(node, "VolumeInfo/iOriginalXLen");
  info.m_dOriginalYLen = LoadInt(node, "VolumeInfo/iOriginalYLen");
  info.m_dOriginalZLen = LoadInt(node, "VolumeInfo/iOriginalZLen");
  log.PrintfToWide("qVzz| iOriginalXLen         = %d", static_cast<int>(info.m_dOriginalXLen));
  log.PrintfToWide("si9f| iOriginalYLen         = %d", static_cast<int>(info.m_dOriginalYLen));
  log.PrintfToWide("8XtR| iOriginalZLen         = %d", static_cast<int>(info.m_dOriginalZLen));
  info.m_dVoxelSizeX = LoadDouble(node, "VolumeInfo/dVoxelSizeX");
  info.m_dVoxelSizeY = LoadDouble(node, "VolumeInfo/dVoxelSizeY");
  info.m_dVoxelSizeZ = LoadDouble(node, "VolumeInfo/dVoxelSizeZ");
  log.PrintfToWide("Vxty| dGridSizeX            = %f", info.m_dVoxelSizeX);
  log.PrintfToWide("XX67| dGridSizeY            = %f", info.m_dVoxelSizeY);
  log.PrintfToWide("31vx| dGridSizeZ            = %f", info.m_dVoxelSizeZ);
  info.m_dInitialAngleInDegree = LoadDouble(node, "VolumeInfo/dInitialAngleInDegree");
  log.PrintfToWide("0pHb| dInitialAngleInDegree = %+.2f", info.m_dInitialAngleInDegree);
  // 45 applies only when the event has no such element; a value of 0 sent by the library is kept.
  info.m_dAntiAliasingAngleInDegree = LoadDouble(node, "VolumeInfo/fAntiAliasingAngleInDegree", "45");
  log.PrintfToWide("38rA| fAntiAliasingAngleInDegree  = %f", info.m_dAntiAliasingAngleInDegree);
  info.m_dF2SSlope = LoadDouble(node, "VolumeInfo/fF2SSlope");
  info.m_dF2SIntercept = LoadDouble(node, "VolumeInfo/fF2SIntercept");
  log.PrintfToWide("Grph| fF2SSlope           = %f", info.m_dF2SSlope);
  log.PrintfToWide("AcPl| fF2SIntercept       = %f", info.m_dF2SIntercept);
  // Slope 1 and intercept 0 describe the identity line, so without calibration in the event a
  // value of 120 stays 1 * 120 + 0 = 120.
  const double dHUSlope = LoadDouble(node, "VolumeInfo/fS2HuSlope", "1");
  const double dHUIntercept = LoadDouble(node, "VolumeInfo/fS2HuIntercept", "0");
  log.PrintfToWide("APds| fS2HuSlope          = %f", dHUSlope);
  log.PrintfToWide("fSNR| fS2HuIntercept      = %f", dHUIntercept);
  const int bIsReliableHuValue = LoadInt(node, "VolumeInfo/bIsReliableHuValue", "0");
  // The default -1 marks a grade that was not sent. A grade of 0 or more wins over the flag: grade
  // 1 with flag 1 gives 1. Without a grade the flag decides between the two ends, so flag 1 gives
  // 2 and flag 0 gives 0.
  const int iHuValueReliability = LoadInt(node, "VolumeInfo/iHuValueReliability", "-1");
  log.PrintfToWide("UeSP| bIsReliableHuValue  = %d", bIsReliableHuValue);
  log.PrintfToWide("3K02| iHuValueReliability = %d", iHuValueReliability);
  // A missing modality counts as "CT" and so not as tomosynthesis; only the exact text "TS" sets
  // the flag.
  info.m_bIsTomosynthesis = LoadValue(node, "DataType/strModality", "CT") == "TS";
  log.PrintfToWide("gwKB| m_bIsTomosynthesis = %s", info.m_bIsTomosynthesis ? "true" : "false");
  info.m_strReconstructionFilterId = LoadValue(node, "VolumeInfo/strReconstructionFilterId");
  info.m_strVolumeFilterId = LoadValue(node, "VolumeInfo/strVolumeFilterId");
  info.m_strAcquisitionModeId = LoadValue(node, "VolumeInfo/strAcquisitionModeId");
  log.PrintfToWide("zpBT| strReconstructionFilterId = %s", info.m_strReconstructionFilterId.c_str());
  log.PrintfToWide("eiVQ| strVolumeFilterId         = %s", info.m_strVolumeFilterId.c_str());
  log.PrintfToWide("nH3o| strAcquisitionModeId      = %s", info.m_strAcquisitionModeId.c_str());

  // Hounsfield reliability: 0 no unit, 1 "--", 2 "HU".
  int iHUReliability = iHuValueReliability >= 0 ? iHuValueReliability : (bIsReliableHuValue != 0 ? 2 : 0);
  {
    // A registry value of 0 or more replaces the reliability found above, and the default -1 means
    // no override. The upper end is capped, so 7 acts as 2, while 0 forces the lowest grade.
    const CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug");
    const int iDebug = key.ReadInt(L"iHUReliability", -1);
    if (iDebug > -1) {
      const int iOriginal = iHUReliability;
      iHUReliability = std::min(iDebug, 2);
      log.PrintfToWide("***Using debugging value of HU Reliability. Original Value = %d, Debug Value = %d***", iOriginal,
                       iHUReliability);
    }
  }

  // The viewer's parameter document, back unchanged in the third string.
  std::wstring strStatusID, strMetaData;
  // Both stay at -1 when the event's third string is empty or does not hold the expected document,
  // and OnVolumeLoaded then receives -1 for the window.
  double dWindowWidth = -1.0, dWindowCenter = -1.0;
  {
    // The string holds UTF-16LE bytes, two for each unit. Dividing and multiplying by 2 drops an
    // odd last byte: 7 bytes become 6, which is three units.
    const std::string& bytes = event.m_strData2;
    CXmlDocument parameters;
    if (!bytes.empty() && parameters.SetText(plat::FromUtf16LEBytes(bytes.data(), bytes.size() / 2 * 2)) &&
        parameters.FindElement(L"/LoadVolumeParameters")) {
      strStatusID = parameters.GetValue(L"/LoadVolumeParameters/strStatusUID", L"");
      dWindowWidth = plat::ParseDouble(parameters.GetValue(L"/LoadVolumeParameters/dWindowWidth", L""));
      dWindowCenter = plat::ParseDouble(parameters.GetValue(L"/LoadVolumeParameters/dWindowCenter", L""));
      strMetaData = parameters.GetValue(L"/LoadVolumeParameters/strUnformattedMetaData", L"");
      log.PrintfToWide("zpQT| dwWindowWidth %g", dWindowWidth);
      log.PrintfToWide("a366| dwWindowCenter %g", dWindowCenter);
    }
  }

  // The initial look-up table: adopted only by a document without volumes of interest.
  const CNode* pInitialLut = LoadFindPath(node, "InitialLut/CMultiVOI");
  // The node is turned into text once, and that text serves both the document and the debug
  // stream. It is empty when the event carries no table.
  const std::string strInitialLut = pInitialLut ? pInitialLut->WriteXmlString() : std::string();
  bool bInitialLutAdopted = false;
  // A document that already has volumes of interest keeps its own table and passes it to the
  // engine instead. The flag follows the count alone: a document without volumes counts as having
  // adopted the table even when the event brought none and m_strInitialLut becomes empty.
  if (m_pDoc->m_nVOICount == 0) {
    m_pDoc->m_strInitialLut = plat::CodePageToWide(strInitialLut, 932);
    bInitialLutAdopted = true;
  } else {
    m_pDoc->SendMarkingLUTToEngine();
  }
  m_pDoc->UpdateRavoLUTForMarking();
  if (!strInitialLut.empty()) {
    qvxk::debug::CDbgOut dbgOut(new qvxk::debug::Cdbg_streambuff);
    dbgOut << plat::CodePageToWide(strInitialLut, 932);
  }

  // Binnings the library had to raise are written back (warned about when the user wants it).
  const bool bRavoChanged = iBinningForRavo != m_pDoc->m_filterRavo.iBinning;
  // The comparison with the document's settings decides whether anything is written back; the
  // event's own bBinningChanged is only logged.
  const bool bSliceChanged = iBinning != m_pDoc->m_filterSlice.iBinning;
  if (bRavoChanged || bSliceChanged) {
    const std::wstring strSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
    // A missing registry value reads as 0, so the warning appears only when the user's settings
    // hold a nonzero value. The binnings are written back with or without it.
    if (CRegistryEx(HKEY_CURRENT_USER, strSettings).ReadDWord(L"bShowBinningChangedWarning", 0) != 0) {
      // At most one warning is shown. If both binnings changed, say 1 to 2 for each, only the Ravo
      // pair is reported.
      const bool bDontShowAgain =
          bRavoChanged ? m_pDoc->ShowBinningChangedWarning(m_pDoc->m_filterRavo.iBinning, iBinningForRavo)
                       : m_pDoc->ShowBinningChangedWarning(m_pDoc->m_filterSlice.iBinning, iBinning);
      if (bDontShowAgain) CRegistryEx(HKEY_CURRENT_USER, strSettings, 1).WriteInt(L"bShowBinningChangedWarning", 0);
    }
    // This must follow the warning, which shows the old settings next to the new values. The two
    // document members are then filled from the filter settings rather than from the event, so
    // they agree with whatever SetBinning stored.
    m_pDoc->m_filterRavo.SetBinning(iBinningForRavo);
    m_pDoc->m_filterSlice.SetBinning(iBinning);
    m_pDoc->m_iRavoBinning = m_pDoc->m_filterRavo.iBinning;
    m_pDoc->m_iSliceBinning = m_pDoc->m_filterSlice.iBinning;
  }

  // Called last, when the document's initial table and binnings already belong to the new volume.
  m_pDoc->OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability, dWindowWidth,
                         dWindowCenter, true, bInitialLutAdopted);
}
