// The implant's OBJECT_3D element, its property grid, context menu and tool settings.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "nodetree/Node.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/shell/FeatureSet.h"

namespace {

// The grid items made by TextItem, ColorItem and PercentItem carry only an id, no caption; this
// table pairs the implant ids with their English texts, units included.
const plat::ui::NeutralTexts kImplantTexts{
    {IDS_PROP_IMPLANT_PLATFORM_DIAMETER, L"Platform Diameter [mm]"},
    {IDS_PROP_IMPLANT_ENOSSAL_DIAMETER, L"Enossal Diameter [mm]"},
    {IDS_PROP_IMPLANT_ENOSSAL_LENGTH, L"Enossal Length [mm]"},
    {IDS_PROP_IMPLANT_MODEL, L"Model"},
    {IDS_PROP_IMPLANT_DESCRIPTION, L"Description"},
    {IDS_PROP_IMPLANT_HANDLE_COLOR, L"Handle Color"},
    {IDS_PROP_IMPLANT_HANDLE_LENGTH, L"Handle Length [mm]"},
    {IDS_PROP_IMPLANT_HANDLE_RADIUS, L"Handle Radius [mm]"},
    {IDS_PROP_IMPLANT_OPACITY_3D, L"3D Opacity"},
    {IDS_PROP_IMPLANT_OPACITY_CS, L"Cross Section Opacity"},
    {IDS_PROP_IMPLANT_UPPER_DIAMETER, L"Upper Diameter [mm]"},
    {IDS_PROP_IMPLANT_LOWER_DIAMETER, L"Lower Diameter [mm]"},
    {IDS_PROP_IMPLANT_UPPER_LENGTH, L"Upper Length [mm]"},
    {IDS_PROP_IMPLANT_LOWER_LENGTH, L"Lower Length [mm]"},
    {IDS_PROP_IMPLANT_TOTAL_LENGTH, L"Total Length [mm]"},
};

double ParseStateNumber(const std::wstring& text) { return plat::ParseDouble(text.c_str()); }
// %g keeps six significant digits, so 12.3456789 is saved as 12.3457, while 3.75 stays 3.75.
std::wstring GText(double value) { return plat::FormatText(L"%g", value); }
std::wstring IntText(long value) { return plat::FormatText(L"%ld", value); }
// Commas without spaces, the form ParseStateAxisText splits on; fifteen decimals keep a unit axis
// close to its full double precision.
std::wstring AxisText(const C3DVectorD& v) { return plat::FormatText(L"%.15f,%.15f,%.15f", v.x, v.y, v.z); }
std::wstring GridNumber(double value) { return plat::FormatText(L"%.3f", value); }

// Splits at the commas and stops at the first missing one, so components that are not there stay
// 0: "0,1" gives (0, 1, 0). Whatever follows a third comma is ignored.
C3DVectorD ParseStateAxisText(const std::wstring& text) {
  double v[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = text.find(L',', start);
    v[i] = ParseStateNumber(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return {v[0], v[1], v[2]};
}

// Rounds to the nearest percent: byte 128 is 50.2 and shows as 50. Several bytes share one
// percent, so the grid cannot show every byte value exactly.
long OpacityPercent(BYTE value) { return std::lround(value * 100.0 / 255.0); }
// Clamps to 0..100 first, so the result always fits a byte, then cuts the fraction off: 50 gives
// 12750 / 100 = 127. OpacityPercent turns that back into 50, and the same holds for every whole
// percent, so a typed value does not drift.
BYTE OpacityByte(long percent) {
  const long clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  return static_cast<BYTE>(clamped * 255 / 100);
}

// The node-tree text of a node without its XML declaration, as wide text.
std::wstring NodeMarkup(const CNode& node) {
  std::string text = node.WriteXmlString();
  // The markup becomes a child inside OBJECT_3D, and XML allows a declaration only at the very
  // start of a document, so it is cut off together with the line breaks after it.
  if (text.compare(0, 5, "<?xml") == 0) {
    std::size_t end = text.find("?>");
    // A declaration that is never closed takes the whole text with it, and the result is empty.
    end = end == std::string::npos ? text.size() : end + 2;
    while (end < text.size() && (text[end] == '\n' || text[end] == '\r')) ++end;
    text.erase(0, end);
  }
  // SetFromXML converts back with the same code page before it parses the node; the two must stay
  // a pair.
  return plat::CodePageToWide(text, plat::CP_THREAD_ACP);
}

// The text of the named element searched from the current one on; empty (cursor kept) when missing.
std::wstring NextText(CXmlDocument& doc, const wchar_t* name) {
  std::wstring text;
  FindElementText(doc, name, text);
  return text;
}

// The named element searched from the element's first child; false when missing.
bool FindFromFirst(CXmlDocument& doc, const wchar_t* name) {
  // Expects the cursor to be among the children of the element. Leaving it and entering again with
  // the child position set to 0 puts the search back in front of the first child, so the element
  // is found wherever it stands, even before the last one read.
  doc.LeaveElement();
  doc.SetPosition(doc.GetParentPos(), doc.GetCurrentPos(), 0);
  doc.IntoElement();
  return doc.FindElement(name);
}

std::unique_ptr<CPropertyGridItem> TextItem(UINT id, const std::wstring& value, bool bReadOnly) {
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, id);
  item->SetValue(value);
  item->SetReadOnly(bReadOnly ? TRUE : FALSE);
  return item;
}

// The caption is literal text and the id is 0, unlike in the other helpers, which pass only an id.
std::unique_ptr<CPropertyGridItem> HiddenItem(const wchar_t* caption, const std::wstring& value) {
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, 0, caption);
  item->SetValue(value);
  item->SetReadOnly(TRUE);
  item->SetHidden(TRUE);
  return item;
}

std::unique_ptr<CPropertyGridItem> ColorItem(UINT id, COLORREF color, bool bReadOnly) {
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, id);
  item->SetColor(color);
  item->SetReadOnly(bReadOnly ? TRUE : FALSE);
  return item;
}

// The grid shows whole percent from 0 to 100 while the overlay holds a byte from 0 to 255;
// OnPropertyGridItemChanged converts back with OpacityByte.
std::unique_ptr<CPropertyGridItem> PercentItem(UINT id, BYTE value, bool bReadOnly) {
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, id);
  item->SetRange(0, 100);
  item->SetNumber(OpacityPercent(value));
  item->SetReadOnly(bReadOnly ? TRUE : FALSE);
  return item;
}

// Sets the value of a sibling item of the edited one (its category holds both).
void ShowSibling(CPropertyGridItem* pItem, UINT id, const std::wstring& value) {
  CPropertyGridItem* pCategory = pItem->GetParentItem();
  // Without a category, or when the category has no item with this id, nothing happens.
  CPropertyGridItem* pSibling = pCategory ? pCategory->FindItem(id) : nullptr;
  if (pSibling) pSibling->SetValue(value);
}

class CImplantSettingsKey : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;
  // False means that the value was not read; LoadSettings then keeps the setting it has.
  bool ReadDWordValue(const std::wstring& name, DWORD& value) const { return ReadFourBytes(name, value); }
};

}  // namespace

// ---- OBJECT_3D ----

std::string CImplantOverlay::ModelDataForXML(std::wstring& strDataType) const {
  // This type stands for the custom model and for the held bytes at the end; only a library file
  // that was read replaces it with its own extension. Bytes that SetFromXML decrypted are held in
  // plain form, so they must not be labelled DAT again.
  strDataType = L"STL";
  // A custom implant is built anew from its current dimensions, not taken from the held bytes. The
  // builder takes radii, hence the halves; SetFromXML calls it with the same arguments, so equal
  // dimensions give the same model.
  if (m_bCustom)
    return BuildParametricImplantSTL(m_fmmEnossalDiameterUpper / 2, m_fmmEnossalDiameterLower / 2,
                                     m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower, 20);
  const std::wstring path = GetModelFilePath();
  std::error_code error;
  // With the error code argument a path that cannot be examined counts as no file instead of
  // throwing, and the held bytes are used.
  if (!path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
    std::ifstream in(plat::ToUtf8(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened is neither good nor at its end, so a file that exists but
    // cannot be read also falls through to the held bytes.
    if (in.good() || in.eof()) {
      std::wstring extension = std::filesystem::path(path).extension().wstring();
      if (!extension.empty()) extension.erase(0, 1);
      // Only a to z are folded, independent of the locale: "stl" becomes STL. The spelling matters
      // to SetFromXML, which compares with DAT exactly and decrypts the bytes when it matches.
      for (wchar_t& c : extension)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
      strDataType = extension;
      return bytes;
    }
  }
  // The library no longer has the file: the model bytes held keep the implant whole.
  return m_strRawSTLData;
}

// Writes the implant as one OBJECT_3D element. SetFromXML reads the children up to
// fmmEnossalDiameterUpper by searching onward from the last one found, so their order here is part
// of the format: an element moved ahead of its predecessor would be read as missing.
std::wstring CImplantOverlay::WriteObjectXML(bool bWithModelData) const {
  CXmlDocument doc;
  doc.AddElement(L"OBJECT_3D");
  const int pos = doc.GetCurrentPos();
  doc.SetAttribute(pos, L"value", L"CImplantOverlay");
  doc.SetAttribute(pos, L"uid", uid.c_str());
  doc.SetAttribute(pos, L"version", plat::FormatText(L"%d", version).c_str());
  doc.IntoElement();
  CNode solid("CImplant");
  m_implant.ToNode(solid);
  doc.AddElement(L"InternalObjectData");
  // The solid goes in as nested markup, not as escaped text, so SetFromXML can take the first
  // child of InternalObjectData as a node of its own.
  doc.AddSubDocument(NodeMarkup(solid).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"bVisible", ElementBoolText(IsVisible()));
  doc.AddElement(L"bLocked", ElementBoolText(IsLocked()));
  doc.AddElement(L"szComments", szComments.c_str());
  doc.AddElement(L"dtDate", dtDate.Format(L"%Y.%m.%d.%H.%M.%S").c_str());
  // Colours are written as signed 32-bit numbers: 0xFF0000FF becomes -16776961. SetFromXML casts
  // the number back to unsigned, which restores the same bits.
  doc.AddElement(L"uicrImplantColor", IntText(static_cast<std::int32_t>(m_implant.GetImplantColor())).c_str());
  doc.AddElement(L"uicrHandleColor", IntText(static_cast<std::int32_t>(m_implant.GetHandleColor())).c_str());
  doc.AddElement(L"strVolumeState");
  // The state is markup itself and is nested as a child; when it is empty the element is still
  // written, but without content.
  if (!strVolumeState.empty()) doc.AddSubDocument(strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"strManufacturer", m_strManufacturer.c_str());
  doc.AddElement(L"strSystemType", m_strSystemType.c_str());
  doc.AddElement(L"strProductLine", m_strProductLine.c_str());
  doc.AddElement(L"strModelName", m_strModelName.c_str());
  doc.AddElement(L"strFileName", m_strFileName.c_str());
  doc.AddElement(L"fmmPlatformDiameter", GText(m_fmmPlatformDiameter).c_str());
  // This element and fmmEnossalLength hold one diameter and one length for the whole implant.
  // SetFromXML takes them as a start and then replaces them with the separate upper and lower
  // values written further down.
  doc.AddElement(L"fmmEnossalDiameter", GText(m_fmmEnossalDiameterUpper).c_str());
  doc.AddElement(L"fmmEnossalLength", GText(GetTotalLength()).c_str());
  doc.AddElement(L"strLabel", m_strLabel.c_str());
  doc.AddElement(L"strModelUID", m_strModelUID.c_str());
  doc.AddElement(L"strProductLineDescription", m_strProductLineDescription.c_str());
  doc.AddElement(L"strModelDescription", m_strModelDescription.c_str());
  doc.AddElement(L"strAbutment", m_strAbutment.c_str());
  doc.AddElement(L"v3DdSTLMainAxis", AxisText(m_v3DdSTLMainAxis).c_str());
  doc.AddElement(L"v3DdSTLSubAxis", AxisText(m_v3DdSTLSubAxis).c_str());
  doc.AddElement(L"fmmEnossalDiameterUpper", GText(m_fmmEnossalDiameterUpper).c_str());
  doc.AddElement(L"fmmEnossalDiameterLower", GText(m_fmmEnossalDiameterLower).c_str());
  doc.AddElement(L"byteOpacityCS", IntText(m_byteOpacityCS).c_str());
  doc.AddElement(L"byteOpacity3D", IntText(m_byteOpacity3D).c_str());
  doc.AddElement(L"fmmHandleRadius", GText(GetHandleRadius()).c_str());
  doc.AddElement(L"fmmHandleLength", GText(GetHandleLength()).c_str());
  doc.AddElement(L"fmmEnossalLengthUpper", GText(m_fmmEnossalLengthUpper).c_str());
  doc.AddElement(L"fmmEnossalLengthLower", GText(m_fmmEnossalLengthLower).c_str());
  // Without the model data a custom implant can still be restored, since SetFromXML rebuilds its
  // model from the four dimensions.
  if (bWithModelData) {
    std::wstring strDataType;
    const std::string bytes = ModelDataForXML(strDataType);
    doc.AddElement(L"strRawSTLData",
                   CXmlDocument::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()))
                       .c_str());
    // Both attributes go to the element just added, which is the current one. SetFromXML ignores
    // the data unless the encoding reads exactly base64.
    doc.SetAttribute(doc.GetCurrentPos(), L"encoding", L"base64");
    doc.SetAttribute(doc.GetCurrentPos(), L"datatype", strDataType.c_str());
  }
  if (!m_lstTextBoxUID.empty()) {
    doc.AddElement(L"TextBoxList");
    // Adding as a child leaves TextBoxList current, so the entries end up side by side below it.
    for (const std::wstring& textBox : m_lstTextBoxUID) doc.AddElement(L"strUID", textBox.c_str(), XML_ADD_AS_CHILD);
  }
  doc.LeaveElement();
  return doc.GetText();
}

// Reads what WriteObjectXML writes, in two stages: the fixed elements in the writer's order, then
// the optional ones by a fresh search from the first child each time. Model data, mesh and handle
// sizes follow once the dimensions are known. Text without an OBJECT_3D element changes nothing
// but the tracked part and the custom flag, which are reset before the check.
void CImplantOverlay::SetFromXML(const std::wstring& text) {
  m_iTrackedPart = 0;
  m_bCustom = 0;
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  if (!pDoc || !pDoc->FindElement(L"OBJECT_3D")) return;
  CXmlDocument& doc = *pDoc;
  const int pos = doc.GetCurrentPos();
  const std::wstring id = doc.GetAttribute(pos, L"uid");
  // An element without a uid leaves the object the one it has.
  if (!id.empty()) uid = id;
  const std::wstring ver = doc.GetAttribute(pos, L"version");
  version = ver.empty() ? 1 : ParseElementInt(ver);
  doc.IntoElement();
  // Emptied before reading, so that further down an empty string means that this element brought
  // no usable model data, not that an earlier model is still held.
  m_strRawSTLData.clear();

  if (doc.FindElement(L"InternalObjectData") && doc.FindChildElement(nullptr)) {
    std::istringstream in(plat::WideToCodePage(doc.GetElementMarkup(doc.GetChildPos()), plat::CP_THREAD_ACP));
    const CNode solid(in);
    // A node that does not parse is dropped, and the solid keeps its present state; the remaining
    // elements are read all the same.
    if (solid.GetParseResult() == 0) m_implant.FromNode(solid);
  }
  // From here on each search continues behind the last element found. A missing element gives
  // empty text and keeps the cursor, so the ones after it are still found.
  SetVisible(ParseElementBool(NextText(doc, L"bVisible")));
  // Only the exact text TRUE locks the object; a missing element leaves it unlocked.
  bLocked = NextText(doc, L"bLocked") == L"TRUE" ? TRUE : FALSE;
  szComments = NextText(doc, L"szComments");
  std::wstring value;
  // A missing date is marked invalid, so the object does not keep the date it had before.
  if (FindElementText(doc, L"dtDate", value))
    ParseElementDate(value, dtDate);
  else
    dtDate.SetStatus(COleDateTime::invalid);
  m_implant.SetImplantColor(static_cast<std::uint32_t>(ParseElementInt(NextText(doc, L"uicrImplantColor"))));
  m_implant.SetHandleColor(static_cast<std::uint32_t>(ParseElementInt(NextText(doc, L"uicrHandleColor"))));
  if (doc.FindElement(L"strVolumeState") && doc.FindChildElement(nullptr)) {
    strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
    // The writer's line break after the markup is not part of it.
    while (!strVolumeState.empty() && (strVolumeState.back() == L'\n' || strVolumeState.back() == L'\r'))
      strVolumeState.pop_back();
  }
  m_strManufacturer = NextText(doc, L"strManufacturer");
  m_strSystemType = NextText(doc, L"strSystemType");
  m_strProductLine = NextText(doc, L"strProductLine");
  m_strModelName = NextText(doc, L"strModelName");
  m_strFileName = NextText(doc, L"strFileName");
  m_fmmPlatformDiameter = ParseStateNumber(NextText(doc, L"fmmPlatformDiameter"));
  // Defaults for an element that has only the single values: one diameter for both parts and the
  // whole length in the lower part. A length of 11.5 gives lower 11.5 and upper 0, until the
  // separate elements below, if present, replace them.
  m_fmmEnossalDiameterUpper = m_fmmEnossalDiameterLower = ParseStateNumber(NextText(doc, L"fmmEnossalDiameter"));
  m_fmmEnossalLengthLower = ParseStateNumber(NextText(doc, L"fmmEnossalLength"));
  m_fmmEnossalLengthUpper = 0;
  m_strLabel = NextText(doc, L"strLabel");
  m_strModelUID = NextText(doc, L"strModelUID");
  m_strProductLineDescription = NextText(doc, L"strProductLineDescription");
  m_strModelDescription = NextText(doc, L"strModelDescription");
  m_strAbutment = NextText(doc, L"strAbutment");
  m_v3DdSTLMainAxis = ParseStateAxisText(NextText(doc, L"v3DdSTLMainAxis"));
  m_v3DdSTLSubAxis = ParseStateAxisText(NextText(doc, L"v3DdSTLSubAxis"));

  // The optional elements: the first after the sub axis, the others anywhere in the element.
  if (FindElementText(doc, L"fmmEnossalDiameterUpper", value)) m_fmmEnossalDiameterUpper = ParseStateNumber(value);
  auto optionalText = [&doc](const wchar_t* name, std::wstring& text) {
    // On false the caller's text is untouched and may still hold the previous element's value, so
    // it must be used only after true.
    if (!FindFromFirst(doc, name)) return false;
    text = doc.GetNodeText(doc.GetCurrentPos());
    return true;
  };
  if (optionalText(L"fmmEnossalDiameterLower", value)) m_fmmEnossalDiameterLower = ParseStateNumber(value);
  // Only the low eight bits are kept; the number is not clamped.
  if (optionalText(L"byteOpacityCS", value)) m_byteOpacityCS = static_cast<BYTE>(ParseElementInt(value) & 0xFF);
  if (optionalText(L"byteOpacity3D", value)) m_byteOpacity3D = static_cast<BYTE>(ParseElementInt(value) & 0xFF);
  // -1 marks a missing size. Both sizes are held back here and applied only after LoadModelMesh.
  const double handleRadius = optionalText(L"fmmHandleRadius", value) ? ParseStateNumber(value) : -1;
  const double handleLength = optionalText(L"fmmHandleLength", value) ? ParseStateNumber(value) : -1;
  if (optionalText(L"fmmEnossalLengthUpper", value)) m_fmmEnossalLengthUpper = ParseStateNumber(value);
  if (optionalText(L"fmmEnossalLengthLower", value)) m_fmmEnossalLengthLower = ParseStateNumber(value);

  if (FindFromFirst(doc, L"strRawSTLData") && doc.GetAttribute(doc.GetCurrentPos(), L"encoding") == L"base64") {
    const std::wstring encoded = doc.GetNodeText(doc.GetCurrentPos());
    // Four base64 characters give three bytes; the extra 3 make up for the fraction the division
    // drops. Ten characters give 10 / 4 * 3 + 3 = 9 bytes of room.
    std::vector<unsigned char> decoded(encoded.size() / 4 * 3 + 3);
    const int length = CXmlDocument::DecodeBase64(encoded, decoded.data(), static_cast<int>(decoded.size()));
    // A length of 0 or below leaves no bytes, and the data then counts as missing.
    decoded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    // DAT marks encrypted model data, which is held decrypted from here on. When decryption fails,
    // m_strRawSTLData stays empty as cleared above.
    if (doc.GetAttribute(doc.GetCurrentPos(), L"datatype") == L"DAT") {
      MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
      plat::CByteArray plain;
      if (cipher.DecryptObject(plat::CByteArray(std::vector<BYTE>(decoded.begin(), decoded.end())), plain))
        m_strRawSTLData.assign(plain.Bytes().begin(), plain.Bytes().end());
    } else {
      m_strRawSTLData.assign(decoded.begin(), decoded.end());
    }
  }
  // Only library implants have a model file name: without one the implant is custom, also when
  // the element carries its model data.
  if (m_strFileName.empty()) {
    // The model is built only when the element brought none. This has to come after the optional
    // elements, because they may have changed the diameters and lengths used here.
    if (m_strRawSTLData.empty())
      m_strRawSTLData = BuildParametricImplantSTL(m_fmmEnossalDiameterUpper / 2, m_fmmEnossalDiameterLower / 2,
                                                  m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower, 20);
    m_bCustom = 1;
  }
  LoadModelMesh();
  // A size that is missing, 0 or negative is skipped, and the handle keeps what it has after the
  // mesh was loaded.
  if (handleRadius > 0) SetHandleRadius(handleRadius);
  if (handleLength > 0) SetHandleLength(handleLength);
  SetSelected(FALSE);
  m_lstTextBoxUID.clear();
  // The old list is cleared first, so an element without TextBoxList leaves no entries. Entering
  // the list limits the search to its own strUID children, and leaving it puts the cursor back
  // among the children of OBJECT_3D.
  if (FindFromFirst(doc, L"TextBoxList")) {
    doc.IntoElement();
    while (doc.FindElement(L"strUID")) m_lstTextBoxUID.push_back(doc.GetNodeText(doc.GetCurrentPos()));
    doc.LeaveElement();
  }
}

CNode CImplantOverlay::BuildLoadImplantNode() const {
  // The same node that WriteObjectXML nests in InternalObjectData, with the object's uid added as
  // strImplantId.
  CNode node("CImplant");
  m_implant.ToNode(node);
  node.Attribute("strImplantId").AssignValue(plat::WideToCodePage(uid, plat::CP_THREAD_ACP));
  return node;
}

// ---- Property grid ----

void CImplantOverlay::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  C3DObjectBase::FillPropertyGrid(pCategory);
  const bool bLocked = IsLocked() != FALSE;
  // Only a custom implant has sizes that can be edited, and locking makes them read-only. A
  // library implant shows its sizes read-only whether it is locked or not, and the upper diameter
  // stands for the enossal one.
  if (m_bCustom) {
    pCategory->AddChildItem(HiddenItem(L"(Debug) Model UID", m_strModelUID));
    pCategory->AddChildItem(HiddenItem(L"(Debug) Object UID", uid));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_MODEL, m_strModelName, bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_DESCRIPTION, m_strProductLineDescription, bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_UPPER_DIAMETER, GridNumber(m_fmmEnossalDiameterUpper), bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_LOWER_DIAMETER, GridNumber(m_fmmEnossalDiameterLower), bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_UPPER_LENGTH, GridNumber(m_fmmEnossalLengthUpper), bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_LOWER_LENGTH, GridNumber(m_fmmEnossalLengthLower), bLocked));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_TOTAL_LENGTH, GridNumber(GetTotalLength()), bLocked));
  } else {
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_PLATFORM_DIAMETER, GridNumber(m_fmmPlatformDiameter), true));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_ENOSSAL_DIAMETER, GridNumber(m_fmmEnossalDiameterUpper), true));
    pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_ENOSSAL_LENGTH, GridNumber(GetTotalLength()), true));
  }
  // OnPropertyGridItemChanged has no case of its own for this id; a change goes to C3DObjectBase.
  pCategory->AddChildItem(ColorItem(IDS_PROP_COLOR, GetLineColor(), bLocked));
  FillExtendedPropertyGrid(pCategory);
}

void CImplantOverlay::FillExtendedPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  const bool bLocked = IsLocked() != FALSE;
  // The handle's colour is read as the point colour and set through SetHandleColor; LoadSettings
  // and SaveSettings use the same pair.
  pCategory->AddChildItem(ColorItem(IDS_PROP_IMPLANT_HANDLE_COLOR, GetPointColor(), bLocked));
  pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_HANDLE_LENGTH, GridNumber(GetHandleLength()), bLocked));
  pCategory->AddChildItem(TextItem(IDS_PROP_IMPLANT_HANDLE_RADIUS, GridNumber(GetHandleRadius()), bLocked));
  pCategory->AddChildItem(PercentItem(IDS_PROP_IMPLANT_OPACITY_CS, m_byteOpacityCS, bLocked));
  pCategory->AddChildItem(PercentItem(IDS_PROP_IMPLANT_OPACITY_3D, m_byteOpacity3D, bLocked));
}

// Applies one edited item to the implant, then writes the value actually held back to the item
// and, for lengths, to the items that depend on it. A locked implant ignores every change.
void CImplantOverlay::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem || IsLocked()) return;
  // Parsed before the id is known; only the cases for lengths, radii and diameters use it.
  const double value = ParseStateNumber(pItem->GetValue());
  // The mesh has to follow the dimensions, so both steps are kept together; every case that
  // changes a size goes through here.
  const auto applyDimensions = [this](double upperDiameter, double lowerDiameter, double upperLength,
                                      double lowerLength) {
    SetParametricDimensions(upperDiameter, lowerDiameter, upperLength, lowerLength);
    LoadModelMesh();
  };
  switch (pItem->GetID()) {
    case IDS_PROP_IMPLANT_MODEL:
      // An empty name is refused and the old one kept, whereas the description below may be
      // emptied.
      if (m_bCustom && !pItem->GetValue().empty()) m_strModelName = pItem->GetValue();
      break;
    case IDS_PROP_IMPLANT_DESCRIPTION:
      if (m_bCustom) m_strProductLineDescription = pItem->GetValue();
      break;
    case IDS_PROP_IMPLANT_HANDLE_COLOR: SetHandleColor(pItem->GetColor()); break;
    case IDS_PROP_IMPLANT_HANDLE_LENGTH: SetHandleLength(value); break;
    case IDS_PROP_IMPLANT_HANDLE_RADIUS: SetHandleRadius(value); break;
    case IDS_PROP_IMPLANT_OPACITY_3D:
      m_byteOpacity3D = OpacityByte(pItem->GetNumber());
      // Shows what was stored: an entry of 130 is clamped to byte 255 and comes back as 100.
      pItem->SetNumber(OpacityPercent(m_byteOpacity3D));
      break;
    case IDS_PROP_IMPLANT_OPACITY_CS:
      m_byteOpacityCS = OpacityByte(pItem->GetNumber());
      pItem->SetNumber(OpacityPercent(m_byteOpacityCS));
      break;
    case IDS_PROP_IMPLANT_UPPER_DIAMETER:
      applyDimensions(value, m_fmmEnossalDiameterLower, m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower);
      // Read back from the member, not from the typed value, so the grid shows what
      // SetParametricDimensions left there.
      pItem->SetValue(GridNumber(m_fmmEnossalDiameterUpper));
      break;
    case IDS_PROP_IMPLANT_LOWER_DIAMETER:
      applyDimensions(m_fmmEnossalDiameterUpper, value, m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower);
      pItem->SetValue(GridNumber(m_fmmEnossalDiameterLower));
      break;
    case IDS_PROP_IMPLANT_UPPER_LENGTH:
      applyDimensions(m_fmmEnossalDiameterUpper, m_fmmEnossalDiameterLower, value, m_fmmEnossalLengthLower);
      pItem->SetValue(GridNumber(m_fmmEnossalLengthUpper));
      ShowSibling(pItem, IDS_PROP_IMPLANT_TOTAL_LENGTH, GridNumber(GetTotalLength()));
      break;
    case IDS_PROP_IMPLANT_LOWER_LENGTH:
      applyDimensions(m_fmmEnossalDiameterUpper, m_fmmEnossalDiameterLower, m_fmmEnossalLengthUpper, value);
      pItem->SetValue(GridNumber(m_fmmEnossalLengthLower));
      ShowSibling(pItem, IDS_PROP_IMPLANT_TOTAL_LENGTH, GridNumber(GetTotalLength()));
      break;
    case IDS_PROP_IMPLANT_TOTAL_LENGTH: {
      // Split in the proportion of the current lengths; equal lengths (both 0 included) in halves.
      const double upper = m_fmmEnossalLengthUpper, lower = m_fmmEnossalLengthLower;
      // With upper 3 and lower 9 the share is 0.25, so a new total of 16 gives 4 and 12. Testing
      // for equality first also avoids dividing 0 by 0 when both lengths are 0.
      const double share = upper == lower ? 0.5 : upper / (upper + lower);
      applyDimensions(m_fmmEnossalDiameterUpper, m_fmmEnossalDiameterLower, value * share, value * (1 - share));
      pItem->SetValue(GridNumber(value));
      ShowSibling(pItem, IDS_PROP_IMPLANT_UPPER_LENGTH, GridNumber(m_fmmEnossalLengthUpper));
      ShowSibling(pItem, IDS_PROP_IMPLANT_LOWER_LENGTH, GridNumber(m_fmmEnossalLengthLower));
      break;
    }
    default: C3DObjectBase::OnPropertyGridItemChanged(pItem); break;
  }
}

// ---- Context menu and tool settings ----

void CImplantOverlay::UpdateContextMenu(CMenu* pMenu) {
  if (!pMenu) return;
  C3DObjectBase::UpdateContextMenu(pMenu);
  // The properties command stays only when implant planning is enabled and the implant is not
  // locked.
  if ((GetEnabledFeatures() & FEATURE_IMPLANT_PLANNING) && !IsLocked()) return;
  // Each call removes one entry and returns zero when none is left, so the loop also clears
  // repeated entries with the same id.
  while (pMenu->RemoveMenu(ID_OBJECT_PROPERTIES, MF_BYCOMMAND)) {
  }
}

void CImplantOverlay::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  // Opened with 0 for reading, where SaveSettings passes 1 for writing. Every setting that cannot
  // be read keeps its current value.
  CImplantSettingsKey key(hRoot, strSubKey, 0);
  DWORD dw = 0;
  if (key.ReadDWordValue(L"crColorHandle", dw)) SetHandleColor(static_cast<COLORREF>(dw));
  // The current length is the default, so a missing value sets the same length again; the radius
  // works alike.
  SetHandleLength(key.GetDouble(L"fmmHandleLength", GetHandleLength()));
  SetHandleRadius(key.GetDouble(L"fmmHandleRadius", GetHandleRadius()));
  if (key.ReadDWordValue(L"ucOpacityCS", dw)) m_byteOpacityCS = static_cast<BYTE>(dw & 0xFF);
  if (key.ReadDWordValue(L"ucOpacity3D", dw)) m_byteOpacity3D = static_cast<BYTE>(dw & 0xFF);
}

void CImplantOverlay::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CRegistryEx key(hRoot, strSubKey, 1);
  // When the key cannot be opened nothing is written, and the caller is not told.
  if (!key.IsOpen()) return;
  // The value names and units must match LoadSettings: the opacities are stored as bytes from 0 to
  // 255, not as the percent shown in the grid.
  key.WriteInt(L"crColorHandle", static_cast<int>(GetPointColor()));
  key.WriteDouble(L"fmmHandleLength", GetHandleLength());
  key.WriteDouble(L"fmmHandleRadius", GetHandleRadius());
  key.WriteInt(L"ucOpacityCS", m_byteOpacityCS);
  key.WriteInt(L"ucOpacity3D", m_byteOpacity3D);
}
