// The angle dialog run modally: typed values kept in 0..180, the dial dragged with the mouse around
// its centre (the turn checked against numpy's arc cosine), Cancel, and the dial's pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/recon/widgets/SelectAngleDialog.h"
#include "viewer/recon/widgets/tests/ReconTestSupport.h"

namespace {

// Runs the dialog with the angle and decimals; the body acts on it while it is up.
INT_PTR RunDialog(CSelectAngleDialog& dialog, double dAngle, int nDecimals, const std::function<void()>& body) {
  recontest::App();
  dialog.m_dAngle = dAngle;
  dialog.m_nDecimalPlaces = nDecimals;
  return ctltest::RunModal(dialog, body);
}

std::wstring EditText(CSelectAngleDialog& dialog) { return dialog.m_editAngle.GetWindowText(); }

// Types the keys into the edit as the user does.
void Type(CSelectAngleDialog& dialog, const char* keys) {
  QTest::keyClicks(dialog.m_editAngle.GetWidget(), keys);
  QApplication::processEvents();
}

// The dial's centre in its client coordinates.
QPoint Centre(CAngleCtrl& dial) {
  CRect rc;
  dial.GetClientRect(&rc);
  return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// The angle after dragging through the points (offsets from the centre, y up), as numpy computes it
// from the control's rule: the turn between successive vectors, negative counterclockwise, in float,
// the angle held in 0..180.
double NumpyDrag(double dStart, const std::vector<QPoint>& points) {
  std::string pts;
  for (const QPoint& p : points) pts += plat::FormatText("(%d,%d),", p.x(), p.y());
  const std::string script =
      "import numpy as np\n"
      "pts=[" + pts + "]\n"
      "a=np.float64(" + plat::FormatText("%.17g", dStart) + ")\n"
      "last=np.array(pts[0],dtype=np.float64)\n"
      "for p in pts[1:]:\n"
      "    v=np.array(p,dtype=np.float64)\n"
      "    c=np.dot(last,v)/(np.hypot(*last)*np.hypot(*v))\n"
      "    if not -1<=c<=1: continue\n"
      "    phi=np.float32(np.arccos(c))\n"
      "    if v[0]*last[1]-last[0]*v[1]<0: phi=-phi\n"
      "    if abs(phi)<np.float32(1e-6): continue\n"
      "    a=min(max(a+np.float64(np.float32(np.float64(phi)*57.29577951308232)),0.0),180.0)\n"
      "    last=v\n"
      "print(repr(float(a)))\n";
  std::string out;
  if (orvtest::RunCommand(std::string(orvtest::kPython) + " -c " + orvtest::Quote(script), &out) != 0) return -1;
  return plat::ParseDouble(out);
}

// Presses at the first point and drags through the rest (offsets from the centre, y up).
void Drag(CAngleCtrl& dial, const std::vector<QPoint>& points) {
  const QPoint c = Centre(dial);
  auto at = [&](const QPoint& p) { return CPoint(c.x() + p.x(), c.y() - p.y()); };
  dial.OnLButtonDown(MK_LBUTTON, at(points.front()));
  for (std::size_t i = 1; i < points.size(); ++i) dial.OnMouseMove(MK_LBUTTON, at(points[i]));
  dial.OnLButtonUp(0, at(points.back()));
  QApplication::processEvents();
}

}  // namespace

TEST(SelectAngleDialog, TypedValuesAreHeldInHalfATurn) {
  CSelectAngleDialog dialog;
  RunDialog(dialog, 30, 0, [&] {
    EXPECT_EQ(EditText(dialog), L"30");
    EXPECT_EQ(dialog.m_ctrlAngle.m_dAngle, 30);
    struct Case {
      const char* keys;
      const wchar_t* shown;
      double dial;
    };
    for (const Case& c : {Case{"200", L"180", 180}, Case{"-", L"0", 0}, Case{"75", L"75", 75}}) {
      dialog.m_editAngle.SetSel(0, -1);
      Type(dialog, c.keys);
      EXPECT_EQ(EditText(dialog), c.shown) << c.keys;
      EXPECT_EQ(dialog.m_ctrlAngle.m_dAngle, c.dial) << c.keys;
    }
    // Backspacing the field to empty reads as 0 at once.
    dialog.m_editAngle.SetSel(0, -1);
    QTest::keyClick(dialog.m_editAngle.GetWidget(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(EditText(dialog), L"0");
    EXPECT_EQ(dialog.m_ctrlAngle.m_dAngle, 0);
    Type(dialog, "42");
    dialog.OnOK();
  });
  EXPECT_EQ(dialog.m_dAngle, 42);
}

TEST(SelectAngleDialog, OpensHeldAtTheBoundAndCancelKeepsTheAngle) {
  CSelectAngleDialog dialog;
  const INT_PTR result = RunDialog(dialog, 250, 2, [&] {
    EXPECT_EQ(EditText(dialog), L"180.00");
    EXPECT_EQ(dialog.m_ctrlAngle.m_dAngle, 180);
    auto* pLine = qobject_cast<QLineEdit*>(dialog.m_editAngle.GetWidget());
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->selectedText(), QString("180.00"));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.m_dAngle, 250);
}

TEST(SelectAngleDialog, DraggingTurnsTheDialAsNumpyComputesAndReversesAtOnceAtABound) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  CSelectAngleDialog dialog;
  RunDialog(dialog, 90, 0, [&] {
    CAngleCtrl& dial = dialog.m_ctrlAngle;
    // A quarter turn counterclockwise (from the right to the top) lowers the angle.
    const std::vector<QPoint> ccw = {{80, 0}, {70, 30}, {50, 60}, {20, 77}, {0, 80}};
    Drag(dial, ccw);
    const double expectedCcw = NumpyDrag(90, ccw);
    EXPECT_EQ(dial.m_dAngle, expectedCcw);
    EXPECT_NEAR(dial.m_dAngle, 0, 1e-3);
    EXPECT_EQ(EditText(dialog), L"0");
    // Clockwise raises it.
    const std::vector<QPoint> cw = {{0, 80}, {30, 70}, {60, 50}, {57, 3}};
    Drag(dial, cw);
    EXPECT_EQ(dial.m_dAngle, NumpyDrag(0, cw));
    EXPECT_GT(dial.m_dAngle, 80);
    // Past the bound 180 in one drag, then back: the reverse acts at once.
    const std::vector<QPoint> over = {{0, 80}, {80, 0}, {0, -80}, {-80, 0}, {0, 80}, {80, 0}, {70, -30}, {80, 0}};
    const double start = dial.m_dAngle;
    Drag(dial, over);
    EXPECT_EQ(dial.m_dAngle, NumpyDrag(start, over));
    EXPECT_GT(dial.m_dAngle, 150);
    EXPECT_LT(dial.m_dAngle, 180);
    // A press on the centre starts straight up.
    const QPoint c = Centre(dial);
    dial.OnLButtonDown(MK_LBUTTON, CPoint(c.x(), c.y()));
    EXPECT_EQ(dial.m_ptLast, CPoint(0, 1));
    dial.OnLButtonUp(0, CPoint(c.x(), c.y()));
    // Without the button a move does nothing.
    const double before = dial.m_dAngle;
    dial.OnMouseMove(0, CPoint(c.x() - 50, c.y()));
    EXPECT_EQ(dial.m_dAngle, before);
  });
}

TEST(SelectAngleDialog, DialPictures) {
  for (double dAngle : {0.0, 90.0, 180.0}) {
    CSelectAngleDialog dialog;
    RunDialog(dialog, dAngle, 0, [&] {
      QApplication::processEvents();
      const QImage shot = dialog.m_ctrlAngle.GetWidget()->grab().toImage();
      orvtest::ExpectMatchesGolden(
          shot, std::filesystem::path(ORVELLA_TEST_DATA) / plat::FormatText("angle_dial_%03d.png", static_cast<int>(dAngle)));
    });
  }
}
