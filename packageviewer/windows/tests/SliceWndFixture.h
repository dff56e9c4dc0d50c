// Slice windows under a fake main view that answers their messages as the view does: it records
// every registered message, frees the position records, filters (optionally inverting) the images
// it is handed, answers hit tests and line deletions as told, and gives a tool change to all of
// its slice windows.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <vector>

#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/PellarMessages.h"
#include "platform/testsupport/QtTestApp.h"

namespace slicewnd_test {

using pellar::CBitmapWnd;

struct Ids {
  UINT addPoint = RegisterWindowMessageW(pellar::kAddPointText);
  UINT applyFilters = RegisterWindowMessageW(pellar::kApplyFiltersText);
  UINT changeOpMode = RegisterWindowMessageW(pellar::kChangeOpModeText);
  UINT deleteLine = RegisterWindowMessageW(pellar::kDeleteLineText);
  UINT drawLine = RegisterWindowMessageW(pellar::kDrawLineText);
  UINT getInverted = RegisterWindowMessageW(pellar::kGetInvertedText);
  UINT hitTest = RegisterWindowMessageW(pellar::kHitTestText);
  UINT killFocus = RegisterWindowMessageW(pellar::kKillFocusText);
  UINT moveCursorLine = RegisterWindowMessageW(pellar::kMoveCursorLineText);
  UINT movePoint = RegisterWindowMessageW(pellar::kMovePointText);
  UINT selectLines = RegisterWindowMessageW(pellar::kSelectLinesText);
  UINT selectWindow = RegisterWindowMessageW(pellar::kSelectWindowText);
  UINT setFocus = RegisterWindowMessageW(pellar::kSetFocusText);
  UINT updateMmPos = RegisterWindowMessageW(pellar::kUpdateMmPosText);
};
inline const Ids& IDs() {
  static const Ids ids;
  return ids;
}

class CFakeView : public CWnd {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    pellar::POSITION_RECORD record;
  };

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const Ids& ids = IDs();
    if (message == ids.applyFilters) {
      ++filterCalls;
      if (invertFilter) reinterpret_cast<QImage*>(lParam)->invertPixels();
      return 1;
    }
    if (message == ids.getInverted) return 0;
    if (message == ids.drawLine) {
      ++drawLineCalls;
      return 1;
    }
    if (message < 0xC000) return CWnd::WindowProc(message, wParam, lParam);
    Message m{message, wParam, lParam, {}};
    if (message == ids.addPoint || message == ids.movePoint) {
      m.record = *reinterpret_cast<pellar::POSITION_RECORD*>(lParam);
      pellar::FreePositionRecord(reinterpret_cast<void*>(lParam));
    }
    messages.push_back(m);
    if (message == ids.hitTest) return hitAnswer;
    if (message == ids.deleteLine) return deleteAnswer;
    if (message == ids.changeOpMode)
      for (CBitmapWnd* p : windows) p->SetOpMode(static_cast<int>(lParam));
    return 1;
  }
  // The messages of one kind, in order.
  std::vector<Message> Of(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : messages)
      if (m.message == message) out.push_back(m);
    return out;
  }

  std::vector<CBitmapWnd*> windows;
  std::vector<Message> messages;
  LRESULT hitAnswer = -1;
  LRESULT deleteAnswer = 0;
  int filterCalls = 0;
  int drawLineCalls = 0;
  bool invertFilter = false;
};

// A slice of w x h whose pixels encode position and slice: red = x, green = y, blue = 20 * slice.
inline QImage SliceImage(int w, int h, int slice) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (20 * slice) & 0xFF));
  return image;
}

// Three slice windows of 7 slices of 100 x 75 pixels (0.25 mm voxels), each 200 x 150 on screen
// side by side, cursor lines whole at (100, 75), the middle slice shown.
struct SliceWindows {
  CFakeView view;
  std::vector<std::unique_ptr<CBitmapWnd>> windows;
  explicit SliceWindows(int slices = 7) {
    orvtest::QtApp();
    view.Create(nullptr, RECT{0, 0, 760, 260});
    for (int i = 0; i < 3; ++i) {
      auto p = std::make_unique<CBitmapWnd>(i, 0);
      p->Create(&view, RECT{30 + 240 * i, 30, 230 + 240 * i, 180}, static_cast<UINT>(i));
      p->SetSliceCount(slices);
      for (int s = 0; s < slices; ++s) p->SetSlice(s, SliceImage(100, 75, s), L"slice" + std::to_wstring(s) + L".bmp");
      p->InitSize(0);
      p->m_nWidthVx = 100;
      p->m_nHeightVx = 75;
      p->m_dMmPerVoxel = 0.25;
      p->m_bMirrorLeftRight = i != 0;
      p->SetWindowSize(200, 150);
      p->SetCursorLineState(3, 0);
      p->SetCursorLinePos(1, 100);
      p->SetCursorLinePos(2, 75);
      p->SetCurrentSlice(slices / 2);
      view.windows.push_back(p.get());
      windows.push_back(std::move(p));
    }
    Settle();
    view.messages.clear();
  }
  CBitmapWnd& W(int i = 0) { return *windows[static_cast<std::size_t>(i)]; }
  QWidget* Widget(int i = 0) { return W(i).GetWidget(); }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The window's picture as the user sees it.
  QImage Picture(int i = 0) { return Widget(i)->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace slicewnd_test
