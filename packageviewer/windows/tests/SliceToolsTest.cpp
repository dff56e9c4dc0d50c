// The slice windows' tools as scripted mouse and key sequences under a fake main view. After each
// step the modes of the windows, the measurements of the acting window, the capture and the
// messages the view received are read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SliceWndFixture.h"
#include "packageviewer/windows/MagnifyTool.h"
#include "platform/ui/widgets/Cursor.h"

namespace slicewnd_test {
namespace {

using pellar::OPMODE_ANGLE;
using pellar::OPMODE_LENGTH;

struct Step {
  char op;  // P press, A press with Alt, U release, m move, M move (the same), a move with Alt,
            // D double click, r right click, E Esc, X Delete, O mode through the view (x = mode)
  int win = 0;
  int x = 0, y = 0;
  int mode0 = -1, mode1 = -1;  // expected modes of windows 0 and 1 (-1: not checked)
  int lines = -1, angles = -1;  // expected measurements of the acting window's current slice
  int capture = -1;             // 1: the acting window holds the capture
  std::function<void(SliceWindows&)> check = nullptr;
};

void RunScript(SliceWindows& s, const std::vector<Step>& script, const std::string& name) {
  int n = 0;
  for (const Step& st : script) {
    ++n;
    CBitmapWnd& w = s.W(st.win);
    QWidget* wid = s.Widget(st.win);
    const QPoint p(st.x, st.y);
    QTest::lastMouseTimestamp += 1000;  // each press a new click; double clicks only by 'D'
    switch (st.op) {
      case 'P': QTest::mousePress(wid, Qt::LeftButton, {}, p); break;
      case 'A': QTest::mousePress(wid, Qt::LeftButton, Qt::AltModifier, p); break;
      case 'U': QTest::mouseRelease(wid, Qt::LeftButton, {}, p); break;
      case 'M': QTest::mouseEvent(QTest::MouseMove, wid, Qt::NoButton, {}, p); break;
      case 'm': QTest::mouseMove(wid, p); break;
      case 'a': QTest::mouseEvent(QTest::MouseMove, wid, Qt::NoButton, Qt::AltModifier, p); break;
      case 'D':
        QTest::mouseEvent(QTest::MouseDClick, wid, Qt::LeftButton, {}, p);
        QTest::mouseRelease(wid, Qt::LeftButton, {}, p);
        break;
      case 'r':
        QTest::mousePress(wid, Qt::RightButton, {}, p);
        QTest::mouseRelease(wid, Qt::RightButton, {}, p);
        break;
      case 'E': w.CancelOperation(); break;
      case 'X': w.DeleteSelected(); break;
      case 'O': s.view.PostMessage(IDs().changeOpMode, 3, st.x); break;
      default: FAIL() << "unknown step " << st.op;
    }
    SliceWindows::Settle();
    const std::string where = name + " step " + std::to_string(n) + " '" + st.op + "'";
    if (st.mode0 >= 0) {
      EXPECT_EQ(s.W(0).m_nOpMode, st.mode0) << where;
    }
    if (st.mode1 >= 0) {
      EXPECT_EQ(s.W(1).m_nOpMode, st.mode1) << where;
      EXPECT_EQ(s.W(2).m_nOpMode, st.mode1) << where;
    }
    const auto* slot = w.GetSlot(w.m_nCurrentSlice);
    if (st.lines >= 0) {
      EXPECT_EQ(static_cast<int>(slot->lines.size()), st.lines) << where;
    }
    if (st.angles >= 0) {
      EXPECT_EQ(static_cast<int>(slot->angles.size()), st.angles) << where;
    }
    if (st.capture >= 0) {
      EXPECT_EQ(CWnd::GetCapture() == &w, st.capture == 1) << where;
    }
    if (st.check) st.check(s);
  }
  QTest::mouseRelease(s.Widget(0), Qt::LeftButton, {}, QPoint(1, 1));
  CWnd::ReleaseCapture();
}

int PointsOfLastAngle(SliceWindows& s) { return s.W().GetSlot(s.W().m_nCurrentSlice)->angles.back()->GetPointCount(); }
int Count(SliceWindows& s, UINT message) { return static_cast<int>(s.view.Of(message).size()); }

TEST(SliceTools, LengthDrawingLocksTheOtherWindows) {
  SliceWindows s;
  RunScript(s,
      {{'O', 0, OPMODE_LENGTH, 0, 4, 4},
       {'P', 0, 40, 30, 0x104, 0x204, 1, 0},
       {'P', 1, 50, 50, -1, 0x204, 0, 0},  // locked: the press adds nothing
       {'U', 1, 50, 50},
       {'m', 0, 90, 40, 0x104, 0x204, 1},
       {'P', 0, 140, 30, 0x104, 0x204, 1},
       {'D', 0, 140, 30, 1, 1, 1, 0, 0,
        [](SliceWindows& s) {
          const auto* line = s.W().GetSlot(3)->lines[0];
          EXPECT_TRUE(line->IsFinished());
          EXPECT_EQ(line->GetPointCount(), 2);
          EXPECT_EQ(s.W().m_nSelectedLine, -1);
        }}},
      "length");
}

TEST(SliceTools, OnePointLengthIsDeletedByEscOrRightPress) {
  for (char end : {'E', 'r'}) {
    SliceWindows s;
    RunScript(s,
        {{'O', 0, OPMODE_LENGTH, 0, 4, 4},
         {'P', 0, 40, 30, 0x104, 0x204, 1},
         {'U', 0, 40, 30},
         {'D', 0, 40, 30, 0x104, 0x204, 1},  // one point: no finish
         {end, 0, 60, 60, 1, 1, 0}},
        std::string("one point, end ") + end);
  }
}

TEST(SliceTools, FourthAnglePressFinishesAnywhere) {
  SliceWindows s;
  auto points = [](int n) { return [n](SliceWindows& s) { EXPECT_EQ(PointsOfLastAngle(s), n); }; };
  RunScript(s,
      {{'O', 0, OPMODE_ANGLE, 0, 8, 8},
       {'P', 0, -5, 40, 8, 8, 0, 0},  // outside: nothing starts
       {'P', 0, 30, 120, 0x108, 0x208, 0, 1, -1, points(1)},
       {'P', 0, -5, 50, 0x108, 0x208, 0, 1, -1, points(1)},
       {'P', 0, 205, 50, 0x108, 0x208, 0, 1, -1, points(1)},
       {'P', 0, 80, 120, 0x108, 0x208, 0, 1, -1, points(2)},
       {'P', 0, 30, 125, 0x108, 0x208, 0, 1, -1, points(3)},
       {'P', 0, 260, 60, 1, 1, 0, 1, -1,
        [](SliceWindows& s) {
          const auto* angle = s.W().GetSlot(3)->angles[0];
          EXPECT_TRUE(angle->IsComplete());
          EXPECT_TRUE(angle->IsFinished());
          EXPECT_EQ(s.W().m_nSelectedAngle, -1);
        }}},
      "angle");
}

// A length line (40, 60)-(160, 60) and two angles whose first arm lies on it, drawn in window 0.
std::vector<Step> ThreeMeasurements() {
  std::vector<Step> steps{{'O', 0, OPMODE_LENGTH}, {'P', 0, 40, 60}, {'P', 0, 160, 60}, {'D', 0, 160, 60}};
  for (int i = 0; i < 2; ++i) {
    steps.push_back({'O', 0, OPMODE_ANGLE});  // a finished measurement returns to Select
    for (QPoint p : {QPoint(50, 60), QPoint(150, 60), QPoint(50, 100 + 10 * i), QPoint(150, 100 + 10 * i)})
    {
      steps.push_back({'m', 0, p.x(), p.y()});
      steps.push_back({'P', 0, p.x(), p.y()});
    }
  }
  steps.push_back({'O', 0, 1, 0, 1, 1, 1, 2});
  return steps;
}

TEST(SliceTools, EraseTakesTheThreeDLineThenAnglesThenLengthsOldestFirst) {
  SliceWindows s;
  RunScript(s, ThreeMeasurements(), "setup");
  const auto* slot = s.W().GetSlot(3);
  const auto* newer = slot->angles[1];
  s.view.deleteAnswer = 1;
  RunScript(s, {{'O', 0, 2, 0, 2, 2}, {'P', 0, 100, 60, 2, 2, 1, 2}, {'U', 0, 100, 60}}, "3D line");
  EXPECT_EQ(Count(s, IDs().deleteLine), 1);
  s.view.deleteAnswer = 0;
  RunScript(s,
      {{'P', 0, 100, 60, 2, 2, 1, 1, -1, [&](SliceWindows&) { EXPECT_EQ(slot->angles[0], newer); }},
       {'P', 0, 100, 60, 2, 2, 1, 0},
       {'P', 0, 100, 60, 2, 2, 0, 0},
       {'P', 0, 100, 60, 2, 2, 0, 0}},
      "erase");
}

TEST(SliceTools, DeleteTakesTheDraggedAngleThenSelectedAnglesThenLines) {
  SliceWindows s;
  RunScript(s, ThreeMeasurements(), "setup");
  auto* slot = s.W().GetSlotForEdit(3);
  auto* first = slot->angles[0];
  auto* second = slot->angles[1];
  // A press on the second angle's lower arm (clear of the cursor lines) drags it; then the line and the first angle are marked too.
  RunScript(s,
      {{'P', 0, 120, 110, 1, 1, 1, 2, 1,
        [&](SliceWindows& s) {
          EXPECT_EQ(s.W().m_nSelectedAngle, 1);
          EXPECT_TRUE(second->IsDragging());
          slot->lines[0]->m_bSelected = TRUE;
          first->m_bSelected = TRUE;
        }},
       {'X', 0, 0, 0, 1, 1, 1, 1, -1, [&](SliceWindows&) { EXPECT_EQ(slot->angles[0], first); }},
       {'X', 0, 0, 0, 1, 1, 1, 0},
       {'X', 0, 0, 0, 1, 1, 0, 0},
       {'X', 0, 0, 0, 1, 1, 0, 0, -1, [](SliceWindows& s) { EXPECT_EQ(s.W().DeleteSelected(), 0); }}},
      "delete");
}

TEST(SliceTools, AltOnAThreeDLineBodyMovesTheOtherWindows) {
  SliceWindows s;
  s.view.hitAnswer = 3;
  RunScript(s,
      {{'P', 0, 60, 40, 1, 1, -1, -1, 0,
        [](SliceWindows& s) {
          EXPECT_EQ(Count(s, IDs().updateMmPos), 0);  // without Alt only the clip is released
          EXPECT_EQ(Count(s, IDs().hitTest), 1);
          EXPECT_EQ(Count(s, IDs().selectLines), 1);
          EXPECT_EQ(Count(s, IDs().selectWindow), 1);
        }},
       {'U', 0, 60, 40},
       {'A', 0, 60, 40, 1, 1, -1, -1, 0,
        [](SliceWindows& s) {
          const auto pos = s.view.Of(IDs().updateMmPos);
          ASSERT_EQ(pos.size(), 2u);
          EXPECT_EQ(pos[0].lParam, 2);  // the vertical mm first: 35 pixels above the centre
          EXPECT_EQ(static_cast<int>(pos[0].wParam), static_cast<int>((35 * 0.25 * 1000.0 / (149.0 / 75) + 0.5)) * 10);
          EXPECT_EQ(pos[1].lParam, 1);
          const auto move = s.view.Of(IDs().moveCursorLine);
          ASSERT_EQ(move.size(), 1u);
          EXPECT_EQ(move[0].wParam, 3u);
          EXPECT_EQ(move[0].lParam, (40 << 16) | 60);
          EXPECT_EQ(s.W().GetCursorLinePos(1), 60);  // its own lines follow
          EXPECT_EQ(s.W().GetCursorLinePos(2), 40);
        }},
       {'U', 0, 60, 40}},
      "alt");
  // A 3D-line end point clips the cursor and then reports the drag with position records (the
  // press away from the cursor lines, which moved to the Alt press).
  s.view.hitAnswer = 1;
  s.view.messages.clear();
  RunScript(s,
      {{'P', 0, 150, 120, 1, 1, -1, -1, -1, [](SliceWindows&) {
          RECT clip;
          EXPECT_TRUE(CWnd::GetClipCursor(&clip));
        }},
       {'M', 0, 160, 130, 1, 1, -1, -1, -1, [](SliceWindows& s) {
          const auto moves = s.view.Of(IDs().movePoint);
          ASSERT_EQ(moves.size(), 1u);
          EXPECT_EQ(moves[0].wParam, 1u);
          EXPECT_EQ(moves[0].record.dDepthMm, s.W().m_dPositionMm);
          EXPECT_EQ(s.W().GetDataSource(), nullptr);
        }},
       {'U', 0, 160, 130}},
      "3D end point");
}

TEST(SliceTools, AltDragStartsNoSliceDrag) {
  SliceWindows s;
  RunScript(s,
      {{'A', 0, 60, 40, 1, 1, -1, -1, 0},
       {'a', 0, 61, 41},
       {'U', 0, 61, 41, 1, 1, -1, -1, 0, [](SliceWindows& s) { EXPECT_EQ(s.W().GetDataSource(), nullptr); }},
       // Without Alt a drag takes the slice out (away from the lines, which moved to the Alt press).
       {'P', 0, 150, 120},
       {'m', 0, 151, 121, 1, 1, -1, -1, -1, [](SliceWindows& s) { EXPECT_NE(s.W().GetDataSource(), nullptr); }},
       {'U', 0, 151, 121}},
      "alt drag");
}

TEST(SliceTools, CursorLineDrags) {
  SliceWindows s;
  const auto cursor = [](std::uintptr_t id) { return [id](SliceWindows&) { EXPECT_EQ(GetCursorId(GetCursor()), id); }; };
  RunScript(s,
      {{'m', 0, 101, 74, 1, 1, -1, -1, 0, cursor(IDC_SIZEALL)},
       {'m', 0, 30, 77, 1, 1, -1, -1, 0, cursor(IDC_SIZENS)},
       {'m', 0, 97, 20, 1, 1, -1, -1, 0, cursor(IDC_SIZEWE)},
       {'P', 0, 101, 74, 1, 1, -1, -1, 1,
        [](SliceWindows& s) {
          EXPECT_TRUE(s.W().GetCursorLine(0).bDragging && s.W().GetCursorLine(1).bDragging);
          EXPECT_EQ(Count(s, IDs().hitTest), 0);  // taken by the lines
        }},
       {'M', 0, 120, 90, 1, 1, -1, -1, 1,
        [](SliceWindows& s) {
          EXPECT_EQ(s.W().GetCursorLinePos(1), 120);
          EXPECT_EQ(s.W().GetCursorLinePos(2), 90);
          EXPECT_EQ(Count(s, IDs().updateMmPos), 2);
          ASSERT_EQ(Count(s, IDs().moveCursorLine), 1);
          EXPECT_EQ(s.view.Of(IDs().moveCursorLine)[0].wParam, 3u);
        }},
       {'U', 0, 120, 90, 1, 1, -1, -1, 0,
        [](SliceWindows& s) { EXPECT_FALSE(s.W().GetCursorLine(0).bDragging || s.W().GetCursorLine(1).bDragging); }},
       // A vertical drag; a press in the horizontal band meanwhile only captures.
       {'P', 0, 121, 20, 1, 1, -1, -1, 1, [](SliceWindows& s) { EXPECT_TRUE(s.W().GetCursorLine(0).bDragging); }},
       {'P', 0, 40, 91, 1, 1, -1, -1, 1,
        [](SliceWindows& s) {
          EXPECT_TRUE(s.W().GetCursorLine(0).bDragging);
          EXPECT_FALSE(s.W().GetCursorLine(1).bDragging);
          EXPECT_EQ(Count(s, IDs().hitTest), 0);
        }},
       {'U', 0, 40, 91, 1, 1, -1, -1, 0}},
      "cursor lines");
}

TEST(SliceTools, LensClosesOnReleaseAndTheNextPressTakesANewSnapshot) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  RunScript(s,
      {{'O', 0, pellar::OPMODE_MAGNIFY, 0, 32, 32},
       {'P', 0, 60, 40, 32, 32, -1, -1, 1, [](SliceWindows& s) { EXPECT_NE(s.W().GetMagnifier(), nullptr); }},
       {'U', 0, 60, 40, 32, 32, -1, -1, 0, [](SliceWindows& s) { EXPECT_EQ(s.W().GetMagnifier(), nullptr); }}},
      "lens");
  w.SetCurrentSlice(6);  // another picture: blue 120
  s.Picture();
  RunScript(s,
      {{'m', 0, 60, 40},  // the first move after entering closes a lens
       {'P', 0, 60, 40, 32, 32, -1, -1, 1},
       {'M', 0, 80, 50, 32, 32, -1, -1, 1,
        [](SliceWindows& s) {
          ASSERT_NE(s.W().GetMagnifier(), nullptr);
          EXPECT_TRUE(s.W().GetMagnifier()->HasSnapshot());
          EXPECT_EQ(qBlue(s.W().BackingImage().pixel(80, 50)), 120);
        }},
       {'r', 0, 80, 50, 1, 1, -1, -1, -1, [](SliceWindows& s) { EXPECT_EQ(s.W().GetMagnifier(), nullptr); }}},
      "new snapshot");
}

TEST(SliceTools, UnknownModeGetsDefaultProcessing) {
  SliceWindows s;
  for (CBitmapWnd* p : s.view.windows) p->m_nOpMode = 0;
  s.W().SetOpMode(64);  // not a tool: unchanged
  RunScript(s,
      {{'P', 0, 60, 40, 0, 0, 0, 0, 0},
       {'M', 0, 70, 50, 0, 0, 0, 0, 0},
       {'U', 0, 70, 50},
       {'r', 0, 70, 50, 0, 0, 0, 0, 0,
        [](SliceWindows& s) {
          EXPECT_EQ(Count(s, IDs().selectWindow), 1);  // posted before the dispatch
          EXPECT_EQ(Count(s, IDs().selectLines) + Count(s, IDs().hitTest) + Count(s, IDs().changeOpMode), 0);
          EXPECT_EQ(s.W().GetDataSource(), nullptr);
        }}},
      "mode 0");
}

}  // namespace
}  // namespace slicewnd_test
