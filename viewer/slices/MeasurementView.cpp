// The measurement window's view: the frozen image window copy, its filter chain, zoom and scroll.
#include "viewer/slices/MeasurementView.h"

#include <QCursor>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/slices/CrossSectionHints.h"

namespace {

// Indexed by command id minus ID_ZOOM_10. The closing 0.0 belongs to ID_ZOOM_TO_WINDOW and means
// that the image is fitted to the view.
constexpr double kZooms[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 0.0};

// The tool modes the tool bar and the drawing-tools gallery choose.
int ToolModeOfCommand(UINT nID) {
  // Mode 1, object selection, has a second role: Esc closes the window in that mode. Ids not
  // listed give -1, which OnCmdMsg reads as not a tool command.
  switch (nID) {
    case 32782: return 1;
    case 32794: return 2;
    case 32791: return 3;
    case 26009: return 4;
    case 32795: return 6;
    case 33274: return 13;
    case 522: return 19;
    case 33275: return 14;
    case 33276: return 15;
    case 595: return 21;
    case 33237: return 10;
    case 33242: return 11;
    case 594: return 20;
    default: return -1;
  }
}

// A view of the document as a listener of the measurement chain: a view whose window is gone
// hears nothing.
class CDocumentViewLink : public IImageFilterView {
 public:
  // Holds the widget through a QPointer, which turns null when the widget is destroyed. Window()
  // looks the CWnd up again on each call, so no stale window pointer is kept.
  explicit CDocumentViewLink(CWnd& window) : m_widget(window.GetWidget()) {}
  void SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) override {
    if (CWnd* pWnd = Window()) pWnd->SendMessage(nMessage, wParam, lParam);
  }
  BOOL IsWindowVisible() const override {
    const CWnd* pWnd = Window();
    return pWnd && pWnd->IsWindowVisible() ? TRUE : FALSE;
  }

 private:
  CWnd* Window() const { return m_widget ? CWnd::FromWidget(m_widget) : nullptr; }
  QPointer<QWidget> m_widget;
};

}  // namespace

// Works on copies of the image window and the filter chain, so the two flags below change only the
// copy. The pointer to the source's chain is kept for OnDestroy, which selects that chain again.
CMeasurementView::CMeasurementView(CBitmapWnd* pSource, CSellanDoc* pDoc, CImageFilters* pSourceFilters)
    : m_pSourceFilters(pSourceFilters) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::CMeasurementView()");
  SetDocument(pDoc);
  if (pSource) {
    m_pImageWnd = std::make_unique<CBitmapWnd>(*pSource);
    m_pImageWnd->m_bHighResolution = FALSE;
    m_pImageWnd->m_bShowZoomRegion = FALSE;
  }
  if (pSourceFilters) m_imageFilters.CopyFrom(*pSourceFilters);
}

CMeasurementView::~CMeasurementView() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::~CMeasurementView()");
  // Destroys the image window first, while the view's other members still exist.
  m_pImageWnd.reset();
}

// Ids outside the zoom range give -1 rather than 0, because 0 is a valid result that means fit to
// window. Callers therefore test for >= 0.
double CMeasurementView::ZoomOfCommand(UINT nID) {
  if (nID < ID_ZOOM_10 || nID > ID_ZOOM_TO_WINDOW) return -1;
  return kZooms[nID - ID_ZOOM_10];
}

int CMeasurementView::OnCreate() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::OnCreate()");
  if (QWidget* pWidget = GetWidget()) {
    m_pHScroll = new QScrollBar(Qt::Horizontal, pWidget);
    m_pVScroll = new QScrollBar(Qt::Vertical, pWidget);
    m_pHScroll->hide();
    m_pVScroll->hide();
    // Scrolling only runs Layout again, which reads both bars' positions and moves the image
    // window.
    QObject::connect(m_pHScroll, &QScrollBar::valueChanged, pWidget, [this] { Layout(); });
    QObject::connect(m_pVScroll, &QScrollBar::valueChanged, pWidget, [this] { Layout(); });
  }
  // A view without an image window is still created; the other methods check for this.
  if (!m_pImageWnd) return 0;
  const C3DSlicePlane& plane = m_pImageWnd->GetSlicePlane();
  // The starting size is the slice plus its origin offset, at least 300 each way: 512 + 40 gives
  // 552, 200 + 40 gives 300. Layout replaces it later.
  const int cx = std::max(300, static_cast<int>(plane.iWidthPx + m_pImageWnd->m_ptImageOrigin.x));
  const int cy = std::max(300, static_cast<int>(plane.iHeightPx + m_pImageWnd->m_ptImageOrigin.y));
  if (!m_pImageWnd->Create(this, CRect(0, 0, cx, cy), ID_MEASUREMENT_IMAGE_WINDOW, false)) return -1;
  m_pImageWnd->ShowWindow(SW_SHOW);
  return 0;
}

void CMeasurementView::OnDestroy() {
  if (m_pSellanDoc) {
    // The document's selected chain is a member of this view, so the source's chain is put back
    // before the view goes away.
    if (m_pSourceFilters) m_pSellanDoc->m_imageFilterCollection.SelectFilters(m_pSourceFilters, TRUE);
    m_pSellanDoc->RemoveView(this);
  }
}

// The links are gathered before this view joins the document's list, and the own chain is selected
// last, once its listeners are complete.
void CMeasurementView::OnInitialUpdate() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::OnInitialUpdate()");
  // The own chain tells this view first, then the document's views in their order.
  CBaseView::OnInitialUpdate();
  if (m_pSellanDoc) {
    for (plat::ui::IDocumentView* pView : m_pSellanDoc->GetViews()) {
      auto* pWnd = dynamic_cast<CWnd*>(pView);
      if (!pWnd || pWnd == this || !pWnd->GetWidget()) continue;
      // The chain receives a plain pointer while m_documentViewLinks owns the link. Each link is
      // allocated separately, so its address holds when the vector grows.
      m_documentViewLinks.push_back(std::make_unique<CDocumentViewLink>(*pWnd));
      m_imageFilters.AddView(m_documentViewLinks.back().get());
    }
    m_pSellanDoc->AddView(this);
    // Done as the window opens, ahead of the calibration question that the frame asks on closing.
    m_pSellanDoc->RememberDensityCalibration();
    m_pSellanDoc->m_imageFilterCollection.SelectFilters(&m_imageFilters, FALSE);
  }
  UpdateScrollSizes();
}

void CMeasurementView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::OnUpdate()");
  if (!m_pImageWnd) return;
  // An update without hint or object, or one with bit 0x800000, only repaints. The bit also paints
  // at once instead of waiting for the next paint message, and any other bits sent with it are
  // ignored.
  if ((lHint == 0 && !pHint) || (lHint & 0x800000)) {
    m_pImageWnd->Invalidate(TRUE);
    if (lHint & 0x800000) m_pImageWnd->UpdateWindow();
    return;
  }
  if (lHint & xsec::FILTER_IMAGES) MakePresentationImage();
  // Both bits must be set for the cursors to be taken over from the document's settings.
  if ((lHint & xsec::XSECTION) && (lHint & xsec::CURSORS_100) && m_pSellanDoc) {
    m_pImageWnd->SetMeasureCursor(m_pSellanDoc->GetViewSettings().dwMeasureCursorID);
    m_pImageWnd->SetDrawCursor(m_pSellanDoc->GetViewSettings().dwDrawCursorID);
  }
}

LRESULT CMeasurementView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_SHOW_CONTEXT_MENU) {
    const QPoint cursor = QCursor::pos();
    ShowObjectContextMenu(CPoint(cursor.x(), cursor.y()));
    return 1;
  }
  return CBaseView::WindowProc(message, wParam, lParam);
}

void CMeasurementView::MakePresentationImage() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementView::MakePresentationImage()");
  if (!m_pImageWnd) return;
  // Runs the raw image through the chain into the RGB image. The window is told of a new image and
  // repainted only if that succeeds.
  if (m_imageFilters.Apply16BitLUT(m_pImageWnd->m_a2dRawImage, m_pImageWnd->m_a2dRGBImage)) {
    m_pImageWnd->OnImageChanged();
    m_pImageWnd->Invalidate();
    m_pImageWnd->UpdateWindow();
  }
}

void CMeasurementView::UpdateScrollSizes() {
  // In fit mode the 10 x 10 size is a placeholder that Layout does not use for the image
  // rectangle. Otherwise the size is the scaled original: 512 x 400 at 1.5 gives 768 x 600.
  if (static_cast<int>(m_dZoom * 100) == 0 || !m_pImageWnd) {
    m_totalSize = CSize(10, 10);
  } else {
    const CSize original = m_pImageWnd->GetOriginalImageSize();
    m_totalSize = CSize(static_cast<int>(original.cx * m_dZoom), static_cast<int>(original.cy * m_dZoom));
  }
  Layout();
}

void CMeasurementView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  Layout();
}

// The image window's rectangle for the zoom: the whole view when fitted; else the zoomed image,
// centred vertically when lower than the view, moved by the scroll positions.
void CMeasurementView::Layout() {
  // Changing a scroll bar's range can change its value, and that signal calls Layout again. The
  // flag stops this recursion, so it must be cleared on every way out after it is set.
  if (m_bInLayout || !m_pImageWnd || !m_pImageWnd->GetWidget() || !m_pSellanDoc) return;
  m_bInLayout = true;
  CRect client;
  GetClientRect(&client);
  int cx = client.Width(), cy = client.Height();
  CRect r(0, 0, cx, cy);
  const bool bZoomed = m_dZoom != 0;
  const int w = m_totalSize.cx, h = m_totalSize.cy;
  const int bar = m_pHScroll ? m_pHScroll->sizeHint().height() : 0;
  // Both bars are decided on the full client size before either takes its room. For an image of
  // 1000 x 900 in a view of 800 x 600 with 16 pixel bars, 784 x 584 remains and the ranges end at
  // 216 and 316.
  const bool bH = bZoomed && w > cx, bV = bZoomed && h > cy;
  if (bH) cy -= bar;
  if (bV) cx -= bar;
  if (m_pHScroll) {
    m_pHScroll->setVisible(bH);
    m_pHScroll->setGeometry(0, cy, cx, bar);
    m_pHScroll->setRange(0, std::max(0, w - cx));
    m_pHScroll->setPageStep(cx);
  }
  if (m_pVScroll) {
    m_pVScroll->setVisible(bV);
    m_pVScroll->setGeometry(cx, 0, bar, cy);
    m_pVScroll->setRange(0, std::max(0, h - cy));
    m_pVScroll->setPageStep(cy);
  }
  if (bZoomed) {
    const int hx = bH ? m_pHScroll->value() : 0, vy = bV ? m_pVScroll->value() : 0;
    r = CRect(0, 0, cx, cy);
    int offset = 0;
    // A narrower image still gets a window as wide as the view. At 400 x 300 in 800 x 600 the
    // offset is 150, and the rectangle runs from 0, 150 to 800, 450.
    if (w < cx) {
      r.bottom = h;
      offset = h < cy ? (cy - h) / 2 - vy : -vy;
    } else {
      // At or above the view's width the window takes the image's width. If the image is lower
      // than the view, the window keeps the view's height and needs no centring offset.
      r.right = w;
      if (h >= cy) r.bottom = h;
      offset = -vy;
    }
    r = CRect(r.left - hx, r.top + offset, r.right - hx, r.bottom + offset);
  }
  m_pImageWnd->ResizeWindow(r.Width(), r.Height(), TRUE);
  m_pImageWnd->MoveWindow(r, TRUE);
  m_bInLayout = false;
}

BOOL CMeasurementView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  // Blackens the area around the image window; TRUE reports the background as erased.
  pDC->FillSolidRect(client, RGB(0, 0, 0));
  return TRUE;
}

BOOL CMeasurementView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  const double zoom = ZoomOfCommand(nID);
  const int iMode = ToolModeOfCommand(nID);
  // Ids 505 and 146 are claimed so that their pop-up buttons are enabled, although executing them
  // does nothing here.
  const bool bOwn = zoom >= 0 || iMode >= 0 || nID == ID_CANCEL_EDIT_KEY || nID == 505 || nID == 146;
  if (!bOwn) return CBaseView::OnCmdMsg(nID, nCode, pExtra);
  // With CN_COMMAND, a non-null pExtra only asks whether the command is handled: the answer is
  // written there and nothing runs. The gallery's click passes null and so executes.
  if (nCode == CN_COMMAND && pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    // Compares truncated percentages, so fit mode, zoom 0, checks the To Window entry.
    if (pCmdUI && zoom >= 0) pCmdUI->SetCheck(static_cast<int>(m_dZoom * 100) == static_cast<int>(zoom * 100));
    if (pCmdUI) pCmdUI->Enable(TRUE);
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  if (zoom >= 0) {
    m_dZoom = zoom;
    UpdateScrollSizes();
  } else if (iMode >= 0) {
    if (m_pSellanDoc) m_pSellanDoc->SetToolMode(iMode, 0);
  } else if (nID == ID_CANCEL_EDIT_KEY) {
    // In selection mode Esc closes the frame, otherwise it goes to the image window. WM_CLOSE is
    // posted so that closing, with its question, starts after this command has returned.
    if (m_pSellanDoc && m_pSellanDoc->GetToolMode() == 1) {
      if (CWnd* pFrame = GetParent()) pFrame->PostMessage(WM_CLOSE, 0, 0);
    } else if (m_pImageWnd && m_pImageWnd->GetWidget()) {
      m_pImageWnd->PostMessage(WM_COMMAND, ID_CANCEL_EDIT_KEY, 0);
    }
  }
  return TRUE;
}
