// CMainFrame: the main viewer's single top-level window, the frame of the document template (view
// CMainTabView). It owns the menu bar and tool bars (menu 487, accelerators 128) with their
// galleries and colour popups, the status bar (panes 0 and 255), the docking panes 184, 582, 583,
// 600 (one tab group at the bottom) and 445 (the "Tools" pane with the shortcut bar, on the right),
// and answers the registered messages of the host link and the other windows.
// - The document is reached as IMainFrameDocument (MainFrameDocument.h); without one the steps that
//   need it are left out. The feature set is FeatureSet.h's.
// - Commands route: the focus window, the visible views of the document (CNullView skipped; a
//   view's own routing only for the tab view and image-window views), then the frame's own table
//   and the application. The key, selection and copy commands reach only the image view that holds
//   the focus or held it last (CommandViewFocus.h), none while a pane's widget holds the focus.
// - Embedding: the host window is named by its handle, a window of this process or another
//   program's window on the display (plat::ui::CHostWindow). While embedded the frame sits at (0, 0)
//   with the host's size, follows the host's size and is always shown; when the host window goes,
//   the frame is a window of its own again and the host link ends, as when the host ends.
// - At close, after the document agreed, the frame saves "Window Position", the command-bar layout
//   "CommandBarsMain" and strVersion, so that the next start restores them.
// User-interface thread only.
#pragma once
#include <QPointer>
#include <QToolBar>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/FrameWnd.h"
#include "platform/ui/widgets/HostWindow.h"
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/DockingPaneManager.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/ShortcutBar.h"
#include "platform/uikit/StatusBar.h"
#include "viewer/shell/CommandViewFocus.h"
#include "viewer/shell/MainFrameDocument.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/shell/SyncCommands.h"

class CShortcutPaneMain;
class CShortcutPaneSettings;
class CShortcutPaneData;
class CShortcutPaneReconstruction;
class CCmdUI;
class CMainFrame;

// The frame's shortcut bar: a click on another category asks the frame first.
class CMainShortcutBar : public CXTPShortcutBar {
 public:
  explicit CMainShortcutBar(CMainFrame* pFrame) : m_pFrame(pFrame) {}
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  CMainFrame* m_pFrame;
};

// Ids of the frame's panes, categories, bars and commands.
enum : UINT {
  IDR_MAINFRAME_ACCEL = 128,
  IDR_MAINFRAME_MENU = 487,
  ID_PANE_HISTOGRAM_GRAY = 184,
  ID_PANE_HISTOGRAM_COLOR = 582,
  ID_PANE_HISTOGRAM_PRESETS = 583,
  ID_PANE_IMAGE_PROFILE = 600,
  ID_PANE_TOOLS = 445,
  ID_CATEGORY_MAIN = 266,
  ID_CATEGORY_SETTINGS = 305,
  ID_CATEGORY_DATA = 431,
  ID_CATEGORY_RECONSTRUCTION = 316,
  IDB_CATEGORIES_SMALL = 477,
  IDB_CATEGORIES_LARGE = 478,
  IDC_SHORTCUT_BAR = 446,
  IDW_STATUS_BAR = 59393,
  IDS_MENU_BAR = 372,
  IDS_MAINFRAME_TITLE = 240,
  ID_INDICATOR_SELECTED = 255,
  ID_GALLERY_ANNOTATION_TOOLS = 2000,
  ID_GALLERY_CUT = 33293,
  ID_GALLERY_ORIENTATION = 33363,
  ID_GALLERY_DATASET = 33618,
  ID_GALLERY_IMPLANT_FAVOURITES = 33643,
  ID_GALLERY_SNAPSHOT = 33655,
  ID_VIEW_CURSORS = 32775,
  ID_VIEW_HISTOGRAM = 33018,
  ID_VIEW_TOOLS = 33344,
  ID_VIEW_CUSTOMIZE = 35001,
  ID_HELP_FILE = 245,
  ID_SAVE_STATE = 368,
  ID_ALT_F4 = 33301,
  ID_FILE_OPEN_FOLDER = 57601,
  ID_FILE_SAVE_PROMPT = 57603,
  ID_FILE_QUICK_SAVE = 33731,
  ID_FILE_PRINT_STATE = 33089,
  ID_APP_EXIT_FRAME = 57665,
  ID_POSITION_X = 33024,
  ID_POSITION_Y = 33025,
  ID_POSITION_Z = 176,
};

// What the program hands the frame at start: the settings read once per process and the filter
// library's presence (the Filters item of the main pane).
struct MainFrameProgramContext {
  bool bAllowChangeRootFolder = false;
  int iMaxCustomMenuItems = 15;
  const IFilterLibraryInfo* pFilterLibrary = nullptr;  // null: no filter library
};

class CMainFrame : public CFrameWnd, public ICommandBarsFrame, public ISyncCommandsFrame {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  // The tool mode of reconstruction.
  static constexpr int kToolModeReconstruction = 8;
  // The SLNR arch curve's key.
  static constexpr const wchar_t* kSlnrCurveKey = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

  // Frames made afterwards take it; until a program sets it, the defaults hold.
  static void SetProgramContext(const MainFrameProgramContext& context);
  static const MainFrameProgramContext& GetProgramContext();

  int OnCreate() override;
  void OnClose() override;
  // The desktop session is ending (the program connects the session manager's commit-data
  // request): with bEnding the frame saves and closes as OnClose does; FALSE when the document
  // refused, so that the logout is cancelled.
  BOOL OnEndSession(BOOL bEnding);
  // Files dropped on the frame: each local path goes to the application's OpenDocumentFile, as
  // the framework opens dropped files.
  void OnDropFiles(const std::vector<std::wstring>& paths);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  // Registered messages.
  LRESULT OnEnableFeatures(WPARAM wParam, LPARAM lParam);
  LRESULT OnIdentifySellan(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryViewState(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowPanel(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowWindowEx(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateAllViews(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateGallery(WPARAM wParam, LPARAM lParam);
  // The tool galleries select the item of the current tool, after their update rules ran.
  void UpdateGallerySelections();
  LRESULT OnUpdateHistogram(WPARAM wParam, LPARAM lParam);

  // Kit notifications.
  LRESULT OnDockingPaneNotify(WPARAM nCode, CXTPDockingPane* pPane);
  // Code 1: the category is about to be selected.
  LRESULT OnShortcutBarNotify(WPARAM nCode, CXTPShortcutBarItem* pItem);
  // The control of a command that the command bars are about to place; true when made.
  bool OnCreateControl(XTPCreateControl& create);
  void OnGalleryDataset(CXTPControlGallery* pGallery, CXTPControlGalleryItem* pItem);
  // A gallery control over the implant favourites, rebuilt from the document's favourites when
  // they were emptied since it was last shown; the caller owns it.
  CXTPControlGallery* CreateImplantFavouritesGallery();
  // A data-set gallery (33618) over the frame's items, as the menu bar shows it; a click opens the
  // item's data set. Owned by the caller.
  CXTPControlGallery* CreateDatasetGallery();

  void SetHistogramVisible(BOOL bVisible);
  BOOL IsHistogramVisible() const;
  // The previous visibility, or 1 when only refitted to the host window.
  BOOL ShowWindowEx(HWND hwndParent);
  // While embedded: the place (0, 0) and the host's size, and shown.
  void OnWindowPosChanged(WINDOWPOS* lpwndpos) override;

  // Commands (12.115).
  void OnViewCursors();
  void OnUpdateViewCursors(CCmdUI* pCmdUI);
  void OnViewHistogram();
  void OnUpdateViewHistogram(CCmdUI* pCmdUI);
  void OnViewTools();
  void OnUpdateViewTools(CCmdUI* pCmdUI);
  void OnCustomize();
  void OnHelp();
  void OnUpdateHelp(CCmdUI* pCmdUI);
  void OnSaveState();
  void OnAltF4();
  void OnViewStatusBar();
  void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
  void OnUpdateOpenFolder(CCmdUI* pCmdUI);
  void OnUpdatePositionX(CCmdUI* pCmdUI);
  void OnUpdatePositionY(CCmdUI* pCmdUI);
  void OnUpdatePositionZ(CCmdUI* pCmdUI);
  void OnUpdateSelectedCount(CCmdUI* pCmdUI);
  // The program's name with ".pdf", ".doc", ".docx" in turn, first two folders up, then beside it.
  std::wstring FindHelpFile() const;

  // Parts, for the tab view, the panes and tests.
  CXTPCommandBars* GetCommandBars() const override { return m_pCommandBars.get(); }
  void ShowSyncCommands(bool bSynchronised) override { ::ShowSyncCommands(m_pCommandBars.get(), bSynchronised); }
  CXTPDockingPaneManager* GetDockingPaneManager() { return &m_paneManager; }
  CXTPStatusBar* GetStatusBar() { return &m_wndStatusBar; }
  CMainShortcutBar* GetShortcutBar() const { return m_pShortcutBar.get(); }
  // The views of the Main, Settings and Data categories join the document (initial update once).
  void AttachCategoryViews(CDocument* pDoc);
  CShortcutPaneMain* GetMainPane() const { return m_pPaneMain.get(); }
  CXTPControlGalleryItems* GetGalleryItems(UINT nGalleryID) const;
  int GetMaxDatasetMenuItems() const { return m_iMaxDatasetMenuItems; }
  HWND GetHostWindow() const { return m_hwndParent; }
  // The pane's content window, or null before it first showed.
  CWnd* GetPaneView(UINT nPaneID) const;

  std::wstring m_strPositionX;
  std::wstring m_strPositionY;
  std::wstring m_strPositionZ;

 protected:
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // Steps of creation that can fail; a subclass may make them fail.
  virtual BOOL InitCommandBars();
  virtual BOOL CreateMenuBar();
  virtual BOOL CreateStatusBar();
  virtual CXTPDockingPane* CreateDockingPane(UINT nID, const CRect& rect, XTPDockingPaneDirection direction,
                                             CXTPDockingPane* pNeighbour);
  // The shortcut bar and its panes (client creation); FALSE fails creation.
  virtual BOOL OnCreateClient();
  // The program's file (the help file and the version are found from it).
  virtual std::wstring GetProgramPath() const;
  // Opens a file or folder with the shell; false when that failed.
  virtual bool ShellOpen(const std::wstring& strPath, bool bExplore);

 private:
  IMainFrameDocument* GetFrameDocument() const;
  // The hint that has the views update their controls.
  static constexpr LPARAM kHintUpdateControls = 0x8000;
  void UpdateViews(LPARAM lHint);
  void BuildFixedGalleries();
  void RegisterCommandIcons();
  void CreateAccelerators();
  bool SelectCategory(CXTPShortcutBarItem* pItem);
  void FitToHost();
  void OnHostWindowGone();
  void RefreshDatasetGalleries();
  // The items of the implant favourites again from the document, when they were emptied.
  void RebuildImplantFavourites();
  void SaveFrameState();
  // The closing sequence; false (nothing done) when the document refused to close.
  bool CloseFrame();
  friend class CMainShortcutBar;

  int m_iLogChannel = -1;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsAnnotationTools;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsCut;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsOrientation;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsDataset;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsImplantFavourites;
  std::shared_ptr<CXTPControlGalleryItems> m_pItemsSnapshot;
  CXTPStatusBar m_wndStatusBar;
  std::unique_ptr<CXTPCommandBars> m_pCommandBars;
  CXTPDockingPaneManager m_paneManager;
  HWND m_hwndParent = nullptr;
  std::unique_ptr<plat::ui::CHostWindow> m_pHost;
  bool m_bStatusBarBeforeHost = true;
  CCommandViewFocus m_commandViewFocus;  // the image view of the key, selection and copy commands
  int m_iMaxDatasetMenuItems = 15;
  int m_iMaxCustomMenuItems = 15;
  std::array<std::unique_ptr<CWnd>, 4> m_paneViews;
  std::unique_ptr<CMainShortcutBar> m_pShortcutBar;
  std::unique_ptr<CShortcutPaneMain> m_pPaneMain;
  std::unique_ptr<CShortcutPaneSettings> m_pPaneSettings;
  std::unique_ptr<CShortcutPaneData> m_pPaneData;
  std::unique_ptr<CShortcutPaneReconstruction> m_pPaneReconstruction;
  std::vector<QPointer<CXTPControlGallery>> m_datasetGalleries;
  bool m_bImplantFavouritesEmptied = true;  // rebuilt when next shown
  bool m_bCreated = false;
};
