/*
 * Gives slice annotations their shared label, font, thickness and settings behaviour. Plane
 * positions pass through PlaneToDevice into offsets from the viewport origin, and label measuring,
 * hit testing and dragging all work in that space. A label drag keeps its state in members from
 * BeginMoveTextBox through TrackPos to EndTrack, which alone writes the new anchor. Settings go to
 * the registry with the font as a packed record, while the LOGFONT helpers convert the same font
 * to and from XML text. The slice binning is one value shared by all annotations and feeds the
 * label zoom.
 */
#include "viewer/model/AnnotationBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/model/LogFontRecord.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/SystemMetrics.h"
#include "viewer/model/WinMath.h"

IMPLEMENT_SERIAL(CAnnotationBase, C3DObjectBase, 0)

namespace {

int g_iSliceBinning = 1;

const plat::ui::NeutralTexts kAnnotationTexts{
    {IDS_PROP_SHOW_TEXT, L"Show Text"},
    {IDS_PROP_FONT, L"Font"},
    {IDS_PROP_THICKNESS, L"Thickness"},
    {IDS_PROP_TEXTBOX_OUTLINE, L"Textbox Outline"},
};

const wchar_t* const kAnnotationKey = L"SOFTWARE\\Halvex\\Orvella\\Annotations";



// Registry access with the raw values of each view, for the binary font record.
class CAnnotationRegistry : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;

  // The value of the first view that holds one: its size, and its data when not larger than
  // the record. False when neither view holds the value.
  bool ReadBinary(const std::wstring& name, std::vector<BYTE>& data) const {
    // The 64-bit view wins; the 32-bit view is consulted only when the first has no such value or
    // isn't open.
    for (HKEY key : {m_hKey64, m_hKey32}) {
      if (!key) continue;
      DWORD type = 0, size = 0;
      if (plat::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != plat::ERROR_SUCCESS) continue;
      data.clear();
      // Returning true with empty data stops the search, so an oversized value hides one in the
      // other view and the caller keeps its current font.
      if (size > kLogFontRecordSize) return true;  // too large: skipped
      data.resize(size);
      // The first query gave only the size; this one fetches the data and may report fewer bytes.
      // If it fails, the data is left empty but the value still counts as found.
      DWORD read = size;
      if (plat::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &read) != plat::ERROR_SUCCESS)
        data.clear();
      else
        data.resize(read);
      return true;
    }
    return false;
  }

  bool ReadDwordValue(const std::wstring& name, DWORD& value) const { return ReadFourBytes(name, value); }

  bool WriteBinary(const std::wstring& name, const BYTE* data, DWORD size) {
    return WriteValue(name, plat::REG_BINARY, data, size);
  }
};

// Describes one LOGFONT child. At most one member pointer is set, and it selects the field's
// width; with both null the entry is the face name, which needs its own text handling.
struct LogFontField {
  const wchar_t* name;
  LONG LOGFONTW::*longField;
  BYTE LOGFONTW::*byteField;
};

// The LOGFONT element's children, in their written order; the face name is handled apart.
constexpr LogFontField kLogFontFields[] = {
    {L"lfEscapement", &LOGFONTW::lfEscapement, nullptr},
    {L"lfCharSet", nullptr, &LOGFONTW::lfCharSet},
    {L"lfFaceName", nullptr, nullptr},
    {L"lfHeight", &LOGFONTW::lfHeight, nullptr},
    {L"lfItalic", nullptr, &LOGFONTW::lfItalic},
    {L"lfOrientation", &LOGFONTW::lfOrientation, nullptr},
    {L"lfOutPrecision", nullptr, &LOGFONTW::lfOutPrecision},
    {L"lfPitchAndFamily", nullptr, &LOGFONTW::lfPitchAndFamily},
    {L"lfQuality", nullptr, &LOGFONTW::lfQuality},
    {L"lfStrikeOut", nullptr, &LOGFONTW::lfStrikeOut},
    {L"lfUnderline", nullptr, &LOGFONTW::lfUnderline},
    {L"lfWeight", &LOGFONTW::lfWeight, nullptr},
    {L"lfWidth", &LOGFONTW::lfWidth, nullptr},
    {L"lfClipPrecision", nullptr, &LOGFONTW::lfClipPrecision},
};

// Text that doesn't start with a number yields 0, so a malformed child sets its field to 0 instead
// of leaving it alone.
LONG AnnotationParseLong(const std::wstring& text) {
  return static_cast<LONG>(std::wcstol(text.c_str(), nullptr, 10));
}

}  // namespace

// The floor of 1 matters because GetSliceZoom divides by this value.
void CAnnotationBase::SetSliceBinning(int iBinning) { g_iSliceBinning = std::max(1, iBinning); }
int CAnnotationBase::GetSliceBinning() { return g_iSliceBinning; }

CAnnotationBase::CAnnotationBase(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strState,
                                 const std::wstring& strMeta)
    : C3DObjectBase(strState), v3DdPlaneNormal(normal), v3DdPlanePoint(point), strMetaData(strMeta) {
  crLine = RGB(255, 255, 0);
  crPoints = RGB(249, 47, 0);
  logFont = GetCaptionLogFont();
  logFont.lfHeight = -20;
  const CRegistryEx key(HKEY_CURRENT_USER, kAnnotationKey, 0);
  // The cast comes before the floor, so a stored 0xFFFFFFFF becomes -1 and then 0 decimals. A
  // missing value gives 2.
  iPrecision = std::max(0, static_cast<int>(key.ReadDWord(L"iPrecision", 2)));
}

void CAnnotationBase::SetLineThickness(int iThickness) {
  // std::clamp needs its upper bound not to be below the lower one, hence the inner max for an
  // override that returns less than 1. With the default maximum, 0 becomes 1 and 100 becomes 72.
  iLineThickness = std::clamp(iThickness, 1, std::max(1, GetMaxLineThickness()));
}

void CAnnotationBase::OnUpdateIncreaseSize(CCmdUI* pCmdUI) {
  if (pCmdUI) pCmdUI->Enable(GetLineThickness() < GetMaxLineThickness() ? TRUE : FALSE);
}

void CAnnotationBase::OnUpdateDecreaseSize(CCmdUI* pCmdUI) {
  if (pCmdUI) pCmdUI->Enable(GetLineThickness() > 1 ? TRUE : FALSE);
}

// The doubled percent sign survives as a literal one, so a precision of 2 produces "%.2f".
std::wstring CAnnotationBase::GetValueFormat() const { return plat::FormatText(L"%%.%df", iPrecision); }

// Scales plane millimetres to logical units, then maps them through the DC and removes the
// viewport origin. Without a DC the scaled logical point is returned as it is.
POINT CAnnotationBase::PlaneToDevice(const C2DVectorD& scale, double x, double y, const CDC* pDC) {
  POINT p{model::RoundTo<LONG>(x * scale.x), model::RoundTo<LONG>(y * scale.y)};
  if (!pDC) return p;
  pDC->LPtoDP(&p);
  const CPoint origin = pDC->GetViewportOrg();
  p.x -= origin.x;
  p.y -= origin.y;
  const CSize ext = pDC->GetWindowExt();
  // Undoes mirroring. With window extent -1, viewport extent 1, window origin 0 and viewport
  // origin 100, logical 20 maps to device 80, becomes -20 after the subtraction and 20 here.
  if (ext.cx < 0) p.x = -p.x;
  if (ext.cy < 0) p.y = -p.y;
  return p;
}

// Returns magnitudes only, so the signs of the offset and the scale are lost. Both scale
// components must be nonzero.
C2DVectorD CAnnotationBase::DeviceOffsetToPlane(const C2DVectorD& scale, double dx, double dy) {
  return C2DVectorD{std::fabs(dx / scale.x), std::fabs(dy / scale.y)};
}

void CAnnotationBase::ConvertLegacyPlanePoint(int iStep, double dScale) {
  if (m_bPlanePointConverted) return;
  // Widening before abs keeps the most negative int from overflowing. The exponent wraps at 32, so
  // a step of 33 acts like a step of 1.
  const unsigned exponent = static_cast<unsigned>(std::abs(static_cast<long long>(iStep))) % 32u;
  const double b = std::ldexp(1.0, static_cast<int>(exponent));
  // A step of 2 divides the point by 4 and a step of -2 multiplies it by 4. With step 2 and scale
  // 0.5, a coordinate of 8 becomes 2 and then 1.
  if (iStep < 0)
    v3DdPlanePoint *= b;
  else
    v3DdPlanePoint /= b;
  v3DdPlanePoint *= dScale;
  m_bPlanePointConverted = TRUE;
}

double CAnnotationBase::GetSliceZoom(const C3DSlicePlane& plane) {
  // A requested height of 512 over an fHeightVx of 256 gives 2, and a binning of 2 brings the zoom
  // down to 1. fHeightVx must not be zero.
  return double(plane.iRequestedHeightPx) / plane.fHeightVx / double(GetSliceBinning());
}

LOGFONTW CAnnotationBase::GetLabelFont(double zoom) const {
  LOGFONTW font = logFont;
  const double f = m_bFixedLabelSize ? 1.0 : zoom;
  // The magnitude is taken first, so the sign of the stored height doesn't matter: 20 at zoom 1.5
  // gives -30. The zoom counts only when m_bFixedLabelSize is cleared.
  LONG height = -model::RoundTo<LONG>(std::fabs(double(logFont.lfHeight)) * f);
  // A height of 0 would make the system choose a default size, so a tiny zoom ends at one unit
  // instead.
  if (height >= 0) height = -1;
  font.lfHeight = height;
  return font;
}

// Measures and places the label's rectangle without painting anything. The anchor is its top left
// corner before the shift that keeps it in view; empty text or a null DC gives an empty rectangle.
RECT CAnnotationBase::DrawTextBox(const std::wstring& text, const C2DVectorD& anchor, double zoom,
                                  const C2DVectorD& scale, CDC* pDC) {
  if (text.empty() || !pDC) return RECT{};
  const POINT corner = PlaneToDevice(scale, anchor.x, anchor.y, pDC);
  const LOGFONTW previous = pDC->GetFont();
  // The extent depends on the selected font, so the label font is selected just for the
  // measurement and the former one is put back.
  pDC->SelectFont(GetLabelFont(zoom));
  const CSize size = pDC->GetTextExtent(text);
  pDC->SelectFont(previous);
  RECT box{corner.x, corner.y, corner.x + size.cx, corner.y + size.cy};
  // The box stays inside what the DC shows (its clip box, in the box's device offsets); a box larger
  // than that keeps its left and top edges inside.
  CRect bounds;
  if (pDC->GetClipBox(&bounds) != NULLREGION) {
    POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    pDC->LPtoDP(corners, 2);
    const CPoint origin = pDC->GetViewportOrg();
    const CSize ext = pDC->GetWindowExt();
    for (POINT& p : corners) {
      // Repeats the steps of PlaneToDevice so that the clip box and the label can be compared.
      // Mirroring may swap the edges, which is why the rectangle is normalized afterwards.
      p.x = (p.x - origin.x) * (ext.cx < 0 ? -1 : 1);
      p.y = (p.y - origin.y) * (ext.cy < 0 ? -1 : 1);
    }
    bounds = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    bounds.NormalizeRect();
    LONG dx = std::min<LONG>(0, bounds.right - box.right), dy = std::min<LONG>(0, bounds.bottom - box.bottom);
    // Applied after the pull from the right edge, so the left edge wins. In bounds 0 to 100, a box
    // from 90 to 130 gets dx -30 and lands on 60 to 100; a box from 10 to 160 gets -60, limited to
    // -10, and starts at 0. The vertical shift works alike.
    dx = std::max<LONG>(dx, bounds.left - box.left);
    dy = std::max<LONG>(dy, bounds.top - box.top);
    box = RECT{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
  }
  return box;
}

void CAnnotationBase::DrawTrackerRect(int rop2, CDC* pDC, const RECT& rect) {
  if (!pDC) return;
  const CDCDrawState state(*pDC);
  pDC->SetROP2(rop2);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetPen(PS_SOLID, 1, GetLineColor());
  // Without a brush the inside stays untouched and only the frame is affected, so a second R2_NOT
  // pass over the same rectangle restores the pixels.
  pDC->SetNullBrush();
  pDC->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

void CAnnotationBase::DrawLabel(const std::wstring& text, const RECT& rect, double zoom, CDC* pDC, BOOL bInvert,
                                BOOL bOutline, const POINT* pLeader, UINT nFormat) {
  if (!pDC || !IsShowText() || text.empty() || !IsComplete()) return;
  // The XOR flips all three colour channels: yellow (255, 255, 0) becomes blue (0, 0, 255).
  const COLORREF color = bInvert ? (GetLineColor() ^ 0xFFFFFFu) : GetLineColor();
  const CDCDrawState state(*pDC);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetPen(PS_DOT, 1, color);
  const CRect r(rect);
  if (bOutline) {
    pDC->MoveTo(r.left, r.top);
    pDC->LineTo(r.right, r.top);
    pDC->LineTo(r.right, r.bottom);
    pDC->LineTo(r.left, r.bottom);
    pDC->LineTo(r.left, r.top);
  }
  if (pLeader) {
    // The leader ends at the corner on its own side of the box's centre. For a box from 100 to
    // 140, a leader at 90 gives 70 < 100 and takes the left edge, while one at 130 gives 110 and
    // takes the right. The next line picks top or bottom the same way.
    const int x = pLeader->x - r.Width() / 2 < r.left ? r.left : r.right;
    const int y = pLeader->y + r.Height() / 2 < r.bottom ? r.top : r.bottom;
    pDC->MoveTo(pLeader->x, pLeader->y);
    pDC->LineTo(x, y);
  }
  // The text is drawn with unit window extents so that it reads upright in mirrored views.
  const LOGFONTW oldFont = pDC->GetFont();
  const COLORREF oldText = pDC->SetTextColor(color);
  pDC->SelectFont(GetLabelFont(zoom));
  const CSize ext = pDC->GetWindowExt();
  pDC->SetWindowExt(1, 1);
  // Multiplying by the old extents keeps the text in place once they are 1: with an extent of -1,
  // edges 10 and 50 become -10 and -50, and normalizing puts them in order again.
  CRect textRect(r.left * ext.cx, r.top * ext.cy, r.right * ext.cx, r.bottom * ext.cy);
  textRect.NormalizeRect();
  pDC->DrawText(text, textRect, nFormat);
  // The extents must be restored before returning, because later drawing on this DC relies on the
  // mirroring.
  pDC->SetWindowExt(ext.cx, ext.cy);
  pDC->SelectFont(oldFont);
  pDC->SetTextColor(oldText);
}

BOOL CAnnotationBase::HitTestTextBox(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                                     CDC* pDC) {
  if (!IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint) || !IsShowText()) return FALSE;
  const C3DVectorD anchor = plane.VolumeToPlane(m_v3DLabelAnchor);
  // The box is measured afresh with the current zoom and clip box, so a label pushed back into
  // view is hit at its shifted place. PtInRect leaves out the right and bottom edges.
  const CRect rect = DrawTextBox(m_strLabel, C2DVectorD{anchor.x, anchor.y}, GetSliceZoom(plane), scale, pDC);
  return rect.PtInRect(PlaneToDevice(scale, point.x, point.y, pDC)) ? TRUE : FALSE;
}

BOOL CAnnotationBase::BeginMoveTextBox(const C3DSlicePlane& plane, const C2DVectorD& scale, double x, double y,
                                       CDC* pDC) {
  if (!IsShowText()) return FALSE;
  // Must come before the new state is stored, since EndTrack clears the same members.
  if (IsTracking()) EndTrack(nullptr, FALSE);
  const C3DVectorD anchor = plane.VolumeToPlane(m_v3DLabelAnchor);
  m_rectLabel = DrawTextBox(m_strLabel, C2DVectorD{anchor.x, anchor.y}, GetSliceZoom(plane), scale, pDC);
  const POINT p = PlaneToDevice(scale, x, y, pDC);
  m_ptGrabOffset = POINT{p.x - m_rectLabel.left, p.y - m_rectLabel.top};
  // The grab offset is kept twice: in device units for moving the rectangle in TrackPos, and in
  // plane units for computing the anchor in EndTrack.
  m_grabOffsetPlane = DeviceOffsetToPlane(scale, m_ptGrabOffset.x, m_ptGrabOffset.y);
  m_dragPos = m_dragStart = C2DVectorD{x, y};
  m_bMovingLabel = TRUE;
  m_bFeedbackDrawn = TRUE;
  return TRUE;
}

BOOL CAnnotationBase::TrackPos(const C3DSlicePlane&, const C2DVectorD& scale, double x, double y, CDC* pDC) {
  if (!m_bMovingLabel) return FALSE;
  if (m_bFeedbackDrawn)
    DrawTrackerRect(R2_NOT, pDC, m_rectLabel);
  else
    m_bFeedbackDrawn = TRUE;
  const POINT p = PlaneToDevice(scale, x, y, pDC);
  // The size measured at the start is kept for the whole drag; only the position follows the
  // pointer.
  const LONG width = m_rectLabel.right - m_rectLabel.left, height = m_rectLabel.bottom - m_rectLabel.top;
  m_rectLabel.left = p.x - m_ptGrabOffset.x;
  m_rectLabel.top = p.y - m_ptGrabOffset.y;
  m_rectLabel.right = m_rectLabel.left + width;
  m_rectLabel.bottom = m_rectLabel.top + height;
  DrawTrackerRect(R2_NOT, pDC, m_rectLabel);
  m_dragPos = C2DVectorD{x, y};
  return TRUE;
}

// Returns FALSE when no label drag is running. Otherwise the drag state is reset whether or not
// the position is taken, but a rectangle still on the screen is not erased here.
BOOL CAnnotationBase::EndTrack(const C3DSlicePlane* pPlane, BOOL bCommit) {
  if (!m_bMovingLabel) return FALSE;
  // A label let go where it was taken keeps its anchor, also when it is shown moved inside the window.
  const bool bMoved = m_dragPos.x != m_dragStart.x || m_dragPos.y != m_dragStart.y;
  if (bCommit && pPlane && bMoved) {
    // The pointer holds the label at the grabbed spot, so the offset is taken off to get the
    // corner: released at 50 with an offset of 3, the anchor is at 47. A z of 0 puts it on the
    // slice's own plane.
    C3DVectorD point(m_dragPos.x - m_grabOffsetPlane.x, m_dragPos.y - m_grabOffsetPlane.y, 0.0);
    pPlane->PlaneToVolumeInPlace(point);
    m_v3DLabelAnchor = point;
  }
  m_ptGrabOffset = POINT{0, 0};
  m_grabOffsetPlane = C2DVectorD{};
  m_dragPos = m_dragStart = C2DVectorD{};
  m_rectLabel = RECT{};
  m_bMovingLabel = FALSE;
  m_bFeedbackDrawn = FALSE;
  return TRUE;
}

void CAnnotationBase::CopyFrom(const C3DObjectBase* pOther) {
  C3DObjectBase::CopyFrom(pOther);
  // Another kind of object passes on only what the base copy takes. The static_cast below relies
  // on this test.
  if (!pOther || !pOther->IsKindOf(RUNTIME_CLASS(CAnnotationBase))) return;
  const auto* pAnnotation = static_cast<const CAnnotationBase*>(pOther);
  logFont = pAnnotation->logFont;
  // Read through the virtual getters, so a source class that overrides them passes on its
  // effective values. Plane, label anchor, text and precision are not copied here.
  iLineThickness = pAnnotation->GetLineThickness();
  bShowTextOutline = pAnnotation->IsShowTextOutline();
  bShowText = pAnnotation->IsShowText();
}

void CAnnotationBase::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  C3DObjectBase::FillPropertyGrid(pCategory);
  auto font = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Font, IDS_PROP_FONT);
  font->SetFont(logFont);
  font->SetColor(GetLineColor());
  font->SetReadOnly(IsLocked());
  pCategory->AddChildItem(std::move(font));
}

void CAnnotationBase::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  // A locked object ignores the change even if the grid delivers one. Ids not handled here go on
  // to the base class.
  if (!pItem || IsLocked()) return;
  switch (pItem->GetID()) {
    case IDS_PROP_SHOW_TEXT: SetShowText(pItem->GetBool()); break;
    case IDS_PROP_FONT: logFont = pItem->GetFont(); break;
    case IDS_PROP_THICKNESS: SetLineThickness(static_cast<int>(pItem->GetNumber())); break;
    case IDS_PROP_TEXTBOX_OUTLINE: SetShowTextOutline(pItem->GetBool()); break;
    default: C3DObjectBase::OnPropertyGridItemChanged(pItem); break;
  }
}

void CAnnotationBase::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  C3DObjectBase::LoadSettings(hRoot, strSubKey);
  CAnnotationRegistry key(hRoot);
  // If the key can't be opened, the values of this class stay as they are, though the base class
  // has already loaded its own.
  if (!key.OpenKey(strSubKey)) return;
  DWORD value = 0;
  // Goes through the setter, so a stored number outside the range is clamped: 0xFFFFFFFF turns
  // into -1 and then 1.
  if (key.ReadDwordValue(L"iLineThickness", value)) SetLineThickness(static_cast<int>(value));
  std::vector<BYTE> record;
  // A found value may still be empty or short, so the size is checked before the record is
  // unpacked.
  if (key.ReadBinary(L"logFont", record) && record.size() == kLogFontRecordSize)
    UnpackLogFont(record.data(), record.size(), logFont);
  if (key.ReadDwordValue(L"bShowTextboxOutline", value)) SetShowTextOutline(value != 0 ? TRUE : FALSE);
  if (key.ReadDwordValue(L"iPrecision", value)) iPrecision = std::max(0, static_cast<int>(value));
  if (key.ReadDwordValue(L"bShowText", value)) SetShowText(value != 0 ? TRUE : FALSE);
  key.Close();
}

void CAnnotationBase::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  C3DObjectBase::SaveSettings(hRoot, strSubKey);
  CAnnotationRegistry key(hRoot);
  if (!key.CreateKey(strSubKey)) return;
  key.WriteInt(L"iLineThickness", GetLineThickness());
  const auto record = PackLogFont(logFont);
  key.WriteBinary(L"logFont", record.data(), static_cast<DWORD>(record.size()));
  // The value names must match those in LoadSettings; this one differs from the name of its field.
  key.WriteInt(L"bShowTextboxOutline", IsShowTextOutline() ? 1 : 0);
  key.WriteInt(L"iPrecision", iPrecision);
  key.WriteInt(L"bShowText", IsShowText() ? 1 : 0);
  key.Close();
}

std::wstring CAnnotationBase::WriteLogFontXML(const LOGFONTW& lf, BOOL bConvertToPoints, int iLogPixelsY) {
  const int dpi = iLogPixelsY > 0 ? iLogPixelsY : GetScreenLogPixelsY();
  std::wstring text = L"<LOGFONT>";
  for (const LogFontField& field : kLogFontFields) {
    std::wstring value;
    if (field.longField) {
      LONG v = lf.*field.longField;
      // With 96 dpi a height of -24 is written as -18. The result is negative whatever the sign of
      // the original.
      if (field.longField == &LOGFONTW::lfHeight && bConvertToPoints) v = -std::abs(model::MulDivTo<LONG>(v, 72, dpi));
      value = plat::FormatText(L"%d", static_cast<int>(v));
    } else if (field.byteField) {
      value = plat::FormatText(L"%d", static_cast<int>(lf.*field.byteField));
    } else {
      // A face name may contain markup characters such as an ampersand, so it is escaped before
      // being placed between the tags.
      value = CXmlDocument::EscapeText(GetLogFontFaceName(lf).c_str(), false);
    }
    text += L"<" + std::wstring(field.name) + L">" + value + L"</" + field.name + L">";
  }
  text += L"</LOGFONT>";
  return text;
}

void CAnnotationBase::ReadLogFontXML(const std::wstring& text, LOGFONTW& lf, BOOL bConvertFromPoints,
                                     int iLogPixelsY) {
  const int dpi = iLogPixelsY > 0 ? iLogPixelsY : GetScreenLogPixelsY();
  CXmlDocument doc;
  doc.SetText(text);
  // Without a LOGFONT element the caller's font stays unchanged; a missing child likewise leaves
  // its field alone, so lf should hold usable defaults on entry.
  if (!doc.FindElement(L"LOGFONT")) return;
  for (const LogFontField& field : kLogFontFields) {
    if (!doc.FindChildElement(field.name)) continue;
    const std::wstring value = doc.GetNodeText(doc.GetChildPos());
    if (field.longField) {
      LONG v = AnnotationParseLong(value);
      if (field.longField == &LOGFONTW::lfHeight && bConvertFromPoints)
        v = -std::abs(static_cast<LONG>(std::int64_t(v) * dpi / 72));
      lf.*field.longField = v;
    } else if (field.byteField) {
      lf.*field.byteField = static_cast<BYTE>(AnnotationParseLong(value));
    } else {
      SetLogFontFaceName(lf, value);
    }
  }
}

void CAnnotationBase::AddLinePropertyItems(CPropertyGridItem* pCategory, bool bPointColour) const {
  const BOOL bLock = IsLocked();
  auto thickness = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, IDS_PROP_THICKNESS);
  thickness->SetNumber(GetLineThickness());
  thickness->SetRange(1, GetMaxLineThickness());
  thickness->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(thickness));
  for (const auto& [id, color] :
       {std::pair{IDS_PROP_COLOR, GetLineColor()}, std::pair{IDS_PROP_POINTS_COLOR, GetPointColor()}}) {
    // The loop makes both colour items alike; a caller that passes false gets just the line
    // colour.
    if (id == IDS_PROP_POINTS_COLOR && !bPointColour) continue;
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, id);
    item->SetColor(color);
    item->SetReadOnly(bLock);
    pCategory->AddChildItem(std::move(item));
  }
}
