// CNexaInterface: the reconstruction-parameter request and the reader of its reply, the
// reconstruct order and the new HU calibration. Replies are outside input: numbers that do not
// parse (or are not finite) read as 0 before the limits apply.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/core/ZRKDData.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/ObjectCollection.h"

namespace {

constexpr const char* kChannel = "Orvella";

// Together with FromHostText this forms the border between wide text in the viewer and byte
// strings at the host. Both directions use the thread's ANSI code page, so text goes back and
// forth unchanged only as far as that code page has its characters.
std::string ToHostText(const std::wstring& text) { return plat::WideToCodePage(text, plat::CP_THREAD_ACP); }
std::wstring FromHostText(const std::string& text) { return plat::CodePageToWide(text, plat::CP_THREAD_ACP); }

// Wraps a request node in a CXmlBin and returns its serialized text, the form in which requests
// are handed to CallHost. Replies come back in the same container and are unpacked with
// LoadFromText.
std::string EventRecord(const CNode& node) {
  CXmlBin bin;
  bin.SetNode(node);
  return bin.SaveToString();
}

// Decimal integer as atoi reads it (blanks, sign, digits), saturated at the type's limits.
template <class Int>
Int ParseInteger(const std::wstring& text) {
  // After leading blanks and at most one sign, reading stops at the first character that is not a
  // digit. "12.7" therefore gives 12, "+-5" gives 0, and so do empty text and plain words; the
  // caller cannot tell these from a real 0.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool bNegative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) bNegative = text[i++] == L'-';
  // One more than the largest value, which is also the magnitude of the smallest one: 2147483648
  // for a 32-bit type. Capping the running value there after each digit keeps a long run of digits
  // from wrapping around in the 32-bit case.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + 1;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text[i] - L'0'), kLimit);
  // The smallest value is returned directly because its magnitude does not fit the type as a
  // positive number. For 32 bits, "-2147483648" takes that branch, while "-7" is cast to 7 and
  // negated.
  if (bNegative) return value >= kLimit ? std::numeric_limits<Int>::min() : static_cast<Int>(-static_cast<Int>(value));
  return value >= kLimit ? std::numeric_limits<Int>::max() : static_cast<Int>(value);
}

// Infinities and NaN must be stopped here because the limits applied later work by comparison. NaN
// compares false with everything, so std::clamp would hand it through into the record unchanged.
double ParseNumber(const std::wstring& text) {
  const double value = plat::ParseDouble(text);
  return std::isfinite(value) ? value : 0.0;
}

// The parsed reply; null when it is not a well-formed document with a root element (an empty
// reply is none).
std::unique_ptr<CXmlDocument> ParseReply(const std::string& strXml) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(FromHostText(strXml));
  if (!pDoc || !pDoc->IsValidDocument()) return nullptr;
  // The cursor goes back to the top before the search, so that the test for a root element does
  // not depend on where loading left it. Afterwards the cursor stands on that element, which is
  // harmless since CReader sets the position itself before each search.
  pDoc->SetPosition(0, 0, 0);
  if (!pDoc->FindElement(nullptr)) return nullptr;
  return pDoc;
}

// Window width and level of the XYZ views' density conversion, and whether its slope falls.
struct CWindow {
  int iWidth = 0;
  int iLevel = 0;
  bool bNegative = false;
};
// Width and level are in the units of the displayed density. Both reconstruct and reslice orders
// convert them back through the volume's F2S slope and intercept before sending. When no
// "XYZImageFilters" entry exists the result stays at width 0, level 0 and a slope that does not
// fall.
CWindow XYZWindow(const CSellanDoc& doc) {
  CWindow window;
  if (const CImageFilters* pFilters = doc.m_imageFilterCollection.Lookup(L"XYZImageFilters")) {
    window.iWidth = pFilters->m_densityConversion.GetWindowWidth();
    window.iLevel = pFilters->m_densityConversion.GetWindowLevel();
    window.bNegative = pFilters->m_densityConversion.fSlope < 0;
  }
  return window;
}

// Cursor walks over the parsed reply.
class CReader {
 public:
  // Holds a reference only, so the parsed document must outlive the reader. Elements are named by
  // integer positions, with 0 meaning "none". The document has a single cursor which Find and
  // Attribute both move, so loops keep positions rather than rely on the cursor.
  explicit CReader(CXmlDocument& doc) : m_doc(doc) {}
  // The first element of the name below parent (0: the top level), or after `after` when given.
  int Find(int parent, const wchar_t* name, int after = 0) {
    // With `after` given, the parent plays no part in the search: the cursor is put on that
    // element and the search goes on from there. Feeding each hit back in as `after` is how the
    // loops below visit elements of one name.
    if (after) m_doc.SetPosition(0, after, 0);
    else m_doc.SetPosition(parent, 0, 0);
    return m_doc.FindElement(name) ? m_doc.GetCurrentPos() : 0;
  }
  std::wstring Attribute(int pos, const wchar_t* name) {
    // Position 0 gives empty text, so the result of a failed Find can be passed straight in
    // without a test.
    if (!pos) return {};
    m_doc.SetPosition(0, pos, 0);
    return m_doc.GetAttribute(pos, name);
  }
  std::wstring Value(int pos) { return Attribute(pos, L"value"); }
  // The value of the first of the names found below parent.
  std::optional<std::wstring> FirstValue(int parent, std::initializer_list<const wchar_t*> names) {
    // The order of the names decides, not the order in the document. An element that is present
    // but has an empty value still ends the search; only when none of the names is found does the
    // caller get nullopt.
    for (const wchar_t* name : names)
      if (const int pos = Find(parent, name)) return Value(pos);
    return std::nullopt;
  }
  CXmlDocument& Doc() { return m_doc; }

 private:
  CXmlDocument& m_doc;
};

// Values read one after the other, each search starting after the element found before.
class CSequence {
 public:
  CSequence(CReader& reader, int parent) : m_reader(reader), m_parent(parent) {}
  // Only a hit moves the starting point. If the document holds A and C, asking for A, B, C yields
  // A, nothing, C. If it holds C before A, asking for A and then C misses C. Calls must therefore
  // follow the order of the elements in the reply.
  std::optional<std::wstring> Next(const wchar_t* name) {
    // Parent 0 stands for a missing element. Without this test Find would take it as the top level
    // and search there instead.
    if (!m_parent) return std::nullopt;
    const int pos = m_reader.Find(m_parent, name, m_after);
    if (!pos) return std::nullopt;
    m_after = pos;
    return m_reader.Value(pos);
  }

 private:
  CReader& m_reader;
  int m_parent;
  int m_after = 0;
};

// Only a positive number counts as set: "1" and "2" give TRUE, while "0", "-1" and the word
// "true", which has no leading digits, give FALSE.
BOOL Flag(const std::wstring& text) { return ParseInteger<std::int32_t>(text) > 0 ? TRUE : FALSE; }

// The searches share one CSequence, so the order of these lines is part of the format and must not
// be rearranged freely. A missing element leaves its field as the preceding Clear of the record
// set it.
void ReadMiscConstants(CReader& reader, int misc, int bZoom, CZRKDData& record, CSmartLog_& log) {
  CSequence values(reader, misc);
  if (auto v = values.Next(L"bIsQ385")) record.m_bIsV380 = Flag(*v);
  if (auto v = values.Next(L"strAdFolderPath")) record.m_strAdFolderPath = *v;
  if (auto v = values.Next(L"strCtFolderPath")) record.m_strCtFolderPath = *v;
  if (auto v = values.Next(L"bEnableFovExtension")) record.m_bEnableFovExtension = Flag(*v);
  if (auto v = values.Next(L"dHorizontalShiftInMm")) record.m_dHorizontalShiftInMm = ParseNumber(*v);
  // Stays 0 when the reply has no diameter, which the calculation of the initial diameter at the
  // end of the function relies on having a defined value for.
  double dFovDiameter = 0;
  if (auto v = values.Next(L"dmmFovDiameterRootVolume")) record.m_dmmFovDiameterRootVolume = dFovDiameter = ParseNumber(*v);
  if (auto v = values.Next(L"dmmFovHeightRootVolume")) record.m_dmmFovHeightRootVolume = ParseNumber(*v);
  if (auto v = values.Next(L"dmmDefaultVoxelSize")) record.m_dmmDefaultVoxelSize = ParseNumber(*v);
  // A hit still moves the sequence forward, so the centre values that follow are searched after
  // this element.
  values.Next(L"bIsZoom");  // sought, not used
  if (auto v = values.Next(L"dmmDefaultXCenter")) record.m_dmmDefaultXCenter = ParseNumber(*v);
  if (auto v = values.Next(L"dmmDefaultYCenter")) record.m_dmmDefaultYCenter = ParseNumber(*v);
  if (auto v = values.Next(L"dmmDefaultZCenter")) record.m_dmmDefaultZCenter = ParseNumber(*v);
  if (auto v = values.Next(L"i64VolumeHeapSize")) {
    const std::int64_t i64 = ParseInteger<std::int64_t>(*v);
    log.LogFormatLineW(L"zA1i| Zoom(%d) i64VolumeHeapSize = %lld", bZoom, static_cast<long long>(i64));
    record.m_i64VolumeHeapSize = i64;
    log.LogFormatLineW(L"HHd7| Zoom(%d) Value stored as %lld", bZoom, static_cast<long long>(record.m_i64VolumeHeapSize));
  }
  if (auto v = values.Next(L"bEnableAdvancedFeatures")) record.m_bEnableAdvancedFeatures = Flag(*v);
  log.LogFormatLineW(L"7iCu| Setting initial FOV diameter: %g", record.m_dmmFovDiameterRootVolume);
  // The initial diameter is at most the root volume's and at least one voxel. With a voxel size of
  // 0.1, a received 80 stays 80 and a received 0.05 becomes 0.1. Without a diameter in the reply
  // the inner minimum is at most 0, so a positive voxel size wins. This runs before the parameter
  // sets are read, so it uses the voxel size the record has at that point.
  record.m_dmmFovDiameter = std::max(record.GetVoxelSize(), std::min(record.m_dmmFovDiameterRootVolume, dFovDiameter));
}

// Fills the lists of choices: filter keywords with their ids, voxel sizes, and volume filter
// parameters. The nested walks can share the reader because each outer loop resumes from its saved
// position, not from the cursor left behind by the inner one.
void ReadOfferedSets(CReader& reader, int set, CZRKDData& record, const CVolumeInfo& volume, CSmartLog_& log) {
  if (const int filters = reader.Find(set, L"Filters"))
    for (int keyword = reader.Find(filters, L"Keyword"); keyword; keyword = reader.Find(filters, L"Keyword", keyword))
      record.AddVolumeFilterParamSet(reader.Value(keyword), reader.Attribute(keyword, L"id"));
  if (const int voxel = reader.Find(set, L"Voxel")) {
    for (int element = reader.Find(voxel, L"VOXEL_PARAMETERS"); element;
         element = reader.Find(voxel, L"VOXEL_PARAMETERS", element)) {
      VoxelSizeChoice choice;
      // A size given directly wins over a pixel count, and the first of X, Y and Z that is present
      // stands for all three. The label turns millimetres into micrometres: 0.125 becomes
      // "125.00um".
      if (auto size = reader.FirstValue(element, {L"dXPixelSizeForVolume", L"dYPixelSizeForVolume", L"dZPixelSizeForVolume"})) {
        choice.fVoxelSize = static_cast<float>(ParseNumber(*size));
        choice.strText = plat::FormatText(L"%.2fum", static_cast<double>(choice.fVoxelSize) * 1000);
      } else if (auto count = reader.FirstValue(element, {L"iXPixelCountForVolume", L"iYPixelCountForVolume"})) {
        const int n = ParseInteger<std::int32_t>(*count);
        // Skips this entry only; the remaining voxel elements are still read. Text without a
        // number reads as 0 and is dropped here too.
        if (n <= 0) continue;  // the size divides by it
        // The size comes from the current volume's width in whole millimetres divided by the
        // count. With 256 voxels of 0.2 mm the width is 51.2, cut to 51; a count of 512 then gives
        // 51 / 512 = 0.0996 mm, labelled "99.61um (512voxel)".
        const double dExtent = std::trunc(volume.m_dVoxelSizeX * volume.m_dXLen);
        choice.fVoxelSize = static_cast<float>(dExtent / n);
        choice.strText = plat::FormatText(L"%.2fum (%dvoxel)", static_cast<double>(choice.fVoxelSize) * 1000, n);
      } else {
        continue;
      }
      // The element's own markup is kept next to the derived size and label, since those two do
      // not hold everything the element may contain.
      choice.strXmlElement = reader.Doc().GetElementMarkup(element);
      record.AddVoxelSize(std::move(choice));
    }
  }
  // Each child of each VOLUME_FILTER is added as a parameter of its own. Passing a null name to
  // Find matches any element, so the children may have any tag.
  if (const int filters = reader.Find(set, L"VolumeFilter")) {
    for (int filter = reader.Find(filters, L"VOLUME_FILTER"); filter; filter = reader.Find(filters, L"VOLUME_FILTER", filter))
      for (int child = reader.Find(filter, nullptr); child; child = reader.Find(filter, nullptr, child)) {
        const std::wstring param = reader.Doc().GetElementContent(child);
        log.LogFormatLineW(L"PQSA| strVolumeFilterParam = %ls", param.c_str());
        record.AddVolumeFilterParamToSet(param);
      }
  }
}

// Applies the settings that are in force, as opposed to the choices on offer. Only the first
// Keyword, VOXEL_PARAMETERS, SLICE_PARAMETERS and VOLUME_FILTER are looked at, and a group that is
// missing leaves the record as it is.
void ReadCurrentSet(CReader& reader, int set, CZRKDData& record, CSmartLog_& log) {
  if (const int filters = reader.Find(set, L"Filters"))
    if (const int keyword = reader.Find(filters, L"Keyword")) record.SelectVolumeFilterParamSet(reader.Value(keyword));
  if (const int voxel = reader.Find(set, L"Voxel"))
    if (const int element = reader.Find(voxel, L"VOXEL_PARAMETERS"))
      if (auto size = reader.FirstValue(element, {L"dXPixelSizeForVolume", L"dYPixelSizeForVolume", L"dZPixelSizeForVolume"}))
        record.SetVoxelSize(ParseNumber(*size));
  if (const int slice = reader.Find(set, L"Slice"))
    if (const int element = reader.Find(slice, L"SLICE_PARAMETERS")) {
      // Held to 1..99, so "0" and unreadable text both become 1 and "250" becomes 99. The
      // thickness below follows the same rule.
      if (auto v = reader.FirstValue(element, {L"iSliceInterval"}))
        record.m_iSliceInterval = std::clamp(ParseInteger<std::int32_t>(*v), 1, 99);
      if (auto v = reader.FirstValue(element, {L"iSliceThickness"}))
        record.m_iSliceThickness = std::clamp(ParseInteger<std::int32_t>(*v), 1, 99);
    }
  if (const int filters = reader.Find(set, L"VolumeFilter"))
    if (const int filter = reader.Find(filters, L"VOLUME_FILTER")) {
      // Collects the ids of the filter's children into one text joined by "+": children with the
      // ids A and B give "A+B". The same joined form is written as the name attribute when a
      // reconstruction is ordered.
      std::wstring strIds;
      for (int child = reader.Find(filter, nullptr); child; child = reader.Find(filter, nullptr, child))
        strIds += (strIds.empty() ? L"" : L"+") + reader.Attribute(child, L"id");
      record.SetCurrentVolumeFilterParams(strIds);
    }
  // The element sits inside another of the same name, and the order to reconstruct writes the same
  // double nesting. If either level is missing, inner is 0 and each of the Next calls below
  // returns nothing.
  const int outer = reader.Find(set, L"DATA_SPECIFIC_PARAMETERS");
  const int inner = outer ? reader.Find(outer, L"DATA_SPECIFIC_PARAMETERS") : 0;
  CSequence values(reader, inner);
  if (auto v = values.Next(L"bForce1Pi")) {
    record.m_bForce1Pi = Flag(*v);
    log.LogFormatLineW(L"5ehl| bForce1Pi = %d", ParseInteger<std::int32_t>(*v));
  }
  if (auto v = values.Next(L"dReconstructionAngleOffsetDegree")) {
    // The value is logged as received and only then limited, so the log can show 200 where the
    // record holds 180. The anti-alias shift and the bottom magnification are logged the same way.
    log.LogFormatLineW(L"TD9I| dReconstructionAngleOffsetDegree = %f", ParseNumber(*v));
    record.m_dReconstructionAngleOffsetDegree = std::clamp(ParseNumber(*v), 0.0, 180.0);
  }
  if (auto v = values.Next(L"dAntiAliasShiftDegree")) {
    log.LogFormatLineW(L"4I65| dAntiAliasShiftDegree = %f", ParseNumber(*v));
    record.m_dAntiAliasShiftDegree = std::clamp(ParseNumber(*v), 0.0, 360.0);
  }
  if (auto v = values.Next(L"bAutoHorizontalShift")) {
    record.m_bAutoHorizontalShift = Flag(*v);
    log.LogFormatLineW(L"ANVn| bAutoHorizontalShift = %d", ParseInteger<std::int32_t>(*v));
  }
  // Replaces the shift that ReadMiscConstants may have stored, because the constants are read
  // before any parameter set.
  if (auto v = values.Next(L"dHorizontalShiftInMm")) {
    record.m_dHorizontalShiftInMm = ParseNumber(*v);
    log.LogFormatLineW(L"bS40| dHorizontalShiftInMm = %f", record.m_dHorizontalShiftInMm);
  }
  if (auto v = values.Next(L"bExtendBottom")) {
    record.m_bExtendBottom = Flag(*v);
    log.LogFormatLineW(L"lq7D| bExtendBottom = %d", ParseInteger<std::int32_t>(*v));
  }
  if (auto v = values.Next(L"dExtendBottomMagfact")) {
    log.LogFormatLineW(L"cm2H| dExtendBottomMagfact = %f", ParseNumber(*v));
    // The factor has a lower limit only: "0.5" and unreadable text become 1, "1.5" stays as it is.
    record.m_dExtendBottomMagfact = std::max(1.0, ParseNumber(*v));
  }
  if (auto v = values.Next(L"iInitialAngleFor1PiReconstructionInDegree")) {
    log.LogFormatLineW(L"1Dc9| iInitialAngleFor1PiReconstructionInDegree = %f", ParseNumber(*v));
    record.SetiInitialAngleFor1PiReconstructionInDegree(ParseNumber(*v));
  }
}

// Fifteen decimals and an explicit sign on each component, so 0.5 is written as
// "+0.500000000000000". Used for the axes sent to the host, where rounding would tilt the
// rotation; LogVector has the shorter form for the log.
std::string VectorText(const C3DVectorD& v) {
  return plat::FormatText("%+.15f,%+.15f,%+.15f", v.x, v.y, v.z);
}
std::wstring LogVector(const C3DVectorD& v) { return plat::FormatText(L"%+f, %+f, %+f", v.x, v.y, v.z); }

// A node parsed from stored node XML; nullopt when it does not parse.
std::optional<CNode> ParseNode(const std::string& text) {
  std::istringstream in(text);
  CNode node(in);
  if (node.GetParseResult() != 0) return std::nullopt;
  return node;
}

// Creates the missing nodes along the path and writes the value attribute of the last one. The
// type of the argument picks the overload, so a literal -1 is written as an integer and -1.0 as a
// double.
void SetValue(CNode& node, const std::string& path, int value) {
  node.GetOrCreatePath(path).Attribute("value").SetInt(value);
}
void SetValue(CNode& node, const std::string& path, double value) {
  node.GetOrCreatePath(path).Attribute("value").SetDouble(value);
}

}  // namespace

// --- reconstruction parameters ----------------------------------------------------------------

int CNexaInterface::FireRecontructionParameterRequest(int bZoomParameters) {
  // Returns 1 only when the record was filled from a reply. Stand-alone mode, a missing document,
  // an error reported by the host and an unreadable reply all give 0.
  if (m_bStandAlone || !m_pDocument) return 0;
  CSmartLog_ log(kChannel, L"Ib99| FireRecontructionParameterRequest(bZoomParameters = %d)", bZoomParameters);
  CNode node("GetReconstructionParameters");
  node.Attribute("value").AssignValue(bZoomParameters ? "ZoomReconstructionParameterSettings"
                                                      : "ReconstructionParameterSettings");
  const std::string strReply = CallHost("OnKwelEvent", EventRecord(node));
  // Errors are shown to the user and end the request before any parsing, so the record keeps its
  // earlier content in that case.
  if (ParseAndDisplayErrors(strReply) != 0) return 0;
  CXmlBin bin;
  if (!bin.LoadFromText(strReply)) return 0;  // no record: nothing to read
  return ParseReconstructionParameters(bin.m_strData0, bZoomParameters) ? 1 : 0;
}

// Picks the zoom or the ordinary record of the document and the current global volume, then hands
// over to the overload that does the reading.
bool CNexaInterface::ParseReconstructionParameters(const std::string& strXml, int bZoomParameters) {
  if (!m_pDocument) return false;
  return ParseReconstructionParameters(strXml, bZoomParameters, m_pDocument->GetZRKDData(bZoomParameters ? TRUE : FALSE),
                                       ViewerGlobals().volume);
}

// Works only on the record and volume passed in, not on the document or the globals. The zoom flag
// is used here for log lines alone; what is read depends on the reply.
bool CNexaInterface::ParseReconstructionParameters(const std::string& strXml, int bZoomParameters, CZRKDData& rRecord,
                                                   const CVolumeInfo& volume) {
  CSmartLog_ log(kChannel, L"YUhp| CNexaInterface::ParseReconstructionParameters(bZoomParameters(%d))", bZoomParameters);
  const std::unique_ptr<CXmlDocument> pDoc = ParseReply(strXml);
  if (!pDoc) return false;
  CReader reader(*pDoc);
  // Cleared only once the reply has parsed, so malformed text leaves the old record intact. A
  // well-formed reply without the expected elements does clear it and then returns false.
  rRecord.Clear();
  const int root = reader.Find(0, L"CCommonXmlMethodReturnValue");
  int params = root ? reader.Find(root, L"GetParameters_ReconstructVolume") : 0;
  // The zoom element is tried only if the ordinary one is missing, and whichever is found is
  // accepted regardless of bZoomParameters.
  if (root && !params) params = reader.Find(root, L"GetParameters_ZoomReconstructVolume");
  if (!params) return false;
  // Must come before the sets: a shift in the current set is meant to replace the one read here.
  if (const int misc = reader.Find(params, L"CMiscConstants")) ReadMiscConstants(reader, misc, bZoomParameters, rRecord, log);
  for (int set = reader.Find(params, L"CCtReconstructionParameterSets"); set;
       set = reader.Find(params, L"CCtReconstructionParameterSets", set)) {
    // Sets are handled in the order of the reply, by their type attribute: "Digest_Sets" holds the
    // choices on offer, "Digest_Set" the current settings. Other types are passed over.
    const std::wstring type = reader.Attribute(set, L"type");
    if (type == L"Digest_Sets") ReadOfferedSets(reader, set, rRecord, volume, log);
    else if (type == L"Digest_Set") ReadCurrentSet(reader, set, rRecord, log);
  }
  // If the filter that made the loaded volume is among those on offer, it gets an extra entry and
  // becomes the selection, replacing the one from the current set. An id F2 appears as "[This
  // Volume] F2". This has to follow the loop, which fills the list of ids being searched.
  const std::wstring strFilterId = FromHostText(volume.m_strReconstructionFilterId);
  if (!strFilterId.empty() &&
      std::find(rRecord.m_astrFilterId.begin(), rRecord.m_astrFilterId.end(), strFilterId) != rRecord.m_astrFilterId.end()) {
    const std::wstring strDesc = L"[This Volume] " + strFilterId;
    rRecord.AddVolumeFilterParamSet(strDesc, strFilterId);
    rRecord.SelectVolumeFilterParamSet(strDesc);
  }
  // The volume's own filters replace those from the current set, so this too has to run after the
  // loop.
  if (!volume.m_strVolumeFilterId.empty()) rRecord.SetCurrentVolumeFilterParams(FromHostText(volume.m_strVolumeFilterId));
  return true;
}

// --- reconstruct order ------------------------------------------------------------------------

BOOL CNexaInterface::FireReconstructVolumeRequest(BOOL bZoomParameters, const C3DVectorD& v3dfmmPOI,
                                                  const CAttitude& rattitude, BOOL bResetWWWL) {
  // FALSE means that nothing was sent. Past this point the function returns TRUE whatever the host
  // answers, so TRUE says that the order went out, not that it was accepted.
  if (m_bStandAlone || !m_pDocument) return FALSE;
  CSmartLog_ log(kChannel,
                 L"FireReconstructVolumeRequest(bZoomParameters = %d, v3dfmmPOI = (%ls), rattitude, bResetWWWL = %d)",
                 bZoomParameters, plat::FormatText(L"%+.3f, %+.3f, %+.3f", v3dfmmPOI.x, v3dfmmPOI.y, v3dfmmPOI.z).c_str(),
                 bResetWWWL);
  const CZRKDData& record = m_pDocument->GetZRKDData(bZoomParameters ? TRUE : FALSE);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  CNode root(bZoomParameters ? "ZoomReconstructVolume" : "ReconstructVolume");

  CNode& set = root.GetOrCreatePath("CCtReconstructionParameterSet");
  set.Attribute("type").AssignValue("Digest_Set");
  set.GetOrCreatePath("Filters/Keyword").Attribute("value").AssignValue(ToHostText(record.m_strCurrentFilterDesc));
  CNode& voxel = set.GetOrCreatePath("Voxel");
  // The stored voxel XML is parsed back into a node and added as a child. If it does not parse,
  // the Voxel element goes out without it and the order continues.
  if (auto element = ParseNode(ToHostText(record.GetVoxelSizeXml()))) voxel.AddChild(*element);
  SetValue(set, "Slice/SLICE_PARAMETERS/iSliceInterval", record.m_iSliceInterval);
  SetValue(set, "Slice/SLICE_PARAMETERS/iSliceThickness", record.m_iSliceThickness);
  CNode& filters = set.GetOrCreatePath("VolumeFilter");
  // The same ids are joined twice with different separators: ids F1 and F2 give the name "F1+F2"
  // and the strFilterIds value "F1|F2". Filters that do not parse are left out of both texts and
  // of the child nodes.
  std::string strName, strIds;
  for (const std::string& text : record.m_vecCurrentVolumeFilterParams) {
    auto filter = ParseNode(text);
    if (!filter) continue;
    const std::string id = filter->GetAttribute("id").GetValue();
    strName += (strName.empty() ? "" : "+") + id;
    strIds += (strIds.empty() ? "" : "|") + id;
    filters.AddChild(*filter);
  }
  if (!record.m_vecCurrentVolumeFilterParams.empty()) {
    filters.Attribute("name").AssignValue(strName);
    filters.GetOrCreatePath("strFilterIds").Attribute("value").AssignValue(strIds);
  }
  CNode& specific = set.GetOrCreatePath("DATA_SPECIFIC_PARAMETERS/DATA_SPECIFIC_PARAMETERS");
  specific.Attribute("name").AssignValue("");
  SetValue(specific, "bForce1Pi", record.m_bForce1Pi ? 1 : 0);
  SetValue(specific, "iInitialAngleFor1PiReconstructionInDegree", record.m_iInitialAngleFor1PiReconstructionInDegree);
  SetValue(specific, "dReconstructionAngleOffsetDegree", record.m_dReconstructionAngleOffsetDegree);
  SetValue(specific, "dAntiAliasShiftDegree", record.m_dAntiAliasShiftDegree);
  SetValue(specific, "bAutoHorizontalShift", record.m_bAutoHorizontalShift ? 1 : 0);
  SetValue(specific, "dHorizontalShiftInMm", record.m_dHorizontalShiftInMm);
  SetValue(specific, "bExtendBottom", record.m_bExtendBottom ? 1 : 0);
  SetValue(specific, "dExtendBottomMagfact", record.m_dExtendBottomMagfact);

  if (bZoomParameters) {
    // The point is converted with the attitude as the user sees it, before the copy below is
    // turned. It goes through VoxelToCuboidMm, so it is taken as voxel coordinates although the
    // parameter's name says millimetres.
    const C3DVectorD cursor = CSellanDoc::VoxelToCuboidMm(v3dfmmPOI, rattitude);
    CAttitude turned(rattitude);
    // Takes out the volume's initial angle, converted from degrees to radians: 90 degrees gives a
    // turn of -1.5708. Only the copy is turned, so rattitude still supplies the flips further
    // down.
    turned.RotateAboutVolumeZ(-volume.m_dInitialAngleInDegree * std::numbers::pi / 180.0);
    const C3DVectorD parent(record.m_dmmDefaultXCenter, record.m_dmmDefaultYCenter, record.m_dmmDefaultZCenter);
    // The dot products express the parent volume's centre along the turned axes. With a right axis
    // of (0, 1, 0) and a centre of (10, 20, 30), the x component becomes 20.
    const C3DVectorD parentCuboid(turned.v3dright.Dot(parent), turned.v3dup.Dot(parent), turned.v3dfore.Dot(parent));
    log.LogFormatLineW(L"v3dfvxPOI                = %ls", LogVector(v3dfmmPOI).c_str());
    log.LogFormatLineW(L"v3dfmmcuboidPoi          = %ls", LogVector(cursor).c_str());
    log.LogFormatLineW(L"v3dfmmParentVolumeCenter       = %ls", LogVector(parent).c_str());
    log.LogFormatLineW(L"v3dfmmcuboidParentVolumeCenter = %ls", LogVector(parentCuboid).c_str());
    const auto [iWidth, iLevel, bNegative] = XYZWindow(*m_pDocument);
    const double dSlope = volume.m_dF2SSlope;
    const double dFovRadius = record.m_dmmFovDiameter * 0.5;

    CNode& zoom = root.GetOrCreatePath("CZoomParameters");
    SetValue(zoom, "dmmParentSlicePixelSize", record.m_dmmDefaultVoxelSize);
    zoom.GetOrCreatePath("strParentVolumeId").Attribute("value").AssignValue(ToHostText(m_pDocument->GetVolumeID()));
    // Half the voxel count times the voxel size: 512 voxels of 0.125 mm give a radius of 32 mm.
    SetValue(zoom, "dmmParentVolumeRadius", volume.m_dXLen * 0.5 * volume.m_dVoxelSizeZ);
    zoom.GetOrCreatePath("RotationHistory/v3ddX").Attribute("value").AssignValue(VectorText(turned.v3dright));
    zoom.GetOrCreatePath("RotationHistory/v3ddY").Attribute("value").AssignValue(VectorText(turned.v3dup));
    zoom.GetOrCreatePath("RotationHistory/v3ddZ").Attribute("value").AssignValue(VectorText(turned.v3dfore));
    // The parent centre goes out here in its own coordinates, not projected on the turned axes.
    // The projected form is used only for the zoom centre further down.
    SetValue(zoom, "dmmXCenter", parent.x);
    SetValue(zoom, "dmmYCenter", parent.y);
    SetValue(zoom, "dmmZCenter", parent.z);
    SetValue(zoom, "dmmXCursor", cursor.x);
    SetValue(zoom, "dmmYCursor", cursor.y);
    SetValue(zoom, "dmmZCursor", cursor.z);
    SetValue(zoom, "dmmFovRadius", dFovRadius);
    SetValue(zoom, "dmmVoxelSize", record.GetVoxelSize());

    CNode& params = root.GetOrCreatePath("ZOOM_RECONSTRUCTION_PARAMETERS");
    // From and to are the same, so the order asks for a single voxel size.
    SetValue(params, "dVoxelSizeFrom", record.GetVoxelSize());
    SetValue(params, "dVoxelSizeTo", record.GetVoxelSize());
    SetValue(params, "dFovRadius", dFovRadius);
    // The cursor is an offset in the turned frame, so the centre of the zoom is the projected
    // parent centre plus that offset: 5 + 20 = 25. Adding the unprojected centre would mix two
    // coordinate frames.
    SetValue(params, "dXCenter", cursor.x + parentCuboid.x);
    SetValue(params, "dYCenter", cursor.y + parentCuboid.y);
    SetValue(params, "dZCenter", cursor.z + parentCuboid.z);
    SetValue(params, "iSliceInterval", record.m_iSliceInterval);
    SetValue(params, "iSliceThickness", record.m_iSliceThickness);
    SetValue(params, "iSliceMeanRange", 8);
    params.GetOrCreatePath("strRotationHistory").Attribute("value").AssignValue("");
    params.Attribute("value").SetInt(1);

    CNode& slice = root.GetOrCreatePath("SliceParameters");
    // A width is a difference, so it is only divided by the slope, while the centre also needs the
    // intercept removed. With slope 2 and intercept -1000, width 4000 becomes 2000 and level 1000
    // becomes (1000 + 1000) / 2 = 1000. On a reset, -1 replaces the width; the centre is sent
    // either way.
    SetValue(slice, "dWindowWidth", bResetWWWL ? -1.0 : iWidth / dSlope);
    SetValue(slice, "dWindowCenter", (iLevel - volume.m_dF2SIntercept) / dSlope);
    SetValue(slice, "bNegative", bNegative ? 1 : 0);
  }
  SetValue(root, "bZFlip", rattitude.bZFlipped ? 1 : 0);
  SetValue(root, "bXFlip", rattitude.bXFlipped ? 1 : 0);

  log.LogFormatLineW(L"%ls", FromHostText(root.WriteXmlString()).c_str());
  ParseAndDisplayErrors(CallHost("OnKwelEvent", EventRecord(root)));
  return TRUE;
}

// --- HU calibration ---------------------------------------------------------------------------

std::wstring CNexaInterface::FireSaveV2HuCoefficients(const std::wstring& lpszCTTaskID, const std::wstring& lpszVolumeID,
                                                      double dS2HuSlope, double dS2HuIntercept, BOOL bReset) {
  // Empty text is returned when stand-alone, without a document, when the host reports an error,
  // and when the reply names no new volume. The caller cannot tell these cases apart from the
  // result.
  CSmartLog_ log(kChannel, L"3CK4| CNexaInterface::FireSaveV2HuCoefficients()");
  log.LogFormatLineW(L"Pred| lpszCTTaskID   = %ls", lpszCTTaskID.c_str());
  log.LogFormatLineW(L"DhUR| lpszVolumeID   = %ls", lpszVolumeID.c_str());
  log.LogFormatLineW(L"Lcf3| dS2HuSlope     = %+g", dS2HuSlope);
  log.LogFormatLineW(L"tUii| dS2HuIntercept = %+g", dS2HuIntercept);
  log.LogFormatLineW(L"uwuZ| bReset         = %d", bReset ? 1 : 0);
  if (m_bStandAlone || !m_pDocument) return {};
  const CVolumeInfo& volume = ViewerGlobals().volume;
  // Chains two linear steps, stored value to S and S to HU, into one. With an S-to-HU slope of 2
  // and intercept of 100, and a stored-to-S slope of 0.5 and intercept of -1000, the result is
  // slope 1 and intercept -1900. A stored 3000 gives S = 500, and both ways lead to 1100 HU.
  const double dV2HuSlope = dS2HuSlope * volume.m_dF2SSlope;
  const double dV2HuIntercept = dS2HuSlope * volume.m_dF2SIntercept + dS2HuIntercept;
  log.LogFormatLineW(L"M4r1| dV2HuSlope     = %+g", dV2HuSlope);
  log.LogFormatLineW(L"zUI4| dV2HuIntercept = %+g", dV2HuIntercept);

  const CAttitude& attitude = m_pDocument->GetAttitude(1);
  CNode node("SaveV2HuCoefficients");
  node.GetOrCreatePath("strCTTaskID").Attribute("value").AssignValue(ToHostText(lpszCTTaskID));
  node.GetOrCreatePath("strVolumeID").Attribute("value").AssignValue(ToHostText(lpszVolumeID));
  // Written as fixed text with 15 decimals rather than through SetValue, which fixes the number of
  // digits that reach the host for both coefficients.
  node.GetOrCreatePath("dUserV2HuSlope").Attribute("value").AssignValue(plat::FormatText("%.15f", dV2HuSlope));
  node.GetOrCreatePath("dUserV2HuIntercept").Attribute("value").AssignValue(plat::FormatText("%.15f", dV2HuIntercept));
  SetValue(node, "bReset", bReset ? 1 : 0);
  SetValue(node, "SliceParameters/dWindowWidth", -1);
  SetValue(node, "SliceParameters/dWindowCenter", 0);
  SetValue(node, "bZFlip", attitude.bZFlipped ? 1 : 0);
  SetValue(node, "bXFlip", attitude.bXFlipped ? 1 : 0);
  SetValue(node, "SliceParameters/dSliceThickness", m_pDocument->m_xyzImageData.GetThickness());

  const std::string strReply = CallHost("OnKwelEvent", EventRecord(node));
  if (ParseAndDisplayErrors(strReply) != 0) return {};
  CXmlBin bin;
  bin.LoadFromText(strReply);
  // Kept in a local variable because pId points into it; searching a temporary would leave the
  // pointer dangling after the statement.
  const CNode reply = bin.GetNode();
  const CNode* pId = reply.FindChild("strNewVolumeId");
  const std::wstring strNewVolumeId = pId ? FromHostText(pId->GetAttribute("value").GetValue()) : std::wstring();
  log.LogFormatLineW(L"2VPf| strNewVolumeId = %ls", strNewVolumeId.c_str());
  return strNewVolumeId;
}

// --- reslice parameters and orders ------------------------------------------------------------

namespace {

// Candidates over more index steps than this are refused (the loop would run for ages).
constexpr std::int64_t kMaxResliceCandidates = 10000;

// The holder is created on first use and returned by reference, so the setter can replace its
// content. It is shared by all CNexaInterface objects, not kept per instance.
std::function<double()>& DicomRangeMultiplierSource() {
  static std::function<double()> source;
  return source;
}

// One candidate range: dmmDefault, dmmPitch, iIndexMin, iIndexMax one after the other; the default
// as the record's value when it is among the candidates.
void ReadCandidates(CReader& reader, int element, std::set<double>& values, const std::function<void(double)>& setDefault,
                    CSmartLog_& log) {
  // The four elements must stand in the reply in the order in which they are asked for here. A
  // missing one reads as 0, as if its value were empty.
  CSequence sequence(reader, element);
  const double dDefault = ParseNumber(sequence.Next(L"dmmDefault").value_or(L""));
  const double dPitch = ParseNumber(sequence.Next(L"dmmPitch").value_or(L""));
  const std::int32_t iMin = ParseInteger<std::int32_t>(sequence.Next(L"iIndexMin").value_or(L""));
  const std::int32_t iMax = ParseInteger<std::int32_t>(sequence.Next(L"iIndexMax").value_or(L""));
  // Computed in 64 bits because the difference of two 32-bit indices may not fit in 32: the full
  // range gives 4294967296 steps. If the maximum lies below the minimum the count is 0 or less,
  // the limit is not hit, and the loop adds nothing.
  const std::int64_t count = static_cast<std::int64_t>(iMax) - iMin + 1;
  if (count > kMaxResliceCandidates) {
    log.LogFormatLineErrorW(L"Reslice candidates %d..%d refused: more than %lld", iMin, iMax,
                            static_cast<long long>(kMaxResliceCandidates));
  } else {
    // The 64-bit counter can step past the largest 32-bit index, so the loop ends even when iMax
    // is that index. A pitch of 0.125 with indices 1 to 4 gives 0.125, 0.25, 0.375 and 0.5.
    for (std::int64_t i = iMin; i <= iMax; ++i) {
      const double value = static_cast<double>(i) * dPitch;
      if (!CSeriesData::HasValue(values, value)) values.insert(value);
    }
  }
  // Called last, so the candidates are already in the set when the setter looks at the default. It
  // is also called when the range was refused.
  setDefault(dDefault);
}

// Whole numbers with a sign, at least three characters wide: 12.6 appears as "+13" and 5 as " +5".
// Fit for the log only, as the decimals are lost.
std::wstring PointText(const C3DVectorD& v) { return plat::FormatText(L"%+3.f, %+3.f, %+3.f", v.x, v.y, v.z); }

}  // namespace

// Replaces the earlier source. The source is called anew for each DICOM reslice order, and passing
// an empty function brings back the multiplier of 1.
void CNexaInterface::SetDicomRangeMultiplierSource(std::function<double()> source) {
  DicomRangeMultiplierSource() = std::move(source);
}

int CNexaInterface::FireResliceParameterRequest() {
  if (m_bStandAlone || !m_pDocument) return 0;
  CSmartLog_ log(kChannel, L"FireResliceParameterRequest()");
  const std::string strReply = CallHost("OnKwelEvent", EventRecord(CNode("GetResliceParameters")));
  if (ParseAndDisplayErrors(strReply) != 0) return 0;
  CXmlBin bin;
  if (!bin.LoadFromText(strReply)) return 0;  // no record: nothing to read
  return ParseResliceParameters(bin.m_strData0) ? 1 : 0;
}

bool CNexaInterface::ParseResliceParameters(const std::string& strXml) {
  return m_pDocument && ParseResliceParameters(strXml, m_pDocument->GetZRKDResliceData());
}

// Returns false only if the text is not a well-formed document, and the record is then left
// untouched. A well-formed reply without slice candidates counts as read: the record is reset and
// the result is true.
bool CNexaInterface::ParseResliceParameters(const std::string& strXml, CZRKDResliceData& rRecord) {
  CSmartLog_ log(kChannel, L"CNexaInterface::ParseResliceParameters");
  const std::unique_ptr<CXmlDocument> pDoc = ParseReply(strXml);
  if (!pDoc) return false;
  CReader reader(*pDoc);
  rRecord.Reset();
  const int root = reader.Find(0, L"CCommonXmlMethodReturnValue");
  const int slice = root ? reader.Find(root, L"GetParameters_SliceVolume") : 0;
  const int level = slice ? reader.Find(slice, L"SliceParametersCandidate") : 0;
  if (!level) return true;
  if (const int thickness = reader.Find(level, L"Thickness"))
    ReadCandidates(reader, thickness, rRecord.m_setThicknesses, [&](double d) { rRecord.SetThickness(d); }, log);
  if (const int interval = reader.Find(level, L"OutputInterval"))
    ReadCandidates(reader, interval, rRecord.m_setIntervals, [&](double d) { rRecord.SetInterval(d); }, log);
  if (const int mean = reader.Find(level, L"Mean"))
    if (const int pitch = reader.Find(mean, L"dmmMeanPitch")) rRecord.SetPitch(ParseNumber(reader.Value(pitch)));
  return true;
}

// The attitude is passed by value, so taking out the initial angle does not reach the caller. The
// order is sent as one series, not for DICOM, written to disk and untrimmed, with the series' own
// interval used both for slicing and for the host.
void CNexaInterface::FireResliceVolumeRequest(const std::wstring& strVolumeID, CAttitude attitude,
                                              const CSeriesData& series) {
  if (m_bStandAlone) return;
  attitude.RotateAboutVolumeZ(-ViewerGlobals().volume.m_dInitialAngleInDegree * std::numbers::pi / 180.0);
  InsiderFireResliceVolumeRequest(strVolumeID, attitude, series.m_dInterval, series.m_dThickness, series.m_dPitch, 0, 1,
                                  1, {series}, series.m_dInterval, 0);
}

// Builds one slice text per axis that has a data object, then sends them as separate series or as
// one. The text is either the bare axis letter or the letter with a list of positions, such as
// "X[-8,+0,+8]".
void CNexaInterface::FireResliceVolumeForDICOMRequest(const std::wstring& lpszVolumeID, CAttitude attitudeVolume,
                                                      const C3DVectorD& v3DdmmPOIworld, double dmmInterval,
                                                      double dmmThickness, double dmmPitch, int bSaveToHDD,
                                                      int bExportAsOneSeries, double dmmMaxFOV, CSeriesData* pDataX,
                                                      CSeriesData* pDataY, CSeriesData* pDataZ, int bTrim) {
  CSmartLog_ log(kChannel, L"hDVQ| CNexaInterface::FireResliceVolumeForDICOMRequest()");
  if (m_bStandAlone || (!pDataX && !pDataY && !pDataZ)) return;
  log.LogFormatLineW(L"R3ry| lpszVolumeID   = %ls", lpszVolumeID.c_str());
  log.LogFormatLineW(L"iXqX| attitudeVolume = %ls", attitudeVolume.GetXML(true).c_str());
  log.LogFormatLineW(L"hdW9| v3DdmmPOIworld = %ls", PointText(v3DdmmPOIworld).c_str());
  log.LogFormatLineW(L"SGWG| dmmInterval    = %f", dmmInterval);
  log.LogFormatLineW(L"vXB6| dmmThickness   = %f", dmmThickness);
  log.LogFormatLineW(L"zddk| dmmPitch       = %f", dmmPitch);
  log.LogFormatLineW(L"y8OH| bSaveToHDD     = %d", bSaveToHDD);
  log.LogFormatLineW(L"hd2H| bExportAsOneSeries     = %d", bExportAsOneSeries);
  log.LogFormatLineW(L"Wves| pDataX         = 0X%p", static_cast<void*>(pDataX));
  log.LogFormatLineW(L"Hwfc| pDataY         = 0X%p", static_cast<void*>(pDataY));
  log.LogFormatLineW(L"0M61| pDataZ         = 0X%p", static_cast<void*>(pDataZ));

  const CVolumeInfo& volume = ViewerGlobals().volume;
  attitudeVolume.RotateAboutVolumeZ(-volume.m_dInitialAngleInDegree * std::numbers::pi / 180.0);
  // The voxel size before binning: 0.25 mm at a binning of 2 gives 0.125 mm, hence 8 voxels per
  // millimetre below. Raising the binning to at least 1 keeps a value of 0 from dividing.
  const double dBinnedVoxel = volume.m_dVoxelSizeZ / std::max(volume.m_iBinning, 1);
  const double dVoxelPermm = 1.0 / dBinnedVoxel;
  const C3DVectorD half(std::fabs(volume.m_dOriginalXLen * 0.5), std::fabs(volume.m_dOriginalYLen * 0.5),
                        std::fabs(volume.m_dOriginalZLen * 0.5));
  log.LogFormatLineW(L"pgDl| v3DdvxVolumeDimensions (Half Value) = %ls", PointText(half).c_str());
  const auto& source = DicomRangeMultiplierSource();
  const double dMultiplier = source ? source() : 1.0;
  log.LogFormatLineW(L"qx4x| dFovMultiplier = %f", dMultiplier);
  // Starts as the requested interval and is shared by all axes. A single axis with positions of
  // its own switches it to the unbinned voxel size for the whole order.
  double dSliceInterval = dmmInterval;
  const double dLargest = std::max({volume.m_dXLen, volume.m_dYLen, volume.m_dZLen}) * volume.m_dVoxelSizeZ;

  struct Axis {
    const wchar_t* letter;
    CSeriesData* pData;
    double dCenter;
    C3DVectorD vector;
  };
  const Axis axes[] = {{L"X", pDataX, v3DdmmPOIworld.x, attitudeVolume.v3dright},
                       {L"Y", pDataY, v3DdmmPOIworld.y, attitudeVolume.v3dup},
                       {L"Z", pDataZ, v3DdmmPOIworld.z, attitudeVolume.v3dfore}};
  std::vector<CSeriesData> list;
  std::wstring strCombined;
  for (const Axis& axis : axes) {
    if (!axis.pData) continue;
    std::wstring strSeries;
    // A count of 0 means no chosen positions, so the letter alone goes out and the requested
    // interval stays in use for this axis.
    if (axis.pData->m_iCount == 0) {
      strSeries = axis.letter;
    } else {
      double dCenter = axis.dCenter;
      double dWidth = dmmMaxFOV;
      // The field of view equals the volume's longest edge, within a small tolerance for floating
      // point, when it has not been narrowed. Only then is the range fitted to the series.
      if (std::fabs(dLargest - dmmMaxFOV) < 1e-6) dWidth = axis.pData->FitRange(dCenter, dWidth, FALSE);
      log.LogFormatLineW(L"jsP2| dmmMaxFOV = %f", dmmMaxFOV);
      log.LogFormatLineW(L"HkzR| dCenter = %f", dCenter);
      log.LogFormatLineW(L"Z7wU| dWidth = %f", dWidth);
      log.LogFormatLineW(L"Hpxt| dVoxelPermm = %f", dVoxelPermm);
      std::vector<std::int32_t> indices;
      if (axis.pData->GetPixelPositions(indices, dCenter, dVoxelPermm) > 0) {
        strSeries = std::wstring(axis.letter) + L"[";
        for (const std::int32_t n : indices) {
          // A position counts voxels along the axis, so scaling the axis vector by it gives a
          // point relative to the volume's centre. It is kept if each coordinate lies within half
          // the original size times the multiplier. With a half size of 256, an axis along x and a
          // multiplier of 1, position 256 is kept and 257 is logged as outside.
          const C3DVectorD point = axis.vector * static_cast<double>(n);
          log.LogFormatLineW(L"ynWO| v3DdPoint[%ls] = %ls", axis.letter, PointText(point).c_str());
          if (std::fabs(point.x) <= half.x * dMultiplier && std::fabs(point.y) <= half.y * dMultiplier &&
              std::fabs(point.z) <= half.z * dMultiplier)
            strSeries += plat::FormatText(L"%+d,", n);
          else
            log.LogFormatLineW(L"ReeK| Outside range");
        }
        while (!strSeries.empty() && strSeries.back() == L',') strSeries.pop_back();
        strSeries += L"]";
        log.LogFormatLineW(L"uY1Y| szSeries = %ls", strSeries.c_str());
      }
      // The positions are counted in unbinned voxels, so the interval sent has to be the size of
      // one of them. The interval the user asked for still travels separately, as the interval for
      // the host.
      dSliceInterval = dBinnedVoxel;
    }
    if (strSeries.empty() || strSeries == L"[]") continue;
    // Writes into the caller's object and then copies it into the list. The combined text set
    // further down changes only the copy, so the caller keeps the text of the single axis.
    axis.pData->SetSeries(strSeries);
    list.push_back(*axis.pData);
    strCombined += strSeries;
  }
  if (list.empty()) return;
  if (bExportAsOneSeries) {
    // For one series, the first entry takes the text of all axes joined without a separator, such
    // as "XY[-8,+0]". The others are dropped, so the folder and comments of the first axis apply
    // to the whole export.
    list.front().SetSeries(strCombined);
    list.resize(1);
  }
  InsiderFireResliceVolumeRequest(lpszVolumeID, attitudeVolume, dSliceInterval, dmmThickness, dmmPitch, 1, bSaveToHDD,
                                  bExportAsOneSeries ? 1 : 0, list, dmmInterval, bTrim);
}

// Writes the order as XML text and sends it. The attitude must already be free of the volume's
// initial angle, since both callers turn it before the call and nothing here does.
void CNexaInterface::InsiderFireResliceVolumeRequest(const std::wstring& strVolumeID, const CAttitude& attitude,
                                                     double dmmInterval, double dmmThickness, double dmmMeanPitch,
                                                     int bResliceForDicom, int bWriteToHDD, int bOneSeries,
                                                     const std::vector<CSeriesData>& series, double dmmIntervalForHost,
                                                     int bTrim) {
  CSmartLog_ log(kChannel, L"K3Zm| CNexaInterface::InsiderFireResliceVolumeRequest()");
  if (series.empty() || !m_pDocument) return;
  const auto [iWidth, iLevel, bNegative] = XYZWindow(*m_pDocument);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  CXmlDocument doc;
  doc.SetText(L"");
  doc.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='SHIFT_JIS'");
  doc.AddElement(L"ResliceVolume");
  // Writes one value attribute by path below ResliceVolume. It captures the document by reference,
  // so each call adds to the same text.
  const auto set = [&](const wchar_t* path, const std::wstring& value) {
    doc.SetValue((std::wstring(L"/ResliceVolume/") + path + L"/@value").c_str(), value.c_str());
  };
  // Gives six significant digits, so 0.1234567 is sent as 0.123457. The axes go through the vector
  // lambda with 15 decimals instead, as they need the precision.
  const auto number = [](double value) { return plat::FormatText(L"%g", value); };
  const auto vector = [](const C3DVectorD& v) { return plat::FormatText(L"%+.15f,%+.15f,%+.15f", v.x, v.y, v.z); };
  set(L"strVolumeId", strVolumeID);
  set(L"RotationHistory/v3ddX", vector(attitude.v3dright));
  set(L"RotationHistory/v3ddY", vector(attitude.v3dup));
  set(L"RotationHistory/v3ddZ", vector(attitude.v3dfore));
  set(L"SliceParameters/dmmThickness", number(dmmThickness));
  set(L"SliceParameters/dmmInterval", number(dmmInterval));
  set(L"SliceParameters/dmmIntervalForNEXA", number(dmmIntervalForHost));
  set(L"SliceParameters/dmmMeanPitch", number(dmmMeanPitch));
  set(L"SliceParameters/dWindowWidth", number(iWidth / volume.m_dF2SSlope));
  set(L"SliceParameters/dWindowCenter", number((iLevel - volume.m_dF2SIntercept) / volume.m_dF2SSlope));
  set(L"SliceParameters/bNegative", bNegative ? L"1" : L"0");
  set(L"bResliceForDicom", bResliceForDicom ? L"1" : L"0");
  set(L"bWriteToHDD", bWriteToHDD ? L"1" : L"0");
  set(L"bExportAsSeparateSeries", bOneSeries ? L"0" : L"1");
  set(L"bZFlip", attitude.bZFlipped ? L"1" : L"0");
  set(L"bXFlip", attitude.bXFlipped ? L"1" : L"0");
  set(L"strTrimmingMethod", bTrim ? L"Matrix=512" : L"Default");
  // The slice texts of all series are joined into one value, even when separate series are asked
  // for; bExportAsSeparateSeries carries that choice.
  std::wstring strSliceType;
  for (const CSeriesData& record : series) {
    strSliceType += record.m_strSeries;
    log.LogFormatLineW(L"yJs1| Added %ls to cstrSliceTypeval", record.m_strSeries.c_str());
  }
  // Goes back to the top, enters ResliceVolume and steps past its last child before SeriesList is
  // added, rather than relying on where the path writes left the cursor.
  doc.SetPosition(0, 0, 0);
  doc.FindElement(L"ResliceVolume");
  doc.IntoElement();
  while (doc.FindElement(nullptr)) {
  }
  doc.AddElement(L"SeriesList");
  doc.IntoElement();
  doc.AddElement(L"Series");
  doc.IntoElement();
  // The value attribute is set at the current position, which is the element just added, so the
  // two calls must stay together.
  const auto child = [&](const wchar_t* name, const std::wstring& value) {
    doc.AddElement(name);
    doc.SetAttribute(doc.GetCurrentPos(), L"value", value.c_str());
  };
  child(L"strSliceType", strSliceType);
  // Folder and comments come from the first series only. They travel as hex text, which keeps
  // characters outside the host's code page from being lost in the conversion of the document
  // below.
  child(L"strhexwstrFolder", FromHostText(WStringToHexText(series.front().m_strFolder)));
  child(L"strhexwstrComments", FromHostText(WStringToHexText(series.front().m_strComments)));
  CXmlBin bin;
  bin.SetXmlText(ToHostText(doc.GetText()));
  log.LogFormatLineW(L"718M| xmlbin = \n%s", bin.m_strData0.c_str());
  // The reply serves only to show errors. The function returns nothing, so callers do not learn
  // whether the host accepted the order.
  ParseAndDisplayErrors(CallHost("OnKwelEvent", bin.SaveToString()));
}
