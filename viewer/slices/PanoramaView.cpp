// The panorama view: window, image requests, update hints, the line cursors and the band.
#include "viewer/slices/PanoramaView.h"

#include <utility>

#include <QCursor>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/SliceValueMenus.h"
#include "viewer/slices/SliceViewSettings.h"

// Shows the panorama of one arch curve in a child image window and keeps it in step with the
// document. OnUpdate decodes a hint word; a render hint makes a new window and requests an image,
// AddRawData takes the result in, and the filters turn its raw values into the picture that OnSize
// lays out. Line moves in the window return as messages through WindowProc, which change the curve
// and the attitude and inform the other views. m_dCrossSectionPosVx and m_dAxialPosVx keep both
// line positions in voxels, so a new layout can place the lines again.
IMPLEMENT_DYNCREATE(CPanoramaView, CView)

using namespace xsec;

namespace {

constexpr int kPanoramaWindowId = 1000;
constexpr COLORREF kPanoramaBackground = RGB(0, 0, 0);

}  // namespace

// Null counts as invalid, so the result of GetCurve() can be passed unchecked; one point alone
// makes no curve.
bool CPanoramaView::IsValid(const CCurveData* pCurve) { return pCurve && pCurve->GetPointCount() > 1; }

CPanoramaView::CPanoramaView() {
  CSmartLog_ log(m_iLogChannel, L"CPanoramaView::CPanoramaView()");
  m_iAttitudeIndex = 3;
  m_strImageFilterKey = L"PanoramaImageFilters";
  m_wPrintImageType = 8;
}

// The view leaves the curve's list before its window goes, so the curve no longer refers to a view
// that is being destroyed.
CPanoramaView::~CPanoramaView() {
  if (CCurveData* pCurve = GetCurve()) pCurve->UnregisterView(this);
  DeleteWindow();
}

// Looked up by key on each call instead of being held as a pointer; callers must test for null.
CCurveData* CPanoramaView::GetCurve() const { return Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr; }

CPanoramaImageData* CPanoramaView::GetPanoramaImageData() const {
  return Doc() ? Doc()->GetPanoramaImageData(m_strCurveKey) : nullptr;
}

std::wstring CPanoramaView::GetViewIdText() const { return GetWindowIdText(); }

std::wstring CPanoramaView::GetImageGroupId() const {
  return CurveGroupId(GetCurve());
}

// Distance between neighbouring cross-sections in voxels: 2.5 voxels per mm at an interval of 2 mm
// gives 5. Missing data and zero, negative or non-finite products all give 0, which OnUpdateVxPos
// tests before it divides.
double CPanoramaView::CrossSectionStepVx() const {
  const CCrossSectionImageData* pData = Doc() ? Doc()->GetCrossSectionImageData(m_strCurveKey) : nullptr;
  const double s = pData ? ViewerGlobals().dVoxelsPerMM * pData->GetInterval() : 0.0;
  return s > 0 && std::isfinite(s) ? s : 0.0;
}

// Refused only while the horizontal line is being dragged; a view without a window still answers
// yes.
BOOL CPanoramaView::CanSaveImage() const { return !(m_pWnd && m_pWnd->IsLineDragged(2)); }

BOOL CPanoramaView::CanPrint() const {
  CSmartLog_ log(m_iLogChannel, L"wgZd| CPanoramaView::CanPrint()");
  // With image creation switched off there is no window to wait for, so the answer is yes without
  // looking for an image.
  if (!m_bEnableImageCreation) return TRUE;
  if (m_pWnd && m_pWnd->HasImage() && !m_pWnd->IsLineDragged(2)) return TRUE;
  log.LogFormatLineW(L"eBY2| m_bEnableImageCreation = %d", m_bEnableImageCreation);
  if (m_pWnd) {
    log.LogFormatLineW(L"QPV8| isValid = %d", m_pWnd->HasImage());
    log.LogFormatLineW(L"KXZU| IsLineCaptured = %d", m_pWnd->IsLineDragged(2));
  } else {
    log.LogFormatLineW(L"rkxN| m_pWnd is null = %d", 1);
  }
  return FALSE;
}

void CPanoramaView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  if (CSellanDoc* pDoc = Doc()) {
    TakeDocumentSettings(*pDoc, m_settings);
    m_nSettingsRead = pDoc->GetViewSettingsReads();
    m_strNamingFormat = ReadImagesNamingFormat(L"Panorama");
  }
  // Registration is what lets the curve's NotifyViews and FindView reach this view; the destructor
  // undoes it.
  if (CCurveData* pCurve = GetCurve()) pCurve->RegisterView(this);
  // Made after the volume arrived (a layout opened later): set up as the load would have.
  if (Doc() && Doc()->m_bVolumeLoaded) OnUpdate(nullptr, 0x10004000, nullptr);
}

// Returns FALSE when the document, engine or proxy is absent. The picture itself is not returned
// here: AddRawData takes it in.
BOOL CPanoramaView::RequestPanorama(const C3DSlicePlane& plane, const CCurveData& curve) {
  IDocumentEngine* pEngine = Doc() ? Doc()->GetDocumentEngine() : nullptr;
  CRenderingEngine* pProxy = pEngine ? pEngine->GetRenderingEngine() : nullptr;
  return pProxy ? pProxy->RenderPanorama(plane, curve) : FALSE;
}

void CPanoramaView::DeleteWindow() {
  CSmartLog_ log(m_iLogChannel, L"CPanoramaView::DeleteWindow()");
  // Detached first: closing the window's measurement window updates the views, this one included.
  if (CPanBitmapWnd* pWnd = std::exchange(m_pWnd, nullptr)) {
    if (pWnd->GetSafeHwnd()) pWnd->DestroyWindow();
    // The curve's plane described the panorama just closed; a render hint builds it again before
    // the next request.
    if (CCurveData* pCurve = GetCurve()) pCurve->m_planePseudoPanorama.SetDefault();
    delete pWnd;
  }
  // Back to the origin, so the next panorama does not start at the old one's scroll offset.
  m_ptScroll = CPoint(0, 0);
  m_bars.Sync(CSize(10, 10), m_ptScroll, FALSE, FALSE);
}

// Paints at once, unlike TakeFilteredImage, which leaves painting to its caller so that AddRawData
// can finish the strips first.
void CPanoramaView::ApplyImageFilters(BOOL bSetLines) {
  if (TakeFilteredImage(bSetLines) && m_pWnd->GetWidget()) m_pWnd->UpdateWindow();
}

// Converts the stored 16-bit image to RGB. The raw image stays in the window, so a filter change
// needs no new rendering. FALSE means there was no window, no raw image or no usable filter
// result.
BOOL CPanoramaView::TakeFilteredImage(BOOL bSetLines) {
  if (!m_pWnd || m_pWnd->m_a2dRawImage.XLen() * m_pWnd->m_a2dRawImage.YLen() <= 0) return FALSE;
  CImageFilters* pFilters = GetImageFilters();
  if (!pFilters || !pFilters->Apply16BitLUT(m_pWnd->m_a2dRawImage, m_pWnd->m_a2dRGBImage)) return FALSE;
  m_pWnd->OnImageChanged();
  CRect client;
  GetClientRect(&client);
  // A new window is created with an empty rectangle and OnSize skips it while it has no image, so
  // this call gives it its first real size.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  if (bSetLines) {
    SetLinePos(3);
    m_pWnd->SetLineStyle(2, m_settings.eCursorViewStyle, TRUE);
  }
  return TRUE;
}

// Bit 1 of the mask places the vertical cross-section line, bit 2 the horizontal axial line; 3
// does both. The positions come from the curve and the attitude, not from the window.
void CPanoramaView::SetLinePos(DWORD dwLine) {
  CSmartLog_ log(m_iLogChannel, L"8ub5| CPanoramaView::SetLinePos(dwLine = %d)", static_cast<int>(dwLine));
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pDoc) return;
  if (dwLine & 2) {
    const CAttitude& a = pDoc->GetAttitude(m_iAttitudeIndex);
    C3DVectorD p = a.v3dpoi;
    // In the attitude's own coordinates z is the height the horizontal line marks, whatever the
    // attitude's orientation in the volume.
    ToAttitudeCoordinates(p, a);
    m_pWnd->SetLinePosVoxel(2, p.z, TRUE);
    m_dAxialPosVx = p.z;
  }
  if (dwLine & 1) {
    const CCurveData* pCurve = GetCurve();
    const int i = pCurve ? pCurve->m_iCurrentCrossSection : -1;
    // Index -1 means no current cross-section, or no curve; the line is then hidden and the stored
    // positions stay as they are.
    if (i + 1 < 1) {
      m_pWnd->SetLineStyle(1, 1, TRUE);
    } else {
      m_pWnd->SetLineStyle(1, m_settings.eCursorViewStyle, TRUE);
      // Cross-section 0 lies one full step from the left end: with a step of 5 voxels, index 0
      // stands at 5 and index 3 at 20.
      const double p = (i + 1) * CrossSectionStepVx();
      m_pWnd->SetLinePosVoxel(1, p, TRUE);
      m_dCrossSectionPosVx = p;
      // With reversed order the document's position counts from the other end: on a panorama 400
      // voxels wide, 20 becomes 380. The zoom position below keeps the unreversed value.
      pDoc->m_dCurrentCrossSectionPosVx = pCurve->m_iCrossSectionOrderReversed == 1 ? m_pWnd->GetSlicePlane().fWidthVx - p : p;
      pDoc->m_dmmZoomPosition = p * pCurve->VoxelSize();
    }
  }
}

void CPanoramaView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                               const CArray2D<unsigned char>* pMask, const std::wstring&) {
  // The window may have been deleted between the request and the arrival of its image; the image
  // is then dropped.
  if (!m_pWnd) return;
  m_pWnd->AddRawImage(plane, image, pMask);
  const BOOL bTaken = TakeFilteredImage(TRUE);
  // Selection strips live in the window, which is new after each render, so they are filled in
  // again from the curve.
  OnUpdate(nullptr, SELECTION | SET, nullptr);
  // One paint shows the new image with its lines and selection strips.
  if (bTaken && m_pWnd && m_pWnd->GetWidget()) m_pWnd->UpdateWindow();
}

BOOL CPanoramaView::OnEraseBkgnd(CDC* pDC) {
  // A window without an image is not passed on, so only a real picture is spared from the
  // background fill.
  FillAroundImageWindow(*this, m_pWnd && m_pWnd->GetSafeHwnd() && m_pWnd->HasImage() ? m_pWnd : nullptr, pDC, kPanoramaBackground);
  return FALSE;
}

void CPanoramaView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  if (!m_pWnd || !m_pWnd->GetSafeHwnd() || !m_pWnd->HasImage()) return;
  CRect rect(0, 0, cx, cy);
  CSize total(10, 10);
  // At a fixed scale the window is at least as large as the original image: a client 800 wide with
  // an image 1200 wide gives a window of 1200. Otherwise the picture is fitted to the client area.
  if (Doc() && Doc()->m_bFixedScale) {
    total = m_pWnd->GetOriginalImageSize();
    rect.right = std::max<LONG>(rect.right, total.cx);
    rect.bottom = std::max<LONG>(rect.bottom, total.cy);
  }
  // The window moves by the scroll position instead of the client area scrolling.
  m_bars.Layout(total, m_ptScroll);
  // A scroll offset of 300 turns a window spanning 0 to 1200 into one spanning -300 to 900.
  rect = CRect(rect.left - m_ptScroll.x, rect.top - m_ptScroll.y, rect.right - m_ptScroll.x, rect.bottom - m_ptScroll.y);
  m_pWnd->ResizeWindow(rect.Width(), rect.Height(), TRUE);
  // Resizing changes the pixels per voxel, so both lines are placed again from their voxel
  // positions.
  m_pWnd->SetLinePosVoxel(1, m_dCrossSectionPosVx, TRUE);
  m_pWnd->SetLinePosVoxel(2, m_dAxialPosVx, TRUE);
  m_pWnd->MoveWindow(rect, TRUE);
}

// ---- hints ----

void CPanoramaView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // A hint with bit 31 set can arrive sign-extended in a 64-bit LPARAM; without the mask the
  // comparisons with whole hint values below could fail.
  const std::uint64_t hint = static_cast<std::uint64_t>(lHint) & 0xFFFFFFFFull;
  CSmartLog_ log(m_iLogChannel, L"CPanoramaView::OnUpdate(Sender=%u, %hs, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  CCurveData* pCurve = GetCurve();
  CPanoramaImageData* pData = GetPanoramaImageData();

  // Done before the branches, because several of them read the cursor style from m_settings.
  TakeReloadedDocumentSettings(*pDoc, m_settings, m_nSettingsRead);
  // Both bits are required: either one alone also occurs in other hints and must not close the
  // window.
  if ((hint & (REMOVE | VOLUME)) == (REMOVE | VOLUME)) {
    DeleteWindow();
    Invalidate();
  }
  if (m_bEnableImageCreation && (hint & PANORAMA)) {
    if (hint & RENDER) {
      // The old picture is removed and the empty view painted at once, so it does not stay on
      // screen while the new one is rendered. An invalid curve leaves the view empty.
      DeleteWindow();
      Invalidate();
      UpdateWindow();
      if (IsValid(pCurve) && pData) {
        m_pWnd = new CPanBitmapWnd(kPanoramaWindowId, L"Panorama", pDoc, m_strCurveKey);
        m_pWnd->Create(this, CRect(0, 0, 0, 0), kPanoramaWindowId, true);
        if (m_strCurveKey != L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2") {
          m_pWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
          m_pWnd->m_bShowZoomRegion = FALSE;
        }
        m_pWnd->m_bHighResolution = pDoc->m_bFixedScale;
        const CAttitude& a = pDoc->GetAttitude(m_iAttitudeIndex);
        C3DVectorD p = a.v3dpoi;
        ToAttitudeCoordinates(p, a);
        m_dAxialPosVx = p.z;
        m_pWnd->SetLinePosVoxel(2, p.z, TRUE);
        m_pWnd->SetLinePosVoxel(1, 0, TRUE);
        m_pWnd->m_bRotationEnabled = 0;
        m_pWnd->m_iRulerPosition = pData->GetRulerPosition();
        m_pWnd->m_bScaleRulerToCrossSections = pData->IsRulerScaledToCrossSections();
        m_pWnd->SetLineColor(1, pCurve->m_crCurrentCrossSection);
        m_pWnd->SetLineColor(2, RGB(255, 0, 0));
        // The vertical line stays hidden until the image arrives; SetLinePos then shows it if
        // there is a current cross-section.
        m_pWnd->SetLineStyle(1, 1, TRUE);
        m_pWnd->SetLineStyle(2, m_settings.eCursorViewStyle, TRUE);
        // Clamped before narrowing: 300 becomes 255, where a bare cast to BYTE would wrap it to
        // 44.
        m_pWnd->m_byStripAlpha = static_cast<BYTE>(std::clamp(pCurve->m_iPanoramaSelectionOpacity, 0, 255));
        m_pWnd->m_crStrips = pCurve->m_crCrossSectionSelection;
        m_pWnd->SetShowStrips(TRUE, FALSE);
        m_pWnd->m_dScaleFactor = pData->GetScale();
        // Must come before the plane is copied, since DeleteWindow reset it. The copy alone
        // receives this view's id, so the curve's own plane is left untouched.
        pCurve->BuildPseudoPanorama(pData->GetScale(), pData->GetThickness());
        C3DSlicePlane plane = pCurve->m_planePseudoPanorama;
        plane.szUID = GetViewIdText();
        RequestPanorama(plane, *pCurve);
      }
    } else if (m_pWnd && pData) {
      // Ruler changes need only a repaint, so no new image is requested.
      m_pWnd->m_iRulerPosition = pData->GetRulerPosition();
      m_pWnd->m_bScaleRulerToCrossSections = pData->IsRulerScaledToCrossSections();
      Invalidate();
    }
  }
  // Three cases: a new colour, a new position, or, with neither bit set, hiding the vertical line.
  if (hint & CURRENT_XSEC) {
    if ((hint & COLOR) && m_pWnd) {
      if (pCurve) m_pWnd->SetLineColor(1, pCurve->m_crCurrentCrossSection);
      m_pWnd->InvalidateLineCursors(1, TRUE);
    } else if (hint & SET) {
      SetLinePos(1);
    } else if (m_pWnd) {
      m_pWnd->SetLineStyle(1, 1, TRUE);
    }
  }
  if ((hint & CURSORS) && m_pWnd) {
    if (hint & SET) m_pWnd->SetLineStyle(3, m_settings.eCursorViewStyle, TRUE);
    SetLinePos(2);
  }
  if ((hint & OBJECTS_3D) && m_pWnd) {
    m_pWnd->SetShowStrips(TRUE, TRUE);
    Invalidate();
    UpdateWindow();
  }
  if ((hint & SELECTION) && m_pWnd && pCurve) {
    if (hint & COLOR) {
      m_pWnd->m_crStrips = pCurve->m_crCrossSectionSelection;
      m_pWnd->SetShowStrips(TRUE, TRUE);
    } else {
      // Strips are rebuilt from the curve's whole selection instead of being compared with the old
      // ones.
      m_pWnd->ClearStrips(TRUE);
      if (pCurve->m_setSelectedCrossSections.empty()) {
        m_pWnd->m_bHasSelection = 0;
      } else {
        m_pWnd->m_bHasSelection = 1;
        const double s = CrossSectionStepVx();
        for (int n : pCurve->m_setSelectedCrossSections) {
          // The same formula as in SetLinePos, so a strip falls exactly where the line would
          // stand: index 4 at a step of 5 gives 25. Start and end are equal, making the strip one
          // pixel wide.
          const double c = (n + 1) * s;
          m_pWnd->AddStrip(c, c, FALSE);
        }
      }
      if (m_pWnd->GetWidget()) m_pWnd->Invalidate(FALSE);
    }
  }
  if ((hint & UPDATE_CONTROLS) && m_pWnd && pCurve) {
    m_pWnd->m_byStripAlpha = static_cast<BYTE>(std::clamp(pCurve->m_iPanoramaSelectionOpacity, 0, 255));
    if (m_pWnd->GetWidget()) m_pWnd->Invalidate(FALSE);
  }
  if (hint & FILTER_IMAGES) {
    // Posted, so the filters run after this update has returned. The hint travels along in lParam,
    // where WindowProc uses it to decide whether the lines are placed again.
    PostMessage(WMU_FILTER_IMAGE, 0, static_cast<LPARAM>(hint));
    Invalidate();
  }
  if ((hint & FIXED_SCALE) && m_pWnd) {
    m_pWnd->m_bHighResolution = pDoc->m_bFixedScale;
    CRect client;
    GetClientRect(&client);
    CPoint target(0, 0);
    if (pDoc->m_bFixedScale) {
      const CPoint lines = m_pWnd->PlaneToClient(C2DVectorD(m_dCrossSectionPosVx, m_dAxialPosVx), nullptr);
      // If either line lies beyond the client area, the view scrolls to centre their crossing:
      // lines at (1500, 100) in an 800 by 600 client give (1100, 0), the negative row being raised
      // to 0.
      if (client.Width() < lines.x || client.Height() < lines.y)
        target = CPoint(std::max(0, lines.x - client.Width() / 2), std::max(0, lines.y - client.Height() / 2));
    }
    m_ptScroll = target;
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    Invalidate();
  }
  if ((hint & CURSORS_100) && m_pWnd) {
    m_pWnd->SetMeasureCursor(m_settings.dwMeasureCursorID);
    m_pWnd->SetDrawCursor(m_settings.dwDrawCursorID);
  }
  // These are comparisons with the whole hint, not bit tests, so combined hints do not pass here;
  // a zero hint counts only without an object.
  if ((hint == UPDATE_CONTROLS || hint == UPDATE_FOV || (hint == 0 && !pHint)) && GetSafeHwnd()) Invalidate();
  // A label dropped (hint 0): the image window draws its objects again too.
  if (hint == 0 && !pHint && m_pWnd && m_pWnd->GetWidget()) m_pWnd->Invalidate(TRUE);
}

// ---- context menu ----

SliceMenuState CPanoramaView::GetMenuState() const {
  SliceMenuState state = GetCommonMenuState();
  const CCurveData* pCurve = GetCurve();
  state.bMidSagittalLine = pCurve && pCurve->m_bMidSagittalLineEnabled;
  state.bCurveValid = IsValid(pCurve);
  return state;
}

BOOL CPanoramaView::ShowObjectContextMenu(CPoint point) {
  // The base class goes first, so an object drawn over the mid-sagittal line gets its own menu.
  if (CBaseView::ShowObjectContextMenu(point)) return TRUE;
  if (!m_pWnd) return FALSE;
  CPoint client = point;
  m_pWnd->ScreenToClient(&client);
  // The TRUE ignores the lock, so a locked line can still be right-clicked.
  if (!m_pWnd->HitTestMidSagittalLine(client, TRUE)) return FALSE;
  m_ptContextMenu = point;
  const std::unique_ptr<CMenu> pMenu = LoadSliceMenu(IDR_MID_SAGITTAL_LINE_MENU);
  const CMenu* pPopup = pMenu ? pMenu->GetSubMenu(0) : nullptr;
  // A dismissed menu yields 0 and sends nothing, yet TRUE is returned so that the general menu
  // does not open after it.
  if (const UINT nID = pPopup ? TrackObjectMenu(*pPopup, point) : 0) SendMessage(WM_COMMAND, nID, 0);
  return TRUE;
}

void CPanoramaView::OnContextMenu(CWnd*, CPoint point) {
  if (m_pWnd && ShowObjectContextMenu(point)) return;
  // No menu opens while either line is being dragged.
  if (m_pWnd && m_pWnd->IsLineDragged(3)) return;
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  pDoc->SelectObject(GetCurve());
  m_ptContextMenu = point;
  const std::unique_ptr<CMenu> pMenu = BuildPanoramaContextMenu(GetMenuState());
  if (const UINT nID = pMenu ? TrackObjectMenu(*pMenu, point) : 0) SendMessage(WM_COMMAND, nID, 0);
}

// The first handler to accept the command ends the search: this view's table, cross-section
// values, curve colours, ruler positions, then the base class. An id in the table therefore hides
// the same id further down.
BOOL CPanoramaView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  using V = CPanoramaView;
  static const plat::ui::CommandMap<V> map{
      {33015, &V::OnCopyImage, &V::OnUpdateCopy},
      {57634, &V::OnCopyImage, &V::OnUpdateCopy},
      {32888, &V::OnSavePanorama, &V::OnUpdateSaveCommand},
      {33232, &V::OnSavePanorama, &V::OnUpdateSaveCommand},
      {32889, &V::OnExportImage, &V::OnUpdateSaveCommand},
      {33231, &V::OnExportImage, &V::OnUpdateSaveCommand},
      {32851, &V::OnCancelEdit},
      {33627, &V::OnGalleryThickness, &V::OnUpdateGalleryThickness},
      {33628, &V::OnThicknessCustom},
      {33642, &V::OnAddImplantSelect},
      {33643, &V::OnGalleryImplantFavouritesCommand},
      {33256, &V::OnReconstructVolume},
      {33740, &V::OnLockMidSagittalLine, &V::OnUpdateLockMidSagittalLine}};
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  if (RouteCrossSectionValueCommand(this, Doc(), nID, nCode, pExtra)) return TRUE;
  if (RouteCurveColourCommand(Doc(), GetCurve(), nID, nCode, pExtra)) return TRUE;
  if (nID >= 33337 && nID <= 33341) {
    if (nCode == CN_COMMAND) {
      // With pExtra set the caller is only asking whether a handler exists; the flag is set and
      // the command is not run.
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else
        OnRulerPosition(nID);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      OnUpdateRulerPosition(static_cast<CCmdUI*>(pExtra));
      return TRUE;
    }
  }
  return CBaseView::OnCmdMsg(nID, nCode, pExtra);
}

// ---- messages ----

void CPanoramaView::OnScrolled() {
  // Scrolling is a new layout at the same client size, which moves the window to the new offset.
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

LRESULT CPanoramaView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_VX_POS) return OnUpdateVxPos(wParam, lParam);
  if (message == WMU_CHANGE_XSEC_DIMENSIONS) return OnChangeXSecDimensions(wParam, lParam);
  if (message == WMU_NOTIFY_CAPTURE) return OnNotifyCapture(wParam, lParam);
  if (message == WMU_UPDATE_MIDSAGITTAL) return OnUpdateMidSagittal(wParam, lParam);
  if (message == WMU_ENABLE_IMAGE_CREATION) return OnEnableImageCreation(wParam, lParam);
  if (message == WMU_PRINT_SNAPSHOT) {
    // The snapshot comes from the view's own window.
    if (m_pWnd && reinterpret_cast<HWND>(lParam) == m_pWnd->GetSafeHwnd()) PrintSnapshot();
    return 1;
  }
  if (message == WMU_FILTER_IMAGE) {
    // lParam is the hint posted by OnUpdate. The lines are left alone only if both bits of 0x10100
    // are set: 0x10100 itself skips them, 0x100 does not.
    ApplyImageFilters((lParam & 0x10100) != 0x10100);
    return 1;
  }
  return CSliceView::WindowProc(message, wParam, lParam);
}

LRESULT CPanoramaView::OnUpdateVxPos(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = Doc();
  CCurveData* pCurve = GetCurve();
  if (!pDoc || !pCurve) return 1;
  // The position in voxels travels as the bits of a float; bit 1 of wParam says it belongs to the
  // vertical line, bit 2 to the horizontal one.
  const double a = FloatOf(lParam);
  if (wParam & 1) {
    m_dCrossSectionPosVx = a;
    const double width = m_pWnd ? m_pWnd->GetSlicePlane().fWidthVx : 0.0;
    pDoc->m_dCurrentCrossSectionPosVx = pCurve->m_iCrossSectionOrderReversed == 1 ? width - a : a;
    pDoc->m_dmmZoomPosition = a * pCurve->VoxelSize();
    const int c = pCurve->m_iCurrentCrossSection;
    const double s = CrossSectionStepVx();
    // Without a positive step there is no cross-section to move to: the current one stays.
    if (s > 0 && pCurve->GetCrossSectionCount() > 0) {
      // Distance from the current cross-section, in steps. With a step of 5 and index 3 current, a
      // line at 24 gives 0.8 and changes nothing, while 24.5 gives 0.9 and moves to index 4. The
      // cast to float lets a double just under 0.9 count as 0.9.
      const double d = (a - s) / s - c;
      int g = c;
      if (static_cast<float>(d) >= 0.9f)
        g = static_cast<int>(std::ceil(c + d));
      else if (static_cast<float>(d) <= -0.9f)
        g = static_cast<int>(std::floor(c + d));
      // Dragging past either end stops at the first or last cross-section.
      g = std::clamp(g, 0, pCurve->GetCrossSectionCount() - 1);
      if (g != c) {
        const int lo = std::min(g, c), hi = std::max(g, c);
        const int modifiers = m_pWnd ? m_pWnd->m_uStripModifiers : 0;
        if (modifiers & MK_CONTROL) {
          // The lower end is left out in both directions, so moving from 3 to 6 toggles 4, 5 and
          // 6, and moving back toggles the same three again, restoring the selection.
          for (int n = lo + 1; n <= hi; ++n) {
            if (pCurve->m_setSelectedCrossSections.count(n))
              pCurve->DeselectCrossSection(n, FALSE);
            else
              pCurve->SelectCrossSection(n, FALSE);
          }
          pCurve->NotifyViews(nullptr, CURVE_SELECTION, WPARAM(0));
        } else if (modifiers & MK_SHIFT) {
          // Shift only adds, both ends included. As with Control, the views are told once after
          // the loop, not per cross-section.
          for (int n = lo; n <= hi; ++n) pCurve->SelectCrossSection(n, FALSE);
          pCurve->NotifyViews(nullptr, CURVE_SELECTION, WPARAM(0));
        }
        pCurve->SetCurrentCrossSection(g, TRUE);
        // This call and the one after NotifyViews form a pair around the updates; a return between
        // them would leave the state toggled.
        pCurve->TogglePanoramaDrivenUpdate();
        OnUpdate(nullptr, 0x5007, nullptr);
        pCurve->NotifyViews(this, XSECTION, WPARAM(0));
        pCurve->TogglePanoramaDrivenUpdate();
      }
    }
    // Snaps the line to the current cross-section: at a step of 5, a line left at 22 with index 3
    // current goes back to 20.
    if (wParam & 0xFF00) SetLinePos(1);
  } else if ((wParam & 2) && IsValid(pCurve)) {
    CRect client;
    GetClientRect(&client);
    // Read before m_dAxialPosVx changes, because the scroll test at the end needs the row where
    // the line was.
    const int previousRow = m_pWnd ? m_pWnd->PlaneToClient(C2DVectorD(0, m_dAxialPosVx), nullptr).y : 0;
    m_dAxialPosVx = a;
    CAttitude& att = pDoc->GetAttitude(m_iAttitudeIndex);
    C3DVectorD p = att.v3dpoi;
    ToAttitudeCoordinates(p, att);
    // Only the height is replaced; converting there and back keeps the point's other two attitude
    // coordinates.
    p.z = a;
    FromAttitudeCoordinates(p, att);
    att.v3dpoi = p;
    if (CCmdTarget* pMain = pDoc->GetMainWindow()) pMain->PostMessage(WMU_UPDATE_POI, 0, reinterpret_cast<LPARAM>(pDoc));
    auto* pAxial = dynamic_cast<CAxialView*>(pCurve->FindView(RUNTIME_CLASS(CAxialView)));
    if ((wParam >> 16) != 0 && pAxial && pAxial->GetSafeHwnd()) {
      // The vectors are only marked here and recalculated in OnChangeXSecDimensions, which spares
      // the work on each step of a drag.
      m_bCurveVectorsStale = TRUE;
      pAxial->SendMessage(WMU_UPDATE, reinterpret_cast<WPARAM>(pCurve), 0x10184);
    } else if (m_pWnd) {
      m_pWnd->SetLinePosVoxel(2, a, TRUE);
      if (m_pWnd->GetWidget()) m_pWnd->UpdateWindow();
    }
    auto* pXSec = dynamic_cast<CCrossSectionView*>(pCurve->FindView(RUNTIME_CLASS(CCrossSectionView)));
    if (pXSec && pXSec->GetSafeHwnd()) pXSec->SendMessage(WMU_UPDATE_CROSSSECTIONS_MSG, 0, lParam & 0xFFFFFFFF);
    // With a fixed scale the dragged line is kept in sight by centring it.
    if (pDoc->m_bFixedScale && (previousRow - m_ptScroll.y > client.Height() || previousRow < m_ptScroll.y)) {
      m_ptScroll.y = std::max(0, previousRow - client.Height() / 2);
      m_ptScroll.x = 0;
      OnSize(SIZE_RESTORED, client.Width(), client.Height());
    }
  }
  return 1;
}

LRESULT CPanoramaView::OnChangeXSecDimensions(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = Doc();
  CCurveData* pCurve = GetCurve();
  if (!pDoc || !pCurve) return 1;
  LPARAM h = 0x81;
  // Recalculated before the views are notified, so they do not draw from old vectors; the hint
  // then carries the extra bit 4.
  if (m_bCurveVectorsStale) {
    const CCrossSectionImageData* pXSec = pDoc->GetCrossSectionImageData(m_strCurveKey);
    const CPanoramaImageData* pPan = GetPanoramaImageData();
    if (pXSec && pPan) pCurve->CalculateVectors(*pXSec, *pPan);
    h = 0x85;
  }
  pDoc->SetCrossSectionDimensions(FloatOf(static_cast<LPARAM>(wParam)), FloatOf(lParam), m_strCurveKey);
  // A null list of length 0 clears the selection.
  pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
  pCurve->NotifyViews(this, h, reinterpret_cast<WPARAM>(pCurve));
  m_bCurveVectorsStale = FALSE;
  return 1;
}

LRESULT CPanoramaView::OnNotifyCapture(WPARAM wParam, LPARAM) {
  // Only a zero wParam clears the selection; other values are accepted without effect.
  if (wParam == 0)
    if (CCurveData* pCurve = GetCurve()) pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
  return 1;
}

LRESULT CPanoramaView::OnUpdateMidSagittal(WPARAM wParam, LPARAM lParam) {
  CCurveData* pCurve = GetCurve();
  if (!pCurve) return 1;
  // The end of the drag informs the curve's other views; until then only this window and the axial
  // view are redrawn, which keeps dragging light.
  if (wParam) {
    pCurve->NotifyViews(this, 0x200081, WPARAM(0));
    return 1;
  }
  pCurve->m_dmmMidSagittalLinePos = FloatOf(lParam);
  if (m_pWnd && m_pWnd->GetWidget()) {
    m_pWnd->Invalidate(FALSE);
    m_pWnd->UpdateWindow();
  }
  if (auto* pAxial = dynamic_cast<CAxialView*>(pCurve->FindView(RUNTIME_CLASS(CAxialView))))
    if (pAxial->GetSafeHwnd()) pAxial->Invalidate();
  return 1;
}

LRESULT CPanoramaView::OnEnableImageCreation(WPARAM, LPARAM lParam) {
  const BOOL bEnable = lParam != 0 ? TRUE : FALSE;
  // A repeated message changes nothing, so enabling twice does not render twice.
  if (m_bEnableImageCreation == bEnable) return 1;
  m_bEnableImageCreation = bEnable;
  if (bEnable)
    OnUpdate(this, REGENERATE | PANORAMA, nullptr);
  else
    DeleteWindow();
  return 1;
}
