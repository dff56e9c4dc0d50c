/*
 * Drives the grey-level histogram pane against a fake document and checks what it shows and what
 * it asks of the document. The fixture opens one pane on a random histogram; each test changes the
 * document, the pane's controls or both, then reads back labels, edits, pixels or the queue of
 * deferred updates. The fake only records requests, so a test that changes the document directly
 * must call UpdateControls or OnUpdate before it reads the controls. Two tests stand outside the
 * fixture: one puts the pane on a real CSellanDoc, the other makes it through the view factory.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSlider>
#include <algorithm>
#include <filesystem>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "tools/demo/DentalPhantom.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/tests/HistogramTestSupport.h"
#include "viewer/shell/ShellServices.h"

namespace fs = std::filesystem;
using namespace histtest;

namespace {

// The fake document is declared before the windows that point to it, so it is destroyed after
// them.
class GrayViewFixture : public ::testing::Test {
 protected:
  // The order matters: Qt must be running before a window is made, and the queue and histogram
  // must exist before Open sends the pane its first update. The two colours are static members
  // shared by the whole process, so their old values are kept for TearDown.
  void SetUp() override {
    App();
    CreateDeferredMessageQueue(-1);
    LoadRandomHistogram(21);
    main.Create(nullptr, RECT{0, 0, 10, 10}, 0, false);
    doc.pMainWnd = &main;
    Open(pane, 600);
    savedOver = CDensityConversion::crOverflow;
    savedUnder = CDensityConversion::crUnderflow;
  }
  // Undoes the process-wide state: a colour or histogram left behind would leak into the next
  // test. The windows go while the queue still exists.
  void TearDown() override {
    CDensityConversion::crOverflow = savedOver;
    CDensityConversion::crUnderflow = savedUnder;
    pane.DestroyWindow();
    main.DestroyWindow();
    DestroyDeferredMessageQueue();
    VolumeHistogram().Reset();
  }
  // Gives the pane its document before the window is created, then sends the updates a frame would
  // send. It returns void because ASSERT_TRUE needs that.
  void Open(CHistogramGrayView& p, int width) {
    p.SetHistogramDocument(&doc);
    ASSERT_TRUE(p.Create(nullptr, RECT{0, 0, width, 220}));
    p.OnInitialUpdate();
    p.OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
  }
  // Changes only the document. Labels reads the new values at once, but the edits keep their old
  // units until UpdateControls runs.
  void Calibrate(int reliability, double slope, double intercept) {
    doc.hu.bEnabled = TRUE;
    doc.hu.dSlope = slope;
    doc.hu.dIntercept = intercept;
    doc.hu.iReliability = reliability;
  }
  // The small image only gives the device context something to measure text on; the tests look at
  // the returned labels, not at its pixels.
  CHistogramBaseView::Labels Labels(CHistogramGrayView& p) {
    QImage image(10, 10, QImage::Format_RGB32);
    CDC dc(&image);
    return p.ComputeLabels(dc);
  }
  // Empties the whole queue but returns only the wParams of the histogram updates, in order.
  // Because each call drains, a test can call it beforehand to discard what earlier steps queued.
  std::vector<WPARAM> Deferred() {
    std::vector<WPARAM> v;
    while (std::unique_ptr<DeferredMessage> item = TakeDeferredMessage())
      if (item->m_message == WMU_UPDATE_HISTOGRAM) v.push_back(item->m_wParam);
    return v;
  }
  // Returns the live conversion, so a setter called through it changes what the pane reads without
  // the pane being told.
  CDensityConversion& Conv() { return doc.chain.m_densityConversion; }

  CFakeHistogramDocument doc;
  CRecordingWnd main;
  CHistogramGrayView pane;
  COLORREF savedOver = 0, savedUnder = 0;
};

}  // namespace

TEST_F(GrayViewFixture, LabelsInDataLevelsOrDensities) {
  CHistogramBaseView::Labels l = Labels(pane);
  EXPECT_EQ(l.first, L"0");
  EXPECT_EQ(l.last, L"7999");
  EXPECT_EQ(l.zero, L"");
  EXPECT_EQ(pane.GetLevelEdit().GetWindowText(), L"3984");

  Calibrate(2, 1.0, -1000);
  pane.UpdateControls();
  l = Labels(pane);
  // Density is level x slope + intercept: level 0 gives -1000 and level 7999 gives 6999. Density 0
  // falls on level 1000, inside the view, so a zero label appears as well.
  EXPECT_EQ(l.first, L"-1000");
  EXPECT_EQ(l.last, L"6999 [HU]");
  EXPECT_EQ(l.zero, L"0");
  const int zx = (l.rcZero.left + l.rcZero.right) / 2;
  RECT rc;
  pane.GetHistogramWnd().GetWindowRect(&rc);
  // The label is centred two pixels right of the histogram's own zero point; the tolerance of 1
  // covers the halving of an odd width.
  EXPECT_NEAR(zx, pane.GetHistogramWnd().GetZeroPoint().x + 2, 1);
  Calibrate(1, 1.0, -1000);
  // A lower reliability changes the unit text but not the number.
  EXPECT_EQ(Labels(pane).last, L"6999 [--]");
  // Zero outside the visible range is never drawn.
  Calibrate(2, 1.0, 100);
  // With slope 1 and intercept 100, density 0 would lie at level -100, left of the first level.
  EXPECT_EQ(Labels(pane).zero, L"");
}

// At 150 pixels the three texts cannot stand side by side, and the label of the first level wins.
TEST_F(GrayViewFixture, OverlappingLabelsShowOnlyTheFirst) {
  CHistogramGrayView narrow;
  Open(narrow, 150);
  Calibrate(2, 1.0, -1000);
  const CHistogramBaseView::Labels l = Labels(narrow);
  EXPECT_EQ(l.first, L"-1000");
  EXPECT_EQ(l.last, L"");
  EXPECT_EQ(l.zero, L"");
  narrow.DestroyWindow();
}

// The step settings are in data levels, but the spin buttons move the edits in the unit on show.
// The setting is multiplied by the slope, and a result smaller than one unit is raised to a whole
// one with its sign kept: 1 x 0.25 gives 1, -1 x 0.25 gives -1, -3 x 2 gives -6. Zero stays zero,
// and without calibration the setting is used as it is.
TEST_F(GrayViewFixture, SpinStepsInDensityUnits) {
  struct Case {
    double setting, slope;
    bool calibrated;
    float step;
  };
  const Case cases[] = {{1, 0.25, true, 1.0f}, {1, 2.0, true, 2.0f},  {-1, 0.25, true, -1.0f},
                        {-3, 2.0, true, -6.0f}, {0, 2.0, true, 0.0f}, {5, 2.0, false, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting * 100 + c.slope);
    // Clears the calibration of the previous case; otherwise the last, uncalibrated case would
    // still run with slope 2.
    doc.hu = CHounsfieldUnits();
    if (c.calibrated) Calibrate(2, c.slope, 0);
    doc.widthStep = c.setting;
    doc.levelStep = c.setting;
    // The steps are read when this hint arrives, not when the document's fields change.
    pane.OnUpdate(nullptr, UpdateHint::STEPS, nullptr);
    EXPECT_FLOAT_EQ(pane.GetWidthEdit().GetDelta(), c.step);
    EXPECT_FLOAT_EQ(pane.GetLevelEdit().GetDelta(), c.step);
  }
}

TEST_F(GrayViewFixture, EditsApplyOnlyChanges) {
  // Drops anything queued by the set-up, so that the next check sees only what ApplyEditValues
  // does.
  Deferred();
  pane.ApplyEditValues();
  EXPECT_TRUE(Deferred().empty()) << "the same width and level again";
  pane.GetWidthEdit().SetValue(1000);
  pane.GetLevelEdit().SetValue(2500);
  pane.ApplyEditValues();
  EXPECT_EQ(Conv().GetWindowWidthLimited(), 1000);
  EXPECT_EQ(Conv().GetWindowLevelUnlimited(), 2500);
  // Width and level changed together make one final update, not one each.
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1}));
  // The earlier call with unchanged values did not mark the document as modified either.
  EXPECT_EQ(doc.modified, 1);
  // In density units: 1000 HU wide around 0 HU at slope 2, intercept -1000.
  Calibrate(2, 2.0, -1000);
  // Brings the edits to density units before values in those units are entered.
  pane.UpdateControls();
  pane.GetWidthEdit().SetValue(1000);
  pane.GetLevelEdit().SetValue(0);
  pane.ApplyEditValues();
  // The width is divided by the slope alone, 1000 / 2 = 500, while the level also takes the
  // intercept off: (0 + 1000) / 2 = 500.
  EXPECT_EQ(Conv().GetWindowWidthLimited(), 500);
  EXPECT_EQ(Conv().GetWindowLevelUnlimited(), 500);
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1}));
}

// The fake's UpdateAllViews only records its hint, so the second pane must learn of the new axis
// without it.
TEST_F(GrayViewFixture, LogRepaintsEveryPaneOfTheDocument) {
  class CCountingGrayView : public CHistogramGrayView {
   public:
    int redraws = 0;
    void Redraw() override {
      ++redraws;
      CHistogramGrayView::Redraw();
    }
  };
  CCountingGrayView first, second;
  Open(first, 500);
  Open(second, 400);
  // Held by value, unlike the later reference, so that the pixels from before the click remain for
  // comparison.
  const CArray2D<RGBTRIPLE> before = second.GetHistogramWnd().GetImage();
  // Opening a pane may redraw it, so the counts start again just before the click.
  first.redraws = second.redraws = 0;
  first.GetButton(CHistogramGrayView::IDC_LOG).Click();
  EXPECT_EQ(doc.axis, 1);
  EXPECT_EQ(first.redraws, 1);
  EXPECT_EQ(second.redraws, 1);
  EXPECT_EQ(second.GetButton(CHistogramGrayView::IDC_LOG).GetCheck(), BST_CHECKED);
  const CArray2D<RGBTRIPLE>& after = second.GetHistogramWnd().GetImage();
  // The loop below indexes both images with the same x, so a different width must stop the test
  // here.
  ASSERT_EQ(after.XLen(), before.XLen());
  int changed = 0;
  for (int y = 0; y < after.YLen(); ++y)
    for (int x = 0; x < after.XLen(); ++x) changed += after(x, y).rgbtRed != before(x, y).rgbtRed;
  EXPECT_GT(changed, 0) << "the other pane drew the log axis";
  EXPECT_TRUE(Deferred().empty()) << "no histogram update for the axis";
  first.DestroyWindow();
  second.DestroyWindow();
}

TEST_F(GrayViewFixture, PickedColourShowsOnceTheHighlightIsOn) {
  // Narrows the window so that level 7999 lies above its upper edge and counts as overflow.
  Conv().SetWindowWidth(1000);
  Deferred();
  pane.OnColorPicked(CHistogramGrayView::IDC_OVERFLOW_COLOR, RGB(1, 2, 3));
  // Choosing a colour while the highlight is off changes no image, so no update is queued.
  EXPECT_TRUE(Deferred().empty());
  EXPECT_EQ(CDensityConversion::crOverflow, RGB(1, 2, 3));
  pane.Redraw();
  // The colour is stored, but the top of the scale stays white until the highlight is switched on.
  EXPECT_EQ(pane.GetGrayScale().GetTable()(7999), RGB(255, 255, 255));
  pane.GetButton(CHistogramGrayView::IDC_OVERFLOW).Click();
  EXPECT_TRUE(Conv().bShowOverflow);
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1}));
  // Deferred has just taken the queued update away, so the test sends the pane the message that
  // makes it rebuild its table.
  pane.SendMessage(WMU_UPDATE, 0, UpdateHint::FILTER_IMAGES);
  EXPECT_EQ(pane.GetGrayScale().GetTable()(7999), RGB(1, 2, 3));
  EXPECT_EQ(pane.GetButton(CHistogramGrayView::IDC_OVERFLOW).GetCheck(), BST_CHECKED);
}

TEST_F(GrayViewFixture, ColourPickersShowTheirColours) {
  // Set behind the pane's back, so the update on the next line is what brings the colour to the
  // picker.
  CDensityConversion::crUnderflow = RGB(0, 0, 255);
  pane.OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
  // Counts the pixels of exactly this colour in the drawn button. Blended edge pixels do not
  // match, and the limit of 20 asks for a visible patch rather than a stray dot.
  const auto shows = [](CButton& button, QColor colour) {
    const QImage shown = button.GetWidget()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixelColor(x, y) == colour;
    return n;
  };
  CButton& over = pane.GetButton(CHistogramGrayView::IDC_OVERFLOW_COLOR);
  CButton& under = pane.GetButton(CHistogramGrayView::IDC_UNDERFLOW_COLOR);
  EXPECT_GT(shows(under, QColor(0, 0, 255)), 20);
  // The colour chosen in the dialog shows on its picker; a cancelled dialog changes nothing.
  orvtest::AnswerNextColorDialog(QColor(250, 10, 130));
  // The answer must be registered before the click, because the click opens the dialog.
  over.Click();
  EXPECT_EQ(CDensityConversion::crOverflow, RGB(250, 10, 130));
  EXPECT_GT(shows(over, QColor(250, 10, 130)), 20);
  EXPECT_EQ(shows(under, QColor(250, 10, 130)), 0);
  // An empty answer stands for a cancelled dialog.
  orvtest::AnswerNextColorDialog(std::nullopt);
  under.Click();
  EXPECT_EQ(CDensityConversion::crUnderflow, RGB(0, 0, 255));
  EXPECT_GT(shows(under, QColor(0, 0, 255)), 20);
}

TEST_F(GrayViewFixture, ResetAndAuto) {
  Conv().SetWindowWidth(300);
  pane.GetButton(CHistogramGrayView::IDC_RESET).Click();
  EXPECT_EQ(Conv().GetWindowWidthLimited(), 7998);
  pane.GetButton(CHistogramGrayView::IDC_AUTO).Click();
  EXPECT_EQ(doc.autoAdjusts, 1);
  EXPECT_EQ(pane.GetButton(CHistogramGrayView::IDC_AUTO).GetWidget()->toolTip(), "Automatically adjust the contrast");
  EXPECT_EQ(pane.GetButton(CHistogramGrayView::IDC_UNDERFLOW).GetWidget()->toolTip(), "Highlight underflow");
  // The fake's AutoAdjustContrast only counts its calls, so the queued updates do not come from
  // it.
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1, 1}));
  // "Add Preset..." (hidden, handled for a caller that shows it) asks for a preset of the slice settings.
  pane.GetButton(CHistogramGrayView::IDC_ADD_PRESET).EnableWindow(TRUE);
  pane.GetButton(CHistogramGrayView::IDC_ADD_PRESET).Click();
  EXPECT_EQ(doc.presets, (std::vector<std::pair<BOOL, BOOL>>{{TRUE, FALSE}}));
  // Without a valid histogram everything is disabled.
  VolumeHistogram().Reset();
  // The document still says a volume is loaded; the empty histogram alone must disable the
  // controls.
  pane.UpdateControls();
  EXPECT_FALSE(pane.GetHistogramWnd().IsWindowEnabled());
  EXPECT_FALSE(pane.GetButton(CHistogramGrayView::IDC_AUTO).IsWindowEnabled());
}

// The demo task's phantom at a coarse grid: its data levels (density + 1000) as the histogram, the
// density calibration of the demo volume, and a bone window.
TEST_F(GrayViewFixture, GrabOnTheDemoPhantomMatchesTheGoldenImage) {
  demo::PhantomOptions options;
  options.nx = options.ny = 60;
  options.nz = 45;
  // Voxel size times count stays 100 in x and y, so the coarse grid covers the same extent as a
  // finer one would: 60 x 100/60 = 100, and 75 in z.
  options.voxel = 100.0 / 60;
  const demo::CDentalPhantom phantom(options);
  const demo::VolumeBounds bounds = phantom.Bounds();
  // Room for one x-z plane, which is refilled for each y.
  std::vector<std::int16_t> plane(static_cast<std::size_t>(bounds.NX()) * bounds.NZ());
  std::vector<std::uint64_t> table(8000, 0);
  for (int j = 0; j < bounds.NY(); ++j) {
    phantom.FillPlanes(j, 1, plane.data());
    // Samples hold twice the density, so a sample of 3000 is density 1500 and goes to level 2500.
    // The clamp keeps the index inside the table for densities below -1000 or above 6999.
    for (std::int16_t sample : plane) ++table[static_cast<std::size_t>(std::clamp(sample / 2 + 1000, 0, 7999))];
  }
  // SetCounts takes a cumulative table, so the counts become running sums: 3, 0, 2 turns into 3,
  // 3, 5.
  for (std::size_t i = 1; i < table.size(); ++i) table[i] += table[i - 1];
  // The size is in bytes: 8000 entries of 8 bytes.
  VolumeHistogram().SetCounts(table.data(), 64000, 0, 7999);
  Calibrate(2, 1.0, -1000);
  // At level 2200 this window runs from level 950 to 3450, which is density -50 to 2450.
  Conv().SetWindowWidth(2500);
  Conv().SetWindowLevel(2200);
  pane.OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
  pane.Invalidate();
  const fs::path golden = fs::path(ORVELLA_TEST_DATA) / "histogram_gray_pane.png";
  const QImage shot = pane.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // With this variable set the picture is written before it is read back, so that run compares the
  // shot with itself and renews the golden file.
  if (std::getenv("ORVELLA_WRITE_GOLDEN")) shot.save(QString::fromStdString(golden.string()));
  QImage expected(QString::fromStdString(golden.string()));
  ASSERT_FALSE(expected.isNull()) << golden;
  expected = expected.convertToFormat(QImage::Format_RGB32);
  // Equal sizes keep the pixel reads below inside both images.
  ASSERT_EQ(shot.size(), expected.size());
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
      // Small rendering differences are let through: 8 in each channel adds up to 24 and still
      // passes.
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24) ++differing;
    }
  // For a shot of 600 x 220 the limit is 132000 / 200 = 660 pixels.
  EXPECT_LT(differing, shot.width() * shot.height() / 200) << "more than 0.5 % of the pixels differ";
}

// The pane on the viewer's own document: it finds the document's current chain through its link
// and hears when another chain becomes current.
TEST(GrayViewOnSellanDoc, ShowsTheCurrentChainsWindow) {
  // Declared first so that it outlives the document and the pane.
  orvtest::ScopedRegistry registry;
  App();
  CSellanDoc doc;
  CHistogramGrayView pane;
  ASSERT_TRUE(pane.Create(nullptr, RECT{0, 0, 500, 200}));
  // The pane is given no document directly here; adding it as a view is what makes
  // GetHistogramDocument return one.
  doc.AddView(&pane);
  pane.OnInitialUpdate();
  ASSERT_NE(pane.GetHistogramDocument(), nullptr);
  pane.OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
  CDensityConversion& conv = doc.GetCurrentDensityConversion();
  conv.SetWindowWidth(1000);
  // The width was set on the conversion directly, which tells no pane, so the controls are
  // refreshed by hand.
  pane.UpdateControls();
  EXPECT_EQ(pane.GetWidthEdit().GetWindowText(), L"1000");
  EXPECT_FALSE(pane.GetHistogramWnd().IsWindowEnabled()) << "no volume loaded";
  // A window of the document's filter collection, the pane follows the chain made current.
  CImageFilters* pMip = doc.m_imageFilterCollection.Lookup(RAVO_MIPS_IMAGE_FILTERS);
  ASSERT_NE(pMip, nullptr);
  pMip->m_densityConversion.SetWindowWidth(1234);
  doc.m_imageFilterCollection.SelectFilters(pMip, TRUE);
  // No UpdateControls call this time: the pane must have followed SelectFilters by itself.
  EXPECT_EQ(pane.GetWidthEdit().GetWindowText(), L"1234");
  // The pane leaves the document's view list before its window goes.
  doc.RemoveView(&pane);
  pane.DestroyWindow();
}

TEST_F(GrayViewFixture, EnterSpinAndFocusLossApplyTheEdits) {
  QWidget* width = pane.GetWidthEdit().GetWidget();
  pane.GetWidthEdit().SetWindowText(L"2000");
  QTest::keyClick(width, Qt::Key_Return);
  EXPECT_EQ(Conv().GetWindowWidthLimited(), 2000);
  int start = -1, end = -1;
  pane.GetWidthEdit().GetSel(start, end);
  // All four characters of "2000" are selected, so the next typing replaces them.
  EXPECT_EQ(end - start, 4) << "the edit's text is selected";
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1}));
  // A spin step moves the level by the level step and applies it.
  doc.levelStep = 50;
  pane.OnUpdate(nullptr, UpdateHint::STEPS, nullptr);
  const int level = Conv().GetWindowLevelUnlimited();
  pane.GetLevelSpin().Step(+1);
  // The document is not calibrated here, so one spin step is the plain level step of 50.
  EXPECT_EQ(Conv().GetWindowLevelUnlimited(), level + 50);
  EXPECT_EQ(Deferred(), (std::vector<WPARAM>{1}));
  // Focus loss of an edit.
  pane.GetLevelEdit().SetWindowText(L"1500");
  // The notification a native edit sends on losing focus: the control's id in the low word, the
  // code in the high word.
  pane.SendMessage(WM_COMMAND, MAKEWPARAM(CHistogramBaseView::IDC_WINDOW_LEVEL, EN_KILLFOCUS), 0);
  EXPECT_EQ(Conv().GetWindowLevelUnlimited(), 1500);
}

TEST_F(GrayViewFixture, ZoomIsSharedByThePanesOfTheDocument) {
  CHistogramGrayView other;
  Open(other, 500);
  QWidget* pHistogram = pane.GetHistogramWnd().GetWidget();
  Wheel(pHistogram, 240, Qt::ControlModifier);
  // Two wheel notches of 120 take 80 levels each off the page: 8000 - 160 = 7840.
  EXPECT_EQ(pane.GetHistogramWnd().GetPage(), 7840);
  EXPECT_EQ(other.GetHistogramWnd().GetPage(), 7840);
  pane.GetHistogramWnd().OnHScroll(SB_PAGERIGHT, 0);
  // A page of 7840 leaves 8000 - 7840 = 160 levels to scroll, so a whole page to the right stops
  // there.
  EXPECT_EQ(other.GetHistogramWnd().GetScrollPosition(), 160);
  // The grey-scale bar shows the same levels.
  EXPECT_EQ(other.GetGrayScale().m_viewRange.nPos, 160);
  EXPECT_EQ(pane.GetGrayScale().m_viewRange.nPage, 7840u);
  // Zoomed back out to the whole range: both read the page back whole.
  Wheel(pHistogram, -480, Qt::ControlModifier);
  // Four notches back would give 7840 + 320 = 8160, which is limited to the 8000 levels there are;
  // with nothing left to scroll, the position returns to 0.
  EXPECT_EQ(other.GetHistogramWnd().GetPage(), 8000);
  EXPECT_EQ(other.GetHistogramWnd().GetScrollPosition(), 0);
  other.DestroyWindow();
}

// The slider runs downward from full opacity at 0 to none at 1000. While it moves, the lookup
// table is applied as unmodified, and the end of tracking applies it once more with the modified
// flag set.
TEST_F(GrayViewFixture, OpacitySliderSetsTheVOIScale) {
  CSliderCtrl& slider = pane.GetOpacitySlider();
  EXPECT_EQ(slider.GetPos(), 0) << "full opacity at the top";
  doc.vois.SetOpacityFactor(0.2505f);
  pane.UpdateControls();
  EXPECT_EQ(slider.GetPos(), 750) << "ceil((1 - 0.2505) x 1000)";
  slider.GetSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // One page step is 100 positions: 750 becomes 850, and 1 - 0.85 is 0.15.
  EXPECT_FLOAT_EQ(doc.vois.GetOpacityFactor(), 0.15f);
  ASSERT_EQ(doc.lutCalls.size(), 1u);
  EXPECT_EQ(doc.lutCalls[0], (std::pair<BOOL, BOOL>{FALSE, TRUE}));
  slider.SetPos(1000);
  // The message carries the slider's handle in lParam, as Windows does for a scroll message from a
  // control.
  pane.SendMessage(WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 1000), reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
  EXPECT_FLOAT_EQ(doc.vois.GetOpacityFactor(), 0.0f);
  EXPECT_EQ(doc.lutCalls.back(), (std::pair<BOOL, BOOL>{TRUE, TRUE}));
}

// The main frame's pane factory makes the pane by its class name once the panes are registered.
TEST(HistogramPanes, FactoryMakesTheGreyPaneByName) {
  RegisterHistogramPanes();
  // CreateView hands over a raw pointer, and the test takes ownership of it.
  std::unique_ptr<CWnd> pView(CViewClassFactory().CreateView("CHistogramGrayView"));
  EXPECT_NE(dynamic_cast<CHistogramGrayView*>(pView.get()), nullptr);
}
