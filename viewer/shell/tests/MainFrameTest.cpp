/*
 * Drives the main frame as its program would, through messages, commands, menu controls and mouse
 * clicks, and checks what it shows and what it asks of its surroundings. The document, engine,
 * host link and recording views are fakes that append to one event list, so a single comparison
 * covers both which calls were made and their order. The fixture creates a frame, attaches a view
 * to the document and destroys the frame before the document it talks to. Registry contents are
 * scoped to a test, while the enabled features, the page factory, the theme and the program
 * context are process-wide and have to be put back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QDialog>
#include <QListWidget>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "foundation/Registry/RegistryEx.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/ResourceArt.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainFrameMenus.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/NullView.h"
#include "viewer/shell/ShortcutPaneMain.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/shell/tests/ShellTestViews.h"

namespace {

namespace fs = std::filesystem;

// Written under both the machine and the user root by the tests of the dataset rows, where the
// user's value wins.
constexpr const wchar_t* kMfSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kMfGuiStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";

// What the fakes saw, in order.
using MfEvents = std::vector<std::string>;

// Spells a hint as the expectations below do: upper-case digits, no padding, so 0x8000 becomes
// "0x8000" and 0x18000000 becomes "0x18000000". The cast to unsigned keeps the format specifier
// matched to its argument; the longest result, "0x" with 16 digits and the terminator, takes 19 of
// the 32 characters.
std::string MfHex(LPARAM value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Holds a reference to the document's event list instead of a list of its own, so that an engine
// shutdown can be ordered against the host's shutdown and the document's calls.
class MfEngine : public IFrameEngineProxy {
 public:
  explicit MfEngine(MfEvents& events) : m_events(events) {}
  void Shutdown() override { m_events.push_back("engine shutdown"); }

 private:
  MfEvents& m_events;
};

// Logs the two ways a link can end under different texts: a shutdown when the frame closes, and
// the end of the host window, which the frame outlives. Tests tell the two apart by counting these
// texts.
class MfHostLink : public IFrameHostLink {
 public:
  explicit MfHostLink(MfEvents& events) : m_events(events) {}
  bool IsStandAlone() const override { return standAlone; }
  void Shutdown() override { m_events.push_back("host shutdown"); }
  void EndWithHostWindow() override { m_events.push_back("host window gone"); }
  // Flipped by the Alt+F4 test: with false the command leaves the frame's window alone, with true
  // it closes it.
  bool standAlone = true;

 private:
  MfEvents& m_events;
};

// A document that records what the frame asks of it.
class MfDocument : public CDocument, public IMainFrameDocument {
 public:
  // The answer comes from saveAnswer, so a test can play the user who cancels: FALSE has to stop
  // the close right after this event.
  BOOL SaveModified() override {
    events.push_back("save modified");
    return saveAnswer;
  }
  void DeleteContents() override { events.push_back("delete contents"); }
  IFrameEngineProxy* GetEngineProxy() override { return &engine; }
  IFrameHostLink* GetHostLink() override { return &host; }
  int GetToolMode() const override { return toolMode; }
  // Stores the mode before logging it, so a test may check either the field or the event. The
  // second argument is ignored.
  void SetToolMode(int nMode, int) override {
    toolMode = nMode;
    events.push_back("tool mode " + std::to_string(nMode));
  }
  bool HasReconstructionData() const override { return false; }
  int GetCursorFlags() const override { return cursorFlags; }
  void SetCursorFlags(int nFlags) override { cursorFlags = nFlags; }
  bool GetDeviceSettingsSwitch() const override { return deviceSwitch; }
  // Only whether an object came is kept; null is logged as "deselect all", which is the first
  // event expected of a histogram update.
  void UpdateViewsForObject(CObject* pObject) override {
    events.push_back(pObject ? "select object" : "deselect all");
  }
  void NotifyImageFilterViews(bool bAllViews) override {
    events.push_back(bAllViews ? "filters notify all" : "filters notify visible");
  }
  std::wstring GetVolumeFolder() const override { return L"/data/volume"; }
  std::wstring GetVolumeID() const override { return L"V01"; }
  BOOL LoadData(const std::wstring& folder, const std::wstring& volume, const std::wstring& status) override {
    events.push_back("load " + plat::ToUtf8(folder) + "|" + plat::ToUtf8(volume) + "|" + plat::ToUtf8(status));
    return TRUE;
  }
  // Hands out the scripted entries whatever folder and volume are asked for, and overwrites what
  // the caller had in the output. The arguments can be seen only in the event.
  void CollectDataSetEntries(const std::wstring& folder, const std::wstring& volume, DataSetEntries& out) override {
    events.push_back("collect " + plat::ToUtf8(folder) + "|" + plat::ToUtf8(volume));
    out = entries;
  }
  // Keeps the bare pointer for comparison with the frame's own gallery items. The document does
  // not own them, so the pointer is of use only while the frame lives.
  void SetSnapshotGalleryItems(CXTPControlGalleryItems* pItems) override { snapshotItems = pItems; }
  CrossSectionSelection GetCrossSectionSelection(const std::wstring& key) override {
    curveKey = key;
    return selection;
  }
  QWidget* CreateCustomMenuGallery(UINT) override { return nullptr; }
  std::vector<ImplantFavourite> GetImplantFavourites() override {
    events.push_back("favourites");
    return favourites;
  }
  bool OnColorSelected(UINT nSelectorID, COLORREF color) override {
    events.push_back("colour " + std::to_string(nSelectorID) + " " + std::to_string(color));
    return takesColor;
  }
  // Claims only handledCommand. With a non-null pExtra the command is claimed but not logged, so
  // the event list counts executions and not mere inquiries. Other commands, and update requests
  // for this one, go on to the base class.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nID == handledCommand && nCode == CN_COMMAND) {
      if (!pExtra) events.push_back("command " + std::to_string(nID));
      return TRUE;
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra);
  }

  // Declared before the engine and the host link, which keep references to it: members are
  // destroyed in reverse order, so the list outlives both. The recording views point to it as
  // well.
  MfEvents events;
  MfEngine engine{events};
  MfHostLink host{events};
  BOOL saveAnswer = TRUE;
  int toolMode = 1;
  // The cursors test toggles this: from 6 the command leaves 2, and from 2 or 0 it makes 6.
  int cursorFlags = 6;
  bool deviceSwitch = false;
  DataSetEntries entries;
  std::vector<ImplantFavourite> favourites;
  CXTPControlGalleryItems* snapshotItems = nullptr;
  CrossSectionSelection selection;
  std::wstring curveKey;
  // The one command the document answers itself. At 0 the commands used by the tests pass on to
  // the base class.
  UINT handledCommand = 0;
  // False makes the document decline a colour after logging it, which lets a test watch the frame
  // fall back to the selector as a plain command.
  bool takesColor = true;
};

// A view that records its updates into the document's events.
class MfRecordingView : public CView {
 public:
  explicit MfRecordingView(MfEvents* pEvents) : m_pEvents(pEvents) {}
  // Records the hint and whether an object came with it. The sender and the object's identity are
  // dropped, so expectations can be compared as text.
  void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override {
    m_pEvents->push_back("hint " + MfHex(lHint) + (pHint ? " with object" : ""));
  }

 private:
  MfEvents* m_pEvents;
};

// A view that handles one command. It is no image view: the frame asks it only as the focus.
class MfCommandView : public CView {
 public:
  MfCommandView(UINT nCommand, std::vector<std::string>* pHits, std::string tag)
      : m_nCommand(nCommand), m_pHits(pHits), m_tag(std::move(tag)) {}
  // Answers without asking the base class, so a hit can come only from this view having been asked
  // itself. As in the document, a non-null pExtra claims the command without recording a hit.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nID != m_nCommand || nCode != CN_COMMAND) return FALSE;
    if (!pExtra) m_pHits->push_back(m_tag);
    return TRUE;
  }

 private:
  UINT m_nCommand;
  std::vector<std::string>* m_pHits;
  std::string m_tag;
};

// A placeholder by type that would nevertheless take the command. Because its handler works, an
// empty hit list proves that the frame did not ask it, and not merely that it had nothing to say.
class MfPlaceholderView : public CNullView {
 public:
  MfPlaceholderView(UINT nCommand, std::vector<std::string>* pHits, std::string tag)
      : m_nCommand(nCommand), m_pHits(pHits), m_tag(std::move(tag)) {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nID != m_nCommand || nCode != CN_COMMAND) return FALSE;
    if (!pExtra) m_pHits->push_back(m_tag);
    return TRUE;
  }

 private:
  UINT m_nCommand;
  std::vector<std::string>* m_pHits;
  std::string m_tag;
};

// An SLNR page with chosen hidden areas.
class MfSellanPage : public shelltest::CTestView, public ISellanFramePage {
 public:
  MfSellanPage() : CTestView("CSellanFrame") {}
  // Hides area 2 alone, so the view state queries have to answer differently for areas of the same
  // page.
  BOOL IsViewHidden(int nView) const override { return nView == 2; }
};

class MfPageFactory : public IViewFactory {
 public:
  // Answers null for the SLNR page when withSellan is off, which gives a tab view without that
  // page. Any other class name gets a plain test view that remembers the name.
  CWnd* CreateView(const std::string& className) override {
    if (className == "CSellanFrame") return withSellan ? new MfSellanPage() : nullptr;
    return new shelltest::CTestView(className);
  }
  bool withSellan = true;
};

// The viewer's views the frame makes by class name in its shortcut and docking panes, as test views
// of those names; true when the class list holds each.
bool MfRegisterPaneViews() {
  using shelltest::CNamedView;
  // The array initialiser runs every registration before the results are looked at. A chain of &&
  // would stop at the first failure and leave the later names unregistered.
  const bool registered[] = {
      CNamedView<"CPanelSwitcherView">::Register(),  CNamedView<"CAnnotationToolsView">::Register(),
      CNamedView<"CSLNRLayoutView">::Register(),     CNamedView<"CXYZLayoutView">::Register(),
      CNamedView<"CAnnotationReportView">::Register(), CNamedView<"CMainFormView">::Register(),
      CNamedView<"CFileView">::Register(),           CNamedView<"COverlayView">::Register(),
      CNamedView<"CFiltersView">::Register(),        CNamedView<"CRavoSettingsView">::Register(),
      CNamedView<"CApplicationSettingsView">::Register(), CNamedView<"CDataView">::Register(),
      CNamedView<"CInformationView">::Register(),    CNamedView<"CHistogramGrayView">::Register(),
      CNamedView<"CHistogramColorView">::Register(), CNamedView<"CFilterPresetsView">::Register(),
      CNamedView<"CImageProfileView">::Register()};
  return std::all_of(std::begin(registered), std::end(registered), [](bool b) { return b; });
}

// A frame whose creation step fails when asked, and whose program path and shell are scripted.
class MfFrame : public CMainFrame {
 public:
  // The creation step that is to fail. The overrides below report failure without calling the base
  // class, so the step leaves nothing behind and the frame sees just the failed result.
  enum class Fail { None, CommandBars, MenuBar, StatusBar, PresetsPane, ToolsPane };
  Fail fail = Fail::None;
  std::wstring programPath = L"/nonexistent/bin/Voxa";
  std::vector<std::pair<std::wstring, bool>> opened;
  bool openSucceeds = true;

 protected:
  BOOL InitCommandBars() override { return fail == Fail::CommandBars ? FALSE : CMainFrame::InitCommandBars(); }
  BOOL CreateMenuBar() override { return fail == Fail::MenuBar ? FALSE : CMainFrame::CreateMenuBar(); }
  BOOL CreateStatusBar() override { return fail == Fail::StatusBar ? FALSE : CMainFrame::CreateStatusBar(); }
  // Fails for one chosen pane only. The others are really created, so the frame reaches the tools
  // pane with the histogram panes already in place.
  CXTPDockingPane* CreateDockingPane(UINT nID, const CRect& rect, XTPDockingPaneDirection direction,
                                     CXTPDockingPane* pNeighbour) override {
    if ((fail == Fail::PresetsPane && nID == ID_PANE_HISTOGRAM_PRESETS) ||
        (fail == Fail::ToolsPane && nID == ID_PANE_TOOLS))
      return nullptr;
    return CMainFrame::CreateDockingPane(nID, rect, direction, pNeighbour);
  }
  // Takes effect only once the frame is fully constructed: a virtual call made from the base
  // constructor resolves to the base version. A path that matters during creation must therefore
  // be set between construction and Create.
  std::wstring GetProgramPath() const override { return programPath; }
  // Logs each request, then lets openSucceeds decide for files only. Exploring a folder succeeds
  // regardless, so a failing file open leads to exactly one further request.
  bool ShellOpen(const std::wstring& path, bool bExplore) override {
    opened.emplace_back(path, bExplore);
    return bExplore || openSucceeds;
  }
};

class MainFrameFixture : public ::testing::Test {
 protected:
  // The Qt application comes first because no widget can exist without one. The features are set
  // here as well as in TearDown, so a case does not depend on what ran before it in the process.
  void SetUp() override {
    orvtest::QtApp();
    shelltest::LogText();
    ASSERT_TRUE(MfRegisterPaneViews());
    SetEnabledFeatures(FEATURE_ALL);
  }
  // The frame goes first, while the document, the recorder and the page factory it may refer to
  // are still alive. The theme is freed only after the frame that uses it is gone.
  void TearDown() override {
    frame.reset();
    SetEnabledFeatures(FEATURE_ALL);
    FreeThemeLibraries();  // the frames loaded the theme beside the program
  }
  // The frame with a recording view (or a tab view) as its active view on the document.
  void MakeFrame(bool bTabView = false) {
    // Creates the frame without showing it; cases that need focus or real clicks call ShowWindow
    // themselves. Replacing an earlier frame through this assignment builds the new one before the
    // old one dies, which is why loops and second frames reset it first.
    frame = std::make_unique<MfFrame>();
    ASSERT_TRUE(frame->Create(nullptr, RECT{0, 0, 1200, 800}, 0, false));
    std::unique_ptr<CView> pView;
    if (bTabView) {
      // The factory is a process-wide pointer to a fixture member. It has to be set before the tab
      // view is created and is cleared again right after, so that it cannot point into a fixture
      // that is gone.
      CMainTabView::SetPageFactory(&pages);
      pView = std::make_unique<CMainTabView>();
    } else {
      pView = std::make_unique<MfRecordingView>(&document.events);
    }
    // Taken before the move, since the frame becomes the view's owner and the document still needs
    // the pointer.
    CView* pRaw = pView.get();
    ASSERT_TRUE(frame->CreateView(std::move(pView), 0xE900));
    CMainTabView::SetPageFactory(nullptr);
    document.AddView(pRaw);
    // A tab view does not write to the event list, so the recorder joins it on the document to
    // catch the hints.
    if (bTabView) document.AddView(&recorder);
  }
  CXTPDockingPaneManager& Panes() { return *frame->GetDockingPaneManager(); }
  // Returns when the message has been handled, so the answer and the events it caused can be
  // checked on the next line without pumping.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return frame->SendMessage(message, wParam, lParam);
  }
  // Every update was the controls' refresh, and there was one.
  bool OnlyControlRefreshes() const {
    // The check for an empty list is needed because all_of is true for an empty range, which would
    // let a command that refreshed nothing pass.
    const std::vector<std::string> hints = Hints();
    return !hints.empty() &&
           std::all_of(hints.begin(), hints.end(), [](const std::string& h) { return h == "hint 0x8000"; });
  }
  std::vector<std::string> Hints() const {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start, so this picks the events beginning with
    // "hint " and keeps their order.
    for (const std::string& e : document.events)
      if (e.rfind("hint ", 0) == 0) out.push_back(e);
    return out;
  }

  // Declared first, so it is built before the other members and destroyed after them; registry
  // access of the frame stays inside its scope. A test may open another scope within this one to
  // start from empty keys again.
  orvtest::ScopedRegistry registry;
  MfDocument document;
  MfRecordingView recorder{&document.events};
  MfPageFactory pages;
  // Declared last, so that even without TearDown it would be destroyed before the document, the
  // recorder and the pages.
  std::unique_ptr<MfFrame> frame;
};

// --- creation -----------------------------------------------------------------------------------

TEST_F(MainFrameFixture, CreationBuildsPanesStatusBarTitleAndHidesTheFixedCommands) {
  // Written before the frame exists, so the value is there whenever creation reads it. The lists
  // of hidden commands below hold with it set to 1.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"bAllowChangeRootFolder", 1);
  MakeFrame();
  auto* pMain = qobject_cast<QMainWindow*>(frame->GetWidget());
  ASSERT_NE(pMain, nullptr);

  const std::vector<UINT> group = {184, 582, 583, 600};
  std::vector<UINT> ids;
  // The ids are compared as a sequence, so the tab order of the histogram group counts as well as
  // its members.
  for (CXTPDockingPane* pPane : Panes().GetTabGroup(Panes().FindPane(184))) ids.push_back(pPane->GetID());
  EXPECT_EQ(ids, group);
  ASSERT_NE(Panes().FindPane(445), nullptr);
  EXPECT_EQ(Panes().GetTabGroup(Panes().FindPane(445)).size(), 1u);
  EXPECT_NE(pMain->dockWidgetArea(Panes().FindPane(445)->GetDockWidget()),
            pMain->dockWidgetArea(Panes().FindPane(184)->GetDockWidget()));
  // Checks all panes, including those behind another tab of the group: being covered does not
  // count as closed.
  for (UINT nID : {184u, 582u, 583u, 600u, 445u}) EXPECT_FALSE(Panes().IsPaneClosed(nID)) << nID;
  EXPECT_EQ(Panes().FindPane(184)->GetTitle(), L"Grayscale");
  EXPECT_EQ(Panes().FindPane(600)->GetTitle(), L"Image Info / Profiles");
  EXPECT_EQ(Panes().FindPane(445)->GetTitle(), L"Tools");

  CXTPStatusBar* pStatus = frame->GetStatusBar();
  EXPECT_EQ(pStatus->GetDlgCtrlID(), 59393u);
  ASSERT_EQ(pStatus->GetCount(), 2);
  EXPECT_EQ(pStatus->GetItemID(0), 0u);
  EXPECT_EQ(pStatus->GetItemID(1), 255u);
  EXPECT_EQ(frame->GetWindowText(), L"Orvella");

  CXTPCommandBars* pBars = frame->GetCommandBars();
  // Hidden commands are still commands: the accelerator test below expects 57601, 57603, 33731 and
  // others of this list to keep their actions and keys.
  for (UINT nID : {57601u, 57603u, 33731u, 32888u, 32890u, 33215u, 33219u, 33217u, 33221u, 33192u, 33256u, 33190u,
                   33229u, 33232u, 33233u, 33089u})
    EXPECT_TRUE(pBars->IsCommandHidden(nID)) << nID;
  for (UINT nID : {33018u, 33344u, 32775u, 245u}) EXPECT_FALSE(pBars->IsCommandHidden(nID)) << nID;
  EXPECT_EQ(pBars->GetMenuBarTitle(), L"Menu Bar");

  // The shortcut bar: Main, Data, Settings, Main selected; no Reconstruction category.
  CXTPShortcutBar* pBar = frame->GetShortcutBar();
  ASSERT_EQ(pBar->GetItemCount(), 3);
  EXPECT_EQ(pBar->GetItem(0)->GetID(), 266);
  EXPECT_EQ(pBar->GetItem(1)->GetID(), 431);
  EXPECT_EQ(pBar->GetItem(2)->GetID(), 305);
  EXPECT_EQ(pBar->GetSelectedItem()->GetID(), 266);
  // Category 316 is the one left out. The panel message answers 2 when asked for it.
  EXPECT_EQ(pBar->FindItem(316), nullptr);
}

// Each category carries a large and a 16-pixel image: the theme's icons, or without a theme the
// tiles of strips 478 and 477 with magenta transparent; the collapsed row shows the small one.
TEST_F(MainFrameFixture, CategoriesCarrySmallImagesWithAndWithoutTheme) {
  struct Category {
    int nID;
    const char* icon;
    int tile;
  };
  // The last number is the tile of a category in the strip, which differs from its place in the
  // bar: Data is the second category but takes tile 2, and Settings is the third but takes tile 1.
  const Category categories[] = {{266, "Voxa_CategoryMain", 0}, {431, "Voxa_CategoryData", 2},
                                 {305, "Voxa_GUILayoutToolbox", 1}};
  const fs::path themeArt = fs::path(ORVELLA_BIN_DIR).parent_path() / "generated" / "uikit_art" / "theme" / "icons";
  const QImage strip = uikit::LoadResourceBitmap(477);
  // Four tiles of 16 pixels side by side, so the highest tile used, 2, covers columns 32 to 47 and
  // lies within the strip.
  ASSERT_EQ(strip.size(), QSize(64, 16));
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed);
    frame = std::make_unique<MfFrame>();  // loads the theme beside the test program
    ASSERT_TRUE(IsThemeLoaded());
    // The moment matters: the constructor has loaded the theme and Create has yet to pick the
    // images. Freed later, the categories would already carry the theme's icons.
    if (!themed) FreeThemeLibraries();
    ASSERT_TRUE(frame->Create(nullptr, RECT{0, 0, 1200, 800}, 0, false));
    CXTPShortcutBar* pBar = frame->GetShortcutBar();
    ASSERT_EQ(pBar->GetItemCount(), 3);
    for (const Category& c : categories) {
      SCOPED_TRACE(c.nID);
      CXTPShortcutBarIcon* pIcon = pBar->FindItem(c.nID)->GetIcon();
      ASSERT_NE(pIcon, nullptr);
      EXPECT_EQ(pIcon->normal.size(), themed ? QSize(32, 32) : QSize(24, 24));
      const QImage small = pIcon->small.convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(small.size(), QSize(16, 16));
      if (themed) {
        // The theme's drawing of the icon, rendered from its source at 16 pixels.
        const QString svg = QString::fromStdString((themeArt / (std::string(c.icon) + ".svg")).string());
        // Both images are converted to the same format because QImage treats images of different
        // formats as unequal even when their pixels agree.
        const QImage expected = QIcon(svg).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(small, expected);
        continue;
      }
      // Counts the magenta pixels so the checks after the loops can tell that the tile had both
      // kinds. A wholly magenta or wholly opaque tile would leave one of the two branches
      // untested.
      int transparent = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          // Shifts to the category's tile: for Data, tile 2, pixel x = 3 comes from column 2 · 16
          // + 3 = 35 of the strip.
          const QColor source(strip.pixel(c.tile * 16 + x, y));
          const QRgb got = small.pixel(x, y);
          if (source == QColor(255, 0, 255)) {
            ++transparent;
            EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
          } else {
            EXPECT_EQ(got, source.rgba()) << x << "," << y;
          }
        }
      }
      EXPECT_GT(transparent, 0);
      EXPECT_LT(transparent, 16 * 16);
    }
    if (themed) continue;
    // Without room for rows every category is a button of the collapsed row; the unselected Data
    // button shows the small image wherever it is opaque.
    pBar->MoveWindow(CRect(0, 0, 300, 400));
    // The minimum client height equals the bar's whole height, so nothing is left for category
    // rows and they collapse into buttons.
    pBar->SetMinimumClientHeight(400);
    CXTPShortcutBarItem* pData = pBar->FindItem(431);
    ASSERT_FALSE(pData->IsExpanded());
    const QImage shot = pBar->GetWidget()->grab().toImage();
    const QRect rc = pData->GetItemRect();
    // The small image is expected in the middle of the button. For a button 24 pixels wide it
    // starts (24 - 16) / 2 = 4 pixels from the left edge.
    const QPoint origin(rc.left() + (rc.width() - 16) / 2, rc.top() + (rc.height() - 16) / 2);
    const QImage small = pData->GetIcon()->small;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Where the image is not fully opaque the button's own background shows through, so only
        // opaque pixels can be compared with the screenshot.
        if (qAlpha(small.pixel(x, y)) == 255) {
          EXPECT_EQ(shot.pixel(origin + QPoint(x, y)), small.pixel(x, y)) << x << "," << y;
        }
      }
    }
    frame.reset();
  }
}

TEST_F(MainFrameFixture, PaneContentAndMinimumSizesFollowTheFirstShowNotification) {
  MakeFrame();
  for (UINT nID : {184u, 582u, 583u, 600u, 445u}) {
    CXTPDockingPane* pPane = Panes().FindPane(nID);
    // Panes get their content from this notification, so it is sent for each pane before its child
    // is looked at.
    EXPECT_EQ(frame->OnDockingPaneNotify(kDockingPaneShowWindow, pPane), 1);
    ASSERT_NE(pPane->GetChild(), nullptr) << nID;
  }
  // The tools pane differs from the other four: it takes the frame's existing shortcut bar, not a
  // view made by class name.
  EXPECT_EQ(Panes().FindPane(445)->GetChild(), frame->GetShortcutBar());
  struct Content {
    UINT nID;
    const char* pszClass;
  };
  for (const Content& c : {Content{184, "CHistogramGrayView"}, Content{582, "CHistogramColorView"},
                           Content{583, "CFilterPresetsView"}, Content{600, "CImageProfileView"}}) {
    auto* pView = dynamic_cast<shelltest::CTestView*>(frame->GetPaneView(c.nID));
    ASSERT_NE(pView, nullptr) << c.nID;
    EXPECT_EQ(pView->GetClassName(), c.pszClass);
    // The view must come from the class registered under that name, which ties the pane's content
    // to the registrations made in SetUp.
    EXPECT_EQ(pView->GetRuntimeClass(), CRuntimeClass::FromName(c.pszClass)) << c.pszClass;
    // Pane views join the document of the active view, so they receive the same updates.
    EXPECT_EQ(pView->GetDocument(), &document) << c.nID;
  }
  const CSize gray = Panes().FindPane(184)->GetMinTrackSize();
  const CSize profile = Panes().FindPane(600)->GetMinTrackSize();
  EXPECT_EQ(Panes().FindPane(582)->GetMinTrackSize(), gray);
  EXPECT_EQ(Panes().FindPane(583)->GetMinTrackSize(), CSize(1, 1));
  EXPECT_EQ(Panes().FindPane(445)->GetMinTrackSize(), CSize(315, 315));
  // 272 × 105 and 177 × 105 dialog units: same height, widths in that ratio.
  EXPECT_GT(gray.cy, 105);
  EXPECT_EQ(profile.cy, gray.cy);
  // 177 / 272 is about 0.651. The widths are compared as a ratio because the pixel size of a
  // dialog unit depends on the font, and the tolerance absorbs the rounding to whole pixels.
  EXPECT_NEAR(static_cast<double>(profile.cx) / gray.cx, 177.0 / 272.0, 0.02);

  // A second notification only refreshes the controls.
  document.events.clear();
  // The pane has its content by now, so exactly one refresh hint is expected.
  EXPECT_EQ(frame->OnDockingPaneNotify(kDockingPaneShowWindow, Panes().FindPane(184)), 1);
  EXPECT_EQ(Hints(), (std::vector<std::string>{"hint 0x8000"}));
}

TEST_F(MainFrameFixture, EachFailingCreationStepLogsItsTextAndFailsCreation) {
  struct Case {
    MfFrame::Fail fail;
    const char* pszText;
  };
  const Case cases[] = {
      {MfFrame::Fail::CommandBars, "Nl9X| Error: InitCommandBars failed."},
      {MfFrame::Fail::MenuBar, "V4HT| Error: Failed to create menu bar."},
      {MfFrame::Fail::StatusBar, "vPPW| Error: Failed to create status bar"},
      {MfFrame::Fail::PresetsPane, "Failed to create histogram presets pane"},
      {MfFrame::Fail::ToolsPane, "Failed to create shortcut pane"},
  };
  for (const Case& c : cases) {
    // The log is shared by all tests and only grows here. Searching from its present length keeps
    // a line written by an earlier case from passing for this one.
    const size_t before = shelltest::LogText().size();
    MfFrame failing;
    failing.fail = c.fail;
    EXPECT_FALSE(failing.Create(nullptr, RECT{0, 0, 800, 600}, 0, false)) << c.pszText;
    // A failed step must not leave a half-built window behind: after Create has answered FALSE the
    // frame has none.
    EXPECT_EQ(failing.GetWidget(), nullptr) << c.pszText;
    const std::string log = shelltest::LogText();
    ASSERT_GE(log.size(), before);
    EXPECT_NE(shelltest::FindLogLine(log, before, c.pszText), std::string::npos) << c.pszText;
  }
}

TEST_F(MainFrameFixture, MaximumDatasetRowsReadUserOverMachineAtLeastOne) {
  struct Case {
    // An empty optional means that the value is not written at all, which differs from writing 0:
    // with neither value the answer is 15, with a user value of 0 it is 1.
    std::optional<DWORD> machine;
    std::optional<DWORD> user;
    int expected;
  };
  // The stored number is read as signed before the lower limit applies: DWORD(-3) is 0xFFFFFFFD,
  // counts as -3 and becomes 1, not a huge row count. With 7 for the machine and 9 for the user, 9
  // is used.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 15}, {std::nullopt, 0u, 1},         {std::nullopt, static_cast<DWORD>(-3), 1},
      {7u, std::nullopt, 7},            {7u, 9u, 9},                   {static_cast<DWORD>(-1), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    // A scope of its own for each case, since a value left by the previous one would defeat the
    // cases that expect it to be absent.
    orvtest::ScopedRegistry fresh;
    if (c.machine) orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kMfSettingsKey, L"iMaxDatasetMenuItems", *c.machine);
    if (c.user) orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMfSettingsKey, L"iMaxDatasetMenuItems", *c.user);
    // Constructed after the values are written. No window is needed to get the number.
    CMainFrame probe;
    EXPECT_EQ(probe.GetMaxDatasetMenuItems(), c.expected);
  }
}

// --- registered messages -----------------------------------------------------------------------

TEST_F(MainFrameFixture, EnableFeaturesStoresTheSetAndLeavesReconstructionWhenItsBitGoes) {
  MakeFrame();
  struct Case {
    DWORD features;
    int modeBefore;
    int modeAfter;
  };
  // 0x1FE lacks the lowest bit, so mode 8 falls back to 1; 0x1FF has it, so mode 8 stays. 0x0FE
  // lacks it too, but mode 5 does not depend on it and is kept.
  for (const Case& c : {Case{0x1FE, 8, 1}, Case{0x1FF, 8, 8}, Case{0x0FE, 5, 5}}) {
    document.toolMode = c.modeBefore;
    document.events.clear();
    EXPECT_EQ(Send(WMU_ENABLE_FEATURES, 0, c.features), 1);
    EXPECT_EQ(GetEnabledFeatures(), c.features);
    EXPECT_EQ(document.toolMode, c.modeAfter) << std::hex << c.features;
    EXPECT_EQ(Hints(), (std::vector<std::string>{"hint 0x8000"}));
  }
  // Without a document nothing is stored.
  frame.reset();
  MfFrame lone;
  ASSERT_TRUE(lone.Create(nullptr, RECT{0, 0, 800, 600}, 0, false));
  // Starts from the full set so that storing 0x40 by mistake would show. The message still answers
  // 1, which means handled and not stored.
  SetEnabledFeatures(FEATURE_ALL);
  EXPECT_EQ(lone.SendMessage(WMU_ENABLE_FEATURES, 0, 0x40), 1);
  EXPECT_EQ(GetEnabledFeatures(), static_cast<DWORD>(FEATURE_ALL));
}

TEST_F(MainFrameFixture, IdentifyAnswersItsOwnNumberAndUpdatesReachTheViews) {
  MakeFrame();
  EXPECT_EQ(Send(WMU_IDENTIFY_Sellan), static_cast<LRESULT>(WMU_IDENTIFY_Sellan));
  // Registered window messages get numbers from 0xC000 upwards, clear of the system's and the
  // application's fixed ones.
  EXPECT_GE(WMU_IDENTIFY_Sellan, 0xC000u);

  CDocument object;
  // The pointer is cast to CObject before it becomes a number, because the receiver can only turn
  // it back into the type it expects. Casting from another class directly could give a different
  // address when several bases are involved.
  EXPECT_EQ(Send(WMU_UPDATE, reinterpret_cast<WPARAM>(static_cast<CObject*>(&object)), 0x20000), 1);
  EXPECT_EQ(Hints(), (std::vector<std::string>{"hint 0x20000 with object"}));

  document.events.clear();
  // The first parameter chooses between all views and the visible ones, as the second call with 0
  // shows. The selection is dropped in both cases, and before the filters are notified.
  EXPECT_EQ(Send(WMU_UPDATE_HISTOGRAM, 1, 1234), 1);
  EXPECT_EQ(document.events, (MfEvents{"deselect all", "filters notify all"}));
  EXPECT_TRUE(document.IsModified());
  document.events.clear();
  EXPECT_EQ(Send(WMU_UPDATE_HISTOGRAM, 0, 0), 1);
  EXPECT_EQ(document.events, (MfEvents{"deselect all", "filters notify visible"}));

  // 12345 is none of the galleries named in these tests, and such an id ends up at the snapshot
  // gallery: the document is handed its items.
  EXPECT_EQ(Send(WMU_UPDATE_GALLERY, 0, 12345), 1);
  EXPECT_NE(document.snapshotItems, nullptr);
  EXPECT_EQ(document.snapshotItems, frame->GetGalleryItems(ID_GALLERY_SNAPSHOT));
}

TEST_F(MainFrameFixture, QueryViewStateOfTheHistogramPane) {
  MakeFrame();
  // 101 means open and 100 not open. Code 4 asks about the histogram pane.
  EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 4), 101);
  // Behind another tab of its group it is still open.
  Panes().ShowPane(582, FALSE);
  EXPECT_FALSE(Panes().FindPane(184)->IsSelected());
  EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 4), 101);
  // Hiding and closing are different operations on the pane but must both read as not open. The
  // pane is shown again in between so that the second answer is not left over from the first.
  Panes().HidePane(184);
  EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 4), 100);
  Panes().ShowPane(184, FALSE);
  Panes().ClosePane(184);
  EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 4), 100);
  // Codes that ask about nothing known answer 0, which is neither of the two states.
  for (WPARAM code : {1u, 5u, 99u}) EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, code), 0) << code;
  // Without a tab view there is no SLNR frame.
  for (WPARAM code : {0u, 2u, 3u}) EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, code), 100) << code;
}

TEST_F(MainFrameFixture, QueryViewStateOfTheSlnrAreas) {
  struct Case {
    bool withSellan;
    LRESULT axial, panorama, cross;
  };
  // With the page, codes 0 and 3 answer 101 and code 2 answers 100, because the page reports only
  // area 2 as hidden. Without the page all three answer 100.
  for (const Case& c : {Case{true, 101, 100, 101}, Case{false, 100, 100, 100}}) {
    // Set before the frame is made, because the factory is installed only while the tab view is
    // being created.
    pages.withSellan = c.withSellan;
    MakeFrame(true);
    EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 0), c.axial);
    EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 2), c.panorama);
    EXPECT_EQ(Send(WMU_QUERY_VIEW_STATE, 3), c.cross);
    frame.reset();
  }
}

TEST_F(MainFrameFixture, ShowPanelSelectsPresentCategoriesOnly) {
  MakeFrame();
  CXTPShortcutBar* pBar = frame->GetShortcutBar();
  EXPECT_EQ(Send(WMU_SHOW_PANEL, 431), 1);
  EXPECT_EQ(pBar->GetSelectedItem()->GetID(), 431);
  // Answer 2 tells the sender that the category is not there, and the earlier selection must
  // survive the attempt.
  EXPECT_EQ(Send(WMU_SHOW_PANEL, 316), 2);
  EXPECT_EQ(pBar->GetSelectedItem()->GetID(), 431);
  document.events.clear();
  EXPECT_EQ(Send(WMU_SHOW_PANEL, 266), 1);
  EXPECT_EQ(pBar->GetSelectedItem()->GetID(), 266);
  EXPECT_EQ(Hints(), (std::vector<std::string>{"hint 0x8000"}));

  // A click on a category asks the frame too; a click on the selected one does not.
  frame->ShowWindow(SW_SHOW);
  ASSERT_EQ(Panes().FindPane(445)->GetChild(), pBar);
  // Brings the item rectangles up to date, since the clicks below are aimed at their centres.
  pBar->RecalcLayout();
  // The same category twice: the first click changes the selection from 266 to 305 and refreshes
  // once, the second hits the selected category and must cause no refresh.
  for (const auto& [nID, expected] : {std::pair{305, 1u}, std::pair{305, 0u}}) {
    document.events.clear();
    const QPoint center = pBar->FindItem(nID)->GetItemRect().center();
    QTest::mouseClick(pBar->GetWidget(), Qt::LeftButton, {}, center);
    EXPECT_EQ(pBar->GetSelectedItem()->GetID(), nID);
    EXPECT_EQ(Hints().size(), expected);
  }
}

// A window of this process as the host: the frame becomes its child at (0, 0) with its size and
// shows once the hide of the embedding has run its course; it follows the host's size by itself,
// and a second message for the same host only refits it. Leaving the host makes it a window of its
// own again with its menu bar, commands and status bar; the host's end does so too and ends the link,
// and the frame outlives it. The frame itself cannot be its own host.
TEST_F(MainFrameFixture, ShowWindowExEmbedsShowsAndFollowsTheHostAndOutlivesIt) {
  MakeFrame();
  QWidget* pFrameWidget = frame->GetWidget();
  const auto hostWindow = [] {
    auto pHost = std::make_unique<CWnd>();
    // The rectangle runs from (30, 20) to (670, 500), a client size of 640 × 480 that the embedded
    // frame has to take over, while its own position becomes (0, 0).
    EXPECT_TRUE(pHost->Create(nullptr, RECT{30, 20, 670, 500}, 0, true));
    return pHost;
  };
  std::unique_ptr<CWnd> pHost = hostWindow();
  const HWND hHost = pHost->GetSafeHwnd();
  EXPECT_EQ(Send(WMU_SHOW_WINDOW_EX, reinterpret_cast<WPARAM>(hHost)), 1);
  EXPECT_EQ(frame->GetHostWindow(), hHost);
  EXPECT_EQ(pFrameWidget->parentWidget(), pHost->GetWidget());
  EXPECT_EQ(pFrameWidget->geometry(), QRect(0, 0, 640, 480));
  EXPECT_TRUE(frame->GetCommandBars()->IsCommandHidden(57665));
  // 59393 is also the control id of the status bar, so the command that toggles the bar goes away
  // along with the bar itself.
  EXPECT_TRUE(frame->GetCommandBars()->IsCommandHidden(59393));
  EXPECT_FALSE(frame->GetStatusBar()->IsWindowVisible());
  EXPECT_TRUE(frame->GetCommandBars()->GetMenuBar()->isHidden());
  // Showing is finished by the event loop and not by the message, so the events are pumped until
  // the frame is visible, for at most five seconds.
  EXPECT_TRUE(orvtest::PumpUntil([&] { return frame->IsWindowVisible() != FALSE; }, std::chrono::seconds(5)))
      << "the embedded frame shows";

  // The host's size, followed; a move of the frame is undone.
  pHost->GetWidget()->resize(700, 500);
  EXPECT_EQ(pFrameWidget->geometry(), QRect(0, 0, 700, 500));
  pHost->GetWidget()->resize(320, 240);
  EXPECT_EQ(pFrameWidget->geometry(), QRect(0, 0, 320, 240));
  // No events are pumped before the check, so the frame must put itself back while the move is
  // being handled.
  pFrameWidget->move(15, 25);
  EXPECT_EQ(pFrameWidget->geometry(), QRect(0, 0, 320, 240));
  // The same host again: refit only.
  EXPECT_EQ(Send(WMU_SHOW_WINDOW_EX, reinterpret_cast<WPARAM>(hHost)), 1);
  EXPECT_EQ(pFrameWidget->geometry(), QRect(0, 0, 320, 240));
  EXPECT_TRUE(frame->IsWindowVisible());

  // Leaving the host: a window of its own with the menu bar, the commands and the status bar.
  frame->ShowWindowEx(nullptr);
  EXPECT_EQ(frame->GetHostWindow(), nullptr);
  EXPECT_EQ(pFrameWidget->parentWidget(), nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_FALSE(frame->GetCommandBars()->GetMenuBar()->isHidden());
  EXPECT_FALSE(frame->GetCommandBars()->IsCommandHidden(57665));
  EXPECT_FALSE(frame->GetCommandBars()->IsCommandHidden(59393));
  EXPECT_TRUE(frame->GetStatusBar()->IsWindowVisible());
  // The handler that follows the host must be gone after leaving; otherwise the free frame would
  // still jump to the size of its former host.
  pHost->GetWidget()->resize(500, 400);
  EXPECT_NE(pFrameWidget->geometry().size(), QSize(500, 400)) << "no longer follows";

  // The frame itself is no host: it stays a window of its own.
  frame->ShowWindowEx(frame->GetSafeHwnd());
  EXPECT_EQ(frame->GetHostWindow(), nullptr);
  EXPECT_EQ(pFrameWidget->parentWidget(), nullptr);
  EXPECT_FALSE(frame->GetCommandBars()->GetMenuBar()->isHidden());

  // Held again, and the host window destroyed: the frame lives on as a window of its own and the
  // link ends.
  EXPECT_EQ(Send(WMU_SHOW_WINDOW_EX, reinterpret_cast<WPARAM>(hHost)), 1);
  ASSERT_EQ(pFrameWidget->parentWidget(), pHost->GetWidget());
  // Cleared so that the counts below cover only what the end of the host causes.
  document.events.clear();
  // Qt deletes child widgets together with their parent, so the frame has to detach itself while
  // its host is being destroyed. The checks that follow would find no widget if it did so too
  // late.
  pHost.reset();
  ASSERT_NE(frame->GetWidget(), nullptr);
  EXPECT_EQ(frame->GetHostWindow(), nullptr);
  EXPECT_EQ(pFrameWidget->parentWidget(), nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_FALSE(frame->GetCommandBars()->GetMenuBar()->isHidden());
  EXPECT_EQ(std::count(document.events.begin(), document.events.end(), "host window gone"), 1);
  // The end of the host is not a close of the frame: the link hears of the lost window once and
  // gets no shutdown.
  EXPECT_EQ(std::count(document.events.begin(), document.events.end(), "host shutdown"), 0);
  frame.reset();
}

// --- closing ------------------------------------------------------------------------------------

TEST_F(MainFrameFixture, CloseAskedToCancelChangesNothing) {
  MakeFrame();
  document.saveAnswer = FALSE;
  frame->OnClose();
  // The question to the document is the only event, so neither the engine nor the host has been
  // shut down before the answer was known.
  EXPECT_EQ(document.events, (MfEvents{"save modified"}));
  EXPECT_NE(frame->GetWidget(), nullptr);
}

TEST_F(MainFrameFixture, CloseShutsEngineAndHostDownThenClearsTheDocument) {
  MakeFrame();
  frame->ShowWindow(SW_SHOW);
  document.events.clear();
  const size_t before = shelltest::LogText().size();
  frame->OnClose();
  // The order is the rule here. The document is asked first, since it can still cancel; the engine
  // and the host stop before the contents they might use are deleted; the views hear of it last,
  // when the document is already empty.
  EXPECT_EQ(document.events, (MfEvents{"save modified", "engine shutdown", "host shutdown", "delete contents",
                                       "hint 0x18000000"}));
  const std::string log = shelltest::LogText();
  const size_t closed = shelltest::FindLogLine(log, before, "zpRX| KWELs Closed.");
  EXPECT_NE(closed, std::string::npos);
  EXPECT_LT(shelltest::FindLogLine(log, before, "Brae| CMainFrame::OnClose()"), closed);
  // Closing destroys the window but not the frame object, which the fixture still owns.
  EXPECT_EQ(frame->GetWidget(), nullptr);
  // The placement is kept for the next start.
  plat::HKEY hKey = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Halvex\\Orvella\\CodeJock\\Settings", 0, plat::KEY_READ,
                                &hKey),
            plat::ERROR_SUCCESS);
  DWORD type = 0;
  DWORD cb = 0;
  // Called without a data buffer, so only the type and the size are returned.
  EXPECT_EQ(plat::RegQueryValueExW(hKey, L"Window Position", nullptr, &type, nullptr, &cb), plat::ERROR_SUCCESS);
  plat::RegCloseKey(hKey);
  EXPECT_EQ(type, plat::REG_BINARY);
  // The size of a WINDOWPLACEMENT: three 4-byte fields, two points and a rectangle, 12 + 16 + 16
  // bytes.
  EXPECT_EQ(cb, 44u);
}

TEST_F(MainFrameFixture, CloseKeepsVersionAndBarLayoutWhichTheNextFrameOfThatVersionRestores) {
  // A file with a version record stands in for the program.
  const std::wstring versioned = plat::FromUtf8(std::string(ORVELLA_THEME_DIR) + "/Blue.rcc");
  MakeFrame();
  // Set after the frame was created, so the version found in the registry afterwards was read when
  // the frame closed.
  frame->programPath = versioned;
  frame->GetCommandBars()->SetLargeIcons(TRUE);
  // Together with the large icons this gives two settings that differ from a fresh frame, so a
  // restored layout can be told from the default one.
  frame->GetCommandBars()->GetToolBar(59420)->SetVisible(FALSE);
  frame->OnClose();
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kMfSettingsKey).ReadString(L"strVersion", L""), L"1.2.1.4");

  struct Case {
    std::wstring programPath;
    bool restored;
  };
  // The saved layout is taken up only under the version that saved it. The second path leads to no
  // file and so to no version, and the frame must start with its default layout.
  for (const Case& c : {Case{versioned, true}, Case{L"/nonexistent/bin/Voxa", false}}) {
    // The program path must be known while the frame is created.
    class VersionedFrame : public CMainFrame {
     public:
      // Takes the path in its constructor because Create already compares the version; the base
      // fixture's frame is given its path later than that.
      explicit VersionedFrame(std::wstring path) : m_path(std::move(path)) {}
      std::wstring GetProgramPath() const override { return m_path; }

     private:
      std::wstring m_path;
    };
    VersionedFrame next(c.programPath);
    ASSERT_TRUE(next.Create(nullptr, RECT{0, 0, 1000, 700}, 0, false));
    EXPECT_EQ(next.GetCommandBars()->IsLargeIcons() != FALSE, c.restored);
    EXPECT_EQ(next.GetCommandBars()->GetToolBar(59420)->IsVisible() == FALSE, c.restored);
  }
}

// --- histogram panes ----------------------------------------------------------------------------

TEST_F(MainFrameFixture, HistogramVisibilityTogglesTheFourPanesAndItsRegistryValue) {
  MakeFrame();
  EXPECT_TRUE(frame->IsHistogramVisible());
  // Absent value: toggling leaves the registry as it is.
  frame->OnCmdMsg(ID_VIEW_HISTOGRAM, CN_COMMAND, nullptr);
  for (UINT nID : {184u, 582u, 583u, 600u}) EXPECT_TRUE(Panes().IsPaneClosed(nID)) << nID;
  EXPECT_FALSE(frame->IsHistogramVisible());
  // 77 is the fallback for an absent value and is none of the numbers stored here, so reading it
  // back proves that toggling created nothing.
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kMfGuiStateKey).ReadInt(L"iHistogramVisible", 77), 77);
  EXPECT_TRUE(OnlyControlRefreshes());

  // Stored 0: showing writes 1, hiding writes 0; asking for the state it has does nothing.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMfGuiStateKey, L"iHistogramVisible", 0);
  frame->SetHistogramVisible(TRUE);
  for (UINT nID : {184u, 582u, 583u, 600u}) EXPECT_FALSE(Panes().IsPaneClosed(nID)) << nID;
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kMfGuiStateKey).ReadInt(L"iHistogramVisible", 77), 1);
  document.events.clear();
  // The panes are already shown, so no refresh may be sent either.
  frame->SetHistogramVisible(TRUE);
  EXPECT_TRUE(Hints().empty());
  frame->SetHistogramVisible(FALSE);
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kMfGuiStateKey).ReadInt(L"iHistogramVisible", 77), 0);

  // Any one of the four open counts as visible; other stored values stay.
  Panes().ShowPane(600, FALSE);
  EXPECT_TRUE(frame->IsHistogramVisible());
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMfGuiStateKey, L"iHistogramVisible", 2);
  // Hides the panes although the stored value is 2. Only a stored 0 or 1 is kept up to date;
  // another number is left as it was found.
  frame->SetHistogramVisible(FALSE);
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kMfGuiStateKey).ReadInt(L"iHistogramVisible", 77), 2);

  CCmdUI update(ID_VIEW_HISTOGRAM);
  ASSERT_TRUE(frame->OnCmdMsg(ID_VIEW_HISTOGRAM, CN_UPDATE_COMMAND_UI, &update));
  EXPECT_EQ(update.m_check, 0);
}

TEST_F(MainFrameFixture, ToolsCommandClosesAndReopensItsPane) {
  MakeFrame();
  // The command toggles: the same id closes the pane here and opens it again below, and the check
  // mark follows the pane's real state.
  frame->OnCmdMsg(ID_VIEW_TOOLS, CN_COMMAND, nullptr);
  EXPECT_TRUE(Panes().IsPaneClosed(445));
  CCmdUI closed(ID_VIEW_TOOLS);
  frame->OnCmdMsg(ID_VIEW_TOOLS, CN_UPDATE_COMMAND_UI, &closed);
  EXPECT_EQ(closed.m_check, 0);
  frame->OnCmdMsg(ID_VIEW_TOOLS, CN_COMMAND, nullptr);
  EXPECT_FALSE(Panes().IsPaneClosed(445));
  CCmdUI open(ID_VIEW_TOOLS);
  frame->OnCmdMsg(ID_VIEW_TOOLS, CN_UPDATE_COMMAND_UI, &open);
  EXPECT_EQ(open.m_check, 1);
  EXPECT_TRUE(OnlyControlRefreshes());
}

// --- command routing ----------------------------------------------------------------------------

// The image views of the layouts are routed in the program (viewer/app/tests/MenuRoutingTest.cpp).
TEST_F(MainFrameFixture, RoutingAsksTheFocusFirstButNeitherPlaceholdersNorOtherViews) {
  MakeFrame();
  frame->ShowWindow(SW_SHOW);
  std::vector<std::string> hits;
  // An id that the fake views claim; the expected FALSE shows that no other part of the frame's
  // routing takes it.
  constexpr UINT kShared = 40001;
  MfPlaceholderView placeholder(kShared, &hits, "placeholder");
  MfCommandView other(kShared, &hits, "other view");
  ASSERT_TRUE(placeholder.Create(frame.get(), RECT{0, 0, 50, 50}, 1, true));
  ASSERT_TRUE(other.Create(frame.get(), RECT{0, 0, 50, 50}, 2, true));
  document.AddView(&placeholder);
  document.AddView(&other);
  // Both views are children of the frame and attached to the document, and both would take the
  // command. The frame must still report it as unhandled.
  EXPECT_FALSE(frame->OnCmdMsg(kShared, CN_COMMAND, nullptr));
  EXPECT_TRUE(hits.empty());

  // The focus window goes first, whatever its kind.
  MfCommandView focused(kShared, &hits, "focus");
  // Not added to the document, so it can be reached only through the focus.
  ASSERT_TRUE(focused.Create(frame.get(), RECT{60, 0, 110, 50}, 4, true));
  // Qt gives a widget the keyboard focus only within the active window, so the frame is activated
  // first. The assertion after SetFocus makes sure that this worked before the routing is judged.
  QApplication::setActiveWindow(frame->GetWidget());
  focused.GetWidget()->setFocusPolicy(Qt::StrongFocus);
  focused.SetFocus();
  ASSERT_EQ(CWnd::GetFocus(), &focused);
  EXPECT_TRUE(frame->OnCmdMsg(kShared, CN_COMMAND, nullptr));
  EXPECT_EQ(hits, (std::vector<std::string>{"focus"}));
  // The views are locals while the document belongs to the fixture and lives longer, so they are
  // taken off it before they go.
  document.RemoveView(&placeholder);
  document.RemoveView(&other);
}

// --- commands and galleries ----------------------------------------------------------------------

TEST_F(MainFrameFixture, EveryAcceleratorOfTable128ReachesItsCommand) {
  MakeFrame();
  // Several keys may lead to one command, as Ctrl+C and Ctrl+Ins both do to 57634, but a key may
  // occur only once. The keys are written in Qt's portable spelling because the second loop
  // compares them as text; a different spelling would silently be skipped there.
  const std::pair<const char*, UINT> table[] = {
      {"Alt+F4", 33301},      {"Ctrl+C", 57634},      {"Ctrl+Ins", 57634},    {"Shift+Del", 57635},
      {"Ctrl+X", 57635},      {"Del", 32852},         {"Esc", 32851},         {"Ctrl+V", 57637},
      {"Shift+Ins", 57637},   {"Ctrl+A", 57642},      {"Alt+Backspace", 57643}, {"Ctrl+Z", 57643},
      {"Return", 32854},      {"Ctrl+O", 57601},      {"Ctrl+Shift+S", 57603}, {"Ctrl+N", 33619},
      {"Left", 32839},        {"Ctrl+Left", 32839},   {"Down", 32849},        {"Ctrl+Down", 32849},
      {"End", 32837},         {"Home", 32836},        {"Right", 32838},       {"Ctrl+Right", 32838},
      {"PgDown", 32845},      {"Backspace", 32846},   {"PgUp", 32846},        {"Up", 32850},
      {"Ctrl+Up", 32850},     {"Ctrl+P", 33089},      {"Shift+Left", 32949},  {"Shift+Down", 32947},
      {"Shift+End", 32951},   {"Shift+Home", 32950},  {"Shift+Right", 32948}, {"Shift+Up", 32946},
      {"Ctrl+Alt+F1", 33127}, {"Ctrl+F1", 33190},     {"F12", 33190},         {"F1", 245},
      {"F4", 33018},          {"F2", 592},            {"Shift+F1", 33727},    {"Shift+F2", 33728},
      {"Ctrl+F2", 33374},     {"Shift+F3", 33729},    {"Ctrl+F3", 33378},     {"Ctrl+F5", 32783},
      {"Ctrl+F6", 33192},     {"Ctrl+F7", 33242},     {"Ctrl+F8", 32791},     {"Ctrl+F9", 32775},
      {"Ctrl+F10", 33660},    {"Ctrl+F11", 33661},    {"Ctrl+S", 33731},
  };
  std::map<std::string, UINT> seen;
  for (const auto& [key, nID] : table) {
    const QKeySequence sequence = QKeySequence::fromString(QString::fromLatin1(key));
    ASSERT_FALSE(sequence.isEmpty()) << key;
    QAction* pAction = frame->FindCommand(nID);
    ASSERT_NE(pAction, nullptr) << key;
    EXPECT_TRUE(pAction->shortcuts().contains(sequence)) << key << " -> " << nID;
    // Fails when the table itself names a key twice, which would otherwise make the reverse check
    // below ambiguous.
    EXPECT_TRUE(seen.emplace(key, nID).second) << key;
  }
  // No other command carries one of these keys.
  for (QAction* pAction : frame->GetWidget()->actions())
    for (const QKeySequence& sequence : pAction->shortcuts()) {
      // Looks from the other side: any action that carries a key of the table must have the
      // command id the table gives for it, so two actions cannot compete for one key.
      const auto it = seen.find(sequence.toString(QKeySequence::PortableText).toStdString());
      if (it != seen.end()) {
        EXPECT_EQ(pAction->data().toUInt(), it->second) << it->first;
      }
    }
}

TEST_F(MainFrameFixture, FixedGalleriesHoldTheirItemsInTheirShapes) {
  MakeFrame();
  struct Case {
    UINT nID;
    std::vector<UINT> items;
    int columns;
    int rows;
  };
  // Columns times rows equals the number of items in each case, for example 3 × 2 for six items.
  // Everything fits, which is why no scroll bar is expected.
  const Case cases[] = {
      {2000, {33274, 522, 33275, 33276, 595, 33237, 33242, 594}, 2, 4},
      {33293, {33177, 33168, 33176, 33353, 33352, 33351}, 3, 2},
      {33363, {551, 552, 553, 554, 555, 556, 557, 558}, 2, 4},
      {33655, {33660, 33661, 33662}, 1, 3},
  };
  for (const Case& c : cases) {
    CXTPControlGalleryItems* pItems = frame->GetGalleryItems(c.nID);
    ASSERT_NE(pItems, nullptr) << c.nID;
    std::vector<UINT> ids;
    for (int i = 0; i < pItems->GetItemCount(); ++i) {
      ids.push_back(pItems->GetItem(i)->GetID());
      EXPECT_FALSE(pItems->GetItem(i)->GetCaption().empty()) << c.nID;
    }
    EXPECT_EQ(ids, c.items);
    EXPECT_EQ(pItems->GetItemSize(), CSize(48, 48));
    XTPCreateControl create;
    create.nID = c.nID;
    ASSERT_TRUE(frame->OnCreateControl(create)) << c.nID;
    // No bar or menu adopts the control here, so the test owns it and deletes it at the end of the
    // round.
    std::unique_ptr<QWidget> owner(create.pControl);
    auto* pGallery = dynamic_cast<CXTPControlGallery*>(create.pControl);
    ASSERT_NE(pGallery, nullptr);
    EXPECT_EQ(pGallery->GetColumns(), c.columns) << c.nID;
    EXPECT_EQ(pGallery->GetVisibleRows(), c.rows) << c.nID;
    EXPECT_FALSE(pGallery->IsScrollBarVisible());
  }
  // The tool-bar Save becomes a split button; a menu's Save stays plain.
  XTPCreateControl save;
  save.nID = ID_SAVE_STATE;
  save.bToolBar = true;
  EXPECT_TRUE(frame->OnCreateControl(save));
  // The request asks for no new widget but changes the control's type, and only for a tool bar:
  // the same command without bToolBar is declined below.
  EXPECT_EQ(save.controlType, xtpControlSplitButtonPopup);
  XTPCreateControl menuSave;
  menuSave.nID = ID_SAVE_STATE;
  EXPECT_FALSE(frame->OnCreateControl(menuSave));
  // A colour command gets its popup with its ids.
  XTPCreateControl color;
  color.nID = 297;
  ASSERT_TRUE(frame->OnCreateControl(color));
  std::unique_ptr<QWidget> colorOwner(color.pControl);
  auto* pPopup = dynamic_cast<CXTPColorPopup*>(color.pControl);
  ASSERT_NE(pPopup, nullptr);
  EXPECT_EQ(pPopup->GetSelectorID(), 166u);
  EXPECT_EQ(pPopup->GetMoreColorsID(), 26001u);
  EXPECT_EQ(pPopup->GetPopupID(), 33047u);
  // A swatch's colour goes to the document with the selector; untaken, the selector is a command.
  XTPCreateControl lineColor;
  lineColor.nID = 178;
  ASSERT_TRUE(frame->OnCreateControl(lineColor));
  std::unique_ptr<QWidget> lineOwner(lineColor.pControl);
  auto* pLinePopup = dynamic_cast<CXTPColorPopup*>(lineColor.pControl);
  ASSERT_NE(pLinePopup, nullptr);
  const std::string swatch = std::to_string(CXTPColorPopup::StandardColors().at(1));
  // Lets the document answer the selector as a command, so the fallback would be recorded. The
  // first click must not show it, because the document takes the colour.
  document.handledCommand = 238;
  document.events.clear();
  pLinePopup->GetSwatch(1)->click();
  EXPECT_EQ(document.events, (MfEvents{"colour 238 " + swatch}));
  document.takesColor = false;
  document.events.clear();
  pLinePopup->GetSwatch(1)->click();
  // The colour is offered first in any case; the command follows only after the document has
  // declined it.
  EXPECT_EQ(document.events, (MfEvents{"colour 238 " + swatch, "command 238"}));
}

TEST_F(MainFrameFixture, DatasetGalleryListsNewestFirstWithRowsLimitedAndLoadsTheClickedState) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMfSettingsKey, L"iMaxDatasetMenuItems", 15);
  MakeFrame();
  const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 15));
  auto fill = [this, &start](int n) {
    document.entries.clear();
    for (int i = 0; i < n; ++i) {
      // Steps of 25 hours put each entry on a later day and also at a later hour, so no two share
      // a date and the newest is the one with the highest number. Twenty entries span 19 · 25 =
      // 475 hours.
      const QDateTime date = start.addSecs(3600LL * 25 * i);
      document.entries[date] = {date, L"Label " + std::to_wstring(i), L"uid-" + std::to_wstring(i)};
    }
  };
  struct Case {
    int entries;
    int rows;
    bool scrollBar;
  };
  // The limit of 15 cuts the visible rows, not the items: twenty entries give 15 rows and a scroll
  // bar, three entries give three rows and none.
  for (const Case& c : {Case{20, 15, true}, Case{3, 3, false}}) {
    fill(c.entries);
    EXPECT_EQ(Send(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(&document)), 33618), 1);
    CXTPControlGalleryItems* pItems = frame->GetGalleryItems(33618);
    ASSERT_NE(pItems, nullptr);
    ASSERT_EQ(pItems->GetItemCount(), c.entries);
    const std::wstring newest = pItems->GetItem(0)->GetCaption();
    EXPECT_TRUE(newest.ends_with(L" - Label " + std::to_wstring(c.entries - 1))) << plat::ToUtf8(newest);
    EXPECT_TRUE(pItems->GetItem(c.entries - 1)->GetCaption().ends_with(L" - Label 0"));
    const QDate newestDate = start.addSecs(3600LL * 25 * (c.entries - 1)).date();
    // The caption starts with the day in the system's short format, so the expectation is built
    // with the same locale instead of a fixed text.
    EXPECT_TRUE(newest.starts_with(QLocale::system().toString(newestDate, QLocale::ShortFormat).toStdWString() + L" "));
    EXPECT_GT(pItems->GetItemSize().cx, 0);
    EXPECT_GT(pItems->GetItemSize().cy, 2);

    XTPCreateControl create;
    create.nID = 33618;
    ASSERT_TRUE(frame->OnCreateControl(create));
    std::unique_ptr<QWidget> owner(create.pControl);
    auto* pGallery = dynamic_cast<CXTPControlGallery*>(create.pControl);
    ASSERT_NE(pGallery, nullptr);
    EXPECT_EQ(pGallery->GetColumns(), 1);
    EXPECT_EQ(pGallery->GetVisibleRows(), c.rows);
    // The rows plus 2 pixels in all: with items 20 pixels high, 15 rows would make 302.
    EXPECT_EQ(pGallery->GetControlSize().cy, c.rows * pItems->GetItemSize().cy + 2);
    EXPECT_EQ(pGallery->IsScrollBarVisible(), c.scrollBar);

    // A click on the second row loads that state of the document's volume.
    document.events.clear();
    pGallery->show();
    // Row 1 is the second newest entry. With twenty entries the newest is uid-19, so the click has
    // to load uid-18.
    QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(1).center());
    EXPECT_EQ(document.events,
              (MfEvents{"load /data/volume|V01|uid-" + std::to_string(c.entries - 2)}));
  }
  // No entries: no items of no size.
  document.entries.clear();
  Send(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(&document)), 33618);
  EXPECT_EQ(frame->GetGalleryItems(33618)->GetItemCount(), 0);
  EXPECT_EQ(frame->GetGalleryItems(33618)->GetItemSize(), CSize(0, 0));
}

// The implant favourites: the update empties the items; the next gallery made of them (a menu
// shown) rebuilds them from the document's favourites, once, with the model identifiers as their
// data and the rows limited by the custom-menu maximum.
TEST_F(MainFrameFixture, ImplantFavouritesAreRebuiltWhenNextShownAfterTheUpdateEmptiedThem) {
  MainFrameProgramContext context = CMainFrame::GetProgramContext();
  // The context is shared by all frames of the process, so the original is kept and put back at
  // the end of the test.
  const MainFrameProgramContext before = context;
  context.iMaxCustomMenuItems = 2;
  CMainFrame::SetProgramContext(context);
  MakeFrame();
  document.favourites = {{L"u1", L"Custom 4 - L:10"}, {L"u2", L"Std A"}, {L"u3", L"u3"}};
  // Counts how often the frame asked the document, which shows a rebuild even where the items
  // would look the same.
  const auto asked = [this] { return std::count(document.events.begin(), document.events.end(), "favourites"); };
  document.events.clear();
  std::unique_ptr<CXTPControlGallery> pFirst(frame->CreateImplantFavouritesGallery());
  ASSERT_NE(pFirst, nullptr);
  CXTPControlGalleryItems* pItems = frame->GetGalleryItems(33643);
  ASSERT_NE(pItems, nullptr);
  ASSERT_EQ(pItems->GetItemCount(), 3);
  EXPECT_EQ(pItems->GetItem(1)->GetCaption(), L"Std A");
  EXPECT_EQ(std::any_cast<std::wstring>(pItems->GetItem(1)->GetPayload()), L"u2");
  // Three favourites under a limit of two: all are items, two rows show and the rest is reached by
  // scrolling.
  EXPECT_EQ(pFirst->GetVisibleRows(), 2);
  EXPECT_TRUE(pFirst->IsScrollBarVisible());

  // Shown again without an update: the items stay and the document is not asked.
  document.favourites.pop_back();
  std::unique_ptr<CXTPControlGallery> pSecond(frame->CreateImplantFavouritesGallery());
  // The document has one favourite fewer by now, so the count of three proves that the kept items
  // were used.
  EXPECT_EQ(pItems->GetItemCount(), 3);
  EXPECT_EQ(asked(), 1);

  // The dialog changed the favourites: emptied, then the next gallery shows the new ones.
  EXPECT_EQ(Send(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(&document)), 33643), 1);
  // The update only empties the items; the document is not asked until the next gallery is made.
  // The same items object is emptied and refilled, so the pointer taken earlier stays good.
  EXPECT_EQ(pItems->GetItemCount(), 0);
  EXPECT_EQ(pItems->GetItemSize(), CSize(0, 0));
  std::unique_ptr<CXTPControlGallery> pThird(frame->CreateImplantFavouritesGallery());
  ASSERT_NE(pThird, nullptr);
  EXPECT_EQ(pItems->GetItemCount(), 2);
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(pThird->GetVisibleRows(), 2);
  EXPECT_FALSE(pThird->IsScrollBarVisible());
  CMainFrame::SetProgramContext(before);
}

TEST_F(MainFrameFixture, HelpFileSearchOrderAndOpening) {
  MakeFrame();
  const fs::path root = orvtest::MakeTempDir("help");
  const fs::path bin = root / "a" / "b";
  fs::create_directories(bin);
  frame->programPath = plat::FromUtf8((bin / "Voxa").string());
  struct Case {
    std::vector<fs::path> files;  // relative to the root
    std::string expected;         // relative to the program's folder; empty: none
  };
  // The folder two levels up is searched before the program's own, as the two PDF files show. The
  // type of file weighs more than the folder: Voxa.doc beside the program wins over a Voxa.docx
  // higher up.
  const Case cases[] = {
      {{}, ""},
      {{"a/b/Voxa.pdf", "Voxa.pdf"}, "../../Voxa.pdf"},
      {{"a/b/Voxa.pdf"}, "Voxa.pdf"},
      {{"a/b/Voxa.doc", "Voxa.docx"}, "Voxa.doc"},
      {{"Voxa.docx", "a/b/Voxa.docx"}, "../../Voxa.docx"},
  };
  for (const Case& c : cases) {
    // Clears the files of the previous case but keeps the folders, which the next files are
    // written into.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) fs::remove(entry.path());
    for (const fs::path& file : c.files) std::ofstream(root / file) << "manual";
    // The path is expected as it was put together, with its "../.." left in, and not in a
    // shortened form.
    const std::wstring expected = c.expected.empty() ? L"" : plat::FromUtf8((bin / c.expected).string());
    EXPECT_EQ(frame->FindHelpFile(), expected) << c.expected;
    CCmdUI update(ID_HELP_FILE);
    frame->OnCmdMsg(ID_HELP_FILE, CN_UPDATE_COMMAND_UI, &update);
    EXPECT_EQ(update.m_enabled, !c.expected.empty());
  }
  // Opening: the file, and its folder when the file cannot be opened.
  frame->openSucceeds = false;
  // Uses the files of the last case, which are still there: the document higher up is tried first,
  // then its folder.
  frame->OnCmdMsg(ID_HELP_FILE, CN_COMMAND, nullptr);
  ASSERT_EQ(frame->opened.size(), 2u);
  EXPECT_EQ(frame->opened[0], std::make_pair(plat::FromUtf8((bin / "../../Voxa.docx").string()), false));
  EXPECT_EQ(frame->opened[1], std::make_pair(plat::FromUtf8((bin / "../..").string()), true));
}

TEST_F(MainFrameFixture, CursorsCommandTogglesFlagsAndWritesTheDeviceKeyOnlyWithTheSwitch) {
  constexpr const wchar_t* kDeviceKey = L"SOFTWARE\\Halvex\\ZRK\\Settings";
  MakeFrame();
  auto deviceValue = [&]() -> std::optional<std::wstring> {
    CRegistryEx key(HKEY_CURRENT_USER, kDeviceKey);
    if (!key.IsOpen()) return std::nullopt;
    // The marker text separates an absent value from one that is present, and the check before it
    // separates an absent key. Both give an empty optional.
    const std::wstring value = key.ReadString(L"", L"<none>");
    if (value == L"<none>") return std::nullopt;
    return value;
  };
  struct Case {
    bool deviceSwitch;
    bool keyExists;
    int flagsBefore;
    int flagsAfter;
    std::optional<std::wstring> written;
  };
  // The device key is written only when the switch is on and the key exists. It gets "1" when the
  // command takes the flags from 6 to 2 and "0" when it makes them 6, so the stored text runs
  // opposite to the flag.
  const Case cases[] = {
      {false, true, 6, 2, std::nullopt}, {true, false, 6, 2, std::nullopt}, {true, true, 6, 2, L"1"},
      {true, true, 2, 6, L"0"},          {true, true, 0, 6, L"0"},
  };
  for (const Case& c : cases) {
    orvtest::ScopedRegistry fresh;
    if (c.keyExists) CRegistryEx(HKEY_CURRENT_USER, kDeviceKey, 1);
    document.deviceSwitch = c.deviceSwitch;
    document.cursorFlags = c.flagsBefore;
    document.events.clear();
    frame->OnCmdMsg(ID_VIEW_CURSORS, CN_COMMAND, nullptr);
    EXPECT_EQ(document.cursorFlags, c.flagsAfter);
    EXPECT_EQ(deviceValue(), c.written);
    // The command must not create the key by itself; whether it exists is the same before and
    // after.
    EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kDeviceKey).IsOpen(), c.keyExists);
    EXPECT_EQ(Hints(), (std::vector<std::string>{"hint 0x100407F"}));
  }
}

TEST_F(MainFrameFixture, SaveStatePostsTheSaveCommandAndAltF4ClosesOnlyStandAlone) {
  MakeFrame();
  // Has the document take the command that the tool bar's Save is turned into, so its arrival is
  // recorded.
  document.handledCommand = ID_FILE_SAVE_PROMPT;
  frame->OnCmdMsg(ID_SAVE_STATE, CN_COMMAND, nullptr);
  EXPECT_TRUE(document.events.empty());  // posted, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(document.events, (MfEvents{"command 57603"}));

  frame->ShowWindow(SW_SHOW);
  document.host.standAlone = false;
  frame->OnCmdMsg(ID_ALT_F4, CN_COMMAND, nullptr);
  // Gives a posted close the chance to arrive, so that the window still being there means the
  // command was declined and not merely late.
  QCoreApplication::processEvents();
  EXPECT_NE(frame->GetWidget(), nullptr);
  document.host.standAlone = true;
  document.events.clear();
  frame->OnCmdMsg(ID_ALT_F4, CN_COMMAND, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->GetWidget(), nullptr);
  // The command goes through the ordinary close, which begins by asking the document.
  EXPECT_EQ(document.events.front(), "save modified");
}

TEST_F(MainFrameFixture, StatusPaneShowsTheSelectedCrossSections) {
  MakeFrame();
  struct Case {
    int selected;
    bool single;
    std::wstring text;
  };
  // A lone selection counts only when the number is 0: {0, true} shows 1, while {2, true} stays at
  // 2 and is not raised to 3.
  for (const Case& c : {Case{3, false, L"Selected: 3"}, Case{0, true, L"Selected: 1"}, Case{0, false, L"Selected: 0"},
                        Case{2, true, L"Selected: 2"}}) {
    document.selection = {c.selected, c.single};
    frame->GetStatusBar()->OnUpdateCmdUI(frame.get());
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(1), c.text);
  }
  EXPECT_EQ(document.curveKey, L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2");
  // Positions show their texts; the open command stays disabled.
  frame->m_strPositionY = L"12.5 mm";
  CCmdUI position(ID_POSITION_Y);
  frame->OnCmdMsg(ID_POSITION_Y, CN_UPDATE_COMMAND_UI, &position);
  EXPECT_EQ(position.m_text, L"12.5 mm");
  CCmdUI open(ID_FILE_OPEN_FOLDER);
  frame->OnCmdMsg(ID_FILE_OPEN_FOLDER, CN_UPDATE_COMMAND_UI, &open);
  EXPECT_EQ(open.m_enabled, false);
  // Without a document the pane is empty.
  frame.reset();
  MfFrame lone;
  ASSERT_TRUE(lone.Create(nullptr, RECT{0, 0, 800, 600}, 0, false));
  // Some text is put in first, because an empty pane would otherwise pass without having been
  // cleared.
  lone.GetStatusBar()->SetPaneText(1, L"stale");
  lone.GetStatusBar()->OnUpdateCmdUI(&lone);
  EXPECT_EQ(lone.GetStatusBar()->GetPaneText(1), L"");
}

TEST_F(MainFrameFixture, CustomizeShowsToolBarsAndCommandsPagesWithTheCategories) {
  MakeFrame();
  QStringList pages;
  QStringList categories;
  std::map<QString, QStringList> commands;
  // OnCustomize does not return while its dialog is open, so the inspection is queued beforehand
  // and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    if (auto* pTabs = pDialog->findChild<QTabWidget*>())
      for (int i = 0; i < pTabs->count(); ++i) pages << pTabs->tabText(i);
    auto* pCategories = pDialog->findChild<QListWidget*>(QStringLiteral("Categories"));
    auto* pCommands = pDialog->findChild<QListWidget*>(QStringLiteral("Commands"));
    if (pCategories && pCommands)
      for (int i = 0; i < pCategories->count(); ++i) {
        categories << pCategories->item(i)->text();
        // Selecting a category refills the command list at once, so the loop below reads the
        // commands of this category.
        pCategories->setCurrentRow(i);
        for (int j = 0; j < pCommands->count(); ++j) commands[categories.back()] << pCommands->item(j)->text();
      }
    // Ends the dialog and with it the modal loop; without this OnCustomize would wait for a user.
    pDialog->reject();
  });
  frame->OnCustomize();
  EXPECT_EQ(pages, (QStringList{QStringLiteral("Toolbars"), QStringLiteral("Commands")}));
  // The top-level menus first, then the kit's three categories.
  QStringList menus;
  // The expected names come from the frame's own menu table, with the mnemonic marks removed, so a
  // new top-level menu needs no change here.
  for (const XTPMenuEntry& entry : MainFrameMenu())
    if (entry.nLevel == 0) menus << QString::fromStdWString(entry.strText).remove(QLatin1Char('&'));
  ASSERT_FALSE(menus.empty());
  const QStringList kitCategories = {QStringLiteral("All Commands"), QStringLiteral("Built-in Menus"),
                                     QStringLiteral("New Menu")};
  EXPECT_EQ(categories, menus + kitCategories);
  EXPECT_EQ(commands[QStringLiteral("Built-in Menus")], menus);
  EXPECT_EQ(commands[QStringLiteral("New Menu")], QStringList{QStringLiteral("New Menu")});
  // Every command of a menu is among all commands, each listed once.
  const QStringList all = commands[QStringLiteral("All Commands")];
  // A set drops duplicates, so equal sizes mean that each command is listed once even when several
  // menus contain it.
  EXPECT_EQ(all.size(), QSet<QString>(all.begin(), all.end()).size());
  for (const QString& menu : menus) {
    EXPECT_FALSE(commands[menu].isEmpty()) << menu.toStdString();
    for (const QString& command : commands[menu]) EXPECT_TRUE(all.contains(command)) << command.toStdString();
  }
  EXPECT_TRUE(all.contains(QStringLiteral("Customize...")));
}

}  // namespace
