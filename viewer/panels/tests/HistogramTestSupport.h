// A document for the histogram control and panes, a host that records the registered messages it
// gets, and mouse and wheel helpers.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/widgets/OwnerDrawStatic.h"
#include "platform/ui/widgets/Wnd.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/HistogramDocument.h"

namespace histtest {

// Must run before the first widget is made, since Qt needs an application object for that.
inline QApplication& App() { return orvtest::QtApp(); }

// Records every message it gets.
class CRecordingWnd : public CWnd {
 public:
  // Parameters are kept as raw values. One that held a pointer may no longer be valid when the
  // test looks at it.
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;
  // Holds zeros until the first scroll message with a non-null pointer arrives.
  SCROLLINFO lastScrollInfo{};
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    // Copies the structure while the message is being handled, because the sender may keep it on
    // its stack. A null pointer leaves the last copy as it was.
    if (message == WMU_UPDATE_SCROLLINFO && wParam) lastScrollInfo = *reinterpret_cast<const SCROLLINFO*>(wParam);
    // Passes the message on, so that recording does not change how the window behaves.
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT message) const {
    int n = 0;
    for (const Message& m : messages) n += m.message == message;
    return n;
  }
  std::vector<WPARAM> WParams(UINT message) const {
    std::vector<WPARAM> v;
    for (const Message& m : messages)
      if (m.message == message) v.push_back(m.wParam);
    return v;
  }
};

// Answers the panes from public fields that tests set directly, and notes each request in a
// counter or list. It passes nothing on: a hint, contrast adjustment or preset request has no
// effect beyond its record.
class CFakeHistogramDocument : public IHistogramDocument {
 public:
  // One entry for each data level from 0 to 7999, at first with no colour and no opacity.
  CFakeHistogramDocument() : colors(8000, 0), opacities(8000, 0.0) {}
  // Points into this object, so the document must outlive the windows attached to it.
  CImageFilters* GetCurrentImageFilters() override { return &chain; }
  const CHounsfieldUnits& GetHounsfieldUnits() const override { return hu; }
  int GetHistogramAxis() const override { return axis; }
  void SetHistogramAxis(int iAxis) override { axis = iAxis; }
  BOOL IsVolumeLoaded() const override { return loaded; }
  const std::vector<std::uint32_t>& GetVOIColors() const override { return colors; }
  const std::vector<double>& GetVOIOpacities() const override { return opacities; }
  CMultiVOI& GetVOIs() override { return vois; }
  double GetWindowWidthStep() const override { return widthStep; }
  double GetWindowLevelStep() const override { return levelStep; }
  // Keeps the order of the calls, so a drag can be checked to switch the mode on and then off
  // again.
  void SetInteractiveAdjustment(BOOL bSet) override { interactive.push_back(bSet != FALSE); }
  int GetVolumeDisplayType() const override { return displayType; }
  void ApplyVOILut(BOOL bModified, BOOL bRefresh) override { lutCalls.push_back({bModified, bRefresh}); }
  void UpdateAllViews(LPARAM lHint) override { hints.push_back(lHint); }
  // Counts the calls that set the flag; clearing it leaves the count alone.
  void SetModifiedFlag(BOOL bModified) override { modified += bModified ? 1 : 0; }
  void AutoAdjustContrast(CDensityConversion*) override { ++autoAdjusts; }
  CCmdTarget* GetMainWnd() const override { return pMainWnd; }
  CVOI2 MakeDefaultVOI() const override { return CVOI2(); }
  void AddFilterPreset(BOOL bSlice, BOOL bRavo, CWnd*) override { presets.emplace_back(bSlice, bRavo); }

  CImageFilters chain;
  CHounsfieldUnits hu;
  int axis = 0;
  BOOL loaded = TRUE;
  std::vector<std::uint32_t> colors;
  std::vector<double> opacities;
  CMultiVOI vois;
  double widthStep = 1.0;
  double levelStep = 10.0;
  std::vector<bool> interactive;
  int displayType = 0;
  // The modified and refresh flags of each call, in order.
  std::vector<std::pair<BOOL, BOOL>> lutCalls;
  std::vector<LPARAM> hints;
  int modified = 0;
  int autoAdjusts = 0;
  std::vector<std::pair<BOOL, BOOL>> presets;  // the slice and volume-rendering flags of each request
  // Not owned. It stays null until a fixture sets it.
  CCmdTarget* pMainWnd = nullptr;
};

// A random cumulative table of 8000 levels (runs of equal entries included) in the process-wide
// histogram, as the document stores the engine's table.
inline std::vector<std::uint64_t> LoadRandomHistogram(unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same table on each platform.
  std::mt19937_64 rng(seed);
  std::vector<std::uint64_t> table(8000);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint64_t r = rng();
    // About one level in seven adds nothing, which makes the runs of equal entries. The bound
    // rises every 500 levels, from 900 at the bottom to 16 x 900 = 14400 at the top, so the curve
    // is not flat.
    if (r % 7 != 0) sum += (r >> 8) % ((i / 500 + 1) * 900);
    table[i] = sum;
  }
  // The size is passed in bytes, 8000 x 8 = 64000.
  VolumeHistogram().SetCounts(table.data(), static_cast<int>(table.size() * 8), 0, 7999);
  return table;
}

// Delivers the event straight to the widget before returning, wherever the point lies, so
// positions outside it work too. Qt wants the button that caused the event and, separately, the
// buttons held after it: a press has the left button in both, a release only in the first.
inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pt,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint pt) {
  SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, pt);
}
// A move has no causing button; the held left button is what makes it a drag rather than a hover.
inline void DragTo(QWidget* w, QPoint pt) { SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, pt); }
inline void Hover(QWidget* w, QPoint pt) { SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, pt); }
inline void Release(QWidget* w, QPoint pt) {
  SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, pt);
}
// The delta is in Qt's eighths of a degree, so 120 is one notch, and a positive value turns away
// from the user. The position is fixed at (10, 10).
inline void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF pt(10, 10);
  QWheelEvent e(pt, QPointF(w->mapToGlobal(pt.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

}  // namespace histtest
