/*
 * Shows the airway volume rendering in a 3D window that it adds to the slice windows of its base
 * class. Document hints drive it: OnUpdate rebuilds the windows for a new volume, lays them out
 * and requests images, while finished renderings come in separately through AddRavoImage. The 3D
 * window pointer is null before the first volume and after removal, so the methods test it before
 * use. Commands are split by kind: cuts go on to the 3D window, movies to the document, and saves
 * and exports to the frame. Context window index 3 stands for the 3D window throughout.
 */
#include "viewer/airway/AirwayRavoView.h"

#include <stdexcept>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/CarveList.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/xyz/XYZHints.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZSlicePlane.h"

using namespace XYZHint;

IMPLEMENT_DYNCREATE(CAirwayRavoView, CView)
static const CClassInit g_initAirwayRavoView(RUNTIME_CLASS(CAirwayRavoView));

namespace {

const CAirwayAxis kAxisRavo{0, 3, 0, 0, 0, 0, 0, 0, 0, 0, false, L"CAirwayRavoView", L"AirwayRavoView", L"", L""};

bool IsCutCommand(UINT nID) {
  return nID == ID_CUT_X_PLUS || nID == ID_CUT_Y_PLUS || nID == ID_CUT_Z_PLUS || nID == ID_CUT_X_MINUS ||
         nID == ID_CUT_Y_MINUS || nID == ID_CUT_Z_MINUS;
}

}  // namespace

CAirwayRavoView::CAirwayRavoView() : CAirwaySliceView(kAxisRavo) { m_iAttitudeIndex = 8; }

// The override runs here because the base destructor can no longer reach it, and the 3D window
// would stay behind.
CAirwayRavoView::~CAirwayRavoView() { CAirwayRavoView::DestroyImageWindows(); }

// Can be called repeatedly: the pointer is cleared after the delete. The widget test covers a
// window whose Create failed, since CreateRavoWindow stores the pointer before it creates the
// widget.
void CAirwayRavoView::DestroyImageWindows() {
  CAirwaySliceView::DestroyImageWindows();
  if (m_pRavoWnd && m_pRavoWnd->GetWidget()) m_pRavoWnd->DestroyWindow();
  delete m_pRavoWnd;
  m_pRavoWnd = nullptr;
}

// Overwrites m_pRavoWnd, so any earlier window must have been destroyed first. Throws when the
// window cannot be created.
void CAirwayRavoView::CreateRavoWindow() {
  CSellanDoc* pDoc = Doc();
  const std::wstring msgID = plat::FormatText(L"%ls.%ls", GetViewIdText().c_str(), L"ViewRavo");
  m_pRavoWnd = new CRavoWnd(WND_RAVO, L"VolumeRenderer", pDoc, msgID, 3);
  m_pRavoWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
  m_pRavoWnd->m_bShowsAirway = TRUE;
  CRect client;
  GetClientRect(&client);
  // A provisional size only, half the client area less 6 pixels: 806 x 606 gives 400 x 300.
  // LayoutWindows later sets the real one.
  const CRect initial(0, 0, (client.Width() - 6) / 2, (client.Height() - 6) / 2);
  if (!m_pRavoWnd->Create(this, initial, WND_RAVO))
    throw std::runtime_error("The window VolumeRenderer could not be created.");
  m_pRavoWnd->SetBrushColor(0);
  m_pRavoWnd->m_bNotifyImageAdded = FALSE;
  m_pRavoWnd->m_bShowRulers = FALSE;
  m_pRavoWnd->SetCursorViewStyle(XYZSettings().eCursorViewStyle, true);
  m_pRavoWnd->m_bHighResolution = pDoc->m_bFixedScale;
}

// Takes the binning from the document's volume settings, not from the XYZ settings that the slices
// use. Does nothing without a 3D window.
void CAirwayRavoView::RenderRavo(bool bLow) {
  if (!m_pRavoWnd) return;
  const CRavoImageData& ravo = Doc()->m_ravoImageData;
  m_pRavoWnd->Update(bLow ? ravo.iBinningLow : ravo.iBinningHigh, !bLow);
}

// The hint is a bit mask, and one hint can trigger several of the steps below, in this order.
// Without a document or an airway analysis the whole hint is dropped.
void CAirwayRavoView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"PaRu| CAirwayRavoView::OnUpdate(Sender=%u, %s, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = Doc();
  if (!pDoc || !pDoc->HasAirwayAnalysis()) return;
  // True when at least one of the given bits is set, so X | Y | Z asks for any axis. It captures
  // lHint by reference and therefore sees bits cleared further down.
  const auto has = [&lHint](LPARAM bits) { return (lHint & bits) != 0; };
  const CXYZSettings& settings = XYZSettings();
  const double scale = pDoc->m_xyzImageData.GetScale();
  // 1. windows
  if (has(VOLUME) && has(SET)) {
    DestroyImageWindows();
    m_bFirstLayoutPending = TRUE;
    if (m_bCreateRavoWindow) CreateRavoWindow();
    m_bWindowsCreated = TRUE;
    CRect client;
    GetClientRect(&client);
    // Called by hand because replacing the child windows does not change the view's own size, so
    // no size event would place them. The images are requested after this layout.
    OnSize(0, client.Width(), client.Height());
    CreateImage(WND_X, settings.iBinningHigh, ThicknessOf(WND_X), scale, TRUE, L"CAirwayRavoView::OnUpdate 334515281");
    CreateImage(WND_Y, settings.iBinningHigh, ThicknessOf(WND_Y), scale, TRUE, L"CAirwayRavoView::OnUpdate 539302367");
    CreateImage(WND_Z, settings.iBinningHigh, ThicknessOf(WND_Z), scale, TRUE, L"CAirwayRavoView::OnUpdate 688977057");
    RenderRavo(false);
    m_Splitter.m_bEnabled = pDoc->m_bFixedScale ? FALSE : TRUE;
  } else if (has(VOLUME) && has(REMOVE)) {
    DestroyImageWindows();
    Invalidate(TRUE);
    UpdateWindow();
  }
  // 2. the tomosynthesis layout
  if ((has(VOLUME) || lHint == LAYOUT_A || lHint == LAYOUT_B) && !pDoc->m_bFixedScale) ApplyTomosynthesisLayout();
  // 3. renders
  const bool bLow = has(LOWQUALITY);
  if (has(RENDER)) {
    const int binning = bLow ? settings.iBinningLow : settings.iBinningHigh;
    const BOOL full = bLow ? FALSE : TRUE;
    if (has(X)) CreateImage(WND_X, binning, ThicknessOf(WND_X), scale, full, L"CAirwayRavoView::OnUpdate 250527350");
    if (has(Y)) CreateImage(WND_Y, binning, ThicknessOf(WND_Y), scale, full, L"CAirwayRavoView::OnUpdate 872204638");
    if (has(Z)) {
      if (pDoc->m_bFixedScale && has(FIXED_SCALE)) {
        m_bFirstLayoutPending = TRUE;
        // Clears the bit in this call's own copy of the hint; the sender's value is unaffected.
        lHint &= ~FIXED_SCALE;
      }
      CreateImage(WND_Z, binning, ThicknessOf(WND_Z), scale, full, L"CAirwayRavoView::OnUpdate 505082951");
    }
    if (has(RAVO)) RenderRavo(bLow);
  }
  // 4. filtered images
  if (has(FILTER_IMAGES) && m_pRavoWnd) {
    const CRavoImageData& ravo = pDoc->m_ravoImageData;
    // A view without filters counts as not current. With its own filters current, only gray on the
    // cutting plane calls for a new rendering; otherwise any rendering method but 0 does.
    const bool bOwnCurrent = GetImageFilters() && GetImageFilters() == pDoc->m_imageFilterCollection.GetCurrent();
    if (bOwnCurrent ? ravo.bUseGrayOnCuttingPlane != FALSE : ravo.uiRenderingMethod != 0) RenderRavo(bLow);
  }
  // 5. a redraw without a render
  if (has(RAVO) && !has(RENDER) && m_pRavoWnd) {
    m_pRavoWnd->Invalidate(TRUE);
    m_pRavoWnd->UpdateWindow();
  }
  // 6. cursor style
  if (has(CURSORS) && has(SET) && m_pRavoWnd) m_pRavoWnd->SetCursorViewStyle(settings.eCursorViewStyle, true);
  // 7. ruler position
  if (has(RULER) && has(X | Y | Z)) Invalidate(TRUE);
  // 8. plain repaints
  if (((lHint == 0 && !pHint) || has(UPDATE_FOV | OBJECTS_3D) || lHint == UPDATE_CONTROLS) && GetWidget()) {
    // UPDATE_CONTROLS alone only marks the view for a later paint; the other cases paint before
    // returning.
    Invalidate(TRUE);
    if (lHint != UPDATE_CONTROLS) UpdateWindow();
  }
}

// The ready flag is set only once TakeRavoImage accepts the image; a refused one leaves the view's
// state here unchanged.
void CAirwayRavoView::AddRavoImage(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                                   const std::wstring& strMessageID) {
  if (!TakeRavoImage(m_pRavoWnd, plane, image, strMessageID)) return;
  m_bReadyRavo = TRUE;
  LogPane();
}

// Turns the window's raw 16-bit image into its RGB image through the filters stored under this
// view's key. If the lookup or the conversion fails, the window is neither notified nor repainted.
void CAirwayRavoView::MakePresentationImage(CPosBitmapWnd* pWnd) {
  CSmartLog_ log(m_iLogChannel, L"hLK5| CAirwayRavoView::MakePresentationImage()");
  if (!pWnd) return;
  CImageFilters* pFilters = Doc()->m_imageFilterCollection.Lookup(m_strImageFilterKey);
  if (!pFilters || !pFilters->Apply16BitLUT(pWnd->m_a2dRawImage, pWnd->m_a2dRGBImage)) return;
  pWnd->OnImageChanged();
  pWnd->Invalidate(TRUE);
  pWnd->UpdateWindow();
}

// Places only the 3D window: it is sized for the full pane, then moved to the rectangle that
// ScrolledLayout returns.
void CAirwayRavoView::LayoutWindows(int cx, int cy) {
  if (m_pRavoWnd && m_pRavoWnd->GetWidget()) {
    m_pRavoWnd->ResizeWindow(cx, cy, TRUE);
    m_pRavoWnd->MoveWindow(ScrolledLayout(cx, cy), TRUE);
    m_pRavoWnd->UpdateWindow();
  }
  Invalidate(TRUE);
  LogPane();
}

BOOL CAirwayRavoView::OnEraseBkgnd(CDC* pDC) { return CAirwaySliceView::OnEraseBkgnd(pDC); }

LRESULT CAirwayRavoView::OnUpdatePosition(WPARAM wParam) {
  CSmartLog_ log(m_iLogChannel, L"LdVm| CAirwayRavoView::OnUpdatePosition(nWndID = 0x%08x, wLine = %d)",
                 static_cast<unsigned>((wParam >> 16) & 0xFF), static_cast<int>(wParam & 0xFF));
  return 1;
}

LRESULT CAirwayRavoView::OnRotateSlice(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel, L"nc68| CAirwayRavoView::OnRotateSlice(wpWndID = %d, lpAngle = %d)",
                 static_cast<int>(wParam), static_cast<int>(lParam));
  return 1;
}

// The type of pExtra depends on nCode: for CN_COMMAND it is a bool that asks whether the command
// is handled, and nothing is run; for an update it is a CCmdUI. The commands claimed here return
// TRUE even when no window can act on them, which ends their routing.
BOOL CAirwayRavoView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nCode == CN_COMMAND && (nID == ID_RAVO_MOVIE_CREATE || nID == ID_SAVE || nID == ID_EXPORT || IsCutCommand(nID))) {
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
    } else if (nID == ID_RAVO_MOVIE_CREATE) {
      OnRavoMovieCreate();
    } else if (IsCutCommand(nID)) {
      // The command goes on unchanged to the 3D window, which cuts the volume.
      if (m_pRavoWnd && m_pRavoWnd->GetWidget()) m_pRavoWnd->OnCmdMsg(nID, CN_COMMAND, nullptr);
    } else if (m_iContextWindow == 3 && m_pAirwayFrame) {
      // The frame does the saving, so the general command is translated into its 3D counterpart.
      m_pAirwayFrame->SendMessage(WM_COMMAND, nID == ID_SAVE ? ID_FRAME_SAVE_3D : ID_FRAME_EXPORT_3D, 0);
    }
    return TRUE;
  }
  if ((nID == ID_FRAME_SAVE_3D || nID == ID_FRAME_EXPORT_3D) && nCode == CN_UPDATE_COMMAND_UI && pExtra) {
    OnUpdateSaveExport(static_cast<CCmdUI*>(pExtra));
    return TRUE;
  }
  return CAirwaySliceView::OnCmdMsg(nID, nCode, pExtra);
}

void CAirwayRavoView::OnUpdateSaveExport(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_pRavoWnd && m_pRavoWnd->HasImage() ? TRUE : FALSE);
}

// Uses the same binning as a full-quality rendering.
void CAirwayRavoView::OnRavoMovieCreate() {
  if (!m_pRavoWnd) return;
  Doc()->StartRavoMovie(m_pRavoWnd->BuildRenderRequest(Doc()->m_ravoImageData.iBinningHigh, true, false));
}

// Expects screen coordinates, as GetWindowRect returns them. The base class's windows win over the
// 3D window; -1 means no hit. The right and bottom edges lie outside the rectangle.
int CAirwayRavoView::HitContextWindow(CPoint point) {
  const int index = CAirwaySliceView::HitContextWindow(point);
  if (index >= 0 || !m_pRavoWnd || !m_pRavoWnd->GetWidget()) return index;
  CRect rect;
  m_pRavoWnd->GetWindowRect(&rect);
  return rect.PtInRect(point) ? 3 : -1;
}

// Over the 3D window the thickness commands go, and undoing a carve stays only when the list holds
// at least one; a missing document or list counts as empty.
void CAirwayRavoView::PruneContextMenu(CMenu& menu) {
  const CSellanDoc* pDoc = Doc();
  if (m_iContextWindow != 3) {
    CAirwaySliceView::PruneContextMenu(menu);
    return;
  }
  menu.RemoveMenu(ID_THICKNESS_GALLERY, MF_BYCOMMAND);
  menu.RemoveMenu(ID_THICKNESS_CUSTOM, MF_BYCOMMAND);
  if (!(pDoc && pDoc->m_pCarveList && pDoc->m_pCarveList->GetCount() >= 1)) menu.RemoveMenu(ID_UNDO_CARVE, MF_BYCOMMAND);
}

// Can return null for index 3 when no 3D window exists.
CBitmapWnd* CAirwayRavoView::ContextWindow() const {
  return m_iContextWindow == 3 ? m_pRavoWnd : CAirwaySliceView::ContextWindow();
}
