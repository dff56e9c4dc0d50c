// The airway slice views: windows, requests, rendered images and update hints.
#include "viewer/airway/AirwaySliceView.h"

#include <QCursor>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoProxy.h"
#include "viewer/xyz/XYZHints.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZSlicePlane.h"

using namespace XYZHint;

// Turns document update hints into slice requests and draws the slices that come back. OnUpdate is
// the hub: VOLUME with SET builds the position windows, RENDER leads to CreateImage and the proxy,
// and AddRawData later stores the raw image, colours it through the filter chain, blends the
// marking and places the cursor lines. A ready flag per window, shared by CreateImage and
// AddRawData, holds back low-quality requests. Layout goes through OnSize, which the code also
// calls by hand whenever the scroll size or position changes. Windows must exist before a layout
// has any effect on them.
IMPLEMENT_DYNCREATE(CAirwayZView, CView)
IMPLEMENT_DYNCREATE(CAirwayYView, CView)
IMPLEMENT_DYNCREATE(CAirwayXView, CView)
// The airway frame makes its views by class name.
static const CClassInit g_initAirwayZView(RUNTIME_CLASS(CAirwayZView));
static const CClassInit g_initAirwayYView(RUNTIME_CLASS(CAirwayYView));
static const CClassInit g_initAirwayXView(RUNTIME_CLASS(CAirwayXView));

namespace {

// Enters every size sum here as "bar plus two halves", so QuadrantRect, GetLayoutSize and
// UpdateScrollLayout have to use the same value.
constexpr int kBar = 6;  // the splitter bars' thickness

// The initialisers are positional and follow the field order of CAirwayAxis. The line colours are
// COLORREF values, 0x00BBGGRR, so 0x00FF00 is green, 0xFF0000 blue and 0x0000FF red.
const CAirwayAxis kAxisZ{129, 0, 0x00FF00, 0xFF0000, Z, 0xC0, 0xB0, 0x04008030, 33750, 33756, false,
                         L"CAirwayZView", L"AirwayZView", L"CAirwayZView::OnUpdate 688977057",
                         L"CAirwayZView::OnUpdate 505082951"};
// The only axis with bFilterAllWindows on: FILTER_IMAGES rebuilds all three windows of this view
// instead of just its own.
const CAirwayAxis kAxisY{130, 1, 0x00FF00, 0x0000FF, Y, 0xA0, 0xD0, 0x04008050, 33749, 33755, true,
                         L"CAirwayYView", L"AirwayYView", L"CAirwayYView::OnUpdate 539302367",
                         L"CAirwayYView::OnUpdate 872204638"};
const CAirwayAxis kAxisX{131, 2, 0xFF0000, 0x0000FF, X, 0x90, 0xE0, 0x04008060, 33748, 33754, false,
                         L"CAirwayXView", L"AirwayXView", L"CAirwayXView::OnUpdate 334515281",
                         L"CAirwayXView::OnUpdate 250527350"};

// Rounds up, so 100.2 gives 101. NaN, infinity (a division by a zero voxel ratio) and values
// outside the int range give 0, because casting them to int is undefined.
int CeilPixels(double value) {
  const double up = std::ceil(value);
  return up > -2147483648.0 && up < 2147483648.0 ? static_cast<int>(up) : 0;
}

// An id other than 129 and 130 gets the X step, so callers pass only the id of a slice window.
int SliceDepthStep(UINT nWnd) {
  const CXYZSettings& s = XYZSettings();
  return nWnd == 129 ? s.ivxSliceDepthZ : nWnd == 130 ? s.ivxSliceDepthY : s.ivxSliceDepthX;
}

}  // namespace

// The environment is read once, at the first call; setting the variable later in the run changes
// nothing. Its presence counts, not its value.
bool AirwayPaneLogging() {
  static const bool bLog = std::getenv("ORVELLA_LOG_AIRWAY_PANES") != nullptr;
  return bLog;
}

void MarkingColourTable(const CSellanDoc& doc, std::vector<RGBQUAD>& table) {
  // The marking colours are 0x00RRGGBB: blue, green, red as bytes.
  const CLutForMarking& lut = doc.m_lutForMarking;
  // Earlier contents are replaced and the size follows the marking table, so an empty table gives
  // an empty result. An entry 0x00112233 becomes blue 0x33, green 0x22, red 0x11.
  table.resize(lut.m_rgb.size());
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = RGBQUAD{static_cast<BYTE>(lut.m_rgb[i] & 0xFF), static_cast<BYTE>((lut.m_rgb[i] >> 8) & 0xFF),
                       static_cast<BYTE>((lut.m_rgb[i] >> 16) & 0xFF), 0};
}

CAirwayZView::CAirwayZView() : CAirwaySliceView(kAxisZ) {}
CAirwayYView::CAirwayYView() : CAirwaySliceView(kAxisY) {}
CAirwayXView::CAirwayXView() : CAirwaySliceView(kAxisX) {}

// Adds only a log entry with the mask pointer; the image itself takes the same path as in the
// other two views.
void CAirwayXView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                              const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
  CSmartLog_ log(m_iLogChannel, L"qufI| CAirwayXView::AddRawData(pa2ducMark = %p)", static_cast<const void*>(pMask));
  CAirwaySliceView::AddRawData(plane, image, pMask, strMessageID);
}

// The zero cuboid marks the view's own attitude as unset, which makes GetViewAttitude fall back to
// the document's attitude 7. The view number becomes the part before the dot in the ids of
// requested slices.
CAirwaySliceView::CAirwaySliceView(const CAirwayAxis& axis) : m_axis(axis), m_nViewNumber(NextSliceViewNumber()) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  m_iAttitudeIndex = 7;
  m_strImageFilterKey = XYZ_IMAGE_FILTERS;
  m_attitude.v3dcuboid = C3DVectorD(0, 0, 0);
}

// The chains hold the address of m_ravoChainLink, a member, so the link has to be taken out before
// the member is destroyed. Repeating what OnDestroy did is harmless: the window pointers are null
// by then.
CAirwaySliceView::~CAirwaySliceView() {
  UnregisterFromRavoChains();
  DestroyImageWindows();
}

std::wstring CAirwaySliceView::GetViewIdText() const { return plat::FormatText(L"%d", m_nViewNumber); }

// Returns a writable reference even from a const view, so a change through it alters the view's
// own attitude or the one in the document that other views share. Without an own attitude a
// document must be present.
CAttitude& CAirwaySliceView::GetViewAttitude() const {
  if (HasOwnAttitude()) return const_cast<CAttitude&>(m_attitude);
  return Doc()->GetAttitude(m_iAttitudeIndex);
}

CPosBitmapWnd* CAirwaySliceView::WindowOf(UINT nWnd) const {
  switch (nWnd) {
    case WND_Z: return m_pWndZ;
    case WND_Y: return m_pWndY;
    case WND_X: return m_pWndX;
    // An axis with nOwnWnd 0 ends here, so GetOwnWindow returns null for it; the callers test for
    // that.
    default: return nullptr;
  }
}

// While the thicknesses are linked, the Z value stands for all three: with Z at 5 and Y at 2,
// WND_Y gets 5 when linked and 2 when not.
double CAirwaySliceView::ThicknessOf(UINT nWnd) const {
  const CXYZImageData& d = Doc()->m_xyzImageData;
  switch (nWnd) {
    case WND_Z: return d.GetThickness();
    case WND_Y: return d.IsThicknessLinked() ? d.GetThickness() : d.GetThicknessY();
    case WND_X: return d.IsThicknessLinked() ? d.GetThickness() : d.GetThicknessX();
    default: return 0;
  }
}

// RAVO survives if any one of three things holds: the view uses the document's attitude with
// syncing on, the overlay is shown, or the cut mode is 2. The other bits pass unchanged.
LPARAM CAirwaySliceView::ApplyRavoRule(LPARAM lHint) const {
  const CSellanDoc* pDoc = Doc();
  const CRavoImageData& ravo = pDoc->m_ravoImageData;
  if ((HasOwnAttitude() || !pDoc->m_bSyncRavo) && !ravo.bShowOverlay && ravo.eCutMode != 2) lHint &= ~RAVO;
  return lHint;
}

void CAirwaySliceView::NotifyCurves(LPARAM lHint) { Doc()->NotifyAllSplines(static_cast<int>(lHint)); }

// ---- life ----

void CAirwaySliceView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  m_sizeScroll = CSize(10, 10);
  m_Splitter.m_bEnabled = FALSE;
  // The volume-rendering chains reach the view too.
  UnregisterFromRavoChains();
  // The links were just removed, so a repeated initial update does not add them on top of earlier
  // ones. A chain the collection does not have is skipped.
  if (CSellanDoc* pDoc = Doc())
    for (const wchar_t* key : {RAVO_MIPS_IMAGE_FILTERS, RAVO_RAYSUM_IMAGE_FILTERS})
      if (CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(key)) pChain->AddView(&m_ravoChainLink);
}

void CAirwaySliceView::UnregisterFromRavoChains() {
  if (CSellanDoc* pDoc = Doc())
    for (const wchar_t* key : {RAVO_MIPS_IMAGE_FILTERS, RAVO_RAYSUM_IMAGE_FILTERS})
      if (CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(key)) pChain->RemoveView(&m_ravoChainLink);
}

void CAirwaySliceView::OnDestroy() {
  UnregisterFromRavoChains();
  DestroyImageWindows();
  CBaseView::OnDestroy();
}

// Brings the view back to its state before CreateSliceWindows and may be called repeatedly or with
// only some windows made. Clearing m_bWindowsCreated keeps OnSize from laying out windows that are
// gone, and the scroll size returns to the 10 by 10 used without fixed scale.
void CAirwaySliceView::DestroyImageWindows() {
  for (CPosBitmapWnd** pp : {&m_pWndZ, &m_pWndY, &m_pWndX}) {
    // An airway box still open goes with its window.
    if (*pp) (*pp)->DropAirwayBox();
    // A window object whose Create failed or never ran has no widget; it is only deleted.
    if (*pp && (*pp)->GetWidget()) (*pp)->DestroyWindow();
    delete *pp;
    *pp = nullptr;
  }
  m_bWindowsCreated = FALSE;
  m_Splitter.m_bEnabled = FALSE;
  m_sizeScroll = CSize(10, 10);
  m_ptScroll = CPoint(0, 0);
  m_bars.Sync(m_sizeScroll, m_ptScroll, FALSE, FALSE);
}

// One quarter of the client area without the bars: 806 by 606 gives 400 by 300. It serves as the
// creation size only, since OnSize lays the windows out right afterwards.
CRect CAirwaySliceView::QuadrantRect() const {
  CRect client;
  GetClientRect(&client);
  return CRect(0, 0, (client.Width() - kBar) / 2, (client.Height() - kBar) / 2);
}

void CAirwaySliceView::CreateSliceWindows() {
  DestroyImageWindows();
  CSellanDoc* pDoc = Doc();
  const CRect initial = QuadrantRect();
  struct Made { CPosBitmapWnd** pp; int id; const wchar_t* name; };
  const Made made[] = {{&m_pWndZ, WND_Z, L"ZSlice"}, {&m_pWndY, WND_Y, L"YSlice"}, {&m_pWndX, WND_X, L"XSlice"}};
  for (const Made& m : made) {
    auto* pWnd = new CPosBitmapWnd(m.id, m.name, pDoc);
    *m.pp = pWnd;
    // Only the own window takes the rotation setting and loses WF_PARTIAL_SLICE_CUBES; the other
    // two keep what their constructor gave them.
    if (m.id == m_axis.nOwnWnd) {
      pWnd->m_bRotationEnabled = m_bRotationEnabled;
      pWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
      // The airway box is drawn in the X slice of the X view only.
      pWnd->m_bAirwayBoxEnabled = m.id == WND_X ? TRUE : FALSE;
    }
  }
  // All three objects are already stored in the members before the first Create. If one fails and
  // this throws, the next DestroyImageWindows or the destructor still finds and frees them.
  for (const Made& m : made)
    if (!(*m.pp)->Create(this, initial, static_cast<UINT>(m.id)))
      throw std::runtime_error("The window " + plat::ToUtf8(m.name) + " could not be created.");
  m_bFirstLayoutPending = TRUE;
  const CXYZSettings& settings = XYZSettings();
  // These values are copied from the document and settings at creation. Later changes reach the
  // window through the RULER, STEPS and FIXED_SCALE steps of OnUpdate.
  if (CPosBitmapWnd* pOwn = GetOwnWindow()) {
    pOwn->SetBrushColor(0);
    pOwn->SetLineColor(1, m_axis.crLine1);
    pOwn->SetLineColor(2, m_axis.crLine2);
    pOwn->m_crRuler = 0x32B6C9;
    pOwn->m_iRulerPosition = pDoc->m_xyzImageData.GetRulerPosition();
    pOwn->m_bNotifyImageAdded = TRUE;
    pOwn->m_iStep = SliceDepthStep(static_cast<UINT>(m_axis.nOwnWnd));
    pOwn->m_bHighResolution = pDoc->m_bFixedScale;
  }
  // Must be set before the OnSize call below, which skips the layout while the flag is FALSE and
  // would leave the windows at their creation size.
  m_bWindowsCreated = TRUE;
  CRect client;
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX}) pWnd->SetLineStyle(3, 1, TRUE);
  const UINT own = static_cast<UINT>(m_axis.nOwnWnd);
  // Asked for in high quality, so the first image is requested even if a ready flag is still
  // cleared from an earlier low-quality request.
  CreateImage(own, settings.iBinningHigh, ThicknessOf(own), pDoc->m_xyzImageData.GetScale(), TRUE,
              m_axis.lpszCreateSender);
  m_Splitter.m_bEnabled = pDoc->m_bFixedScale ? FALSE : TRUE;
}

// The value is kept in the view as well, so windows that CreateSliceWindows makes later start with
// it.
void CAirwaySliceView::SetRotationEnabled(BYTE bEnable) {
  m_bRotationEnabled = bEnable;
  if (CPosBitmapWnd* pOwn = GetOwnWindow()) pOwn->m_bRotationEnabled = bEnable;
}

BOOL CAirwaySliceView::CanPrint() const {
  CSmartLog_ log(m_iLogChannel, L"XeMR| %ls::CanPrint()", m_axis.lpszClass);
  return m_pWndZ && m_pWndY && m_pWndX ? TRUE : FALSE;
}

BOOL CAirwaySliceView::CanSaveImage() const {
  if (HasOwnAttitude()) return FALSE;
  const CPosBitmapWnd* pOwn = GetOwnWindow();
  // With no own window the condition is false and the answer is TRUE.
  return pOwn && (pOwn->IsLineDragged(3) || pOwn->m_bRotating) ? FALSE : TRUE;
}

void CAirwaySliceView::EnableImageWindows(BOOL bEnable) {
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
    if (pWnd) pWnd->m_bInactive = bEnable ? FALSE : TRUE;
}

// Makes the filter chain of the clicked window the document's current one. The 3D window has a
// chain of its own for rendering methods 2 and 3; any other window or method uses the view's
// chain. A missing chain, or one already current, changes nothing.
void CAirwaySliceView::ActivateImageFilters(HWND hWnd, CPoint) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  CImageFilters* pFilters = GetImageFilters();
  const unsigned method = pDoc->m_ravoImageData.uiRenderingMethod;
  const CWnd* pRavo = GetRavoWindow();
  if (pRavo && pRavo->GetSafeHwnd() == hWnd && (method == 2 || method == 3))
    pFilters = pDoc->m_imageFilterCollection.Lookup(method == 2 ? RAVO_MIPS_IMAGE_FILTERS : RAVO_RAYSUM_IMAGE_FILTERS);
  if (pFilters && pDoc->m_imageFilterCollection.GetCurrent() != pFilters)
    pDoc->m_imageFilterCollection.SelectFilters(pFilters, TRUE);
}

// ---- layout ----

CSize CAirwaySliceView::GetLayoutSize(int cx, int cy) const {
  const CSellanDoc* pDoc = Doc();
  if (!pDoc || !pDoc->m_bFixedScale) return CSize(cx, cy);
  CSize image = m_pWndZ ? m_pWndZ->GetOriginalImageSize() : CSize(0, 0);
  // Before the Z window holds an image, its size is estimated from the attitude's cuboid, the
  // scale and the voxel ratio.
  if (image.cx <= 0 || image.cy <= 0) {
    const CAttitude& a = GetViewAttitude();
    const double scale = pDoc->m_xyzImageData.GetScale();
    image = CSize(CeilPixels(a.v3dcuboid.x * scale / a.fVoxelRatio), CeilPixels(a.v3dcuboid.y * scale / a.fVoxelRatio));
  }
  // Each half must hold a whole image, and the result is never smaller than the client. With cx
  // 806 and an image 500 wide: 6 + 2 * max(400, 500) = 1006. With an image 300 wide it stays 806.
  return CSize(std::max<int>(cx, kBar + 2 * std::max<int>((cx - kBar) / 2, image.cx)),
               std::max<int>(cy, kBar + 2 * std::max<int>((cy - kBar) / 2, image.cy)));
}

// Shifts the rectangle without changing its size: a width of 1006 scrolled by 30 runs from -30 to
// 976.
CRect CAirwaySliceView::ScrolledLayout(int cx, int cy) const {
  return CRect(-m_ptScroll.x, -m_ptScroll.y, cx - m_ptScroll.x, cy - m_ptScroll.y);
}

void CAirwaySliceView::LayoutWindows(int cx, int cy) {
  const CRect rc = ScrolledLayout(cx, cy);
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX}) {
    if (!pWnd || !pWnd->GetWidget()) continue;
    const CRect r = pWnd == GetOwnWindow() ? rc : CRect(0, 0, 0, 0);
    // The size is set first and read back, and MoveWindow then uses the size the window really
    // has, not the one asked for.
    pWnd->ResizeWindow(r.Width(), r.Height(), TRUE);
    CRect window;
    pWnd->GetClientRect(&window);
    pWnd->MoveWindow(CRect(r.left, r.top, r.left + window.Width(), r.top + window.Height()), TRUE);
    pWnd->UpdateWindow();
  }
  Invalidate(TRUE);
  LogPane();
}

// Under fixed scale each direction needs two images and the bar: a cuboid 200 wide at scale 2 and
// voxel ratio 1 gives 6 + 2 * 400 = 806. OnSize is called by hand because the client size itself
// has not changed, yet bars and windows must follow.
void CAirwaySliceView::UpdateScrollLayout() {
  const CSellanDoc* pDoc = Doc();
  m_sizeScroll = CSize(10, 10);
  if (pDoc && pDoc->m_bFixedScale) {
    const CAttitude& a = GetViewAttitude();
    const double scale = pDoc->m_xyzImageData.GetScale();
    m_sizeScroll = CSize(kBar + 2 * CeilPixels(scale * a.v3dcuboid.x / a.fVoxelRatio),
                         kBar + 2 * CeilPixels(scale * a.v3dcuboid.y / a.fVoxelRatio));
  }
  CRect client;
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
}

void CAirwaySliceView::LogPane() const {
  if (!AirwayPaneLogging() || !GetWidget() || !GetWidget()->isVisible()) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  const QPoint origin = GetWidget()->mapToGlobal(QPoint(0, 0));
  std::fprintf(stderr, "Airway pane %ls %d %d %d %d\n", m_axis.lpszStem, origin.x(), origin.y(), client.Width(),
               client.Height());
  // An axis without an own window logs the image of the 3D window instead.
  const CBitmapWnd* pWnd = m_axis.nOwnWnd ? GetOwnWindow() : GetRavoWindow();
  if (!pWnd || !pWnd->GetWidget() || !pWnd->HasImage()) return;
  const CRect image = pWnd->GetImageRect();
  const QPoint corner = pWnd->GetWidget()->mapToGlobal(QPoint(image.left, image.top));
  std::fprintf(stderr, "Airway image %ls %d %d %d %d %.6f\n", m_axis.lpszStem, corner.x(), corner.y(), image.Width(),
               image.Height(), pWnd->GetPixelsPerMM().x);
}

void CAirwaySliceView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  // The windows move by the scroll position instead of the client area scrolling.
  m_bars.Layout(m_sizeScroll, m_ptScroll);
  // An empty client area, or a size message before the windows exist, updates the scroll bars
  // only.
  if (cx > 0 && cy > 0 && m_bWindowsCreated) {
    const CSize size = GetLayoutSize(cx, cy);
    LayoutWindows(size.cx, size.cy);
  }
}

// The bars go to 0 unless the volume is a tomosynthesis. Their positions are set before
// LayoutWindows, which is virtual, so an override can read them. Fixed scale keeps its own layout
// and returns early.
void CAirwaySliceView::ApplyTomosynthesisLayout() {
  CSellanDoc* pDoc = Doc();
  if (pDoc->m_bFixedScale) return;
  double x = 0, y = 0;
  if (ViewerGlobals().volume.m_bIsTomosynthesis) TomosynthesisLayoutPosition(pDoc->GetAttitude(m_iAttitudeIndex), x, y);
  m_Splitter.m_dVertBarPos = x;
  m_Splitter.m_dHorzBarPos = y;
  CRect client;
  GetClientRect(&client);
  LayoutWindows(client.Width(), client.Height());
  Invalidate(TRUE);
}

// ---- requests and images ----

void CAirwaySliceView::CreateImage(UINT nWnd, int nBinning, double fLayerThickness, double fScaleFactor,
                                   BOOL bIsHighRes, const wchar_t* lpszSender) {
  CSmartLog_ log(m_iLogChannel,
                 L"zNbn| %ls::CreateImage(nWnd = %d, nBinning = %d, fLayerThickness = %f, fScaleFactor = %f, "
                 L"bIsHighRes = %d, lpszSender = %ls)",
                 m_axis.lpszClass, static_cast<int>(nWnd), nBinning, fLayerThickness, fScaleFactor,
                 static_cast<int>(bIsHighRes), lpszSender ? lpszSender : L"");
  CSellanDoc* pDoc = Doc();
  C3DSlicePlane plane;
  if (!BuildXYZSlicePlane(GetViewAttitude(), m_attitude, static_cast<int>(nWnd), GetViewIdText(),
                          pDoc->GetVoxelSizeMM(), nBinning, fLayerThickness, fScaleFactor, bIsHighRes, plane))
    return;
  // Only the suffix after the dot selects the flag.
  BOOL* pReady = ReadyFlagOf(GetViewIdText() + L"." + XYZSliceSuffix(static_cast<int>(nWnd)), nullptr);
  IRavoProxy* pProxy = GetRavoProxy(pDoc);
  if (!pProxy) return;
  // High-quality requests neither test nor clear the flag. During a drag the first low-quality
  // request goes out and clears it; those that follow are dropped, not queued, until AddRawData
  // sets it again.
  if (bIsHighRes) {
    pProxy->RenderSlice(plane, plat::FormatText(L"%ls::CreateImage 248385677", m_axis.lpszClass).c_str());
  } else if (*pReady) {
    pProxy->RenderSlice(plane, plat::FormatText(L"%ls::CreateImage 804014907", m_axis.lpszClass).c_str());
    *pReady = FALSE;
  }
}

// For "7.ViewF" the suffix is "ViewF", which gives the Y window and its flag. The number before
// the dot is not compared, so the id must already belong to this view. An unknown suffix or a
// missing dot returns null; a known one can return a flag while its window is still null.
BOOL* CAirwaySliceView::ReadyFlagOf(const std::wstring& strMessageID, CPosBitmapWnd** ppWnd) {
  const std::size_t dot = strMessageID.find(L'.');
  const std::wstring suffix = dot == std::wstring::npos ? std::wstring() : strMessageID.substr(dot + 1);
  CPosBitmapWnd* pWnd = nullptr;
  BOOL* pReady = nullptr;
  if (suffix == L"ViewU") pWnd = m_pWndZ, pReady = &m_bReadyZ;
  if (suffix == L"ViewF") pWnd = m_pWndY, pReady = &m_bReadyY;
  if (suffix == L"ViewR") pWnd = m_pWndX, pReady = &m_bReadyX;
  if (ppWnd) *ppWnd = pWnd;
  return pReady;
}

void CAirwaySliceView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
  CPosBitmapWnd* pWnd = nullptr;
  BOOL* pReady = ReadyFlagOf(strMessageID, &pWnd);
  if (!pReady) return;
  // An image may arrive when its window is gone. It is then dropped, but the flag below is still
  // set, or low-quality requests for that window would stop for good.
  if (pWnd) {
    pWnd->AddRawImage(plane, image, pMask);
    MakePresentationImage(pWnd);
    // The attitude's point is multiplied by fMMPerVoxel before the projection: 100 at 0.2 becomes
    // 20. The lines are set after the new plane's image is in the window, so both belong to the
    // same slice.
    const C3DVectorD p = plane.VolumeToPlane(GetViewAttitude().v3dpoi * plane.fMMPerVoxel);
    pWnd->SetLinesThrough(p);
    if (pWnd == GetOwnWindow()) LogPane();
  }
  *pReady = TRUE;
}

void CAirwaySliceView::MakePresentationImage(CPosBitmapWnd* pWnd) {
  CSmartLog_ log(m_iLogChannel, L"a9uf| %ls::MakePresentationImage()", m_axis.lpszClass);
  if (!pWnd) return;
  CSellanDoc* pDoc = Doc();
  CImageFilters* pFilters = pDoc->m_imageFilterCollection.Lookup(m_strImageFilterKey);
  // Works from the stored raw image, so a filter change needs no new render. Without a chain, or
  // if the conversion fails, the overlay and the repaint are skipped.
  if (!pFilters || !pFilters->Apply16BitLUT(pWnd->m_a2dRawImage, pWnd->m_a2dRGBImage)) return;
  std::vector<RGBQUAD> table;
  MarkingColourTable(*pDoc, table);
  const RGBQUAD* pTable = table.data();
  // The marking is blended after the conversion, which writes the RGB image and would otherwise
  // overwrite it. The table is local and lives only until this method returns.
  pWnd->OverlayMark(&pTable);
  pWnd->OnImageChanged();
  pWnd->Invalidate(TRUE);
  pWnd->UpdateWindow();
}

// ---- update hints ----

void CAirwaySliceView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"PaRu| %ls::OnUpdate(Sender=%u, %s, pHint=0x%x)", m_axis.lpszClass,
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  // A box still open when the airway tool (22) is left goes with the tool.
  if (m_pWndX && m_pWndX->m_bAirwayBoxEnabled && pDoc->GetToolMode() != 22) m_pWndX->DropAirwayBox();
  // Captures lHint by reference, so a bit cleared in one step is gone for the later ones. It is
  // true if any of the given bits is set, so X | Y | Z matches a single axis.
  const auto has = [&lHint](LPARAM bits) { return (lHint & bits) != 0; };
  const UINT own = static_cast<UINT>(m_axis.nOwnWnd);
  // 1. windows
  if (has(VOLUME) && has(SET)) {
    // Windows come first because the steps below, in this same update, lay them out and request
    // images for them.
    CreateSliceWindows();
  } else if (has(VOLUME) && has(REMOVE)) {
    DestroyImageWindows();
    Invalidate(TRUE);
    UpdateWindow();
  }
  // 2. the tomosynthesis layout
  if ((has(VOLUME) || lHint == LAYOUT_A || lHint == LAYOUT_B) && !pDoc->m_bFixedScale) ApplyTomosynthesisLayout();
  const CXYZSettings& settings = XYZSettings();
  const CXYZImageData& data = pDoc->m_xyzImageData;
  // 3. the own slice
  if (has(RENDER) && has(m_axis.hintAxis)) {
    // A low-quality render uses the low binning and may be dropped by the ready flag; without
    // LOWQUALITY the request always goes to the proxy.
    const bool bLow = has(LOWQUALITY);
    const int binning = bLow ? settings.iBinningLow : settings.iBinningHigh;
    if (own == WND_Z && pDoc->m_bFixedScale && has(FIXED_SCALE)) {
      m_bFirstLayoutPending = TRUE;
      if (m_pWndZ) m_pWndZ->m_bNotifyImageAdded = TRUE;
      // Clearing the bit makes step 7 skip its scroll layout for this update.
      lHint &= ~FIXED_SCALE;
    }
    CreateImage(own, binning, ThicknessOf(own), data.GetScale(), bLow ? FALSE : TRUE, m_axis.lpszRenderSender);
    if (own == WND_Z && has(AXIAL)) {
      C3DVectorD poi;
      const CAttitude& a = GetViewAttitude();
      ToAttitudeCoordinates(a.v3dpoi, poi, a);
      for (CPosBitmapWnd* pWnd : {m_pWndX, m_pWndY})
        if (pWnd) pWnd->SetLinePosVoxel(2, poi.z, TRUE);
    }
  }
  // 4. filtered images
  if (has(FILTER_IMAGES) && GetImageFilters() && GetImageFilters() == pDoc->m_imageFilterCollection.GetCurrent()) {
    // Reached only when this view's chain is the document's current one, so changes to another
    // chain do not rebuild these images.
    if (m_axis.bFilterAllWindows) {
      MakePresentationImage(m_pWndZ);
      MakePresentationImage(m_pWndX);
      MakePresentationImage(m_pWndY);
    } else {
      MakePresentationImage(GetOwnWindow());
    }
  }
  // 5. a redraw without a render
  if (has(m_axis.hintAxis) && !has(RENDER))
    if (CPosBitmapWnd* pOwn = GetOwnWindow()) {
      pOwn->Invalidate(TRUE);
      pOwn->UpdateWindow();
    }
  // 6. cursor style
  if (has(CURSORS) && has(SET)) {
    // This return ends the whole update, not just the cursor step. The three windows are made and
    // destroyed together, so normally all exist or none does.
    if (!m_pWndZ || !m_pWndY || !m_pWndX) return;
    for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndX, m_pWndY}) pWnd->SetLineStyle(3, settings.eCursorViewStyle, TRUE);
  }
  // 7. fixed scale
  if (has(FIXED_SCALE)) {
    if (CPosBitmapWnd* pOwn = GetOwnWindow()) pOwn->m_bHighResolution = pDoc->m_bFixedScale;
    m_Splitter.m_bEnabled = pDoc->m_bFixedScale ? FALSE : TRUE;
    if (pDoc->m_bFixedScale) m_Splitter.m_dVertBarPos = m_Splitter.m_dHorzBarPos = 0;
    // Runs after the splitter is set, since it lays the windows out at once through OnSize.
    UpdateScrollLayout();
    Invalidate(TRUE);
  }
  // 8. ruler position
  if (has(RULER) && has(X | Y | Z)) {
    // The window may have drawn already with the position before: it draws again with this one.
    if (CPosBitmapWnd* pOwn = GetOwnWindow()) {
      pOwn->m_iRulerPosition = data.GetRulerPosition();
      pOwn->Invalidate(TRUE);
    }
    Invalidate(TRUE);
  }
  // 9. slice step, 10. cursors of the tools
  if (has(STEPS))
    if (CPosBitmapWnd* pOwn = GetOwnWindow()) pOwn->m_iStep = SliceDepthStep(own);
  if (has(CURSOR_IDS))
    if (CPosBitmapWnd* pOwn = GetOwnWindow()) {
      pOwn->SetMeasureCursor(settings.dwMeasureCursorID);
      pOwn->SetDrawCursor(settings.dwDrawCursorID);
    }
  // 11. plain repaints, the own window's with the view's: what it draws follows the document too
  // (a tool change shows or hides its lines).
  if (((lHint == 0 && !pHint) || has(UPDATE_FOV | OBJECTS_3D) || lHint == UPDATE_CONTROLS) && GetWidget()) {
    CPosBitmapWnd* pOwn = GetOwnWindow();
    Invalidate(TRUE);
    if (pOwn && pOwn->GetWidget()) pOwn->Invalidate(TRUE);
    // UPDATE_CONTROLS on its own only marks the areas for a later repaint; the other cases paint
    // immediately.
    if (lHint != UPDATE_CONTROLS) {
      UpdateWindow();
      if (pOwn && pOwn->GetWidget()) pOwn->UpdateWindow();
    }
  }
}

LRESULT CAirwaySliceView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    if (m_bars.OnScrollMessage(message, wParam, m_ptScroll)) {
      CRect client;
      GetClientRect(&client);
      // The client size is unchanged; the call moves the windows to the new scroll position.
      OnSize(0, client.Width(), client.Height());
    }
    return 0;
  }
  if (message == WMU_UPDATE) {
    // The message carries just the hint bits, so the update runs without a sender and without a
    // hint object.
    OnUpdate(nullptr, lParam, nullptr);
    return 0;
  }
  if (message == WMU_UPDATE_VX_POS) return OnUpdatePosition(wParam);
  if (message == WMU_UPDATE_VX_DEPTH) return OnUpdateDepth(wParam, lParam);
  if (message == WMU_RENDER_FINAL_IMAGE) return OnRenderFinalImage(wParam, lParam);
  if (message == WMU_NOTIFY_IMAGE_ADDED) return OnNotifyImageAdded(wParam);
  if (message == WMU_ROTATE_SLICE) return OnRotateSlice(wParam, lParam);
  if (message == WMU_UPDATE_ZOOM_LEVEL) return OnUpdateZoomLevel(wParam, lParam);
  if (message == WMU_DODRAGNDROP) return OnDoDragDrop(wParam, lParam);
  if (message == WMU_CREATE_SERIES) return OnCreateSeries(wParam);
  if (message == WMU_IMAGE_SNAPSHOT) {
    // Passed on to the airway frame if one is set; the answer is 1 either way.
    if (m_pAirwayFrame) m_pAirwayFrame->SendMessage(WMU_IMAGE_SNAPSHOT, wParam, lParam);
    return 1;
  }
  // Menu messages get their turn before the base class, which receives whatever nothing above has
  // handled.
  if (LRESULT result = 0; RouteMenuMessage(message, wParam, result)) return result;
  return CBaseView::WindowProc(message, wParam, lParam);
}
