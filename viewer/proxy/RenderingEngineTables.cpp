// The look-up-table, automatic grey-adjustment and cumulative-frequency-table calls.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "viewer/proxy/LutForMarking.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// The largest number of levels SetLUT sends; a longer table is cut off at this length.
constexpr int kTablesLevelCount = 8000;

}  // namespace

// Packs colours and opacities into one binary block: n colours of four bytes, then n doubles, 12
// bytes a level. The node carries the level count, which the receiver needs to find where the
// doubles begin. Null tables are accepted and leave their part of the block zero.
void CRenderingEngine::SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize) {
  if (!m_pLibrary) return;
  // A negative size becomes 0 and sends an empty table. The clamped n, not iSize, is what the node
  // announces, so it agrees with the length of the block.
  const int n = std::clamp(iSize, 0, kTablesLevelCount);
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("rLyE| CRenderingEngine::SetLUT(prgbLUT, *pdAlpha = %f, iSize = %d)",
                   n > 0 && pdAlpha ? pdAlpha[0] : 0.0, iSize);
  // Colours 0x00BBGGRR become the bytes blue, green, red, 0.
  std::string table(static_cast<std::size_t>(n) * 12, '\0');
  for (int i = 0; i < n && prgbLUT; ++i) {
    // 0x00FF8000 is stored as FF, 80, 00, 00; the fourth byte keeps the zero from the string's
    // construction.
    const std::uint32_t rgb = prgbLUT[i];
    table[4 * i + 0] = static_cast<char>((rgb >> 16) & 0xFF);
    table[4 * i + 1] = static_cast<char>((rgb >> 8) & 0xFF);
    table[4 * i + 2] = static_cast<char>(rgb & 0xFF);
  }
  // The doubles start right after the colours: with 256 levels at byte 1024, ending at byte 3072.
  // They are copied as bytes because for an odd n that offset is not a multiple of eight.
  if (n > 0 && pdAlpha) std::memcpy(table.data() + 4 * n, pdAlpha, static_cast<std::size_t>(n) * sizeof(double));

  CNode root = NewCommandNode("SetLut");
  proxynode::AddValue(root, "iVersion", "1");
  proxynode::AddValue(root, "iTableSize", plat::FormatText("%d", n));
  CXmlBin request;
  request.SetNode(root);
  request.m_strData1 = table;
  log.PrintfToWide("Acgi| KWEL_Call(SetLut)");
  SendCommand("SetLut", request);  // the reply is not examined
}

// Sends the marking table of one segment in the layout SetLUT uses, colours first and doubles
// after, but with the fixed length kEntries. The node therefore names the marked level count and
// the segment and no table size.
void CRenderingEngine::SetLUTForMarking(const CLutForMarking& clutForMarking, int iSegment) {
  CSmartLog_ log(0);
  log.Printf(CSmartLog_::kMessagesOn, "");
  if (!m_pLibrary) {
    log.PrintfToWide("ZwYi| ");
    return;
  }
  log.PrintfToWide("rLyE| CRenderingEngine::SetLUTForMarking(clutForMarking, iSegment = %d)", iSegment);
  log.PrintfToWide("29Gh| iSize = %d", CLutForMarking::kEntries);
  CNode root = NewCommandNode("SetLUTForMarking");
  proxynode::AddValue(root, "iVersion", "1");
  proxynode::AddValue(root, "iLevelCountMarked", plat::FormatText("%d", clutForMarking.iLevelCountMarked));
  proxynode::AddValue(root, "iSegment", plat::FormatText("%d", iSegment));
  // Colours 0x00RRGGBB are already blue, green, red, 0 in little-endian order.
  std::string table(CLutForMarking::kEntries * 12, '\0');
  for (int i = 0; i < CLutForMarking::kEntries; ++i) {
    const std::uint32_t rgb = clutForMarking.m_rgb[i];
    // Taking the lowest byte first gives the same order on any processor: 0x00112233 becomes 33,
    // 22, 11, 00.
    for (int b = 0; b < 4; ++b) table[4 * i + b] = static_cast<char>((rgb >> (8 * b)) & 0xFF);
  }
  // Reads kEntries doubles, so m_dAlpha must hold at least that many.
  std::memcpy(table.data() + 4 * CLutForMarking::kEntries, clutForMarking.m_dAlpha.data(),
              CLutForMarking::kEntries * sizeof(double));
  CXmlBin request;
  request.SetNode(root);
  request.m_strData1 = table;
  log.PrintfToWide("Ac31| KWEL_Call(SetLUTForMarking)");
  SendCommand("SetLUTForMarking", request);  // the reply is not examined
}

// Asks the library for a grey window that suits the loaded data. Both references are written
// together at the very end, so after false the caller's centre and width are unchanged.
bool CRenderingEngine::GetAutoGrayScaleAdjustmentParams(double& fWindowCenter, double& fWindowWidth) {
  if (!m_pLibrary) return false;
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("hsYr| CRenderingEngine::GetAutoGrayScaleAdjustmentParams(fWindowCenter = %f, fWindowWidth = %f)",
                   fWindowCenter, fWindowWidth);
  // The settings are read from the user's registry on each call, so a changed value takes effect
  // with the next adjustment. Absent values fall back to method 4, pivot ratio 0.4, width ratio
  // 3.0 and threshold 0.005.
  const std::wstring strKey = L"SOFTWARE\\Halvex\\Orvella\\AutoAdjust\\Slice";
  const int iMethod = static_cast<int>(CRegistryEx(HKEY_CURRENT_USER, strKey).ReadDWord(L"iAutoGsMethod", 4));
  // The ratios are narrowed to float. Printed with %g's six digits, 0.4 still goes out as "0.4".
  const float fPivotRatio = static_cast<float>(CRegistryEx(HKEY_CURRENT_USER, strKey).GetDouble(L"fAutoGsPivotRatio", 0.4));
  const float fWidthRatio = static_cast<float>(CRegistryEx(HKEY_CURRENT_USER, strKey).GetDouble(L"fAutoGsWidthRatio", 3.0));
  const float fLowerThreshold = static_cast<float>(
      CRegistryEx(HKEY_CURRENT_USER, strKey).GetDouble(L"fAutoGsWindowLowerBoundaryThreshold", 0.005));

  CNode root = NewCommandNode("AutomaticGrayscaleAdjust");
  proxynode::AddValue(root, "iMethod", plat::FormatText("%d", iMethod));
  proxynode::AddValue(root, "fAutoGsPivotRatio", plat::FormatText("%g", static_cast<double>(fPivotRatio)));
  proxynode::AddValue(root, "fAutoGsWindowLowerBoundaryThreshold", plat::FormatText("%g", static_cast<double>(fLowerThreshold)));
  proxynode::AddValue(root, "fAutoGsWidthRatio", plat::FormatText("%g", static_cast<double>(fWidthRatio)));
  log.PrintfToWide("qs9W| KWEL_Call(AutomaticGrayscaleAdjust)");
  const CReply reply = SendNode(root);
  // A refusal (no volume, unknown instance) or an empty reply keeps the caller's window.
  if (!reply.Succeeded()) return false;
  const std::string strErrorString = reply.Value("strErrorString");
  // An empty error text counts as success, just like "OK"; another text is a failure even though
  // the call itself succeeded.
  if (!strErrorString.empty() && strErrorString != "OK") return false;
  const double dCenter = plat::ParseDouble(reply.Value("fWindowCenter"));
  const double dWidth = plat::ParseDouble(reply.Value("fWindowWidth"));
  // Written as a negated comparison so that NaN is refused along with zero and negative widths; a
  // test for dWidth <= 0 would let NaN through.
  if (!(dWidth > 0)) return false;
  fWindowCenter = dCenter;
  fWindowWidth = dWidth;
  log.PrintfToWide("iCQ4| fWindowCenter = %g", fWindowCenter);
  log.PrintfToWide("lNhO| fWindowWidth = %g", fWindowWidth);
  return true;
}

// Starts the job and returns without the table. The result comes later as an event, handled by
// OnMakeCumulativeFrequencyTableFinished.
void CRenderingEngine::GetCumulativeFrequencyTable() {
  if (!m_pLibrary) return;
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("cmyI| CRenderingEngine::GetCumulativeFrequencyTable()");
  log.PrintfToWide("ApHm| KWEL_Call(MakeCumulativeFrequencyTable)");
  const CReply reply = SendNode(NewCommandNode("MakeCumulativeFrequencyTable"));
  if (!reply.Succeeded()) {
    // No job: its event, which ends the load on the document's side, will not come.
    log.PrintfToWide("ApHn| MakeCumulativeFrequencyTable refused: %u", reply.ulReturnValue);
    if (m_pDoc) m_pDoc->SetBusy(false);
  }
}

// Unpacks the finished table, with the lowest and highest level in the node and the counts as raw
// 64-bit integers in m_strData1, and hands them to the document.
void CRenderingEngine::OnMakeCumulativeFrequencyTableFinished(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("BWeb| CRenderingEngine::OnMakeCumulativeFrequencyTableFinished(rxmlbin)");
  const CNode node = event.GetNode();
  // A missing or empty value gives level 0. The result is narrowed to short, so levels have to lie
  // between -32768 and 32767.
  auto level = [&](const char* name) {
    return static_cast<short>(std::strtol(node.GetCopyByPath(name).GetAttribute("value").GetValue().c_str(), nullptr, 10));
  };
  const short sMinLevel = level("sMinLevel");
  const short sMaxLevel = level("sMaxLevel");
  log.PrintfToWide("Q0en| sMinLevel = %d", sMinLevel);
  log.PrintfToWide("8XKD| sMaxLevel = %d", sMaxLevel);
  const std::string& data = event.m_strData1;
  const std::size_t nBytes = data.size();
  // Whole eight-byte entries are taken: 4096 bytes give 512 counts, and a remainder shorter than
  // eight bytes is not copied.
  std::vector<std::uint64_t> counts(nBytes / 8);
  // Copying gives the counts proper alignment, which the string's bytes need not have. The test
  // avoids handing memcpy the pointer of an empty vector, which may be null.
  if (!counts.empty()) std::memcpy(counts.data(), data.data(), counts.size() * 8);
  log.PrintfToWide("Ru0p| Cumulative Frequency Table Size %d", static_cast<int>(nBytes));
  // The size is passed in bytes, not in counts. The buffer is local and goes away when this method
  // returns, so the document must not keep the pointer.
  if (m_pDoc) m_pDoc->OnHistogramLoaded(counts.data(), nBytes, sMinLevel, sMaxLevel);
}
