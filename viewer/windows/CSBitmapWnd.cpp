// The cross-section image window: index, selection frame and caption, the mouse notifications to
// the cross-section view, and the restore of the cross-section measurements of a viewing state.
#include "viewer/windows/CSBitmapWnd.h"

#include <QGuiApplication>
#include <cmath>
#include <cwchar>
#include <numbers>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Angle.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/WinMath.h"

namespace {

// Values of the document's tool mode that this window treats specially.
constexpr int kToolSelect = 1;
constexpr int kToolZrkd = 8;
constexpr int kToolNerve = 9;

// Index 12 of a window named Name gives "Name.12". GetCrossSectionIndex reads the number back from
// this form, so the two must change together.
std::wstring WindowNameOf(const std::wstring& strName, int iCrossSection) {
  return strName + L"." + std::to_wstring(iCrossSection);
}

bool AltKeyDown() { return (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0; }

// Three numbers "x, y, z"; FALSE when fewer than three parse.
bool ParseVector(const std::wstring& text, C3DVectorD& v) {
  double values[3] = {0, 0, 0};
  const wchar_t* p = text.c_str();
  // A number is missing when the parser does not advance, and v is then left unchanged. Anything
  // after the third number is ignored, so "1.5, -2, 30 mm" is accepted.
  for (int i = 0; i < 3; ++i) {
    while (*p == L' ' || *p == L',' || *p == L'\t' || *p == L'\n' || *p == L'\r') ++p;
    wchar_t* end = nullptr;
    values[i] = plat::ParseDouble(p, &end);
    if (end == p) return false;
    p = end;
  }
  v = C3DVectorD(values[0], values[1], values[2]);
  return true;
}

}  // namespace

CCSBitmapWnd::CCSBitmapWnd(int nID, const std::wstring& strName, CSellanDoc* pDoc, int iCrossSection)
    : CBitmapWnd(nID, WindowNameOf(strName, iCrossSection), pDoc) {
  // The height is 14 points at 96 dots per inch: 140 * 96 / 720 is about 19 pixels. The minus sign
  // asks for character height instead of cell height.
  m_captionFont.lfHeight = -model::MulDiv(140, 96, 720);
  // At most 31 characters are copied, which leaves the last of the 32 places for the terminator.
  std::wcsncpy(m_captionFont.lfFaceName, L"Arial", 31);
  m_crRuler = kFrameColour;
  m_iViewStateId = 1;
  m_dwFlags = WF_ANNOTATIONS | WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS;
  SetRenderingModes(1, 1, 3, 3);
  m_pEditObject = nullptr;
}

// The index is held nowhere but in the window's name. The last dot is used, so the name itself may
// contain dots. A missing, empty or non-numeric suffix gives -1, and so do more than 9 digits;
// 999999999 still fits an int.
int CCSBitmapWnd::GetCrossSectionIndex() const {
  const std::size_t dot = m_strWindowName.rfind(L'.');
  if (dot == std::wstring::npos || dot + 1 >= m_strWindowName.size()) return -1;
  const std::wstring digits = m_strWindowName.substr(dot + 1);
  if (digits.find_first_not_of(L"0123456789") != std::wstring::npos || digits.size() > 9) return -1;
  return static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10));
}

void CCSBitmapWnd::SetSelectionState(BOOL bCurrent, BOOL bSelected, BOOL bRedraw) {
  // Bit 1 means current and bit 2 selected, so 3 is both and 0 neither. Draw tests the current bit
  // first, so that colour wins when both are set.
  m_uSelectionState = (bCurrent ? 1 : 0) + (bSelected ? 2 : 0);
  m_bHoverHighlight = FALSE;
  if (bRedraw && GetWidget()) Invalidate(FALSE);
}

void CCSBitmapWnd::ClearHoverHighlight() {
  if (!m_bHoverHighlight) return;
  m_bHoverHighlight = FALSE;
  if (GetWidget()) Invalidate(FALSE);
}

// ---- mouse ----

void CCSBitmapWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  // A press on an unselected window asks the parent to select it. SendMessage waits for the
  // answer, so the base class handles the press after the parent has reacted. Clearing
  // m_bClickArmed stops the release of this same press from posting a second request.
  if (m_uSelectionState == 0) {
    m_hCursor = GetToolCursor();
    m_bClickArmed = FALSE;
    if (CWnd* pParent = GetParent()) pParent->SendMessage(WMU_SELECT_XSECTION, GetCrossSectionIndex(), nFlags);
  }
  CBitmapWnd::OnLButtonDown(nFlags, point);
}

void CCSBitmapWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  // The first release after a selecting press just arms the window; a later click on the still
  // selected window then posts its request on release. Flag 1 is MK_LBUTTON, which is no longer
  // set when the button comes up, so it is added for the parent.
  if (m_uSelectionState != 0 && m_bClickArmed) {
    if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_SELECT_XSECTION, GetCrossSectionIndex(), nFlags | 1);
  } else {
    m_bClickArmed = TRUE;
  }
  CBitmapWnd::OnLButtonUp(nFlags, point);
}

void CCSBitmapWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  const int mode = m_pDoc ? m_pDoc->GetToolMode() : 0;
  // A right press also selects, but just in two tool modes and while no object is pending. The
  // message is posted, so the parent handles it after the base class has dealt with the press.
  if ((mode == kToolSelect || mode == kToolZrkd) && m_pDoc && !m_pDoc->GetPendingObject()) {
    m_bClickArmed = FALSE;
    if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_SELECT_XSECTION, GetCrossSectionIndex(), nFlags);
  }
  CBitmapWnd::OnRButtonDown(nFlags, point);
}

void CCSBitmapWnd::OnMouseLeave() {
  ClearHoverHighlight();
  CBitmapWnd::OnMouseLeave();
}

void CCSBitmapWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  m_hCursor = GetToolCursor();
  const bool bLeft = (nFlags & MK_LBUTTON) != 0;
  // A tracked pending object is dragged by the base; anything else may be dragged out with Alt.
  const C3DObjectBase* pPending = m_pDoc ? m_pDoc->GetPendingObject() : nullptr;
  // Dragging the picture out needs the left button, Alt and a window that is current or selected.
  // A pending object being tracked takes precedence and goes to the base class.
  if (bLeft && !(pPending && pPending->IsTracking()) && m_uSelectionState != 0 && AltKeyDown()) {
    ClearHoverHighlight();
    CPoint screen = point;
    ClientToScreen(&screen);
    // The screen position is packed with y in the high word and x in the low word: (100, 200)
    // becomes 200 * 65536 + 100 = 13107300. The 16-bit casts keep a negative x, possible on a
    // second monitor, from overwriting y; the receiver has to read both halves as signed.
    const LPARAM lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.y)) << 16) |
                                              static_cast<std::uint16_t>(screen.x));
    if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_DODRAGNDROP, GetCrossSectionIndex(), lParam);
    return;
  }
  CBitmapWnd::MouseMoveSelect(nFlags, point);
}

void CCSBitmapWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // The base class goes first, so a measurement window that exists after its handling gets the
  // title. The number shown counts from 1: index 4 reads "CrossSection: 5".
  CBitmapWnd::OnLButtonDblClk(nFlags, point);
  if (m_pMeasurementWnd && m_pMeasurementWnd->GetWidget())
    m_pMeasurementWnd->SetWindowText(L"CrossSection: " + std::to_wstring(GetCrossSectionIndex() + 1));
}

// ---- drawing ----

void CCSBitmapWnd::Draw(CDC* pDC, const RECT& rect) {
  CSmartLog_ log(m_iLogChannel, L"Ggal| CCSBitmapWnd::Draw()");
  // The frame colour is lent to the base class through m_crRuler for this one paint. It must be
  // put back at the end, or the selection colour would remain after the window is deselected.
  const COLORREF frame = m_crRuler;
  if (m_uSelectionState & 1)
    m_crRuler = m_crSelection[0];
  else if (m_uSelectionState & 2)
    m_crRuler = m_crSelection[1];
  CBitmapWnd::Draw(pDC, rect);
  // Drawn after the base class so that the number lies on top of the picture, in the same colour
  // as the frame.
  if (m_bShowIndexCaption) {
    CDCDrawState state(*pDC);
    pDC->SelectFont(m_captionFont);
    pDC->SetBkMode(TRANSPARENT);
    const COLORREF text = pDC->SetTextColor(m_crRuler);
    RECT r = rect;
    pDC->DrawText(std::to_wstring(GetCrossSectionIndex() + 1), r, DT_RIGHT | DT_TOP | DT_SINGLELINE);
    pDC->SetTextColor(text);
  }
  m_crRuler = frame;
  // In this mode the remembered mouse position does not outlive a repaint.
  if (m_pDoc && m_pDoc->GetToolMode() == kToolNerve) m_ptLastMouse = CPoint(-1, -1);
}

QImage CCSBitmapWnd::RenderToBitmap(const RECT& rect, BOOL bShowRulers) {
  // The exported picture must not show hover or selection marks, and its caption follows the ruler
  // option. The members are set directly, not through SetSelectionState, which would repaint the
  // window and drop the hover state; all three are restored afterwards.
  const BOOL bHover = m_bHoverHighlight, bCaption = m_bShowIndexCaption;
  const int state = m_uSelectionState;
  m_bHoverHighlight = FALSE;
  m_uSelectionState = 0;
  m_bShowIndexCaption = bShowRulers;
  QImage picture = CBitmapWnd::RenderToBitmap(rect, bShowRulers);
  m_bHoverHighlight = bHover;
  m_bShowIndexCaption = bCaption;
  m_uSelectionState = state;
  return picture;
}

// ---- viewing state ----

C3DVectorD CCSBitmapWnd::RotateAboutZ(const C3DVectorD& point, const C3DVectorD& centre, double fDegrees) {
  // The unit quaternion (cos h, 0, 0, sin h), h half the angle, applied to the offset from the centre.
  const double h = fDegrees * std::numbers::pi / 360.0;
  // The double-angle formulas turn the quaternion into the cosine c and sine s of the full angle.
  // For 90 degrees w and z are both about 0.7071, so c is 0 and s is 1: the point (2, 1, 5) around
  // a centre at (1, 1) moves to (1, 2, 5). The height z does not change.
  const double w = std::cos(h), z = std::sin(h);
  const double c = w * w - z * z, s = 2 * w * z;
  const double dx = point.x - centre.x, dy = point.y - centre.y;
  return C3DVectorD(centre.x + c * dx - s * dy, centre.y + s * dx + c * dy, point.z);
}

BOOL CCSBitmapWnd::ApplyStateXML(const std::wstring& strText) {
  // Once a state has been applied, a further call changes nothing, which also keeps the
  // measurements from being added a second time.
  if (m_bStateApplied) return FALSE;
  const BOOL bApplied = CBitmapWnd::ApplyStateXML(strText);
  if (bApplied) ReadCrossSectionMeasurements(strText);
  return bApplied;
}

void CCSBitmapWnd::ReadCrossSectionMeasurements(const std::wstring& strText) {
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument xml;
  ParseCached(globals.pStatusParsed, globals.strStatusParseText, strText, xml);
  if (!xml.IsValidDocument()) return;
  if (!xml.FindElement(L"DV_STATUS")) return;
  const bool bVersion1 = CSellanDoc::GetStatusDataVersion(strText) == 1;
  const COleDateTime date = CSellanDoc::GetStatusEntryDate(strText);
  // Descends one level at a time to the list of cross-sections. If a level is missing there is
  // nothing to restore, and the function leaves before touching the modified flag.
  if (!xml.IntoElement() || !xml.FindElement(L"CROSS_SECTION_STATUS") || !xml.IntoElement() ||
      !xml.FindElement(L"CROSS_SECTION_SERIES") || !xml.IntoElement())
    return;

  const C3DSlicePlane& plane = m_slicePlane;
  const std::wstring strVolumeState = GetVolumeStateText();
  const CAttitude& attitude = m_pDoc->GetAttitude(3);
  const double voxel = globals.GetVoxelSizeMM();
  // The centre is stored in voxels and the points are in millimetres, so it is scaled first: 200
  // voxels of 0.3 mm give 60 mm.
  const C3DVectorD centre(attitude.v3dvolumeCenter.x * voxel, attitude.v3dvolumeCenter.y * voxel,
                          attitude.v3dvolumeCenter.z * voxel);
  const double degrees = globals.volume.m_dInitialAngleInDegree + globals.volume.m_dAntiAliasingAngleInDegree;
  const int index = GetCrossSectionIndex();
  CAnnotationCollection* pCollection = GetAnnotationCollection();

  // One series of the cross-section: every POINTS child becomes one measurement.
  auto readSeries = [&](const wchar_t* series, const wchar_t* points, bool bAngle) {
    // The reader's place is saved and put back at the end, so the outer loop continues from the
    // same CROSS_SECTION. Setting the child position to 0 starts the search at the first child,
    // which makes the order of the length and angle series irrelevant.
    const int parent = xml.GetParentPos(), current = xml.GetCurrentPos(), child = xml.GetChildPos();
    xml.SetPosition(parent, current, 0);
    if (xml.FindChildElement(series)) {
      // The first step makes the series found as a child the current element, the second goes
      // inside it to its points elements.
      xml.IntoElement();
      xml.IntoElement();
      while (xml.FindElement(points)) {
        CLine2D* pLine = bAngle ? new CAngle(plane.vectNormal, plane.GetCenterMM(), strVolumeState, plane.szMetaData)
                                : new CLine2D(plane.vectNormal, plane.GetCenterMM(), strVolumeState, plane.szMetaData);
        if (const C3DObjectBase* pTemplate = m_pDoc->FindToolTemplate(bAngle ? L"CAngle" : L"CLine2D"))
          pLine->CopyFrom(pTemplate);
        xml.IntoElement();
        while (xml.FindElement(L"Vector")) {
          const int pos = xml.GetCurrentPos();
          C3DVectorD v;
          // Version 1 keeps the numbers in the "value" attribute, other versions in the element's
          // content. A vector that does not parse is skipped and the remaining points are still
          // read.
          if (ParseVector(bVersion1 ? xml.GetAttribute(pos, L"value") : xml.GetElementContent(pos), v))
            pLine->AddPoint(RotateAboutZ(v, centre, degrees));
        }
        // Back to the level of the points elements, so that the loop finds the next measurement.
        xml.LeaveElement();
        pLine->CompleteShape();
        pLine->dtDate = date;
        if (pCollection)
          pCollection->AddObject(pLine, TRUE, FALSE);
        else
          delete pLine;
      }
    }
    xml.SetPosition(parent, current, child);
  };

  while (xml.FindElement(L"CROSS_SECTION")) {
    const std::wstring number = xml.GetAttribute(xml.GetCurrentPos(), L"index");
    // The search goes on after a match, so several entries with this window's index are all read.
    if (static_cast<int>(std::wcstol(number.c_str(), nullptr, 10)) != index) continue;
    readSeries(L"LENGTH_SERIES", L"LENGTH_POINTS", false);
    readSeries(L"ANGLE_SERIES", L"ANGLE_POINTS", true);
  }
  // These measurements come from the stored state, so restoring them must not make the document
  // look edited.
  m_pDoc->SetModifiedFlag(FALSE);
}
