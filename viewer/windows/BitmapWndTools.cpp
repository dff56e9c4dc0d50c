// The image window's drawing and measuring tools: length line, angle, arrow, line, rectangle,
// ellipse, text box, free-hand line, line profile and area polygon, built on the window's plane and
// handed to its annotation collection when finished.
#include <algorithm>
#include <cmath>

#include "viewer/document/SellanDoc.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationEllipse.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/widgets/FreeHandStroke.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

// Vertex tracking of the line family and the rectangle family.
void BeginTrack(C3DObjectBase* pObject, const C2DVectorD& p, int n) {
  // Index n names the vertex or handle that follows the mouse. CLine2D is tried first, then the
  // rectangle; an object of neither family, or null, is left as it is.
  if (auto* pLine = dynamic_cast<CLine2D*>(pObject))
    pLine->BeginTrackPoint(p.x, p.y, n);
  else if (auto* pBox = dynamic_cast<CAnnotationRectangle*>(pObject))
    pBox->BeginTrackPoint(p.x, p.y, n);
}

// A null pointer or an object that is no annotation counts as 0 points, so callers can compare the
// result with a minimum without testing the pointer first.
int PointCount(const C3DObjectBase* pObject) {
  const auto* pAnnotation = dynamic_cast<const CAnnotationBase*>(pObject);
  return pAnnotation ? pAnnotation->GetPointCount() : 0;
}

}  // namespace

// Takes plane millimetres, as ClientToPlaneMM returns them, and gives z the value 0, so the
// resulting volume point lies on the displayed slice.
C3DVectorD CBitmapWnd::AnnotationPoint(const C2DVectorD& p) const {
  return m_slicePlane.PlaneToVolume(C3DVectorD(p.x, p.y, 0));
}

// The class name must match one of the literals below exactly: an unknown name returns null, and
// the tools use the result at once. The new object belongs to the caller until a collection takes
// it over.
C3DObjectBase* CBitmapWnd::NewAnnotation(const wchar_t* lpszClass) {
  const C3DSlicePlane& plane = m_slicePlane;
  const C3DVectorD normal = plane.vectNormal, centre = plane.GetCenterMM();
  const std::wstring state = GetVolumeStateText();
  const std::wstring meta = plane.szMetaData;
  const std::wstring cls = lpszClass;
  C3DObjectBase* pObject = nullptr;
  if (cls == L"CLine2D") pObject = new CLine2D(normal, centre, state, meta);
  else if (cls == L"CAngle") pObject = new CAngle(normal, centre, state, meta);
  else if (cls == L"CAnnotationArrow") pObject = new CAnnotationArrow(normal, centre, state, meta);
  else if (cls == L"CAnnotationLine") pObject = new CAnnotationLine(normal, centre, state, meta);
  else if (cls == L"CAnnotationRectangle") pObject = new CAnnotationRectangle(normal, centre, state, meta);
  else if (cls == L"CAnnotationEllipse") pObject = new CAnnotationEllipse(normal, centre, state, meta);
  else if (cls == L"CAnnotationText") pObject = new CAnnotationText(normal, centre, state, meta);
  else if (cls == L"CFreeHandLine") pObject = new CFreeHandLine(normal, centre, state, meta);
  else if (cls == L"CLineProfile") pObject = new CLineProfile(normal, centre, state, meta);
  else if (cls == L"CAnnotationPolygon") pObject = new CAnnotationPolygon(normal, centre, state, meta);
  // The template is copied while the object is still new, before the tools add points or set a
  // geometry. Copying it later would run over an object that already has its own shape.
  if (pObject && m_pDoc)
    if (const C3DObjectBase* pTemplate = m_pDoc->FindToolTemplate(cls)) pObject->CopyFrom(pTemplate);
  return pObject;
}

// Ends the drawing of m_pEditObject and hands it over. With bCommit TRUE the tracked end becomes
// part of the shape, which suits tools whose last press or release places it; the double-click
// tools pass FALSE because their vertices were already added by the presses. A caller that needs
// the object afterwards must keep its own pointer, since the member is cleared here.
void CBitmapWnd::FinishEditObject(BOOL bCommit) {
  auto* pAnnotation = dynamic_cast<CAnnotationBase*>(m_pEditObject);
  if (pAnnotation) {
    // Tracking ends first, so that CompleteShape works on the final points and the collection
    // receives a finished shape.
    pAnnotation->EndTrack(&m_slicePlane, bCommit);
    pAnnotation->CompleteShape();
    if (CAnnotationCollection* pCollection = GetAnnotationCollection())
      pCollection->AddObject(pAnnotation, TRUE, TRUE);
    else
      delete pAnnotation;
  }
  m_pEditObject = nullptr;
  // The mouse and the cursor were confined when drawing began. Both are released here whether or
  // not an object was finished, otherwise the cursor would stay locked to the image.
  CWnd::ReleaseCapture();
  CWnd::ClipCursor(nullptr);
  // The rubber band was drawn over the picture; the next paint shows the finished object.
  if (GetWidget()) Invalidate();
}

namespace {

// The statistics of a finished measurement over the window's raw image in the display window; with
// bNotify the profile pane is told to show them.
void ComputeObjectProfile(CSellanDoc* pDoc, const C3DSlicePlane& plane, const CArray2D<unsigned short>& raw,
                          C3DObjectBase* pObject, BOOL bNotify = FALSE) {
  // Objects that carry no statistics drop out here, so callers may pass any object. The size test
  // also keeps the last column and row below from becoming -1.
  auto* pProfile = dynamic_cast<CProfileBase*>(pObject);
  if (!pProfile || raw.XLen() <= 0 || raw.YLen() <= 0) return;
  CImage16View view;
  // The view borrows the raw image's buffer without copying it, so it is valid just for this call.
  // Last column and row are inclusive: an image 512 pixels wide has row length 512 and last column
  // 511.
  view.pBuffer = raw.m_ptData;
  view.iRowLength = raw.XLen();
  view.iLastColumn = raw.XLen() - 1;
  view.iLastRow = raw.YLen() - 1;
  // Display window used when there is no document to ask.
  int width = 4000, level = 1000;
  if (pDoc) {
    const CDensityConversion& conversion = pDoc->GetCurrentDensityConversion();
    width = conversion.GetWindowWidth(), level = conversion.GetWindowLevel();
  }
  // The raw image is the library's, smaller than the picture on the screen when the window enlarges
  // it: the shape's points are taken in the raw image's pixels.
  C3DSlicePlane sampled = plane;
  // Changing the copy leaves the window's own plane, and with it the screen mapping, untouched.
  sampled.iWidthPx = raw.XLen();
  sampled.iHeightPx = raw.YLen();
  // The level is passed as a signed 16-bit number and may be negative; the width is unsigned and
  // must stay within 0 to 65535.
  pProfile->ComputeProfile(sampled, view, static_cast<std::uint16_t>(width), static_cast<std::int16_t>(level), FALSE,
                           bNotify);
}

}  // namespace

// Notification is on here, so the profile pane follows the recomputed object.
void CBitmapWnd::RecomputeProfile(C3DObjectBase* pObject) {
  ComputeObjectProfile(m_pDoc, m_slicePlane, m_a2dRawImage, pObject, TRUE);
}

// The first press creates the object, fixes point 0 and lets the next index follow the mouse; each
// later press inside the image fixes one more point. The shape is ended elsewhere, by a
// double-click or by the angle tool's fourth press.
void CBitmapWnd::LButtonDownLength(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  if (!GetImageRect().PtInRect(point)) return;
  const C2DVectorD p = ClientToPlaneMM(point);
  const C3DVectorD v = AnnotationPoint(p);
  if (!m_pEditObject) {
    // Mode 4 draws an angle. The cast below holds for both classes because CAngle derives from
    // CLine2D.
    m_pEditObject = NewAnnotation(GetToolMode() == 4 ? L"CAngle" : L"CLine2D");
    static_cast<CLine2D*>(m_pEditObject)->AddPoint(v);
    // The count is taken after AddPoint, so it is the index just past the last fixed point: with
    // one point fixed, index 1 follows the mouse.
    BeginTrack(m_pEditObject, p, PointCount(m_pEditObject));
    ClipCursorToImage();
    return;
  }
  auto* pLine = dynamic_cast<CLine2D*>(m_pEditObject);
  if (!pLine) return;
  CClientDC dc(this);
  PrepareDC(&dc);
  // The order matters. The point is fixed, the band is brought to the press under its old index,
  // then tracking moves on to the index after the new point and the band is updated again. On the
  // second press the count goes from 1 to 2, so the tracked index changes from 1 to 2 and the new
  // segment starts at the press with no length.
  pLine->AddPoint(v);
  pLine->TrackPos(m_slicePlane, GetPixelsPerMM(), p.x, p.y, &dc);
  pLine->SetTrackPoint(p.x, p.y, pLine->GetPointCount());
  pLine->TrackPos(m_slicePlane, GetPixelsPerMM(), p.x, p.y, &dc);
}

void CBitmapWnd::LButtonDblClkLength(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  // One point makes no line, so a double-click with fewer than two leaves the drawing running.
  // FALSE keeps the loose band end from being committed as an extra vertex.
  if (m_pEditObject && GetImageRect().PtInRect(point) && PointCount(m_pEditObject) >= 2) FinishEditObject(FALSE);
}

void CBitmapWnd::LButtonDownArea(UINT nFlags, CPoint point) {
  m_hCursor = GetToolCursor();
  // This test must come first: LButtonDownLength can extend any CLine2D, but on an empty
  // m_pEditObject it would create a length line or an angle instead of the classes used here.
  if (m_pEditObject) {
    LButtonDownLength(nFlags, point);
    return;
  }
  if (!GetImageRect().PtInRect(point)) return;
  const C2DVectorD p = ClientToPlaneMM(point);
  m_pEditObject = NewAnnotation(GetToolMode() == 20 ? L"CLineProfile" : L"CAnnotationPolygon");
  static_cast<CLine2D*>(m_pEditObject)->AddPoint(AnnotationPoint(p));
  BeginTrack(m_pEditObject, p, PointCount(m_pEditObject));
  ClipCursorToImage();
}

void CBitmapWnd::LButtonDownProfile(UINT nFlags, CPoint point) { LButtonDownArea(nFlags, point); }

void CBitmapWnd::LButtonDblClkArea(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  // Fewer than three vertices enclose no area, so the polygon stays open and drawing goes on.
  if (!m_pEditObject || !GetImageRect().PtInRect(point) || PointCount(m_pEditObject) < 3) return;
  // Kept because FinishEditObject clears m_pEditObject, while the statistics and the selection
  // still need the object.
  C3DObjectBase* pPolygon = m_pEditObject;
  FinishEditObject(FALSE);
  ComputeObjectProfile(m_pDoc, m_slicePlane, m_a2dRawImage, pPolygon);
  if (m_pDoc) {
    m_pDoc->SetToolMode(1, 0);
    m_pDoc->SelectObject(pPolygon);
  }
}

// LButtonDblClkLength may refuse to finish, for a double-click outside the image or with fewer
// than two points. The cleared m_pEditObject is the sign that it did finish; if it is still set,
// the profile is left in progress and nothing is computed.
void CBitmapWnd::LButtonDblClkProfile(UINT nFlags, CPoint point) {
  C3DObjectBase* pProfile = m_pEditObject;
  LButtonDblClkLength(nFlags, point);
  if (!pProfile || m_pEditObject) return;
  ComputeObjectProfile(m_pDoc, m_slicePlane, m_a2dRawImage, pProfile);
  if (m_pDoc) {
    m_pDoc->SetToolMode(1, 0);
    m_pDoc->SelectObject(pProfile);
  }
}

void CBitmapWnd::LButtonDownAngle(UINT nFlags, CPoint point) {
  m_hCursor = GetToolCursor();
  // Three presses go through LButtonDownLength and leave 3 points; the fourth finds that count and
  // ends the angle. A press outside the image ends it too, with the band's end where it was last
  // tracked.
  if (m_pEditObject && PointCount(m_pEditObject) >= 3) {
    // The press places the fourth vertex: the rubber band's end is moved to it and committed.
    if (auto* pLine = dynamic_cast<CLine2D*>(m_pEditObject); pLine && GetImageRect().PtInRect(point)) {
      const C2DVectorD p = ClientToPlaneMM(point);
      pLine->SetTrackPoint(p.x, p.y, pLine->GetPointCount());
    }
    FinishEditObject(TRUE);
    Invalidate();
    return;
  }
  LButtonDownLength(nFlags, point);
}

void CBitmapWnd::LButtonDownArrow(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  // The second press ends the line wherever it falls. Its position is not read: the end stays
  // where the last mouse move inside the image put it.
  if (m_pEditObject) {
    FinishEditObject(TRUE);
    Invalidate();
    return;
  }
  if (!GetImageRect().PtInRect(point)) return;
  const C2DVectorD p = ClientToPlaneMM(point);
  const C3DVectorD v = AnnotationPoint(p);
  const bool bArrow = GetToolMode() == 10;
  auto* pLine = static_cast<CLine2D*>(NewAnnotation(bArrow ? L"CAnnotationArrow" : L"CAnnotationLine"));
  m_pEditObject = pLine;
  pLine->AddPoint(v);
  // An arrow starts with both points in the same place, because either of them may be the one that
  // follows the mouse. A plain line has just point 0, and its tracked end is index 1.
  if (bArrow) pLine->AddPoint(v);
  // The line's end follows the mouse; the arrow's tail (point 1) does when it is drawn from the
  // head, its head (point 0) when it is drawn from the tail.
  const bool bFromTail = bArrow && m_pDoc && m_pDoc->GetViewSettings().bDrawArrowFromTail;
  BeginTrack(pLine, p, bFromTail ? 0 : 1);
  ClipCursorToImage();
}

void CBitmapWnd::LButtonDownLine(UINT nFlags, CPoint point) { LButtonDownArrow(nFlags, point); }

void CBitmapWnd::MouseMoveLength(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  auto* pAnnotation = dynamic_cast<CAnnotationBase*>(m_pEditObject);
  // Moves outside the image are ignored, so the band keeps its last position inside. With nothing
  // being drawn the cast gives null and just the cursor is set.
  if (!pAnnotation || !GetImageRect().PtInRect(point)) return;
  CClientDC dc(this);
  PrepareDC(&dc);
  const C2DVectorD p = ClientToPlaneMM(point);
  pAnnotation->TrackPos(m_slicePlane, GetPixelsPerMM(), p.x, p.y, &dc);
}

void CBitmapWnd::MouseMoveArrow(UINT nFlags, CPoint point) {
  MouseMoveLength(nFlags, point);
  // The window is repainted on every move while an arrow or line is being drawn, in addition to
  // the tracking done by MouseMoveLength.
  if (m_pEditObject) Invalidate();
}

void CBitmapWnd::MouseMoveRectangle(UINT nFlags, CPoint point) {
  MouseMoveLength(nFlags, point);
  if (m_pEditObject) Invalidate();
}

// No band is moved here, because the text box is dragged by its own tracker, m_pTextBand.
void CBitmapWnd::MouseMoveText(UINT, CPoint) { m_hCursor = GetToolCursor(); }

void CBitmapWnd::LButtonDownRectangle(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  if (m_pEditObject || !GetImageRect().PtInRect(point)) return;
  const C2DVectorD p = ClientToPlaneMM(point);
  // Mode 15 draws an ellipse. The cast and the shared tracking rely on the ellipse deriving from
  // the rectangle class.
  auto* pBox = static_cast<CAnnotationRectangle*>(
      NewAnnotation(GetToolMode() == 15 ? L"CAnnotationEllipse" : L"CAnnotationRectangle"));
  m_pEditObject = pBox;
  // The box begins at the press with size 0 by 0 and handle 4 is dragged from there, so a click
  // without movement can be recognised on release by its empty rectangle.
  pBox->SetGeometry(AnnotationPoint(p), C2DVectorD{0, 0});
  BeginTrack(pBox, p, 4);
  ClipCursorToImage();
}

void CBitmapWnd::LButtonDownEllipse(UINT nFlags, CPoint point) { LButtonDownRectangle(nFlags, point); }

void CBitmapWnd::LButtonUpRectangle(UINT, CPoint) {
  if (auto* pBox = dynamic_cast<CAnnotationRectangle*>(m_pEditObject)) {
    CClientDC dc(this);
    PrepareDC(&dc);
    const CRect box(pBox->GetDeviceRect(m_slicePlane, GetPixelsPerMM(), &dc, TRUE));
    // The test is made in device pixels: a box that is empty on the screen, such as a plain click,
    // is discarded instead of being added to the collection.
    if (!box.IsRectEmpty()) {
      // The drawn corner is let go: a later press takes the handle it falls on.
      pBox->EndTrackHandle();
      FinishEditObject(TRUE);
      ComputeObjectProfile(m_pDoc, m_slicePlane, m_a2dRawImage, pBox, TRUE);
    } else {
      pBox->EndTrack(nullptr, FALSE);
      delete pBox;
    }
  }
  // Repeated here because a discarded box does not pass through FinishEditObject; without it the
  // member would point at a deleted object and the cursor would stay clipped.
  m_pEditObject = nullptr;
  CWnd::ReleaseCapture();
  CWnd::ClipCursor(nullptr);
}

void CBitmapWnd::LButtonDownText(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  if (m_pEditObject || !m_pDoc) return;
  // While something is active, a press in text mode never starts a new box. It just drops the
  // selection, unless the active object is a text being edited, which is left alone.
  if (C3DObjectBase* pActive = m_pDoc->GetActiveObject()) {
    const auto* pText = dynamic_cast<const CAnnotationText*>(pActive);
    if (!pText || !pText->IsEditing()) m_pDoc->SelectObject(nullptr);
    return;
  }
  if (!GetImageRect().PtInRect(point)) return;
  ClipCursorToImage();
  // The tracker lives in m_pTextBand until FinishTextBand reads it. If it cannot begin, it is
  // dropped at once and the cursor is freed again.
  m_pTextBand = std::make_unique<plat::ui::CRubberBandTracker>(this);
  if (!m_pTextBand->Begin(point)) {
    m_pTextBand.reset();
    CWnd::ClipCursor(nullptr);
  }
}

void CBitmapWnd::FinishTextBand() {
  if (!m_pTextBand) return;
  // Result and state are read out before reset destroys the tracker.
  const CRect band = m_pTextBand->Result();
  const bool bAccepted = m_pTextBand->GetState() == plat::ui::CCaptureTracker::State::Accepted;
  m_pTextBand.reset();
  CWnd::ClipCursor(nullptr);
  if (!bAccepted || band.IsRectEmpty() || !m_pDoc) return;
  // Opposite corners are converted separately and the size is taken as absolute differences, so it
  // is positive whichever way the plane's axes run against the screen's. The centre is a whole
  // pixel: edges 10 and 21 give 15.
  const C2DVectorD a = ClientToPlaneMM(CPoint(band.left, band.top));
  const C2DVectorD b = ClientToPlaneMM(CPoint(band.right, band.bottom));
  const C2DVectorD centre = ClientToPlaneMM(CPoint((band.left + band.right) / 2, (band.top + band.bottom) / 2));
  auto* pText = static_cast<CAnnotationText*>(NewAnnotation(L"CAnnotationText"));
  pText->SetGeometry(AnnotationPoint(centre), C2DVectorD{std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
  pText->CompleteShape();
  if (CAnnotationCollection* pCollection = GetAnnotationCollection()) {
    // The text joins the collection before it is selected and opened for editing, so the document
    // is never given a text that no collection holds.
    pCollection->AddObject(pText, TRUE, TRUE);
  } else {
    delete pText;
    return;
  }
  m_pDoc->SelectObject(pText);
  CClientDC dc(this);
  PrepareDC(&dc);
  pText->BeginEdit(m_slicePlane, GetPixelsPerMM(), &dc, this);
}

void CBitmapWnd::RButtonDownText(UINT, CPoint) {
  if (!m_pDoc) return;
  auto* pText = dynamic_cast<CAnnotationText*>(m_pDoc->GetActiveObject());
  if (!pText) {
    m_pDoc->SetToolMode(1, 0);
  } else if (!pText->IsEditing()) {
    pText->EndEdit();
    m_pDoc->SelectObject(nullptr);
  }
}

LRESULT CBitmapWnd::OnTextBoxKillFocus(WPARAM wParam) {
  if (!m_pDoc) return 1;
  // The text whose box lost the focus: the press that took the focus may already have changed the
  // selection (a click elsewhere in SELECT deselects before this message arrives).
  CAnnotationText* pText = m_pDoc->FindEditingText(reinterpret_cast<HWND>(wParam));
  // Fallback for a handle that no edited text claims: the active object is taken if it is a text.
  if (!pText) pText = dynamic_cast<CAnnotationText*>(m_pDoc->GetActiveObject());
  if (pText) {
    pText->EndEdit();
    m_pEditObject = nullptr;
    m_pDoc->SelectObject(nullptr);
    // A text left empty would be an invisible object, so it is removed, after it has been
    // deselected. The uid is passed as a separate string that does not depend on the object being
    // removed.
    if (pText->szComments.empty()) m_pDoc->ClearObject(std::wstring(pText->uid), FALSE);
  }
  m_pDoc->UpdateAllViews(nullptr, 0x800080, nullptr);
  return 1;
}

void CBitmapWnd::LButtonDownFreeHand(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  if (m_pStroke || !GetImageRect().PtInRect(point)) return;
  auto* pLine = static_cast<CFreeHandLine*>(NewAnnotation(L"CFreeHandLine"));
  // The stroke works on the line by reference, so m_pStrokeLine has to keep the line alive for as
  // long as m_pStroke exists.
  m_pStrokeLine.reset(pLine);
  m_pStroke = std::make_unique<CFreeHandStroke>(this, *pLine, GetImageRect(), TRUE);
  // A stroke that cannot begin is wound up straight away, which clears both members so that the
  // next press can start anew.
  if (!m_pStroke->Begin(point)) FinishStroke();
}

void CBitmapWnd::FinishStroke() {
  if (!m_pStroke) return;
  const BOOL bResult = m_pStroke->Result();
  // The points are copied because the stroke is destroyed next. It goes before the line is
  // released, as it refers to that line.
  const std::vector<CPoint> points = m_pStroke->Points();
  m_pStroke.reset();
  auto* pLine = dynamic_cast<CFreeHandLine*>(m_pStrokeLine.release());
  if (pLine && bResult) {
    // The stroke collects client pixels; they become volume points here, at the end, using the
    // plane and zoom in force at that moment.
    for (const CPoint& pt : points) pLine->AddPoint(AnnotationPoint(ClientToPlaneMM(pt)));
    pLine->CompleteShape();
    if (CAnnotationCollection* pCollection = GetAnnotationCollection())
      pCollection->AddObject(pLine, TRUE, TRUE);
    else
      delete pLine;
  } else {
    delete pLine;
  }
  Invalidate();
}

void CBitmapWnd::RButtonDownDefault(UINT, CPoint) {
  // A right press during drawing is ignored, so the unfinished object is not left behind by a
  // change of tool.
  if (!m_pEditObject && m_pDoc) m_pDoc->SetToolMode(1, 0);
}

void CBitmapWnd::RButtonDownSpline(UINT, CPoint) {
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
}

// Creates a text label for the active implant, in the implant's line colour and at its placement,
// and links the two by uid. Any other active object, or none, ends the call.
void CBitmapWnd::OnShowText() {
  C3DObjectBase* pActive = m_pDoc ? m_pDoc->GetActiveObject() : nullptr;
  auto* pImplant = dynamic_cast<IImplantOverlayObject*>(pActive);
  if (!pImplant) return;
  auto* pText = static_cast<CAnnotationText*>(NewAnnotation(L"CAnnotationText"));
  pText->SetLineColor(pActive->GetLineColor());
  pText->szComments = pImplant->GetLabelText();
  // The label's size: its lines in the font the text is drawn with on this plane, 3 pixels of
  // margin around.
  const LOGFONTW font = pText->GetLabelFont(CAnnotationBase::GetSliceZoom(m_slicePlane));
  // A one-pixel image is enough, as it just supplies a device context: DT_CALCRECT measures the
  // text without drawing it.
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  dc.SelectFont(font);
  RECT box{0, 0, 0, 0};
  dc.DrawText(pText->szComments, box, DT_CALCRECT);
  // Text measuring 80 by 16 gives the box -3, -3, 83, 19, that is 86 by 22 pixels.
  const CRect client(std::min(box.left, box.right) - 3, std::min(box.top, box.bottom) - 3,
                     std::max(box.left, box.right) + 3, std::max(box.top, box.bottom) + 3);
  // Just the difference between the two converted corners is used, so it does not matter that the
  // box sits at the client origin and not at the label's place.
  const C2DVectorD a = ClientToPlaneMM(CPoint(client.left, client.top));
  const C2DVectorD b = ClientToPlaneMM(CPoint(client.right, client.bottom));
  pText->SetGeometry(pImplant->GetPlacement(), C2DVectorD{std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
  pText->CompleteShape();
  CAnnotationCollection* pCollection = GetAnnotationCollection();
  if (!pCollection) {
    delete pText;
    return;
  }
  pCollection->AddObject(pText, TRUE, TRUE);
  // The uid is recorded after the text is in the collection, so the implant does not end up linked
  // to a label that was deleted above.
  pImplant->GetLinkedLabelUids().push_back(pText->uid);
  m_pDoc->SelectObject(pText);
}
