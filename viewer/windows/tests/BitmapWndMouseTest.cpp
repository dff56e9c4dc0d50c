// The image window's mouse dispatch: every (event, tool mode) cell against the table of the tool
// modes, with the ZRKD gate, the readout and notification steps, default processing and the edit
// ending after right presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/windows/BitmapWnd.h"

namespace bitmapwnd_mouse_test {

// Every operation of the dispatch records its name; the common steps record theirs.
#define RECORD(NAME) \
  void NAME(UINT, CPoint) override { calls.push_back(#NAME); }
// The inherited On... handlers run unchanged and only the operations they call are replaced, so
// the tests see the choice of operation and none of its effects. Because of override, a renamed
// operation or a changed signature in the base stops the build here.
class CRecordingWnd : public CBitmapWnd {
 public:
  using CBitmapWnd::CBitmapWnd;
  // Holds the calls in the order they were made. It grows until a test clears it, so clear it
  // before each event to be examined.
  std::vector<std::string> calls;
  // The answer of IsZoomReconstructionActive. It starts open, so the full table sees mode 8 with
  // its own operations; the gate test shuts it.
  BOOL bGate = TRUE;

  // Each name is stored exactly as written here, and the expected table uses the same spelling. An
  // operation that is left out would run its base version and record nothing, so its cell would
  // fail.
  RECORD(LButtonDownErase) RECORD(LButtonDownSelect) RECORD(LButtonDownContrast) RECORD(LButtonDownMagnify)
  RECORD(LButtonDownLength) RECORD(LButtonDownAngle) RECORD(LButtonDownArrow) RECORD(LButtonDownText)
  RECORD(LButtonDownSpline) RECORD(LButtonDownZRKD) RECORD(LButtonDownNerve) RECORD(LButtonDownCarve)
  RECORD(LButtonDownLine) RECORD(LButtonDownRectangle) RECORD(LButtonDownEllipse) RECORD(LButtonDownSnapshot)
  RECORD(LButtonDownFreeHand) RECORD(LButtonDownProfile) RECORD(LButtonDownArea) RECORD(LButtonDownAirway)
  RECORD(LButtonUpErase) RECORD(LButtonUpContrast) RECORD(LButtonUpSelect) RECORD(LButtonUpCommon)
  RECORD(LButtonUpLength) RECORD(LButtonUpAngle) RECORD(LButtonUpArrow) RECORD(LButtonUpSpline)
  RECORD(LButtonUpZRKD) RECORD(LButtonUpNerve) RECORD(LButtonUpText) RECORD(LButtonUpCarve) RECORD(LButtonUpLine)
  RECORD(LButtonUpRectangle) RECORD(LButtonUpEllipse) RECORD(LButtonUpProfile) RECORD(LButtonUpArea)
  RECORD(LButtonUpSnapshot) RECORD(LButtonUpAirway) RECORD(LButtonDblClkErase) RECORD(LButtonDblClkSelect)
  RECORD(LButtonDblClkMagnify) RECORD(LButtonDblClkLength) RECORD(LButtonDblClkAngle) RECORD(LButtonDblClkArrow)
  RECORD(LButtonDblClkSpline) RECORD(LButtonDblClkNerve) RECORD(LButtonDblClkText) RECORD(LButtonDblClkCarve)
  RECORD(LButtonDblClkLine) RECORD(LButtonDblClkRectangle) RECORD(LButtonDblClkEllipse)
  RECORD(LButtonDblClkProfile) RECORD(LButtonDblClkArea) RECORD(LButtonDblClkAirway) RECORD(MouseMoveSelect)
  RECORD(MouseMoveErase) RECORD(MouseMoveMagnify) RECORD(MouseMoveLength) RECORD(MouseMoveAngle)
  RECORD(MouseMoveArrow) RECORD(MouseMoveSpline) RECORD(MouseMoveZRKD) RECORD(MouseMoveNerve) RECORD(MouseMoveText)
  RECORD(MouseMoveCarve) RECORD(MouseMoveLine) RECORD(MouseMoveRectangle) RECORD(MouseMoveFreeHand)
  RECORD(MouseMoveEllipse) RECORD(MouseMoveZoom) RECORD(MouseMoveProfile) RECORD(MouseMoveArea)
  RECORD(MouseMoveSnapshot) RECORD(MouseMoveAirway) RECORD(RButtonDownErase) RECORD(RButtonDownSelect)
  RECORD(RButtonDownMagnify) RECORD(RButtonDownDefault) RECORD(RButtonDownAngle) RECORD(RButtonDownArrow)
  RECORD(RButtonDownSpline) RECORD(RButtonDownContrast) RECORD(RButtonDownZRKD) RECORD(RButtonDownNerve)
  RECORD(RButtonDownText) RECORD(RButtonDownCarve) RECORD(RButtonDownLine) RECORD(RButtonDownRectangle)
  RECORD(RButtonDownEllipse) RECORD(RButtonDownSnapshot) RECORD(RButtonDownAirway) RECORD(RButtonUpErase)
  RECORD(RButtonUpSelect) RECORD(RButtonUpMagnify) RECORD(RButtonUpLength) RECORD(RButtonUpAngle)
  RECORD(RButtonUpArrow) RECORD(RButtonUpSpline) RECORD(RButtonUpZRKD) RECORD(RButtonUpNerve) RECORD(RButtonUpText)
  RECORD(RButtonUpCarve) RECORD(RButtonUpLine) RECORD(RButtonUpRectangle) RECORD(RButtonUpEllipse)
  RECORD(RButtonUpContrast) RECORD(RButtonUpZoom) RECORD(RButtonUpSpare) RECORD(RButtonDblClkNerve)
  RECORD(RButtonDblClkCarve)

  void MouseMoveContrast(UINT, CPoint, BOOL bNotify) override {
    // The flag goes into the recorded name. The table expects the plain name for mode 7, so a
    // dispatch that passes FALSE there fails the comparison.
    calls.push_back(bNotify ? "MouseMoveContrast" : "MouseMoveContrast(no notify)");
  }
  // The wheel operations return a result and take the wheel distance, so they cannot use the
  // macro.
  BOOL MouseWheelSelect(UINT, short, CPoint) override {
    calls.push_back("MouseWheelSelect");
    return TRUE;
  }
  BOOL MouseWheelCarve(UINT, short, CPoint) override {
    calls.push_back("MouseWheelCarve");
    return TRUE;
  }
  // The leading plus sets the common steps apart from operations and gives the gate test a text to
  // search for.
  void ReportCursorValue(CPoint) override { calls.push_back("+value"); }
  void NotifyProfileWindow(BOOL) override { calls.push_back("+notify"); }
  // Records default processing like an operation, so a cell can require it and an unexpected
  // fall-through is noticed.
  LRESULT Default() override {
    calls.push_back("default");
    return 0;
  }
  // The argument is part of the text, so ending an edit with TRUE after a right press does not
  // match the expected FALSE.
  void CancelEdit(BOOL bEndTool) override { calls.push_back(bEndTool ? "CancelEdit(TRUE)" : "CancelEdit(FALSE)"); }
  BOOL IsZoomReconstructionActive() const override { return bGate; }
};
#undef RECORD

using Event = CBitmapWnd::MouseEvent;

// Each test makes its own window on this document. The window is local to the test body and is
// therefore gone before the fixture releases the document.
class BitmapWndMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
  }
  void TearDown() override { ResetViewerGlobals(); }

  // The calls one event makes in the mode, joined by spaces.
  std::string Run(CRecordingWnd& wnd, int mode, Event event) {
    // The mode is set on the document, where the window's dispatch reads it, so one window can
    // serve all modes.
    doc->m_iToolMode = mode;
    // Drops the calls of the previous event, so the result belongs to this event alone.
    wnd.calls.clear();
    const CPoint p(5, 6);
    switch (event) {
      case Event::LButtonDown: wnd.OnLButtonDown(0, p); break;
      case Event::LButtonUp: wnd.OnLButtonUp(0, p); break;
      case Event::LButtonDblClk: wnd.OnLButtonDblClk(0, p); break;
      case Event::MouseMove: wnd.OnMouseMove(0, p); break;
      case Event::RButtonDown: wnd.OnRButtonDown(0, p); break;
      case Event::RButtonUp: wnd.OnRButtonUp(0, p); break;
      case Event::RButtonDblClk: wnd.OnRButtonDblClk(0, p); break;
      // 120 is one notch of the wheel in the Windows convention.
      case Event::MouseWheel: wnd.OnMouseWheel(0, 120, p); break;
    }
    std::string joined;
    // The space goes in front of each name but the first. A left release in mode 1 gives
    // "LButtonUpCommon LButtonUpSelect +notify".
    for (const std::string& call : wnd.calls) joined += (joined.empty() ? "" : " ") + call;
    return joined;
  }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
};

// The cells of one mode: left down, left up, left double, move, right down, right up, right double,
// wheel ("default": default processing; "-": nothing at all). Left up starts with LButtonUpCommon and
// every right down ends with CancelEdit(FALSE): the test adds both.
struct ModeRow {
  int mode;
  std::vector<std::string> cells;
};

// The rows are built on the first call and shared afterwards. Some modes borrow operations: 8 uses
// the Select ones for the left double click and the wheel, 20 ends a right press with
// RButtonUpLength, and 21 uses the Rectangle ones for the right button. Modes 16, 17 and 18 have
// equal cells.
const std::vector<ModeRow>& ExpectedRows() {
  static const std::vector<ModeRow> rows = {
      {1, {"LButtonDownSelect", "LButtonUpSelect +notify", "LButtonDblClkSelect", "MouseMoveSelect +value",
           "RButtonDownSelect", "RButtonUpSelect +notify", "default", "MouseWheelSelect"}},
      {2, {"LButtonDownErase", "LButtonUpErase", "LButtonDblClkErase", "MouseMoveErase", "RButtonDownErase",
           "RButtonUpErase", "default", "default"}},
      {3, {"LButtonDownLength", "LButtonUpLength", "LButtonDblClkLength", "MouseMoveLength", "RButtonDownDefault",
           "RButtonUpLength", "default", "default"}},
      {4, {"LButtonDownAngle", "LButtonUpAngle", "LButtonDblClkAngle", "MouseMoveAngle", "RButtonDownAngle",
           "RButtonUpAngle", "default", "default"}},
      {5, {"LButtonDownSpline", "LButtonUpSpline", "LButtonDblClkSpline", "MouseMoveSpline", "RButtonDownSpline",
           "RButtonUpSpline", "default", "default"}},
      {6, {"LButtonDownMagnify", "-", "LButtonDblClkMagnify", "MouseMoveMagnify", "RButtonDownMagnify",
           "RButtonUpMagnify", "default", "default"}},
      {7, {"LButtonDownContrast", "LButtonUpContrast", "default", "MouseMoveContrast", "RButtonDownContrast",
           "RButtonUpContrast", "default", "default"}},
      {8, {"LButtonDownZRKD", "LButtonUpZRKD", "LButtonDblClkSelect", "MouseMoveZRKD", "RButtonDownZRKD",
           "RButtonUpZRKD", "default", "MouseWheelSelect"}},
      {9, {"LButtonDownNerve", "LButtonUpNerve", "LButtonDblClkNerve", "MouseMoveNerve", "RButtonDownNerve",
           "RButtonUpNerve", "RButtonDblClkNerve", "MouseWheelSelect"}},
      {10, {"LButtonDownArrow", "LButtonUpArrow", "LButtonDblClkArrow", "MouseMoveArrow", "RButtonDownArrow",
            "RButtonUpArrow", "default", "default"}},
      {11, {"LButtonDownText", "LButtonUpText", "LButtonDblClkText", "MouseMoveText", "RButtonDownText",
            "RButtonUpText", "default", "default"}},
      {12, {"LButtonDownCarve", "LButtonUpCarve", "LButtonDblClkCarve", "MouseMoveCarve", "RButtonDownCarve",
            "RButtonUpCarve", "RButtonDblClkCarve", "MouseWheelCarve"}},
      {13, {"LButtonDownLine", "LButtonUpLine", "LButtonDblClkLine", "MouseMoveLine", "RButtonDownLine",
            "RButtonUpLine", "default", "default"}},
      {14, {"LButtonDownRectangle", "LButtonUpRectangle", "LButtonDblClkRectangle", "MouseMoveRectangle",
            "RButtonDownRectangle", "RButtonUpRectangle", "default", "default"}},
      {15, {"LButtonDownEllipse", "LButtonUpEllipse", "LButtonDblClkEllipse", "MouseMoveEllipse",
            "RButtonDownEllipse", "RButtonUpEllipse", "default", "default"}},
      {16, {"LButtonDownSnapshot", "LButtonUpSnapshot", "default", "MouseMoveSnapshot", "RButtonDownSnapshot",
            "default", "default", "MouseWheelSelect"}},
      {17, {"LButtonDownSnapshot", "LButtonUpSnapshot", "default", "MouseMoveSnapshot", "RButtonDownSnapshot",
            "default", "default", "MouseWheelSelect"}},
      {18, {"LButtonDownSnapshot", "LButtonUpSnapshot", "default", "MouseMoveSnapshot", "RButtonDownSnapshot",
            "default", "default", "MouseWheelSelect"}},
      {19, {"LButtonDownFreeHand", "default", "default", "MouseMoveFreeHand", "RButtonDownDefault", "default",
            "default", "default"}},
      {20, {"LButtonDownProfile", "LButtonUpProfile", "LButtonDblClkProfile", "MouseMoveProfile",
            "RButtonDownDefault", "RButtonUpLength", "default", "default"}},
      {21, {"LButtonDownArea", "LButtonUpArea", "LButtonDblClkArea", "MouseMoveArea", "RButtonDownRectangle",
            "RButtonUpRectangle", "default", "default"}},
      {22, {"LButtonDownAirway", "LButtonUpAirway", "LButtonDblClkAirway", "MouseMoveAirway", "RButtonDownAirway",
            "default", "default", "default"}},
  };
  return rows;
}

// What the handler records for a cell: the common steps around the cell's calls.
std::string WithCommonSteps(Event event, const std::string& cell) {
  // The dash stands for no operation. In mode 6 the left release then expects "LButtonUpCommon" by
  // itself, with no space after it.
  const std::string body = cell == "-" ? std::string() : cell;
  if (event == Event::LButtonUp) return body.empty() ? "LButtonUpCommon" : "LButtonUpCommon " + body;
  // The space is added without a test for an empty body, so a right press cell has to name an
  // operation or "default". The rows of the table all do.
  if (event == Event::RButtonDown) return body + " CancelEdit(FALSE)";
  return body;
}

// This order ties an event to its column in the rows and in the gate test's list; changing it
// means reordering the cells as well.
const Event kEvents[] = {Event::LButtonDown, Event::LButtonUp,   Event::LButtonDblClk, Event::MouseMove,
                         Event::RButtonDown, Event::RButtonUp,   Event::RButtonDblClk, Event::MouseWheel};

TEST_F(BitmapWndMouseTest, EveryCellOfTheToolModesCallsItsOperation) {
  CRecordingWnd wnd(1, L"W1", doc.get());
  // Covers 22 modes with 8 events each, 176 cells, on a single window. The message names the mode
  // and the column, since the texts alone may not tell which cell failed.
  for (const ModeRow& row : ExpectedRows())
    for (int e = 0; e < 8; ++e)
      EXPECT_EQ(Run(wnd, row.mode, kEvents[e]), WithCommonSteps(kEvents[e], row.cells[e]))
          << "mode " << row.mode << ", event " << e;
}

TEST_F(BitmapWndMouseTest, ZrkdGateShutBehavesAsSelectWithoutNotifyAndReadout) {
  CRecordingWnd wnd(1, L"W1", doc.get());
  wnd.bGate = FALSE;
  // These are the cells of mode 1 without "+notify" after the two releases and without "+value"
  // after the move.
  const std::vector<std::string> shut = {"LButtonDownSelect", "LButtonUpSelect",   "LButtonDblClkSelect",
                                         "MouseMoveSelect",   "RButtonDownSelect", "RButtonUpSelect",
                                         "default",           "MouseWheelSelect"};
  // Only mode 8 is run here, where the shut gate changes the choice of operation. The common steps
  // for left release and right press still apply.
  for (int e = 0; e < 8; ++e)
    EXPECT_EQ(Run(wnd, 8, kEvents[e]), WithCommonSteps(kEvents[e], shut[e])) << "event " << e;
  // The notification and the readout belong to mode 1 alone.
  for (const ModeRow& row : ExpectedRows()) {
    // Mode 1 is left out because it is the one that must make these steps. The gate is still shut,
    // so mode 8 is covered in its Select form, the case closest to mode 1.
    if (row.mode == 1) continue;
    for (int e = 0; e < 8; ++e) {
      const std::string calls = Run(wnd, row.mode, kEvents[e]);
      EXPECT_EQ(calls.find("+notify"), std::string::npos) << row.mode;
      EXPECT_EQ(calls.find("+value"), std::string::npos) << row.mode;
    }
  }
}

TEST_F(BitmapWndMouseTest, ModesOutsideTheToolsGoToDefaultProcessingWithTheCursorSet) {
  CRecordingWnd wnd(1, L"W1", doc.get());
  // The tools run from 1 to 22, so 0 and 23 test both edges, while 40 and -1 lie further out.
  for (int mode : {0, 23, 40, -1})
    for (int e = 0; e < 8; ++e) {
      // Set again for each event, because a right double click replaces the handle and would
      // otherwise affect the events after it.
      wnd.m_hCursor = wnd.m_hCursorHand;
      // The common steps remain even without a tool: a left release gives "LButtonUpCommon
      // default" and a right press "default CancelEdit(FALSE)".
      EXPECT_EQ(Run(wnd, mode, kEvents[e]), WithCommonSteps(kEvents[e], "default")) << mode << " " << e;
      // The right double click chooses the cursor itself instead of using the handle set above, so
      // it is checked on its own after the loop.
      if (kEvents[e] != Event::RButtonDblClk) {
        EXPECT_EQ(GetCursor(), wnd.m_hCursor) << mode << " " << e;
      }
    }
  // The right double click sets the tool cursor first.
  Run(wnd, 0, Event::RButtonDblClk);
  // The handle was the hand before some earlier events, so the arrow here comes from the tool
  // cursor for mode 0, and the next check confirms that it was also put on screen.
  EXPECT_EQ(wnd.m_hCursor, wnd.m_hCursorArrow);
  EXPECT_EQ(GetCursor(), wnd.m_hCursorArrow);
}

TEST_F(BitmapWndMouseTest, MiddleButtonOnlyRefreshesTheToolCursor) {
  CRecordingWnd wnd(1, L"W1", doc.get());
  // The mode is set directly, not through Run, which has no case for the middle button.
  for (int mode : {1, 2, 3, 12}) {
    doc->m_iToolMode = mode;
    // Starting from the hand lets the checks below notice a handler that leaves the old handle in
    // place in a mode whose tool cursor is a different one.
    wnd.m_hCursor = wnd.m_hCursorHand;
    wnd.calls.clear();
    wnd.OnMButtonDown(MK_MBUTTON, CPoint(3, 3));
    wnd.OnMButtonUp(0, CPoint(3, 3));
    // One entry for the press and one for the release. No operation, readout, notification or
    // CancelEdit may appear between them.
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"default", "default"})) << mode;
    // Both the stored handle and the cursor actually set must match the tool cursor; updating just
    // one of them fails one of the two checks.
    EXPECT_EQ(wnd.m_hCursor, wnd.GetToolCursor()) << mode;
    EXPECT_EQ(GetCursor(), wnd.GetToolCursor()) << mode;
  }
}

}  // namespace bitmapwnd_mouse_test
