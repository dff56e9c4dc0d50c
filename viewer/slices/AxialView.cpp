// The axial view: window, image requests, update hints, the attitude drag, arch-curve changes,
// slice depth and field of view.
#include "viewer/slices/AxialView.h"

#include <QCursor>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/ColorControls.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/SliceValueMenus.h"
#include "viewer/slices/SliceViewSettings.h"

// Shows one slice of the volume in a child image window and keeps it in step with the document.
// Messages from that window (drag, wheel, zoom, curve edits) change an attitude held by the
// document, then OnUpdate or a wider hint asks for a new slice through CreateImage; AddRawData
// takes the image, moves the curves onto its plane and runs the filters. m_iAttitudeIndex decides
// whether the shared attitude 1 or the view's own one is shown. OnUpdate replaces the image window
// at a VOLUME hint, so the handlers test m_pWnd first.
IMPLEMENT_DYNCREATE(CAxialView, CView)

using namespace xsec;

namespace {

// OnUpdate tests both bits with one AND, so a hint with either of them takes the low-quality path.
// kDragHint carries both.
constexpr std::uint64_t LOWQUALITY_BITS = 0x10100;
constexpr LPARAM kDragHint = 0x10184;  // LOWQUALITY, RENDER, AXIAL
constexpr LPARAM kSplineCode = 0x20083;
constexpr int kWindowId = 1001;
constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr UINT kLockAttitude = 33737, kCancelEdit = 32851, kCopy = 33016, kRulerNone = 33337;

}  // namespace

CAxialView::CAxialView() {
  CSmartLog_ log(m_iLogChannel, L"BrRA| CAxialView::CAxialView()");
  m_strImageFilterKey = L"XYZImageFilters";
  m_wPrintImageType = 5;
}

CAxialView::~CAxialView() {
  // Pairs with RegisterView in OnInitialUpdate. The curves come from the document and are not
  // deleted here, so a curve that kept this pointer would go on notifying a view that is gone.
  for (CCurveData* pCurve : m_listCurves)
    if (pCurve) pCurve->UnregisterView(this);
  DestroyImageWindow();
}

CAxialImageData* CAxialView::GetAxialImageData() const {
  return Doc() ? Doc()->GetAxialImageData(m_strCurveKey) : nullptr;
}

std::wstring CAxialView::GetViewIdText() const { return GetWindowIdText(); }

std::wstring CAxialView::GetImageGroupId() const {
  return CurveGroupId(Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr);
}

// Returns a reference into the document, so a change through it changes the stored attitude; take
// a copy to try something out. Doc() is used without a test, so callers check it first.
CAttitude& CAxialView::CurrentAttitude() const { return Doc()->GetAttitude(m_iAttitudeIndex); }

CCurveData* CAxialView::GetValidCurve() const {
  // One point does not make a line, so a curve counts from its second point on. The first such
  // curve in list order is returned, and null entries are passed over.
  for (CCurveData* pCurve : m_listCurves)
    if (pCurve && pCurve->GetPointCount() > 1) return pCurve;
  return nullptr;
}

BOOL CAxialView::IsAttitudeLocked() const {
  // The stored lock flag counts only while a valid curve exists. After the points are cleared the
  // view behaves as unlocked even if the flag is still set, so ask this method and not the image
  // data when choosing the view's behaviour.
  if (!GetValidCurve()) return FALSE;
  const CAxialImageData* pData = GetAxialImageData();
  return pData && pData->IsAttitudeLocked();
}

BOOL CAxialView::CanSaveImage() const {
  // Without a window or a document nothing can be half drawn, so the answer is TRUE. A pending
  // object or a curve being tracked blocks saving until the edit ends.
  if (!m_pWnd || !Doc()) return TRUE;
  if (Doc()->GetPendingObject()) return FALSE;
  for (const CCurveData* pCurve : m_listCurves)
    if (pCurve && pCurve->IsTracking()) return FALSE;
  return TRUE;
}

LPARAM CAxialView::RenderingRule(LPARAM lWithRavo) const {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return lWithRavo;
  // The airway marking and the dynamic Y cut keep the 3D window following the slices.
  if (pDoc->m_byAirwayMarking != 0 || pDoc->m_ravoImageData.eCutMode == 2) return lWithRavo;
  // An open partial slice cube or switched-off synchronisation takes the RAVO bit out of the hint;
  // the other bits pass unchanged, so the slice views still update.
  const bool bNotFollowing = pDoc->IsPartialSliceCubeOpen() || !pDoc->m_bSyncRavo;
  return bNotFollowing ? (lWithRavo & ~static_cast<LPARAM>(RAVO)) : lWithRavo;
}

void CAxialView::NotifyCurveViews(CCurveData* pCurve, LPARAM lHint) {
  if (pCurve) pCurve->NotifyViews(this, lHint, WPARAM(0));
}

void CAxialView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  if (CSellanDoc* pDoc = Doc()) {
    // The settings have to be read before the OnUpdate call further down: that call can create the
    // image window, which copies its wheel step from m_settings.
    TakeDocumentSettings(*pDoc, m_settings);
    m_nSettingsRead = pDoc->GetViewSettingsReads();
    m_strNamingFormat = ReadImagesNamingFormat(L"Axial");
    if (CCurveData* pCurve = pDoc->GetCurveData(L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2")) {
      m_listCurves.push_back(pCurve);
      pCurve->RegisterView(this);
    }
    // Made after the volume arrived (a layout opened later): set up as the load would have.
    if (pDoc->m_bVolumeLoaded) OnUpdate(nullptr, 0x10004000, nullptr);
  }
}

// ---- window and images ----

void CAxialView::DestroyImageWindow() {
  if (!m_pWnd) return;
  // The window is destroyed before its object is deleted, and the pointer is cleared because the
  // handlers take null to mean that there is no image. The scroll position goes back to zero so
  // that the next volume does not start shifted.
  if (m_pWnd->GetSafeHwnd()) m_pWnd->DestroyWindow();
  delete m_pWnd;
  m_pWnd = nullptr;
  m_ptScroll = CPoint(0, 0);
  m_bars.Sync(CSize(10, 10), m_ptScroll, FALSE, FALSE);
}

void CAxialView::CreateImageWindow() {
  CSellanDoc* pDoc = Doc();
  // m_pWnd owns the new object and DestroyImageWindow deletes it, so an earlier window must be
  // gone before this runs; OnUpdate sees to that. The window starts with an empty rectangle and
  // gets its real size from the OnSize call that follows there.
  m_pWnd = new CAxialBitmapWnd(kWindowId, L"ZSlice", pDoc);
  m_pWnd->Create(this, CRect(0, 0, 0, 0), kWindowId, true);
  m_pWnd->m_dwFlags |= m_dwWndFlags | 0xF;
  // A single curve that is not a main arch turns off the partial slice cube flag and the zoom
  // region for the whole window. An empty list leaves both as they were.
  bool bAllMain = true;
  for (CCurveData* pCurve : m_listCurves) {
    m_pWnd->m_listCurves.push_back(pCurve);
    if (pCurve && !pCurve->m_bMainArch) bAllMain = false;
  }
  if (!bAllMain) {
    m_pWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
    m_pWnd->m_bShowZoomRegion = FALSE;
  }
  m_pWnd->m_bHighResolution = pDoc->m_bFixedScale;
  if (const CAxialImageData* pData = GetAxialImageData()) m_pWnd->m_iRulerPosition = pData->GetRulerPosition();
  m_pWnd->m_ivxWheelStep = m_settings.ivxSliceDepthAxial;
}

C3DSlicePlane CAxialView::MakeSlicePlane(const CAttitude& a, int nBinning, float fLayerThickness, float fScaleFactor,
                                         BOOL bIsHighRes, double dMMPerVoxel) {
  C3DSlicePlane plane;
  plane.SetDefault();
  plane.fWidthVx = a.v3dcuboid.x;
  plane.fHeightVx = a.v3dcuboid.y;
  // Rounded up so that a partly covered column or row still gets a pixel: a side of 401 voxels at
  // scale 1.25 and voxel ratio 2 gives 250.625, hence 251 pixels. OnSize repeats this formula
  // while no image is there, so change both together.
  plane.iWidthPx = static_cast<int>(std::ceil(a.v3dcuboid.x * fScaleFactor / a.fVoxelRatio));
  plane.iHeightPx = static_cast<int>(std::ceil(a.v3dcuboid.y * fScaleFactor / a.fVoxelRatio));
  plane.iBinning = nBinning;
  plane.fLayerThickness = fLayerThickness;
  plane.bHighResolution = bIsHighRes;
  // t is the distance from the point of interest to the volume centre along the up vector, which
  // must have length 1 here. Taking it off drops the centre onto the slice: with up (0,0,1), the
  // centre at z 200 and the point at z 150, t is 50 and the plane's centre lies at z 150. Its x
  // and y stay the volume's, so moving the point within the slice does not shift the image.
  const double t = (a.v3dvolumeCenter - a.v3dpoi).Dot(a.v3dup);
  plane.vectCenter = a.v3dvolumeCenter - a.v3dup * t;
  plane.vectNormal = a.v3dup.Normalized();
  plane.vectVertical = a.v3dfore.Normalized();
  // Both vectors are turned round together. Their cross product keeps its sign, so the plane's
  // horizontal direction stays the same while it is seen from the other side.
  if (a.bZFlipped) {
    plane.vectNormal = plane.vectNormal * -1.0;
    plane.vectVertical = plane.vectVertical * -1.0;
    plane.bReverseVertical = TRUE;
  }
  plane.dDistanceFromEye = std::fabs(a.fDistanceToEye);
  plane.fMMPerVoxel = dMMPerVoxel;
  return plane;
}

void CAxialView::CreateImage(int nBinning, float fLayerThickness, float fScaleFactor, BOOL bIsHighRes) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  C3DSlicePlane plane = MakeSlicePlane(CurrentAttitude(), nBinning, fLayerThickness, fScaleFactor, bIsHighRes,
                                       pDoc->GetVoxelSizeMM());
  plane.szUID = GetViewIdText();
  RequestSlice(plane, L"CAxialView::CreateImage");
}

BOOL CAxialView::RequestSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) {
  // FALSE comes back when the document, its engine or the rendering engine does not exist yet;
  // nothing is queued for later, so the slice has to be asked for again.
  IDocumentEngine* pEngine = Doc() ? Doc()->GetDocumentEngine() : nullptr;
  CRenderingEngine* pProxy = pEngine ? pEngine->GetRenderingEngine() : nullptr;
  return pProxy ? pProxy->RenderSlice(plane, lpszSender, TRUE, nullptr) : FALSE;
}

void CAxialView::ApplyImageFilters() {
  // Works from the raw image kept in the window and writes the RGB one, so a filter change needs
  // no new slice. An empty raw image, absent filters or a failed lookup leave the shown picture as
  // it is.
  if (!m_pWnd || m_pWnd->m_a2dRawImage.XLen() * m_pWnd->m_a2dRawImage.YLen() <= 0) return;
  CImageFilters* pFilters = GetImageFilters();
  if (!pFilters || !pFilters->Apply16BitLUT(m_pWnd->m_a2dRawImage, m_pWnd->m_a2dRGBImage)) return;
  m_pWnd->OnImageChanged();
  if (m_pWnd->GetWidget()) {
    m_pWnd->Invalidate(FALSE);
    m_pWnd->UpdateWindow();
  }
}

void CAxialView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                            const CArray2D<unsigned char>* pMask, const std::wstring&) {
  if (!m_pWnd) return;
  // While the attitude is unlocked the plane can turn under the curves, so they are carried from
  // the old plane to the new one. The old plane must be read before AddRawImage below stores the
  // new one.
  if (!IsAttitudeLocked() && GetValidCurve()) {
    const C3DSlicePlane old = m_pWnd->GetSlicePlane();
    for (CCurveData* pCurve : m_listCurves) {
      if (!pCurve) continue;
      pCurve->ReprojectToPlane(old, plane, plane.bHighResolution);
      // State 3 is the release of a drag. The curve's other views hear of the new plane then, and
      // not for the images during the drag, and only on layout tabs 1 and 2.
      if (m_nDragState == 3) {
        const int tab = Doc() ? Doc()->GetCurrentLayoutTab() : -1;
        if (tab == 1 || tab == 2) NotifyCurveViews(pCurve, 0x83);
      }
    }
  }
  m_pWnd->AddRawImage(plane, image, pMask);
  // Refreshed with each image because the lock depends on the curve as well as on the flag. With 0
  // the image window keeps SELECT input for its own rubber band instead of sending it here as a
  // drag.
  m_pWnd->m_bAdvancedMouseEvents = IsAttitudeLocked() ? 0 : 1;
  ApplyImageFilters();
}

void CAxialView::UpdateScrollSizes() {
  // The view scrolls its window itself; the size decides how large the window is laid out.
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

void CAxialView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  if (!m_pWnd || !m_pWnd->GetSafeHwnd()) return;
  CRect rect(0, 0, cx, cy);
  CSize total(10, 10);
  // At fixed scale the window is at least as large as the client area and as the image, taken
  // separately per direction: a client of 800 x 600 and an image of 1000 x 500 give a window of
  // 1000 x 600 and a scroll range of 1000 x 500. Otherwise the window just fills the client area.
  if (Doc() && Doc()->m_bFixedScale) {
    CSize full = m_pWnd->GetOriginalImageSize();
    // Before the first image the window has no size to report, so the size the image will have is
    // worked out from the attitude and the scale.
    if (!m_pWnd->HasImage()) {
      const CAttitude& a = CurrentAttitude();
      const double scale = GetAxialImageData() ? GetAxialImageData()->GetScale() : 1.0;
      full = CSize(static_cast<int>(std::ceil(a.v3dcuboid.x * scale / a.fVoxelRatio)),
                   static_cast<int>(std::ceil(a.v3dcuboid.y * scale / a.fVoxelRatio)));
    }
    rect.right = std::max<LONG>(rect.right, full.cx);
    rect.bottom = std::max<LONG>(rect.bottom, full.cy);
    total = full;
  }
  // The window moves by the scroll position instead of the client area scrolling.
  m_bars.Layout(total, m_ptScroll);
  // With a window 1000 wide in a client area 800 wide and a scroll position of 200, the window
  // runs from -200 to 800 and its right edge meets the client's.
  rect = CRect(rect.left - m_ptScroll.x, rect.top - m_ptScroll.y, rect.right - m_ptScroll.x, rect.bottom - m_ptScroll.y);
  m_pWnd->ResizeWindow(rect.Width(), rect.Height(), TRUE);
  m_pWnd->MoveWindow(rect, TRUE);
}

// ---- hints ----

void CAxialView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // LPARAM is signed and may be wider than 32 bits; the mask drops a sign extension so that the
  // bit tests and the comparisons with whole values work on the 32-bit hint.
  const std::uint64_t hint = static_cast<std::uint64_t>(lHint) & 0xFFFFFFFFull;
  CSmartLog_ log(m_iLogChannel, L"uwHJ| CAxialView::OnUpdate(Sender=%u, %hs, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = Doc();
  // The view's own broadcasts are ignored when they name it as sender. To update itself it calls
  // this method directly with a null sender.
  if (!pDoc || pSender == this) return;
  CAxialImageData* pData = GetAxialImageData();
  TakeReloadedDocumentSettings(*pDoc, m_settings, m_nSettingsRead);
  const float fThickness = pData ? static_cast<float>(pData->GetThickness()) : 1.0f;
  const float fScale = pData ? static_cast<float>(pData->GetScale()) : 1.0f;

  // Handled before the other hint groups because it replaces m_pWnd, which they test. One hint may
  // carry several groups, and they run in the order written here.
  if (hint & VOLUME) {
    DestroyImageWindow();
    if (hint & SET) {
      // Chosen before the window and the image are made, since CreateImage and OnSize both read
      // the current attitude. A locked attitude keeps the view on its own one; otherwise it starts
      // from the shared one.
      m_iAttitudeIndex = IsAttitudeLocked() ? m_iOwnAttitude : 1;
      CreateImageWindow();
      CreateImage(pDoc->GetBinningHigh(), fThickness, fScale, TRUE);
      CRect client;
      GetClientRect(&client);
      OnSize(SIZE_RESTORED, client.Width(), client.Height());
    } else if (hint & REMOVE) {
      m_iAttitudeIndex = 1;
      Invalidate();
      UpdateWindow();
    }
  }
  if ((hint & AXIAL) && m_pWnd) {
    if (pData) m_pWnd->m_iRulerPosition = pData->GetRulerPosition();
    // While the shared attitude is shown, the view's own copy follows its depth. When a curve is
    // started and OnSplineDataChanged switches to the own attitude, the view therefore stays on
    // the same slice.
    if ((hint & Z) && m_iAttitudeIndex == 1) pDoc->GetAttitude(m_iOwnAttitude).Assign(pDoc->GetAttitude(1));
    if (hint & RENDER) {
      if (hint & LOWQUALITY_BITS) {
        // The curves are hidden while quick images are shown and come back with the next
        // full-quality request. A drag that never ended in a full-quality hint would leave them
        // hidden.
        for (CCurveData* pCurve : m_listCurves)
          if (pCurve) pCurve->SetVisible(FALSE);
        m_pWnd->m_bNotifyImageAdded = TRUE;
        CreateImage(m_settings.iBinningLow, fThickness, fScale, FALSE);
      } else {
        for (CCurveData* pCurve : m_listCurves)
          if (pCurve) pCurve->SetVisible(TRUE);
        m_pWnd->m_bNotifyImageAdded = TRUE;
        // With no valid curve the own attitude has nothing to hold on to, so it takes over the
        // shared one at each full-quality image.
        if (!IsAttitudeLocked() && !GetValidCurve()) pDoc->GetAttitude(m_iOwnAttitude).Assign(pDoc->GetAttitude(1));
        CreateImage(pDoc->GetBinningHigh(), fThickness, fScale, TRUE);
      }
    } else if (m_pWnd->GetWidget()) {
      m_pWnd->Invalidate(FALSE);
    }
  }
  if ((hint & SPLINE) && m_pWnd) {
    for (CCurveData* pCurve : m_listCurves)
      if (pCurve) m_pWnd->UpdateCurveCrossSections(pCurve, FALSE, TRUE);
    Invalidate();
  }
  if ((hint & FILTER_IMAGES) && m_pWnd) {
    ApplyImageFilters();
    const CCurveData* pCurve = pDoc->GetCurveData(m_strCurveKey);
    // Until the curve has two points, the panorama and cross-section filters copy those of this
    // view. From then on they keep their own values, so a filter change here no longer overwrites
    // them.
    if (!(pCurve && pCurve->GetPointCount() > 1))
      if (const CImageFilters* pFilters = GetImageFilters())
        for (const wchar_t* key : {L"PanoramaImageFilters", L"CrossSectionImageFilters"})
          if (CImageFilters* pTarget = pDoc->m_imageFilterCollection.Lookup(key)) pTarget->CopyFrom(*pFilters);
  }
  if ((hint & FIXED_SCALE) && m_pWnd) {
    m_pWnd->m_bHighResolution = pDoc->m_bFixedScale;
    UpdateScrollSizes();
    Invalidate();
  }
  // This bit is also one of LOWQUALITY_BITS, so a drag hint copies the wheel step as well.
  if ((hint & 0x10000) && m_pWnd) m_pWnd->m_ivxWheelStep = m_settings.ivxSliceDepthAxial;
  if ((hint & CURSORS_100) && m_pWnd) {
    m_pWnd->SetMeasureCursor(m_settings.dwMeasureCursorID);
    m_pWnd->SetDrawCursor(m_settings.dwDrawCursorID);
  }
  // A plain hint 0 repaints only when no hint object comes with it, and UPDATE_CONTROLS must be
  // the whole hint: combined with other bits it causes no repaint by itself.
  const bool bRepaint =
      (hint == 0 && !pHint) || (hint & (CURRENT_XSEC | SELECTION | UPDATE_FOV | OBJECTS_3D)) || hint == UPDATE_CONTROLS;
  if (bRepaint && GetSafeHwnd()) {
    Invalidate(TRUE);
    // A label dropped (hint 0): the image window draws its objects again too.
    if (hint == 0 && !pHint && m_pWnd && m_pWnd->GetWidget()) m_pWnd->Invalidate(TRUE);
    if (hint & OBJECTS_3D) UpdateWindow();
  }
}

// ---- messages ----

LRESULT CAxialView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_ADVANCED_MOUSE_EVENT) return OnAdvancedMouseEvent(wParam, lParam);
  if (message == WMU_SPLINEDATA_CHANGED_MSG) return OnSplineDataChanged(wParam, lParam);
  if (message == WMU_UPDATE_VX_DEPTH) return OnUpdateVxDepth(wParam, lParam);
  if (message == WMU_UPDATE_ZOOM_LEVEL) return OnUpdateZoomLevel(wParam, lParam);
  if (message == WMU_NOTIFY_IMAGE_ADDED) return OnNotifyImageAdded(wParam, lParam);
  if (message == WMU_OPEN_PARTIAL_SLICE_CUBE) return OnOpenPartialSliceCube(wParam, lParam);
  if (message == WMU_PRINT_SNAPSHOT) {
    // The snapshot comes from the view's own window.
    if (m_pWnd && reinterpret_cast<HWND>(lParam) == m_pWnd->GetSafeHwnd()) PrintSnapshot(m_pWnd);
    return 1;
  }
  return CSliceView::WindowProc(message, wParam, lParam);
}

SliceMenuState CAxialView::GetMenuState() const {
  SliceMenuState state = GetCommonMenuState();
  const CCurveData* pCurve = Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr;
  // A negative position means that no line has been placed; 0 is a valid position.
  state.bMidSagittalLine = pCurve && pCurve->m_bMidSagittalLineEnabled && pCurve->m_dmmMidSagittalLinePos >= 0;
  state.bCurveValid = GetValidCurve() != nullptr;
  return state;
}

void CAxialView::OnContextMenu(CWnd*, CPoint point) {
  // An object's own menu goes first, and the view's menu opens only if none was shown. A choice
  // comes back as the command id, 0 for none, and is sent as WM_COMMAND so that it takes the same
  // route as other commands.
  if (ShowObjectContextMenu(point)) return;
  m_ptContextMenu = point;
  const std::unique_ptr<CMenu> pMenu = BuildAxialContextMenu(GetMenuState());
  if (const UINT nID = pMenu ? TrackObjectMenu(*pMenu, point) : 0) SendMessage(WM_COMMAND, nID, 0);
}

BOOL CAxialView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CAxialView> map{
      {33198, &CAxialView::OnSaveAxial, &CAxialView::OnUpdateSaveCommand},
      {33229, &CAxialView::OnSaveAxial, &CAxialView::OnUpdateSaveCommand},
      {33199, &CAxialView::OnExportImage, &CAxialView::OnUpdateSaveCommand},
      {33230, &CAxialView::OnExportImage, &CAxialView::OnUpdateSaveCommand},
      {33625, &CAxialView::OnGalleryThickness, &CAxialView::OnUpdateGalleryThickness},
      {33626, &CAxialView::OnThicknessCustom},
      {33642, &CAxialView::OnAddImplantSelect},
      {33643, &CAxialView::OnGalleryImplantFavouritesCommand},
      {33256, &CAxialView::OnReconstructVolume},
      {57600, nullptr, &CAxialView::OnUpdatePendingObject},
      {57601, nullptr, &CAxialView::OnUpdatePendingObject},
      {32783, nullptr, &CAxialView::OnUpdateDrawSpline}};
  // The first handler that returns TRUE ends the routing, so the order matters: the table, the
  // cross-section values, the curve colours, the ids tested below, then the base class. Table
  // entries with a null first handler only set the state of a command that is carried out
  // elsewhere.
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  if (RouteCrossSectionValueCommand(this, Doc(), nID, nCode, pExtra)) return TRUE;
  if (RouteCurveCommand(nID, nCode, pExtra)) return TRUE;
  if (nID == kLockAttitude) {
    if (nCode == CN_COMMAND) {
      // With CN_COMMAND a non-null pExtra is a question whether the command has a handler: the
      // flag is set and nothing runs. With CN_UPDATE_COMMAND_UI the same pointer is a CCmdUI, so
      // nCode must be tested before the cast.
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else
        OnLockAttitude();
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
      pCmdUI->SetCheck(IsAttitudeLocked() ? 1 : 0);
      pCmdUI->Enable(GetValidCurve() && !(Doc() && Doc()->IsPartialSliceCubeOpen()));
      return TRUE;
    }
  }
  if (nID == kCopy || (nID >= kRulerNone && nID <= kRulerNone + 4)) {
    if (nCode == CN_COMMAND) {
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else if (nID == kCopy)
        OnCopyImage();
      else
        OnRulerPosition(nID);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
      if (nID == kCopy) {
        pCmdUI->Enable(m_pWnd && !(Doc() && Doc()->GetPendingObject()));
      } else {
        const CAxialImageData* pData = GetAxialImageData();
        pCmdUI->Enable(m_pWnd != nullptr);
        // The ids follow the ruler positions 0 to 4: position 2 checks 33337 + 2 = 33339, and
        // OnRulerPosition subtracts the same base to get 2 back.
        pCmdUI->SetCheck(pData && nID == kRulerNone + static_cast<UINT>(pData->GetRulerPosition()) ? 1 : 0);
      }
      return TRUE;
    }
  }
  if (nID == kCancelEdit && nCode == CN_COMMAND) {
    // Posted and not sent, so the window cancels its edit after this command has returned. The
    // command counts as handled even without a window.
    if (pExtra)
      *static_cast<bool*>(pExtra) = true;
    else if (m_pWnd)
      m_pWnd->PostMessage(WM_COMMAND, kCancelEdit, 0);
    return TRUE;
  }
  return CBaseView::OnCmdMsg(nID, nCode, pExtra);
}

BOOL CAxialView::RouteCurveCommand(UINT nID, int nCode, void* pExtra) {
  // The first selected curve is passed on. Null is allowed: the colour routing then depends on the
  // document's active object being a curve.
  CCurveData* pSelected = nullptr;
  for (auto it = m_listCurves.begin(); !pSelected && it != m_listCurves.end(); ++it)
    if (*it && (*it)->IsSelected()) pSelected = *it;
  return RouteCurveColourCommand(Doc(), pSelected, nID, nCode, pExtra);
}

BOOL RouteCurveColourCommand(CSellanDoc* pDoc, CCurveData* pViewCurve, UINT nID, int nCode, void* pExtra) {
  constexpr UINT kSelectionItem = 198, kCurrentItem = 218, kSelectionSelector = 33040, kCurrentSelector = 33041,
                 kMoreSelection = 26000, kMoreCurrent = 26003;
  const bool bOpacity = (nID >= 700 && nID <= 710) || (nID >= 720 && nID <= 730);
  const bool bSelection = nID == kSelectionItem || nID == kSelectionSelector || nID == kMoreSelection;
  const bool bCurrent = nID == kCurrentItem || nID == kCurrentSelector || nID == kMoreCurrent;
  // FALSE tells the caller to go on routing. It is returned for foreign ids, for a missing
  // document or curve, and for notification codes that do not fit the id.
  if (!bOpacity && !bSelection && !bCurrent) return FALSE;
  if (!pDoc) return FALSE;
  // The active object when it is a curve, else the view's curve (the document keeps the curves'
  // selection apart from its objects').
  CCurveData* pCurve = dynamic_cast<CCurveData*>(pDoc->GetActiveObject());
  if (!pCurve) pCurve = pViewCurve;
  if (!pCurve) return FALSE;
  LPARAM hint = 0;
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    // The two commands that open a colour choice show no state of their own, so their update
    // request is left to the rest of the routing.
    if (!pCmdUI || nID == kMoreSelection || nID == kMoreCurrent) return FALSE;
    if (bOpacity)
      pCurve->UpdateOpacity(pCmdUI);
    else if (bSelection)
      pCurve->UpdateSelectionColor(pCmdUI);
    else
      pCurve->UpdateCurrentCrossSectionColor(pCmdUI);
    return TRUE;
  }
  if (nCode == CN_COLOR_SELECTED) {
    const auto* pNotify = static_cast<const NMCOLORSELECT*>(pExtra);
    if (nID == kSelectionSelector)
      hint = pCurve->OnSelectionColorSelected(pNotify, nullptr);
    else if (nID == kCurrentSelector)
      hint = pCurve->OnCurrentCrossSectionColorSelected(pNotify, nullptr);
    else
      return FALSE;
  } else if (nCode == CN_COMMAND) {
    if (!bOpacity && nID != kMoreSelection && nID != kMoreCurrent) return FALSE;  // a pick comes as its notification
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
      return TRUE;
    }
    hint = bOpacity ? pCurve->OnOpacity(nID)
                    : (nID == kMoreSelection ? pCurve->ChooseSelectionColor() : pCurve->ChooseCurrentCrossSectionColor());
  } else {
    return FALSE;
  }
  // The colour and opacity methods return the hint their change calls for. Zero sends no update,
  // yet the command still counts as handled. The null sender leaves no view out, unlike
  // NotifyCurveViews, which names this view as sender.
  if (hint) {
    pCurve->NotifyViews(nullptr, hint, WPARAM(0));
    pDoc->UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
  }
  return TRUE;
}

LRESULT CAxialView::OnAdvancedMouseEvent(WPARAM nFlags, LPARAM lParam) {
  auto* pInfo = reinterpret_cast<CMouseEventInfo*>(lParam);
  CSellanDoc* pDoc = Doc();
  // A locked attitude must not turn, so events that arrive while it is locked are swallowed. The
  // event data belongs to the image window and is read during this call only.
  if (!pInfo || !pDoc || IsAttitudeLocked()) return 1;
  CSmartLog_ log(m_iLogChannel);
  log.PrintfW((nFlags & 0x1F) ? 3 : 0,
              L"CAxialView::OnAdvancedMouseEvent(nFlags = 0x%08x, (dNormX,dNormY)=,%f,%f, sDelta = %d)",
              static_cast<unsigned>(nFlags), pInfo->m_dX, pInfo->m_dY, static_cast<int>(pInfo->m_nWheelDelta));
  CAttitude& a = pDoc->GetAttitude(m_iAttitudeIndex);
  // Set anew by each event: 1 for the press, 2 for the drag, 3 for the release, 0 for the rest.
  // AddRawData looks for 3 to tell the curve's other views, so the state has to be set before the
  // OnUpdate calls below request an image.
  m_nDragState = 0;
  if (pInfo->m_bLeftReleased) {
    log.LogFormatLineW(L"DRAG_END");
    m_nDragState = 3;
    // The shared attitude concerns the other views too, so its release goes to all of them. The
    // view's own attitude needs a full-quality image here alone.
    if (m_iAttitudeIndex == 1)
      pDoc->UpdateAllViews(nullptr, RenderingRule(0xFF), nullptr);
    else
      OnUpdate(nullptr, 0x84, nullptr);
  } else if (pInfo->m_bLeftPressed) {
    log.LogFormatLineW(L"DRAG_START");
    m_nDragState = 1;
    OnUpdate(nullptr, kDragHint, nullptr);
  } else if (pInfo->m_bLeftDrag) {
    log.LogFormatLineW(L"DRAGGING");
    m_nDragState = 2;
    log.LogFormatLineW(L"bAttitudeLocked = %d", 0);
    const double dx = pInfo->m_dDX, dy = pInfo->m_dDY;
    if (pInfo->m_bDragWithControl) {
      const double x = pInfo->m_dX, y = pInfo->m_dY;
      // The signed angle about (0,0) from the previous point to the present one, as atan2 of cross
      // and dot product. From (0.5, 0) to (0, 0.5), that is dx -0.5 and dy 0.5, the cross product
      // is 0.25 and the dot product 0, which gives a quarter turn. Only v3dfore turns, so the
      // slice spins within its plane.
      double angle = std::atan2((x - dx) * y - (y - dy) * x, (x - dx) * x + (y - dy) * y);
      if (!a.bZFlipped) angle = -angle;
      RotateVectorByQuaternion(a.v3dfore, angle, a.v3dup);
      a.v3dfore = a.v3dfore.Normalized();
    } else {
      const double L = std::sqrt(dx * dx + dy * dy);
      // L is a divisor below, so movements shorter than 0.001 of the normalised range stop here.
      if (L * L < 1e-6) {
        pInfo->TakeDelta();
        OnUpdate(nullptr, kDragHint, nullptr);
        return 1;
      }
      const C3DVectorD axis = a.v3dright * (dy / L);
      RotateVectorByQuaternion(a.v3dup, 2 * L, axis);
      a.v3dup = a.v3dup.Normalized();
      RotateVectorByQuaternion(a.v3dfore, 2 * L, axis);
      a.v3dfore = a.v3dfore.Normalized();
    }
    // v3dright was not turned above, so it has to be brought up to date before the next drag event
    // takes its axis from it.
    a.UpdateRight();
    OnUpdate(nullptr, kDragHint, nullptr);
  }
  return 1;
}

LRESULT CAxialView::OnSplineDataChanged(WPARAM wParam, LPARAM lParam) {
  auto* pCurve = reinterpret_cast<CCurveData*>(wParam);
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pCurve || !pDoc) return 1;
  CAxialImageData* pData = GetAxialImageData();
  const auto code32 = static_cast<std::uint32_t>(lParam);
  // The low 16 bits hold the change and the bits above them hold flags. Anything in the top byte
  // starts the curve over; bits 16 to 23 then decide about the attitude. 0x01000002 clears the
  // points, resets the own attitude and goes on as change 2, while 0x01010002 clears the points
  // but keeps the attitude.
  if (code32 > 0xFFFFFF) {
    pDoc->SetToolMode(5, 0);  // MEASURE_SPLINE
    pCurve->ClearPoints();
    if (pData) pData->SetAttitudeLocked(FALSE);
    if (!(code32 & 0xFF0000)) {
      pDoc->GetAttitude(m_iOwnAttitude).Assign(pDoc->GetAttitude(1));
      OnUpdate(nullptr, 0x84, nullptr);
    }
    pDoc->SetModifiedFlag(TRUE);
  }
  LPARAM code = kSplineCode;
  switch (code32 & 0xFFFF) {
    case 2:
      // With the points cleared the curve is no longer valid, so IsAttitudeLocked is FALSE here
      // and the view returns to the shared attitude.
      if (!IsAttitudeLocked()) m_iAttitudeIndex = 1;
      pDoc->SetModifiedFlag(TRUE);
      pDoc->m_imageFilterCollection.SelectFilters(GetImageFilters(), TRUE);
      break;
    case 3:
      pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
      m_pWnd->UpdateCurveCrossSections(pCurve, FALSE, TRUE);
      if (m_pWnd->GetWidget()) m_pWnd->UpdateWindow();
      code = 0x81;
      break;
    default: {
      CAttitude& own = pDoc->GetAttitude(m_iOwnAttitude);
      // A cuboid of length 0 marks an own attitude that was never filled. It is copied from the
      // shared one before the index switches to it, since an image request with an empty cuboid
      // would give a plane of 0 x 0 pixels.
      if (own.v3dcuboid.Length() != 0) {
        if ((code32 & 0xFFFF) == 1 && m_settings.bAutoLockAttitudeWhenSplineExists && pData)
          pData->SetAttitudeLocked(TRUE);
      } else {
        own.Assign(pDoc->GetAttitude(1));
      }
      m_iAttitudeIndex = m_iOwnAttitude;
      break;
    }
  }
  NotifyCurveViews(pCurve, code);
  // An open partial slice cube was placed by means of the curve, so a change of the curve asks the
  // notify window to close it.
  if (pDoc->IsPartialSliceCubeOpen())
    if (CWnd* pTarget = GetNotifyWindow()) pTarget->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1);
  // Worked out last because the code above can change both the lock flag and the number of points.
  m_pWnd->m_bAdvancedMouseEvents = IsAttitudeLocked() ? 0 : 1;
  return 1;
}

void CAxialView::StepDepth(LPARAM lStep) {
  // The step arrives as the bits of a float and not as a number, so it must go through FloatOf. It
  // is applied along the slice's own depth axis: with a cuboid depth of 400, a point at 398 and a
  // step of 5, 403 is cut to 400. The in-plane coordinates survive the conversion there and back.
  CAttitude& a = CurrentAttitude();
  C3DVectorD p = a.v3dpoi;
  ToAttitudeCoordinates(p, a);
  p.z = std::max(0.0, std::min(a.v3dcuboid.z, p.z + FloatOf(lStep)));
  FromAttitudeCoordinates(p, a);
  a.v3dpoi = p;
}

LRESULT CAxialView::OnUpdateVxDepth(WPARAM, LPARAM lParam) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return 1;
  StepDepth(lParam);
  if (!GetValidCurve()) {
    m_iAttitudeIndex = 1;
    pDoc->UpdateAllViews(nullptr, RenderingRule(0xCD), nullptr);
    return 1;
  }
  // With a curve the step stays with the curves' views. The vectors are calculated before the
  // notifications, so views that redraw on them find the new depth, and the selected
  // cross-sections are cleared first because they belong to the old one.
  for (CCurveData* pCurve : m_listCurves) {
    if (!pCurve) continue;
    const CCrossSectionImageData* pXSec = pDoc->GetCrossSectionImageData(pCurve->uid);
    const CPanoramaImageData* pPan = pDoc->GetPanoramaImageData(pCurve->uid);
    if (pXSec && pPan) pCurve->CalculateVectors(*pXSec, *pPan);
    pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
    NotifyCurveViews(pCurve, CURSORS | PANORAMA);
    NotifyCurveViews(pCurve, 0xC5);
  }
  return 1;
}

bool CAxialView::StepCuboidSize(LPARAM lStep) {
  CAttitude& a = CurrentAttitude();
  // Only z is read as the old size, and the result goes to all three sides, so the cuboid is a
  // cube afterwards. The step is a signed whole number: 400 with -20 becomes 380. With a minimum
  // of 100 and a maximum of 80, a size of 90 is first cut to 80 and then raised to 100.
  const double before = a.v3dcuboid.z;
  // The minimum wins over a smaller maximum.
  const double v =
      std::max(a.dMinCuboidSize, std::min(before + static_cast<double>(static_cast<int>(lStep)), a.dMaxCuboidSize));
  a.v3dcuboid = C3DVectorD(v, v, v);
  return std::fabs(v - before) >= 1e-6;
}

LRESULT CAxialView::OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return 1;
  const bool bChanged = StepCuboidSize(lParam);
  // A non-zero wParam marks a step of a zoom still under way: a quick image in this view, and none
  // if the size was already at its limit. The final message updates in full even without a change,
  // because the quick image still has to be replaced.
  if (wParam) {
    if (bChanged) OnUpdate(nullptr, kDragHint, nullptr);
    return 1;
  }
  const CCurveData* pMain = pDoc->GetCurveData(m_strCurveKey);
  if (pMain && pMain->GetPointCount() > 1) {
    for (CCurveData* pCurve : m_listCurves) {
      if (!pCurve || pCurve->GetPointCount() <= 1) continue;
      pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
      NotifyCurveViews(pCurve, 0x20086);
    }
    OnUpdate(nullptr, 0x20086, nullptr);
  } else {
    pDoc->UpdateAllViews(this, 0xF4, nullptr);
    OnUpdate(nullptr, 0x84, nullptr);
  }
  return 1;
}

LRESULT CAxialView::OnNotifyImageAdded(WPARAM, LPARAM) {
  // The sizes come first, as the image's real size is known only now. The cross-sections are then
  // updated without a redraw, and the one Invalidate at the end covers them all.
  UpdateScrollSizes();
  if (m_pWnd)
    for (CCurveData* pCurve : m_listCurves)
      if (pCurve) m_pWnd->UpdateCurveCrossSections(pCurve, FALSE, FALSE);
  Invalidate();
  return 1;
}

void CAxialView::OnRulerPosition(UINT nID) {
  CAxialImageData* pData = GetAxialImageData();
  if (!pData || !Doc()) return;
  pData->SetRulerPosition(static_cast<int>(nID - kRulerNone));
  if (CCurveData* pCurve = Doc()->GetCurveData(m_strCurveKey)) pCurve->NotifyViews(nullptr, 0x4008004, WPARAM(0));
}

void CAxialView::OnLockAttitude() {
  CAxialImageData* pData = GetAxialImageData();
  if (!pData || !Doc()) return;
  const BOOL bWasLocked = pData->IsAttitudeLocked();
  pData->SetAttitudeLocked(!bWasLocked);
  // Unlocking requests a full image, and AddRawData turns the advanced mouse events back on when
  // it arrives. Locking leaves the image as it is, so they are turned off right here.
  if (bWasLocked)
    OnUpdate(nullptr, 0x84, nullptr);
  else if (m_pWnd)
    m_pWnd->m_bAdvancedMouseEvents = 0;
  Doc()->UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
}



void CAxialView::OnSaveAxial() { SaveAxial(QDateTime::currentDateTime()); }

void CAxialView::OnUpdatePendingObject(CCmdUI* pCmdUI) {
  // Disables the command while an object is being drawn; otherwise the decision passes to the next
  // handler, so this one never enables anything itself.
  if (m_pWnd && Doc() && Doc()->GetPendingObject())
    pCmdUI->Enable(FALSE);
  else
    pCmdUI->ContinueRouting();
}

void CAxialView::OnUpdateDrawSpline(CCmdUI* pCmdUI) {
  if (m_pWnd) {
    pCmdUI->ContinueRouting();
    return;
  }
  pCmdUI->SetCheck(0);
  pCmdUI->Enable(FALSE);
}

LRESULT CAxialView::OnOpenPartialSliceCube(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return 2;
  // A non-zero lParam is a cube that already exists and is just passed on. With 0 the view builds
  // one at the zoom region's centre, which needs a curve of at least two points. The result is 2
  // when the request was given up and 1 when it went through.
  if (!lParam) {
    const CCurveData* pCurve = pDoc->GetCurveData(m_strCurveKey);
    if (!pCurve || pCurve->GetPointCount() < 2) {
      AfxMessageBox(L"There is no spline data from which to determine the FOV for partial slicing.", MB_OK);
      return 2;
    }
    C3DVectorD centre;
    if (!m_pWnd || !m_pWnd->GetZoomCenterVx(centre)) return 2;
    // A copy, so that moving the point of interest to the region's centre leaves the document's
    // attitude, and with it the shown slice, where it is.
    CAttitude attitude = CurrentAttitude();
    attitude.v3dpoi = centre;
    C3DObjectBase* pCube = MakePartialSliceCube(attitude, pDoc->GetZoomFOVDiameterVx(), pDoc->GetVoxelSizeMM(),
                                                pDoc->GetCurrentStateXML(FALSE, FALSE, L"InternalState"));
    // Without a cube the layout would only ask this view again.
    if (!pCube) return 2;
    pDoc->m_cubes.AddObject(pCube, TRUE, TRUE);
    lParam = reinterpret_cast<LPARAM>(pCube);
  }
  if (CWnd* pTarget = GetNotifyWindow()) pTarget->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, wParam, lParam);
  return 1;
}

C3DObjectBase* CAxialView::MakePartialSliceCube(const CAttitude& attitude, double dSizeVx, double dMMPerVoxel,
                                                const std::wstring& strState) {
  return Doc()->m_cubes.CreateFromSlicePlane(attitude, dSizeVx, dMMPerVoxel, strState);
}

void CAxialView::RequestReconstruction(const C3DVectorD& v3dPoi, CAttitude& attitude) {
  if (Doc()) Doc()->ReconstructVolume(v3dPoi, attitude);
}

void CAxialView::OnReconstructVolume() {
  C3DVectorD centre;
  if (m_pWnd && Doc() && m_pWnd->GetZoomCenterVx(centre)) {
    // RequestReconstruction takes the attitude by non-const reference, so it gets a copy and the
    // view's own attitude cannot be changed by it.
    CAttitude attitude = CurrentAttitude();
    RequestReconstruction(centre, attitude);
    return;
  }
  AfxMessageBox(L"Unable to determine the center point of the FOV for zoom reconstruction.\nPlease ensure it appears "
                L"within the volume's range.",
                MB_ICONERROR);
}

void FillAroundImageWindow(CWnd& view, CWnd* pImageWnd, CDC* pDC, COLORREF colour) {
  CRect client;
  view.GetClientRect(&client);
  CRect image(0, 0, 0, 0);
  if (pImageWnd) {
    pImageWnd->GetWindowRect(&image);
    CPoint corner(image.left, image.top);
    view.ScreenToClient(&corner);
    // The window is cut to the client area, since it can be larger or scrolled out: -200 to 800 in
    // a client 800 wide becomes 0 to 800. A window wholly outside gives an empty rectangle, and
    // the whole client area is filled instead.
    image = CRect(std::max<LONG>(corner.x, client.left), std::max<LONG>(corner.y, client.top),
                  std::min<LONG>(corner.x + image.Width(), client.right),
                  std::min<LONG>(corner.y + image.Height(), client.bottom));
  }
  if (image.IsRectEmpty()) {
    pDC->FillSolidRect(client, colour);
    return;
  }
  // The bands above, below, left and right of the image window.
  pDC->FillSolidRect(CRect(client.left, client.top, client.right, image.top), colour);
  // The bands do not overlap: those above and below take the full width, those at the sides only
  // the image's height. With a client of 800 x 600 and an image from (100,50) to (700,550) they
  // measure 800 x 50 twice and 100 x 500 twice. The image's own area is left alone, which avoids
  // flicker.
  pDC->FillSolidRect(CRect(client.left, image.bottom, client.right, client.bottom), colour);
  pDC->FillSolidRect(CRect(client.left, image.top, image.left, image.bottom), colour);
  pDC->FillSolidRect(CRect(image.right, image.top, client.right, image.bottom), colour);
}

BOOL CAxialView::OnEraseBkgnd(CDC* pDC) {
  // A window object without a handle has no place on screen to measure, so it is passed as null
  // and the whole client area is filled. TRUE tells the system that the background is done.
  FillAroundImageWindow(*this, m_pWnd && m_pWnd->GetSafeHwnd() ? m_pWnd : nullptr, pDC, kBackground);
  return TRUE;
}
