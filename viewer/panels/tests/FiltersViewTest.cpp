// The filters pane on the viewer's document: the contrast and brightness sliders, the advanced and
// contrast-table commands with their enabling and ticks, the four buttons' states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/FilterLibrary.h"
#include "viewer/panels/FiltersView.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/tests/HistogramTestSupport.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/ShellServices.h"

using namespace histtest;

namespace {

// A window of the filter collection: the hints it was sent.
class CHintRecorder : public IImageFilterView {
 public:
  void SendMessage(UINT nMessage, WPARAM, LPARAM lParam) override {
    if (nMessage == WMU_UPDATE) hints.push_back(lParam);
  }
  BOOL IsWindowVisible() const override { return TRUE; }
  std::vector<LPARAM> hints;
};

// The layout tab view as the document finds it, by its class name.
class CTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
 public:
  const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int) override {}
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  static const CRuntimeClass s_class;
  int layout = 0;
};
const CRuntimeClass CTabView::s_class = {"CMainTabView", 0, NO_SCHEMA, nullptr, RUNTIME_CLASS(CObject)};

class FiltersPane : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting((std::string(ORVELLA_BIN_DIR) + "/libQuillon.so").c_str());
    m_bLibrary = LoadFilterLibrary() != FALSE;
    m_doc.m_bVolumeLoaded = TRUE;
    m_doc.AddView(&m_tabs);
    ASSERT_TRUE(m_view.Create(nullptr, RECT{0, 0, 400, 80}));
    m_doc.AddView(&m_view);
    m_view.OnInitialUpdate();
    m_doc.m_imageFilterCollection.RegisterView(&m_recorder);
  }
  void TearDown() override {
    m_doc.m_imageFilterCollection.UnregisterView(&m_recorder);
    m_doc.RemoveView(&m_view);
    m_doc.RemoveView(&m_tabs);
    m_view.DestroyWindow();
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting(nullptr);
  }
  CImageFilters& Chain() { return *m_doc.m_imageFilterCollection.GetCurrent(); }
  void Scroll(CSliderCtrl& slider, int pos, UINT nCode) {
    slider.SetPos(pos);
    m_view.SendMessage(WM_HSCROLL, MAKEWPARAM(nCode, pos), reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
  }
  CCmdUI State(UINT nID) {
    CCmdUI ui(nID);
    m_view.OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    return ui;
  }

  orvtest::ScopedRegistry m_registry;
  bool m_bLibrary = false;
  CSellanDoc m_doc;
  CTabView m_tabs;
  CFiltersView m_view;
  CHintRecorder m_recorder;
};

}  // namespace

// The contrast angle sets the slope (at 90 degrees a window width of 1), the brightness the
// pivot's data level; a drag asks the visible views for quick images, its end every view.
TEST_F(FiltersPane, SlidersSetTheChainsLine) {
  ASSERT_NE(m_doc.m_imageFilterCollection.GetCurrent(), nullptr);
  CDensityConversion& conv = Chain().m_densityConversion;
  struct Case {
    int angle;
    double slope;
  };
  for (const Case& c : {Case{45, 255.0 / 7999}, Case{0, 0.0}, Case{60, 255.0 * std::sqrt(3.0) / 7999},
                        Case{90, 255.0}}) {
    SCOPED_TRACE(c.angle);
    Scroll(m_view.m_sliderContrast, c.angle, TB_THUMBPOSITION);
    EXPECT_NEAR(conv.fSlope, c.slope, 1e-9);
    if (c.angle == 90) {
      EXPECT_EQ(conv.GetWindowWidth(), 1);
    }
  }
  conv.SetPivot(1000, 100);
  m_recorder.hints.clear();
  Scroll(m_view.m_sliderBrightness, 3000, TB_THUMBTRACK);
  EXPECT_EQ(conv.iDataLevel, 3000);
  EXPECT_EQ(conv.iGrayLevel, 100);
  EXPECT_TRUE(m_doc.CEngineDocument::m_bInteracting);
  Scroll(m_view.m_sliderBrightness, 3100, TB_LINEDOWN);
  EXPECT_EQ(conv.iDataLevel, 3100) << "changed without a notice";
  Scroll(m_view.m_sliderBrightness, 3200, TB_ENDTRACK);
  EXPECT_FALSE(m_doc.CEngineDocument::m_bInteracting);
  EXPECT_EQ(m_recorder.hints, (std::vector<LPARAM>{kFilterUpdateVisible, kFilterUpdateAll}));
  // The sliders show the chain back: the angle of the slope, the pivot.
  conv.fSlope = -255.0 / 7999;
  m_view.UpdateControls();
  EXPECT_EQ(m_view.m_sliderContrast.GetPos(), 45);
  EXPECT_EQ(m_view.m_sliderBrightness.GetPos(), 3200);
}

// A command switches its filter on and, chosen again, off; the contrast setting maps back to the
// command that matches it.
TEST_F(FiltersPane, CommandsSwitchFiltersOnAndOff) {
  CImageFilters& chain = Chain();
  struct Case {
    UINT nID;
    int contrastMethod;
    double value;
  };
  for (const Case& c : {Case{33698, 2, 2.0}, Case{33700, 2, 1.33}, Case{33703, 2, 0.5}, Case{33691, 1, 3.0},
                        Case{33693, 1, 7.0}}) {
    SCOPED_TRACE(c.nID);
    ASSERT_TRUE(m_view.OnCmdMsg(c.nID, CN_COMMAND, nullptr));
    EXPECT_EQ(chain.m_contrast16.eFilterMethod, c.contrastMethod);
    EXPECT_DOUBLE_EQ(c.contrastMethod == 1 ? chain.m_contrast16.dSigmoid : chain.m_contrast16.dGamma, c.value);
    EXPECT_EQ(CFiltersView::ContrastCommandOf(chain), c.nID);
    m_view.OnCmdMsg(c.nID, CN_COMMAND, nullptr);
    EXPECT_EQ(chain.m_contrast16.eFilterMethod, 0);
    EXPECT_EQ(CFiltersView::ContrastCommandOf(chain), 0u);
  }
  // Switching from one table to the other keeps the other's value.
  m_view.OnCmdMsg(33693, CN_COMMAND, nullptr);
  m_view.OnCmdMsg(33701, CN_COMMAND, nullptr);
  EXPECT_EQ(chain.m_contrast16.eFilterMethod, 2);
  EXPECT_DOUBLE_EQ(chain.m_contrast16.dSigmoid, 7.0);
  // Advanced filters: the command's method, or none when it had it.
  for (const auto& [nID, method] : std::vector<std::pair<UINT, int>>{{33680, 1}, {33687, 7}, {33688, 10}}) {
    m_view.OnCmdMsg(nID, CN_COMMAND, nullptr);
    EXPECT_EQ(chain.m_filter16.eFilterMethod, method) << nID;
  }
  m_view.OnCmdMsg(33688, CN_COMMAND, nullptr);
  EXPECT_EQ(chain.m_filter16.eFilterMethod, 0);
  EXPECT_EQ(CFiltersView::MenuCommands(2), (std::vector<UINT>{33698, 33700, 33701, 33703}));
}

// The commands need a chain and the filter library; they are ticked by the chain's method and
// contrast setting.
TEST_F(FiltersPane, CommandStatesFollowTheLibraryAndTheChain) {
  ASSERT_TRUE(m_bLibrary) << "the filter library beside the tests";
  Chain().m_filter16.eFilterMethod = 5;
  m_view.OnCmdMsg(33700, CN_COMMAND, nullptr);
  for (const UINT nID : {33684u, 33680u, 33700u, 33698u}) {
    const CCmdUI ui = State(nID);
    EXPECT_TRUE(ui.m_enabled.value_or(false)) << nID;
    EXPECT_EQ(ui.m_check.value_or(-1), nID == 33684 || nID == 33700 ? 1 : 0) << nID;
  }
  FreeFilterLibrary();
  SetFilterLibraryPathForTesting("/nonexistent/libQuillon.so");
  LoadFilterLibrary();
  EXPECT_FALSE(State(33684).m_enabled.value_or(true));
  EXPECT_FALSE(State(33698).m_enabled.value_or(true));
}

// "Sharpen" shows the quick sharpening pressed, "Adv." any other method, "Sig." and "Gamma" the
// table in use; the four need the library, 16-bit filters and a layout other than the airway.
TEST_F(FiltersPane, ButtonsShowTheChainAndAreOffInTheAirwayLayout) {
  ASSERT_TRUE(m_bLibrary);
  struct Case {
    int method, contrast;
    bool sharpen, advanced, sigmoid, gamma;
  };
  for (const Case& c : {Case{11, 0, true, false, false, false}, Case{3, 1, false, true, true, false},
                        Case{0, 2, false, false, false, true}}) {
    Chain().m_filter16.eFilterMethod = c.method;
    Chain().m_contrast16.eFilterMethod = c.contrast;
    m_view.UpdateControls();
    EXPECT_EQ(m_view.m_btnSharpen.GetChecked() != FALSE, c.sharpen) << c.method;
    EXPECT_EQ(m_view.m_btnAdvanced.GetChecked() != FALSE, c.advanced) << c.method;
    EXPECT_EQ(m_view.m_btnSigmoid.GetChecked() != FALSE, c.sigmoid) << c.method;
    EXPECT_EQ(m_view.m_btnGamma.GetChecked() != FALSE, c.gamma) << c.method;
  }
  EXPECT_TRUE(m_view.m_btnSharpen.IsWindowEnabled());
  // The Sharpen click toggles the quick sharpening.
  Chain().m_filter16.eFilterMethod = 0;
  m_view.m_btnSharpen.ClickAt(2);
  EXPECT_EQ(Chain().m_filter16.eFilterMethod, 11);
  EXPECT_TRUE(m_view.m_btnSharpen.GetChecked());
  m_view.m_btnSharpen.ClickAt(2);
  EXPECT_EQ(Chain().m_filter16.eFilterMethod, 0);

  m_tabs.layout = 3;
  m_view.UpdateControls();
  for (CXTPButton* pButton : {&m_view.m_btnAdvanced, &m_view.m_btnSharpen, &m_view.m_btnGamma, &m_view.m_btnSigmoid})
    EXPECT_FALSE(pButton->IsWindowEnabled());
  EXPECT_TRUE(m_view.m_sliderContrast.IsWindowEnabled()) << "the sliders stay";
  m_tabs.layout = 0;
  Chain().EnableFilters(FALSE);
  m_view.UpdateControls();
  EXPECT_FALSE(m_view.m_btnGamma.IsWindowEnabled());
  // Without a volume everything is off.
  Chain().EnableFilters(TRUE);
  m_doc.m_bVolumeLoaded = FALSE;
  m_view.UpdateControls();
  EXPECT_FALSE(m_view.m_sliderContrast.IsWindowEnabled());
}

// The shortcut bar's pane factory makes the pane by its class name.
TEST(FiltersPanes, FactoryMakesTheFiltersPaneByName) {
  RegisterHistogramPanes();
  std::unique_ptr<CWnd> pView(CViewClassFactory().CreateView("CFiltersView"));
  EXPECT_NE(dynamic_cast<CFiltersView*>(pView.get()), nullptr);
}
