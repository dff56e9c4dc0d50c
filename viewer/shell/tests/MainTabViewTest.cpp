#include <gtest/gtest.h>

#include <QToolButton>
#include <filesystem>
#include <QWidget>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/uikit/CommandBars.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/shell/tests/ShellTestViews.h"

namespace {

// The document's side, recording every call in order.
class TabDocument : public CDocument, public IMainTabDocument {
 public:
  void SetCurrentImageFilters(const std::wstring& name, bool bNotify) override {
    // Copying wide characters one by one into a narrow string keeps ASCII names intact, which is
    // enough for the filter names compared here, such as "filters XYZImageFilters notify".
    calls.push_back("filters " + std::string(name.begin(), name.end()) + (bNotify ? " notify" : ""));
  }
  int GetToolMode() const override { return toolMode; }
  // The mode and option are stored as well as logged, so later queries from the view see the
  // change, as they would with a working document.
  void SetToolMode(int nMode, int nOption) override {
    calls.push_back("tool " + std::to_string(nMode) + " " + std::to_string(nOption));
    toolMode = nMode;
    toolOption = nOption;
  }
  void ChangeToolMode(int nOption) override {
    calls.push_back("change " + std::to_string(nOption));
    // Goes through SetToolMode, so a real change leaves two entries. From option 0, a change to 1
    // logs "change 1" and "tool 1 1", while a change to 0 logs just "change 0".
    if (toolOption != nOption) SetToolMode(1, nOption);
  }
  bool GetToolModeOption() const override { return toolOption != 0; }
  bool HasAirwayAnalysis() const override { return analysis; }
  // An applied flag counts only while there is an analysis, so tests can set the two fields
  // independently.
  bool IsAirwayAnalysisApplied() const override { return analysis && applied; }
  void SetAirwayAnalysisApplied(bool b) override {
    // A bool becomes "1" or "0" in the log, hence entries such as "applied 1" and "redraw 0".
    calls.push_back("applied " + std::to_string(b));
    applied = b;
  }
  void CopyAttitude(int nFrom, int nTo) override {
    calls.push_back("copy " + std::to_string(nFrom) + " " + std::to_string(nTo));
  }
  bool IsVolumeAirwayReady() const override { return airwayReady; }
  int ResetAirway() override {
    calls.push_back("reset airway");
    return 1;
  }
  void SetAirwayRedraw(bool b) override { calls.push_back("redraw " + std::to_string(b)); }
  bool IsAirwayMarkingLocked() const override { return locked; }
  void RemoveAirwayMarkings() override { calls.push_back("remove markings"); }
  BOOL SaveModified() override {
    // Logged before answering, so a refused save still leaves its trace. Setting saveAnswer to
    // FALSE plays the user cancelling.
    calls.push_back("save modified");
    return saveAnswer;
  }
  void NotifyAllSplines(int nCode) override { calls.push_back("splines " + std::to_string(nCode)); }
  CView* GetApplicationSettingsView() const override { return settingsView; }
  CXTPControlGalleryItems* GetSnapshotGalleryItems() const override { return gallery.get(); }
  void InitCustomMenus(CXTPCommandBars*) override { calls.push_back("custom menus"); }
  void SetModifiedFlag(BOOL b) override {
    calls.push_back("modified " + std::to_string(b));
    // Passed on to the base class so that the document's own modified state follows the logged
    // call.
    CDocument::SetModifiedFlag(b);
  }

  std::vector<std::string> calls;
  // The starting state: tool mode 1 without an option, no airway analysis, but an airway-ready
  // volume. With these defaults the Airway tab may be shown but not enabled.
  int toolMode = 1;
  int toolOption = 0;
  bool analysis = false;
  bool applied = false;
  bool airwayReady = true;
  bool locked = false;
  BOOL saveAnswer = TRUE;
  // Borrowed pointer. The fixture points it at its settings view, which the view under test then
  // uses as the sender of most updates.
  CView* settingsView = nullptr;
  std::shared_ptr<CXTPControlGalleryItems> gallery = std::make_shared<CXTPControlGalleryItems>(33655);
};

// A view of the document that records its updates; as settings view it hears the layout too.
class TabSettingsView : public CView, public ILayoutSettingsView {
 public:
  // Keeps the sender with the hint, because which view is named as sender differs between layouts
  // and is part of what is tested.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override { updates.push_back({pSender, lHint}); }
  void SetLayout(int nLayout) override { layouts.push_back(nLayout); }
  std::vector<std::pair<CView*, LPARAM>> updates;
  std::vector<int> layouts;
};

// A page that records the partial-slice messages and answers the query with 7.
class TabPage : public shelltest::CTestView {
 public:
  using CTestView::CTestView;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // These three messages are swallowed here and do not reach the base class. The answer 7 is
    // neither TRUE nor FALSE, so a test that gets 7 back knows the page's own result was returned
    // unchanged.
    if (message == WMU_QUERY_IS_PARTIAL_SLICE || message == WMU_OPEN_PARTIAL_SLICE_CUBE ||
        message == WMU_CLOSE_PARTIAL_SLICE_CUBE) {
      messages.push_back({message, wParam, lParam});
      return message == WMU_QUERY_IS_PARTIAL_SLICE ? 7 : 0;
    }
    return CTestView::WindowProc(message, wParam, lParam);
  }
  void OnInitialUpdate() override {
    // Counts the calls so that a test can tell a page initialised once from one initialised twice.
    ++initialUpdates;
    CTestView::OnInitialUpdate();
  }
  int initialUpdates = 0;
  struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;
};

class TabSellanPage : public TabPage, public ISellanFramePage {
 public:
  TabSellanPage() : TabPage("CSellanFrame") {}
  BOOL IsViewHidden(int nView) const override { return hidden.count(nView) ? TRUE : FALSE; }
  // Numbers of the areas reported as hidden. Tests change the set after the page exists, so the
  // view has to ask the page again at each query.
  std::set<int> hidden;
};

class TabAirwayPage : public TabPage, public IAirwayFramePage {
 public:
  TabAirwayPage() : TabPage("CAirwayFrame") {}
  int GetPaneLayout() const override { return paneLayout; }
  void SetPaneLayout(int n) override {
    paneLayout = n;
    // Records calls made through the interface only. Tests that write paneLayout directly set the
    // state without leaving an entry.
    layoutCalls.push_back(n);
  }
  // The unusual size of 4 by 3 lets a test recognise this image when the view hands it on.
  QImage GetAirwayViewHBITMAP() const override { return QImage(4, 3, QImage::Format_RGB32); }
  int paneLayout = 0;
  std::vector<int> layoutCalls;
};

// Makes the pages the view asks for by class name and keeps typed pointers to them for the tests.
// The factory never deletes a page, so its pointers are valid only as long as the view's windows
// live. It can also be told to fail for one class name, either by returning null or by throwing.
class TabPageFactory : public IViewFactory {
 public:
  CWnd* CreateView(const std::string& className) override {
    // Noted before the failure checks, so the list holds failed requests too.
    asked.push_back(className);
    if (className == failing) return nullptr;
    if (className == throwing) throw std::runtime_error("no page");
    TabPage* p = nullptr;
    if (className == "CSellanFrame") {
      // Stored twice: in the typed pointer for access to the hidden or paneLayout fields, and in p
      // for the map below.
      p = sellan = new TabSellanPage;
    } else if (className == "CAirwayFrame") {
      p = airway = new TabAirwayPage;
    } else {
      p = new TabPage(className);
    }
    pages[className] = p;
    return p;
  }
  std::vector<std::string> asked;
  std::string failing;
  std::string throwing;
  std::map<std::string, TabPage*> pages;
  TabSellanPage* sellan = nullptr;
  TabAirwayPage* airway = nullptr;
};

// The SLNR and airway pages as the class list holds them: every area shown, the pane layout kept.
class TabListedSellanPage : public shelltest::CTestView, public ISellanFramePage {
 public:
  using CTestView::CTestView;
  BOOL IsViewHidden(int) const override { return FALSE; }
};

class TabListedAirwayPage : public shelltest::CTestView, public IAirwayFramePage {
 public:
  using CTestView::CTestView;
  int GetPaneLayout() const override { return paneLayout; }
  void SetPaneLayout(int n) override { paneLayout = n; }
  QImage GetAirwayViewHBITMAP() const override { return QImage(); }
  int paneLayout = 0;
};

// The main window: records the commands it is sent.
class TabMainWindow : public CWnd {
 public:
  BOOL OnCmdMsg(UINT nID, int nCode, void*) override {
    // Update requests are accepted but not recorded, so the list holds commands that were really
    // carried out.
    if (nCode == CN_COMMAND) commands.push_back(nID);
    return TRUE;
  }
  std::vector<UINT> commands;
};

// A main frame with command bars.
class TabCommandBarsFrame : public CFrameWnd, public ICommandBarsFrame {
 public:
  // Null until a test assigns bars, because the bars are constructed with the frame they belong
  // to.
  CXTPCommandBars* GetCommandBars() const override { return bars.get(); }
  std::unique_ptr<CXTPCommandBars> bars;
};

// A tab view whose progress bar cannot be made.
class TabViewWithoutBar : public CMainTabView {
 protected:
  // Overrides the creation step alone, so the rest of the begin handling in CMainTabView still
  // runs.
  BOOL CreateProgressBar(CProgressCtrlX&, const CRect&) override { return FALSE; }
};

std::vector<UINT> TabGalleryIds(const CXTPControlGalleryItems& items) {
  std::vector<UINT> ids;
  for (int i = 0; i < items.GetItemCount(); ++i) ids.push_back(items.GetItem(i)->GetID());
  return ids;
}

class TabFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is created, so this comes before any
    // window.
    orvtest::QtApp();
    SetEnabledFeatures(FEATURE_ALL);
    // Must happen before a view is created, since creation is when the pages are asked for.
    CMainTabView::SetPageFactory(&factory);
    ASSERT_TRUE(mainWnd.Create(nullptr, RECT{0, 0, 800, 600}, 0, true));
    ASSERT_TRUE(settings.Create(&mainWnd, RECT{0, 0, 10, 10}, 0, false));
    // Both helper views join the document before the view under test, so they also hear the
    // updates caused by its creation. Only the settings view gets a window and is known to the
    // document as settings view; the observer is the plain listener for comparison.
    document.AddView(&settings);
    document.settingsView = &settings;
    document.AddView(&observer);
  }
  void TearDown() override {
    // The static factory pointer refers to a member of this fixture and would dangle once the
    // fixture is gone. Features and theme are reset too, because a test may leave early through a
    // failed ASSERT.
    CMainTabView::SetPageFactory(nullptr);
    SetEnabledFeatures(FEATURE_ALL);
    FreeThemeLibraries();
  }
  // Makes the view in the main window, showing the document.
  void Make(CMainTabView& view) {
    // Attached before Create, so the selection of the first tab during creation already has a
    // document to act on. The last test uses the opposite order.
    document.AddView(&view);
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with a view
    // that was not created.
    ASSERT_TRUE(view.Create(&mainWnd, RECT{0, 0, 800, 600}, 0xE900));
    view.OnInitialUpdate();
  }
  CMainTabView& View() {
    // Made on first use, so tests that need their own view, another factory or another parent can
    // avoid this one. Later calls return the same view with whatever state the test has given it.
    if (!view) {
      view = std::make_unique<CMainTabView>();
      Make(*view);
    }
    return *view;
  }
  LRESULT Progress(CMainTabView& v, WPARAM action, LPARAM lParam, WPARAM mode = 0) {
    // Packs the action into the low 16 bits and the mode above them, so mode 2 adds 0x20000. The
    // meaning of lParam depends on the action: the total at begin, the new value for a position,
    // the state number for the task bar.
    return v.SendMessage(WMU_PROGRESS, action | (mode << 16), lParam);
  }
  // Asks isHidden and not isVisible, since a Qt child is not visible while its parent is hidden,
  // even if it was never hidden itself. What matters here is whether the page itself was hidden.
  static bool PageVisible(CWnd* p) { return p && p->GetWidget() && !p->GetWidget()->isHidden(); }
  static std::vector<bool> TabsVisible(CMainTabView& v) {
    std::vector<bool> out;
    for (int i = 0; i < v.GetTabControl().GetItemCount(); ++i) out.push_back(v.GetTabControl().GetItem(i)->IsVisible());
    return out;
  }
  static std::vector<bool> TabsEnabled(CMainTabView& v) {
    std::vector<bool> out;
    for (int i = 0; i < v.GetTabControl().GetItemCount(); ++i) out.push_back(v.GetTabControl().GetItem(i)->IsEnabled());
    return out;
  }
  static bool CommandEnabled(CMainTabView& v, UINT nID) {
    CCmdUI ui(nID);
    EXPECT_TRUE(v.OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui));
    // An update handler that never sets the enabled state counts as disabled.
    return ui.m_enabled.value_or(false);
  }

  TabPageFactory factory;
  TabMainWindow mainWnd;
  TabDocument document;
  TabSettingsView settings;
  TabSettingsView observer;  // another view of the document
  std::unique_ptr<CMainTabView> view;
};

TEST_F(TabFixture, CreationMakesFourInvisibleTabsInLayoutOrderAndSelectsXYZ) {
  CMainTabView& v = View();
  CXTPTabControl& tabs = v.GetTabControl();
  // The order of requests is the order of the layouts, and the ids and tab positions checked below
  // follow from it.
  EXPECT_EQ(factory.asked, (std::vector<std::string>{"CXYZView", "CSellanFrame", "CTMJFrame", "CAirwayFrame"}));
  EXPECT_EQ(tabs.GetDlgCtrlID(), 185u);
  EXPECT_EQ(tabs.GetWidget()->geometry(), QRect(0, 0, 800, 600));
  ASSERT_EQ(tabs.GetItemCount(), 4);
  const std::vector<std::wstring> captions = {L"XYZ", L"Sellan", L"Dual-SLNR", L"Airway"};
  const std::vector<int> images = {2, 1, 0, 3};
  const std::vector<std::string> classes = {"CXYZView", "CSellanFrame", "CTMJFrame", "CAirwayFrame"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CXTPTabManagerItem* item = tabs.GetItem(i);
    EXPECT_EQ(item->GetCaption(), captions[static_cast<size_t>(i)]);
    EXPECT_EQ(item->GetImageIndex(), images[static_cast<size_t>(i)]);
    EXPECT_EQ(item->GetHandle(), factory.pages[classes[static_cast<size_t>(i)]]);
    // Page ids run on from 0xE900, so the four pages have 0xE900 to 0xE903.
    EXPECT_EQ(item->GetHandle()->GetDlgCtrlID(), 0xE900u + static_cast<UINT>(i));
    EXPECT_EQ(item->GetHandle()->GetParent(), &tabs);
    // Creation leaves the tabs invisible although one is selected; the end of progress is what
    // shows them.
    EXPECT_FALSE(item->IsVisible());
  }
  // The Airway tab starts disabled because the document has no analysis yet.
  EXPECT_EQ(TabsEnabled(v), (std::vector<bool>{true, true, true, false}));
  // The airway page is put into pane layout 1 exactly once during creation.
  EXPECT_EQ(factory.airway->layoutCalls, std::vector<int>{1});
  EXPECT_EQ(v.GetCurrentLayout(), CMainTabView::LAYOUT_XYZ);
  EXPECT_EQ(v.GetCurrentPageWindow(), factory.pages["CXYZView"]);
  EXPECT_EQ(v.GetSellanFrameWindow(), factory.sellan);
  EXPECT_EQ(v.GetAirwayFrameWindow(), factory.airway);
  EXPECT_EQ(v.GetTMJFrameWindow(), factory.pages["CTMJFrame"]);
  // The first tab's selection ran once: XYZ hint to the views but the settings view (the sender).
  EXPECT_TRUE(settings.updates.empty());
  // A single entry proves that the first selection was not repeated by the later OnInitialUpdate.
  EXPECT_EQ(settings.layouts, std::vector<int>{0});
  EXPECT_EQ(TabGalleryIds(*document.gallery), (std::vector<UINT>{33660, 33661, 33662}));
  // The pages show the document.
  EXPECT_EQ(static_cast<CView*>(v.GetCurrentPageWindow())->GetDocument(), &document);
  EXPECT_TRUE(v.IsSLNRViewHidden(0) == FALSE);
  // Changed after creation: the answer must come from the page at the time of the call.
  factory.sellan->hidden = {2};
  EXPECT_TRUE(v.IsSLNRViewHidden(2));
  EXPECT_EQ(v.GetAirwayViewHBITMAP().size(), QSize(4, 3));
}

TEST_F(TabFixture, AFailedPageDropsOnlyItsLayout) {
  // One page that fails, how it fails, and the captions that must remain in their order.
  struct FailCase {
    std::string page;
    bool bThrow;
    std::vector<std::wstring> captions;
  };
  const FailCase cases[] = {
      {"CSellanFrame", false, {L"XYZ", L"Dual-SLNR", L"Airway"}},
      {"CXYZView", true, {L"Sellan", L"Dual-SLNR", L"Airway"}},
      {"CAirwayFrame", true, {L"XYZ", L"Sellan", L"Dual-SLNR"}},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.page);
    // Assigning a new value clears the failure set by the previous case and the old page pointers.
    // The object keeps its address, so the registered factory pointer stays valid.
    factory = TabPageFactory();
    (c.bThrow ? factory.throwing : factory.failing) = c.page;
    CMainTabView v;
    Make(v);
    CXTPTabControl& tabs = v.GetTabControl();
    ASSERT_EQ(tabs.GetItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(tabs.GetItem(i)->GetCaption(), c.captions[static_cast<size_t>(i)]);
      // Ids stay consecutive without a gap. When CSellanFrame fails, Dual-SLNR has index 1 and id
      // 0xE901, although its layout number is still 2.
      EXPECT_EQ(tabs.GetItem(i)->GetHandle()->GetDlgCtrlID(), 0xE900u + static_cast<UINT>(i));
    }
    // The end of progress shows the tabs by their layouts, not their indexes.
    SetEnabledFeatures(FEATURE_ALL & ~FEATURE_CURVED_MPR);
    document.airwayReady = true;
    Progress(v, CMainTabView::PROGRESS_END, 0);
    for (int i = 0; i < 3; ++i) {
      const std::wstring& caption = tabs.GetItem(i)->GetCaption();
      // Without the curved feature both SLNR tabs must stay hidden. Were visibility applied by
      // index, a failed CSellanFrame would move Airway to index 2 and hide it in place of
      // Dual-SLNR.
      EXPECT_EQ(tabs.GetItem(i)->IsVisible() != FALSE, caption == L"XYZ" || caption == L"Airway") << i;
    }
    // A missing layout selects nothing; the others are found by their pages.
    const int missing = c.page == "CSellanFrame" ? 1 : c.page == "CXYZView" ? 0 : 3;
    for (int layout = 0; layout < 4; ++layout) {
      SCOPED_TRACE(layout);
      const int before = v.GetCurrentLayout();
      v.ShowLayout(layout);
      EXPECT_EQ(v.GetCurrentLayout(), layout == missing ? before : layout);
    }
    if (c.page == "CSellanFrame") {
      // With no page to ask, an area counts as hidden.
      EXPECT_TRUE(v.IsSLNRViewHidden(0));
    }
    if (c.page == "CAirwayFrame") {
      EXPECT_TRUE(v.GetAirwayViewHBITMAP().isNull());
      document.calls.clear();
      mainWnd.commands.clear();
      // Without the airway page the command has no effect at all: even the command it otherwise
      // sends to the main window first is left out.
      v.OnCmdMsg(CMainTabView::ID_DRAW_AIRWAY, CN_COMMAND, nullptr);
      EXPECT_TRUE(document.calls.empty());
      EXPECT_TRUE(mainWnd.commands.empty());
    }
    SetEnabledFeatures(FEATURE_ALL);
  }
}

TEST_F(TabFixture, EndOfProgressShowsTheTabsTheFeaturesAndTheDocumentAllow) {
  struct EndCase {
    DWORD features;
    bool ready;
    bool analysis;
    std::vector<bool> visible;
    bool airwayEnabled;
  };
  // Feature bit 0x40 governs the two SLNR tabs and bit 0x100 the Airway tab, which also needs a
  // ready volume. So 0x1BF hides tabs 1 and 2, and 0x0BF hides Airway as well. Enabling Airway
  // further takes an analysis: the second row shows the tab but leaves it disabled.
  const EndCase cases[] = {
      {0x1FF, true, true, {true, true, true, true}, true},
      {0x1FF, true, false, {true, true, true, true}, false},
      {0x1FF, false, true, {true, true, true, false}, false},
      {0x1BF, true, true, {true, false, false, true}, true},
      {0x0BF, true, true, {true, false, false, false}, false},
      {0x040, true, true, {true, true, true, false}, false},
  };
  CMainTabView& v = View();
  EXPECT_EQ(TabsVisible(v), (std::vector<bool>{false, false, false, false}));
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.features);
    SetEnabledFeatures(c.features);
    document.airwayReady = c.ready;
    document.analysis = c.analysis;
    // Sent without a begin and repeatedly to the same view, so each end must work out the tabs
    // afresh and hide those an earlier case had shown.
    EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_END, 0), 1);
    EXPECT_EQ(TabsVisible(v), c.visible);
    EXPECT_EQ(v.GetTabControl().GetItem(3)->IsEnabled() != FALSE, c.airwayEnabled);
    // Shown tabs are shown in the strip, above the page.
    EXPECT_EQ(!v.GetTabControl().GetItemButton(1)->isHidden(), c.visible[1]);
    EXPECT_GE(v.GetCurrentPageWindow()->GetWidget()->geometry().top(),
              v.GetTabControl().GetItemButton(0)->sizeHint().height());
  }
}

TEST_F(TabFixture, ProgressBarLiesOverTheHiddenPageFromBeginToEnd) {
  CMainTabView& v = View();
  CWnd* page = v.GetCurrentPageWindow();
  // Taken before the first begin; the bar's expected place is computed from it.
  const CRect pageRect = v.GetTabControl().GetPageRect();
  struct ModeCase {
    WPARAM mode;
    std::wstring format;
  };
  // Mode 7 has no text of its own and falls back to the text of mode 0. The doubled percent sign
  // prints as one.
  const ModeCase modes[] = {
      {0, L"Volume Loaded: %d%%"},
      {1, L"Ravo Movie Created: %d%%"},
      {2, L"Drawing Airway: %d%%"},
      {7, L"Volume Loaded: %d%%"},
  };
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(m.mode);
    // No end comes between the cases, so each begin after the first meets a bar that is still
    // there.
    ASSERT_EQ(Progress(v, CMainTabView::PROGRESS_BEGIN, 50, m.mode), 1);
    CProgressCtrlX* bar = v.GetProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTextFormat(), m.format);
    EXPECT_EQ(bar->GetDlgCtrlID(), 1024u);
    EXPECT_EQ(bar->GetParent(), &v);
    EXPECT_TRUE(bar->IsWindowVisible());
    // At begin the bar is centred in the page area: its top is the page top plus half of the
    // height left over by its 30 pixels.
    const int top = pageRect.top + (pageRect.Height() - 30) / 2;
    EXPECT_EQ(bar->GetWidget()->geometry(), QRect(pageRect.left, top, pageRect.Width(), 30));
    // In modes 1 and 2 the page is still hidden by the mode 0 begin before them. Begun on their
    // own, those modes leave the page in sight, as the test of layout changes under a bar shows.
    EXPECT_FALSE(PageVisible(page));
    EXPECT_FALSE(v.GetTabControl().IsWindowEnabled());
    EXPECT_FALSE(CommandEnabled(v, CMainTabView::ID_VIEW_TAB_SLNR));
    EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_NORMAL);
    EXPECT_EQ(v.GetTaskbarManager().m_nValue, 0u);
    EXPECT_EQ(v.GetTaskbarManager().m_nTotal, 50u);
    EXPECT_EQ(v.GetTaskbarManager().m_nOverlayIcon, 0u);
  }
  // A new begin replaced the bar each time.
  EXPECT_EQ(v.GetWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);

  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_POSITION, 25), 1);
  EXPECT_EQ(v.GetProgressBar()->GetPos(), 25);
  // The total is 50 from the last begin, so position 25 reads as 50%.
  EXPECT_EQ(v.GetProgressBar()->GetText(), L"Volume Loaded: 50%");
  EXPECT_EQ(v.GetTaskbarManager().m_nValue, 25u);
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_STEP, 0), 1);
  // A step moves the bar on by one from its present position, 25 to 26.
  EXPECT_EQ(v.GetProgressBar()->GetPos(), 26);

  // Resizing keeps the bar 30 high and centred; its width is the smaller of client and page.
  v.MoveWindow(RECT{0, 0, 500, 401});
  const CRect newPage = v.GetTabControl().GetPageRect();
  // After a resize the bar is centred in the height of the whole view, not of the page area: (401
  // - 30) / 2 gives 185 in whole pixels.
  EXPECT_EQ(v.GetProgressBar()->GetWidget()->geometry(),
            QRect(newPage.left, (401 - 30) / 2, std::min(500, newPage.Width()), 30));

  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_END, 0), 1);
  EXPECT_EQ(v.GetProgressBar(), nullptr);
  EXPECT_TRUE(PageVisible(page));
  EXPECT_TRUE(v.GetTabControl().IsWindowEnabled());
  EXPECT_TRUE(CommandEnabled(v, CMainTabView::ID_VIEW_TAB_SLNR));
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_NOPROGRESS);
  // Only the tab control is left, so the bar's widget was destroyed and not merely hidden.
  EXPECT_EQ(v.GetWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(TabFixture, ABarThatCannotBeMadeAnswersTwoAndTheEndStillRestoresThePage) {
  TabViewWithoutBar v;
  Make(v);
  CWnd* page = v.GetCurrentPageWindow();
  // The answer 2 tells the sender there is no bar, yet the page is hidden and the tabs are
  // disabled as usual. The end therefore has to undo this without relying on a bar being there.
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_BEGIN, 10), 2);
  EXPECT_EQ(v.GetProgressBar(), nullptr);
  EXPECT_FALSE(v.GetTabControl().IsWindowEnabled());
  EXPECT_FALSE(PageVisible(page));
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_END, 0), 1);
  EXPECT_TRUE(v.GetTabControl().IsWindowEnabled());
  EXPECT_TRUE(PageVisible(page));
}

TEST_F(TabFixture, StepPositionAndTaskBarStateWithoutBeginTouchOnlyTheTaskBar) {
  CMainTabView& v = View();
  CWnd* page = v.GetCurrentPageWindow();
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_STEP, 0), 1);
  // A step with no bar has no position to report, so the task bar stays without progress. A
  // position brings its own value and switches the task bar to normal.
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_NOPROGRESS);
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_POSITION, 40), 1);
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_NORMAL);
  EXPECT_EQ(v.GetTaskbarManager().m_nValue, 40u);
  EXPECT_EQ(v.GetProgressBar(), nullptr);
  EXPECT_TRUE(PageVisible(page));
  EXPECT_TRUE(v.GetTabControl().IsWindowEnabled());

  // State 1 shows an error and state 0 a pause, each with its own overlay icon.
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_TASKBAR_STATE, 1), 1);
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_ERROR);
  EXPECT_EQ(v.GetTaskbarManager().m_nOverlayIcon, 429u);
  EXPECT_EQ(Progress(v, CMainTabView::PROGRESS_TASKBAR_STATE, 0), 1);
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_PAUSED);
  EXPECT_EQ(v.GetTaskbarManager().m_nOverlayIcon, 417u);
  EXPECT_TRUE(v.GetTaskbarManager().m_strOverlayDescription.empty());
  // An unknown action is answered with 1 like the others and changes nothing.
  EXPECT_EQ(Progress(v, 16, 5), 1);
  EXPECT_EQ(v.GetTaskbarManager().m_nState, TBPF_PAUSED);
  EXPECT_TRUE(TabsVisible(v) == (std::vector<bool>{false, false, false, false}));
}

TEST_F(TabFixture, SelectingATabRunsTheLayoutsHintAttitudesGalleryAndToolMode) {
  // One change of tab: the state before it, then the hint, attitude copies, tool mode and gallery
  // expected after it.
  struct SelectCase {
    const char* name;
    int from;
    int to;
    int toolBefore;
    int optionBefore;
    bool analysis;
    bool applied;
    int airwayPaneLayout;
    LPARAM hint;
    std::vector<std::string> copies;
    int toolAfter;
    std::vector<UINT> gallery;
  };
  const std::vector<UINT> three = {33660, 33661, 33662};
  const std::vector<UINT> one = {33660};
  // Going to XYZ copies attitudes 7 and 8 back to 1 and 2 only for an analysis not yet applied;
  // going to Airway copies 1 and 2 to 7 and 8 only without an analysis. Spline mode 5 ends on XYZ
  // and Airway but stays on SLNR. Mode 22 ends on TMJ but stays on Airway. The Airway hint also
  // depends on the pane layout, as the row with pane layout 2 shows.
  const SelectCase cases[] = {
      {"to XYZ after an analysis", 1, 0, 1, 0, true, false, 1, 0x800080F8, {"copy 7 1", "copy 8 2"}, 1, three},
      {"to XYZ, analysis applied", 1, 0, 1, 0, true, true, 1, 0x800080F8, {}, 1, three},
      {"to XYZ from spline", 1, 0, 5, 0, false, false, 1, 0x800080F8, {}, 1, three},
      {"to SLNR keeps spline", 0, 1, 5, 0, false, false, 1, static_cast<LPARAM>(0x80008000), {}, 5, three},
      {"to TMJ from airway tool", 0, 2, 22, 0, false, false, 1, static_cast<LPARAM>(0x80008000), {}, 1, three},
      {"to Airway without analysis", 0, 3, 22, 0, false, false, 1, 0x800080F0, {"copy 1 7", "copy 2 8"}, 22, one},
      {"to Airway with analysis, results", 0, 3, 1, 0, true, false, 2, static_cast<LPARAM>(0x80008088), {}, 1, one},
      {"to Airway with a tool option", 0, 3, 1, 1, true, false, 1, static_cast<LPARAM>(0x80008000), {}, 1, one},
      {"to Airway from spline", 1, 3, 5, 0, true, false, 1, static_cast<LPARAM>(0x80008000), {}, 1, one},
  };
  CMainTabView& v = View();
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting layout comes first because a selection itself changes the tool mode and the
    // applied flag. The case's values are set after it, and the logs are cleared last.
    v.ShowLayout(c.from);
    ASSERT_EQ(v.GetCurrentLayout(), c.from);
    document.toolMode = c.toolBefore;
    document.toolOption = c.optionBefore;
    document.analysis = c.analysis;
    document.applied = c.applied;
    factory.airway->paneLayout = c.airwayPaneLayout;
    document.calls.clear();
    settings.updates.clear();
    settings.layouts.clear();
    observer.updates.clear();
    v.ShowLayout(c.to);
    EXPECT_EQ(v.GetCurrentLayout(), c.to);
    std::vector<std::string> copies;
    for (const std::string& call : document.calls)
      if (call.rfind("copy", 0) == 0) copies.push_back(call);
    EXPECT_EQ(copies, c.copies);
    // Copying back to XYZ marks the analysis as applied; copying towards Airway does not.
    EXPECT_EQ(document.applied, c.applied || (!c.copies.empty() && c.to == 0));
    EXPECT_EQ(document.toolMode, c.toolAfter);
    EXPECT_EQ(TabGalleryIds(*document.gallery), c.gallery);
    EXPECT_EQ(settings.layouts, std::vector<int>{c.to});
    // The settings view is the sender except on the Airway layout.
    if (c.to == 3) {
      ASSERT_EQ(settings.updates.size(), 1u);
      EXPECT_EQ(settings.updates[0].second, c.hint);
    } else {
      EXPECT_TRUE(settings.updates.empty());
    }
    // Exactly one update per selection, so the views are not refreshed twice.
    ASSERT_EQ(observer.updates.size(), 1u);
    EXPECT_EQ(observer.updates[0].first, c.to == 3 ? nullptr : &settings);
    EXPECT_EQ(observer.updates[0].second, c.hint);
    // Every selection makes the XYZ filters current with notification, and ShowLayout again.
    EXPECT_EQ(document.calls.front(), "filters XYZImageFilters notify");
    EXPECT_EQ(document.calls.back(), "filters XYZImageFilters notify");
  }
}

TEST_F(TabFixture, XYZTabCopiesTheAirwayAttitudesBackOnlyOnce) {
  CMainTabView& v = View();
  document.analysis = true;
  document.applied = false;
  document.calls.clear();
  // Two round trips through Airway. On the first return the analysis is marked as applied before
  // the copies are made; the second finds the mark and copies nothing.
  for (int i = 0; i < 2; ++i) {
    v.ShowLayout(3);
    v.ShowLayout(0);
  }
  std::vector<std::string> copies;
  for (const std::string& call : document.calls)
    if (call.rfind("copy", 0) == 0 || call.rfind("applied", 0) == 0) copies.push_back(call);
  EXPECT_EQ(copies, (std::vector<std::string>{"applied 1", "copy 7 1", "copy 8 2"}));
}

TEST_F(TabFixture, ShowLayoutOfTheShownLayoutOrOfNoLayoutOnlyTouchesTheFilters) {
  CMainTabView& v = View();
  v.ShowLayout(1);
  // Values that a real selection of this kind would replace: the tool mode would change and the
  // emptied gallery would be filled again. Finding them untouched proves that the selection did
  // not run.
  document.toolMode = 22;
  document.calls.clear();
  settings.updates.clear();
  settings.layouts.clear();
  document.gallery->RemoveAll();
  v.ShowLayout(1);
  EXPECT_EQ(document.calls, std::vector<std::string>{"filters XYZImageFilters notify"});
  EXPECT_EQ(document.toolMode, 22);
  EXPECT_EQ(document.gallery->GetItemCount(), 0);
  EXPECT_TRUE(settings.layouts.empty());
  document.calls.clear();
  // Numbers outside 0 to 3 are ignored completely, without even the call for the filters.
  for (int layout : {-1, 4, 5}) v.ShowLayout(layout);
  EXPECT_TRUE(document.calls.empty());
  EXPECT_EQ(v.GetCurrentLayout(), 1);
}

TEST_F(TabFixture, LayoutChangesUnderAProgressBarKeepTheNewPageHidden) {
  CMainTabView& v = View();
  Progress(v, CMainTabView::PROGRESS_BEGIN, 10);
  v.ShowLayout(2);
  EXPECT_EQ(v.GetCurrentLayout(), 2);
  EXPECT_FALSE(PageVisible(factory.pages["CTMJFrame"]));
  EXPECT_FALSE(PageVisible(factory.pages["CXYZView"]));
  // The Tab commands are off; run anyway, they keep the page hidden too.
  EXPECT_FALSE(CommandEnabled(v, CMainTabView::ID_VIEW_TAB_XYZ));
  // Disabling acts through the update handler alone, so a command sent directly still runs and
  // must respect the progress state by itself.
  v.OnCmdMsg(CMainTabView::ID_VIEW_TAB_XYZ, CN_COMMAND, nullptr);
  EXPECT_EQ(v.GetCurrentLayout(), 0);
  EXPECT_FALSE(PageVisible(factory.pages["CXYZView"]));
  // A Qt widget left with updates disabled no longer repaints, so painting has to be on again
  // after the changes of layout.
  EXPECT_TRUE(v.GetWidget()->updatesEnabled());
  Progress(v, CMainTabView::PROGRESS_END, 0);
  EXPECT_TRUE(PageVisible(factory.pages["CXYZView"]));
  // The end shows the page that is current by then; the TMJ page chosen in between stays hidden.
  EXPECT_FALSE(PageVisible(factory.pages["CTMJFrame"]));

  // The bar of the movie (mode 1) and of the airway job (mode 2) lies over its layout: the pages
  // stay in sight, disabled with the tabs, also a page chosen while it runs; its end leaves them
  // so, and a load after it hides the page again.
  for (const WPARAM mode : {WPARAM(1), WPARAM(2)}) {
    SCOPED_TRACE(mode);
    v.ShowLayout(0);
    Progress(v, CMainTabView::PROGRESS_BEGIN, 100, mode);
    EXPECT_TRUE(PageVisible(factory.pages["CXYZView"]));
    EXPECT_FALSE(v.GetTabControl().IsWindowEnabled());
    EXPECT_TRUE(v.GetProgressBar()->IsWindowVisible());
    v.ShowLayout(2);
    EXPECT_TRUE(PageVisible(factory.pages["CTMJFrame"]));
    Progress(v, CMainTabView::PROGRESS_END, 0, mode);
    EXPECT_TRUE(PageVisible(factory.pages["CTMJFrame"]));
    EXPECT_TRUE(v.GetTabControl().IsWindowEnabled());
    // Mode 0 again, directly after a mode that left the page in sight: the mode must be taken from
    // each begin and not remembered.
    Progress(v, CMainTabView::PROGRESS_BEGIN, 100);
    EXPECT_FALSE(PageVisible(factory.pages["CTMJFrame"]));
    Progress(v, CMainTabView::PROGRESS_END, 0);
  }
}

TEST_F(TabFixture, TabCommandsAndPartialSliceMessagesReachTheCurrentPage) {
  CMainTabView& v = View();
  const UINT tabs[] = {CMainTabView::ID_VIEW_TAB_SLNR, CMainTabView::ID_VIEW_TAB_DUAL_SLNR, CMainTabView::ID_VIEW_TAB_XYZ};
  const int layouts[] = {1, 2, 0};
  // Ends on XYZ, so the check at the bottom also shows that an earlier current page got no
  // messages.
  for (size_t i = 0; i < std::size(tabs); ++i) {
    EXPECT_TRUE(CommandEnabled(v, tabs[i]));
    EXPECT_TRUE(v.OnCmdMsg(tabs[i], CN_COMMAND, nullptr));
    EXPECT_EQ(v.GetCurrentLayout(), layouts[i]);
  }
  v.ShowLayout(2);
  TabPage* tmj = factory.pages["CTMJFrame"];
  // The page's 7 comes back to the sender, but the parameters 3 and 4 are not passed on: the page
  // receives 0 and 0.
  EXPECT_EQ(v.SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 3, 4), 7);
  v.OnCmdMsg(CMainTabView::ID_PARTIAL_SLICE, CN_COMMAND, nullptr);
  v.OnCmdMsg(CMainTabView::ID_PARTIAL_SLICE_ZOOM_OUT, CN_COMMAND, nullptr);
  ASSERT_EQ(tmj->messages.size(), 3u);
  EXPECT_EQ(tmj->messages[0].id, WMU_QUERY_IS_PARTIAL_SLICE);
  EXPECT_EQ(tmj->messages[0].wParam, 0u);
  EXPECT_EQ(tmj->messages[0].lParam, 0);
  EXPECT_EQ(tmj->messages[1].id, WMU_OPEN_PARTIAL_SLICE_CUBE);
  EXPECT_EQ(tmj->messages[1].lParam, 0);
  EXPECT_EQ(tmj->messages[2].id, WMU_CLOSE_PARTIAL_SLICE_CUBE);
  EXPECT_EQ(tmj->messages[2].wParam, 0u);
  // Zooming out sends the close message, with an lParam of 1.
  EXPECT_EQ(tmj->messages[2].lParam, 1);
  EXPECT_TRUE(factory.pages["CXYZView"]->messages.empty());
}

TEST_F(TabFixture, DrawAirwayByToolModePaneLayoutAndLock) {
  struct AirwayCase {
    const char* name;
    int toolMode;
    int paneLayout;
    bool locked;
    BOOL save;
    std::vector<std::string> calls;  // document calls before the airway layout is shown
    int paneAfter;
    bool layoutShown;
  };
  // A running airway tool, mode 22, is ended and not started again. In pane layout 1 the tool is
  // simply started. From the results, pane layout 2, the user is asked to save first; agreeing
  // clears the markings and returns to pane layout 1, while cancelling keeps the results but still
  // shows the Airway layout. In the locked case the running tool is ended, yet the layout does not
  // change.
  const AirwayCase cases[] = {
      {"airway tool ends", 22, 1, false, TRUE, {"tool 1 0", "redraw 1"}, 1, true},
      {"drawing layout starts the tool", 1, 1, false, TRUE, {"tool 22 0"}, 1, true},
      {"results, unlocked, saved",
       1,
       2,
       false,
       TRUE,
       {"save modified", "remove markings", "modified 1", "reset airway", "redraw 1", "tool 1 0", "tool 22 0"},
       1,
       true},
      {"results, save cancelled", 1, 2, false, FALSE, {"save modified"}, 2, true},
      {"results, locked", 22, 2, true, TRUE, {"tool 1 0", "redraw 1"}, 2, false},
  };
  CMainTabView& v = View();
  for (const AirwayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the count of boxes below belongs to that case alone.
    plat::ui::MessageBoxRecorder boxes;
    if (c.locked)
      boxes.Expect(L"Airway has been locked. Please unlock and try again.", MB_ICONERROR, MB_OK, IDOK);
    // Starts away from Airway, so that reaching layout 3 is visible, and comes before the tool
    // mode is set because selecting a tab can change it.
    v.ShowLayout(0);
    document.toolMode = c.toolMode;
    document.locked = c.locked;
    document.saveAnswer = c.save;
    factory.airway->paneLayout = c.paneLayout;
    document.calls.clear();
    mainWnd.commands.clear();
    EXPECT_TRUE(v.OnCmdMsg(CMainTabView::ID_DRAW_AIRWAY, CN_COMMAND, nullptr));
    // Sent exactly once in each case, also when the save is cancelled or the airway is locked.
    EXPECT_EQ(mainWnd.commands, std::vector<UINT>{CMainTabView::ID_DECOUPLE_SLICES});
    // Compares just the beginning of the log, since showing the Airway layout adds calls of its
    // own. The length is capped by the log's size, so a log that is too short fails the comparison
    // instead of being read past its end.
    const std::vector<std::string> before(document.calls.begin(),
                                          document.calls.begin() + static_cast<long>(std::min(
                                                                       document.calls.size(), c.calls.size())));
    EXPECT_EQ(before, c.calls);
    EXPECT_EQ(factory.airway->paneLayout, c.paneAfter);
    EXPECT_EQ(v.GetCurrentLayout(), c.layoutShown ? 3 : 0);
    EXPECT_EQ(boxes.Boxes().size(), c.locked ? 1u : 0u);
    EXPECT_TRUE(boxes.Failures().empty());
  }
}

TEST_F(TabFixture, DrawSplineGoesToTheCurvedLayoutOfTheCurrentOne) {
  struct SplineCase {
    int from;
    int target;
    bool notified;
  };
  // XYZ and Airway have no curved view and lead to SLNR, while SLNR and TMJ stay where they are.
  // The splines are notified only when the layout changes.
  const SplineCase cases[] = {{0, 1, true}, {1, 1, false}, {2, 2, false}, {3, 1, true}};
  CMainTabView& v = View();
  for (const SplineCase& c : cases) {
    SCOPED_TRACE(c.from);
    v.ShowLayout(c.from);
    document.toolMode = 1;
    document.calls.clear();
    v.OnCmdMsg(CMainTabView::ID_DRAW_SPLINE, CN_COMMAND, nullptr);
    EXPECT_EQ(v.GetCurrentLayout(), c.target);
    ASSERT_FALSE(document.calls.empty());
    // The notification has to be the first call, before those made by the change of tab.
    EXPECT_EQ(document.calls.front() == "splines 196", c.notified);
    // Spline mode stays: only the XYZ and Airway tabs end it.
    EXPECT_EQ(document.toolMode, 5);
  }
}

TEST_F(TabFixture, AirwayLayoutOperations) {
  CMainTabView& v = View();
  TabAirwayPage* airway = factory.airway;
  airway->paneLayout = 1;
  document.calls.clear();
  // In pane layout 1 there are no results to leave, so the document is not touched.
  v.LeaveAirwayLayout();
  EXPECT_TRUE(document.calls.empty());
  v.ShowAirwayResultLayout();
  EXPECT_EQ(airway->paneLayout, 2);
  // The exact list also shows that no tab was selected, as that would have logged the filters.
  // These operations work on the airway page while another layout is current.
  EXPECT_EQ(document.calls, std::vector<std::string>{"redraw 0"});
  document.calls.clear();
  v.LeaveAirwayLayout();
  EXPECT_EQ(airway->paneLayout, 1);
  // Leaving the results resets the airway, turns its redraw back on and returns to tool mode 1, in
  // this order.
  EXPECT_EQ(document.calls, (std::vector<std::string>{"reset airway", "redraw 1", "tool 1 0"}));
  airway->paneLayout = 2;
  v.ResetAirwayLayout();
  EXPECT_EQ(airway->paneLayout, 1);
}

// Without a page factory the pages are the class list's view classes of their names. This program
// has no "CTMJFrame": that page is not made, gets no tab, and the log and the error log say so.
TEST_F(TabFixture, DefaultPagesAreTheClassListsViewsAndAMissingClassHasNoTabButAnError) {
  using shelltest::CNamedView;
  ASSERT_TRUE(CNamedView<"CXYZView">::Register());
  ASSERT_TRUE((CNamedView<"CSellanFrame", TabListedSellanPage>::Register()));
  ASSERT_TRUE((CNamedView<"CAirwayFrame", TabListedAirwayPage>::Register()));
  // A precondition of the test: were this class registered elsewhere in the program, the missing
  // page could not be observed.
  ASSERT_EQ(CRuntimeClass::FromName("CTMJFrame"), nullptr);
  // The logs may hold text from earlier tests, so the searches below start at these offsets.
  const size_t logBefore = shelltest::LogText().size();
  const size_t errorsBefore = shelltest::ErrorLogText().size();
  // Undoes what SetUp registered, and must come before the view is created.
  CMainTabView::SetPageFactory(nullptr);
  CMainTabView v;
  Make(v);
  CXTPTabControl& tabs = v.GetTabControl();
  ASSERT_EQ(tabs.GetItemCount(), 3);
  const char* classes[] = {"CXYZView", "CSellanFrame", "CAirwayFrame"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tabs.GetItem(i)->GetHandle()->GetRuntimeClass(), CRuntimeClass::FromName(classes[i])) << classes[i];
  EXPECT_EQ(v.GetTMJFrameWindow(), nullptr);
  const int before = v.GetCurrentLayout();
  v.ShowLayout(CMainTabView::LAYOUT_TMJ);
  EXPECT_EQ(v.GetCurrentLayout(), before);
  // The SLNR and airway pages answer through their interfaces.
  EXPECT_FALSE(v.IsSLNRViewHidden(0));
  v.ShowAirwayResultLayout();
  // The window pointer is a plain CWnd, and the cast reaches the interface because the page class
  // derives from both.
  EXPECT_EQ(dynamic_cast<IAirwayFramePage*>(v.GetAirwayFrameWindow())->GetPaneLayout(), 2);

  const std::string log = shelltest::LogText();
  EXPECT_NE(shelltest::FindLogLine(log, logBefore, shelltest::NoViewClassError("CTMJFrame")), std::string::npos);
  EXPECT_NE(shelltest::ErrorLogText().find(shelltest::NoViewClassError("CTMJFrame"), errorsBefore), std::string::npos);
  for (const char* made : classes)
    EXPECT_EQ(shelltest::FindLogLine(log, logBefore, shelltest::NoViewClassError(made)), std::string::npos) << made;
}

TEST_F(TabFixture, TabImagesAndBarColoursWithAndWithoutTheme) {
  // The pass without a theme comes first, as a loaded theme stays in force until it is freed at
  // the end of a pass.
  for (const bool themed : {false, true}) {
    SCOPED_TRACE(themed);
    if (themed) {
      ASSERT_TRUE(LoadThemeResources(std::filesystem::path(ORVELLA_THEME_DIR).parent_path().wstring(),
                                     &kMinimumThemeVersion));
    }
    CMainTabView v;
    Make(v);
    // The tab control's appearance is 1 with a theme and 3 without.
    EXPECT_EQ(v.GetTabControl().GetAppearance(), themed ? 1 : 3);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(v.GetTabControl().GetItemButton(i)->icon().isNull()) << i;
    for (int i = 0; i < document.gallery->GetItemCount(); ++i)
      EXPECT_FALSE(document.gallery->GetItem(i)->GetIcon().isNull()) << i;
    ASSERT_EQ(Progress(v, CMainTabView::PROGRESS_BEGIN, 10), 1);
    const CProgressCtrlX* bar = v.GetProgressBar();
    if (themed) {
      EXPECT_EQ(bar->m_ardwGradientColors[1], 0xE1E1E1u);
      EXPECT_EQ(bar->m_crTextOverBar, bar->m_crTextOverBk);
    } else {
      // Colours hold red in the lowest byte, so 0x800000 is a dark blue and 0xFFACAC a light one.
      EXPECT_EQ(bar->m_ardwGradientColors[0], 0x800000u);
      EXPECT_EQ(bar->m_ardwGradientColors[1], 0xFFACACu);
      EXPECT_EQ(bar->m_crTextOverBar, 0xFFFFFFu);
      EXPECT_EQ(bar->m_crTextOverBk, 0xFFFFFFu);
    }
    // The bar shows its text: the picture holds the text colour.
    Progress(v, CMainTabView::PROGRESS_POSITION, 5);
    const QImage picture = v.GetProgressBar()->GetWidget()->grab().toImage();
    EXPECT_EQ(picture.height(), 30);
    // Takes the colour apart into red, green and blue for Qt, which gives 0, 0 and 128 for
    // 0x800000. The pixel near the top left corner must have the gradient's first colour.
    EXPECT_EQ(QColor(picture.pixel(1, 1)), QColor(bar->m_ardwGradientColors[0] & 0xFF, (bar->m_ardwGradientColors[0] >> 8) & 0xFF,
                                                   (bar->m_ardwGradientColors[0] >> 16) & 0xFF));
    // Frees the theme inside the loop too, so a pass never starts with the theme of the one
    // before.
    FreeThemeLibraries();
  }
}

TEST_F(TabFixture, InitialUpdateAttachesThePagesAndBuildsTheCustomMenusIntoTheFramesCommandBars) {
  {
    CMainTabView& v = View();
    (void)v;
    // The fixture's main window offers no command bars, so there is nothing to build the menus
    // into.
    EXPECT_EQ(std::count(document.calls.begin(), document.calls.end(), "custom menus"), 0);
  }
  TabCommandBarsFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, RECT{0, 0, 640, 480}, 0, false));
  frame.bars = std::make_unique<CXTPCommandBars>(&frame);
  // As the document template does it: the view first, then its document.
  factory = TabPageFactory();
  // Declared after the frame, so the view is destroyed before its parent and before the command
  // bars.
  CMainTabView v;
  ASSERT_TRUE(v.Create(&frame, RECT{0, 0, 640, 480}, 0xE900));
  document.AddView(&v);
  // Pages made before the view has a document have none either; attaching them is left to
  // OnInitialUpdate.
  EXPECT_EQ(static_cast<CView*>(v.GetCurrentPageWindow())->GetDocument(), nullptr);
  document.calls.clear();
  v.OnInitialUpdate();
  // Exactly one call: the menus are built once, and the first tab is not selected a second time.
  EXPECT_EQ(document.calls, std::vector<std::string>{"custom menus"});
  ASSERT_EQ(factory.pages.size(), 4u);
  for (const auto& [name, page] : factory.pages) {
    EXPECT_EQ(page->GetDocument(), &document) << name;
    // Attaching and initialising go together, once for each page, including those that are not
    // current.
    EXPECT_EQ(page->initialUpdates, 1) << name;
  }
}

}  // namespace
