// The 3D rendering settings panel: sliders store their values and render at low quality while the
// thumb moves and at full quality at its end; the edits apply on Enter, one per run; attenuation
// changes while it is off store without a render; the dragging resolution only stores.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/RavoSettingsView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace ravo_settings_view {

// A view of the document that records the hints it is sent.
class CHintRecorder : public CView {
 public:
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  std::vector<LPARAM> hints;
};

class RavoSettingsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    app.m_pMainWnd = &mainWnd;
    doc.m_bVolumeLoaded = TRUE;
    ASSERT_TRUE(recorder.Create(nullptr, CRect(0, 0, 10, 10), 2, true));
    doc.AddView(&recorder);
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 360, 420), 1, true));
    doc.AddView(&view);
    view.OnInitialUpdate();
    view.GetWidget()->show();
    recorder.hints.clear();
  }
  void TearDown() override {
    doc.RemoveView(&view);
    doc.RemoveView(&recorder);
    app.m_pMainWnd = nullptr;
  }
  void Scroll(CSliderCtrl& slider, int pos, UINT code) {
    slider.SetPos(pos);
    view.SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
  }
  std::vector<LPARAM> TakeHints() { return std::exchange(recorder.hints, {}); }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  CWnd mainWnd;
  CSellanDoc doc;
  CHintRecorder recorder;
  CRavoSettingsView view;
};

TEST_F(RavoSettingsViewTest, SlidersStoreTheirValuesAndRenderByScrollCode) {
  CRavoImageData& rd = doc.m_ravoImageData;
  Scroll(view.m_sliderPitch, 1, TB_THUMBTRACK);
  EXPECT_DOUBLE_EQ(rd.dCastingStep, 0.1);
  EXPECT_EQ(rd.iCastingChanged, 1);
  EXPECT_EQ(view.m_editPitch.GetWindowText(), L"0.1");
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x10188}));
  Scroll(view.m_sliderPitch, 4, TB_LINEDOWN);  // a step stores only
  EXPECT_DOUBLE_EQ(rd.dCastingStep, 0.4);
  EXPECT_TRUE(TakeHints().empty());
  Scroll(view.m_sliderPitch, 4, TB_ENDTRACK);
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));

  Scroll(view.m_sliderBlending, 37, TB_THUMBPOSITION);
  EXPECT_DOUBLE_EQ(rd.dLightBlendingWeight, 0.37);
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));
  Scroll(view.m_sliderFOV, 179, TB_THUMBTRACK);
  EXPECT_EQ(rd.dFOVAngleDegrees, 179);
  EXPECT_EQ(view.m_editFOV.GetWindowText(), L"179");
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x10188}));

  // The dragging resolution stores the low binning and asks for nothing.
  for (const auto& [pos, binning] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{1, 2}}) {
    Scroll(view.m_sliderDragResolution, pos, TB_ENDTRACK);
    EXPECT_EQ(rd.iBinningLow, binning);
  }
  EXPECT_TRUE(TakeHints().empty());

  // With light attenuation off the slider only stores.
  rd.bUseLightAttenuation = FALSE;
  Scroll(view.m_sliderAttenuation, 300, TB_ENDTRACK);
  EXPECT_EQ(rd.dLightAttenuation, 300);
  EXPECT_TRUE(TakeHints().empty());
  rd.bUseLightAttenuation = TRUE;
  Scroll(view.m_sliderAttenuation, 400, TB_ENDTRACK);
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));

  Scroll(view.m_sliderOverlay, 55, TB_ENDTRACK);
  EXPECT_DOUBLE_EQ(rd.dOverlayOpacity, 0.55);
  EXPECT_EQ(view.m_labelOverlay.GetWindowText(), L"55%");
}

TEST_F(RavoSettingsViewTest, EnterAppliesOneEditInOrder) {
  CRavoImageData& rd = doc.m_ravoImageData;
  rd.bUseLightAttenuation = FALSE;
  view.UpdateControls();
  auto* pFov = qobject_cast<QLineEdit*>(view.m_editFOV.GetWidget());
  ASSERT_NE(pFov, nullptr);
  view.m_editFOV.SetWindowText(L"250");
  view.m_editBlending.SetWindowText(L"0.5");
  QTest::keyClick(pFov, Qt::Key_Return);
  EXPECT_EQ(rd.dFOVAngleDegrees, 180);
  EXPECT_NE(rd.dLightBlendingWeight, 0.5) << "one edit per Enter";
  EXPECT_EQ(view.m_sliderFOV.GetPos(), 179);
  EXPECT_EQ(view.m_editBlending.GetWindowText(), L"0.85");  // reset from the document
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));

  // Attenuation while it is off: stored, no render.
  view.m_editAttenuation.SetWindowText(L"12");
  QTest::keyClick(qobject_cast<QLineEdit*>(view.m_editAttenuation.GetWidget()), Qt::Key_Return);
  EXPECT_EQ(rd.dLightAttenuation, 12);
  EXPECT_TRUE(TakeHints().empty());

  view.m_editBlending.SetWindowText(L"1.5");
  QTest::keyClick(qobject_cast<QLineEdit*>(view.m_editBlending.GetWidget()), Qt::Key_Return);
  EXPECT_EQ(rd.dLightBlendingWeight, 1.0);
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));
  QTest::keyClick(pFov, Qt::Key_Return);  // nothing changed: nothing applied
  EXPECT_TRUE(TakeHints().empty());
}

TEST_F(RavoSettingsViewTest, ChecksAndProjectionToggleTheDocument) {
  CRavoImageData& rd = doc.m_ravoImageData;
  const BOOL bSpecular = rd.bUseSpecularReflection;
  view.m_checkSpecular.Click();
  EXPECT_EQ(rd.bUseSpecularReflection, !bSpecular);
  rd.iProjectionMethod = 1;
  view.UpdateControls();
  view.m_radioParallel.Click();  // no change: no render
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));
  view.m_radioPerspective.Click();
  EXPECT_EQ(rd.iProjectionMethod, 0);
  EXPECT_EQ(TakeHints(), (std::vector<LPARAM>{0x88}));
  doc.m_bVolumeLoaded = FALSE;
  view.UpdateControls();
  EXPECT_FALSE(view.m_sliderPitch.IsWindowEnabled());
}

}  // namespace ravo_settings_view
