// The image window's edit ending (Esc and every right press), the magnifier's closing, the tool
// cursors and the object hit test under a client point.
#include "foundation/SmartLog.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/widgets/MagnifyTool.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/ResourceCursors.h"

// Loads the window's cursors, picks the one for the current tool, hit tests objects and unwinds
// unfinished edits. The handles loaded here feed GetToolCursor, whose choice is kept in m_hCursor
// for the mouse handlers to show. CancelEdit is the shared way out of an edit: it branches on the
// tool mode, undoes what that mode holds (cursor clip, capture, object in progress) and, if asked
// to end the tool, returns the document to mode 1.
void CBitmapWnd::InitCursors() {
  m_hCursorArrow = LoadCursor(nullptr, IDC_ARROW);
  m_hCursorHand = LoadCursor(nullptr, IDC_HAND);
  m_hCursor140 = LoadResourceCursor(kCursorRoll);
  m_hCursor440 = LoadResourceCursor(kCursorRotate);
  m_hCursor518 = LoadResourceCursor(kCursorZoom);
  m_hCursor520 = LoadResourceCursor(kCursorMove);
  m_hCursorErase = LoadResourceCursor(kCursorErase);
  m_hCursorMeasure = LoadResourceCursor(kCursorMeasure);
  m_hCursorDraw = LoadResourceCursor(kCursorDraw);
  m_dwMeasureCursorId = m_dwDrawCursorId = 0;
  m_hCursorMagnify = LoadResourceCursor(kCursorMagnify);
  m_hCursorCarve = LoadResourceCursor(kCursorSculpt);
  m_hCursorSnapshot = LoadResourceCursor(kCursorSnapshot);
  m_hCursor = m_hCursorArrow;
  // Comes last: run earlier, the loads above would write over the document's measuring and drawing
  // cursors.
  TakeDocumentCursors();
}

void CBitmapWnd::TakeDocumentCursors() {
  // The document's measuring and drawing cursors (system cursor ids; 0 keeps the tools' own).
  if (m_pDoc) {
    SetMeasureCursor(m_pDoc->GetViewSettings().dwMeasureCursorID);
    SetDrawCursor(m_pDoc->GetViewSettings().dwDrawCursorID);
  }
}

HCURSOR CBitmapWnd::GetToolCursor() const {
  switch (GetToolMode()) {
    case 2: return m_hCursorErase;
    case 3: case 4: case 20: return m_hCursorMeasure;
    case 6: return m_hCursorMagnify;
    case 7: case 8: case 9: return m_hCursorArrow;
    case 12: return m_hCursorCarve;
    case 16: case 17: case 18: return m_hCursorSnapshot;
    case 5: case 10: case 11: case 13: case 14: case 15: case 19: case 21: case 22: return m_hCursorDraw;
    default: return m_hCursorArrow;
  }
}

C3DObjectBase* CBitmapWnd::HitTestObjects(CPoint point) {
  if (!m_pDoc) return nullptr;
  // A one-pixel image gives the hit test a device context without touching the window. It is
  // declared before the CDC, so it outlives it.
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  PrepareDC(&dc);
  // The window's bounds, inside which the labels are drawn.
  CRect client;
  GetClientRect(&client);
  dc.SelectClipRgn(&client);
  return m_pDoc->HitTestObjectsByKind(m_slicePlane, GetPixelsPerMM(), ClientToPlaneMM(point), &dc, m_dwFlags);
}

// ClipCursor takes screen coordinates, so both corners are converted: with the client origin at
// (100, 50), client corner (10, 20) becomes (110, 70). CancelEdit and OnKillFocus lift the clip
// with a null rectangle.
void CBitmapWnd::ClipCursorToImage() {
  CRect r = GetImageRect();
  CPoint topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
  ClientToScreen(&topLeft);
  ClientToScreen(&bottomRight);
  const CRect screen(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  CWnd::ClipCursor(&screen);
}

void CBitmapWnd::CloseMagnifier(BOOL bRedraw) {
  m_pMagnifier.reset();
  if (bRedraw) Invalidate(TRUE);
}

void CBitmapWnd::CancelEdit(BOOL bEndTool) {
  const int iMode = GetToolMode();
  bool bEndStep = bEndTool != FALSE;
  switch (iMode) {
    case 1: {
      CWnd::ClipCursor(nullptr);
      C3DObjectBase* pPending = m_pDoc ? m_pDoc->GetPendingObject() : nullptr;
      // Only an object in mid-drag is unwound, each kind through its own interface; an idle
      // pending object stays pending.
      if (pPending && pPending->IsTracking()) {
        if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(pPending)) {
          pAnnotation->EndTrack(&m_slicePlane, FALSE);
        } else if (auto* pImplant = dynamic_cast<IImplantOverlayObject*>(pPending)) {
          pImplant->SetDragState(0, C3DVectorD(0, 0, 0));
          m_pDoc->UpdateAllViews(nullptr, 0x88, nullptr);
        } else if (auto* pTube = dynamic_cast<ITubeOverlayObject*>(pPending)) {
          pTube->SetSelectedPart(-1);
          m_iDragTubePart = -1;
          m_pDoc->UpdateAllViews(nullptr, 0x88, nullptr);
        } else if (auto* pCube = dynamic_cast<IPartialSliceCubeObject*>(pPending)) {
          pCube->SetDragState(false, C3DVectorD(0, 0, 0));
          m_pDoc->UpdateAllViews(nullptr, 0x800088, nullptr);
        }
        CWnd::ReleaseCapture();
        m_pDoc->SetPendingObject(nullptr);
      }
      // Mode 1 only lets go of the pointer; the drawing modes below delete the object.
      m_pEditObject = nullptr;
      if (!bEndTool) return;
      if (m_pDoc) m_pDoc->SelectObject(nullptr);
      break;
    }
    case 3: case 4: case 10: case 13: case 14: case 15: case 20: case 21: {
      CWnd::ClipCursor(nullptr);
      // Noted before the delete, because both the repaint and the decision to leave the tool
      // depend on it.
      const bool bDrawing = m_pEditObject != nullptr;
      if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(m_pEditObject)) pAnnotation->EndTrack(nullptr, FALSE);
      delete m_pEditObject;
      m_pEditObject = nullptr;
      if (bDrawing) Invalidate();
      CWnd::ReleaseCapture();
      m_hCursor = GetToolCursor();
      // Esc works in two steps: with a shape in progress the first press drops the shape and keeps
      // the tool, and the next one, finding none, goes on to mode 1.
      bEndStep = bEndTool && !bDrawing;
      break;
    }
    // Mode 11 only refreshes its cursor, even when bEndTool is set, so Esc does not leave it here.
    case 11:
      m_hCursor = GetToolCursor();
      return;
    case 22:
      // A box still being drawn stays through a focus change (a button or menu chosen meanwhile, X
      // Rev. for one): its double click ends it. The cursor is free meanwhile for the other windows.
      if (!bEndTool) {
        CWnd::ClipCursor(nullptr);
        return;
      }
      DropAirwayBox();
      CWnd::ClipCursor(nullptr);
      if (m_pDoc) m_pDoc->SetToolMode(1, 0);
      break;
    default:
      m_pEditObject = nullptr;
      break;
  }
  if (!bEndStep) return;
  // A right-button zoom still running is closed with a made-up release before the mode changes.
  if (m_bRightDragZoom) RButtonUpZoom(0, CPoint(0, 0));
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
  m_hCursor = GetToolCursor();
}
