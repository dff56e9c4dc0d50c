// The pages of the reconstruction-settings view on a record, hosted as the view hosts them (a page in a
// tab control in a window): typed values through Return and kill focus, the FOV trackbar, the voxel
// sizes, the volume-filter choices and the limits of the detailed, research and service pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <memory>
#include <string>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/uikit/TabControl.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/recon/widgets/ZRKDReconstructionBasicTab.h"
#include "viewer/recon/widgets/ZRKDReconstructionDetailedTab.h"
#include "viewer/recon/widgets/ZRKDReconstructionVolumeFilterTab.h"
#include "viewer/recon/widgets/tests/ReconTestSupport.h"

namespace {

// A page inside a tab control inside a window that stands for the view.
template <class Page>
class Hosted {
 public:
  explicit Hosted(CZRKDData* pData) {
    recontest::App();
    view.Create(nullptr, RECT{0, 0, 360, 420}, 59669, true);
    tab.Create(&view, RECT{10, 10, 340, 400}, 1367);
    page.m_pData = pData;
    page.CreatePage(&tab);
    tab.InsertItem(0, L"Page", &page);
    QApplication::processEvents();
  }
  // Types the text into the edit (as the program writes it) and presses Return there.
  void TypeAndReturn(CEdit& edit, const std::wstring& text) {
    edit.SetWindowText(text);
    edit.SetFocus();
    QTest::keyClick(edit.GetWidget(), Qt::Key_Return);
  }
  int FovPosts() {
    QApplication::processEvents();
    return view.Count(WMU_UPDATE_FOV);
  }
  recontest::CRecordingWnd view;
  CXTPTabControl tab;
  Page page;
};

std::wstring Text(const CWnd& wnd) { return wnd.GetWindowText(); }

// Types the text into the box's edit part with the keys, over what it showed.
void TypeInto(CComboBox& box, const std::wstring& text) {
  QLineEdit* pEdit = box.GetComboBox()->lineEdit();
  pEdit->setFocus();
  pEdit->selectAll();
  QTest::keyClicks(pEdit, QString::fromStdWString(text));
}

}  // namespace

TEST(ZRKDBasicTab, TypedFovIsHeldBetweenOneVoxelAndTheRootAndReachesTheView) {
  orvtest::ScopedRegistry registry;
  CZRKDData data;
  recontest::FillRecord(data);
  Hosted<CZRKDReconstructionBasicTab> host(&data);
  auto& page = host.page;
  page.SetReconstructionData(&data, TRUE, TRUE);
  EXPECT_EQ(Text(page.m_editFov), L"40.00");
  EXPECT_EQ(Text(page.m_lblFovVoxels), L"320");
  EXPECT_EQ(page.m_sliderFov.GetRangeMax(), 640);
  EXPECT_EQ(Text(page.m_lblFovMax), L"80 mm");
  EXPECT_EQ(Text(page.m_lblInterval), L"0.250 mm");
  EXPECT_EQ(page.m_cmbVoxelSize.GetCurSel(), 0);
  EXPECT_EQ(page.m_cmbFilter.GetCurSel(), 1);  // "Sharp"
  struct Case {
    const wchar_t* typed;
    double stored;
    const wchar_t* shown;
    int voxels;
  };
  int posts = 0;
  for (const Case& c : {Case{L"75", 75, L"75.00", 600}, Case{L"90", 80, L"80.00", 640}, Case{L"0.01", 0.125, L"0.12", 1}}) {
    host.TypeAndReturn(page.m_editFov, c.typed);
    EXPECT_EQ(data.m_dmmFovDiameter, c.stored) << orvtest::Narrow(c.typed);
    EXPECT_EQ(Text(page.m_editFov), c.shown);
    EXPECT_EQ(Text(page.m_lblFovVoxels), std::to_wstring(c.voxels));
    EXPECT_EQ(page.m_sliderFov.GetPos(), c.voxels);
    EXPECT_EQ(host.FovPosts(), ++posts);
  }
  // Escape is eaten and applies nothing.
  page.m_editFov.SetWindowText(L"50");
  EXPECT_TRUE(page.PreTranslateKey(VK_ESCAPE));
  EXPECT_EQ(data.m_dmmFovDiameter, 0.125);

  // The trackbar: p voxels, within one voxel and the root.
  page.m_sliderFov.SetPos(200);
  page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 200), reinterpret_cast<LPARAM>(page.m_sliderFov.GetSafeHwnd()));
  EXPECT_EQ(data.m_dmmFovDiameter, 25);
  EXPECT_EQ(Text(page.m_editFov), L"25.00");
  EXPECT_EQ(host.FovPosts(), ++posts);
  page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_LINEDOWN, 200), reinterpret_cast<LPARAM>(page.m_sliderFov.GetSafeHwnd()));
  EXPECT_EQ(host.FovPosts(), posts);  // other codes do nothing

  // The view heard of a change elsewhere.
  data.m_dmmFovDiameter = 10;
  page.PostMessage(WMU_UPDATE_FOV, 0, 0);
  QApplication::processEvents();
  EXPECT_EQ(page.m_sliderFov.GetPos(), 80);
  EXPECT_EQ(Text(page.m_lblFovVoxels), L"80");
}

TEST(ZRKDBasicTab, NormalModeHidesAndNeverAppliesTheFov) {
  CZRKDData data;
  recontest::FillRecord(data);
  Hosted<CZRKDReconstructionBasicTab> host(&data);
  auto& page = host.page;
  page.SetReconstructionData(&data, FALSE, TRUE);
  for (UINT nID : {1349u, 1150u, 1222u, 1223u, 1185u, 1225u, 1224u, 1226u})
    EXPECT_FALSE(page.GetDlgItem(nID)->IsWindowVisible()) << nID;
  host.TypeAndReturn(page.m_editFov, L"60");
  EXPECT_EQ(data.m_dmmFovDiameter, 40);
  EXPECT_EQ(host.FovPosts(), 0);
  page.SetReconstructionData(&data, TRUE, TRUE);
  EXPECT_TRUE(page.m_sliderFov.IsWindowVisible());
}

TEST(ZRKDBasicTab, SliceCountsAreRoundedAndVoxelTextIsReadInMicrometres) {
  CZRKDData data;
  recontest::FillRecord(data);
  data.m_bEnableAdvancedFeatures = TRUE;  // the edits are writable
  Hosted<CZRKDReconstructionBasicTab> host(&data);
  auto& page = host.page;
  page.SetReconstructionData(&data, FALSE, TRUE);
  struct Case {
    const wchar_t* typed;
    int stored;
  };
  for (const Case& c : {Case{L"2.5", 3}, Case{L"1.49", 1}, Case{L"", 1}, Case{L"99", 99}}) {
    data.m_iSliceInterval = 5;
    host.TypeAndReturn(page.m_editInterval, c.typed);
    EXPECT_EQ(data.m_iSliceInterval, c.stored) << orvtest::Narrow(c.typed);
    EXPECT_EQ(Text(page.m_editInterval), std::to_wstring(c.stored));
  }
  EXPECT_EQ(Text(page.m_lblInterval), L"12.375 mm");
  // The thickness applies on its kill focus too.
  page.m_editThickness.SetWindowText(L"7");
  page.SendMessage(WM_COMMAND, MAKEWPARAM(1102, EN_KILLFOCUS), 0);
  EXPECT_EQ(data.m_iSliceThickness, 7);
  EXPECT_EQ(Text(page.m_lblThickness), L"0.875 mm");
  // The up-down steps the edit, then the record.
  page.m_spinThickness.Step(+1);
  EXPECT_EQ(data.m_iSliceThickness, 8);

  // A voxel size typed into the box (its entry chosen before): the leading number in micrometres,
  // taken on Return and on leaving the box.
  for (auto [typed, stored] : {std::pair{L"160.00um (500voxel)", 0.16}, {L"160,5", 0.16}, {L" 200", 0.2}}) {
    data.SetVoxelSize(0.125);
    page.UpdateControls();
    ASSERT_EQ(page.m_cmbVoxelSize.GetCurSel(), 0);
    TypeInto(page.m_cmbVoxelSize, typed);
    EXPECT_EQ(page.m_cmbVoxelSize.GetCurSel(), CB_ERR) << "typing ends the choice";
    QTest::keyClick(page.m_cmbVoxelSize.GetComboBox()->lineEdit(), Qt::Key_Return);
    EXPECT_NEAR(data.GetVoxelSize(), stored, 1e-12) << orvtest::Narrow(typed);
    EXPECT_EQ(Text(page.m_cmbVoxelSize), plat::FormatText(L"%.2f", stored * 1000));
    EXPECT_EQ(page.m_cmbVoxelSize.GetCount(), 2) << "a typed size is no entry";
  }
  data.SetVoxelSize(0.125);
  page.UpdateControls();
  TypeInto(page.m_cmbVoxelSize, L"300");
  page.m_editInterval.SetFocus();  // the box loses the focus
  QApplication::processEvents();
  EXPECT_NEAR(data.GetVoxelSize(), 0.3, 1e-12);
  // Without advanced features a size that is no choice is refused and the text shows the size.
  data.m_bEnableAdvancedFeatures = FALSE;
  data.SetVoxelSize(0.25);
  page.UpdateControls();
  TypeInto(page.m_cmbVoxelSize, L"160");
  QTest::keyClick(page.m_cmbVoxelSize.GetComboBox()->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(data.GetVoxelSize(), 0.25);
  EXPECT_EQ(Text(page.m_cmbVoxelSize), L"250.00");
  // A picked size also sets the trackbar's range and tells the view.
  page.SetReconstructionData(&data, TRUE, TRUE);
  page.m_cmbVoxelSize.SetCurSel(0);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(1211, CBN_SELCHANGE), 0);
  EXPECT_EQ(data.GetVoxelSize(), static_cast<double>(0.125f));
  EXPECT_EQ(page.m_sliderFov.GetRangeMax(), 640);
  EXPECT_EQ(host.FovPosts(), 1);
}

TEST(ZRKDBasicTab, ClearedRecordGivesOneVoxel) {
  CZRKDData data;
  Hosted<CZRKDReconstructionBasicTab> host(&data);
  host.page.SetReconstructionData(&data, TRUE, FALSE);
  EXPECT_EQ(host.page.m_sliderFov.GetRangeMin(), 1);
  EXPECT_EQ(host.page.m_sliderFov.GetRangeMax(), 1);
  EXPECT_EQ(Text(host.page.m_lblFovVoxels), L"1");
  EXPECT_FALSE(host.page.m_cmbVoxelSize.IsWindowEnabled());
}

namespace {

std::wstring Param(const char* filter, const char* name, const char* id) {
  return plat::FromUtf8(std::string("<") + filter + " strParamSetName=\"" + name + "\" id=\"" + id + "\"/>");
}

// A pool of two median, one mean and two sharpness parameters (no Gaussian, no bilateral).
void FillPool(CZRKDData& data) {
  data.AddVolumeFilterParamToSet(Param("Median", "Soft", "md1"));
  data.AddVolumeFilterParamToSet(Param("Median", "Hard", "md2"));
  data.AddVolumeFilterParamToSet(Param("Mean", "Soft", "mn1"));
  data.AddVolumeFilterParamToSet(Param("Sharpness", "Strong 2", "s2"));
  data.AddVolumeFilterParamToSet(Param("Sharpness", "Strong", "s1"));
}

}  // namespace

TEST(ZRKDVolumeFilterTab, ListsChoicesAndLayoutFollowThePool) {
  for (BOOL bAdvanced : {FALSE, TRUE}) {
    SCOPED_TRACE(bAdvanced);
    CZRKDData data;
    FillPool(data);
    data.m_bEnableAdvancedFeatures = bAdvanced;
    ASSERT_TRUE(data.SetCurrentVolumeFilterParams(L"s1"));
    Hosted<CZRKDReconstructionVolumeFilterTab> host(&data);
    auto& page = host.page;
    EXPECT_EQ(page.m_cmbMedian.GetCount(), 2);
    EXPECT_EQ(page.m_cmbSharpness.GetCount(), 2);
    for (CWnd* pWnd : {static_cast<CWnd*>(&page.m_radio[3]), static_cast<CWnd*>(&page.m_cmbBilateral)})
      EXPECT_EQ(pWnd->IsWindowVisible(), bAdvanced);
    // Filters without parameters are off; "None" stays.
    EXPECT_FALSE(page.m_radio[3].IsWindowEnabled());
    EXPECT_FALSE(page.m_cmbGaussian.IsWindowEnabled());
    EXPECT_TRUE(page.m_radio[0].IsWindowEnabled());
    EXPECT_TRUE(page.m_radio[1].IsWindowEnabled());
    // The edge group starts 10 pixels below the smoothing group, whose last row is mean or bilateral.
    const QRect smoothing = page.m_grpSmoothing.GetWidget()->geometry();
    const QRect edge = page.m_grpEdge.GetWidget()->geometry();
    EXPECT_EQ(edge.top() - (smoothing.top() + smoothing.height()), 10);
    const QWidget* pLast = (bAdvanced ? page.m_cmbBilateral : page.m_cmbMean).GetWidget();
    EXPECT_GE(smoothing.bottom(), pLast->mapTo(host.page.GetWidget(), QPoint(0, pLast->height())).y());
    // The current Strong selects the first entry that begins with it, Strong 2.
    EXPECT_EQ(page.m_cmbSharpness.GetCurSel(), 0);
    EXPECT_EQ(page.m_iEdgeFilter, 1);
    EXPECT_EQ(page.m_iSmoothingFilter, 0);
    EXPECT_EQ(page.m_radio[6].GetCheck(), BST_CHECKED);
  }
}

TEST(ZRKDVolumeFilterTab, ChoicesBecomeTheCurrentParametersSmoothingFirst) {
  CZRKDData data;
  FillPool(data);
  Hosted<CZRKDReconstructionVolumeFilterTab> host(&data);
  auto& page = host.page;
  const auto& pool = data.m_vecVolumeFilterParams;
  // The sharpness filter first, then a median with its second name.
  page.m_radio[6].Click();
  EXPECT_EQ(data.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{pool[3]}));
  page.m_cmbMedian.SetCurSel(1);
  page.m_radio[1].Click();
  EXPECT_EQ(data.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{pool[1], pool[3]}));
  page.m_cmbSharpness.SetCurSel(1);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(1443, CBN_SELCHANGE), 0);
  EXPECT_EQ(data.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{pool[1], pool[4]}));
  // "None" in both groups keeps what is in force.
  page.m_radio[0].Click();
  EXPECT_EQ(data.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{pool[4]}));
  page.m_radio[5].Click();
  EXPECT_EQ(data.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{pool[4]}));
  EXPECT_EQ(page.m_iSmoothingFilter, 0);
  EXPECT_EQ(page.m_iEdgeFilter, 0);
  // The page shows the record again as it is.
  ASSERT_TRUE(data.SetCurrentVolumeFilterParams(L"mn1+s2"));
  page.UpdateControls();
  EXPECT_EQ(page.m_radio[2].GetCheck(), BST_CHECKED);
  EXPECT_EQ(page.m_radio[6].GetCheck(), BST_CHECKED);
  EXPECT_EQ(page.m_cmbSharpness.GetCurSel(), 0);
}

TEST(ZRKDOtherTabs, TypedAnglesShiftsAndMagnificationAreLimited) {
  CZRKDData data;
  recontest::FillRecord(data);
  {
    Hosted<CZRKDReconstructionServiceTab> host(&data);
    host.page.SetReconstructionData(&data);
    host.TypeAndReturn(host.page.m_editStartAngle, L"200");
    EXPECT_EQ(data.m_dReconstructionAngleOffsetDegree, 180);
    EXPECT_EQ(Text(host.page.m_editStartAngle), L"180.00");
    host.TypeAndReturn(host.page.m_editShift, L"-2.5");
    EXPECT_EQ(data.m_dHorizontalShiftInMm, -2.5);
    // A cleared shift (or a lone sign) keeps the shift, on Return and on the kill focus alike.
    for (const wchar_t* typed : {L"", L"-"}) {
      host.TypeAndReturn(host.page.m_editShift, typed);
      EXPECT_EQ(data.m_dHorizontalShiftInMm, -2.5) << orvtest::Narrow(typed);
      EXPECT_EQ(Text(host.page.m_editShift), L"-2.50");
      host.page.m_editShift.SetWindowText(typed);
      host.page.SendMessage(WM_COMMAND, MAKEWPARAM(1123, EN_KILLFOCUS), 0);
      EXPECT_EQ(data.m_dHorizontalShiftInMm, -2.5) << orvtest::Narrow(typed);
    }
    EXPECT_FALSE(host.page.m_btnCassette.IsWindowEnabled());
    data.m_bIsV380 = TRUE;
    host.page.SetReconstructionData(&data);
    EXPECT_TRUE(host.page.m_btnCassette.IsWindowEnabled());
    host.page.m_chkAutoAdjust.Click();
    EXPECT_TRUE(data.m_bAutoHorizontalShift);
  }
  {
    Hosted<CZRKDReconstructionRNDTab> host(&data);
    host.page.SetReconstructionData(&data);
    host.TypeAndReturn(host.page.m_editAntiAlias, L"-10");
    EXPECT_EQ(data.m_dAntiAliasShiftDegree, 0);
    host.TypeAndReturn(host.page.m_editMagnification, L"0.5");
    EXPECT_EQ(data.m_dExtendBottomMagfact, 1.0);
    EXPECT_EQ(Text(host.page.m_editMagnification), L"1.0");
    EXPECT_TRUE(host.page.m_chkExtendFov.IsWindowVisible());
    data.m_bEnableFovExtension = FALSE;
    host.page.SetReconstructionData(&data);
    EXPECT_FALSE(host.page.m_chkExtendFov.IsWindowVisible());
    EXPECT_FALSE(host.page.m_editMagnification.IsWindowVisible());
  }
  {
    Hosted<CZRKDReconstructionDetailedTab> host(&data);
    auto& page = host.page;
    page.SetReconstructionData(&data);
    page.SetFullRotation(TRUE);
    for (auto [typed, stored] : {std::pair{L"359.7", 359}, {L"400", 360}, {L"-3", 0}}) {
      host.TypeAndReturn(page.m_editAngle, typed);
      EXPECT_EQ(data.m_iInitialAngleFor1PiReconstructionInDegree, stored) << orvtest::Narrow(typed);
      EXPECT_EQ(Text(page.m_editAngle), std::to_wstring(stored));
    }
    page.m_chk180.Click();
    EXPECT_TRUE(data.m_bForce1Pi);
    // Without a full turn the 180-degree controls are off; the record keeps its flag.
    page.SetFullRotation(FALSE);
    EXPECT_EQ(page.m_chk180.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(page.m_chk180.IsWindowEnabled());
    EXPECT_FALSE(page.m_editAngle.IsWindowEnabled());
    EXPECT_FALSE(page.GetDlgItem(1205)->IsWindowEnabled());
    EXPECT_TRUE(data.m_bForce1Pi);
    page.SetFullRotation(TRUE);
    EXPECT_EQ(page.m_chk180.GetCheck(), BST_CHECKED);
  }
}

TEST(ZRKDOtherTabs, SelectAngleStoresTheChosenWholeDegreesAndFoldersOpenOnlyWhenThere) {
  CZRKDData data;
  recontest::FillRecord(data);
  const std::filesystem::path folder = orvtest::MakeTempDir("ct");
  data.m_strCtFolderPath = plat::FromUtf8(folder.string());
  data.m_strAdFolderPath = L"/no/such/folder";
  data.m_iInitialAngleFor1PiReconstructionInDegree = 250;
  Hosted<CZRKDReconstructionDetailedTab> host(&data);
  auto& page = host.page;
  page.SetReconstructionData(&data);
  page.SetFullRotation(TRUE);
  EXPECT_TRUE(page.m_btnCtFolder.IsWindowEnabled());
  EXPECT_FALSE(page.m_btnAdFolder.IsWindowEnabled());
  std::vector<std::wstring> opened;
  page.m_openFolder = [&](const std::wstring& path) { opened.push_back(path); };
  page.m_btnCtFolder.Click();
  EXPECT_EQ(opened, std::vector<std::wstring>{data.m_strCtFolderPath});

  std::vector<double> offered;
  for (auto [answer, ok, stored] : {std::tuple{97.8, true, 97}, {12.0, false, 97}}) {
    page.m_selectAngle = [&, answer = answer, ok = ok](CWnd*, double& dAngle) {
      offered.push_back(dAngle);
      dAngle = answer;
      return ok;
    };
    dynamic_cast<CButton*>(page.GetDlgItem(1205))->Click();
    EXPECT_EQ(data.m_iInitialAngleFor1PiReconstructionInDegree, stored);
    EXPECT_EQ(Text(page.m_editAngle), std::to_wstring(stored));
  }
  EXPECT_EQ(offered, (std::vector<double>{250, 97}));
}
