// The file pane: which buttons the volume, the reslice record, the layout and the features allow,
// the menus of the Save and D-HDD buttons, and the reslice run through its dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <array>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/FileView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/panels/tests/RecordingHostLink.h"
#include "viewer/recon/widgets/ZRKDResliceDialog.h"
#include "viewer/shell/MainTabDocument.h"

namespace file_view {

// The layout tab view as the document finds it: by its class name.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  // The macro records the bare class name, without the namespace, so renaming this class would
  // break the lookup by name.
  DECLARE_DYNAMIC(CMainTabView)

 public:
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int) override {}
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  int layout = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

// A view that refuses to save its image (the document then cannot save the data set).
class RefusingView : public CView, public ICanSaveView {
 public:
  BOOL CanSaveImage() const override { return FALSE; }
};

// A copy of what a menu action showed, so the tests can check it after the menu has closed.
struct MenuItem {
  std::wstring text;
  bool bEnabled;
};

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    // The feature set is shared by the whole process. It is reset here and in TearDown, so a
    // reduced mask from one test cannot reach the next.
    SetEnabledFeatures(FEATURE_ALL);
    doc.SetHostLink(std::make_unique<paneltest::CRecordingHostLink>(host));
    // The layout view joins before the pane, so the document can already find it when the pane
    // first updates.
    doc.AddView(&tabView);
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 80), 59674, true));
    doc.AddView(&view);
    view.OnInitialUpdate();
  }
  void TearDown() override {
    doc.RemoveView(&view);
    doc.RemoveView(&tabView);
    SetEnabledFeatures(FEATURE_ALL);
  }
  // D-HDD, D-PACS, Reslice, Save, Export as "1" (on) and "0".
  std::string Enabled() {
    // The tests write the document's fields directly, which notifies nobody, so the pane is told
    // to apply its rules before the buttons are read.
    view.OnUpdate(nullptr, 0x8000, nullptr);
    std::string s;
    for (CXTPButton* b : {&view.m_btnDicomSave, &view.m_btnDicomStore, &view.m_btnReslice, &view.m_btnSave,
                          &view.m_btnExport})
      s += b->IsWindowEnabled() ? '1' : '0';
    return s;
  }
  // The items of the menu the action opens (closed again at once).
  std::vector<MenuItem> MenuOf(const std::function<void()>& open) {
    std::vector<MenuItem> items;
    // Queued before the menu opens, because open() does not return while the menu runs its own
    // event loop. The timer fires inside that loop, copies the items and closes the menu, which
    // lets open() return.
    QTimer::singleShot(0, [&] {
      // The top-level widgets include hidden ones, so the visibility check picks out the menu that
      // is open now.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pMenu = qobject_cast<QMenu*>(w); pMenu && pMenu->isVisible()) {
          for (QAction* a : pMenu->actions())
            if (!a->isSeparator()) items.push_back({a->text().toStdWString(), a->isEnabled()});
          pMenu->close();
        }
    });
    open();
    return items;
  }
  // Allowed values alone are not all that is set: the current interval 0.5 and thickness 0.25 are
  // also members of their sets.
  void MakeRecordValid() {
    CZRKDResliceData& record = doc.GetZRKDResliceData();
    record.m_setIntervals = {0.5, 1.0};
    record.m_setThicknesses = {0.25, 1.0, 2.0};
    record.m_dInterval = 0.5;
    record.m_dThickness = 0.25;
  }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  paneltest::HostRecord host;
  CSellanDoc doc;
  CMainTabView tabView;
  CFileView view;
};

TEST_F(FileViewTest, ButtonsFollowTheVolumeTheRecordTheLayoutAndTheFeatures) {
  struct Case {
    const char* what;
    bool bLoaded, bValid;
    int layout;
    DWORD features;
    bool bRefusingView;
    const char* enabled;
  };
  // Without a volume even a valid record enables nothing. Without allowed values only Save
  // remains, and a view that cannot save takes that away too. Layout 3 leaves Save alone despite
  // the valid record, while each missing feature switches off just its own button: D-HDD for
  // export, D-PACS for storage. Export stays off in every row.
  const Case cases[] = {
      {"no volume", false, true, 0, FEATURE_ALL, false, "00000"},
      {"stand-alone: no allowed values", true, false, 0, FEATURE_ALL, false, "00010"},
      {"a view cannot save", true, false, 0, FEATURE_ALL, true, "00000"},
      {"host values", true, true, 1, FEATURE_ALL, false, "11110"},
      {"airway layout", true, true, 3, FEATURE_ALL, false, "00010"},
      {"no DICOM export", true, true, 0, FEATURE_ALL & ~FEATURE_DICOM_EXPORT, false, "01110"},
      {"no DICOM storage", true, true, 2, FEATURE_ALL & ~FEATURE_DICOM_STORAGE, false, "10110"},
  };
  for (const Case& c : cases) {
    doc.m_bVolumeLoaded = c.bLoaded ? TRUE : FALSE;
    // Reset first, so a row without allowed values does not inherit those of the row before.
    doc.GetZRKDResliceData().Reset();
    if (c.bValid) MakeRecordValid();
    tabView.layout = c.layout;
    SetEnabledFeatures(c.features);
    RefusingView refusing;
    if (c.bRefusingView) doc.AddView(&refusing);
    EXPECT_EQ(Enabled(), c.enabled) << c.what;
    // The refusing view lives for one pass of the loop, so the document must let go of it before
    // it is destroyed.
    if (c.bRefusingView) doc.RemoveView(&refusing);
  }
  // The volume hint switches every control off without SET, then the rules again.
  doc.m_bVolumeLoaded = TRUE;
  view.OnUpdate(nullptr, 0x10000000, nullptr);
  EXPECT_TRUE(view.m_btnSave.IsWindowEnabled());
}

TEST_F(FileViewTest, ButtonsStayAtTheRightEdge) {
  // The export button's place in the pane: its gap to the right edge, its top and its width.
  const auto place = [&] {
    RECT button, pane;
    view.m_btnExport.GetWindowRect(&button);
    view.GetWindowRect(&pane);
    // The gap is measured from the right edge. When the pane grows from 400 to 600 wide, it stays
    // equal only if the button moves 200 to the right; top and width must not change.
    return std::array<long, 3>{pane.right - button.right, button.top - pane.top, button.right - button.left};
  };
  const std::array<long, 3> before = place();
  view.MoveWindow(RECT{0, 0, 600, 80});
  EXPECT_EQ(place(), before);
}

TEST_F(FileViewTest, SaveMenuOffersOneCurrentStateByTheQuickSaveName) {
  doc.m_bVolumeLoaded = TRUE;
  // Setting the flag does not refresh the pane, and the Save button must be enabled before the
  // click below can open its menu.
  view.UpdateControls();
  struct Case {
    const wchar_t* quickSaveName;
    const wchar_t* item;
  };
  // With a quick-save name the item saves at once under Ctrl+S. Without one it carries the dots of
  // a command that asks first, and the other shortcut.
  const Case cases[] = {{L"Case_%Y", L"Current &State\tCtrl+S"}, {L"", L"Current &State...\tCtrl+Shift+S"}};
  for (const Case& c : cases) {
    doc.m_strQuickStateSaveName = c.quickSaveName;
    const std::vector<MenuItem> items = MenuOf([&] { view.m_btnSave.Click(); });
    ASSERT_EQ(items.size(), 1u) << orvtest::Narrow(c.quickSaveName);
    EXPECT_EQ(items[0].text, c.item);
  }
}

TEST_F(FileViewTest, XYZSeriesCommandsWaitForTheHostDatabase) {
  doc.m_bVolumeLoaded = TRUE;
  MakeRecordValid();
  tabView.layout = 0;
  for (const BOOL bDatabase : {FALSE, TRUE}) {
    host.bDatabase = bDatabase;
    // The handler is called directly, so the menu is checked independently of whether the button
    // is enabled. The same five items must appear both times, with only their enabled state
    // following the database.
    const std::vector<MenuItem> items = MenuOf([&] { view.OnDicomSaveButton(); });
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, L"&X Series...");
    EXPECT_EQ(items[4].text, L"&Select...");
    for (const MenuItem& item : items) EXPECT_EQ(item.bEnabled, bDatabase != FALSE) << orvtest::Narrow(item.text);
  }
  // The database is still present from the last pass, so only the layout can be what keeps the
  // menu away.
  tabView.layout = 3;
  EXPECT_TRUE(MenuOf([&] { view.OnDicomStoreButton(); }).empty()) << "no menu in the airway layout";
}

TEST_F(FileViewTest, ResliceOkKeepsTheFolderSendsTheZSeriesAndResetsTheRecord) {
  const auto folder = orvtest::MakeTempDir("slices");
  doc.m_bVolumeLoaded = TRUE;
  doc.m_szVolumeID = L"12";
  doc.m_dXLen = 100, doc.m_dYLen = 80, doc.m_dZLen = 60, doc.m_dVoxelSizeZ = 0.5;
  // The record starts at 0.25, but 1.0 is among its allowed thicknesses and equals the layout's,
  // so the dialog must open with 1.0.
  doc.m_xyzImageData.SetThickness(1.0);
  // Cancel runs first, while no folder is stored and no reslice sent. After an OK those checks
  // could no longer show that Cancel leaves both alone.
  for (const bool bOK : {false, true}) {
    MakeRecordValid();
    doc.GetZRKDResliceData().m_strFolder = orvtest::W(folder);
    doc.GetZRKDResliceData().m_strComments = L"jaw";
    view.UpdateControls();
    // An assertion that fails inside the timer only leaves the lambda. This flag lets the test
    // itself stop if the dialog never appeared.
    bool bSeen = false;
    // Queued before the click for the same reason as in MenuOf: the dialog holds the click until
    // one of its buttons ends it.
    QTimer::singleShot(0, [&] {
      auto* pDialog = ctltest::ActiveDialog<CZRKDResliceDialog>();
      ASSERT_TRUE(pDialog);
      bSeen = true;
      EXPECT_EQ(pDialog->m_eViewMode, 3);
      EXPECT_EQ(pDialog->m_checkZ.GetCheck(), BST_CHECKED);
      EXPECT_EQ(pDialog->m_editCount.GetWindowText(), L"100") << "50 mm of 0.5 mm slices";
      EXPECT_DOUBLE_EQ(pDialog->m_data.m_dThickness, 1.0) << "the allowed thickness nearest the layout's";
      (bOK ? pDialog->m_btnOK : pDialog->m_btnCancel).Click();
    });
    view.m_btnReslice.Click();
    ASSERT_TRUE(bSeen);
    const CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings");
    if (!bOK) {
      EXPECT_TRUE(host.reslices.empty());
      // The fallback "none" comes back only if the value was not written.
      EXPECT_EQ(key.ReadString(L"strSliceFolder", L"none"), L"none");
      EXPECT_EQ(doc.GetZRKDResliceData().m_strComments, L"jaw") << "Cancel changes nothing";
      continue;
    }
    EXPECT_EQ(key.ReadString(L"strSliceFolder", L""), orvtest::W(folder));
    ASSERT_EQ(host.reslices.size(), 1u);
    EXPECT_EQ(host.reslices[0].strVolumeID, L"12");
    EXPECT_EQ(host.reslices[0].series.m_strSeries, L"Z");
    EXPECT_EQ(host.reslices[0].series.m_iCount, 0) << "the full range";
    EXPECT_EQ(host.reslices[0].series.m_strFolder, L"");
    // The thickness sent is the one the dialog chose, not the 0.25 the record held before.
    EXPECT_DOUBLE_EQ(host.reslices[0].series.m_dThickness, 1.0);
    // After OK the series and comments are empty again, but the folder is not: the reset record
    // takes it from the setting just written.
    const CZRKDResliceData& record = doc.GetZRKDResliceData();
    EXPECT_EQ(record.m_strSeries, L"");
    EXPECT_EQ(record.m_strComments, L"");
    EXPECT_EQ(record.m_strFolder, orvtest::W(folder)) << "the defaults take the stored folder";
  }
}

}  // namespace file_view
