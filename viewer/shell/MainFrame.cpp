/*
 * Builds the main window, routes its commands and messages, and moves it in and out of a host
 * window. OnCreate makes the bars and empty docking panes; a pane gets its content from
 * OnDockingPaneNotify when it is first shown, and views join the document there once one exists.
 * Registered messages arrive in WindowProc and commands in OnCmdMsg, which tries the focus, then
 * the document's views, then the frame. ShowWindowEx switches between a host and a window of its
 * own, with m_hwndParent and m_pHost changing together. CloseFrame is the common way out for
 * closing and session end, and it saves the layout that the next start reads.
 */
#include "viewer/shell/MainFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QFont>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Version/FileVersion.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageMap.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/HostWindow.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ImageList.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/shell/MainFrameMenus.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/NullView.h"
#include "viewer/shell/RoutedView.h"
#include "viewer/shell/ShortcutBarQVXKTheme.h"
#include "viewer/shell/ShortcutPaneData.h"
#include "viewer/shell/ShortcutPaneMain.h"
#include "viewer/shell/ShortcutPaneReconstruction.h"
#include "viewer/shell/ShortcutPaneSettings.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

const plat::ui::NeutralTexts kFrameTexts{
    {184, L"Grayscale"},
    {582, L"Color"},
    {583, L"Presets"},
    {600, L"Image Info / Profiles"},
    {445, L"Tools"},
    {266, L"Main"},
    {305, L"Settings"},
    {431, L"Data"},
    {316, L"Reconstruction"},
    {372, L"Menu Bar"},
    {240, L"Orvella"},
    {255, L"Selected:"},
};

constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kGuiStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";
// The application's profile (registry key "Halvex\Orvella", profile "CodeJock").
constexpr const wchar_t* kProfileKey = L"Software\\Halvex\\Orvella\\CodeJock";

// CloseFrame sends this to the views after the document's contents are deleted, so a view that
// handles it must not count on the data still being there.
constexpr LPARAM kHintClosing = 0x18000000;
// Both answers of OnQueryViewState differ from 0, which it returns for a selector it does not
// know, so a caller can tell "hidden" from "not understood".
constexpr LRESULT kViewShown = 101;
constexpr LRESULT kViewHidden = 100;

// The panes whose content is a view, with its class.
struct PaneViewClass {
  UINT nPaneID;
  const char* pszClass;
};
// The position in this table is also the index into m_paneViews: GetPaneView and
// OnDockingPaneNotify both rely on it. A new row needs a slot there too.
constexpr PaneViewClass kPaneViews[] = {
    {ID_PANE_HISTOGRAM_GRAY, "CHistogramGrayView"},
    {ID_PANE_HISTOGRAM_COLOR, "CHistogramColorView"},
    {ID_PANE_HISTOGRAM_PRESETS, "CFilterPresetsView"},
    {ID_PANE_IMAGE_PROFILE, "CImageProfileView"},
};
// The panes that count as "the histogram" for IsHistogramVisible and SetHistogramVisible. The
// image profile pane is among them, so it opens and closes with the others.
constexpr UINT kHistogramPanes[] = {ID_PANE_HISTOGRAM_GRAY, ID_PANE_HISTOGRAM_COLOR, ID_PANE_HISTOGRAM_PRESETS,
                                    ID_PANE_IMAGE_PROFILE};

std::wstring LoadText(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

std::string Utf8(const std::wstring& text) { return plat::ToUtf8(text); }

// The machine's value serves as the default of the user's read. With 15 as iDefault and 20 stored
// for the machine, a user value of 5 gives 5, no user value gives 20, and neither value gives 15.
int ReadIntUserOverMachine(const wchar_t* key, const wchar_t* name, int iDefault) {
  const int iMachine = CRegistryEx(HKEY_LOCAL_MACHINE, key).ReadInt(name, iDefault);
  return CRegistryEx(HKEY_CURRENT_USER, key).ReadInt(name, iMachine);
}

MainFrameProgramContext& ProgramContext() {
  // Made at the first call, so the context can be set before a frame exists; the frame's
  // constructor already reads it.
  static MainFrameProgramContext context;
  return context;
}

// Local paths of a drop's URI list.
std::vector<std::wstring> DroppedPaths(const QMimeData* pData) {
  std::vector<std::wstring> paths;
  if (!pData || !pData->hasUrls()) return paths;
  // Links that are not local files are skipped, so a mixed drop still yields its files. An empty
  // result makes the drop target below leave the event alone.
  for (const QUrl& url : pData->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdWString());
  return paths;
}

// Takes drops of local files on the frame's window.
class CFrameDropTarget : public QObject {
 public:
  // The window becomes the filter's parent, so Qt deletes the filter with it. That is why OnCreate
  // can create one without keeping the pointer.
  CFrameDropTarget(QWidget* pWidget, CMainFrame* pFrame) : QObject(pWidget), m_pFrame(pFrame) {
    pWidget->setAcceptDrops(true);
    pWidget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Returning
      // false hands the event on to the widget's own handling; true ends it here.
      case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(event);
        if (DroppedPaths(pDrag->mimeData()).empty()) return false;
        pDrag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(event);
        const std::vector<std::wstring> paths = DroppedPaths(pDrop->mimeData());
        if (paths.empty()) return false;
        pDrop->acceptProposedAction();
        m_pFrame->OnDropFiles(paths);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  CMainFrame* m_pFrame;
};

// A Windows window placement: length 44, flags, show command, minimised and maximised positions,
// normal rectangle.
struct WindowPlacement {
  std::uint32_t length = 44;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = SW_SHOW;
  std::int32_t ptMin[2] = {0, 0};
  std::int32_t ptMax[2] = {0, 0};
  std::int32_t rcNormal[4] = {0, 0, 0, 0};
};
// Three fields of 4 bytes, two points of 8 and a rectangle of 16 make 44. The struct goes to the
// registry and back byte for byte, so a new field or padding would make stored placements
// unreadable.
static_assert(sizeof(WindowPlacement) == 44);

bool ReadPlacement(WindowPlacement& placement) {
  plat::HKEY hKey = nullptr;
  const std::wstring key = std::wstring(kProfileKey) + L"\\Settings";
  if (plat::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_READ, &hKey) != plat::ERROR_SUCCESS)
    return false;
  // Read into a local first: the caller's placement keeps its values on every failure path.
  WindowPlacement read;
  DWORD type = 0;
  // Goes in as the size of the buffer and comes out as the size of the stored value, which is why
  // the check below compares it again.
  DWORD cb = sizeof(read);
  const LONG result = plat::RegQueryValueExW(hKey, L"Window Position", nullptr, &type,
                                             reinterpret_cast<BYTE*>(&read), &cb);
  plat::RegCloseKey(hKey);
  if (result != plat::ERROR_SUCCESS || type != plat::REG_BINARY || cb != sizeof(read)) return false;
  placement = read;
  return true;
}

// Creates the key when it is absent. If that fails, the placement is silently not saved, and the
// next start goes by whatever was stored before.
void WritePlacement(const WindowPlacement& placement) {
  plat::HKEY hKey = nullptr;
  const std::wstring key = std::wstring(kProfileKey) + L"\\Settings";
  if (plat::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_WRITE, &hKey, nullptr) !=
      plat::ERROR_SUCCESS)
    return;
  plat::RegSetValueExW(hKey, L"Window Position", 0, plat::REG_BINARY, reinterpret_cast<const BYTE*>(&placement),
                       sizeof(placement));
  plat::RegCloseKey(hKey);
}

// Dialog units as pixels with the window's font (average character width of the letters over 4,
// the font height over 8, rounded as MulDiv).
CSize DialogUnitsToPixels(CWnd* pWnd, int cx, int cy) {
  // Without a window, for instance a pane whose view could not be made, the program's default font
  // is measured instead.
  const QFont font = pWnd && pWnd->GetWidget() ? pWnd->GetWidget()->font() : QFont();
  const QFontMetrics metrics(font);
  const int nLetters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds
  // it. A run of 364 pixels gives 14, then 15 / 2 = 7. For 272 units that makes 272 * 7 = 1904,
  // and (1904 + 2) / 4 = 476 pixels.
  const long long baseX = (nLetters / 26 + 1) / 2;
  const long long nx = static_cast<long long>(cx) * baseX;
  return CSize(static_cast<int>((nx + 2) / 4), DialogUnitsToPixelsY(pWnd, cy));
}

// The views whose own routing the frame asks: the tab view and the image views.
bool IsRoutedView(const CView* pView) {
  return dynamic_cast<const CMainTabView*>(pView) != nullptr ||
         dynamic_cast<const IRoutedImageView*>(pView) != nullptr;
}

}  // namespace

// --- the shortcut bar -----------------------------------------------------------------------------

void CMainShortcutBar::OnLButtonUp(UINT nFlags, CPoint point) {
  CXTPShortcutBarItem* pItem = GetPressedItem();
  // Counts as a click only if the button is released over the item it was pressed on. The frame is
  // told before the base class handles the release, because OnShortcutBarNotify reads the bar's
  // selected item as the category being left. Called afterwards, it would find the new one.
  if (pItem && pItem == HitTest(QPoint(point.x, point.y)) && pItem->IsEnabled() && pItem != GetSelectedItem())
    m_pFrame->OnShortcutBarNotify(1, pItem);
  CXTPShortcutBar::OnLButtonUp(nFlags, point);
}

// --- construction -------------------------------------------------------------------------------

CMainFrame::CMainFrame() {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"tW3l| CMainFrame::CMainFrame()");
  // Skinning of outside processes does not arise here: the frame skins only its own windows.
  const std::filesystem::path program(Utf8(plat::GetModuleFileName()));
  // The theme is looked for in the program's own folder and loaded before ApplySkin.
  // OnCreateClient later asks IsThemeLoaded to choose between theme icons and the built-in strips.
  LoadThemeResources(plat::FromUtf8(program.parent_path().string()), &kMinimumThemeVersion);
  ApplySkin();
  // Held to at least 1, so a stored 0 or negative number still leaves room for one menu entry. The
  // same goes for the custom menu limit below.
  m_iMaxDatasetMenuItems = std::max(1, ReadIntUserOverMachine(kSettingsKey, L"iMaxDatasetMenuItems", 15));
  m_iMaxCustomMenuItems = std::max(1, GetProgramContext().iMaxCustomMenuItems);
}

void CMainFrame::SetProgramContext(const MainFrameProgramContext& context) { ProgramContext() = context; }
const MainFrameProgramContext& CMainFrame::GetProgramContext() { return ProgramContext(); }

// The shortcut bar was handed plain pointers to the Main, Settings and Data panes, so it goes
// before them. The frame's own window is destroyed last, after the objects that were built on it.
CMainFrame::~CMainFrame() {
  m_datasetGalleries.clear();
  m_pPaneReconstruction.reset();
  m_pShortcutBar.reset();
  m_pPaneData.reset();
  m_pPaneSettings.reset();
  m_pPaneMain.reset();
  for (auto& pView : m_paneViews) pView.reset();
  m_pHost.reset();  // the host lets the frame go before the frame goes
  m_pCommandBars.reset();
  DestroyWindow();
}

std::wstring CMainFrame::GetProgramPath() const { return plat::GetModuleFileName(); }

// Null both when there is no active document and when the active one does not implement the
// interface. Callers must test the result, and code that needs just a CDocument uses
// GetActiveDocument instead.
IMainFrameDocument* CMainFrame::GetFrameDocument() const {
  return dynamic_cast<IMainFrameDocument*>(GetActiveDocument());
}

void CMainFrame::UpdateViews(LPARAM lHint) {
  // The null sender means that no view is left out of the update; in MFC the sender is the one
  // view that is skipped.
  if (CDocument* pDoc = GetActiveDocument()) pDoc->UpdateAllViews(nullptr, lHint, nullptr);
}

CXTPControlGalleryItems* CMainFrame::GetGalleryItems(UINT nGalleryID) const {
  switch (nGalleryID) {
    case ID_GALLERY_ANNOTATION_TOOLS: return m_pItemsAnnotationTools.get();
    case ID_GALLERY_CUT: return m_pItemsCut.get();
    case ID_GALLERY_ORIENTATION: return m_pItemsOrientation.get();
    case ID_GALLERY_DATASET: return m_pItemsDataset.get();
    case ID_GALLERY_IMPLANT_FAVOURITES: return m_pItemsImplantFavourites.get();
    case ID_GALLERY_SNAPSHOT: return m_pItemsSnapshot.get();
    default: return nullptr;
  }
}

// The tools pane's content is asked of the docking pane, since the shortcut bar is not kept in
// m_paneViews. The other panes give null until they have been shown for the first time, because
// their views are made then.
CWnd* CMainFrame::GetPaneView(UINT nPaneID) const {
  if (nPaneID == ID_PANE_TOOLS) {
    const CXTPDockingPane* pPane = m_paneManager.FindPane(ID_PANE_TOOLS);
    return pPane ? pPane->GetChild() : nullptr;
  }
  for (size_t i = 0; i < std::size(kPaneViews); ++i)
    if (kPaneViews[i].nPaneID == nPaneID) return m_paneViews[i].get();
  return nullptr;
}

// --- creation -----------------------------------------------------------------------------------

BOOL CMainFrame::InitCommandBars() {
  m_pCommandBars = std::make_unique<CXTPCommandBars>(this);
  if (m_pCommandBars->IsValid()) return TRUE;
  // An object that failed to set up is dropped, so a non-null m_pCommandBars can be taken as a
  // usable one by the tests elsewhere.
  m_pCommandBars.reset();
  return FALSE;
}

BOOL CMainFrame::CreateMenuBar() { return m_pCommandBars->SetMenu(LoadText(IDS_MENU_BAR), MainFrameMenu()); }

BOOL CMainFrame::CreateStatusBar() {
  if (!m_wndStatusBar.Create(this, IDW_STATUS_BAR)) return FALSE;
  static const UINT indicators[] = {0, ID_INDICATOR_SELECTED};
  return m_wndStatusBar.SetIndicators(indicators, 2);
}

CXTPDockingPane* CMainFrame::CreateDockingPane(UINT nID, const CRect& rect, XTPDockingPaneDirection direction,
                                               CXTPDockingPane* pNeighbour) {
  return m_paneManager.CreatePane(nID, rect, direction, pNeighbour);
}

// The steps depend on each other: the shortcut bar must exist before the tools pane can take it,
// command texts before the bars, and the bars before a saved layout is loaded into them. A failed
// step returns -1, which makes window creation fail.
int CMainFrame::OnCreate() {
  if (CFrameWnd::OnCreate() == -1) return -1;
  if (GetWidget()) new CFrameDropTarget(GetWidget(), this);
  CSmartLog_ log(m_iLogChannel, L"7c1t| CMainFrame::OnCreate()");
  if (!OnCreateClient()) return -1;

  if (!InitCommandBars()) {
    log.PrintfToWide("Nl9X| Error: InitCommandBars failed.");
    return -1;
  }
  BuildFixedGalleries();
  OnUpdateGallery(0, ID_GALLERY_IMPLANT_FAVOURITES);
  if (!m_pCommandBars) {
    log.PrintfToWide("Le8U| Error: Failed to create command bars object.");
    return -1;
  }
  // Set before the menu bar and the tool bars are made, so that OnCreateControl can be asked about
  // their controls.
  m_pCommandBars->SetCreateControlHandler([this](XTPCreateControl& create) { return OnCreateControl(create); });
  // Commands carry their texts before the bars place them (tool bars place them without text).
  for (const auto& accel : MainFrameAccelerators())
    AddCommand(accel.nID, QString::fromStdWString(CommandMenuText(accel.nID)));
  // A 0 in a tool bar's command list is not a command and gets no text.
  for (const auto& bar : MainFrameToolBars())
    for (UINT nID : bar.commands)
      if (nID != 0) AddCommand(nID, QString::fromStdWString(CommandMenuText(nID)));
  if (!CreateMenuBar()) {
    log.PrintfToWide("V4HT| Error: Failed to create menu bar.");
    return -1;
  }
  for (const auto& bar : MainFrameToolBars()) m_pCommandBars->AddToolBar(bar.pszTitle, bar.nBarID, bar.commands);
  CreateAccelerators();
  RegisterCommandIcons();

  m_pCommandBars->HideCommand(ID_FILE_PRINT_STATE);
  if (!GetProgramContext().bAllowChangeRootFolder) m_pCommandBars->HideCommand(ID_FILE_OPEN_FOLDER);
  const std::wstring strMachineName =
      CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).ReadString(L"strQuickStateSaveName", L"");
  const std::wstring strQuickName =
      CRegistryEx(HKEY_CURRENT_USER, kSettingsKey).ReadString(L"strQuickStateSaveName", strMachineName);
  // One of the two save commands is hidden. With no name stored for the user or the machine, Quick
  // Save goes; with a name, the command with the prompt goes. The user's name wins over the
  // machine's, which is passed as its default.
  m_pCommandBars->HideCommand(strQuickName.empty() ? ID_FILE_QUICK_SAVE : ID_FILE_SAVE_PROMPT);

  if (!CreateStatusBar()) {
    log.PrintfToWide("vPPW| Error: Failed to create status bar");
    return -1;
  }
  QFont font(plat::ui::SubstituteFace(L"MS UI Gothic"));
  font.setPointSize(10);
  m_wndStatusBar.SetFont(font);
  // The panes' and the tool galleries' update rules run while the program idles, as the frame's
  // idle update does.
  auto* pStatusTimer = new QTimer(GetWidget());
  // The frame's widget is both the timer's parent and the context of the connection, so the timer
  // and its calls into this end with the widget.
  QObject::connect(pStatusTimer, &QTimer::timeout, GetWidget(), [this] {
    m_wndStatusBar.OnUpdateCmdUI(this);
    UpdateGallerySelections();
  });
  pStatusTimer->start(250);

  // SaveFrameState stores the program's version beside the bar layout. The layout is loaded only
  // when that version equals the running program's; after an update, say from 2.1 to 2.2, the bars
  // start from the defaults built above.
  const std::wstring strVersion = CRegistryEx(HKEY_CURRENT_USER, kSettingsKey).ReadString(L"strVersion", L"");
  if (!strVersion.empty() && strVersion == GetFileVersionText(GetProgramPath()))
    m_pCommandBars->LoadCommandBars(std::wstring(kProfileKey) + L"\\CommandBarsMain");
  m_pCommandBars->SetMenuBarTitle(LoadText(IDS_MENU_BAR));

  m_paneManager.InstallDockingPanes(this);
  // Must be in place before the first pane is created: the panes start without content, and it is
  // this notification that fills them when they are shown.
  m_paneManager.SetNotifyHandler(
      [this](WPARAM nCode, CXTPDockingPane* pPane) { return OnDockingPaneNotify(nCode, pPane); });
  CXTPDockingPane* pGray = CreateDockingPane(ID_PANE_HISTOGRAM_GRAY, CRect(0, 0, 200, 200), xtpPaneDockBottom, nullptr);
  if (!pGray) {
    log.PrintfToWide("Failed to create histogram grayscale pane.");
    return -1;
  }
  struct Attached {
    UINT nID;
    const char* pszFailure;
  };
  static const Attached attached[] = {
      {ID_PANE_HISTOGRAM_COLOR, "Failed to create histogram color pane"},
      {ID_PANE_HISTOGRAM_PRESETS, "Failed to create histogram presets pane"},
      {ID_PANE_IMAGE_PROFILE, "Failed to create image profile pane"},
  };
  // The other panes of the group are created next to the grayscale pane and then attached to it,
  // so that pane has to come first.
  for (const Attached& pane : attached) {
    CXTPDockingPane* pPane = CreateDockingPane(pane.nID, CRect(0, 0, 50, 50), xtpPaneDockBottom, pGray);
    if (!pPane) {
      log.PrintfToWide("%s", pane.pszFailure);
      return -1;
    }
    m_paneManager.AttachPane(pPane, pGray);
  }
  m_paneManager.ShowPane(pGray, TRUE);
  if (!CreateDockingPane(ID_PANE_TOOLS, CRect(0, 0, 50, 50), xtpPaneDockRight, nullptr)) {
    log.PrintfToWide("Failed to create shortcut pane");
    return -1;
  }
  const QIcon histogramIcon = GetCommandThemeIcon(L"Voxa_GUILayoutHistogram", 16, 407);
  pGray->SetIcon(histogramIcon);
  // The loop above returns on failure, so this pane is known to exist and the result of FindPane
  // needs no test.
  m_paneManager.FindPane(ID_PANE_HISTOGRAM_COLOR)->SetIcon(histogramIcon);

  for (UINT nID : {57601u, 57603u, 33731u, 32888u, 32890u, 33215u, 33219u, 33217u, 33221u, 33192u, 33256u, 33190u,
                   33229u, 33232u, 33233u})
    m_pCommandBars->HideCommand(nID);

  SetWindowText(LoadText(IDS_MAINFRAME_TITLE));
  if (auto* pMain = qobject_cast<QMainWindow*>(GetWidget())) {
    // Maximised; the screen's work area is also its normal size, for displays without a window
    // manager to maximise it.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) pMain->setGeometry(pScreen->availableGeometry());
    pMain->setWindowState(Qt::WindowMaximized);
  }
  // Set at the very end. SaveFrameState checks it, so a frame whose creation broke off does not
  // overwrite the stored placement and bar layout with a half-built state.
  m_bCreated = true;
  return 0;
}

// Makes the shortcut bar and its category panes, but shows none of it in place:
// OnDockingPaneNotify attaches the bar to the tools pane later. A FALSE from here ends OnCreate
// with -1.
BOOL CMainFrame::OnCreateClient() {
  m_pShortcutBar = std::make_unique<CMainShortcutBar>(this);
  if (!m_pShortcutBar->Create(this, RECT{0, 0, 0, 0}, IDC_SHORTCUT_BAR, false)) return FALSE;
  if (IsThemeLoaded()) {
    auto* pTheme = new CShortcutBarQVXKTheme();
    pTheme->SetCaptionBitmaps(LoadThemeBitmap(L"Unroll"), LoadThemeBitmap(L"Rollup"));
    pTheme->m_bNoGripper = true;
    m_pShortcutBar->SetCustomTheme(pTheme);
  } else {
    m_pShortcutBar->SetTheme(2);
  }

  CPaneCreateContext context;
  // Given as a function rather than a pointer: the panes ask for the document when they need it.
  // At this point there may be none, and the active one can change later.
  context.activeDocument = [this]() -> IContextMenuDocument* {
    return dynamic_cast<IContextMenuDocument*>(GetActiveDocument());
  };
  context.pFilterLibrary = GetProgramContext().pFilterLibrary;
  m_pPaneMain = std::make_unique<CShortcutPaneMain>();
  m_pPaneSettings = std::make_unique<CShortcutPaneSettings>();
  m_pPaneData = std::make_unique<CShortcutPaneData>();
  m_pPaneReconstruction = std::make_unique<CShortcutPaneReconstruction>();
  if (!m_pPaneMain->Create(LoadText(ID_CATEGORY_MAIN), m_pShortcutBar.get(), &context) ||
      !m_pPaneSettings->Create(LoadText(ID_CATEGORY_SETTINGS), m_pShortcutBar.get(), &context) ||
      !m_pPaneData->Create(LoadText(ID_CATEGORY_DATA), m_pShortcutBar.get(), &context))
    return FALSE;

  // Category images, large and small: the theme's icons (32 and 16 pixels), else the program's strips
  // 478 (24 pixels) and 477 (16 pixels), magenta transparent, in the order Main, Settings, Data,
  // Reconstruction.
  struct Category {
    UINT nID;
    CWnd* pPane;
    const wchar_t* pszIcon;
    int nStripIndex;
  };
  // The order here is the order in the bar, which differs from that of the picture strips. Data is
  // added second but has picture 2, and Settings is added third with picture 1, so the index is
  // stored and not counted.
  const Category categories[] = {
      {ID_CATEGORY_MAIN, m_pPaneMain.get(), L"Voxa_CategoryMain", 0},
      {ID_CATEGORY_DATA, m_pPaneData.get(), L"Voxa_CategoryData", 2},
      {ID_CATEGORY_SETTINGS, m_pPaneSettings.get(), L"Voxa_GUILayoutToolbox", 1},
  };
  CImageList stripLarge;
  CImageList stripSmall;
  if (!IsThemeLoaded()) {
    LoadBitmapImageList(stripLarge, IDB_CATEGORIES_LARGE, 24, RGB(255, 0, 255), 4, 1);
    LoadBitmapImageList(stripSmall, IDB_CATEGORIES_SMALL, 16, RGB(255, 0, 255), 4, 1);
  }
  for (const Category& category : categories) {
    CXTPShortcutBarItem* pItem = m_pShortcutBar->AddItem(category.nID, category.pPane);
    if (!pItem) return FALSE;
    CXTPShortcutBarIcon icon;
    if (IsThemeLoaded()) {
      icon.normal = LoadThemeIcon(category.pszIcon, 32).pixmap(32, 32).toImage();
      icon.small = LoadThemeIcon(category.pszIcon, 16).pixmap(16, 16).toImage();
    } else {
      icon.normal = stripLarge.GetImage(category.nStripIndex);
      icon.small = stripSmall.GetImage(category.nStripIndex);
    }
    // One size is enough to set the icon. If neither image could be loaded, the item is left with
    // its caption alone.
    if (!icon.normal.isNull() || !icon.small.isNull()) pItem->SetIcon(std::move(icon));
  }
  // The categories' captions only: the panes' windows keep the program's font.
  QFont itemFont = m_pShortcutBar->GetWidget()->font();
  itemFont.setPixelSize(14);
  m_pShortcutBar->GetPaintManager()->m_fntText = itemFont;
  m_pShortcutBar->SetItemSize(32);
  // Selected directly and not through SelectCategory: no category is being left, so there is no
  // tool mode to change.
  m_pShortcutBar->SelectItem(m_pShortcutBar->FindItem(ID_CATEGORY_MAIN));
  return TRUE;
}

// --- registered messages -----------------------------------------------------------------------

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  static const plat::ui::MessageMap<CMainFrame> map{
      {WMU_ENABLE_FEATURES, &CMainFrame::OnEnableFeatures},
      {WMU_IDENTIFY_Sellan, &CMainFrame::OnIdentifySellan},
      {WMU_QUERY_VIEW_STATE, &CMainFrame::OnQueryViewState},
      {WMU_SHOW_PANEL, &CMainFrame::OnShowPanel},
      {WMU_SHOW_WINDOW_EX, &CMainFrame::OnShowWindowEx},
      {WMU_UPDATE, &CMainFrame::OnUpdateAllViews},
      {WMU_UPDATE_GALLERY, &CMainFrame::OnUpdateGallery},
      {WMU_UPDATE_HISTOGRAM, &CMainFrame::OnUpdateHistogram},
  };
  // The frame's registered messages are tried first. What neither this map nor the command test
  // below takes goes on to the base class.
  if (LRESULT result = 0; map.Dispatch(*this, message, wParam, lParam, result)) return result;
  // A command the panels send (no control window): the frame's command routing takes it.
  if (message == WM_COMMAND && lParam == 0) {
    // The low word holds the command's ID. The sender gets 0 whether or not anything handled the
    // command, so it cannot learn the outcome from the result.
    OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr);
    return 0;
  }
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

// Without a frame document nothing is changed, yet the answer is still 1. Otherwise the feature
// mask is stored first and the views are updated last, so their controls see both the new mask and
// a corrected tool mode.
LRESULT CMainFrame::OnEnableFeatures(WPARAM, LPARAM lParam) {
  IMainFrameDocument* pDoc = GetFrameDocument();
  if (!pDoc) return 1;
  const DWORD dwFeatures = static_cast<DWORD>(lParam);
  SetEnabledFeatures(dwFeatures);
  if ((dwFeatures & FEATURE_RECONSTRUCTION) == 0) {
    if (m_pShortcutBar) m_pShortcutBar->RemoveItem(ID_CATEGORY_RECONSTRUCTION);
    // The mode must not outlive its feature: with the category gone, the user would have no pane
    // left that belongs to it.
    if (pDoc->GetToolMode() == kToolModeReconstruction) pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
  }
  if (m_pPaneMain && m_pPaneMain->GetWidget()) m_pPaneMain->EnableFeatures(dwFeatures);
  UpdateViews(kHintUpdateControls);
  return 1;
}

// Answers with the message's own number. A window that does not know the message normally returns
// 0, so the sender can recognise this frame by the reply.
LRESULT CMainFrame::OnIdentifySellan(WPARAM, LPARAM) { return WMU_IDENTIFY_Sellan; }

// wParam selects what is asked. 4 is answered from the grayscale histogram pane alone; 0, 2 and 3
// are passed on as view numbers to the tab view; anything else, 1 included, gives 0. If the active
// view is not the tab view, the views count as hidden.
LRESULT CMainFrame::OnQueryViewState(WPARAM wParam, LPARAM) {
  switch (wParam) {
    case 4:
      return m_paneManager.IsPaneClosed(ID_PANE_HISTOGRAM_GRAY) || m_paneManager.IsPaneHidden(ID_PANE_HISTOGRAM_GRAY)
                 ? kViewHidden
                 : kViewShown;
    case 0:
    case 2:
    case 3: {
      auto* pTabView = dynamic_cast<CMainTabView*>(GetActiveView());
      if (!pTabView || pTabView->IsSLNRViewHidden(static_cast<int>(wParam))) return kViewHidden;
      return kViewShown;
    }
    default:
      return 0;
  }
}

// Returns 1 when the category was found and selected, 2 when the bar has no such item, for example
// because its feature was switched off.
LRESULT CMainFrame::OnShowPanel(WPARAM wParam, LPARAM) {
  CXTPShortcutBarItem* pItem = m_pShortcutBar ? m_pShortcutBar->FindItem(static_cast<int>(wParam)) : nullptr;
  if (!pItem) return 2;
  SelectCategory(pItem);
  return 1;
}

LRESULT CMainFrame::OnShowWindowEx(WPARAM wParam, LPARAM) {
  // wParam is the window to move into; 0 takes the frame out of its host again.
  ShowWindowEx(reinterpret_cast<HWND>(wParam));
  return 1;
}

LRESULT CMainFrame::OnUpdateAllViews(WPARAM wParam, LPARAM lParam) {
  // wParam travels as the views' hint object. It must be 0 or a pointer to a CObject that is valid
  // in this process, because the views receive it as such.
  if (CDocument* pDoc = GetActiveDocument()) pDoc->UpdateAllViews(nullptr, lParam, reinterpret_cast<CObject*>(wParam));
  return 1;
}

LRESULT CMainFrame::OnUpdateHistogram(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel, L"CMainFrame::OnUpdateHistogram(wpParam = %d, lpDensityConversionPtr = %d)",
                 static_cast<int>(wParam), static_cast<int>(lParam));
  if (IMainFrameDocument* pDoc = GetFrameDocument()) {
    pDoc->UpdateViewsForObject(nullptr);
    pDoc->NotifyImageFilterViews(wParam != 0);
    // GetFrameDocument is a cast of the active document, so inside this branch GetActiveDocument
    // cannot be null.
    GetActiveDocument()->SetModifiedFlag(TRUE);
  }
  return 1;
}

// --- panes and categories -------------------------------------------------------------------------

void CMainFrame::AttachCategoryViews(CDocument* pDoc) {
  if (!pDoc) return;
  // The category panes' views join the document and have their initial update once.
  for (const CQVXKShortcutBarPane* pCategory : {static_cast<CQVXKShortcutBarPane*>(m_pPaneMain.get()),
                                                static_cast<CQVXKShortcutBarPane*>(m_pPaneSettings.get()),
                                                static_cast<CQVXKShortcutBarPane*>(m_pPaneData.get())}) {
    // The casts in the list above keep a null pointer null, so a pane that was not made is simply
    // passed over.
    if (!pCategory) continue;
    for (const std::unique_ptr<CWnd>& pWnd : pCategory->GetPaneViews())
      if (auto* pView = dynamic_cast<CView*>(pWnd.get()); pView && !pView->GetDocument()) {
        pDoc->AddView(pView);
        pView->OnInitialUpdate();
      }
  }
}

// A state change merely refreshes the controls. A show request fills the pane the first time and
// sets its minimum size; later ones find the content and return early. The result is 1 for a show
// request that was dealt with and 0 for everything else.
LRESULT CMainFrame::OnDockingPaneNotify(WPARAM nCode, CXTPDockingPane* pPane) {
  if (!pPane) return 0;
  if (nCode == kDockingPaneStateChanged) {
    if (pPane->GetChild()) UpdateViews(kHintUpdateControls);
    return 0;
  }
  if (nCode != kDockingPaneShowWindow) return 0;
  CDocument* pDoc = GetActiveDocument();
  // Runs at each showing of the tools pane, because the pane can appear before there is a
  // document. AttachCategoryViews skips views that already have one, so repeating it does no harm.
  if (pPane->GetID() == ID_PANE_TOOLS) AttachCategoryViews(pDoc);
  if (CWnd* pChild = pPane->GetChild()) {
    // A view made before the frame had its document joins it now, with its initial update.
    if (auto* pView = dynamic_cast<CView*>(pChild); pView && pDoc && !pView->GetDocument()) {
      pDoc->AddView(pView);
      pView->OnInitialUpdate();
    }
    UpdateViews(kHintUpdateControls);
    return 1;
  }
  const UINT nID = pPane->GetID();
  if (nID == ID_PANE_TOOLS) {
    if (m_pShortcutBar) {
      pPane->Attach(m_pShortcutBar.get());
      m_pShortcutBar->ShowWindow(SW_SHOW);
    }
  } else {
    for (size_t i = 0; i < std::size(kPaneViews); ++i) {
      if (kPaneViews[i].nPaneID != nID) continue;
      CViewClassFactory factory;
      std::unique_ptr<CWnd> pView(factory.CreateView(kPaneViews[i].pszClass));
      // On failure the pane stays empty and just gets its minimum size. As GetChild is still null
      // then, the next show request tries again.
      if (!pView || !pView->Create(pPane->GetSite(), RECT{0, 0, 0, 0}, nID, true)) break;
      if (auto* pDocView = dynamic_cast<CView*>(pView.get()); pDocView && pDoc) {
        pDoc->AddView(pDocView);
        pDocView->OnInitialUpdate();
      }
      pPane->Attach(pView.get());
      // The pane was given a plain pointer; ownership stays with the frame, in the slot with the
      // same index as the table row.
      m_paneViews[i] = std::move(pView);
    }
  }
  CSize minimum(0, 0);
  switch (nID) {
    case ID_PANE_HISTOGRAM_GRAY:
    case ID_PANE_HISTOGRAM_COLOR:
      // The sizes are in dialog units, so the minimum grows with the font of the view just
      // attached. The tools and presets panes use plain pixels instead.
      minimum = DialogUnitsToPixels(pPane->GetChild(), 272, 105);
      break;
    case ID_PANE_IMAGE_PROFILE:
      minimum = DialogUnitsToPixels(pPane->GetChild(), 177, 105);
      break;
    case ID_PANE_HISTOGRAM_PRESETS:
      minimum = CSize(1, 1);
      break;
    case ID_PANE_TOOLS:
      // Wider where the panels' names, values and headers need it.
      minimum = CSize(std::max(315, m_pShortcutBar ? m_pShortcutBar->GetNeededWidth() : 0), 315);
      break;
    default:
      break;
  }
  pPane->SetMinTrackSize(minimum);
  return 1;
}

// Must run before the bar changes its selection, as it compares the item being entered with the
// one still selected. Entering Reconstruction switches the tool mode if the feature is on and the
// document has such data. Leaving it, say from Reconstruction to Main, returns to the select mode.
// Moves between other categories leave the mode alone.
LRESULT CMainFrame::OnShortcutBarNotify(WPARAM nCode, CXTPShortcutBarItem* pItem) {
  if (nCode != 1) return 0;
  IMainFrameDocument* pDoc = GetFrameDocument();
  if (!pDoc) return 1;
  UpdateViews(kHintUpdateControls);
  const CXTPShortcutBarItem* pSelected = m_pShortcutBar ? m_pShortcutBar->GetSelectedItem() : nullptr;
  if (pItem && pItem->GetID() == static_cast<int>(ID_CATEGORY_RECONSTRUCTION) &&
      (GetEnabledFeatures() & FEATURE_RECONSTRUCTION) && pDoc->HasReconstructionData()) {
    pDoc->SetToolMode(kToolModeReconstruction, 0);
  } else if (pSelected && pSelected->GetID() == static_cast<int>(ID_CATEGORY_RECONSTRUCTION)) {
    pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
  }
  return 1;
}

bool CMainFrame::SelectCategory(CXTPShortcutBarItem* pItem) {
  if (!m_pShortcutBar || !pItem) return false;
  // The notice comes first and the selection second, the same order as for a click. Choosing the
  // selected category again sends no notice, so it does not disturb the tool mode.
  if (pItem != m_pShortcutBar->GetSelectedItem()) OnShortcutBarNotify(1, pItem);
  m_pShortcutBar->SelectItem(pItem);
  return true;
}

// One pane of the group that is neither closed nor hidden is enough.
BOOL CMainFrame::IsHistogramVisible() const {
  for (UINT nID : kHistogramPanes)
    if (!m_paneManager.IsPaneClosed(nID) && !m_paneManager.IsPaneHidden(nID)) return TRUE;
  return FALSE;
}

void CMainFrame::SetHistogramVisible(BOOL bVisible) {
  CSmartLog_ log(m_iLogChannel, L"pa9s| CMainFrame::SetHistogramVisible(bVisible = %d)", bVisible);
  // Comparing with FALSE on both sides turns any non-zero value into plain true, so a bVisible of
  // 5 matches a result of 1. Nothing is updated or written when the state is already as asked.
  if ((bVisible != FALSE) == (IsHistogramVisible() != FALSE)) return;
  if (bVisible) {
    for (UINT nID : kHistogramPanes) m_paneManager.ShowPane(nID, FALSE);
    if (!m_paneManager.GetPaneList().empty()) m_paneManager.ShowPane(m_paneManager.GetPaneList().front().get(), TRUE);
  } else {
    for (UINT nID : kHistogramPanes) m_paneManager.ClosePane(nID);
  }
  UpdateViews(kHintUpdateControls);
  CRegistryEx user(HKEY_CURRENT_USER, kGuiStateKey);
  // The default is a value that is neither 0 nor 1 and so marks a missing entry. The state is
  // written only over an existing 0 or 1: with no entry, the read gives 0x7FFFFFFF and nothing is
  // stored.
  const int iStored = user.ReadInt(L"iHistogramVisible", 0x7FFFFFFF);
  if (iStored == 0 || iStored == 1) {
    CRegistryEx writer(HKEY_CURRENT_USER, kGuiStateKey, 1);
    writer.WriteInt(L"iHistogramVisible", bVisible ? 1 : 0);
  }
}

// --- embedding ----------------------------------------------------------------------------------

void CMainFrame::FitToHost() {
  if (!m_pHost || !GetWidget()) return;
  const QSize size = m_pHost->GetSize();
  // The position is relative to the host, so 0, 0 is its top left corner and the frame covers it
  // fully.
  MoveWindow(RECT{0, 0, size.width(), size.height()}, FALSE);
}

// Handles three cases. The present host given again just refits the frame; a new host takes it
// over; a null handle, or a window that cannot hold it, makes the frame a top-level window,
// leaving the present host if there is one. FALSE comes back early only when the frame has no
// window.
BOOL CMainFrame::ShowWindowEx(HWND hwndParent) {
  CSmartLog_ log(m_iLogChannel, L"tW4l| CMainFrame::ShowWindowEx()");
  QWidget* pFrameWidget = GetWidget();
  if (!pFrameWidget) return FALSE;
  if (hwndParent && hwndParent == m_hwndParent) {
    FitToHost();
    return 1;
  }
  std::unique_ptr<plat::ui::CHostWindow> pHost;
  if (hwndParent) {
    // A window that cannot hold the frame (gone meanwhile, the frame itself or inside it) leaves
    // the frame a window of its own.
    pHost = plat::ui::CHostWindow::Open(hwndParent, pFrameWidget);
    if (!pHost) log.PrintfToWide("The window cannot hold the frame: the frame stays a window of its own.");
  }
  int nShowCmd = SW_SHOW;
  if (pHost) {
    // Noted before m_hwndParent changes. When the frame moves from one host straight to another,
    // its status bar is already hidden, and reading its state again would lose what it was before
    // the first host.
    const bool bEmbedded = m_hwndParent != nullptr;
    m_pHost.reset();  // the host before lets the frame go
    m_hwndParent = hwndParent;
    m_pHost = std::move(pHost);
    // Both callbacks are set before Hold, so they are in place when the host takes the frame.
    m_pHost->SetOnResized([this] { FitToHost(); });
    m_pHost->SetOnGone([this] { OnHostWindowGone(); });
    m_pHost->Hold();  // a child window has no caption
    if (m_pCommandBars) {
      m_pCommandBars->HideCommand(ID_APP_EXIT_FRAME);
      m_pCommandBars->HideCommand(IDW_STATUS_BAR);
    }
    // The bar's own state: a hidden frame shows none of its bars.
    if (!bEmbedded) m_bStatusBarBeforeHost = m_wndStatusBar.GetWidget() && !m_wndStatusBar.GetWidget()->isHidden();
    if (m_wndStatusBar.IsWindowVisible()) m_wndStatusBar.ShowWindow(FALSE);
    FitToHost();
    nShowCmd = SW_HIDE;  // shown again at once: OnWindowPosChanged
  } else {
    // Leaving the host: a top-level window again.
    if (m_hwndParent) {
      m_hwndParent = nullptr;
      m_pHost.reset();
      if (m_pCommandBars) {
        m_pCommandBars->HideCommand(ID_APP_EXIT_FRAME, FALSE);
        m_pCommandBars->HideCommand(IDW_STATUS_BAR, FALSE);
      }
      // Brings the status bar back only if it was showing before the frame first went into a host.
      m_wndStatusBar.ShowWindow(m_bStatusBarBeforeHost ? TRUE : FALSE);
    }
    WindowPlacement placement;
    if (ReadPlacement(placement)) {
      nShowCmd = static_cast<int>(placement.showCmd);
      const auto& rc = placement.rcNormal;
      // A rectangle without width or height, such as the all-zero default, is ignored and the
      // window keeps its present place. The stored show command is used in either case.
      if (rc[2] > rc[0] && rc[3] > rc[1])
        MoveWindow(RECT{rc[0], rc[1], rc[2], rc[3]});
    }
    log.PrintfToWide("m_hwndParent == NULL");
  }
  // Tests the state set above, not the argument: a frame that was refused by the window it was
  // offered keeps its menu bar.
  if (m_pCommandBars) m_pCommandBars->SetMenuBarVisible(m_hwndParent == nullptr);
  if (m_pShortcutBar && m_pShortcutBar->GetWidget()) m_pShortcutBar->GetWidget()->updateGeometry();
  return ShowWindow(nShowCmd);
}

// While a host holds the frame, the position in lpwndpos is overwritten with the host's full area.
// Without a host, or once it is gone, the values are left as they came.
void CMainFrame::OnWindowPosChanged(WINDOWPOS* lpwndpos) {
  CSmartLog_ log(m_iLogChannel, L"tW5l| CMainFrame::OnWindowPosChanged()");
  log.PrintfToWide("TvON| lpwndpos(%d, %d, w:%d, H:%d)", lpwndpos->x, lpwndpos->y, lpwndpos->cx, lpwndpos->cy);
  if (!m_pHost || m_pHost->IsGone()) return;
  const QSize host = m_pHost->GetSize();
  log.PrintfToWide("Uc9m| rectParent(%d, %d, %d, %d, w:%d, H:%d)", 0, 0, host.width(), host.height(), host.width(),
                   host.height());
  lpwndpos->x = 0;
  lpwndpos->y = 0;
  lpwndpos->cx = host.width();
  lpwndpos->cy = host.height();
  log.PrintfToWide("Flags: 0x%X", lpwndpos->flags);
  // Shown normally once the hide has run its course (a show inside it would be undone).
  if (!IsWindowVisible())
    QTimer::singleShot(0, GetWidget(), [this] {
      // Checked again because this runs from the event loop, when the host may have gone or the
      // frame may be visible already. With the frame's widget as context, Qt drops the call if the
      // widget is destroyed first.
      if (m_pHost && !m_pHost->IsGone() && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    });
}

void CMainFrame::OnHostWindowGone() {
  CSmartLog_ log(m_iLogChannel, L"CMainFrame::OnHostWindowGone()");
  // As when the host ends: the link ends, and the frame is a window of its own again with the
  // document as it was.
  ShowWindowEx(nullptr);
  if (IMainFrameDocument* pDoc = GetFrameDocument())
    if (IFrameHostLink* pLink = pDoc->GetHostLink()) pLink->EndWithHostWindow();
}

// --- closing ------------------------------------------------------------------------------------

void CMainFrame::OnClose() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("Brae| CMainFrame::OnClose()");
  CloseFrame();
}

BOOL CMainFrame::OnEndSession(BOOL bEnding) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("CMainFrame::OnEndSession(BOOL bEnding = %d)", bEnding);
  // When the session is not ending after all, nothing is closed or saved. Otherwise the answer is
  // FALSE if the document refused to close.
  if (!bEnding || !GetWidget()) return TRUE;
  return CloseFrame() ? TRUE : FALSE;
}

// The files are opened one after another in the order of the drop, each through the application,
// as a document opened by path would be.
void CMainFrame::OnDropFiles(const std::vector<std::wstring>& paths) {
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return;
  if (QWidget* pWidget = GetWidget()) pWidget->activateWindow();
  for (const std::wstring& path : paths) pApp->OpenDocumentFile(path.c_str());
}

// Returns false if the document declines in SaveModified. That question comes first because it is
// the one place where closing can still be called off: after it the engine and the host link are
// shut down and the contents deleted.
bool CMainFrame::CloseFrame() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  CDocument* pDocument = GetActiveDocument();
  IMainFrameDocument* pDoc = GetFrameDocument();
  if (pDoc) {
    if (!pDoc->SaveModified()) return false;
    if (IFrameEngineProxy* pEngine = pDoc->GetEngineProxy()) pEngine->Shutdown();
    if (IFrameHostLink* pHost = pDoc->GetHostLink()) pHost->Shutdown();
    log.PrintfToWide("zpRX| KWELs Closed.");
    pDoc->DeleteContents();
  }
  if (pDocument) pDocument->UpdateAllViews(nullptr, kHintClosing, nullptr);
  // Reads the size, position and bars from the live window, so it has to come before the base
  // class closes the frame.
  SaveFrameState();
  CFrameWnd::OnClose();
  return true;
}

void CMainFrame::SaveFrameState() {
  if (!m_bCreated || !GetWidget()) return;
  // Inside a host the frame's geometry is the host's, so it is not stored and the last placement
  // as a window of its own stays valid.
  if (m_hwndParent == nullptr) {
    WindowPlacement placement;
    const QRect normal =
        GetWidget()->normalGeometry().isValid() ? GetWidget()->normalGeometry() : GetWidget()->geometry();
    // A minimised window that is not also maximised is stored as normal, so the frame does not
    // come back minimised.
    placement.showCmd = GetWidget()->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement.rcNormal[0] = normal.left();
    placement.rcNormal[1] = normal.top();
    // Windows rectangles exclude their right and bottom edges, while QRect::right() is one less
    // than left plus width. For left 100 and width 800 this stores 900, where right() would give
    // 899 and the window would shrink by a pixel at each restart.
    placement.rcNormal[2] = normal.left() + normal.width();
    placement.rcNormal[3] = normal.top() + normal.height();
    WritePlacement(placement);
  }
  if (m_pCommandBars) m_pCommandBars->SaveCommandBars(std::wstring(kProfileKey) + L"\\CommandBarsMain");
  const std::wstring strVersion = GetFileVersionText(GetProgramPath());
  // The counterpart of the version test in OnCreate: it marks the bar layout saved just above as
  // belonging to this program version.
  if (!strVersion.empty()) CRegistryEx(HKEY_CURRENT_USER, kSettingsKey, 1).WriteStringValue(L"strVersion", strVersion);
}

// --- command routing ----------------------------------------------------------------------------

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (CWnd* pFocus = CWnd::GetFocus()) {
    // When the frame itself has the focus, the base class is called directly, since calling
    // OnCmdMsg on the frame would come back here without end.
    if (pFocus == this ? CFrameWnd::OnCmdMsg(nID, nCode, pExtra) : pFocus->OnCmdMsg(nID, nCode, pExtra)) return TRUE;
  }
  if (IsFocusedViewCommand(nID)) {
    const CCommandViewFocus::Target target =
        m_commandViewFocus.Find(GetActiveView() ? GetActiveView()->GetWidget() : nullptr);
    if (target.pView && target.pView->OnCmdMsg(nID, nCode, pExtra)) return TRUE;
    // The search ends here for a view that did not take the command, and for focus in a pane.
    // Going on would let another view react, for instance turn its images when an arrow key was
    // meant for a list.
    if (target.pView || target.bPaneFocus) return CFrameWnd::OnCmdMsg(nID, nCode, pExtra);
  }
  if (CDocument* pDoc = GetActiveDocument()) {
    // A copy: a command may add or remove views.
    const std::vector<plat::ui::IDocumentView*> views = pDoc->GetViews();
    for (plat::ui::IDocumentView* pDocView : views) {
      auto* pView = dynamic_cast<CView*>(pDocView);
      // The null view is passed over, and so is anything in the document's list that is not a
      // CView.
      if (!pView || pView->IsKindOf(RUNTIME_CLASS(CNullView))) continue;
      CWnd* pParent = pView->GetParent();
      auto* pParentFrame = dynamic_cast<CFrameWnd*>(pParent);
      // A view may sit in a frame window of its own. That frame is asked before the view, and the
      // main frame is excluded because this call would otherwise enter itself again.
      if (pParentFrame && pParentFrame != this && pParentFrame->IsWindowVisible() &&
          pParentFrame->OnCmdMsg(nID, nCode, pExtra))
        return TRUE;
      // Hidden views get no commands, and visible ones only if they are the tab view or an image
      // view. The first to handle the command ends the search, so the order of the document's list
      // decides between several.
      if (pView->IsWindowVisible() && IsRoutedView(pView) && pView->OnCmdMsg(nID, nCode, pExtra)) return TRUE;
    }
  }
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra);
}
