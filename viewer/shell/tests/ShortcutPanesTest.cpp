#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>
#include <filesystem>
#include <optional>

#include "foundation/Registry/RegistryEx.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/shell/ShortcutPaneData.h"
#include "viewer/shell/ShortcutPaneMain.h"
#include "viewer/shell/ShortcutPaneReconstruction.h"
#include "viewer/shell/ShortcutPaneSettings.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/shell/tests/ShellTestViews.h"

namespace {

// The state key as seen in the 32-bit registry view, spelled out so that a test can plant and read
// a value there directly.
constexpr const wchar_t* kPanesKey32 = L"SOFTWARE\\Wow6432Node\\Halvex\\Orvella\\GUIState";

// A view that counts its paints.
class PanesCountingView : public shelltest::CTestView {
 public:
  using CTestView::CTestView;
  // Only counts and does not call the base class, so a test can tell a repaint from the number
  // alone.
  void OnPaint() override { ++paints; }
  int paints = 0;
};

// Makes counting views, records the classes asked for and fails the one named.
class PanesViewFactory : public IViewFactory {
 public:
  // The name is recorded before the refusal, so a class that fails is still listed in asked. The
  // view is returned as a bare pointer and the factory keeps no hold on it.
  CWnd* CreateView(const std::string& className) override {
    asked.push_back(className);
    if (className == failing) return nullptr;
    return new PanesCountingView(className);
  }
  std::vector<std::string> asked;
  std::string failing;
};

class PanesFilters : public IFilterLibraryInfo {
 public:
  bool IsFilterLibraryAvailable() const override { return available; }
  bool available = false;
};

class PanesDocument : public IContextMenuDocument {
 public:
  bool IsContextMenuEnabled() const override { return enabled; }
  void SetContextMenuEnabled(bool b) override {
    ++setCalls;
    enabled = b;
  }
  bool enabled = true;
  // Tells a document that was switched on by a click from one that was on all along.
  int setCalls = 0;
};

// A Data pane whose context menu answers a scripted command instead of opening.
class PanesScriptedDataPane : public CShortcutPaneData {
 public:
  // The right click runs through the pane's own handling up to this point, and the pane then
  // carries out the command returned here as if the user had picked it.
  UINT TrackContextMenu(CPoint) override {
    ++menus;
    return answer;
  }
  int menus = 0;
  UINT answer = 0;
};

// A class of the class list that is no view, and a view class of the list that makes no objects.
class PanesListedObject : public CObject {
  DECLARE_SERIAL(PanesListedObject)
};
// The macro gives the class a way to make objects, so what keeps it from being a view is only that
// it does not derive from CView. The class below is the reverse case: it derives from CView but
// has a null creator.
IMPLEMENT_SERIAL(PanesListedObject, CObject, 1)

const CRuntimeClass kPanesViewWithoutFactory = {"PanesViewWithoutFactory", sizeof(CView), NO_SCHEMA, nullptr,
                                                RUNTIME_CLASS(CView)};
// Enters the class into the list during static initialisation, before any test runs. It has to
// follow the class definition, as objects in one source file are initialised in order.
const CClassInit g_panesViewWithoutFactory(&kPanesViewWithoutFactory);

// Gives nothing when either the key or the value is missing, so a test can tell a value that was
// never written from a stored 0.
std::optional<DWORD> PanesReadDword(const std::wstring& key, const std::wstring& name) {
  plat::HKEY h = nullptr;
  if (plat::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_READ, &h) != 0) return std::nullopt;
  DWORD value = 0, size = 4, type = 0;
  const LONG rc = plat::RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // Closed before the result is looked at, so the key is released on the failure path too.
  plat::RegCloseKey(h);
  if (rc != 0) return std::nullopt;
  return value;
}

// Turns vertical dialog units, eighths of the font height, into pixels, with + 4 to round to
// nearest. At a font height of 15, 68 units are (1020 + 4) / 8 = 128, where the exact value is
// 127.5. The font has to match the one CTestView sets, or the expected heights drift from those of
// the panes. Font metrics need the Qt application, so call it after SetUp.
int PanesDialogUnits(int units) {
  QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
  font.setPointSize(10);
  return (units * QFontMetrics(font).height() + 4) / 8;
}

class PanesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(bar.Create(nullptr, RECT{0, 0, 260, 1400}, 100));
    context.pViewFactory = &factory;
    context.pFilterLibrary = &filters;
    // Evaluated on each call, so a test can open or close the document after the pane has been
    // created.
    context.activeDocument = [this]() { return haveDocument ? &document : nullptr; };
  }
  // Loaded theme bitmaps outlive a test's panes. Without this, a later test that expects no theme
  // would find the Panel Switcher item in its main pane.
  void TearDown() override { FreeThemeLibraries(); }
  // A failed assertion here leaves only this helper; the calling test runs on.
  static void LoadShippedTheme() {
    ASSERT_TRUE(LoadThemeResources(std::filesystem::path(ORVELLA_THEME_DIR).parent_path().wstring(),
                                   &kMinimumThemeVersion));
  }
  // The pane where the bar would put it, shown.
  static void Place(CXTPShortcutBarPane& pane) {
    // Tests that click or count paints call this first, because they need laid-out captions and a
    // visible window.
    pane.MoveWindow(CRect(0, 0, 250, 1300));
    pane.ShowWindow(SW_SHOW);
  }
  static std::vector<std::wstring> Captions(const CXTPShortcutBarPane& pane) {
    std::vector<std::wstring> out;
    for (int i = 0; i < pane.GetItemCount(); ++i) out.push_back(pane.GetItem(i)->GetCaption());
    return out;
  }
  static std::vector<UINT> Ids(const CXTPShortcutBarPane& pane) {
    std::vector<UINT> out;
    for (int i = 0; i < pane.GetItemCount(); ++i) out.push_back(pane.GetItem(i)->GetWindow()->GetDlgCtrlID());
    return out;
  }
  static std::vector<bool> Expanded(const CXTPShortcutBarPane& pane) {
    std::vector<bool> out;
    for (int i = 0; i < pane.GetItemCount(); ++i) out.push_back(pane.GetItem(i)->IsExpanded());
    return out;
  }

  // Declared first and so destroyed last, after the bar and the other members.
  orvtest::ScopedRegistry registry;
  CXTPShortcutBar bar;
  PanesViewFactory factory;
  PanesFilters filters;
  PanesDocument document;
  bool haveDocument = false;
  CPaneCreateContext context;
};

TEST_F(PanesFixture, MainPaneItemsIdsAndOrderWithAndWithoutThemeAndFilters) {
  const std::vector<std::wstring> captions = {L"View", L"XYZ View", L"SLNR View", L"Measurements and Overlays", L"Tools",
                                              L"Files", L"Measurements, Annotations & Implants"};
  {
    CShortcutPaneMain pane;
    ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
    EXPECT_EQ(Captions(pane), captions);
    // Items and views follow different orders: the XYZ item is second in the pane, while its view
    // is the third one asked for. Both lists are pinned, so a change to either order shows up
    // here.
    EXPECT_EQ(Ids(pane), (std::vector<UINT>{59664, 59661, 59660, 59675, 59659, 59674, 59663}));
    EXPECT_EQ(factory.asked, (std::vector<std::string>{"CAnnotationToolsView", "CSLNRLayoutView", "CXYZLayoutView",
                                                       "CAnnotationReportView", "CMainFormView", "CFileView",
                                                       "COverlayView"}));
    EXPECT_EQ(pane.m_pPanelSwitcherView, nullptr);
    EXPECT_EQ(pane.GetItem(1)->GetHeight(), PanesDialogUnits(68));
    EXPECT_EQ(pane.GetItem(6)->GetHeight(), PanesDialogUnits(70));
    EXPECT_EQ(pane.GetIndentTop(), 0);
    EXPECT_EQ(pane.GetIndentBottom(), 0);
    EXPECT_FALSE(pane.IsCaptionVisible());
  }
  // Starts the record again, so that front and back below speak of the second pane only.
  factory.asked.clear();
  filters.available = true;
  LoadShippedTheme();
  CShortcutPaneMain pane;
  ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
  std::vector<std::wstring> themed = captions;
  // Filters goes in first, at index 3, and the Panel Switcher then pushes it to 4, the index whose
  // height is checked below. The other way round, Filters would land before the SLNR item.
  themed.insert(themed.begin() + 3, L"Filters");
  themed.insert(themed.begin(), L"Panel Switcher");
  EXPECT_EQ(Captions(pane), themed);
  EXPECT_EQ(Ids(pane), (std::vector<UINT>{59680, 59664, 59661, 59660, 59681, 59675, 59659, 59674, 59663}));
  EXPECT_FALSE(pane.GetItem(0)->GetShowCaption());
  EXPECT_EQ(pane.GetItem(0)->GetHeight(), PanesDialogUnits(23));
  EXPECT_EQ(pane.GetItem(4)->GetHeight(), PanesDialogUnits(76));
  EXPECT_EQ(factory.asked.front(), "CPanelSwitcherView");
  EXPECT_EQ(factory.asked.back(), "CFiltersView");
}

TEST_F(PanesFixture, DataSettingsAndReconstructionPanes) {
  CShortcutPaneData data;
  ASSERT_TRUE(data.Create(L"Data", &bar, &context));
  EXPECT_EQ(Captions(data), (std::vector<std::wstring>{L"Information", L"Data"}));
  EXPECT_EQ(Ids(data), (std::vector<UINT>{59672, 59671}));
  // The Information item is twice as high as the Data item. Doubling the rounded pixel value is
  // not the same as converting 780 units, which can differ by a pixel.
  const int h = PanesDialogUnits(390);
  EXPECT_EQ(data.GetItem(0)->GetHeight(), 2 * h);
  EXPECT_EQ(data.GetItem(1)->GetHeight(), h);
  CShortcutPaneSettings settings;
  ASSERT_TRUE(settings.Create(L"Settings", &bar, &context));
  EXPECT_EQ(Captions(settings), (std::vector<std::wstring>{L"Volume Rendering Settings", L"Application Settings"}));
  EXPECT_EQ(Ids(settings), (std::vector<UINT>{59673, 59667}));
  const int hs = PanesDialogUnits(174);
  // The product is truncated: at a font height of 16, hs is (2784 + 4) / 8 = 348, and 1.1 * 348 =
  // 382.8 becomes 382.
  EXPECT_EQ(settings.GetItem(1)->GetHeight(), static_cast<int>(1.1 * hs));
  CShortcutPaneReconstruction recon;
  ASSERT_TRUE(recon.Create(L"Reconstruction", &bar, &context));
  EXPECT_EQ(Ids(recon), (std::vector<UINT>{59669}));
  EXPECT_FALSE(recon.GetItem(0)->IsExpandable());
  // One factory serves all three panes, so the names pile up in the order of creation. The Data
  // pane asks for its data view first, although the Information item stands above it.
  EXPECT_EQ(factory.asked, (std::vector<std::string>{"CDataView", "CInformationView", "CRavoSettingsView",
                                                     "CApplicationSettingsView", "CZRKDView"}));
  // A view that cannot be made fails the pane; the views made before it stay its children.
  factory.failing = "CInformationView";
  CShortcutPaneData broken;
  EXPECT_FALSE(broken.Create(L"Data", &bar, &context));
  EXPECT_NE(broken.m_pDataView, nullptr);
  EXPECT_EQ(broken.m_pInformationView, nullptr);
  // No item is there even for the view that was made: a failed Create leaves the pane without
  // items.
  EXPECT_EQ(broken.GetItemCount(), 0);
}

// The default factory makes the class list's view classes of the names and nothing else: any other
// name makes no view, and the log and the error log name it.
TEST_F(PanesFixture, TheDefaultFactoryMakesOnlyTheClassListsViewsAndReportsTheRest) {
  // The class stays in the list for the rest of the process, and registering it again in another
  // test is harmless because the entry is a function-local static.
  ASSERT_TRUE(shelltest::CNamedView<"CDataView">::Register());
  struct Case {
    const char* name;
    bool made;
  };
  for (const Case& c : {Case{"CDataView", true}, Case{"CNoSuchView", false}, Case{"PanesListedObject", false},
                        Case{"PanesViewWithoutFactory", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    // The first LogText call also sets up the log channel, so it has to come before CreateView or
    // the report could not be read. The sizes serve as offsets, so that only text added by this
    // case counts.
    const size_t logBefore = shelltest::LogText().size();
    const size_t errorsBefore = shelltest::ErrorLogText().size();
    // The view never gets a parent here, so the test owns it and deletes it.
    const std::unique_ptr<CWnd> pView(CViewClassFactory().CreateView(c.name));
    const std::string error = shelltest::NoViewClassError(c.name);
    if (c.made) {
      ASSERT_NE(pView, nullptr);
      EXPECT_EQ(pView->GetRuntimeClass(), CRuntimeClass::FromName(c.name));
      EXPECT_EQ(shelltest::LogText().size(), logBefore);
    } else {
      EXPECT_EQ(pView, nullptr);
      EXPECT_NE(shelltest::FindLogLine(shelltest::LogText(), logBefore, error), std::string::npos);
      EXPECT_NE(shelltest::ErrorLogText().find(error, errorsBefore), std::string::npos);
    }
  }
}

// A pane without a factory makes its views that way. This program has no "CZRKDView": the
// Reconstruction pane is not made, and the log says why.
TEST_F(PanesFixture, WithoutAFactoryAPaneOfAMissingViewClassFailsAndIsReported) {
  ASSERT_TRUE(shelltest::CNamedView<"CDataView">::Register());
  ASSERT_TRUE(shelltest::CNamedView<"CInformationView">::Register());
  // Guards the premise: if anything in this process had registered the class, the pane below would
  // be created and the test would prove nothing.
  ASSERT_EQ(CRuntimeClass::FromName("CZRKDView"), nullptr);
  const size_t logBefore = shelltest::LogText().size();
  CShortcutPaneData data;
  // A null context is enough for a pane whose view classes are all in the class list.
  ASSERT_TRUE(data.Create(L"Data", &bar, nullptr));
  EXPECT_EQ(data.m_pDataView->GetRuntimeClass(), CRuntimeClass::FromName("CDataView"));
  EXPECT_EQ(data.m_pInformationView->GetRuntimeClass(), CRuntimeClass::FromName("CInformationView"));
  EXPECT_EQ(Ids(data), (std::vector<UINT>{59672, 59671}));
  CShortcutPaneReconstruction recon;
  EXPECT_FALSE(recon.Create(L"Reconstruction", &bar, nullptr));
  EXPECT_EQ(recon.m_pZRKDView, nullptr);
  EXPECT_EQ(recon.GetItemCount(), 0);
  EXPECT_TRUE(recon.GetPaneViews().empty());
  // Read once after both panes, so that the same text shows the one missing class reported and the
  // two good ones not.
  const std::string log = shelltest::LogText();
  EXPECT_NE(shelltest::FindLogLine(log, logBefore, shelltest::NoViewClassError("CZRKDView")), std::string::npos);
  for (const char* made : {"CDataView", "CInformationView"})
    EXPECT_EQ(shelltest::FindLogLine(log, logBefore, shelltest::NoViewClassError(made)), std::string::npos) << made;
}

TEST_F(PanesFixture, StoredStatesOpenThePaneAndCloseKeepsPinnedValues) {
  // View, XYZ, SLNR, Overlays, Tools, Files, Annotation list.
  const wchar_t* names[] = {L"iMainViewPanelExpanded", L"iXYZViewPanelExpanded",   L"iSLNRViewPanelExpanded",
                            L"iOverlayPanelExpanded",  L"iAnnotationPanelExpanded", L"iFilePanelExpanded",
                            L"iAnnotationListPanelExpanded"};
  // A missing value opens the item expanded. 0 and 2 open it collapsed, 1 and 3 expanded; 2 and 3
  // are the pinned forms, which closing the pane does not overwrite. Other values such as 7 also
  // open it expanded, but are not pinned.
  const std::optional<DWORD> stored[] = {std::nullopt, 0, 1, 2, 3, 7, std::nullopt};
  for (int i = 0; i < 7; ++i)
    if (stored[i]) orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGUIStateKey, names[i], *stored[i]);
  // The annotation list's value lives in the 32-bit view only.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kPanesKey32, names[6], 0);
  // Planted while there is no filter library, to show that a pane without the filter item leaves
  // the value alone.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGUIStateKey, L"iFiltersPanelExpanded", 5);
  {
    CShortcutPaneMain pane;
    ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
    Place(pane);
    EXPECT_EQ(Expanded(pane), (std::vector<bool>{true, false, true, false, true, true, false}));
    // The user turns every item over.
    for (int i = 0; i < pane.GetItemCount(); ++i)
      QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, pane.GetItem(i)->GetCaptionRect().center());
    // Pinned items turn over on screen like the rest; the pin only affects what is stored on
    // closing.
    EXPECT_EQ(Expanded(pane), (std::vector<bool>{false, true, false, true, false, false, true}));
  }
  // Written as the block above ended. The items toggled from missing, 0, 1 and 7 now hold 0, 1, 0
  // and 0, the pinned 2 and 3 are unchanged, and the last entry stays missing because that value
  // goes to the 32-bit key, where 0 has become 1.
  const std::optional<DWORD> after[] = {0, 1, 0, 2, 3, 0, std::nullopt};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(PanesReadDword(kGUIStateKey, names[i]), after[i]) << i;
  EXPECT_EQ(PanesReadDword(kPanesKey32, names[6]), 1u);
  EXPECT_EQ(PanesReadDword(kGUIStateKey, L"iFiltersPanelExpanded"), 5u);  // no filter library: untouched
  {
    CShortcutPaneMain pane;
    ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
    // The fourth and fifth items are back in their pinned states despite the clicks, while the
    // others reopen as the user left them.
    EXPECT_EQ(Expanded(pane), (std::vector<bool>{false, true, false, false, true, false, true}));
  }
  // With the filter library the filter item reads and writes its value.
  filters.available = true;
  {
    CShortcutPaneMain pane;
    ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
    EXPECT_TRUE(pane.m_pItemFilters->IsExpanded());
  }
  // The 5 opened the item expanded, and closing stored that as a plain 1 without any click.
  EXPECT_EQ(PanesReadDword(kGUIStateKey, L"iFiltersPanelExpanded"), 1u);
}

TEST_F(PanesFixture, ExpandAndContractAllSpareTheFirstItem) {
  LoadShippedTheme();
  CShortcutPaneMain pane;
  ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
  // Set against the coming command each time, so that an item the command did touch would show.
  pane.GetItem(0)->SetExpanded(false);
  pane.OnExpandAll();
  EXPECT_FALSE(pane.GetItem(0)->IsExpanded());
  for (int i = 1; i < pane.GetItemCount(); ++i) EXPECT_TRUE(pane.GetItem(i)->IsExpanded()) << i;
  pane.GetItem(0)->SetExpanded(true);
  pane.OnContractAll();
  EXPECT_TRUE(pane.GetItem(0)->IsExpanded());
  for (int i = 1; i < pane.GetItemCount(); ++i) EXPECT_FALSE(pane.GetItem(i)->IsExpanded()) << i;
  FreeThemeLibraries();
  CShortcutPaneData data;  // without a theme the first item is "Information"
  ASSERT_TRUE(data.Create(L"Data", &bar, &context));
  // The first item is spared by its position, not by what it is: here that is an ordinary item
  // with a caption.
  data.OnContractAll();
  EXPECT_EQ(Expanded(data), (std::vector<bool>{true, false}));
}

TEST_F(PanesFixture, CurvedLayoutsOffShutTheSLNRItemForGood) {
  CShortcutPaneMain pane;
  ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
  Place(pane);
  pane.EnableFeatures(0x1FF);
  EXPECT_TRUE(pane.m_pItemSLNRView->IsExpandable());
  // Takes a single feature out of the full mask. The item shuts at once and its view is hidden,
  // and neither a click nor the expand command opens it again.
  pane.EnableFeatures(0x1FF & ~kFeatureCurvedMPR);
  EXPECT_FALSE(pane.m_pItemSLNRView->IsExpanded());
  EXPECT_FALSE(pane.m_pSLNRLayoutView->IsWindowVisible());
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, pane.m_pItemSLNRView->GetCaptionRect().center());
  EXPECT_FALSE(pane.m_pItemSLNRView->IsExpanded());
  pane.OnExpandAll();
  EXPECT_FALSE(pane.m_pItemSLNRView->IsExpanded());
  // Giving the feature back does not make the item expandable again in this pane.
  pane.EnableFeatures(0x1FF);
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, pane.m_pItemSLNRView->GetCaptionRect().center());
  EXPECT_FALSE(pane.m_pItemSLNRView->IsExpanded());
}

TEST_F(PanesFixture, ToggleRepaintsEveryChildWindow) {
  CShortcutPaneMain pane;
  ASSERT_TRUE(pane.Create(L"Main", &bar, &context));
  Place(pane);
  // Delivers the paints still pending from showing the pane, so that they are not counted as
  // caused by the click.
  QCoreApplication::processEvents();
  // The cast holds because the fixture's factory makes a PanesCountingView for whichever name it
  // accepts.
  auto* first = static_cast<PanesCountingView*>(pane.m_pMainFormView);
  const int before = first->paints;
  // The item above is neither moved nor resized by the toggle below it.
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, pane.m_pItemFiles->GetCaptionRect().center());
  QCoreApplication::processEvents();
  EXPECT_GT(first->paints, before);
  const int now = first->paints;
  // A click on an item that cannot expand toggles nothing, so it must not cause the repaint
  // either.
  pane.m_pItemSLNRView->SetExpandable(false);
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, pane.m_pItemSLNRView->GetCaptionRect().center());
  QCoreApplication::processEvents();
  EXPECT_EQ(first->paints, now);
}

TEST_F(PanesFixture, ContextMenuUnlessADrawingToolIsActive) {
  PanesScriptedDataPane pane;
  ASSERT_TRUE(pane.Create(L"Data", &bar, &context));
  Place(pane);
  // Scripted before the first click, so that a menu opened by mistake would collapse the second
  // item and fail the check of the states.
  pane.answer = ID_SHORTCUT_CONTRACT_ALL;
  // A drawing tool: the document's menu is off; the click switches it on and opens nothing.
  haveDocument = true;
  document.enabled = false;
  QTest::mouseClick(pane.GetWidget(), Qt::RightButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.menus, 0);
  EXPECT_EQ(document.setCalls, 1);
  EXPECT_TRUE(document.enabled);
  EXPECT_EQ(Expanded(pane), (std::vector<bool>{true, true}));
  // The select tool: the menu opens and its command reaches the pane.
  QTest::mouseClick(pane.GetWidget(), Qt::RightButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.menus, 1);
  // Contracting all spares the first item, so only the second one closes.
  EXPECT_EQ(Expanded(pane), (std::vector<bool>{true, false}));
  // No document: the menu opens too.
  haveDocument = false;
  pane.answer = ID_SHORTCUT_EXPAND_ALL;
  QTest::mouseClick(pane.GetWidget(), Qt::RightButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.menus, 2);
  EXPECT_EQ(Expanded(pane), (std::vector<bool>{true, true}));
  // Still the one call from the first click: with the menu already enabled, or with no document,
  // the pane does not switch anything on.
  EXPECT_EQ(document.setCalls, 1);
}

}  // namespace
