/*
 * Hosts the airway window: five nested splitters with the slice, volume and legend views, and the
 * commands that copy, save and export their pictures. OnCreate builds the tree and gives each view
 * a pointer back to the frame; SetPaneLayout then shows one of two arrangements, while a still
 * picture covers the frame until the new panes have images. Commands arrive through WindowProc and
 * OnCmdMsg, which keeps the frame's own ids and offers the others to the view used last. Pictures
 * are composed off screen from the views' windows and go to a file, the clipboard or the host.
 */
#include "viewer/airway/AirwayFrame.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/ui/widgets/Control.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/airway/AirwayColorScaleView.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"

IMPLEMENT_DYNCREATE(CAirwayFrame, CView)

namespace {

const plat::ui::NeutralTexts kTexts{{154, L"An error occured while saving %1."}};
// The order counts: ExportPicture takes filter index 2 as bitmap and anything else as JPEG.
constexpr const wchar_t* kExportFilter = L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||";
constexpr WPARAM kSnapshotAll = 4;

// What a save or export command works on.
struct ImageCommand {
  UINT nSave, nExport;
  const wchar_t* lpszRawType;
  const wchar_t* lpszStem;  // the window name
  bool bSlice;              // slice windows get plain cursor lines while they are drawn
};
// One row serves both the save and the export id of a window. The ids for all images are not in
// the table, so FindImageCommand returns null for them and they need handling of their own.
constexpr ImageCommand kImageCommands[] = {
    {CAirwayFrame::ID_SAVE_X, CAirwayFrame::ID_EXPORT_X, L"CT_X", L"XSlice", true},
    {CAirwayFrame::ID_SAVE_Y, CAirwayFrame::ID_EXPORT_Y, L"CT_Y", L"YSlice", true},
    {CAirwayFrame::ID_SAVE_Z, CAirwayFrame::ID_EXPORT_Z, L"CT_Z", L"ZSlice", true},
    {CAirwayFrame::ID_SAVE_3D, CAirwayFrame::ID_EXPORT_3D, L"CT_RAVO", L"VolumeRenderer", false},
};

const ImageCommand* FindImageCommand(UINT nID) {
  for (const ImageCommand& command : kImageCommands)
    if (command.nSave == nID || command.nExport == nID) return &command;
  return nullptr;
}

// Without a detail only the message with the path is shown; otherwise the detail follows after a
// blank line.
void ReportFailure(const std::wstring& path, const std::wstring& detail = std::wstring()) {
  std::wstring text;
  AfxFormatString1(text, 154, path.c_str());
  if (!detail.empty()) text = plat::FormatText(L"%ls\n\n%ls", text.c_str(), detail.c_str());
  AfxMessageBox(text, MB_ICONERROR);
}

// A missing window counts as 0 by 0, which the drawing code rejects by its size tests, so callers
// need no null check of their own.
CSize FullSize(const CBitmapWnd* pWnd) { return pWnd ? pWnd->GetOriginalImageSize() : CSize(0, 0); }

bool HasImage(const CBitmapWnd* pWnd) { return pWnd && pWnd->HasImage(); }

// The window drawn at the size (rulers as asked) and stretched smoothly into the target.
void DrawWindow(QPainter& painter, CBitmapWnd* pWnd, CSize size, const QRect& target, BOOL bRulers) {
  // Whatever cannot be drawn is skipped without a report, and that part of the picture keeps its
  // black background.
  if (!pWnd || !pWnd->GetWidget() || size.cx <= 0 || size.cy <= 0 || target.isEmpty()) return;
  const QImage picture = pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), bRulers);
  if (!picture.isNull()) painter.drawImage(target, picture);
}

// The path with the extension in place of the one it has (after the last dot of the name).
std::wstring WithExtension(const std::wstring& path, const wchar_t* extension) {
  std::filesystem::path p(path);
  p.replace_extension(extension);
  return p.wstring();
}

// Returns the extension without its dot, ".jpg" as "JPG". Only a to z are changed, so the result
// does not depend on the locale.
std::wstring UpperExtension(const std::wstring& path) {
  std::wstring ext = std::filesystem::path(path).extension().wstring();
  if (!ext.empty()) ext.erase(0, 1);
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return ext;
}


}  // namespace

CHeldPicture::CHeldPicture(QWidget* pParent) : QWidget(pParent) {
  setObjectName(QStringLiteral("AirwayFrameCover"));
  // Opaque: the panes below are not painted where it lies.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Clicks go through to the panes below while the cover is up.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CHeldPicture::paintEvent(QPaintEvent*) {
  // As it was shown: a disabled frame does not grey it.
  QPainter(this).drawPixmap(0, 0, m_picture);
}

CAirwayFrame::CAirwayFrame() : m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {}

// The frame owns all five splitters, including the four that CreatePane returned.
CAirwayFrame::~CAirwayFrame() {
  delete m_pSplitterMain;
  delete m_pSplitterLeft;
  delete m_pSplitterLeftTop;
  delete m_pSplitterRight;
  delete m_pSplitterRightLeft;
}

// The Z view's document comes first; the frame's own is used only when that view is absent or has
// none.
CSellanDoc* CAirwayFrame::GetSellanDoc() const {
  CSellanDoc* pDoc = m_pZView ? m_pZView->GetSellanDocument() : nullptr;
  return pDoc ? pDoc : dynamic_cast<CSellanDoc*>(GetDocument());
}

CAirwayColorScaleView* CAirwayFrame::GetLegend() const {
  return m_pSplitterRight ? dynamic_cast<CAirwayColorScaleView*>(
                                m_pSplitterRight->FindView(RUNTIME_CLASS(CAirwayColorScaleView)))
                          : nullptr;
}

// The main splitter holds a left and a right one. The left one has the X and Z views in a nested
// splitter, and the Y view; the right one has the volume and a second X view in a nested splitter,
// and the legend. There are two X views because the layouts need one in different places.
int CAirwayFrame::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  CCreateContext context{GetDocument()};
  m_pSplitterMain = new ST_SplitterWnd(0);
  m_pSplitterMain->CreateStaticPanes(this, nullptr, nullptr, &context, true, 0xE900);
  m_pSplitterLeft = m_pSplitterMain->CreatePane(0, nullptr, RUNTIME_CLASS(CAirwayYView), &context, false);
  m_pSplitterLeftTop =
      m_pSplitterLeft->CreatePane(0, RUNTIME_CLASS(CAirwayXView), RUNTIME_CLASS(CAirwayZView), &context, false);
  m_pSplitterRight = m_pSplitterMain->CreatePane(1, nullptr, RUNTIME_CLASS(CAirwayColorScaleView), &context, true);
  m_pSplitterRightLeft =
      m_pSplitterRight->CreatePane(0, RUNTIME_CLASS(CAirwayRavoView), RUNTIME_CLASS(CAirwayXView), &context, false);
  for (ST_SplitterWnd* pSplitter :
       {m_pSplitterMain, m_pSplitterLeft, m_pSplitterLeftTop, m_pSplitterRight, m_pSplitterRightLeft})
    pSplitter->SetFlatLook();

  // Set 0 holds the view of the first class given to CreatePane and set 1 that of the second. An
  // empty set gives null, and so does a cast to the wrong class, hence the null checks on the
  // views throughout.
  auto viewIn = [](const ST_SplitterWnd* pSplitter, int nSet) -> CWnd* {
    return pSplitter && !pSplitter->m_views[nSet].empty() ? pSplitter->m_views[nSet].front() : nullptr;
  };
  m_pLeftXView = dynamic_cast<CAirwayXView*>(viewIn(m_pSplitterLeftTop, 0));
  m_pZView = dynamic_cast<CAirwayZView*>(viewIn(m_pSplitterLeftTop, 1));
  m_pYView = dynamic_cast<CAirwayYView*>(viewIn(m_pSplitterLeft, 1));
  m_pRavoView = dynamic_cast<CAirwayRavoView*>(viewIn(m_pSplitterRightLeft, 0));
  m_pRightXView = dynamic_cast<CAirwayXView*>(viewIn(m_pSplitterRightLeft, 1));
  // The views send their save and export commands to the frame through this pointer.
  for (CAirwaySliceView* pView : std::initializer_list<CAirwaySliceView*>{m_pLeftXView, m_pRightXView, m_pYView,
                                                                          m_pZView, m_pRavoView})
    if (pView) pView->m_pAirwayFrame = this;
  // The view that last took the focus (the view or one of its windows) takes the frame's commands.
  QObject::connect(qApp, &QApplication::focusChanged, GetWidget(), [this](QWidget*, QWidget* pNow) {
    // Focus that moves outside the views gives null here and leaves the last view in place, so a
    // click on a toolbar does not lose the target of its command.
    if (CAirwaySliceView* pView = ViewOfWidget(pNow)) m_pLastView = pView;
  });
  ApplyPaneSizes();
  return 0;
}

// Climbs from the widget through its parents, so an image window or a control inside a view also
// leads to that view. Null and foreign widgets give null.
CAirwaySliceView* CAirwayFrame::ViewOfWidget(QWidget* pWidget) const {
  for (; pWidget; pWidget = pWidget->parentWidget())
    for (CAirwaySliceView* pView : std::initializer_list<CAirwaySliceView*>{m_pLeftXView, m_pRightXView, m_pYView,
                                                                            m_pZView, m_pRavoView})
      if (pView && pView->GetWidget() == pWidget) return pView;
  return nullptr;
}

// Tries the focused view, then the last one used. Each must be visible, so that after a layout
// switch a command does not go to a hidden pane.
CAirwaySliceView* CAirwayFrame::GetCommandView() const {
  if (CAirwaySliceView* pFocus = ViewOfWidget(QApplication::focusWidget()); pFocus && pFocus->IsWindowVisible())
    return pFocus;
  if (m_pLastView && m_pLastView->IsWindowVisible()) return m_pLastView;
  // No view used yet: the Z view, which both layouts show.
  return m_pZView && m_pZView->IsWindowVisible() ? m_pZView : nullptr;
}

void CAirwayFrame::OnInitialUpdate() {
  CView::OnInitialUpdate();
  for (ST_SplitterWnd* pSplitter :
       {m_pSplitterMain, m_pSplitterLeft, m_pSplitterLeftTop, m_pSplitterRight, m_pSplitterRightLeft})
    if (pSplitter) pSplitter->JoinDocument(GetDocument());
}

void CAirwayFrame::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // A held picture of another size is no picture of the frame.
  if (m_pCover && m_pCover->size() != QSize(cx, cy)) ReleasePicture();
  // The main splitter is moved first; ApplyPaneSizes then divides the new client area among the
  // inner ones.
  if (m_pSplitterMain && m_pSplitterMain->GetWidget()) m_pSplitterMain->MoveWindow(CRect(0, 0, cx, cy), TRUE);
  ApplyPaneSizes();
}

// Layout 1 shows Y, Z and the right X view; layout 2 shows the left X view, Z, the volume and the
// legend. Any other number is only recorded: panes stay as they are and ApplyPaneSizes does
// nothing.
void CAirwayFrame::SetPaneLayout(int nLayout) {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::SetPaneLayout(%d)", nLayout);
  if (nLayout == 1 || nLayout == 2) {
    // Panes shown and sized one after the other, and image windows made again after the switch,
    // would each show on the way.
    HoldPicture();
    const bool bResult = nLayout == 2;
    // Hides or shows a row (column) of the splitter when it is not as wanted.
    auto set = [](ST_SplitterWnd* pSplitter, int nPane, bool bShown) {
      // Unequal flags mean that the pane already is as wanted: hidden false with bShown true needs
      // no work. Only equal flags call for a change.
      if (!pSplitter || pSplitter->IsPaneHidden(nPane) != bShown) return;
      // Tells whether the panes of the splitter are rows or columns, which decides the pair of
      // calls used below.
      const bool bRows = !pSplitter->m_bHorizontal;
      if (bShown)
        bRows ? pSplitter->ShowRow() : pSplitter->ShowColumn();
      else
        bRows ? pSplitter->HideRow(nPane) : pSplitter->HideColumn(nPane);
    };
    set(m_pSplitterLeftTop, 0, bResult);
    set(m_pSplitterRight, 1, bResult);
    // The pane to come is shown before the other is hidden, so this splitter is never left with
    // both hidden.
    if (bResult) {
      set(m_pSplitterRightLeft, 0, true);
      set(m_pSplitterRightLeft, 1, false);
    } else {
      set(m_pSplitterRightLeft, 1, true);
      set(m_pSplitterRightLeft, 0, false);
    }
    set(m_pSplitterLeft, 1, !bResult);
    // Rotation is on in layout 1 only. The volume view is not part of this loop.
    for (CAirwaySliceView* pView :
         std::initializer_list<CAirwaySliceView*>{m_pLeftXView, m_pRightXView, m_pYView, m_pZView})
      if (pView) pView->SetRotationEnabled(bResult ? 0 : 1);
  }
  // Must be set before the next call, which picks the sizes by it.
  m_nLayoutType = nLayout;
  ApplyPaneSizes();
  if (AirwayPaneLogging()) std::fprintf(stderr, "Airway layout %d\n", nLayout);
}

void CAirwayFrame::ApplyPaneSizes() {
  if (!GetWidget() || (m_nLayoutType != 1 && m_nLayoutType != 2)) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  const bool bResult = m_nLayoutType == 2;
  // In layout 1 a client area of 1000 by 800 gives 500, 400, 0, 1000 and 400. In layout 2 the main
  // and the right splitter each take half of the width left after kLegendWidth, so the remainder
  // is the legend's. Each splitter comes after the one it lies in.
  const std::pair<ST_SplitterWnd*, int> sizes[] = {
      {m_pSplitterMain, bResult ? (w - kLegendWidth) / 2 : w / 2},
      {m_pSplitterLeft, h / 2},
      {m_pSplitterLeftTop, bResult ? h / 2 : 0},
      {m_pSplitterRight, bResult ? (w - kLegendWidth) / 2 : w},
      {m_pSplitterRightLeft, bResult ? h : h / 2},
  };
  for (const auto& [pSplitter, size] : sizes)
    if (pSplitter) pSplitter->RestoreLayout(size);
}

void CAirwayFrame::HoldPicture() {
  QWidget* pWidget = GetWidget();
  // A frame that is not on screen has nothing to hide, and an empty one nothing to grab.
  if (!pWidget || !pWidget->isVisible() || pWidget->size().isEmpty()) return;
  // Cover and timer are made once and reused. They are children of the frame's widget, so Qt
  // deletes them with it.
  if (!m_pCover) {
    m_pCover = new CHeldPicture(pWidget);
    m_pCover->hide();
    m_pCoverTimer = new QTimer(pWidget);
    m_pCoverTimer->setInterval(20);
    QObject::connect(m_pCoverTimer, &QTimer::timeout, pWidget, [this] { ReleasePictureWhenReady(); });
  }
  // A second switch while the cover is up keeps the first picture, as a new grab would take in the
  // cover itself. Only the time limit and the timer start again.
  if (m_pCover->isHidden()) {
    // The grab must come before the cover is raised and before SetPaneLayout touches a pane.
    m_pCover->m_picture = pWidget->grab();
    m_pCover->setGeometry(pWidget->rect());
    m_pCover->raise();
    m_pCover->show();
  }
  // The first look comes from the event loop, once the views have had the switch's updates.
  m_coverLimit = std::chrono::steady_clock::now() + kHoldLimit;
  m_pCoverTimer->start();
}

void CAirwayFrame::ReleasePictureWhenReady() {
  // A frame out of sight (its tab left) holds nothing: back in the tab the live panes show.
  QWidget* pWidget = GetWidget();
  // Polled every 20 ms. The time limit ends the hold even when a view never gets an image, for
  // example with no data loaded, so the frame cannot stay covered.
  if (!pWidget || !pWidget->isVisible() || ShownViewsHaveImages() ||
      std::chrono::steady_clock::now() >= m_coverLimit)
    ReleasePicture();
}

void CAirwayFrame::ReleasePicture() {
  // Stopped even when the cover is already hidden, so that the polling ends in every case.
  if (m_pCoverTimer) m_pCoverTimer->stop();
  // Hidden only by hiding it: the tab control hides the page, not the cover.
  if (!m_pCover || m_pCover->isHidden()) return;
  m_pCover->hide();
  // An empty pixmap in its place frees the memory of the grabbed one; the cover itself is kept for
  // the next switch.
  m_pCover->m_picture = QPixmap();
}

// Asks about the panes on screen, so layout 1 looks at the right X view. In an unknown layout the
// answer is true and a held picture is let go at once.
bool CAirwayFrame::ShownViewsHaveImages() const {
  auto own = [](const CAirwaySliceView* pView) { return HasImage(pView ? pView->GetOwnWindow() : nullptr); };
  if (m_nLayoutType == 1) return own(m_pZView) && own(m_pYView) && own(m_pRightXView);
  if (m_nLayoutType == 2)
    return own(m_pLeftXView) && own(m_pZView) && m_pRavoView && HasImage(m_pRavoView->GetRavoWindow());
  return true;
}

// Asks about the windows the combined picture is drawn from, so the left X view counts in both
// layouts, even in layout 1, where its pane is hidden.
bool CAirwayFrame::HasAllImages() const {
  auto own = [](const CAirwaySliceView* pView) { return pView ? pView->GetOwnWindow() : nullptr; };
  if (m_nLayoutType == 1) return HasImage(own(m_pLeftXView)) && HasImage(own(m_pYView)) && HasImage(own(m_pZView));
  if (m_nLayoutType == 2)
    return HasImage(own(m_pLeftXView)) && HasImage(own(m_pZView)) && m_pRavoView &&
           HasImage(m_pRavoView->GetRavoWindow());
  return true;
}

// Puts the windows of the current layout into one picture at their full image sizes, not their
// screen sizes. Returns a null image when a window has no image yet, the legend is missing in
// layout 2 or the size comes out empty; callers must test for that.
QImage CAirwayFrame::GetAirwayViewHBITMAP() const {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::GetAirwayViewHBITMAP()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!m_pZView || !pDoc) return QImage();
  CAirwayColorScaleView* pLegend = GetLegend();
  if (!HasAllImages() || (m_nLayoutType == 2 && !pLegend)) return QImage();
  CBitmapWnd* pWndZ = m_pZView->GetOwnWindow();
  CBitmapWnd* pWndY = m_pYView ? m_pYView->GetOwnWindow() : nullptr;
  CBitmapWnd* pWndX = m_pLeftXView ? m_pLeftXView->GetOwnWindow() : nullptr;
  CBitmapWnd* pWndRavo = m_pRavoView ? m_pRavoView->GetRavoWindow() : nullptr;
  const CSize sizeZ = FullSize(pWndZ), sizeY = FullSize(pWndY), sizeX = FullSize(pWndX);
  // Without a volume window the width of the Z image stands in, so the total width can still be
  // worked out in layout 1.
  const CSize sizeRavo = pWndRavo ? FullSize(pWndRavo) : sizeZ;
  const int W = sizeZ.cx + sizeRavo.cx, H = sizeZ.cy + sizeY.cy;
  const bool bResult = m_nLayoutType == 2;
  // Right and bottom are given as exclusive edges, but QRect built from two points includes both.
  // The 1 taken off makes rect(0, 0, 100, 50) exactly 100 wide and 50 high.
  auto rect = [](double l, double t, double r, double b) {
    return QRect(QPoint(static_cast<int>(l), static_cast<int>(t)),
                 QPoint(static_cast<int>(r) - 1, static_cast<int>(b) - 1));
  };
  QRect targetZ, targetY, targetX, targetRavo, targetLegend;
  // With W = 1000 and H = 800, layout 2 puts X at the upper left and Z below it, each 500 by 400,
  // the volume at the right from y 200 to 600, and the legend from x 1000 to 1100. Layout 1 has Z
  // above Y at the left and X centred at the right.
  if (bResult) {
    targetZ = rect(0, 0.5 * H, 0.5 * W, H);
    targetX = rect(0, 0, 0.5 * W, 0.5 * H);
    targetRavo = rect(0.5 * W, 0.25 * H, W, 0.75 * H);
    targetLegend = rect(W, 0, 1.1 * W, H);
  } else {
    targetZ = rect(0, 0, W / 2, H / 2);
    targetY = rect(0, H / 2, W / 2, H);
    targetX = rect(W / 2, 0.25 * H, W, 0.75 * H);
  }
  // In layout 1 the legend rectangle is a default one of width 0, so the picture stays W wide; in
  // layout 2 it grows to about 1.1 W.
  const int width = W + std::max(0, targetLegend.width()), height = std::max(H, targetLegend.height());
  if (width <= 0 || height <= 0) return QImage();
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  {
    // The painter lives in a block of its own so that it has finished with the picture before that
    // is returned.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const BOOL bRulers = pDoc->GetShowRulers();
    DrawWindow(painter, pWndZ, sizeZ, targetZ, bRulers);
    if (!bResult) DrawWindow(painter, pWndY, sizeY, targetY, bRulers);
    DrawWindow(painter, pWndX, sizeX, targetX, bRulers);
    if (bResult) {
      // The volume never gets rulers, whatever the document's setting.
      DrawWindow(painter, pWndRavo, sizeRavo, targetRavo, FALSE);
      if (pLegend && pLegend->GetWidget() && !targetLegend.isEmpty()) {
        const QImage legend = pLegend->RenderLegendBitmap(CSize(targetLegend.width(), targetLegend.height()));
        if (!legend.isNull()) painter.drawImage(targetLegend, legend);
      }
    }
  }
  return picture;
}

// Draws one window at its full size with the legend added at the right, a tenth of its width: 500
// pixels become 550. Gives a null image when the window, the legend or the document is missing.
QImage CAirwayFrame::RenderViewWithLegend(CBitmapWnd* pWnd, BOOL bRulers) const {
  CAirwayColorScaleView* pLegend = GetLegend();
  if (!m_pZView || !GetSellanDoc() || !pLegend || !pWnd || !pWnd->GetWidget()) return QImage();
  const CSize size = FullSize(pWnd);
  const int width = static_cast<int>(1.1 * size.cx);
  if (size.cx <= 0 || size.cy <= 0) return QImage();
  QImage picture(width, size.cy, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawWindow(painter, pWnd, size, QRect(0, 0, size.cx, size.cy), bRulers);
  // Images less than 10 pixels wide gain no whole pixel from the tenth, so there is no room for a
  // legend.
  if (width > size.cx) {
    const QImage legend = pLegend->RenderLegendBitmap(CSize(width - size.cx, size.cy));
    if (!legend.isNull()) painter.drawImage(QPoint(size.cx, 0), legend);
  }
  return picture;
}

// The X commands lead to the left X view in both layouts, also when the right one is on screen.
CAirwaySliceView* CAirwayFrame::ViewOf(UINT nID) const {
  switch (nID) {
    case ID_SAVE_X: case ID_EXPORT_X: return m_pLeftXView;
    case ID_SAVE_Y: case ID_EXPORT_Y: return m_pYView;
    case ID_SAVE_Z: case ID_EXPORT_Z: return m_pZView;
    case ID_SAVE_3D: case ID_EXPORT_3D: return m_pRavoView;
    default: return nullptr;
  }
}

CBitmapWnd* CAirwayFrame::WindowOf(UINT nID) const {
  CAirwaySliceView* pView = ViewOf(nID);
  if (!pView) return nullptr;
  // The volume is drawn in a window separate from the view's own one, so the 3D commands ask for
  // that.
  if (nID == ID_SAVE_3D || nID == ID_EXPORT_3D) return pView->GetRavoWindow();
  return pView->GetOwnWindow();
}

LRESULT CAirwayFrame::OnViewSnapshot(WPARAM wFlags, HWND hWnd) {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnViewSnapshot(%d)", static_cast<int>(wFlags));
  if (!m_pZView || !GetSellanDoc()) return 1;
  // Saving everything is the default: it also applies when the handle matches none of the windows.
  UINT nID = ID_SAVE_ALL;
  if (!(wFlags & kSnapshotAll)) {
    auto is = [hWnd](const CBitmapWnd* pWnd) { return pWnd && hWnd && pWnd->GetSafeHwnd() == hWnd; };
    // Both X views lead to the same command, which then takes its picture from the left one.
    if (is(m_pLeftXView ? m_pLeftXView->GetOwnWindow() : nullptr) ||
        is(m_pRightXView ? m_pRightXView->GetOwnWindow() : nullptr))
      nID = ID_SAVE_X;
    else if (is(m_pYView ? m_pYView->GetOwnWindow() : nullptr))
      nID = ID_SAVE_Y;
    else if (is(m_pZView->GetOwnWindow()))
      nID = ID_SAVE_Z;
    else if (is(m_pRavoView ? m_pRavoView->GetRavoWindow() : nullptr))
      nID = ID_SAVE_3D;
  }
  OnSaveImage(nID);
  return 1;
}

void CAirwayFrame::SaveAndReport(const QImage& picture, const std::wstring& path, const wchar_t* lpszRawType) {
  CSellanDoc* pDoc = GetSellanDoc();
  // A null picture is treated like a failed write: it is logged and shown to the user, and the
  // host hears nothing.
  if (picture.isNull() || !SaveImageFile(picture, path, "BMP")) {
    CSmartLog_ log(m_iLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"Saving %ls failed.", path.c_str());
    ReportFailure(path);
    return;
  }
  // The host is told only after the file exists, with the picture's size in pixels and the raw
  // type as comment.
  if (IHostLink* pHost = HostLinkOf(pDoc)) {
    CSavedImageInfo info;
    info.strImagePath = path;
    info.iWidthPx = picture.width();
    info.iHeightPx = picture.height();
    info.strComments = lpszRawType;
    pHost->FireImageSaved(info, pDoc->m_szPatientID);
  }
}

// Returns true only when a file was written; a cancelled dialog gives false without a message.
bool CAirwayFrame::ExportPicture(const QImage& picture, const std::wstring& defaultName) {
  CFileDialog dialog(FALSE, L"*.jpg", defaultName.c_str(),
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                     kExportFilter, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return false;
  // Set after the dialog has closed, so that the user does not choose a file under a wait cursor.
  CWaitCursor wait;
  // The chosen filter decides the type, not what was typed: "a.png" with filter 2 is saved as
  // "a.bmp".
  const std::wstring path = WithExtension(dialog.GetPathName(), dialog.GetFilterIndex() == 2 ? L".bmp" : L".jpg");
  const bool bJpeg = UpperExtension(path) == L"JPG";
  std::wstring reason;
  // JPEG is written with quality 100; for a bitmap -1 is passed.
  if (!SaveImageFile(picture, path, bJpeg ? "JPG" : "BMP", bJpeg ? 100 : -1, &reason)) {
    ReportFailure(path, reason);
    return false;
  }
  return true;
}

// Puts both a file and the picture on the clipboard, so that programs that paste files and
// programs that paste images can each use it.
void CAirwayFrame::OnCopyAllImages() {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnCopyAllImages()");
  CSellanDoc* pDoc = GetSellanDoc();
  const QImage picture = GetAirwayViewHBITMAP();
  if (picture.isNull() || !pDoc) return;
  const std::wstring path = GetTempFilePath(FormatDataSetDate(*pDoc, L"AirwayView_%Y%m%d_%H%M.bmp"));
  // A failure is only logged here, and the clipboard keeps its former content.
  if (!SaveImageFile(picture, path, "BMP")) {
    log.LogFormatLineErrorW(L"Saving %ls failed.", path.c_str());
    return;
  }
  COleDataFileSource source;
  source.AddFile(path.c_str());
  source.CacheDropFiles();
  source.CacheImage(picture);
  source.SetClipboard();
}

void CAirwayFrame::OnSaveAll() {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnSaveAll()");
  IHostLink* pHost = HostLinkOf(GetSellanDoc());
  // Without a host database there is nowhere to save to, so the user is asked for a file instead.
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    OnExportAll();
    return;
  }
  CWaitCursor wait;
  // Saved pictures are named by the current time from m_clock, exported ones by the date of the
  // data set.
  const std::wstring path = GetTempFilePath(FormatTimeName(L"", L"AirwayView_%Y%m%d_%H%M.bmp", m_clock()));
  SaveAndReport(GetAirwayViewHBITMAP(), path, L"CT_OTHER");
}

void CAirwayFrame::OnExportAll() {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnExportAll()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  ExportPicture(GetAirwayViewHBITMAP(), FormatDataSetDate(*pDoc, L"AirwayView_%Y%m%d_%H%M%S"));
}

void CAirwayFrame::OnSaveImage(UINT nID) {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnSaveImage(%u)", nID);
  if (nID == ID_SAVE_ALL) {
    OnSaveAll();
    return;
  }
  const ImageCommand* pCommand = FindImageCommand(nID);
  CAirwaySliceView* pView = ViewOf(nID);
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pCommand || !pView || !pDoc) return;
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    // Posted, not called: the export dialog opens from the message loop after this handler has
    // returned, by way of WindowProc.
    PostMessage(WM_COMMAND, pCommand->nExport, 0);
    return;
  }
  CBitmapWnd* pWnd = WindowOf(nID);
  const QDateTime now = m_clock();
  const BOOL bRulers = pCommand->bSlice ? pDoc->GetShowRulers() : FALSE;
  // Must outlive the drawing in both branches below. The volume window passes null, as plain
  // cursor lines apply to slices only.
  CPlainCursorLines plain(pCommand->bSlice ? pWnd : nullptr);
  // Layout 2 needs the legend in the picture, so the frame composes and saves it; in layout 1 the
  // view saves its window by itself.
  if (m_nLayoutType == 2) {
    const std::wstring name = std::wstring(pCommand->lpszStem) + L"_%Y%m%d_%H%M.bmp";
    SaveAndReport(RenderViewWithLegend(pWnd, bRulers), GetTempFilePath(FormatTimeName(L"", name, now)),
                  pCommand->lpszRawType);
  } else if (pWnd) {
    const std::wstring name = std::wstring(pCommand->lpszStem) + L"_%Y%m%d_%H%M.bmp";
    pView->SaveImageAndReport(GetTempFilePath(FormatTimeName(L"", name, now)), pWnd, pCommand->lpszRawType, 0,
                              bRulers);
  }
}

void CAirwayFrame::OnExportImage(UINT nID) {
  CSmartLog_ log(m_iLogChannel, L"CAirwayFrame::OnExportImage(%u)", nID);
  const ImageCommand* pCommand = FindImageCommand(nID);
  CAirwaySliceView* pView = ViewOf(nID);
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pCommand || !pView || !pDoc) return;
  CBitmapWnd* pWnd = WindowOf(nID);
  // Stays in force until the method returns, and so while the window is drawn for the file in
  // either branch.
  CPlainCursorLines plain(pCommand->bSlice ? pWnd : nullptr);
  const BOOL bRulers = pCommand->bSlice ? pDoc->GetShowRulers() : FALSE;
  if (m_nLayoutType == 2) {
    const std::wstring name = std::wstring(pCommand->lpszStem) + L"_%Y%m%d_%H%M%S";
    ExportPicture(RenderViewWithLegend(pWnd, bRulers), FormatDataSetDate(*pDoc, name.c_str()));
  } else if (pWnd) {
    pView->SaveImageAs(std::wstring(pCommand->lpszStem) + L"_" + FormatDataSetDate(*pDoc, L"%Y%m%d_%H%M"), pWnd);
  }
}

// The Y commands need layout 1 and the 3D commands layout 2, where those panes are shown. The X
// and Z commands are not touched here, as both layouts have them.
void CAirwayFrame::OnUpdateCommand(UINT nID, CCmdUI* pCmdUI) {
  if (nID == ID_SAVE_Y || nID == ID_EXPORT_Y) {
    pCmdUI->Enable(m_nLayoutType == 1 ? TRUE : FALSE);
  } else if (nID == ID_SAVE_3D || nID == ID_EXPORT_3D) {
    pCmdUI->Enable(m_nLayoutType == 2 ? TRUE : FALSE);
  } else if (nID == ID_COPY_ALL || nID == ID_SAVE_ALL || nID == ID_EXPORT_ALL) {
    // In any other layout the state of these items is left alone.
    if (m_nLayoutType == 1 || m_nLayoutType == 2) pCmdUI->Enable(HasAllImages() ? TRUE : FALSE);
  }
}

BOOL CAirwayFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  const bool bFrameCommand = nID == ID_COPY_ALL || nID == ID_SAVE_ALL || nID == ID_EXPORT_ALL || FindImageCommand(nID);
  if (!bFrameCommand) {
    // Other commands go to the view in use first, and to the frame's base class only if that view
    // does not take them.
    if (CAirwaySliceView* pView = GetCommandView(); pView && pView->OnCmdMsg(nID, nCode, pExtra)) return TRUE;
    return CView::OnCmdMsg(nID, nCode, pExtra);
  }
  if (nCode == CN_UPDATE_COMMAND_UI) {
    if (pExtra) OnUpdateCommand(nID, static_cast<CCmdUI*>(pExtra));
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  // A non-null pExtra with CN_COMMAND only asks whether a handler exists: the answer is yes and
  // the command must not run.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  // The lookup further down cannot give null: the copy and export ids for all images are taken
  // first, the save id for all is tested before it, and what is left was found in the table above.
  if (nID == ID_COPY_ALL)
    OnCopyAllImages();
  else if (nID == ID_EXPORT_ALL)
    OnExportAll();
  else if (nID == ID_SAVE_ALL || FindImageCommand(nID)->nSave == nID)
    OnSaveImage(nID);
  else
    OnExportImage(nID);
  return TRUE;
}

LRESULT CAirwayFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    // The low 16 bits hold the command id. The null pExtra makes OnCmdMsg run the command instead
    // of reporting a handler.
    OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF), CN_COMMAND, nullptr);
    return 0;
  }
  if (message == WMU_IMAGE_SNAPSHOT) return OnViewSnapshot(wParam, reinterpret_cast<HWND>(lParam));
  return CView::WindowProc(message, wParam, lParam);
}

void RegisterAirwayFrame() {
  // Static locals, so the classes are registered on the first call and further calls do nothing.
  static const CClassInit airwayFrame(RUNTIME_CLASS(CAirwayFrame));
  static const CClassInit legend(RUNTIME_CLASS(CAirwayColorScaleView));
}
