/*
 * Builds the program's main window and links its controls to the active document. OnCreate
 * registers the commands first and then builds the menus, tool bars, status bar and docking panes
 * that look them up by number. The windows inside the panes come later, when OnDockingPaneNotify
 * is told that a pane shows. Document values reach the property grid through FillInformationGrid
 * and OnUpdateProperties, and typed positions go back through OnPositionEdited; m_bUpdatingGrid
 * tells the two directions apart. WindowProc receives the views' messages, while OnFrameCmdMsg
 * runs the frame's own commands and reports their state.
 */
#include "packageviewer/windows/MainFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <algorithm>
#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/model/WindowsVersion.h"
#include "packageviewer/windows/CustomItemChilds.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/PellarView.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/ResourceManager.h"
#include "viewer/shell/ThemeResources.h"

namespace pellar {

// Lets the framework create the frame from its runtime class, which needs the constructor without
// arguments.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {


// The text of a coordinate pane that has nothing to show. The constructor, OnCreate and
// OnUpdateMmPos all use it, so a reset pane looks like a new one.
const std::wstring kBlankStatus(16, L' ');

// The kit's look in Qt: a base style with the panes' splitter width and caption margin.
class CKitStyle : public QProxyStyle {
 public:
  CKitStyle(const QString& base, int nSplitter, int nCaptionMargin)
      : QProxyStyle(base), m_nSplitter(nSplitter), m_nCaptionMargin(nCaptionMargin) {}
  // A width of 0 or less means no override: the base style's own metric is used, as for every
  // metric other than these two.
  int pixelMetric(PixelMetric metric, const QStyleOption* pOption, const QWidget* pWidget) const override {
    if (metric == PM_DockWidgetSeparatorExtent && m_nSplitter > 0) return m_nSplitter;
    if (metric == PM_DockWidgetTitleMargin && m_nCaptionMargin > 0) return m_nCaptionMargin;
    return QProxyStyle::pixelMetric(metric, pOption, pWidget);
  }

 private:
  int m_nSplitter, m_nCaptionMargin;
};

// Takes out every ampersand, because the marker for the access key would show as a character in a
// window title: "&Export Slices..." becomes "Export Slices...".
QString MenuText(const std::wstring& text) { return QString::fromStdWString(text).remove(QLatin1Char('&')); }

const plat::ui::NeutralTexts kMainFrameTexts{{129, L"Information"}, {130, L"Private"}, {131, L"Exposure Conditions"},
                                    {132, L"Image"},       {138, L"Image Date"}, {139, L"Image Time"},
                                    {61244, L"Information"}, {140, L"Histogram"}};

}  // namespace

// The theme has to be loaded here, before the window exists, because OnCreate asks IsThemeLoaded
// when it chooses the appearance and the icons.
CMainFrame::CMainFrame() : m_strStatusZ(kBlankStatus), m_strStatusY(kBlankStatus), m_strStatusX(kBlankStatus) {
  // The optional theme beside the program: its library from version 1.1.0.1, its skin.
  const auto* pApp = dynamic_cast<const CPellarApp*>(AfxGetApp());
  // The cast gives null when the application object is of another class; the folder then stays
  // empty.
  const std::wstring programFolder = pApp ? plat::FolderOf(pApp->GetProgramPath()) : std::wstring();
  const ThemeVersion minimum{1, 1, 0, 1};
  LoadThemeResources(programFolder, &minimum);
  ApplySkin();
}

CMainFrame::~CMainFrame() {
  // The skin goes with the frame.
  FreeThemeLibraries();
  // Follows the release just as it follows the load in the constructor: first the theme's state
  // changes, then the skin is applied for that state.
  ApplySkin();
}

QWidget* CMainFrame::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CFrameWnd::CreateWidget(pParent);
  // The style is the overlapped window's alone, maximised: the document's name never joins the title.
  pWidget->setWindowTitle(QStringLiteral("Pellar"));
  // Sets only the state; the window takes the whole screen once it is shown.
  pWidget->setWindowState(Qt::WindowMaximized);
  pWidget->setMinimumSize(kMinTrackWidth, kMinTrackHeight);
  return pWidget;
}

// Returns 0 on success and -1 on failure, which makes the framework give up the window. The order
// matters: AddCommand must have run for a number before a tool bar, the hidden list or the icon
// table asks FindCommand for it, and the tool bars must exist before ApplyKitAppearance styles
// them.
int CMainFrame::OnCreate() {
  auto* pMain = qobject_cast<QMainWindow*>(GetWidget());
  if (!pMain) return -1;
  using V = CPellarView;
  QMenu* pFile = pMain->menuBar()->addMenu(QStringLiteral("&File"));
  QAction* pExport = AddCommand(V::ID_EXPORT_SLICES, QStringLiteral("&Export Slices..."));
  pExport->setStatusTip(QStringLiteral("Export currently displayed slices"));
  pFile->addAction(pExport);
  pFile->addAction(AddCommand(ID_APP_EXIT, QStringLiteral("E&xit")));
  QMenu* pEdit = pMain->menuBar()->addMenu(QStringLiteral("&Edit"));
  pEdit->addAction(AddCommand(V::ID_EDIT_COPY, QStringLiteral("&Copy Selected"),
                              QKeySequence(Qt::CTRL | Qt::Key_C)));
  // setShortcuts replaces the whole list, so Ctrl+C is named again beside Ctrl+Insert; with
  // Ctrl+Insert alone the first key would be lost.
  QAction* pCopy = FindCommand(V::ID_EDIT_COPY);
  pCopy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  pEdit->addAction(AddCommand(V::ID_COPY_THREE_SLICES, QStringLiteral("Copy 3 &Slice"),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)));
  QMenu* pView = pMain->menuBar()->addMenu(QStringLiteral("&View"));
  // Adds a command that carries a tick. The tick follows the state that the update handlers
  // report, as OnFrameCmdMsg does for the status bar and the panes.
  auto checkable = [&](QMenu* pMenu, UINT nID, const char* text) {
    QAction* pAction = AddCommand(nID, QString::fromUtf8(text));
    pAction->setCheckable(true);
    pMenu->addAction(pAction);
  };
  // The tool bars, each with its check item, listed when the popup opens.
  QMenu* pToolBars = pView->addMenu(QStringLiteral("&Toolbars"));
  pToolBars->menuAction()->setObjectName(QString::number(ID_VIEW_TOOLBAR));
  // No tool bar exists yet at this point, so the list is made at each opening. The toggle actions
  // belong to their bars, so clear() takes them off the menu without deleting them.
  QObject::connect(pToolBars, &QMenu::aboutToShow, pToolBars, [this, pToolBars] {
    pToolBars->clear();
    for (const ToolBarEntry& entry : m_toolBars)
      if (entry.pBar) pToolBars->addAction(entry.pBar->toggleViewAction());
  });
  checkable(pView, ID_VIEW_STATUS_BAR, "&Status Bar");
  checkable(pView, V::ID_RULERS, "&Rulers");
  pView->addSeparator();
  pView->addAction(AddCommand(V::ID_X_INVERT, QStringLiteral("&X Invert")));
  pView->addAction(AddCommand(V::ID_Z_INVERT, QStringLiteral("&Z Invert")));
  pView->addSeparator();
  checkable(pView, V::ID_IMAGE_SCALE, "1:1 &Image Scale");
  pView->addAction(AddCommand(V::ID_CURSOR_LINES, QStringLiteral("Cursor &Lines")));
  pView->addAction(AddCommand(V::ID_ANNOTATIONS, QStringLiteral("&Annotations")));
  pView->addSeparator();
  QMenu* pText = pView->addMenu(QStringLiteral("Te&xt Size"));
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{V::ID_TEXT_LARGEST, "Lar&gest"},
                                  {V::ID_TEXT_LARGER, "&Larger"},
                                  {V::ID_TEXT_MEDIUM, "&Medium"},
                                  {V::ID_TEXT_SMALLER, "&Smaller"},
                                  {V::ID_TEXT_SMALLEST, "Sm&allest"}})
    checkable(pText, nID, text);
  // Keys without menu items.
  AddCommand(V::ID_TEXT_STEP_UP, QString(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
  // The keypad modifier limits this key and the one above to the plus and minus of the numeric
  // keypad.
  AddCommand(V::ID_TEXT_STEP_DOWN, QString(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
  AddCommand(V::ID_DELETE_KEY, QString(), QKeySequence(Qt::Key_Delete));
  AddCommand(V::ID_ESCAPE_KEY, QString(), QKeySequence(Qt::Key_Escape));

  // This menu is hidden further down but must still be filled: its AddCommand calls register the
  // three commands that the image tool bar and the icon table look up.
  QMenu* pImage = pMain->menuBar()->addMenu(QStringLiteral("&Image"));
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{CPellarDoc::ID_IMAGE_SHARPEN, "&Sharpen"},
                                  {CPellarDoc::ID_IMAGE_EMBOSS, "&Emboss"},
                                  {CPellarDoc::ID_IMAGE_SHADOW, "S&hadow"}}) {
    QAction* pAction = AddCommand(nID, QString::fromUtf8(text));
    pAction->setCheckable(true);
    pImage->addAction(pAction);
  }
  QMenu* pTools = pMain->menuBar()->addMenu(QStringLiteral("&Tools"));
  checkable(pTools, V::ID_TOOL_SELECT, "&Select");
  checkable(pTools, V::ID_TOOL_ERASE, "&Erase");
  pTools->addSeparator();
  checkable(pTools, V::ID_TOOL_LENGTH3D, "Length 3&D");
  checkable(pTools, V::ID_TOOL_LENGTH, "&Length");
  checkable(pTools, V::ID_TOOL_ANGLE, "&Angle");
  pTools->addSeparator();
  checkable(pTools, V::ID_TOOL_MAGNIFY, "&Magnifying Glass");
  pView->addSeparator();
  checkable(pView, ID_VIEW_INFORMATION, "In&formation");
  checkable(pView, ID_VIEW_HISTOGRAM, "&Histogram");
  // The main, measurement and image toolbars, side by side at the top.
  AddToolBar(IDR_MAIN_TOOLBAR, QStringLiteral("Main Toolbar"),
             {V::ID_X_INVERT, V::ID_Z_INVERT, V::ID_IMAGE_SCALE, V::ID_CURSOR_LINES, V::ID_ANNOTATIONS, ID_VIEW_INFORMATION});
  // These two commands have no menu item, so they are registered here. After the AddToolBar call
  // below it would be too late, and their buttons would be left out.
  AddCommand(V::ID_PREVIOUS_ANNOTATION, QStringLiteral("Previous Annotation"));
  AddCommand(V::ID_NEXT_ANNOTATION, QStringLiteral("Next Annotation"));
  AddToolBar(IDR_MEASUREMENT_TOOLBAR, QStringLiteral("Measurement Toolbar"),
             {V::ID_PREVIOUS_ANNOTATION, V::ID_NEXT_ANNOTATION, 0, V::ID_TOOL_LENGTH, V::ID_TOOL_ANGLE, V::ID_TOOL_LENGTH3D,
              V::ID_TOOL_MAGNIFY, V::ID_TOOL_SELECT, V::ID_TOOL_ERASE});
  AddToolBar(IDR_IMAGE_TOOLBAR, QStringLiteral("Image Toolbar"),
             {ID_VIEW_HISTOGRAM, CPellarDoc::ID_IMAGE_SHARPEN, CPellarDoc::ID_IMAGE_EMBOSS, CPellarDoc::ID_IMAGE_SHADOW});
  // The kit's customisation commands, with the kit's texts.
  for (UINT nID : {XTP_ID_CUSTOMIZE, XTP_ID_CUSTOMIZE_RESET, XTP_ID_CUSTOMIZE_ADDORREMOVE, XTP_ID_TOOLBAR_EXPAND,
                   XTP_ID_TOOLBAR_HIDE})
    AddCommand(nID, QString::fromStdWString(XTPResourceManager()->LoadString(nID)));

  QMenu* pHelp = pMain->menuBar()->addMenu(QStringLiteral("&Help"));
  pHelp->addAction(AddCommand(ID_HELP_CONTENTS, QStringLiteral("Pellar Help..."), QKeySequence(Qt::Key_F1)));
  pHelp->addAction(AddCommand(ID_APP_ABOUT, QStringLiteral("&About Pellar...")));
  // Commands whose handlers stay but whose items and buttons are not shown.
  const UINT hidden[] = {CPellarDoc::ID_IMAGE_SHARPEN, CPellarDoc::ID_IMAGE_EMBOSS, CPellarDoc::ID_IMAGE_SHADOW,
                         V::ID_TOOL_LENGTH3D};
  // Hiding the action hides it wherever it was added. Length 3D leaves both the Tools menu and the
  // measurement tool bar, and the image tool bar keeps only the histogram button.
  for (UINT nID : hidden)
    if (QAction* pAction = FindCommand(nID); pAction && pAction->isVisible()) pAction->setVisible(false);
  // All three of its items are hidden, so the title would open an empty menu.
  pImage->menuAction()->setVisible(false);

  // Status bar: a stretching pane, then X, Y and Z, as wide as their widest text.
  if (!m_wndStatusBar.Create(this, IDW_STATUS_BAR)) return -1;
  // The position in this array is the pane number that SetPaneText takes: 1 for X, 2 for Y and 3
  // for Z. OnUpdateMmPos relies on the same order, and the count passed below must match the
  // array.
  const UINT indicators[] = {0, ID_INDICATOR_X, ID_INDICATOR_Y, ID_INDICATOR_Z};
  if (!m_wndStatusBar.SetIndicators(indicators, 4)) return -1;
  // Measured in the status bar's own font from a sample with six extra characters on each side, so
  // the panes keep their width while the numbers change.
  const int paneWidth = QFontMetrics(m_wndStatusBar.GetWidget()->font()).horizontalAdvance(QStringLiteral("******X: +99.999 mm******"));
  for (int i = 1; i < 4; ++i) {
    m_wndStatusBar.SetPaneText(i, kBlankStatus);
    // Takes the label at index i as pane i, so the stretching pane must own the first label.
    // value() gives null for an index past the end, and that pane then keeps its natural width.
    if (auto* pLabel = m_wndStatusBar.GetWidget()->findChildren<QLabel*>().value(i)) pLabel->setMinimumWidth(paneWidth);
  }

  // The Information pane at the right side; its window comes when it first shows.
  if (!m_paneManager.InstallDockingPanes(this)) return -1;
  // The tool bars were built before this choice was made, so ApplyKitAppearance has to go through
  // their buttons again.
  m_appearance = ChooseKitAppearance(IsThemeLoaded(), CWindowsVersion::IsXPOrLater());
  ApplyKitAppearance();
  // Set before the panes are created, so that even the first showing of a pane finds the handler
  // that makes its window.
  m_paneManager.SetNotifyHandler([this](WPARAM nCode, CXTPDockingPane* pPane) { return OnDockingPaneNotify(nCode, pPane); });
  CXTPDockingPane* pInformation = m_paneManager.CreatePane(ID_PANE_INFORMATION, CRect(0, 0, 300, 100), xtpPaneDockRight);
  if (!pInformation) return -1;
  // Placed below the Information pane, so the two share one column; GetPanesNeededHeight counts on
  // this.
  CXTPDockingPane* pHistogram =
      m_paneManager.CreatePane(ID_PANE_HISTOGRAM, CRect(0, 0, 300, 100), xtpPaneDockBottom, pInformation);
  if (!pHistogram) return -1;
  // The commands' icons: the theme's, or without a theme the program's own. A command given none
  // keeps the image of its tool bar's bitmap.
  struct CommandIcon {
    UINT nID;
    const wchar_t* name;  // the theme's icon; null: none from the theme
    UINT nOwn;            // the program's icon without a theme; 0: none
    bool bOwnWithTheme;   // the program's icon also with a theme
  };
  static const CommandIcon icons[] = {
      {V::ID_PREVIOUS_ANNOTATION, L"Pellar_MoveToPreviousAnnotation", 199, false},
      {V::ID_NEXT_ANNOTATION, L"Pellar_MoveToNextAnnotation", 200, false},
      {V::ID_TOOL_LENGTH, L"Voxa_AnnotationLength", 197, false},
      {V::ID_TOOL_ANGLE, L"Voxa_AnnotationAngle", 209, false},
      {V::ID_TOOL_MAGNIFY, L"Voxa_AnnotationToolMagnify", 187, false},
      {V::ID_TOOL_SELECT, L"Voxa_AnnotationPoint", 191, false},
      {V::ID_TOOL_ERASE, L"Voxa_AnnotationToolErase", 193, false},
      {V::ID_IMAGE_SCALE, L"Voxa_GUIScale1to1", 198, false},
      {ID_VIEW_INFORMATION, L"Pellar_PatientInfo", 201, false},
      {ID_VIEW_HISTOGRAM, L"Voxa_GUILayoutHistogram", ID_VIEW_HISTOGRAM, false},  // no such icon: the bitmap's
      {V::ID_EXPORT_SLICES, L"Voxa_DatasetExport", 211, false},
      {ID_HELP_CONTENTS, L"Pellar_Help", 188, false},
      {V::ID_RULERS, L"Pellar_RulerOnOff", 210, false},
      {V::ID_EDIT_COPY, L"Pellar_EditCopy", 210, false},
      {V::ID_COPY_THREE_SLICES, L"Pellar_CopyXYZ", 213, false},
      {CPellarDoc::ID_IMAGE_SHARPEN, nullptr, 214, true},
      {CPellarDoc::ID_IMAGE_EMBOSS, nullptr, 215, true},
      {CPellarDoc::ID_IMAGE_SHADOW, nullptr, 216, true},
      {V::ID_CURSOR_LINES, L"Voxa_ImageInfoXYZCursor", 0, false},
      {V::ID_ANNOTATIONS, L"Voxa_ImageInfoImageInfo", 0, false},
      {V::ID_Z_INVERT, L"Voxa_GUILayoutZreverse", 0, false},
      {V::ID_X_INVERT, L"Voxa_GUILayoutXreverse", 0, false},
      {ID_APP_EXIT, nullptr, 192, false},
      {ID_APP_ABOUT, nullptr, 128, false}};
  const bool bTheme = IsThemeLoaded();
  for (const CommandIcon& entry : icons) {
    // Without a theme, the length tool gets the program's icon 197, and the cursor lines, with 0,
    // get none here. With a theme, the length tool gets the theme's icon, while Sharpen, which has
    // no theme name, gets 214 either way.
    QIcon icon;
    if (bTheme && entry.name)
      icon = LoadThemeIcon(entry.name, 32);
    else if (entry.nOwn && (!bTheme || entry.bOwnWithTheme))
      icon = uikit::LoadResourceIcon(entry.nOwn);
    QAction* pAction = FindCommand(entry.nID);
    // An empty icon is not set, since it would wipe out the image that AddToolBar cut from the
    // bar's bitmap.
    if (pAction && !icon.isNull()) pAction->setIcon(icon);
  }
  // The panes' icons: the theme's or the program's own.
  if (const QIcon icon = GetCommandThemeIcon(L"Pellar_PatientInfo", 16, 201); !icon.isNull()) pInformation->SetIcon(icon);
  if (const QIcon icon = GetCommandThemeIcon(L"Voxa_GUILayoutHistogram", 16, 194); !icon.isNull()) pHistogram->SetIcon(icon);
  return 0;
}

// Makes a pane's window when the pane is about to need it. Code 1 is the only one handled; others
// return 0. A pane that already has a child is left as it is, so repeated calls do no harm, and
// GetInformationGrid calls this directly for the same effect.
LRESULT CMainFrame::OnDockingPaneNotify(WPARAM nCode, CXTPDockingPane* pPane) {
  if (nCode != 1) return 0;
  if (!pPane || pPane->GetChild()) return 1;
  if (pPane->GetID() == ID_PANE_HISTOGRAM) {
    // The view of the active document, made the first time the pane shows.
    if (!m_pHistogramView) {
      // Held in a local pointer until Create succeeds. On failure the view is destroyed and the
      // member stays empty, so the next showing tries again.
      auto pView = std::make_unique<CHistogramView>();
      if (!pView->Create(pPane->GetSite(), RECT{0, 0, 0, 0}, ID_PANE_HISTOGRAM, true)) return 1;
      // The view joins the document before its initial update, so that the update can already read
      // the document. With no active document the view is still made, just not joined to one.
      if (CDocument* pDoc = GetActiveDocument()) pDoc->AddView(pView.get());
      pView->OnInitialUpdate();
      m_pHistogramView = std::move(pView);
    }
    // The pane gets a plain pointer; the frame keeps the view in its member.
    pPane->Attach(m_pHistogramView.get());
    return 1;
  }
  if (pPane->GetID() != ID_PANE_INFORMATION) return 1;
  if (!m_wndPanePropertyGrid.GetWidget() &&
      !m_wndPanePropertyGrid.Create(pPane->GetSite(), RECT{0, 0, 0, 0}, 0, true))
    return 1;
  // Runs for every change of a value in the grid. Changes made while m_bUpdatingGrid is set come
  // from this class and are dropped. A typed coordinate may be reported by the position item or by
  // an item directly below it, so both are accepted.
  m_wndPanePropertyGrid.GetGrid().m_onValueChanged = [this](CXTPPropertyGridItem* pItem) {
    if (m_bUpdatingGrid || !pItem) return;
    if (pItem->GetID() == IDC_POSITION_ITEM ||
        (pItem->GetParentItem() && pItem->GetParentItem()->GetID() == IDC_POSITION_ITEM))
      OnPositionEdited();
  };
  ApplyPropertyGridThemeColours(m_wndPanePropertyGrid.GetGrid());
  pPane->Attach(&m_wndPanePropertyGrid);
  return 1;
}

// Gives the frame height at which the histogram form fits in full, or 0 when there is no histogram
// view or its pane is not docked in the frame.
int CMainFrame::GetPanesNeededHeight() const {
  const auto& panes = m_paneManager.GetPaneList();
  // A closed, hidden or floating pane takes no height from the column and counts as absent.
  const auto find = [&panes](UINT nID) -> QDockWidget* {
    for (const auto& p : panes)
      if (p->GetID() == nID && !p->IsClosed() && !p->IsHidden() && p->GetDockWidget() && !p->GetDockWidget()->isFloating())
        return p->GetDockWidget();
    return nullptr;
  };
  QDockWidget* pHistogram = find(ID_PANE_HISTOGRAM);
  QDockWidget* pInformation = find(ID_PANE_INFORMATION);
  if (!m_pHistogramView || !m_pHistogramView->GetWidget() || !pHistogram || !GetWidget()) return 0;
  // The docks share the column: the rest of the frame plus twice the histogram dock's full height.
  const int form = m_pHistogramView->GetBaseSize().height();
  // The dock's height with the view's present height exchanged for the form's full one, which
  // keeps the caption and borders. With a dock of 200, a view of 170 and a form of 250 this is
  // 280. In a frame 700 high with an Information dock of 300, the result is 700 - 500 + 2 * 280 =
  // 760.
  const int dock = pHistogram->height() - m_pHistogramView->GetWidget()->height() + form;
  const int column = pHistogram->height() + (pInformation ? pInformation->height() : 0);
  return GetWidget()->height() - column + (pInformation ? 2 : 1) * dock;
}

// Makes the pane's window on demand, so the grid can be filled before the user has seen the pane.
// Returns null when the window could not be made.
CXTPPropertyGrid* CMainFrame::GetInformationGrid() {
  if (!m_wndPanePropertyGrid.GetWidget()) {
    // The pane's window is made on its first showing.
    if (CXTPDockingPane* pPane = m_paneManager.FindPane(ID_PANE_INFORMATION)) OnDockingPaneNotify(1, pPane);
  }
  return m_wndPanePropertyGrid.GetWidget() ? &m_wndPanePropertyGrid.GetGrid() : nullptr;
}

// Estimates how many rows a text needs in the grid. Each line of the text counts once, plus once
// more for every full 170 pixels of its width: 400 pixels give 1 + 2 = 3 rows, and exactly 170
// give 2. An empty text counts as one row, and a line break at the end adds one.
int CMainFrame::CountTextLines(const std::wstring& text, const QFont& font) {
  const QFontMetrics metrics(font);
  int lines = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(L'\n', start);
    const std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    lines += 1 + metrics.horizontalAdvance(QString::fromStdWString(line)) / 170;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return std::max(lines, 1);
}

// Builds all the rows from the active document. It adds rows and removes none. It returns TRUE
// even when there is no document or grid and nothing was filled.
BOOL CMainFrame::FillInformationGrid() {
  auto* pDoc = dynamic_cast<CPellarDoc*>(GetActiveDocument());
  CXTPPropertyGrid* pGrid = GetInformationGrid();
  if (!pDoc || !pGrid) return TRUE;
  // Filling the grid must not look like typing, or the change handler would send half-built
  // positions to the document.
  m_bUpdatingGrid = true;
  // Carries the state from BeginUpdate to EndUpdate, so both must be given the same object.
  CXTPPropertyGridUpdateContext context;
  pGrid->BeginUpdate(context);
  pGrid->ShowHelp(false);
  pGrid->SetVariableItemsHeight(true);
  const CDataSetInfo& info = pDoc->m_info;
  // Rows made this way cannot be edited. The position item further down is created without this
  // helper and so stays open to typing.
  auto add = [](CXTPPropertyGridItem* pParent, const std::wstring& caption, const std::wstring& value) {
    CXTPPropertyGridItem* pItem = pParent->AddChildItem(new CXTPPropertyGridItem(caption, value));
    pItem->SetReadOnly(true);
    return pItem;
  };
  // The number indexes m_pairs with no range check, so pass only the constants of CDataSetInfo.
  // Rows of several lines get their height from the text's width in the grid's own font.
  auto addPair = [&](CXTPPropertyGridItem* pParent, int pair, bool bMultiLine) {
    const auto& [caption, value] = info.m_pairs[static_cast<std::size_t>(pair)];
    CXTPPropertyGridItem* pItem = add(pParent, caption, value);
    if (bMultiLine) {
      pItem->SetMultiLine(true);
      pItem->SetMultiLinesCount(CountTextLines(value, pGrid->GetWidget()->font()));
    }
  };
  CXTPPropertyGridItemCategory* pInformation = pGrid->AddCategory(LoadText(129));
  for (const auto& [caption, value] : pDoc->m_patientInfo) add(pInformation, caption, value);
  if (pDoc->m_bHasDate) {
    // In the user's locale, as the date and time items of the kit show them.
    const COleDateTime& dt = pDoc->m_dtAcquisition;
    const bool bValid = dt.GetStatus() == COleDateTime::valid;
    // Built for an invalid date too, but read only when bValid is true.
    const QDateTime when(QDate(dt.GetYear(), dt.GetMonth(), dt.GetDay()), QTime(dt.GetHour(), dt.GetMinute(), dt.GetSecond()));
    add(pInformation, LoadText(138), bValid ? QLocale().toString(when.date(), QLocale::ShortFormat).toStdWString() : dt.Format(L""));
    // The locale's long time format can include a time zone, written as t. The acquisition time
    // has no zone, so the letter is removed and the space it leaves is trimmed.
    add(pInformation, LoadText(139),
        bValid ? QLocale().toString(when.time(), QLocale().timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed())
                     .toStdWString()
               : dt.Format(L""));
  }
  auto* pPrivate = static_cast<CXTPPropertyGridItemCategory*>(
      pInformation->AddChildItem(new CXTPPropertyGridItemCategory(LoadText(130))));
  pPrivate->SetID(130);
  addPair(pPrivate, CDataSetInfo::kComment, true);
  CXTPPropertyGridItemCategory* pImage = pGrid->AddCategory(LoadText(132), 132);
  // The rows appear in the order of this list.
  for (int pair : {CDataSetInfo::kOriginalAngle, CDataSetInfo::kSliceInterval, CDataSetInfo::kSliceThickness,
                   CDataSetInfo::kAcquisitionMode})
    addPair(pImage, pair, false);
  addPair(pImage, CDataSetInfo::kRotationHistory, true);
  CXTPPropertyGridItemCategory* pExposure = pGrid->AddCategory(LoadText(131), 131);
  for (int pair : {CDataSetInfo::kVoltage, CDataSetInfo::kAmpere, CDataSetInfo::kPart, CDataSetInfo::kExposureTime,
                   CDataSetInfo::kPhysFilter, CDataSetInfo::kConvFilter})
    addPair(pExposure, pair, false);
  // A zoom of 150 shows as 150.00%. OnUpdateProperties writes the same format, so the text keeps
  // its form when the zoom changes.
  CXTPPropertyGridItem* pZoom = add(pImage, LoadText(61233), plat::FormatText(L"%.2f%%", pDoc->m_dZoom));
  // OnUpdateProperties finds the row by this number and skips the update if it finds none.
  pZoom->SetID(IDC_ZOOM_ITEM);
  // Zeros only fill the row at first; the document's position arrives with the first update
  // message whose lParam is 101.
  const double origin[3] = {0, 0, 0};
  auto* pPosition = static_cast<CCustomItemChilds*>(pImage->AddChildItem(new CCustomItemChilds(LoadText(61210), origin)));
  pPosition->SetID(IDC_POSITION_ITEM);
  const double centre[3] = {info.m_dCenterX, info.m_dCenterY, info.m_dCenterZ};
  auto* pVolume = static_cast<CCustomItemChilds*>(pImage->AddChildItem(new CCustomItemChilds(LoadText(143), centre)));
  pVolume->SetReadOnlyAll(true);
  pImage->Expand();
  pExposure->Expand();
  pGrid->EndUpdate(context);
  // Cleared only after EndUpdate, so changes reported while the update finishes are ignored as
  // well.
  m_bUpdatingGrid = false;
  return TRUE;
}

// Refreshes one row instead of the whole grid: lParam 100 writes the zoom and 101 the position,
// and any other value only repaints.
LRESULT CMainFrame::OnUpdateProperties(WPARAM wParam, LPARAM lParam) {
  // A wParam other than 0 is used as a CPellarDoc pointer without a check, so the sender must pass
  // a live document of that class. 0 means the active document.
  auto* pDoc = wParam ? reinterpret_cast<CPellarDoc*>(wParam) : dynamic_cast<CPellarDoc*>(GetActiveDocument());
  // Unlike GetInformationGrid, this does not create the pane's window; while there is none, the
  // message has no effect.
  CXTPPropertyGrid* pGrid = m_wndPanePropertyGrid.GetWidget() ? &m_wndPanePropertyGrid.GetGrid() : nullptr;
  if (!pDoc || !pGrid) return 1;
  m_bUpdatingGrid = true;
  if (lParam == 100) {
    if (CXTPPropertyGridItem* pZoom = pGrid->FindItem(IDC_ZOOM_ITEM))
      pZoom->SetValue(plat::FormatText(L"%.2f%%", pDoc->m_dZoom));
  } else if (lParam == 101) {
    if (auto* pPosition = dynamic_cast<CCustomItemChilds*>(pGrid->FindItem(IDC_POSITION_ITEM)))
      pPosition->SetPosition(pDoc->m_adPosition);
  }
  m_bUpdatingGrid = false;
  pGrid->Invalidate(FALSE);
  return 1;
}

// Sends a typed position to the document, then shows what the document holds afterwards, which
// need not be what was typed.
void CMainFrame::OnPositionEdited() {
  auto* pDoc = dynamic_cast<CPellarDoc*>(GetActiveDocument());
  auto* pPosition = dynamic_cast<CCustomItemChilds*>(m_wndPanePropertyGrid.GetGrid().FindItem(IDC_POSITION_ITEM));
  if (!pDoc || !pPosition) return;
  double typed[3];
  pPosition->GetPosition(typed);
  pDoc->SetPositions(typed[0], typed[1], typed[2]);
  // Without the flag, writing the row would report a change and call this method again.
  m_bUpdatingGrid = true;
  pPosition->SetPosition(pDoc->m_adPosition);
  m_bUpdatingGrid = false;
  // Null leaves no view out, so every view of the document gets the new position.
  pDoc->UpdateAllViews(nullptr, CPellarDoc::kHintPositions);
}

// Shows one mouse coordinate in the status bar. Each message carries a single coordinate; the
// other two panes keep their last text until a message of their own or a reset arrives.
LRESULT CMainFrame::OnUpdateMmPos(WPARAM wParam, LPARAM lParam) {
  const double mm = MessageValueToMm(wParam);
  const std::wstring unit = LoadText(61219);
  // The upper 16 bits name the slice window and the lower 16 the coordinate: 0x00010002 is window
  // 1, coordinate 2. A window number of 3 or more blanks all three panes.
  const int window = static_cast<int>((lParam >> 16) & 0xFFFF), which = static_cast<int>(lParam & 0xFFFF);
  if (window >= 3) {
    m_strStatusX = m_strStatusY = m_strStatusZ = kBlankStatus;
  } else {
    // The axis of the coordinate: the window's horizontal axis (bit 0), its vertical one (bit 1), or
    // the axis its slices go along (neither).
    static const wchar_t axes[3][3] = {{L'X', L'Y', L'Z'}, {L'X', L'Z', L'Y'}, {L'Y', L'Z', L'X'}};
    // Bit 0 is tested first and wins if both bits are set. Window 1 with coordinate 2 reads
    // axes[1][1], which is Z.
    const wchar_t axis = axes[window][(which & 1) ? 0 : (which & 2) ? 1 : 2];
    // The number is padded with zeros to seven characters including its sign, so 1.5 becomes
    // +01.500 and the text hardly moves as the mouse does.
    const std::wstring text = plat::FormatText(L" %lc: %+07.3f %ls ", axis, mm, unit.c_str());
    (axis == L'X' ? m_strStatusX : axis == L'Y' ? m_strStatusY : m_strStatusZ) = text;
  }
  m_wndStatusBar.SetPaneText(1, m_strStatusX);
  m_wndStatusBar.SetPaneText(2, m_strStatusY);
  m_wndStatusBar.SetPaneText(3, m_strStatusZ);
  return 1;
}

LRESULT CMainFrame::OnUpdateHistogram(WPARAM, LPARAM) {
  if (auto* pDoc = dynamic_cast<CPellarDoc*>(GetActiveDocument())) {
    // The table must be rebuilt before the views are told, or they would redraw from the old one.
    pDoc->RebuildLookUpTable();
    pDoc->UpdateAllViews(nullptr, CPellarDoc::kHintImageProcessing);
  }
  return 1;
}

// Handles the tool bar options, the status bar and the two panes, and passes other commands to the
// base class. For CN_COMMAND, a non-null pExtra only asks whether the command has a handler: the
// answer true is written there and nothing runs. For CN_UPDATE_COMMAND_UI, pExtra is the CCmdUI to
// set. TRUE means handled.
BOOL CMainFrame::OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nID == XTP_ID_CUSTOMIZE || nID == XTP_ID_CUSTOMIZE_RESET || nID == XTP_ID_TOOLBAR_HIDE) {
    // The bar whose options menu was opened last; Reset and Hide act on it. Both stay disabled
    // while there is no such bar, but Customize needs none.
    ToolBarEntry* pEntry = FindToolBar(m_nOptionsBar);
    if (nCode == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(pExtra)->Enable(nID == XTP_ID_CUSTOMIZE || pEntry != nullptr);
      return TRUE;
    }
    if (nCode != CN_COMMAND) return FALSE;
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
    } else if (nID == XTP_ID_CUSTOMIZE) {
      OnCustomize();
    } else if (pEntry && nID == XTP_ID_CUSTOMIZE_RESET) {
      pEntry->removed.clear();
      RebuildToolBar(pEntry->nBarID);
    } else if (pEntry && pEntry->pBar) {
      pEntry->pBar->setVisible(false);
    }
    return TRUE;
  }
  if (nID == ID_VIEW_STATUS_BAR) {
    QWidget* pBar = m_wndStatusBar.GetWidget();
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // frame is not on screen, and the tick would then be wrong.
    const bool bShown = pBar && !pBar->isHidden();
    if (nCode == CN_COMMAND) {
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else if (pBar)
        pBar->setVisible(!bShown);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(pExtra)->SetCheck(bShown ? 1 : 0);
      return TRUE;
    }
    return FALSE;
  }
  // Turns the command into the number of its pane; 0 marks a command that belongs to neither pane.
  const UINT nPane = nID == ID_VIEW_INFORMATION ? static_cast<UINT>(ID_PANE_INFORMATION)
                     : nID == ID_VIEW_HISTOGRAM  ? static_cast<UINT>(ID_PANE_HISTOGRAM)
                                                 : 0u;
  if (!nPane) return CFrameWnd::OnFrameCmdMsg(nID, nCode, pExtra);
  const bool bShown = !m_paneManager.IsPaneClosed(nPane) && !m_paneManager.IsPaneHidden(nPane);
  if (nCode == CN_COMMAND) {
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
    } else if (bShown) {
      m_paneManager.ClosePane(nPane);
    } else {
      m_paneManager.ShowPane(nPane, TRUE);
    }
    return TRUE;
  }
  if (nCode == CN_UPDATE_COMMAND_UI) {
    static_cast<CCmdUI*>(pExtra)->SetCheck(bShown ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

// A loaded theme decides before the Windows version does; the last row is for systems before XP
// with no theme. The values follow the member order of KitAppearance.
CMainFrame::KitAppearance CMainFrame::ChooseKitAppearance(bool bThemeLoaded, bool bXPOrLater) {
  if (bThemeLoaded) return {6, 1, 8, 0, 0};
  if (bXPOrLater) return {3, 2, 2, 4, 4};
  return {1, 0, 8, 1, 4};
}

void CMainFrame::ApplyKitAppearance() {
  auto* pMain = qobject_cast<QMainWindow*>(GetWidget());
  if (!pMain) return;
  const KitAppearance& a = m_appearance;
  const QString base = a.nControlTheme == 1 ? QStringLiteral("Windows") : QStringLiteral("Fusion");
  // If Qt does not offer the base style, the current style stays, and with it the standard
  // splitter and caption sizes. The new style applies to the whole application, which takes
  // ownership of it.
  if (QStyleFactory::keys().contains(base, Qt::CaseInsensitive))
    QApplication::setStyle(new CKitStyle(base, a.nPaneValue1, a.nPaneValue2));
  for (const ToolBarEntry& entry : m_toolBars) {
    if (!entry.pBar) continue;
    // Theme 0 draws buttons with a raised frame; other themes keep them flat until the mouse is
    // over them.
    for (QToolButton* pButton : entry.pBar->findChildren<QToolButton*>()) pButton->setAutoRaise(a.nCommandBarTheme != 0);
    // The empty style sheet matters too: it removes a gradient set by an earlier call.
    entry.pBar->setStyleSheet(a.nCommandBarTheme == 2 ? QStringLiteral(
                                                            "QToolBar { border: none; background: qlineargradient(x1: 0, y1: 0, "
                                                            "x2: 0, y2: 1, stop: 0 #e3effe, stop: 1 #9ebfe8); }")
                                                      : QString());
  }
  const QTabWidget::TabPosition tabs = a.nPaneTheme == 8 ? QTabWidget::North : QTabWidget::South;
  pMain->setTabPosition(Qt::AllDockWidgetAreas, tabs);
  // Docking shows where a dragged pane will land. The rest of the kit's look is Qt's own: a tool
  // bar's extension button shows only when its buttons overflow, icons are drawn neither faded nor
  // shadowed, and panes have no auto-hide pin.
  pMain->setDockOptions(pMain->dockOptions() | QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
}

// The result points into m_toolBars. The menu handlers therefore keep the bar's number and look
// the entry up again each time they run.
CMainFrame::ToolBarEntry* CMainFrame::FindToolBar(UINT nBarID) {
  for (ToolBarEntry& entry : m_toolBars)
    if (entry.nBarID == nBarID) return &entry;
  return nullptr;
}

QToolBar* CMainFrame::GetToolBar(UINT nBarID) const {
  for (const ToolBarEntry& entry : m_toolBars)
    if (entry.nBarID == nBarID) return entry.pBar;
  return nullptr;
}

// Creates a bar from a list of command numbers, where 0 stands for a separator. The frame's widget
// must be a QMainWindow, which OnCreate has checked, and the commands must be registered already.
QToolBar* CMainFrame::AddToolBar(UINT nBarID, const QString& title, const std::vector<UINT>& commands) {
  auto* pMain = qobject_cast<QMainWindow*>(GetWidget());
  QToolBar* pBar = pMain->addToolBar(title);
  pBar->setObjectName(QString::number(nBarID));
  // Makes Qt send the signal used below instead of opening its own context menu.
  pBar->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(pBar, &QToolBar::customContextMenuRequested, pBar, [this, nBarID, pBar](const QPoint& at) {
    QMenu* pMenu = CreateToolBarOptionsMenu(nBarID);
    // Every right click builds a new menu, so each one has to delete itself when it closes.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    pMenu->popup(pBar->mapToGlobal(at));
  });
  // The bar's bitmap: one 32 by 32 image per button (separators have none), magenta transparent;
  // the commands' icons set later take their place.
  pBar->setIconSize(QSize(32, 32));
  const QImage strip = uikit::LoadResourceBitmap(nBarID);
  int nImage = 0;
  for (UINT nID : commands) {
    if (nID == 0) continue;
    // The counter moves on even when the command is unknown or the strip too short, so later
    // buttons keep their own images. In the measurement bar the separator is skipped without
    // counting, so the length tool, fourth in the list, gets the third tile, at x = 64.
    const QRect tile(32 * nImage++, 0, 32, 32);
    QAction* pAction = FindCommand(nID);
    if (!pAction || strip.isNull() || !strip.rect().contains(tile)) continue;
    QPixmap image = QPixmap::fromImage(strip.copy(tile));
    image.setMask(image.createMaskFromColor(QColor(255, 0, 255)));
    pAction->setIcon(QIcon(image));
  }
  // The entry must be stored first, because RebuildToolBar finds the bar through it.
  m_toolBars.push_back({nBarID, pBar, commands, {}});
  RebuildToolBar(nBarID);
  return pBar;
}

// Fills the bar from the full command list, leaving out the buttons the user has removed. The list
// itself never changes here, so a button that returns takes its old place. Separators stay even
// when their neighbours are gone.
void CMainFrame::RebuildToolBar(UINT nBarID) {
  ToolBarEntry* pEntry = FindToolBar(nBarID);
  if (!pEntry || !pEntry->pBar) return;
  pEntry->pBar->clear();
  for (UINT nID : pEntry->commands) {
    if (nID == 0) {
      pEntry->pBar->addSeparator();
    } else if (!pEntry->removed.count(nID)) {
      if (QAction* pAction = FindCommand(nID)) pEntry->pBar->addAction(pAction);
    }
  }
  // Refilling the bar creates new button widgets, which need the flat or raised look set again.
  for (QToolButton* pButton : pEntry->pBar->findChildren<QToolButton*>()) pButton->setAutoRaise(m_appearance.nCommandBarTheme != 0);
}

// Builds the menu for one bar and remembers that bar for the Reset and Hide commands. For an
// unknown bar the menu comes back empty. The caller shows it and sees to its deletion.
QMenu* CMainFrame::CreateToolBarOptionsMenu(UINT nBarID) {
  m_nOptionsBar = nBarID;
  auto* pMenu = new QMenu(MenuText(XTPResourceManager()->LoadString(XTP_ID_TOOLBAR_EXPAND)), GetWidget());
  ToolBarEntry* pEntry = FindToolBar(nBarID);
  if (!pEntry) return pMenu;
  // The pointer is not tested: this command and the three added at the end must have been
  // registered by OnCreate.
  QMenu* pButtons = pMenu->addMenu(FindCommand(XTP_ID_CUSTOMIZE_ADDORREMOVE)->text());
  for (UINT nID : pEntry->commands) {
    QAction* pCommand = nID ? FindCommand(nID) : nullptr;
    if (!pCommand || !pCommand->isVisible()) continue;  // commands that are not shown have no button
    QAction* pItem = pButtons->addAction(pCommand->icon(), MenuText(pCommand->text().toStdWString()));
    pItem->setCheckable(true);
    pItem->setChecked(!pEntry->removed.count(nID));
    // Connected after setChecked, so giving the item its first tick does not rebuild the bar. With
    // the menu as the receiver, the connection ends when the menu is deleted.
    QObject::connect(pItem, &QAction::toggled, pMenu, [this, nBarID, nID](bool bShown) {
      if (ToolBarEntry* p = FindToolBar(nBarID)) {
        if (bShown)
          p->removed.erase(nID);
        else
          p->removed.insert(nID);
        RebuildToolBar(nBarID);
      }
    });
  }
  pButtons->addSeparator();
  pButtons->addAction(FindCommand(XTP_ID_CUSTOMIZE_RESET));
  pMenu->addAction(FindCommand(XTP_ID_CUSTOMIZE));
  pMenu->addSeparator();
  pMenu->addAction(FindCommand(XTP_ID_TOOLBAR_HIDE));
  // m_nOptionsBar has just changed, so the commands are brought up to date before the menu is
  // seen.
  UpdateCommandUI();
  return pMenu;
}

void CMainFrame::OnCustomize() {
  // Which tool bars show.
  QDialog dialog(GetWidget());
  dialog.setObjectName(QStringLiteral("Customize"));
  // The command's text serves as the title once its access key marker and its dots are removed.
  dialog.setWindowTitle(MenuText(XTPResourceManager()->LoadString(XTP_ID_CUSTOMIZE)).remove(QStringLiteral("...")));
  auto* pLayout = new QVBoxLayout(&dialog);
  // The guarded pointers turn null if a bar is destroyed while the dialog is open; the loop at the
  // end then skips it.
  std::vector<std::pair<QPointer<QToolBar>, QCheckBox*>> boxes;
  for (const ToolBarEntry& entry : m_toolBars) {
    if (!entry.pBar) continue;
    auto* pBox = new QCheckBox(entry.pBar->windowTitle(), &dialog);
    pBox->setObjectName(QString::number(entry.nBarID));
    pBox->setChecked(entry.pBar->isVisible());
    pLayout->addWidget(pBox);
    boxes.emplace_back(entry.pBar, pBox);
  }
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(pButtons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(pButtons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  pLayout->addWidget(pButtons);
  // Cancel leaves every bar as it was, since the boxes are read only after this test.
  if (dialog.exec() != QDialog::Accepted) return;
  for (const auto& [pBar, pBox] : boxes)
    if (pBar) pBar->setVisible(pBox->isChecked());
}

// Sends the program's own messages to their handlers. The tests against 0 keep message 0, WM_NULL,
// on its way to the base class even if one of these numbers is 0.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_MM_POS_MSG && message != 0) return OnUpdateMmPos(wParam, lParam);
  if (message == WMU_UPDATE_HISTOGRAM && message != 0) return OnUpdateHistogram(wParam, lParam);
  if (message == WMU_UPDATE_PROPERTIES && message != 0) return OnUpdateProperties(wParam, lParam);
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

}  // namespace pellar
