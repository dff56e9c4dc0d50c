/*
 * Shows the comment text inside the rectangle inherited from CAnnotationRectangle and lets the
 * user edit it in place. BeginEdit creates an edit window over the rectangle through a replaceable
 * factory; while that window exists Draw2D paints nothing, and EndEdit or the destructor removes
 * it. The horizontal alignment is shared by painting and editing, so most changes go through
 * SetHorizontalAlignment, which also restyles an open window. Settings, property grid and XML
 * carry the alignments along with the inherited state.
 */
#include "viewer/model/AnnotationText.h"

#include <algorithm>
#include <cmath>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/WinMath.h"

// The base named here must be the real one: IsKindOf follows this chain, and CopyFrom depends on
// its answer before casting.
IMPLEMENT_SERIAL(CAnnotationText, CAnnotationRectangle, 0)

namespace {

// A static inside the function is constructed on first use, so a maker can be installed during
// start-up regardless of the order in which other globals are initialised.
TextBoxMaker& TheTextBoxMaker() {
  static TextBoxMaker maker;
  return maker;
}

// Values other than 1 and 2 count as left, here and in TextAlignName.
DWORD TextAlignStyle(DWORD dwAlign) { return dwAlign == 1 ? ES_CENTER : dwAlign == 2 ? ES_RIGHT : ES_LEFT; }

const wchar_t* TextAlignName(DWORD dwAlign) { return dwAlign == 1 ? L"Center" : dwAlign == 2 ? L"Right" : L"Left"; }

}  // namespace

// Affects annotations that have not made their text box yet; one that has keeps using it.
void SetTextBoxMaker(TextBoxMaker maker) { TheTextBoxMaker() = std::move(maker); }
const TextBoxMaker& GetTextBoxMaker() { return TheTextBoxMaker(); }

CAnnotationText::CAnnotationText(const C3DVectorD& normal, const C3DVectorD& point,
                                 const std::wstring& strVolumeState, const std::wstring& strMeta)
    : CAnnotationRectangle(normal, point, strVolumeState, strMeta) {
  m_bFixedLabelSize = 0;
  bVisible = TRUE;
  szComments.clear();
  // Replaces the 1 set by the base constructor. SetFromXML reads the font with TRUE for versions
  // above 1, matching the TRUE with which GetXML writes it.
  version = 2;
}

// The text box was given the address of szComments, so its window must not outlive this object.
CAnnotationText::~CAnnotationText() {
  if (IsEditing()) m_pTextBox->Destroy();
}

// The window decides, not the object: m_pTextBox stays allocated after an edit and is reused by
// the next one.
BOOL CAnnotationText::IsEditing() const { return (m_pTextBox && m_pTextBox->IsWindowCreated()) ? TRUE : FALSE; }

void CAnnotationText::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD) {
  if (!pDC || IsEditing() || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  const RECT device = GetDeviceRect(plane, scale, pDC, TRUE);
  // The alignment values go straight into the text format, where 1 and 2 are DT_CENTER and
  // DT_RIGHT.
  if (!szComments.empty())
    DrawLabel(szComments, device, GetSliceZoom(plane), pDC, FALSE, FALSE, nullptr,
              dwTextAlignHorizontal | dwTextAlignVertical | kTextFormat);
  if (!IsSelected()) return;
  // Handles in the DC's logical space, as the outline of the rectangle is drawn.
  const int t = GetLineThickness();
  const CSize ext = pDC->GetWindowExt();
  pDC->SetWindowExt(1, 1);
  CRect r(device.left * ext.cx, device.top * ext.cy, device.right * ext.cx, device.bottom * ext.cy);
  r.NormalizeRect();
  // Grown by the line thickness so the handles stay clear of the text: with t = 2 a left side at
  // 10 moves to 8, and its handle covers 6 to 10.
  r = CRect(r.left - t, r.top - t, r.right + t, r.bottom + t);
  const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  const POINT handles[] = {{r.left, r.top},     {mx, r.top},     {r.right, r.top},   {r.right, my},
                           {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
  for (const POINT& h : handles) pDC->FillSolidRect(RECT{h.x - t, h.y - t, h.x + t, h.y + t}, GetLineColor());
  pDC->SetWindowExt(ext.cx, ext.cy);
}

BOOL CAnnotationText::BeginEdit(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                                CCmdTarget* pParent) {
  if (IsLocked()) return FALSE;
  RECT rect = GetDeviceRect(plane, scale, pDC, TRUE);
  if (pDC) {
    const CPoint origin = pDC->GetViewportOrg();
    const CSize ext = pDC->GetWindowExt();
    // GetDeviceRect gives offsets from the viewport origin, but the edit window needs positions
    // that include it. For a mirrored axis the rectangle is also reflected about the origin: with
    // origin 100, sides 120 and 160 become 200 - 160 = 40 and 200 - 120 = 80, still in ascending
    // order.
    rect = RECT{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    if (ext.cx < 0) rect = RECT{2 * origin.x - rect.right, rect.top, 2 * origin.x - rect.left, rect.bottom};
    if (ext.cy < 0) rect = RECT{rect.left, 2 * origin.y - rect.bottom, rect.right, 2 * origin.y - rect.top};
  }
  // An edit already in progress is closed first, since the same text box object is created again
  // below.
  if (IsEditing()) m_pTextBox->Destroy();
  if (!m_pTextBox) {
    const TextBoxMaker& maker = GetTextBoxMaker();
    if (maker) m_pTextBox = maker(&szComments, TRUE);
    // Without an installed maker, or if it returns nothing, editing is refused and the annotation
    // stays unchanged.
    if (!m_pTextBox) return FALSE;
  }
  const DWORD style =
      WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | TextAlignStyle(dwTextAlignHorizontal);
  if (!m_pTextBox->Create(style, rect, pParent, kTextBoxID)) return FALSE;
  // A copy is scaled so that logFont keeps its unzoomed size for drawing and saving.
  LOGFONTW font = logFont;
  // A negative lfHeight asks for a character height, whichever sign was stored: 12 or -12 at zoom
  // 1.5 gives -18. Zero would select a default height, so a result that rounds to 0 becomes -1.
  LONG height = static_cast<LONG>(model::RoundHalfAway(-std::fabs(double(logFont.lfHeight)) * GetSliceZoom(plane)));
  if (height >= 0) height = -1;
  font.lfHeight = height;
  m_pTextBox->SetLogFont(font, pDC);
  m_pTextBox->SetMargins(0, 0);
  m_pTextBox->SetText(szComments);
  // Selects the whole text, so typing replaces it.
  m_pTextBox->SetSel(0, -1);
  m_pTextBox->SetFocus();
  return TRUE;
}

void CAnnotationText::EndEdit() {
  if (IsEditing()) m_pTextBox->Destroy();
}

void CAnnotationText::SetHorizontalAlignment(DWORD dwValue) {
  // Stored before the window check, so the value also takes effect when no edit is open.
  dwTextAlignHorizontal = dwValue;
  if (!IsEditing()) return;
  // Both flags are removed before the new one is added, as they must not be combined. ES_LEFT is
  // 0, so for left alignment the removal does the work.
  m_pTextBox->ModifyStyle(ES_CENTER | ES_RIGHT, TextAlignStyle(dwValue));
  m_pTextBox->Invalidate();
}

void CAnnotationText::CopyFrom(const C3DObjectBase* pOther) {
  CAnnotationBase::CopyFrom(pOther);
  // The annotation base has copied its part by now; a source of another class has no alignments to
  // take, and the cast below is valid only after this test.
  if (!pOther || !pOther->IsKindOf(RUNTIME_CLASS(CAnnotationText))) return;
  const auto* pText = static_cast<const CAnnotationText*>(pOther);
  dwTextAlignHorizontal = pText->dwTextAlignHorizontal;
  dwTextAlignVertical = pText->dwTextAlignVertical;
}

void CAnnotationText::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  // Bypasses the rectangle's version, so its line items and text box check boxes are not added
  // here.
  CAnnotationBase::FillPropertyGrid(pCategory);
  const BOOL bLock = IsLocked();
  auto color = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR);
  color->SetColor(GetLineColor());
  color->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(color));
  // The list of Left (0), Center (1) and Right (2): the number is the chosen entry.
  auto align = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, IDS_PROP_HORIZONTAL_ALIGNMENT);
  align->SetRange(0, 2);
  align->SetNumber(static_cast<long>(dwTextAlignHorizontal));
  align->SetValue(TextAlignName(dwTextAlignHorizontal));
  align->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(align));
}

void CAnnotationText::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem || IsLocked()) return;
  switch (pItem->GetID()) {
    case IDS_PROP_HORIZONTAL_ALIGNMENT: SetHorizontalAlignment(static_cast<DWORD>(pItem->GetNumber())); break;
    case IDS_PROP_VERTICAL_ALIGNMENT: dwTextAlignVertical = static_cast<DWORD>(pItem->GetNumber()); break;
    default: CAnnotationBase::OnPropertyGridItemChanged(pItem); break;
  }
}

void CAnnotationText::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CAnnotationBase::LoadSettings(hRoot, strSubKey);
  const CRegistryEx key(hRoot, strSubKey, 0);
  // The current value is passed as the default, so a missing entry changes nothing. Going through
  // the setter updates an open edit window too.
  SetHorizontalAlignment(key.ReadDWord(L"dwAlignHorizontal", dwTextAlignHorizontal));
  dwTextAlignVertical = key.ReadDWord(L"dwAlignVertical", dwTextAlignVertical);
}

void CAnnotationText::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CAnnotationBase::SaveSettings(hRoot, strSubKey);
  CRegistryEx key(hRoot, strSubKey, 1);
  // The base settings have been written by this point; only the alignments are skipped when the
  // key cannot be opened.
  if (!key.IsOpen()) return;
  key.SetInt(L"dwAlignHorizontal", static_cast<int>(dwTextAlignHorizontal));
  key.SetInt(L"dwAlignVertical", static_cast<int>(dwTextAlignVertical));
}

void CAnnotationText::UpdateContextMenu(CMenu* pMenu) {
  C3DObjectBase::UpdateContextMenu(pMenu);
  if (!pMenu || !IsLocked()) return;
  // RemoveMenu fails once the command is no longer found, which ends the inner loop after repeated
  // entries are gone too.
  for (const UINT id : {ID_TEXT_ALIGN_LEFT, ID_TEXT_ALIGN_CENTER, ID_TEXT_ALIGN_RIGHT})
    while (pMenu->RemoveMenu(id, MF_BYCOMMAND)) {
    }
  // Counted after the removals, so the position is that of the entry now last. An empty menu, or a
  // failed count of -1, is left alone.
  const int count = pMenu->GetMenuItemCount();
  if (count > 0) pMenu->RemoveMenu(static_cast<UINT>(count - 1), MF_BYPOSITION);
}

std::wstring CAnnotationText::GetXML() const {
  CXmlDocument doc;
  BeginAnnotationElement(doc, *this);
  WriteBoxElementHead(doc);
  doc.AddElement(L"dwTextAlignHorizontal", plat::FormatText(L"%d", static_cast<int>(dwTextAlignHorizontal)).c_str());
  doc.AddElement(L"dwTextAlignVertical", plat::FormatText(L"%d", static_cast<int>(dwTextAlignVertical)).c_str());
  // The font must directly follow the alignments: SetFromXML finds it by position, as the next
  // element, and not by name.
  doc.AddSubDocument(WriteLogFontXML(logFont, TRUE).c_str());
  doc.AddElement(L"v3DdPlaneNormal", FormatVectorText(v3DdPlaneNormal).c_str());
  doc.AddElement(L"v3DdPlanePoint", FormatVectorText(v3DdPlanePoint).c_str());
  doc.AddElement(L"strVolumeState");
  if (!strVolumeState.empty()) doc.AddSubDocument(strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"strMetaData", strMetaData.c_str());
  doc.LeaveElement();
  return doc.GetText();
}

void CAnnotationText::SetFromXML(const std::wstring& text) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CXmlDocument& doc = *pDoc;
  if (EnterAnnotationElement(doc, uid, version)) {
    std::wstring value;
    ReadBoxElementHead(doc);
    if (FindElementText(doc, L"dwTextAlignHorizontal", value))
      SetHorizontalAlignment(static_cast<DWORD>(ParseElementInt(value)));
    if (FindElementText(doc, L"dwTextAlignVertical", value)) dwTextAlignVertical = static_cast<DWORD>(ParseElementInt(value));
    // Whatever element comes next holds the font.
    if (doc.FindElement(nullptr))
      ReadLogFontXML(doc.GetElementMarkup(doc.GetCurrentPos()), logFont, version > 1 ? TRUE : FALSE);
    if (FindElementText(doc, L"v3DdPlaneNormal", value)) v3DdPlaneNormal = ParseVectorText(value);
    if (FindElementText(doc, L"v3DdPlanePoint", value)) v3DdPlanePoint = ParseVectorText(value);
    if (doc.FindElement(L"strVolumeState") && doc.FindChildElement(nullptr))
      strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
    if (FindElementText(doc, L"strMetaData", value)) strMetaData = value;
    doc.LeaveElement();
  } else {
    version = 1;
  }
  // Runs on both paths, including when the annotation element could not be entered.
  CompleteShape();
}
