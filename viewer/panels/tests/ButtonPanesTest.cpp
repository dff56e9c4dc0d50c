// The tools, measurements and SLNR layout panes: enabled and pressed states from the document, and
// the commands a click sends to the main window (which passes them on to the document here).
#include <QAbstractButton>
#include <QTest>
#include <cstdlib>

#include "viewer/panels/AnnotationToolsView.h"
#include "viewer/panels/OverlayView.h"
#include "viewer/panels/SLNRLayoutView.h"
#include "viewer/panels/tests/ShortcutPanelsFixture.h"
#include "viewer/shell/ThemeResources.h"

namespace button_panes_test {

using panelstest::PanelsFixture;

// Asks the Qt widget itself, so the checks see the state that decides whether a user can click.
bool Enabled(CXTPButton& b) { return b.GetButton()->isEnabled(); }
// The wrapper's check state and the Qt button's must both be on. A negative check on Pressed() is
// thus already met when one of the two is off.
bool Pressed(CXTPButton& b) { return b.GetChecked() != FALSE && b.GetButton()->isChecked(); }
// Sends a real press and release near the button's upper left corner, so the click takes the same
// path through Qt as a user's.
void UserClick(CXTPButton& b) { QTest::mouseClick(b.GetButton(), Qt::LeftButton, {}, QPoint(4, 4)); }

class ButtonPanesTest : public PanelsFixture {};

TEST_F(ButtonPanesTest, ToolsFollowTheVolumeTheLayoutAndTheCutPlanes) {
  CAnnotationToolsView& tools = Attach<CAnnotationToolsView>();
  COverlayView& overlay = Attach<COverlayView>();
  for (CXTPButton* b : {&tools.m_btnPartialSlice, &tools.m_btnNerve, &tools.m_btnCut, &tools.m_btnUndo, &tools.m_btnDynamic,
                        &tools.m_btnCarve, &tools.m_btnImplant, &tools.m_btnCurve, &overlay.m_btnSelect,
                        &overlay.m_btnErase, &overlay.m_btnLength, &overlay.m_btnAngle, &overlay.m_btnAnnotation})
    EXPECT_FALSE(Enabled(*b)) << "no volume: " << b->GetWindowText().size();
  EXPECT_FALSE(tools.m_btnSnap.IsWindowVisible());
  EXPECT_FALSE(tools.m_btnAirway.IsWindowVisible());

  // Set before the first load: with no cut planes in the list there is room for two, so the cut
  // buttons in the table depend on the layout alone.
  doc.m_nMaxCuttingPlanes = 2;
  struct Case {
    int layout;
    bool cut, undo, dynamic, partial, implant, nerve;
  };
  // Layout 0 allows everything, layout 3 keeps plain cutting and undo, and layout 2 keeps implant
  // and nerve. In this order nerve goes on, off, on, so a state left from the layout before is
  // caught.
  const Case cases[] = {
      {0, true, true, true, true, true, true},
      {3, true, true, false, false, false, false},
      {2, false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Loaded(c.layout);
    ASSERT_EQ(doc.GetCurrentLayoutTab(), c.layout);
    EXPECT_EQ(Enabled(tools.m_btnCut), c.cut);
    EXPECT_EQ(Enabled(tools.m_btnUndo), c.undo);
    EXPECT_EQ(Enabled(tools.m_btnDynamic), c.dynamic);
    EXPECT_EQ(Enabled(tools.m_btnPartialSlice), c.partial);
    EXPECT_EQ(Enabled(tools.m_btnImplant), c.implant);
    EXPECT_EQ(Enabled(tools.m_btnNerve), c.nerve);
    EXPECT_TRUE(Enabled(tools.m_btnCarve));
    EXPECT_TRUE(Enabled(overlay.m_btnSelect));
    EXPECT_FALSE(tools.m_btnAirway.IsWindowVisible()) << "airway stays hidden";
  }
  // Cut planes at their maximum: no further cut, undo stays.
  Loaded(0);
  // Two planes reach the maximum of 2. The list is changed directly, which tells no view, so the
  // update below is what makes the panes read the document again; its null sender means no view is
  // skipped.
  doc.m_cutPlanes.AddTail({});
  doc.m_cutPlanes.AddTail({});
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_FALSE(Enabled(tools.m_btnCut));
  EXPECT_FALSE(Enabled(tools.m_btnDynamic));
  EXPECT_TRUE(Enabled(tools.m_btnUndo));
  // The features narrow implants and the nerve canal; the SLNR layout wants a computed curve.
  doc.m_cutPlanes.RemoveAll();
  // Takes two bits out of the full mask. The cut planes were removed just before, so the features
  // are the one change that can disable these two buttons on layout 0.
  SetEnabledFeatures(FEATURE_ALL & ~(FEATURE_IMPLANT_PLANNING | FEATURE_NERVE_CANAL));
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_FALSE(Enabled(tools.m_btnImplant));
  EXPECT_FALSE(Enabled(tools.m_btnNerve));
  // The full set comes back before layout 1 is loaded, so a disabled implant button there is due
  // to the missing cross section and not to a feature.
  SetEnabledFeatures(FEATURE_ALL);
  Loaded(1);
  EXPECT_FALSE(Enabled(tools.m_btnImplant)) << "no current cross section";
  // A volume that goes disables everything again.
  doc.UpdateAllViews(nullptr, 0x10000000, nullptr);
  EXPECT_FALSE(Enabled(tools.m_btnUndo));
  EXPECT_FALSE(Enabled(overlay.m_btnSelect));
}

TEST_F(ButtonPanesTest, CarvePartialSliceAndTheToolButtons) {
  CAnnotationToolsView& tools = Attach<CAnnotationToolsView>();
  COverlayView& overlay = Attach<COverlayView>();
  // Without this route the main window would record the commands but the document would not act on
  // them, and the tool mode would stay as it was.
  mainWnd.pRouteTo = &doc;
  Loaded(0);

  // Carve: 33260 starts sculpting, a press while sculpting selects.
  UserClick(tools.m_btnCarve);
  EXPECT_EQ(doc.m_iToolMode, 12);
  EXPECT_TRUE(Pressed(tools.m_btnCarve));
  UserClick(tools.m_btnCarve);
  // The same button sent two different commands. The tool mode decides which: it was 12 at the
  // second press, so 32782 went out and the mode fell back to 1.
  EXPECT_EQ(mainWnd.commands, (std::vector<UINT>{33260, 32782}));
  EXPECT_EQ(doc.m_iToolMode, 1);
  EXPECT_FALSE(Pressed(tools.m_btnCarve));
  EXPECT_TRUE(Pressed(overlay.m_btnSelect));

  // Partial slice twice: SELECT with the flag ("Select" not pressed), then without it.
  mainWnd.commands.clear();
  UserClick(tools.m_btnPartialSlice);
  EXPECT_EQ(doc.m_iToolMode, 1);
  // Tool mode 1 holds both with and without partial slicing, so this flag is the only thing that
  // tells the two apart. Select may show as pressed just while the flag is off.
  EXPECT_TRUE(doc.m_bPartialSliceMode);
  EXPECT_TRUE(Pressed(tools.m_btnPartialSlice));
  EXPECT_FALSE(Pressed(overlay.m_btnSelect));
  UserClick(tools.m_btnPartialSlice);
  EXPECT_EQ(doc.m_iToolMode, 1);
  EXPECT_FALSE(doc.m_bPartialSliceMode);
  EXPECT_FALSE(Pressed(tools.m_btnPartialSlice));
  EXPECT_TRUE(Pressed(overlay.m_btnSelect));
  EXPECT_TRUE(mainWnd.commands.empty()) << "the pane sets the tool on the document itself";

  // The measurement buttons and their pressed tool.
  struct Case {
    CXTPButton* button;
    UINT command;
    // The tool mode expected after the click, or -1 for a button whose command is checked without
    // a tool.
    int tool;
  };
  const Case cases[] = {{&overlay.m_btnErase, 32794, 2}, {&overlay.m_btnLength, 32791, 3}, {&overlay.m_btnAngle, 26009, 4},
                        {&overlay.m_btnSelect, 32782, 1}, {&tools.m_btnNerve, 33192, 9}, {&tools.m_btnUndo, 33178, -1},
                        {&tools.m_btnDynamic, 33277, -1}, {&tools.m_btnImplant, 33300, -1}};
  // Nothing is reloaded between passes, so each click starts from the tool the previous one left.
  // Only the command list is emptied, which lets the comparison prove one command per click.
  for (const Case& c : cases) {
    mainWnd.commands.clear();
    UserClick(*c.button);
    EXPECT_EQ(mainWnd.commands, std::vector<UINT>{c.command});
    if (c.tool >= 0) {
      EXPECT_EQ(doc.m_iToolMode, c.tool);
      EXPECT_TRUE(Pressed(*c.button)) << c.command;
    }
  }
  // Checked after the implant click that follows it in the table, so the pressed state has to
  // outlast another button's command.
  EXPECT_TRUE(Pressed(tools.m_btnDynamic)) << "the dynamic cut runs";
}

TEST_F(ButtonPanesTest, LayoutButtonsSendThePaneCommandsAndShowThePanes) {
  CSLNRLayoutView& layout = Attach<CSLNRLayoutView>();
  for (CXTPButton* b : {&layout.m_btnAxial, &layout.m_btnCross, &layout.m_btnPan}) EXPECT_FALSE(Enabled(*b));
  // Panes 0 and 3 are reported as shown, which must press Axial and Cross but not Pan. This is set
  // before the load because the buttons take their state from the update the load brings.
  mainWnd.shown = {{0, true}, {3, true}};
  Loaded(1);
  EXPECT_TRUE(Enabled(layout.m_btnAxial));
  EXPECT_TRUE(Pressed(layout.m_btnAxial));
  EXPECT_TRUE(Pressed(layout.m_btnCross));
  EXPECT_FALSE(Pressed(layout.m_btnPan));
  for (CXTPButton* b : {&layout.m_btnAxial, &layout.m_btnCross, &layout.m_btnPan}) {
    const std::size_t before = mainWnd.commands.size();
    UserClick(*b);
    // Counted directly after the click: a command that was merely queued would not be in the list
    // yet.
    EXPECT_EQ(mainWnd.commands.size(), before + 1) << "sent, not posted";
  }
  // The commands follow the order of the clicks: Axial 32785, Cross 32784, Pan 32786. The numbers
  // do not rise with the buttons, so a swapped pair shows.
  EXPECT_EQ(mainWnd.commands, (std::vector<UINT>{32785, 32784, 32786}));
  Loaded(0);
  EXPECT_FALSE(Enabled(layout.m_btnPan)) << "only the SLNR layout";
}

TEST_F(ButtonPanesTest, WithoutThemeTheBitmapButtonsLoseTheirText) {
  // Every expectation below describes the look without a theme, so the test stops if one is
  // loaded.
  ASSERT_FALSE(IsThemeLoaded());
  CAnnotationToolsView& tools = Attach<CAnnotationToolsView>();
  COverlayView& overlay = Attach<COverlayView>();
  CSLNRLayoutView& layout = Attach<CSLNRLayoutView>();
  // A button with a bitmap carries an icon and no text, while one without a bitmap must keep its
  // text or it would be blank.
  EXPECT_TRUE(tools.m_btnCurve.GetButton()->text().isEmpty());
  EXPECT_FALSE(tools.m_btnCurve.GetButton()->icon().isNull());
  EXPECT_EQ(tools.m_btnNerve.GetButton()->text(), QStringLiteral("Nerve")) << "no bitmap: the text stays";
  EXPECT_EQ(overlay.m_btnAnnotation.GetButton()->text(), QStringLiteral("Atn."));
  EXPECT_TRUE(overlay.m_btnSelect.GetButton()->text().isEmpty());
  EXPECT_TRUE(layout.m_btnPan.GetButton()->text().isEmpty());
  EXPECT_EQ(tools.m_btnCarve.GetButton()->toolTip(), QStringLiteral("Sculpt the volume rendering"));
  EXPECT_EQ(layout.m_btnCross.GetButton()->toolTip(), QStringLiteral("Show or hide the cross section images"));
  Loaded(0);
  // The pane as the user sees it, beside the kept picture (a few pixels of text may differ).
  const QImage shot = tools.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Both pictures are brought to the same pixel format, so the comparison is about colour and not
  // about how each was stored.
  const QImage golden = QImage(QStringLiteral(ORVELLA_TEST_DATA "/tools_pane_no_theme.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(golden.isNull());
  // The loop reads both pictures at the same coordinates, so unequal sizes must end the test here.
  ASSERT_EQ(shot.size(), golden.size());
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb a = shot.pixel(x, y), b = golden.pixel(x, y);
      // One channel off by more than 40 is enough: 200 against 160 still counts as equal, 200
      // against 159 does not.
      if (std::abs(qRed(a) - qRed(b)) > 40 || std::abs(qGreen(a) - qGreen(b)) > 40 || std::abs(qBlue(a) - qBlue(b)) > 40)
        ++differing;
    }
  // Fewer than one pixel in a hundred may differ. A pane of 200 by 400 has 80000 pixels, so 799
  // pass and 800 fail.
  EXPECT_LT(differing, shot.width() * shot.height() / 100) << "pixels off the kept picture";
}

}  // namespace button_panes_test
