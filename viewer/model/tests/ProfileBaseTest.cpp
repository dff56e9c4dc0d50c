#include "platform/testsupport/QtTestApp.h"
#include "viewer/model/ProfileBase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <vector>

#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/SlicePlane.h"

namespace {

// A shape with fixed image points, finished or not.
class ProfileBaseShape : public CProfileBase {
 public:
  void GetImagePoints(const C3DSlicePlane&, std::vector<C2DVectorD>& points) override { points = imagePoints; }
  BOOL IsComplete() const override { return complete; }
  std::vector<C2DVectorD> imagePoints;
  BOOL complete = TRUE;
};

// The profile window's stand-in: records what it receives.
class ProfileBaseWindow : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    received.push_back({message, wParam, lParam});
    return 1;
  }
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> received;
};

// The same kind of application as the label tests make (they need fonts).
QCoreApplication& ProfileBaseApp() { return orvtest::QtApplication<QGuiApplication>(); }

}  // namespace

TEST(ProfileBase, DefaultsAndTypeName) {
  const CProfileBase p;
  EXPECT_EQ(p.GetTypeName(), L"CAnnotationBase");
  EXPECT_FALSE(p.HasProfile());
  EXPECT_TRUE(p.GetProfileData().empty());
  const CBinWindow& w = p.GetBinWindow();
  EXPECT_EQ(w.nBins, -1);
  EXPECT_EQ(w.sLowerBound, -1);
  EXPECT_EQ(w.sUpperBound, -1);
  EXPECT_EQ(w.dScale, 0.0);
  EXPECT_EQ(p.GetMean(), 0.0);
}

TEST(ProfileBase, BinWindowBoundsInSixteenBitArithmetic) {
  struct Case {
    int nBins;
    std::uint16_t width;
    std::int16_t level;
    std::int16_t lower, upper;
    std::uint16_t lowerBin, upperBin;
  };
  const std::vector<Case> cases = {
      // Inside the data range: no bound bins beyond the ends.
      {7999, 2000, 3000, 2000, 4000, 0, 7999},
      // Lower bound below zero: MulDiv(1000, 7999, 4000) = 1999.75 → 2000.
      {7999, 4000, 1000, -1000, 3000, 2000, 7999},
      // Upper bound above the bin count: MulDiv(30000, 7999, 40000) = 5999.25 → 5999; lower
      // MulDiv(10000, 7999, 40000) = 1999.75 → 2000.
      {7999, 40000, 10000, -10000, 30000, 2000, 5999},
      // The upper bound wraps to a negative 16-bit value: no upper bound bin.
      {7999, 20000, 30000, 20000, -25536, 0, 7999},
      // Bound bins are limited to the bin count.
      {255, 100, -200, -250, -150, 255, 255},
  };
  for (const Case& c : cases) {
    CProfileBase p;
    p.InitBinWindow(c.nBins, c.width, c.level, TRUE);
    const CBinWindow& w = p.GetBinWindow();
    EXPECT_EQ(w.nBins, c.nBins);
    EXPECT_DOUBLE_EQ(w.dScale, c.nBins / 65535.0);
    EXPECT_EQ(w.sLowerBound, c.lower) << c.width << " " << c.level;
    EXPECT_EQ(w.sUpperBound, c.upper) << c.width << " " << c.level;
    EXPECT_EQ(w.usLowerBoundBin, c.lowerBin) << c.width << " " << c.level;
    EXPECT_EQ(w.usUpperBoundBin, c.upperBin) << c.width << " " << c.level;
    EXPECT_EQ(w.bInverted, 1);
    EXPECT_EQ(w.usWidth, c.width);
  }
}

TEST(ProfileBase, GetBinMapsRawValuesToDataValues) {
  CProfileBase p;
  p.InitBinWindow(7999, 1000, 500, FALSE);
  EXPECT_EQ(p.GetBin(0), 0);
  EXPECT_EQ(p.GetBin(65535), 7999);
  EXPECT_EQ(p.GetBin(9), 1);        // 9 × 0.122... = 1.098 → 1
  EXPECT_EQ(p.GetBin(8), 0);        // 0.976 → 0, truncated
  EXPECT_EQ(p.GetBin(32768), 3999);  // 3999.56 → 3999
  for (unsigned v = 0; v <= 65535; v += 97) {
    const int bin = p.GetBin(static_cast<std::uint16_t>(v));
    ASSERT_GE(bin, 0);
    ASSERT_LE(bin, 7999);
  }
  // Before a window is set the bin count is -1: every value lands in bin 0.
  const CProfileBase fresh;
  EXPECT_EQ(fresh.GetBin(65535), 0);
}

TEST(ProfileBase, OutlinePointsRoundHalfAwayFromZero) {
  ProfileBaseShape shape;
  const C3DSlicePlane plane;
  shape.imagePoints = {{2.5, -2.5}, {0.49, -0.49}, {-0.5, 3.5000001}, {-1e9 - 0.5, 7.0}};
  std::vector<CPoint> points{CPoint(9, 9)};
  shape.GetOutlinePoints(plane, points);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], CPoint(3, -3));
  EXPECT_EQ(points[1], CPoint(0, 0));
  EXPECT_EQ(points[2], CPoint(-1, 4));
  EXPECT_EQ(points[3], CPoint(-1000000001, 7));
  // An unfinished shape leaves the array as it was.
  shape.complete = FALSE;
  std::vector<CPoint> untouched{CPoint(5, 6)};
  shape.GetOutlinePoints(plane, untouched);
  ASSERT_EQ(untouched.size(), 1u);
  EXPECT_EQ(untouched[0], CPoint(5, 6));
}

TEST(ProfileBase, NotifyProfileWindowSendsOrPosts) {
  ProfileBaseApp();
  CProfileBase shape;
  // No window registered: nothing happens.
  SetProfileWindowHandle(nullptr);
  shape.NotifyProfileWindow(TRUE);

  auto window = std::make_unique<ProfileBaseWindow>();
  SetProfileWindowHandle(window->GetSafeHwnd());
  shape.NotifyProfileWindow(TRUE);
  ASSERT_EQ(window->received.size(), 1u);  // sent: handled at once
  EXPECT_EQ(window->received[0].message, WMU_NOTIFY_SELECTED);
  EXPECT_EQ(reinterpret_cast<C3DObjectBase*>(window->received[0].wParam), &shape);
  EXPECT_EQ(window->received[0].lParam, 0);

  shape.NotifyProfileWindow(FALSE);
  EXPECT_EQ(window->received.size(), 1u);  // posted: not yet
  QCoreApplication::processEvents();
  ASSERT_EQ(window->received.size(), 2u);
  EXPECT_EQ(window->received[1].message, WMU_NOTIFY_SELECTED);
  EXPECT_EQ(reinterpret_cast<C3DObjectBase*>(window->received[1].wParam), &shape);

  // A handle whose window is gone is ignored.
  const HWND gone = window->GetSafeHwnd();
  window.reset();
  SetProfileWindowHandle(gone);
  shape.NotifyProfileWindow(TRUE);
  shape.NotifyProfileWindow(FALSE);
  QCoreApplication::processEvents();
  SetProfileWindowHandle(nullptr);
}
