// The reconstruction-settings view on a real document: its pages by the registry switches, the
// records it shows by the zoom switch and the feature bit, the update hints, the memory warning and
// "Run...", and the pane that makes it by class name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/recon/widgets/ZRKDView.h"
#include "viewer/recon/widgets/tests/ReconTestSupport.h"
#include "viewer/shell/ShortcutPaneReconstruction.h"

namespace {

// Set and remove share bit 0x10000000; they differ in 0x4000 and 0x08000000. Combined they give
// 0x18004000, so testing the shared bit alone can't tell one from the other.
constexpr LPARAM kVolumeSet = 0x10004000, kVolumeRemove = 0x18000000, kUpdateFov = 0x400000;

// Members are destroyed in reverse order: the views go first, then the document, the main window
// and the application, and the registry scope last. Moving a declaration changes that order.
class ZRKDViewTest : public ::testing::Test {
 protected:
  // The enabled features are global state, so they are set before each test and reset after it;
  // one test switches the zoom feature off. The main window has to be in place because "Run..."
  // sends its command there.
  void SetUp() override {
    recontest::App();
    SetEnabledFeatures(FEATURE_ALL);
    main.Create(nullptr, RECT{0, 0, 100, 100}, 0, false);
    app.m_pMainWnd = &main;
  }
  void TearDown() override {
    // The document holds plain pointers to the views, so each is detached while both still exist.
    for (auto& pView : views) doc.RemoveView(pView.get());
    app.m_pMainWnd = nullptr;
    SetEnabledFeatures(FEATURE_ALL);
  }
  // A view made and attached as its pane makes it.
  CZRKDView& Open() {
    // Each view lives in its own heap object, so the returned reference and the pointer held by
    // the document stay valid when the vector grows.
    views.push_back(std::make_unique<CZRKDView>());
    CZRKDView& view = *views.back();
    EXPECT_TRUE(view.Create(nullptr, RECT{0, 0, 360, 420}, 59669, true));
    doc.AddView(&view);
    // The first update comes after creation and attachment, so the view already has its window and
    // its document.
    view.OnInitialUpdate();
    QApplication::processEvents();
    return view;
  }
  // Captions come in tab order and as raw text: "R && D" keeps the doubled ampersand that escapes
  // the shortcut marker.
  std::vector<std::wstring> Tabs(CZRKDView& view) {
    std::vector<std::wstring> captions;
    for (int i = 0; i < view.m_wndTabControl.GetItemCount(); ++i)
      captions.push_back(view.m_wndTabControl.GetItem(i)->GetCaption());
    return captions;
  }
  void FillBoth() {
    recontest::FillRecord(doc.GetZRKDData(FALSE));
    recontest::FillRecord(doc.GetZRKDData(TRUE));
    // The zoom record gets a FOV of its own. At 20 mm the slider stands at 160, the starting point
    // of the hint test.
    doc.GetZRKDData(TRUE).m_dmmFovDiameter = 20;
  }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  recontest::CRecordingWnd main;
  CSellanDoc doc;
  std::vector<std::unique_ptr<CZRKDView>> views;
};

TEST_F(ZRKDViewTest, PagesFollowTheRegistrySwitches) {
  const wchar_t* kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
  const wchar_t* kDebug = L"SOFTWARE\\Halvex\\Orvella\\Debug";
  struct Case {
    DWORD service, rnd;
    std::vector<std::wstring> tabs;
  };
  // Service comes before R && D when both are on, and the two switches act independently of each
  // other.
  for (const Case& c : {Case{0, 0, {L"Basic", L"Detailed"}}, Case{0, 1, {L"Basic", L"Detailed", L"R && D"}},
                        Case{1, 1, {L"Basic", L"Detailed", L"Service", L"R && D"}},
                        Case{1, 0, {L"Basic", L"Detailed", L"Service"}}}) {
    // Both values are written for every case, because the registry still holds those of the
    // previous one. They must be set before Open, which builds the pages.
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"bShowServiceReconstructionTab", c.service);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kDebug, L"bShowRNDReconstructionTab", c.rnd);
    CZRKDView& view = Open();
    EXPECT_EQ(Tabs(view), c.tabs);
    EXPECT_EQ(view.m_wndTabControl.GetCurSel(), 0);
    if (c.rnd) {
      // When present, R && D is the last page: index 2 without Service and index 3 with it.
      EXPECT_EQ(view.m_wndTabControl.GetItem(static_cast<int>(c.tabs.size()) - 1)->GetHandle(), &view.m_tabRND);
    }
    // Before a volume only the tab strip is usable.
    EXPECT_TRUE(view.m_wndTabControl.IsWindowEnabled());
    for (int i = 0; i < view.m_wndTabControl.GetItemCount(); ++i) EXPECT_TRUE(view.m_wndTabControl.GetItemButton(i)->isEnabled());
    EXPECT_FALSE(view.m_tabBasic.m_editFov.IsWindowEnabled());
    EXPECT_FALSE(view.m_btnRun.IsWindowEnabled());
    EXPECT_FALSE(view.m_chkZoomReconstruction.IsWindowEnabled());
    EXPECT_EQ(view.m_chkZoomReconstruction.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(view.m_lblMemoryWarning.IsWindowVisible());
  }
}

// Letter case is ignored, and the 2 may be followed by a point and up to two zeros. A third zero,
// a leading space, an empty text or "360" does not count as a full turn, and then both the 180
// switch and the angle field are off.
TEST_F(ZRKDViewTest, AFullTurnByTheScanRangeText) {
  CZRKDView& view = Open();
  FillBoth();
  struct Case {
    const wchar_t* text;
    bool full;
  };
  for (const Case& c : {Case{L"2pi", true}, Case{L"2.Pi", true}, Case{L"2.0PI", true}, Case{L"2.00pI", true},
                        Case{L"2.000PI", false}, Case{L"360", false}, Case{L"", false}, Case{L" 2PI", false}}) {
    // The text is changed before the hint is sent, since the view evaluates it while handling the
    // update.
    doc.m_ancillaryData.m_arrRows[19].second = c.text;
    doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
    EXPECT_EQ(view.m_tabDetailed.m_chk180.IsWindowEnabled() != FALSE, c.full) << orvtest::Narrow(c.text);
    EXPECT_EQ(view.m_tabDetailed.m_editAngle.IsWindowEnabled() != FALSE, c.full);
  }
}

TEST_F(ZRKDViewTest, NewVolumeShowsTheRecordOfTheCurrentKind) {
  CZRKDView& view = Open();
  FillBoth();
  doc.m_bZoomReconstructionMode = TRUE;
  doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
  // Addresses are compared because the pages work on the document's record itself and not on a
  // copy.
  EXPECT_EQ(view.m_tabBasic.m_pData, &doc.GetZRKDData(TRUE));
  EXPECT_EQ(view.m_tabDetailed.m_pData, &doc.GetZRKDData(TRUE));
  EXPECT_TRUE(view.m_tabBasic.m_bZoomMode);
  EXPECT_EQ(view.m_chkZoomReconstruction.GetCheck(), BST_CHECKED);
  EXPECT_TRUE(view.m_chkZoomReconstruction.IsWindowVisible());
  EXPECT_TRUE(view.m_btnRun.IsWindowEnabled());
  EXPECT_TRUE(view.m_tabBasic.m_sliderFov.IsWindowVisible());

  // The switch off: the normal record, and the other views hear of the FOV.
  view.m_chkZoomReconstruction.Click();
  EXPECT_FALSE(doc.m_bZoomReconstructionMode);
  EXPECT_EQ(view.m_tabBasic.m_pData, &doc.GetZRKDData(FALSE));
  EXPECT_FALSE(view.m_tabBasic.m_sliderFov.IsWindowVisible());

  // Without the zoom feature the switch is hidden and the normal record is always current.
  SetEnabledFeatures(FEATURE_ALL & ~FEATURE_ZOOM_RECONSTRUCTION);
  // The document still asks for zoom mode here, to show that the feature bit overrides its flag.
  doc.m_bZoomReconstructionMode = TRUE;
  doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
  EXPECT_FALSE(view.m_chkZoomReconstruction.IsWindowVisible());
  EXPECT_EQ(view.m_chkZoomReconstruction.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(view.m_tabBasic.m_pData, &doc.GetZRKDData(FALSE));
  // The switch is hidden by now, so the handler is called directly. Even with the box checked it
  // must put the document back to normal mode.
  view.m_chkZoomReconstruction.SetCheck(BST_CHECKED);
  view.OnZoomReconstruction();
  EXPECT_FALSE(doc.m_bZoomReconstructionMode);
  EXPECT_EQ(view.m_tabBasic.m_pData, &doc.GetZRKDData(FALSE));
}

TEST_F(ZRKDViewTest, HintsMoveTheFovDisableWithoutRecordsAndSetWinsOverRemove) {
  CZRKDView& view = Open();
  FillBoth();
  doc.m_bZoomReconstructionMode = TRUE;
  doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
  // A reference into the document, so the assignments below change the very record the pages show,
  // without any notice to the view.
  CZRKDData& zoom = doc.GetZRKDData(TRUE);
  ASSERT_EQ(view.m_tabBasic.m_sliderFov.GetPos(), 160);
  // The view's own hint comes back to it and is ignored; another's moves the slider and labels.
  zoom.m_dmmFovDiameter = 30;
  doc.UpdateAllViews(static_cast<plat::ui::IDocumentView*>(&view), kUpdateFov, nullptr);
  QApplication::processEvents();
  // The record already says 30 mm, so a slider still at 160 shows that the hint was really
  // skipped.
  EXPECT_EQ(view.m_tabBasic.m_sliderFov.GetPos(), 160);
  doc.UpdateAllViews(nullptr, kUpdateFov, nullptr);
  QApplication::processEvents();
  // The slider counts 8 steps per millimetre: 20 mm gave 160, and 30 mm gives 240.
  EXPECT_EQ(view.m_tabBasic.m_sliderFov.GetPos(), 240);
  EXPECT_EQ(view.m_tabBasic.m_lblFovVoxels.GetWindowText(), L"240");
  EXPECT_EQ(view.m_tabBasic.m_editFov.GetWindowText(), L"30.00");

  // The memory check runs with it: too little heap disables "Run..." and shows the warning.
  zoom.m_i64VolumeHeapSize = 1000;
  doc.UpdateAllViews(nullptr, kUpdateFov, nullptr);
  EXPECT_FALSE(view.m_btnRun.IsWindowEnabled());
  EXPECT_TRUE(view.m_lblMemoryWarning.IsWindowVisible());
  // Raising the limit sends no hint, so the warning stays until the next FOV change runs the check
  // again. The edit below does that, which is why "Run..." is enabled afterwards.
  zoom.m_i64VolumeHeapSize = INT64_MAX;

  // The basic page's change goes to the other views as UPDATE_FOV from this view.
  view.m_tabBasic.m_editFov.SetWindowText(L"50");
  view.m_tabBasic.ApplyEditChanges();
  QApplication::processEvents();
  EXPECT_EQ(zoom.m_dmmFovDiameter, 50);
  EXPECT_TRUE(view.m_btnRun.IsWindowEnabled());
  EXPECT_FALSE(view.m_lblMemoryWarning.IsWindowVisible());

  // No CT folder in one record: every control off but the tab strip; the pages keep their record.
  doc.GetZRKDData(FALSE).m_strCtFolderPath.clear();
  // The zoom record is current and still has its folder, so this shows that a gap in either record
  // disables the view.
  doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
  EXPECT_FALSE(view.m_btnRun.IsWindowEnabled());
  EXPECT_FALSE(view.m_tabBasic.m_editFov.IsWindowEnabled());
  EXPECT_TRUE(view.m_wndTabControl.GetItemButton(1)->isEnabled());
  EXPECT_EQ(view.m_chkZoomReconstruction.GetCheck(), BST_UNCHECKED);
  // Restored before the combined hint; otherwise the missing folder would keep the controls off
  // and hide which of the two hints won.
  doc.GetZRKDData(FALSE).m_strCtFolderPath = L"/ct";
  // SET with REMOVE takes the SET rows.
  doc.UpdateAllViews(nullptr, kVolumeSet | kVolumeRemove, nullptr);
  EXPECT_TRUE(view.m_btnRun.IsWindowEnabled());
  EXPECT_TRUE(view.m_tabBasic.m_editFov.IsWindowEnabled());
  // Remove alone gives the opposite result with the same records, which confirms that the set part
  // decided the combined case.
  doc.UpdateAllViews(nullptr, kVolumeRemove, nullptr);
  EXPECT_FALSE(view.m_btnRun.IsWindowEnabled());
  EXPECT_FALSE(view.m_lblMemoryWarning.IsWindowVisible());
}

TEST_F(ZRKDViewTest, RunAsksTheMainWindowOnlyWhileItIsEnabled) {
  CZRKDView& view = Open();
  FillBoth();
  doc.UpdateAllViews(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(view.m_btnRun.IsWindowEnabled());
  view.m_btnRun.Click();
  ASSERT_EQ(main.messages.size(), 1u);
  EXPECT_EQ(main.messages[0].message, static_cast<UINT>(WM_COMMAND));
  // The command id fills the low word of wParam and the notification code in the high word is 0,
  // as for a menu command.
  EXPECT_EQ(main.messages[0].wParam, 33256u);
  // The button in the view stays as it was. The state of the main window stops the request, so the
  // message count remains 1.
  main.EnableWindow(FALSE);
  view.m_btnRun.Click();
  EXPECT_EQ(main.messages.size(), 1u);
}

TEST_F(ZRKDViewTest, ThePaneMakesTheViewByItsClassName) {
  // Registration must come before the pane is created, because the pane looks the view up by its
  // class name.
  RegisterReconstructionViews();
  CXTPShortcutBar bar;
  ASSERT_TRUE(bar.Create(nullptr, RECT{0, 0, 300, 600}, 1, false));
  CShortcutPaneReconstruction pane;
  ASSERT_TRUE(pane.Create(L"Reconstruction", &bar, nullptr));
  ASSERT_NE(dynamic_cast<CZRKDView*>(pane.m_pZRKDView), nullptr);
  // The same id that Open uses, so the other tests run the view under the id it gets in the pane.
  EXPECT_EQ(pane.m_pZRKDView->GetDlgCtrlID(), 59669u);
  EXPECT_EQ(pane.GetItem(0)->GetCaption(), L"Reconstruct Volume");
}

}  // namespace
