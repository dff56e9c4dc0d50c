// Qt's ellipse drawing returns with the upper halves of the vector registers in use, which makes
// every later SSE instruction of the thread pay a merge (the GUI thread's floating-point code ran
// about four times slower). A window's handlers and repaints must hand the thread back clean.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "platform/ui/widgets/Wnd.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

#if defined(__x86_64__)
#include <cpuid.h>

namespace {

// XGETBV with ECX = 1 tells which register states are in use; it exists where CPUID leaf 0Dh,
// sub-leaf 1 says so.
bool CanReadStateInUse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  if (__get_cpuid_max(0, nullptr) < 0xD) return false;
  __cpuid_count(0xD, 1, a, b, c, d);
  return (a & 4) != 0;
}

// The upper halves of YMM0-15 or ZMM0-15 are in use.
bool UpperStateInUse() {
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & ((1u << 2) | (1u << 6))) != 0;
}

void DrawEllipse(QImage& image) {
  QPainter painter(&image);
  painter.setPen(QPen(QColor(255, 255, 255), 1));
  painter.drawEllipse(QRect(10, 10, 60, 40));
}

// Draws an ellipse with Qt in its paint and in its mouse handler.
class CEllipseWnd : public CWnd {
 public:
  void OnPaint() override {
    CPaintDC dc(this);
    if (QImage* pImage = dc.GetImage()) DrawEllipse(*pImage);
    ++paints;
  }
  void OnLButtonDown(UINT, CPoint) override {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    DrawEllipse(image);
    pressed = true;
  }
  int paints = 0;
  bool pressed = false;
};

TEST(VectorState, RepaintsAndHandlersLeaveTheUpperRegisterStateClear) {
  if (!CanReadStateInUse()) return;  // nothing to read on this processor
  widgetstest::App();
  CEllipseWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 100, 80}, 1));
  wnd.GetWidget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.GetWidget()));

  // A repaint inside a handler that goes on computing.
  wnd.Invalidate();
  wnd.UpdateWindow();
  const bool bAfterRepaint = UpperStateInUse();
  EXPECT_GE(wnd.paints, 1);
  EXPECT_FALSE(bAfterRepaint);

  // A handler that drew with Qt outside a paint.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(wnd.GetWidget(), &press);
  const bool bAfterHandler = UpperStateInUse();
  EXPECT_TRUE(wnd.pressed);
  EXPECT_FALSE(bAfterHandler);
  wnd.DestroyWindow();
}

}  // namespace
#endif
