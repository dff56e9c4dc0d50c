// The measurement window's frame: tool bar, drawing-tools gallery, zoom pop-up, sizing, closing.
#include "viewer/slices/MeasurementFrameWnd.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "foundation/SmartLog.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/shell/XTPSplitterWnd.h"

namespace {

// Keyed by string id: 158 equals ID_MEASUREMENT_TOOLBAR, the id under which OnCreate loads the
// tool bar's caption.
const plat::ui::NeutralTexts kTexts{
    {158, L"Measurement"},
};

constexpr int kGalleryItemSize = 48;
// The system metrics of the frame's sizing.
constexpr int SM_CXEDGE = 2, SM_CXFRAME = 4, SM_CXHSCROLL = 17, SM_CYCAPTION = 23;

// One row serves both the tool bar and the gallery. The icon name and the fallback id go together
// to the theme icon lookup.
struct ToolButton {
  UINT nID;
  const wchar_t* text;
  const wchar_t* icon;
  UINT fallback;
};
// The order here is the order on the tool bar, and the row count enters the frame's minimum width
// through ComputeFrameRect. Ids 505 and 146 choose no tool mode; OnCreateControl turns them into
// the gallery and the zoom pop-up.
const ToolButton kToolButtons[] = {
    {32782, L"Select objects", L"Voxa_AnnotationPoint", 405},
    {32794, L"Erase objects", L"Voxa_AnnotationToolErase", 375},
    {32791, L"Measure length", L"Voxa_AnnotationLength", 376},
    {26009, L"Measure angle", L"Voxa_AnnotationAngle", 426},
    {505, L"Create a 2D annotation", L"Voxa_Annotation", 405},
    {32795, L"Magnify region", L"Voxa_AnnotationToolMagnify", 374},
    {146, L"Zoom", L"Voxa_CategoryAnnotationPartialSliceZoom", 406},
};
// Eight rows fill the 2 x 4 gallery set up in OnCreateControl. An id added here also needs a case
// in the view's ToolModeOfCommand, or choosing it sets no tool mode.
const ToolButton kGalleryItems[] = {
    {33274, L"Line annotation", L"Varnel_Line", 405},
    {522, L"Free-hand drawing", L"Voxa_FreehandDrawing", 405},
    {33275, L"Rectangle annotation", L"Varnel_Rectangle", 405},
    {33276, L"Ellipse annotation", L"Varnel_Ellipse", 405},
    {595, L"Polygon", L"Varnel_Polygon", 405},
    {33237, L"Arrow annotation", L"Voxa_AnnotationArrow", 405},
    {33242, L"Text annotation", L"Voxa_AnnotationText", 405},
    {594, L"Line profile", L"Voxa_LineProfileTool", 405},
};
// Indexed by command id minus ID_ZOOM_10, so the order must match both the ids and the view's
// kZooms table.
const wchar_t* const kZoomTexts[] = {L"10%", L"25%", L"50%", L"75%", L"100%", L"150%", L"200%", L"300%", L"400%"};

// The filter chain belongs to the view around the source window. The result is null without a
// source or document, or when the parent is not a CBaseView; the new view then starts with its own
// default chain.
CImageFilters* SourceFilters(CBitmapWnd* pSource) {
  if (!pSource || !pSource->GetDocument()) return nullptr;
  const auto* pView = dynamic_cast<const CBaseView*>(pSource->GetParent());
  return pView ? pView->GetImageFilters() : nullptr;
}

}  // namespace

CMeasurementFrameWnd::CMeasurementFrameWnd(CBitmapWnd* pSource, CBitmapWnd*, CBitmapWnd* pOwner,
                                           CMeasurementView* pView)
    : m_pOwner(pOwner), m_pSource(pSource), m_pDoc(pSource ? pSource->GetDocument() : nullptr) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::CMeasurementFrameWnd()");
  // The frame owns the view from here on, whether passed in or made here. It waits in
  // m_pPendingView until OnCreate, because it can only become a child once the frame's window
  // exists. With neither a view nor a source it stays null and OnCreate fails.
  if (pView)
    m_pPendingView.reset(pView);
  else if (pSource)
    m_pPendingView = std::make_unique<CMeasurementView>(pSource, pSource->GetDocument(), SourceFilters(pSource));
}

CMeasurementFrameWnd::~CMeasurementFrameWnd() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::~CMeasurementFrameWnd()");
  m_bSelfDelete = false;
}

CRect CMeasurementFrameWnd::ComputeFrameRect(const CRect& requested, CSize button, int nControls,
                                             const CRect& virtualScreen) {
  const int e = 2 * (SM_CXEDGE + SM_CXFRAME);
  // The narrowest width that still shows the whole tool bar. With 7 controls of 32 pixels it is 8
  // * 32 + 34 + 12 = 302.
  const int t = (nControls + 1) * button.cx + 2 * SM_CXHSCROLL + e;
  // The border is added only above the minimum: a request of 300 gives 302, while 400 gives 412.
  int width = requested.Width() <= t ? t : requested.Width() + e;
  // Caption, two button heights and borders come on top of the requested height: 300 + 23 + 64 +
  // 12 = 399.
  int height = requested.Height() + SM_CYCAPTION + 2 * button.cy + e;
  // The top left corner stays where it was requested; only the size gives way at the right and
  // bottom edges of the screen.
  if (requested.left + width > virtualScreen.right) width = virtualScreen.right - requested.left;
  if (requested.top + height > virtualScreen.bottom) height = virtualScreen.bottom - requested.top;
  return CRect(requested.left, requested.top, requested.left + width, requested.top + height);
}

// Returns -1 at each step that fails. The commands and gallery items are made before the tool bar,
// since OnCreateControl draws on both when it builds the pop-ups.
int CMeasurementFrameWnd::OnCreate() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::OnCreate()");
  m_pCommandBars = std::make_unique<CXTPCommandBars>(this);
  if (!m_pCommandBars->IsValid()) return -1;
  m_pCommandBars->SetCreateControlHandler([this](XTPCreateControl& create) { return OnCreateControl(create); });

  m_pGalleryItems = std::make_shared<CXTPControlGalleryItems>(ID_GALLERY_DRAWING_TOOLS);
  for (const ToolButton& item : kGalleryItems)
    m_pGalleryItems->AddItem(item.nID, std::wstring(item.text), GetCommandThemeIcon(item.icon, 32, item.fallback));
  m_pGalleryItems->SetItemSize(CSize(kGalleryItemSize, kGalleryItemSize));

  std::vector<UINT> commands;
  for (const ToolButton& button : kToolButtons) {
    AddCommand(button.nID, QString::fromWCharArray(button.text));
    SetCommandThemeIcon(m_pCommandBars->GetImageManager(), button.nID, button.icon, 32, button.fallback);
    commands.push_back(button.nID);
  }
  // Gallery tools are commands too but stay out of the commands list, so they get no buttons of
  // their own on the bar.
  for (const ToolButton& item : kGalleryItems) AddCommand(item.nID, QString::fromWCharArray(item.text));
  // Relies on the zoom ids being consecutive, with ID_ZOOM_TO_WINDOW right after the ninth text.
  for (UINT nID = ID_ZOOM_10; nID < ID_ZOOM_TO_WINDOW; ++nID)
    AddCommand(nID, QString::fromWCharArray(kZoomTexts[nID - ID_ZOOM_10]))->setCheckable(true);
  AddCommand(ID_ZOOM_TO_WINDOW, QStringLiteral("To Window"))->setCheckable(true);
  // Esc reaches the view through the frame's accelerator, ahead of the focused window's keys.
  AddCommand(ID_CANCEL_EDIT_KEY, QString(), QKeySequence(Qt::Key_Escape));
  m_pCommandBars->SetLargeIcons(TRUE);
  std::wstring caption;
  plat::ui::LoadString(ID_MEASUREMENT_TOOLBAR, caption);
  if (!m_pCommandBars->AddToolBar(caption, ID_MEASUREMENT_TOOLBAR, commands)) return -1;

  // The frame's size for the requested client room, kept on the virtual screen.
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  const QRect virtualGeometry = pScreen ? pScreen->virtualGeometry() : QRect(0, 0, 1920, 1080);
  // QRect's right and bottom name the last pixel inside, while CRect ends one past it, hence the +
  // 1.
  const CRect virtualScreen(virtualGeometry.left(), virtualGeometry.top(), virtualGeometry.right() + 1,
                            virtualGeometry.bottom() + 1);
  const CRect frame = ComputeFrameRect(m_requested, CSize(32, 32), static_cast<int>(commands.size()), virtualScreen);
  MoveWindow(frame, TRUE);

  if (!m_pPendingView) return -1;
  // The plain pointer is taken first because the move below empties m_pPendingView. It is reset if
  // creation fails, so that nothing reaches a view that was not made.
  m_pView = m_pPendingView.get();
  if (!CreateView(std::move(m_pPendingView), AFX_IDW_PANE_FIRST)) {
    m_pView = nullptr;
    return -1;
  }
  m_pView->ShowWindow(SW_SHOW);
  m_pView->OnInitialUpdate();
  SetActiveView(m_pView);
  UpdateCommandUI();
  // Set only once everything has succeeded. After a failed creation the frame does not delete
  // itself, and OpenMeasurementFrame does it instead.
  m_bSelfDelete = true;
  return 0;
}

bool CMeasurementFrameWnd::OnCreateControl(XTPCreateControl& create) {
  if (create.nID == ID_DRAWING_TOOLS_POPUP || create.nID == ID_GALLERY_DRAWING_TOOLS) {
    auto* pGallery = new CXTPControlGallery(m_pGalleryItems, ID_GALLERY_DRAWING_TOOLS);
    // Two items across and four down at 48 pixels each: 96 x 192.
    pGallery->SetControlSize(CSize(2 * kGalleryItemSize, 4 * kGalleryItemSize));
    pGallery->SetClickHandler([this](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
      // A click takes the same command route as a tool bar button, so the view sets the tool mode
      // in either case.
      if (pItem) OnCmdMsg(pItem->GetID(), CN_COMMAND, nullptr);
    });
    create.pControl = pGallery;
    if (create.nID == ID_DRAWING_TOOLS_POPUP) create.buttonStyle = xtpButtonIcon;
    return true;
  }
  if (create.nID == ID_ZOOM_POPUP && create.bToolBar) {
    auto* pMenu = new QMenu;
    // The menu shows the registered command actions themselves, so the check marks that the view
    // sets during a command update appear here.
    for (UINT nID = ID_ZOOM_10; nID < ID_ZOOM_TO_WINDOW; ++nID) pMenu->addAction(FindCommand(nID));
    pMenu->addSeparator();
    pMenu->addAction(FindCommand(ID_ZOOM_TO_WINDOW));
    // Refreshes the check marks just before the menu opens. With the menu as context object, the
    // connection ends when the menu is destroyed.
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [this] { UpdateCommandUI(); });
    create.pControl = pMenu;
    create.buttonStyle = xtpButtonIcon;
    return true;
  }
  return false;
}

// Does nothing before OnCreate has set the view or after OnDestroy has cleared it.
void CMeasurementFrameWnd::EnablePopups(BOOL bEnable) {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::EnablePopups(bEnable = %d)", bEnable);
  if (m_pView && m_pView->m_pImageWnd) m_pView->m_pImageWnd->m_bEnablePopups = bEnable;
}

void CMeasurementFrameWnd::OnClose() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::OnClose()");
  // The calibration changed since the window opened: the document asks whether to keep it.
  if (m_pView && m_pView->GetWidget() && m_pDoc) {
    // Cancel and 0 both leave the window open. No tells the document's views to update before the
    // window goes; other answers go straight on to destruction.
    const int answer = m_pDoc->SaveModifiedHU();
    if (answer == IDCANCEL || answer == 0) return;
    if (answer == IDNO) m_pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  }
  DestroyWindow();
}

// Clearing the owner also keeps OnDestroy from sending its closing message. The document pointer
// stays, so OnClose can still ask its question.
void CMeasurementFrameWnd::DetachSource() {
  m_pSource = nullptr;
  m_pOwner = nullptr;
}

void CMeasurementFrameWnd::OnDestroy() {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::PostNcDestroy()");
  // From here on EnablePopups does nothing and focus is handled by the base class.
  m_pView = nullptr;
  if (m_pOwner && m_pOwner->GetWidget()) m_pOwner->SendMessage(WMU_NOTIFY_MEASUREMENTWND_CLOSED, 0, 0);
  m_pOwner = nullptr;
  // The deletion is queued because callers further up the stack may still be using this object; it
  // runs from the event loop once they have returned.
  if (m_bSelfDelete)
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
}

void CMeasurementFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  CSmartLog_ log(m_iLogChannel, L"CMeasurementFrameWnd::OnSetFocus()");
  // Passes the focus on to the view while its window exists.
  if (m_pView && m_pView->GetWidget())
    m_pView->SetFocus();
  else
    CFrameWnd::OnSetFocus(pOldWnd);
}

CWnd* OpenMeasurementFrame(CBitmapWnd* pSource, CWnd* pView) {
  if (!pSource) return nullptr;
  const CSize original = pSource->GetOriginalImageSize();
  // The 15 taken off here and the 30 added below cancel out, so the width is the image plus two
  // ruler texts: 512 + 2 * (40 - 15) + 30 = 592.
  const int textWidth = pSource->GetRulerTextWidth() - 15;
  int width = original.cx + 2 * textWidth + 30, height = original.cy;
  CRect main;
  if (CWnd* pMain = AfxGetMainWnd(); pMain && pMain->GetWidget()) {
    pMain->GetWindowRect(&main);
  } else {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect g = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1920, 1080);
    main = CRect(g.left(), g.top(), g.right() + 1, g.bottom() + 1);
  }
  // Leaves at least 10 pixels of the main window uncovered: in a width of 1000, an image needing
  // 1280 gets 990 and starts 5 pixels from the left edge.
  width = std::min(width, main.Width() - 10);
  height = std::min(height, main.Height() - 10);
  const int left = std::max(main.left, main.left + (main.Width() - width) / 2);
  const int top = std::max(main.top, main.top + (main.Height() - height) / 2);
  // A null view or one of another type casts to null, and the constructor then makes a view from
  // the source.
  auto* pFrame =
      new CMeasurementFrameWnd(pSource, pSource, pSource, dynamic_cast<CMeasurementView*>(pView));
  const CRect rect(left, top, left + width, top + height);
  // Must come before Create, because OnCreate computes the frame's size from this rectangle.
  pFrame->SetRequestedRect(rect);
  // A pop-up of the main window: it stays above it and goes with it.
  CWnd* pOwnerFrame = AfxGetMainWnd();
  if (!pFrame->Create(pOwnerFrame && pOwnerFrame->GetWidget() ? pOwnerFrame : nullptr, rect, 0, true)) {
    delete pFrame;
    return nullptr;
  }
  pFrame->SetWindowText(pSource->GetWindowName());
  // Needs the view, so it can only follow a successful Create.
  pFrame->EnablePopups(FALSE);
  return pFrame;
}

void RegisterMeasurementWindow() { CBitmapWnd::SetMeasurementOpener(&OpenMeasurementFrame); }
