/*
 * Shows the three slices of a partial-slice cube side by side and keeps them in step with the
 * document's hints. In fixed-scale mode UpdateScrollSizes sets the scroll range, OnSize works out
 * the content size and LayoutPanes places the windows; in the other mode sizing is left to
 * CXYZView. OnUpdate decides which hints get through to the base class, and OnEraseBkgnd draws the
 * coloured frames around the windows.
 */
#include "viewer/xyz/PartialSliceXYZView.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "viewer/document/SellanDoc.h"

IMPLEMENT_DYNCREATE(CPartialSliceXYZView, CXYZView)
// The SLNR frame makes its partial-slice pane by this class name.
static const CClassInit g_initPartialSliceXYZView(RUNTIME_CLASS(CPartialSliceXYZView));

namespace {

// Bits of the update hint; kSet and kRemove count here only together with kVolume.
constexpr LPARAM kSet = 0x4000, kRemove = 0x8000000, kVolume = 0x10000000;
constexpr LPARAM kFixedScale = static_cast<LPARAM>(0x80000000u);
constexpr int kMargin = 3, kGap = 6;

}  // namespace

CPartialSliceXYZView::CPartialSliceXYZView() {
  CSmartLog_ log(m_iLogChannel, L"CPartialSliceXYZView::CPartialSliceXYZView()");
  m_bHasRavoPane = FALSE;
  m_Splitter.m_bEnabled = FALSE;
}

void CPartialSliceXYZView::OnInitialUpdate() {
  CXYZView::OnInitialUpdate();
  // Repeated after the base call, so the splitter is off whatever that call set up.
  m_Splitter.m_bEnabled = FALSE;
}

CSize CPartialSliceXYZView::GetAttitudeImageSize() const {
  const CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return CSize(0, 0);
  const CAttitude& a = GetAttitudeInUse();
  const double s = pDoc->m_xyzImageData.GetScale();
  // Rounded up so that a partly covered pixel still counts: scale 2, cuboid 100.1 and ratio 0.5
  // give 400.4 and so 401.
  return CSize(TruncPixels(std::ceil(s * a.v3dcuboid.x / a.fVoxelRatio)),
               TruncPixels(std::ceil(s * a.v3dcuboid.y / a.fVoxelRatio)));
}

void CPartialSliceXYZView::UpdateScrollSizes() {
  const CSellanDoc* pDoc = GetSellanDoc();
  if (pDoc && pDoc->m_bFixedScale) {
    const CSize image = GetAttitudeImageSize();
    // Three gaps of 6 make 18: two between the windows, and the third equals the two outer margins
    // of 3. Images 400 wide need 1218.
    SetScrollSizes(CSize(3 * image.cx + 3 * kGap, image.cy + 2 * kMargin));
  } else {
    SetScrollSizes(CSize(10, 10));
  }
  CRect client;
  GetClientRect(&client);
  // Called directly because the client area may not have changed, while the mode or image size
  // has.
  OnSize(0, client.Width(), client.Height());
}

void CPartialSliceXYZView::OnSize(UINT nType, int cx, int cy) {
  const CSellanDoc* pDoc = GetSellanDoc();
  if (!m_bWindowsCreated || !pDoc || !pDoc->m_bFixedScale) {
    CXYZView::OnSize(nType, cx, cy);
    return;
  }
  // Goes past CXYZView::OnSize, which would do its own layout.
  CBaseView::OnSize(nType, cx, cy);
  if (cx < 1 || cy < 1) return;
  CSize image = m_pWndZ ? m_pWndZ->GetOriginalImageSize() : CSize(0, 0);
  if (image.cx * image.cy == 0) image = GetAttitudeImageSize();
  // A column is a third of the client area or the image width, whichever is larger. With cx = 1000
  // and images 400 wide, 331 gives way to 400 and the content is 1218 wide, to be scrolled.
  const int b = (cx - 2 * kMargin) / 3;
  const int width = std::max(b, static_cast<int>(image.cx)) * 3 + 3 * kGap;
  const int height = std::max(cy - 2 * kMargin, static_cast<int>(image.cy)) + 2 * kMargin;
  LayoutPanes(std::max(width, cx), std::max(height, cy));
}

void CPartialSliceXYZView::LayoutPanes(int cx, int cy) {
  if (!m_pWndZ || !m_pWndY || !m_pWndX) return;
  const CPoint scroll = GetScrollPosition();
  // Shifted by the scroll position, so the windows move with the content.
  const CRect rect(-scroll.x, -scroll.y, cx - scroll.x, cy - scroll.y);
  const unsigned c = static_cast<unsigned>(rect.Width() - 3 * kGap) / 3u;
  const int w = static_cast<int>(c), h = rect.Height() - 2 * kMargin;
  // For a width of 1218 and no scrolling, the columns are 400 wide and start at 3, 409 and 815.
  const int lefts[] = {rect.left + kMargin, rect.left + w + kGap + kMargin, rect.left + 2 * w + 2 * kGap + kMargin};
  int i = 0;
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX}) {
    pWnd->ResizeWindow(w, h, TRUE);
    // Read back after resizing, so the window is placed with the size it really took.
    CRect window;
    pWnd->GetClientRect(&window);
    pWnd->MoveWindow(CRect(lefts[i], rect.top + kMargin, lefts[i] + window.Width(), rect.top + kMargin + window.Height()),
                     TRUE);
    if (QWidget* pWidget = pWnd->GetWidget()) pWidget->raise();
    ++i;
  }
  Invalidate(TRUE);
  UpdateWindow();
}

BOOL CPartialSliceXYZView::OnEraseBkgnd(CDC* pDC) {
  const BOOL result = CXYZView::OnEraseBkgnd(pDC);
  if (!m_bWindowsCreated) return result;
  const std::pair<CPosBitmapWnd*, COLORREF> frames[] = {{m_pWndZ, kFrameZ}, {m_pWndY, kFrameY}, {m_pWndX, kFrameX}};
  for (const auto& [pWnd, colour] : frames) {
    if (!pWnd || !pWnd->GetWidget() || !pWnd->GetWidget()->isVisible()) continue;
    // The window's rectangle in the view's client area, grown by one pixel.
    const QRect g = pWnd->GetWidget()->geometry();
    // Built from left plus width, since QRect::right() is one less than that.
    const CRect rect(g.left() - 1, g.top() - 1, g.left() + g.width() + 1, g.top() + g.height() + 1);
    const CDCDrawState keep(*pDC);
    pDC->SetPen(PS_SOLID, 3, colour);
    // The first corner is repeated because Polyline does not close the figure.
    const POINT corners[] = {{rect.left, rect.top},
                             {rect.right, rect.top},
                             {rect.right, rect.bottom},
                             {rect.left, rect.bottom},
                             {rect.left, rect.top}};
    pDC->Polyline(corners, 5);
  }
  return result;
}

BOOL CPartialSliceXYZView::CanSaveDataset() const {
  const QWidget* pWidget = GetWidget();
  return pWidget && pWidget->isVisible() ? FALSE : TRUE;
}

void CPartialSliceXYZView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"CPartialSliceXYZView::OnUpdate(Sender=%u, %s, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  // Handled first and on its own: other bits in the same hint are not looked at.
  if (lHint & kFixedScale) {
    for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
      if (pWnd) pWnd->m_bHighResolution = pDoc->m_bFixedScale;
    UpdateScrollSizes();
    Invalidate(TRUE);
    return;
  }
  if (!(lHint & kVolume)) {
    if (pDoc->IsPartialSliceCubeOpen()) CXYZView::OnUpdate(pSender, lHint, pHint);
    return;
  }
  if (lHint & kSet) {
    const CAttitude& a = GetAttitudeInUse();
    // Ratio and uid are saved before the assignment overwrites them; the view takes over the
    // attitude in use but keeps these two of its own. This precedes the base call, so that it
    // works with the new attitude.
    const double ratio = m_attitude.fVoxelRatio;
    const std::wstring uid = m_attitude.uid;
    m_attitude = a;
    m_attitude.fVoxelRatio = ratio;
    m_attitude.uid = uid;
    CXYZView::OnUpdate(pSender, lHint, pHint);
    m_Splitter.m_bEnabled = FALSE;  // the windows stand in a row, no bars between them
    for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
      if (pWnd) {
        // Marked as applied after the base call, so no saved window state is restored over this
        // layout.
        pWnd->m_bStateApplied = TRUE;
        pWnd->m_dwFlags &= ~WF_ARCH_CURVE;
      }
    return;
  }
  if (lHint & kRemove) CXYZView::OnUpdate(pSender, lHint, pHint);
}
