/*
 * Shows three slices of one volume and, where the view has it, a rendered 3D image in panes round
 * a splitter. Document hints enter through OnUpdate, which makes or deletes the windows, sends
 * render requests and repaints. The finished pixels come back through AddRawData and AddRavoImage
 * and are matched to a window by their message id. Slices keep their raw pixels, so a filter
 * change recolours them without a new render. Windows must exist before a layout, since the layout
 * calls do nothing until m_bWindowsCreated is set.
 */
#include "viewer/xyz/XYZView.h"

#include <QCursor>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoProxy.h"
#include "viewer/xyz/XYZHints.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZSlicePlane.h"

IMPLEMENT_DYNCREATE(CXYZView, CBaseView)
// The layout tab view makes its XYZ page by this class name.
static const CClassInit g_initXYZView(RUNTIME_CLASS(CXYZView));

namespace {

namespace Hint = XYZHint;

// A pixel count rounded up; 0 for a value that is not a number or no int (a voxel ratio of 0).
int CeilPixels(double value) {
  const double up = std::ceil(value);
  // NaN fails both comparisons and an infinity one of them, so neither reaches the cast, which is
  // undefined for values outside int. 10.2 gives 11.
  return up > -2147483648.0 && up < 2147483648.0 ? static_cast<int>(up) : 0;
}

}  // namespace

CXYZView::CXYZView() : m_nViewNumber(NextSliceViewNumber()) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  m_strImageFilterKey = XYZ_IMAGE_FILTERS;
  m_attitude.v3dcuboid = C3DVectorD(0, 0, 0);
  CSmartLog_ log(m_iLogChannel, L"5edl| CXYZView::CXYZView()");
}

// Leaves the filter chains while m_ravoChainLink still exists. The document's sculpt pointer is
// cleared only when it points at this view's own collection, which is about to be freed; another
// collection stays.
CXYZView::~CXYZView() {
  UnregisterFromRavoChains();
  if (m_pSellanDoc && m_pSellanDoc->m_pCarveList == m_pCarvers.get()) m_pSellanDoc->m_pCarveList = nullptr;
  DestroyPaneWindows();
}

CSellanDoc* CXYZView::GetSellanDoc() const {
  return m_pSellanDoc ? m_pSellanDoc : dynamic_cast<CSellanDoc*>(GetDocument());
}

std::wstring CXYZView::GetViewIdText() const { return plat::FormatText(L"%d", m_nViewNumber); }

// Hands out a writable reference even from a const view: a change made through it lands in the
// view's own attitude or, when that has no cuboid, in the document's. The second path needs a
// document.
CAttitude& CXYZView::GetAttitudeInUse() const {
  if (m_attitude.v3dcuboid.Length() > 0) return const_cast<CAttitude&>(m_attitude);
  return GetSellanDoc()->GetAttitude(m_iAttitudeIndex);
}

double CXYZView::ThicknessX() const {
  const CXYZImageData& d = GetSellanDoc()->m_xyzImageData;
  return d.IsThicknessLinked() ? d.GetThickness() : d.GetThicknessX();
}

double CXYZView::ThicknessY() const {
  const CXYZImageData& d = GetSellanDoc()->m_xyzImageData;
  return d.IsThicknessLinked() ? d.GetThickness() : d.GetThicknessY();
}

void CXYZView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  LoadXYZSettings();
  if (CSellanDoc* pDoc = dynamic_cast<CSellanDoc*>(GetDocument())) {
    m_pSellanDoc = pDoc;
    // The document keeps the sculpt records; a document made without them gets the view's.
    if (!pDoc->m_pCarveList) {
      if (!m_pCarvers) m_pCarvers = std::make_unique<CRavoCarverCollection>(pDoc);
      pDoc->m_pCarveList = m_pCarvers.get();
    }
    // Maximum-intensity and ray-sum renderings take their window from their own chains.
    UnregisterFromRavoChains();
    // The chains were left just above, so a second initial update does not add the same link
    // twice. A key without a chain is passed over.
    for (const wchar_t* key : {RAVO_MIPS_IMAGE_FILTERS, RAVO_RAYSUM_IMAGE_FILTERS})
      if (CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(key)) pChain->AddView(&m_ravoChainLink);
    m_bRavoChainsJoined = true;
  }
  m_Splitter.m_bEnabled = FALSE;
}

// Runs from OnInitialUpdate, OnDestroy and the destructor; the flag lets only the first call after
// a join do the work.
void CXYZView::UnregisterFromRavoChains() {
  if (!m_bRavoChainsJoined) return;
  m_bRavoChainsJoined = false;
  if (CSellanDoc* pDoc = GetSellanDoc())
    for (const wchar_t* key : {RAVO_MIPS_IMAGE_FILTERS, RAVO_RAYSUM_IMAGE_FILTERS})
      if (CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(key)) pChain->RemoveView(&m_ravoChainLink);
}

void CXYZView::OnDestroy() {
  UnregisterFromRavoChains();
  DestroyPaneWindows();
  CBaseView::OnDestroy();
}

// Clears m_bWindowsCreated first, so a layout call that arrives while the windows go does nothing.
// Deleting null is allowed, so this also runs before the first creation.
void CXYZView::DestroyPaneWindows() {
  m_bWindowsCreated = FALSE;
  m_Splitter.m_bEnabled = FALSE;
  for (CPosBitmapWnd** pp : {&m_pWndZ, &m_pWndY, &m_pWndX}) {
    delete *pp;
    *pp = nullptr;
  }
  delete m_pRavoWnd;
  m_pRavoWnd = nullptr;
  m_ptScroll = CPoint(0, 0);
  SetScrollSizes(CSize(10, 10));
}

// Deletes the old windows, makes the new ones, lays them out and only then requests full renders.
// The start rectangle is replaced by LayoutClient. Needs a document and throws when a window
// cannot be created.
void CXYZView::CreatePaneWindows() {
  DestroyPaneWindows();
  CSellanDoc* pDoc = GetSellanDoc();
  CRect client;
  GetClientRect(&client);
  const CRect initial(0, 0, (client.Width() - m_Splitter.m_iVertBarWidth) / 2,
                      (client.Height() - m_Splitter.m_iHorzBarHeight) / 2);
  struct Made { CPosBitmapWnd** pp; int id; const wchar_t* name; COLORREF vertical, horizontal; };
  const CXYZSettings& settings = XYZSettings();
  const Made made[] = {{&m_pWndZ, WND_Z, L"ZSlice", 0x00FF00, 0xFF0000},
                       {&m_pWndY, WND_Y, L"YSlice", 0x00FF00, 0x0000FF},
                       {&m_pWndX, WND_X, L"XSlice", 0xFF0000, 0x0000FF}};
  for (const Made& m : made) {
    auto* pWnd = new CPosBitmapWnd(m.id, m.name, pDoc);
    *m.pp = pWnd;
    // The member already holds the pointer, so after a throw DestroyPaneWindows still finds and
    // deletes this window.
    if (!pWnd->Create(this, initial, static_cast<UINT>(m.id)))
      throw std::runtime_error("the slice window " + plat::ToUtf8(m.name) + " could not be created");
    pWnd->m_crBackground = 0;
    pWnd->SetLineColor(1, m.vertical);
    pWnd->SetLineColor(2, m.horizontal);
    pWnd->m_crRuler = 0x32B6C9;
    pWnd->m_iRulerPosition = pDoc->m_xyzImageData.GetRulerPosition();
    pWnd->m_bNotifyImageAdded = TRUE;
    pWnd->m_bHighResolution = pDoc->m_bFixedScale;
  }
  SetSliceSteps();
  m_bFitPending = TRUE;
  if (m_bHasRavoPane) {
    // For view number 3 this gives 3.ViewRavo, the suffix that TakeRavoImage demands before it
    // accepts an image.
    const std::wstring msgID = plat::FormatText(L"%ls.%ls", GetViewIdText().c_str(), L"ViewRavo");
    m_pRavoWnd = new CRavoWnd(WND_RAVO, L"VolumeRenderer", pDoc, msgID, 0);
    if (!m_pRavoWnd->Create(this, initial, WND_RAVO))
      throw std::runtime_error("the volume rendering window could not be created");
    m_pRavoWnd->m_crBackground = 0;
    m_pRavoWnd->m_bShowRulers = FALSE;
    m_pRavoWnd->SetCursorViewStyle(settings.eCursorViewStyle, false);
    m_pRavoWnd->m_bHighResolution = pDoc->m_bFixedScale;
    m_pRavoWnd->SetCarverCollection(pDoc->m_pCarveList);
  }
  // Must precede LayoutClient, which does nothing while this is FALSE.
  m_bWindowsCreated = TRUE;
  LayoutClient();
  for (CPosBitmapWnd* pWnd : {m_pWndY, m_pWndX, m_pWndZ}) pWnd->SetLineStyle(3, 1, TRUE);
  const CXYZImageData& data = pDoc->m_xyzImageData;
  const int binning = settings.iBinningHigh;
  // These requests are at full quality, so the low-resolution ready flags neither block them nor
  // change.
  CreateImage(WND_X, binning, ThicknessX(), data.GetScale(), TRUE, L"CXYZView::OnUpdate");
  CreateImage(WND_Y, binning, ThicknessY(), data.GetScale(), TRUE, L"CXYZView::OnUpdate");
  CreateImage(WND_Z, binning, data.GetThickness(), data.GetScale(), TRUE, L"CXYZView::OnUpdate");
  if (m_pRavoWnd) m_pRavoWnd->Update(pDoc->m_ravoImageData.iBinningHigh, true);
  m_Splitter.m_bEnabled = pDoc->m_bFixedScale ? FALSE : TRUE;
}

// Without flips Z is top left, the 3D image top right, Y bottom left and X bottom right. bXFlipped
// swaps the columns and bZFlipped the rows; every window turns with them, so no two share a pane.
// An id outside the three slices takes the 3D place.
void CXYZView::GetPaneSide(int nWnd, BOOL& bottom, BOOL& right) const {
  const CAttitude& a = const_cast<CXYZView*>(this)->GetAttitudeInUse();
  const BOOL z = a.bZFlipped ? TRUE : FALSE, x = a.bXFlipped ? TRUE : FALSE;
  switch (nWnd) {
    case WND_Z: bottom = z, right = x; break;
    case WND_Y: bottom = !z, right = x; break;
    case WND_X: bottom = !z, right = !x; break;
    default: bottom = z, right = !x; break;
  }
}

CRect CXYZView::GetPaneOf(int nWnd, const RECT& rc) const {
  BOOL bottom = FALSE, right = FALSE;
  GetPaneSide(nWnd, bottom, right);
  RECT pane{};
  m_Splitter.GetPaneRect(&pane, bottom, right, rc);
  return CRect(pane);
}

void CXYZView::LayoutPanes(int cx, int cy) {
  if (!m_bWindowsCreated) return;
  // The whole layout is shifted by the scroll position: scrolled 100 pixels right, a layout 1210
  // wide runs from -100 to 1110.
  const CRect rc(-m_ptScroll.x, -m_ptScroll.y, cx - m_ptScroll.x, cy - m_ptScroll.y);
  for (auto [pWnd, id] : {std::pair<CBitmapWnd*, int>{m_pWndZ, WND_Z}, {m_pWndY, WND_Y}, {m_pWndX, WND_X}}) {
    if (!pWnd) continue;
    const CRect pane = GetPaneOf(id, rc);
    // The size is read back after ResizeWindow, not taken from the pane, so the move keeps the
    // size the window settled on.
    pWnd->ResizeWindow(pane.Width(), pane.Height(), TRUE);
    CRect window;
    pWnd->GetClientRect(&window);
    pWnd->MoveWindow(CRect(pane.left, pane.top, pane.left + window.Width(), pane.top + window.Height()), TRUE);
    pWnd->UpdateWindow();
  }
  if (m_pRavoWnd) {
    const CRect pane = GetPaneOf(WND_RAVO, rc);
    m_pRavoWnd->MoveWindow(pane, TRUE);
    m_pRavoWnd->LayoutImage(pane.Width(), pane.Height(), TRUE);
    m_pRavoWnd->Invalidate(TRUE);
    m_pRavoWnd->UpdateWindow();
  }
  if (std::getenv("ORVELLA_LOG_XYZ_PANES") && GetWidget()) {
    // The panes in screen coordinates, for checks of the running program.
    for (auto [name, id] : {std::pair<const char*, int>{"Z", WND_Z}, {"Y", WND_Y}, {"X", WND_X}, {"3D", WND_RAVO}}) {
      const CRect pane = GetPaneOf(id, rc);
      const QPoint origin = GetWidget()->mapToGlobal(QPoint(pane.left, pane.top));
      std::fprintf(stderr, "XYZ pane %s %d %d %d %d\n", name, origin.x(), origin.y(), pane.Width(), pane.Height());
    }
  }
  Invalidate(TRUE);
}

// Returns the client size unless the scale is fixed; then each pane is at least as large as the Z
// image. With a client 1000 wide, a bar of 10 and an image of 600, max(495, 600) gives 2 * 600 +
// 10 = 1210; an image of 300 gives 1000.
CSize CXYZView::GetLayoutSize(int cx, int cy) const {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !pDoc->m_bFixedScale) return CSize(cx, cy);
  CSize image = m_pWndZ ? m_pWndZ->GetOriginalImageSize() : CSize(0, 0);
  // Without a Z image yet, its size is worked out from the cuboid, with the same formula as
  // UpdateScrollSizes.
  if (image.cx == 0 || image.cy == 0) {
    const CAttitude& a = GetAttitudeInUse();
    const double scale = pDoc->m_xyzImageData.GetScale();
    image = CSize(CeilPixels(scale * a.v3dcuboid.x / a.fVoxelRatio), CeilPixels(scale * a.v3dcuboid.y / a.fVoxelRatio));
  }
  const int bw = m_Splitter.m_iVertBarWidth, bh = m_Splitter.m_iHorzBarHeight;
  return CSize(std::max<int>(cx, 2 * std::max<int>((cx - bw) / 2, image.cx) + bw),
               std::max<int>(cy, 2 * std::max<int>((cy - bh) / 2, image.cy) + bh));
}

void CXYZView::LayoutClient() {
  int cx = 0, cy = 0;
  GetClientSize(cx, cy);
  LayoutWindows(cx, cy);
}

void CXYZView::GetClientSize(int& cx, int& cy) const {
  CRect client;
  GetClientRect(&client);
  cx = client.Width(), cy = client.Height();
}

void CXYZView::LayoutWindows(int cx, int cy) {
  if (!m_bWindowsCreated || cx <= 0 || cy <= 0) return;
  const CSize layout = GetLayoutSize(cx, cy);
  LayoutPanes(layout.cx, layout.cy);
}

void CXYZView::SetScrollSizes(CSize sizeTotal) {
  m_sizeScroll = CSize(std::max<int>(sizeTotal.cx, 0), std::max<int>(sizeTotal.cy, 0));
  UpdateScrollBars();
}

// Scroll bar movements end here. A scroll size of 1210 in a client of 1000 allows 0 to 210; a
// position beyond is pulled in, and one that changes nothing returns before the layout.
void CXYZView::ScrollTo(CPoint position) {
  CRect client;
  GetClientRect(&client);
  const CPoint limit(std::max<int>(0, m_sizeScroll.cx - client.Width()),
                     std::max<int>(0, m_sizeScroll.cy - client.Height()));
  const CPoint clamped(std::clamp<int>(position.x, 0, limit.x), std::clamp<int>(position.y, 0, limit.y));
  if (clamped == m_ptScroll) return;
  m_ptScroll = clamped;
  UpdateScrollBars();
  LayoutClient();
}

BOOL CXYZView::IsScrollBarShown(int nBar) const {
  CRect client;
  GetClientRect(&client);
  return (nBar == 0 ? m_sizeScroll.cx > client.Width() : m_sizeScroll.cy > client.Height()) ? TRUE : FALSE;
}

void CXYZView::UpdateScrollBars() {
  CRect client;
  GetClientRect(&client);
  const CSize page(client.Width(), client.Height());
  const int limits[2] = {std::max<int>(0, m_sizeScroll.cx - page.cx), std::max<int>(0, m_sizeScroll.cy - page.cy)};
  // A client that grows can leave the old position beyond the new limit, so it is pulled in before
  // the bars show it.
  m_ptScroll = CPoint(std::clamp<int>(m_ptScroll.x, 0, limits[0]), std::clamp<int>(m_ptScroll.y, 0, limits[1]));
  QWidget* pWidget = GetWidget();
  if (!pWidget) return;
  const int thickness = pWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int bar = 0; bar < 2; ++bar) {
    if (!limits[bar]) {
      if (m_pScrollBars[bar]) m_pScrollBars[bar]->hide();
      continue;
    }
    if (!m_pScrollBars[bar]) {
      // Made on first need, then only hidden and shown. The widget is the bar's parent and deletes
      // it; as the connection's context it also ends the connection.
      m_pScrollBars[bar] = new QScrollBar(bar == 0 ? Qt::Horizontal : Qt::Vertical, pWidget);
      QObject::connect(m_pScrollBars[bar], &QScrollBar::valueChanged, pWidget, [this, bar](int value) {
        ScrollTo(bar == 0 ? CPoint(value, m_ptScroll.y) : CPoint(m_ptScroll.x, value));
      });
    }
    QScrollBar* pBar = m_pScrollBars[bar];
    // Without the blocker setRange and setValue could emit valueChanged and re-enter ScrollTo in
    // the middle of this update.
    const QSignalBlocker quiet(pBar);
    pBar->setRange(0, limits[bar]);
    pBar->setPageStep(bar == 0 ? page.cx : page.cy);
    pBar->setValue(bar == 0 ? m_ptScroll.x : m_ptScroll.y);
    // The bars lie over the edge of the client and take no room from the panes, so they are raised
    // to stay on top.
    if (bar == 0)
      pBar->setGeometry(0, page.cy - thickness, page.cx, thickness);
    else
      pBar->setGeometry(page.cx - thickness, 0, thickness, page.cy);
    pBar->show();
    pBar->raise();
  }
}

// Under a fixed scale the total is two Z images and one splitter bar each way: a computed width of
// 599.2 becomes 600, so 1210 with a bar of 10. Ending in OnSize runs the usual layout for the
// present client.
void CXYZView::UpdateScrollSizes() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (pDoc && pDoc->m_bFixedScale) {
    const CAttitude& a = GetAttitudeInUse();
    const double scale = pDoc->m_xyzImageData.GetScale();
    SetScrollSizes(CSize(m_Splitter.m_iVertBarWidth + 2 * CeilPixels(scale * a.v3dcuboid.x / a.fVoxelRatio),
                         m_Splitter.m_iHorzBarHeight + 2 * CeilPixels(scale * a.v3dcuboid.y / a.fVoxelRatio)));
  } else {
    SetScrollSizes(CSize(10, 10));
  }
  CRect client;
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
}

// The bars go first, since they may pull in the scroll position that the layout then uses. A
// client without area is not laid out.
void CXYZView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  UpdateScrollBars();
  if (cx > 0 && cy > 0) LayoutClient();
}

void CXYZView::SetSliceSteps() {
  const CXYZSettings& settings = XYZSettings();
  if (m_pWndZ) m_pWndZ->m_iStep = settings.ivxSliceDepthZ;
  if (m_pWndY) m_pWndY->m_iStep = settings.ivxSliceDepthY;
  if (m_pWndX) m_pWndX->m_iStep = settings.ivxSliceDepthX;
}

// The document's fixed scale travels to the windows in their m_bHighResolution flag; the quality
// of a render is carried by its plane instead.
void CXYZView::SetFixedScaleMarks(BOOL bFixedScale) {
  for (CBitmapWnd* pWnd : {static_cast<CBitmapWnd*>(m_pWndZ), static_cast<CBitmapWnd*>(m_pWndY),
                           static_cast<CBitmapWnd*>(m_pWndX), static_cast<CBitmapWnd*>(m_pRavoWnd)})
    if (pWnd) pWnd->m_bHighResolution = bFixedScale;
}

BOOL CXYZView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(client, 0);
  if (m_Splitter.m_bEnabled) m_Splitter.DrawBars(pDC, client);
  return TRUE;
}

// The first handler that returns true supplies the result, and the base class sees only what is
// left. WMU_UPDATE carries a hint in lParam, so a message can start the same update as the
// document.
LRESULT CXYZView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result = 0; HandleOutputMessage(message, wParam, lParam, result)) return result;
  if (LRESULT result = 0; HandleViewMessage(message, wParam, lParam, result)) return result;
  if (message == WMU_UPDATE) {
    OnUpdate(nullptr, lParam, nullptr);
    return 0;
  }
  return CBaseView::WindowProc(message, wParam, lParam);
}

BOOL CXYZView::CanSaveImage() const {
  if (m_attitude.v3dcuboid.Length() > 0) return FALSE;
  for (const CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
    if (pWnd && (pWnd->IsLineDragged(3) || pWnd->m_bRotating)) return FALSE;
  return TRUE;
}

// A handle that matches none of the windows leaves pPressed null, which selects the view's own
// chain.
void CXYZView::ActivateImageFilters(HWND hWnd, CPoint) {
  const CWnd* pPressed = nullptr;
  for (const CWnd* pWnd : std::initializer_list<const CWnd*>{m_pWndZ, m_pWndY, m_pWndX, m_pRavoWnd})
    if (pWnd && pWnd->GetSafeHwnd() == hWnd) pPressed = pWnd;
  ActivateWindowFilters(pPressed);
}

// Rendering methods 2 and 3 have their own chains, but only for the 3D window; a press elsewhere,
// or another method, takes the view's chain. A chain that is already current is not selected
// again.
void CXYZView::ActivateWindowFilters(const CWnd* pWnd) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  CImageFilters* pFilters = GetImageFilters();
  const unsigned method = pDoc->m_ravoImageData.uiRenderingMethod;
  if (pWnd && pWnd == m_pRavoWnd && (method == 2 || method == 3))
    pFilters = pDoc->m_imageFilterCollection.Lookup(method == 2 ? RAVO_MIPS_IMAGE_FILTERS : RAVO_RAYSUM_IMAGE_FILTERS);
  if (pFilters && pDoc->m_imageFilterCollection.GetCurrent() != pFilters)
    pDoc->m_imageFilterCollection.SelectFilters(pFilters, TRUE);
}

BOOL CXYZView::CanPrint() const {
  CSmartLog_ log(m_iLogChannel, L"XeMR| CXYZView::CanPrint()");
  return m_pWndZ && m_pWndY && m_pWndX ? TRUE : FALSE;
}

void CXYZView::PrepareStateRestore(BOOL bRestore) {
  for (CBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
    if (pWnd) pWnd->m_bStateApplied = bRestore ? FALSE : TRUE;
}

BOOL CXYZView::BuildSlicePlane(int nWnd, int nBinning, double fLayerThickness, double fScaleFactor, BYTE bIsHighRes,
                               C3DSlicePlane& plane) const {
  // Both attitudes go in: the one in use gives the geometry, the view's own only the metadata,
  // which is left out while its cuboid is 0.
  return BuildXYZSlicePlane(GetAttitudeInUse(), m_attitude, nWnd, GetViewIdText(), GetSellanDoc()->GetVoxelSizeMM(),
                            nBinning, fLayerThickness, fScaleFactor, bIsHighRes ? TRUE : FALSE, plane);
}

// Full requests do not wait. A low-resolution one goes out only while the window's ready flag is
// set, then clears it until AddRawData receives an image for that window; steps in between are
// dropped, not queued, so a fast drag cannot pile up requests. Without a proxy, or for a window
// outside the three slices, nothing is sent.
void CXYZView::CreateImage(int nWnd, int nBinning, double fLayerThickness, double fScaleFactor, BYTE bIsHighRes,
                           const wchar_t* lpszSender) {
  CSmartLog_ log(m_iLogChannel,
                 L"zNbn| CXYZView::CreateImage(nWnd = %d, nBinning = %d, fLayerThickness = %f, fScaleFactor = %f, "
                 L"bIsHighRes = %d, lpszSender = %ls)",
                 nWnd, nBinning, fLayerThickness, fScaleFactor, static_cast<int>(bIsHighRes),
                 lpszSender ? lpszSender : L"");
  C3DSlicePlane plane;
  if (!BuildSlicePlane(nWnd, nBinning, fLayerThickness, fScaleFactor, bIsHighRes, plane)) return;
  BOOL* pReady = nWnd == WND_Z ? &m_bLowResReadyZ : nWnd == WND_Y ? &m_bLowResReadyY : &m_bLowResReadyX;
  IRavoProxy* pProxy = GetRavoProxy(GetSellanDoc());
  if (!pProxy) return;
  // Read once per process, on the first request that gets this far; a later registry change needs
  // a restart.
  static const bool bHideTubeWhileDragging =
      CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug").ReadDWord(L"bHideTubeWhileDragging", 0) != 0;
  CBitmapWnd* pWnd = nWnd == WND_Z ? m_pWndZ : nWnd == WND_Y ? m_pWndY : m_pWndX;
  if (pWnd && bHideTubeWhileDragging) {
    // With the setting on, a low-resolution request takes WF_NERVE_CANALS off the window and the
    // next full one puts it back.
    if (bIsHighRes)
      pWnd->m_dwFlags |= WF_NERVE_CANALS;
    else
      pWnd->m_dwFlags &= ~WF_NERVE_CANALS;
  }
  if (bIsHighRes) {
    pProxy->RenderSlice(plane, L"CXYZView::CreateImage 248385677");
  } else if (*pReady) {
    pProxy->RenderSlice(plane, L"CXYZView::CreateImage 804014907");
    *pReady = FALSE;
  }
}

// The id 3.ViewU gives the Z window and its flag. A null flag means a foreign suffix; a null
// window with a flag means that the window does not exist.
CPosBitmapWnd* CXYZView::WindowOfSuffix(const std::wstring& strMessageID, BOOL** ppReady) {
  const std::size_t dot = strMessageID.find(L'.');
  const std::wstring suffix = dot == std::wstring::npos ? std::wstring() : strMessageID.substr(dot + 1);
  if (suffix == L"ViewU") return *ppReady = &m_bLowResReadyZ, m_pWndZ;
  if (suffix == L"ViewR") return *ppReady = &m_bLowResReadyX, m_pWndX;
  if (suffix == L"ViewF") return *ppReady = &m_bLowResReadyY, m_pWndY;
  *ppReady = nullptr;
  return nullptr;
}

// Stores the raw pixels, colours them, moves the lines and raises the ready flag, for full images
// too. The flag is raised even without a window; otherwise a request answered after the windows
// went would block later low-resolution ones.
void CXYZView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                          const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
  BOOL* pReady = nullptr;
  CPosBitmapWnd* pWnd = WindowOfSuffix(strMessageID, &pReady);
  if (!pReady) return;
  if (pWnd) {
    pWnd->AddRawImage(plane, image, pMask);
    MakePresentationImage(pWnd);
    // The lines cross at the point of interest.
    const C3DVectorD p = plane.VolumeToPlane(GetAttitudeInUse().v3dpoi * plane.fMMPerVoxel);
    // The attitude is in voxels while the plane is given millimetres: voxel 100 at 0.2 mm goes in
    // as 20.
    pWnd->SetLinesThrough(p);
  }
  *pReady = TRUE;
  if (pWnd && pWnd == m_pWndZ && m_bFitPending) {
    // The first Z image after the windows were made (or a fixed-scale change) sizes the layout.
    m_bFitPending = FALSE;
    UpdateScrollSizes();
  }
}

// Works from the raw pixels, so it can run again after a filter change. The order matters: the
// colours fill the buffer, the marking goes over them, and OnImageChanged follows once the pixels
// are final.
void CXYZView::MakePresentationImage(CBitmapWnd* pWnd) {
  CSmartLog_ log(m_iLogChannel, L"Qtpx| CXYZView::MakePresentationImage()");
  if (!pWnd) return;
  CImageFilters* pFilters = GetSellanDoc()->m_imageFilterCollection.Lookup(m_strImageFilterKey);
  if (!pFilters || !pFilters->Apply16BitLUT(pWnd->m_a2dRawImage, pWnd->m_a2dRGBImage)) return;
  const CArray2D<RGBQUAD>& image = pWnd->m_a2dRGBImage;
  // A marking of another size than the image is skipped, since its entries would not match the
  // pixels.
  if (pWnd->m_a2dMarking.XLen() == image.XLen() && pWnd->m_a2dMarking.YLen() == image.YLen()) {
    // The marking colours are 0x00RRGGBB: blue, green, red as bytes.
    std::array<RGBQUAD, CLutForMarking::kEntries> table{};
    const CLutForMarking& lut = GetSellanDoc()->m_lutForMarking;
    // The entry 0x00FF8000 becomes blue 0x00, green 0x80 and red 0xFF.
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = RGBQUAD{static_cast<BYTE>(lut.m_rgb[i] & 0xFF), static_cast<BYTE>((lut.m_rgb[i] >> 8) & 0xFF),
                         static_cast<BYTE>((lut.m_rgb[i] >> 16) & 0xFF), 0};
    const RGBQUAD* pTable = table.data();
    pWnd->OverlayMark(&pTable);
  }
  pWnd->OnImageChanged();
  pWnd->Invalidate(TRUE);
  pWnd->UpdateWindow();
}

void CXYZView::AddRavoImage(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                            const std::wstring& strMessageID) {
  if (!TakeRavoImage(m_pRavoWnd, plane, image, strMessageID)) return;
  m_bRavoImageReceived = TRUE;
  if (std::getenv("ORVELLA_LOG_XYZ_PANES"))
    std::fprintf(stderr, "XYZ ravo image %dx%d %s\n", image.XLen(), image.YLen(), plane.bHighResolution ? "full" : "low");
  // Full images are not timed, and a stamp of 0 means that no request is waiting to be measured.
  // Nanoseconds divided by 1e6 print as milliseconds.
  if (!plane.bHighResolution && m_pRavoWnd->m_llRequestEventNs && std::getenv("ORVELLA_LOG_XYZ_TIMING")) {
    // The time from the drag event to the repaint of its low-resolution image.
    const long long now = plat::PerformanceCounter();
    // Also from the oldest movement the image shows (an earlier step may have been held back).
    const long long first = m_pRavoWnd->m_llFirstUnshownNs;
    std::fprintf(stderr, "XYZ repaint %.3f ms, from the oldest movement %.3f ms\n",
                 (now - m_pRavoWnd->m_llRequestEventNs) / 1e6, (now - first) / 1e6);
    m_pRavoWnd->m_llRequestEventNs = 0;
    m_pRavoWnd->m_llFirstUnshownNs = 0;
  }
}

// A fixed scale keeps its bars at 0, so nothing happens there. Otherwise the client is laid out
// directly, as GetLayoutSize would return the same size. A client without area only stores the
// positions.
void CXYZView::ApplyTomosynthesisLayout() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (pDoc->m_bFixedScale) return;
  double x = 0, y = 0;
  DefaultSplitPositions(x, y);
  m_Splitter.m_dVertBarPos = std::clamp(x, -1.0, 1.0);
  m_Splitter.m_dHorzBarPos = std::clamp(y, -1.0, 1.0);
  CRect client;
  GetClientRect(&client);
  if (client.Width() > 0 && client.Height() > 0) LayoutPanes(client.Width(), client.Height());
  Invalidate(TRUE);
}

// Works through the numbered steps in order, and one hint can take several. Windows are made or
// deleted first because the later steps use them; those steps allow for missing windows. With
// RENDER the repaint comes with the arriving image, so step 5 serves only hints without it.
void CXYZView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"PaRu| CXYZView::OnUpdate(Sender=%u, %s, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  // True when at least one of the bits is set, not all. lHint is captured by reference because
  // step 3 can clear a bit that step 7 must no longer see.
  const auto has = [&lHint](LPARAM bits) { return (lHint & bits) != 0; };
  // 1. volume loaded or removed
  bool bLayout = false;
  if (has(Hint::VOLUME)) {
    if (has(Hint::SET)) {
      CreatePaneWindows();
    } else if (has(Hint::REMOVE)) {
      DestroyPaneWindows();
      Invalidate(TRUE);
      UpdateWindow();
    }
    bLayout = true;
  } else {
    // Apart from volume changes only these two exact hints restore the split positions; one bit
    // more or less leaves the bars where they are.
    bLayout = lHint == 0x8280FF || lHint == 0x8000807F;
  }
  // 2. the tomosynthesis layout
  if (bLayout) ApplyTomosynthesisLayout();
  // LOWQUALITY is 0x10100, the STEPS and CURSOR_IDS bits together, so a low-quality hint also
  // passes through steps 9 and 10.
  const bool bLow = has(Hint::LOWQUALITY);
  const CXYZImageData& data = pDoc->m_xyzImageData;
  const CXYZSettings& settings = XYZSettings();
  // 3. renders
  if (has(Hint::RENDER)) {
    const int binning = bLow ? settings.iBinningLow : settings.iBinningHigh;
    const BYTE full = bLow ? FALSE : TRUE;
    // While an interaction runs the 3D image goes first: the library renders one job at a time, and
    // the dragged image should not wait for the three slices.
    const bool bRavo = has(Hint::RAVO) && m_pRavoWnd;
    if (bRavo && bLow) m_pRavoWnd->Update(pDoc->m_ravoImageData.iBinningLow, false);
    if (has(Hint::X)) CreateImage(WND_X, binning, ThicknessX(), data.GetScale(), full, L"CXYZView::OnUpdate 250527350");
    if (has(Hint::Y)) CreateImage(WND_Y, binning, ThicknessY(), data.GetScale(), full, L"CXYZView::OnUpdate 872204638");
    if (has(Hint::Z)) {
      if (pDoc->m_bFixedScale && has(Hint::FIXED_SCALE)) {
        m_bFitPending = TRUE;
        if (m_pWndZ) m_pWndZ->m_bNotifyImageAdded = TRUE;
        // The fit waits for the new Z image, when AddRawData calls UpdateScrollSizes; clearing the
        // bit keeps step 7 from running for this hint.
        lHint &= ~Hint::FIXED_SCALE;
      }
      CreateImage(WND_Z, binning, data.GetThickness(), data.GetScale(), full, L"CXYZView::OnUpdate 505082951");
      if (has(Hint::AXIAL)) {
        C3DVectorD poi;
        const CAttitude& a = GetAttitudeInUse();
        ToAttitudeCoordinates(a.v3dpoi, poi, a);
        for (CPosBitmapWnd* pWnd : {m_pWndX, m_pWndY})
          if (pWnd) pWnd->SetLinePosVoxel(2, poi.z, TRUE);
      }
    }
    if (bRavo && !bLow) m_pRavoWnd->Update(pDoc->m_ravoImageData.iBinningHigh, true);
  }
  // 4. filtered images
  if (has(Hint::FILTER_IMAGES)) {
    const CRavoImageData& ravo = pDoc->m_ravoImageData;
    const CImageFilters* pOwn = pDoc->m_imageFilterCollection.Lookup(m_strImageFilterKey);
    // With the view's own chain current, the slices are recoloured from their raw pixels, and the
    // 3D image needs a render only if it uses grey on its cutting plane. With another chain
    // current the slices stay, and the 3D image renders unless its method is 0.
    if (pOwn && pOwn == pDoc->m_imageFilterCollection.GetCurrent()) {
      MakePresentationImage(m_pWndZ);
      MakePresentationImage(m_pWndX);
      MakePresentationImage(m_pWndY);
      if (m_pRavoWnd && ravo.bUseGrayOnCuttingPlane)
        m_pRavoWnd->Update(bLow ? ravo.iBinningLow : ravo.iBinningHigh, !bLow);
    } else if (m_pRavoWnd && ravo.uiRenderingMethod != 0) {
      m_pRavoWnd->Update(bLow ? ravo.iBinningLow : ravo.iBinningHigh, !bLow);
    }
  }
  // 5. redraws without a render
  if (!has(Hint::RENDER)) {
    const auto redraw = [](CWnd* pWnd) {
      if (!pWnd) return;
      pWnd->Invalidate(TRUE);
      pWnd->UpdateWindow();
    };
    if (has(Hint::X)) redraw(m_pWndX);
    if (has(Hint::Y)) redraw(m_pWndY);
    if (has(Hint::Z)) redraw(m_pWndZ);
    if (has(Hint::RAVO)) redraw(m_pRavoWnd);
  }
  // 6. cursor style
  if (has(Hint::CURSORS) && has(Hint::SET)) {
    if (!m_pWndZ || !m_pWndY || !m_pWndX) return;
    for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX}) pWnd->SetLineStyle(3, settings.eCursorViewStyle, TRUE);
    if (m_pRavoWnd) m_pRavoWnd->SetCursorViewStyle(settings.eCursorViewStyle, true);
  }
  // 7. fixed scale
  if (has(Hint::FIXED_SCALE)) {
    SetFixedScaleMarks(pDoc->m_bFixedScale);
    m_Splitter.m_bEnabled = pDoc->m_bFixedScale ? FALSE : TRUE;
    // Set before UpdateScrollSizes, which lays the panes out with these positions.
    if (pDoc->m_bFixedScale) m_Splitter.m_dVertBarPos = m_Splitter.m_dHorzBarPos = 0;
    UpdateScrollSizes();
    Invalidate(TRUE);
  }
  // 8. ruler position
  if (has(Hint::RULER) && has(Hint::X | Hint::Y | Hint::Z)) {
    // The windows were redrawn above with the position before: they draw again with this one.
    for (CBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
      if (pWnd) {
        pWnd->m_iRulerPosition = data.GetRulerPosition();
        pWnd->Invalidate(TRUE);
      }
    Invalidate(TRUE);
  }
  // 9. slice steps
  if (has(Hint::STEPS)) SetSliceSteps();
  // 10. drawing and measuring cursors
  if (has(Hint::CURSOR_IDS))
    for (CBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
      if (pWnd) {
        pWnd->SetDrawCursor(settings.dwDrawCursorID);
        pWnd->SetMeasureCursor(settings.dwMeasureCursorID);
      }
  // 11. plain repaints, the slice windows' with the view's: what they draw follows the document
  // too (a tool change shows or hides their lines).
  if ((lHint == 0 || has(Hint::SPLINE | Hint::UPDATE_FOV) || lHint == Hint::UPDATE_CONTROLS) && GetWidget()) {
    Invalidate(TRUE);
    for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
      if (pWnd && pWnd->GetWidget()) pWnd->Invalidate(TRUE);
    // UPDATE_CONTROLS only marks the windows for painting; the other hints of this step repaint at
    // once.
    if (lHint != Hint::UPDATE_CONTROLS) {
      UpdateWindow();
      for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
        if (pWnd && pWnd->GetWidget()) pWnd->UpdateWindow();
    }
  }
}
