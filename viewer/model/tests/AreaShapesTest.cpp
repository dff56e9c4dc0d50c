// The rectangle family: region statistics against numpy on raw images, handles, dragging, labels,
// drawing and the XML form; the airway marking box.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/AnnotationEllipse.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/tests/LineSupport.h"

namespace {

// An axial plane whose image is width x height pixels at one pixel per millimetre: plane (x, y)
// is image pixel (x + width/2, y + height/2).
C3DSlicePlane AreaImagePlane(int width, int height) {
  C3DSlicePlane plane = linetest::AxialPlane(height);
  plane.fWidthVx = width;
  plane.fHeightVx = height;
  plane.iWidthPx = width;
  plane.iHeightPx = height;
  return plane;
}

template <class T>
std::unique_ptr<T> AreaShape(double cx, double cy, double w, double h, bool complete = true) {
  auto shape = std::make_unique<T>(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
  shape->SetGeometry(C3DVectorD(cx, cy, 0), C2DVectorD{w, h});
  if (complete) shape->CompleteShape();
  return shape;
}

// A padded 16-bit image: rows of rowLength pixels of which the first width are the image.
struct AreaImage {
  AreaImage(int w, int h, int pad) : width(w), height(h), rowLength(w + pad), pixels(std::size_t(w + pad) * h) {}
  CImage16View View() const {
    return CImage16View{pixels.data(), rowLength, 0, width - 1, 0, height - 1};
  }
  std::uint16_t& At(int x, int y) { return pixels[std::size_t(y) * rowLength + x]; }
  int width, height, rowLength;
  std::vector<std::uint16_t> pixels;
};

struct AreaReference {
  std::vector<std::uint32_t> counts;
  double mean = 0;
  double deviation = 0;
};

AreaReference AreaNumpyStatistics(const AreaImage& image, const char* shape, const RECT& r) {
  const std::filesystem::path dir = orvtest::MakeTempDir("region");
  const std::filesystem::path raw = dir / "image.raw";
  {
    std::ofstream out(raw, std::ios::binary);
    for (const std::uint16_t v : image.pixels) {
      const unsigned char le[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
      out.write(reinterpret_cast<const char*>(le), 2);
    }
  }
  std::ostringstream command;
  command << orvtest::kPython << " " << orvtest::Quote(orvtest::Script("region_statistics_reference.py")) << " "
          << orvtest::Quote(raw) << " " << image.width << " " << image.height << " " << image.rowLength << " "
          << shape << " " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
  std::string output;
  const int rc = orvtest::RunCommand(command.str(), &output);
  EXPECT_EQ(rc, 0) << output;
  AreaReference ref;
  std::istringstream lines(output);
  lines.imbue(std::locale::classic());
  std::string line;
  std::getline(lines, line);
  std::istringstream counts(line);
  for (std::uint32_t n = 0; counts >> n;) ref.counts.push_back(n);
  std::getline(lines, line);
  std::istringstream moments(line);
  moments.imbue(std::locale::classic());
  moments >> ref.mean >> ref.deviation;
  return ref;
}

// Records the profile window's notifications.
class AreaProfileWindow : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_NOTIFY_SELECTED) notified.push_back(wParam);
    return CCmdTarget::WindowProc(message, wParam, lParam);
  }
  std::vector<WPARAM> notified;
};

class AreaShapeTest : public linetest::LineFamilyTest {};

enum class AreaFill { Uniform, LowAndTop, Random };

struct AreaStatisticsCase {
  const char* name;
  bool ellipse;
  AreaFill fill;
  int width, height;
  double cx, cy, w, h;  // plane millimetres
};

TEST_F(AreaShapeTest, RegionStatisticsMatchNumpyOnRawImages) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const AreaStatisticsCase cases[] = {
      // 300 x 300 of one value: 90,000 in a single bin (a 16-bit count would wrap).
      {"uniform", false, AreaFill::Uniform, 400, 400, 0, 0, 300, 300},
      // Raw 0 to 8 fall in bin 0 (cleared but summed), 9 in bin 1, 65535 in bin 7998.
      {"low and top", false, AreaFill::LowAndTop, 96, 80, 3, -2, 50, -40},
      // Half outside on the left: only the inside half is summed.
      {"half outside", false, AreaFill::Random, 120, 90, -60, 5, 60, 30},
      {"corner outside", false, AreaFill::Random, 120, 90, 55, 40, -30, -20},
      {"ellipse wide", true, AreaFill::Random, 128, 100, 4, -3, 71, 40},
      {"ellipse tall", true, AreaFill::Random, 128, 100, -7, 2, -30, 63},
      {"ellipse half outside", true, AreaFill::Uniform, 128, 100, 60, 0, 40, 30},
  };
  std::mt19937 rng(20261214);
  for (const AreaStatisticsCase& c : cases) {
    SCOPED_TRACE(c.name);
    AreaImage image(c.width, c.height, 7);
    std::uniform_int_distribution<int> any(0, 65535), low(0, 10);
    for (std::uint16_t& v : image.pixels) {
      switch (c.fill) {
        case AreaFill::Uniform: v = 1234; break;
        case AreaFill::LowAndTop: {
          const int k = low(rng);
          v = static_cast<std::uint16_t>(k == 10 ? 65535 : k);
          break;
        }
        case AreaFill::Random: v = static_cast<std::uint16_t>(any(rng)); break;
      }
    }
    const C3DSlicePlane plane = AreaImagePlane(c.width, c.height);
    std::unique_ptr<CAnnotationRectangle> shape;
    if (c.ellipse)
      shape = AreaShape<CAnnotationEllipse>(c.cx, c.cy, c.w, c.h);
    else
      shape = AreaShape<CAnnotationRectangle>(c.cx, c.cy, c.w, c.h);
    std::vector<CPoint> outline;
    shape->GetOutlinePoints(plane, outline);
    ASSERT_EQ(outline.size(), 2u);
    const RECT r{std::min(outline[0].x, outline[1].x), std::min(outline[0].y, outline[1].y),
                 std::max(outline[0].x, outline[1].x), std::max(outline[0].y, outline[1].y)};
    // The image rectangle is the plane rectangle shifted by half the image.
    EXPECT_EQ(r.left, std::lround(c.cx - std::fabs(c.w) / 2 + c.width / 2.0));
    EXPECT_EQ(r.bottom, std::lround(c.cy + std::fabs(c.h) / 2 + c.height / 2.0));
    shape->ComputeProfile(plane, image.View(), 4000, 2000, FALSE, FALSE);
    const AreaReference ref = AreaNumpyStatistics(image, c.ellipse ? "ellipse" : "rect", r);
    ASSERT_EQ(ref.counts.size(), 7999u);
    EXPECT_EQ(shape->GetProfileData(), ref.counts);
    EXPECT_NEAR(shape->GetMean(), ref.mean, 1e-9);
    EXPECT_NEAR(shape->GetDeviation(), ref.deviation, 1e-9);
    EXPECT_EQ(shape->GetBinWindow().nBins, 7999);
    if (c.fill == AreaFill::Uniform && !c.ellipse) {
      EXPECT_EQ(shape->GetProfileData()[std::size_t(shape->GetBin(1234))], 90000u);
    }
  }
}

TEST_F(AreaShapeTest, RegionStatisticsEdgeValuesAndFailures) {
  const C3DSlicePlane plane = AreaImagePlane(40, 40);
  AreaImage image(40, 40, 0);
  for (std::uint16_t& v : image.pixels) v = 9;
  image.At(20, 20) = 65535;
  image.At(21, 20) = 8;
  AreaProfileWindow window;
  SetProfileWindowHandle(window.GetSafeHwnd());

  auto rect = AreaShape<CAnnotationRectangle>(0, 0, 10, 10);
  rect->ComputeProfile(plane, image.View(), 1000, 500, FALSE, TRUE);
  const auto& counts = rect->GetProfileData();
  EXPECT_EQ(counts[1], 98u);     // raw 9
  EXPECT_EQ(counts[7998], 1u);   // raw 65535
  EXPECT_EQ(counts[0], 0u);      // raw 8, summed but not counted
  ASSERT_EQ(window.notified.size(), 1u);
  EXPECT_EQ(window.notified[0], reinterpret_cast<WPARAM>(static_cast<C3DObjectBase*>(rect.get())));

  // Outside the image: all-zero counts, no statistics, no notification.
  auto outside = AreaShape<CAnnotationRectangle>(100, 0, 10, 10);
  outside->ComputeProfile(plane, image.View(), 1000, 500, FALSE, TRUE);
  EXPECT_EQ(outside->GetProfileData(), std::vector<std::uint32_t>(7999, 0));
  EXPECT_EQ(outside->GetMean(), 0.0);
  EXPECT_EQ(window.notified.size(), 1u);

  // Unfinished: no outline; zero area: nothing computed and the counts kept.
  auto open = AreaShape<CAnnotationEllipse>(0, 0, 10, 10, false);
  open->UpdateLabel();
  ASSERT_GT(open->m_dValue, 0);
  open->ComputeProfile(plane, image.View(), 1000, 500, FALSE, TRUE);
  EXPECT_EQ(open->GetProfileData(), std::vector<std::uint32_t>(7999, 0));
  EXPECT_EQ(open->GetMean(), 0.0);
  const std::vector<std::uint32_t> before = rect->GetProfileData();
  rect->SetGeometry(C3DVectorD(0, 0, 0), C2DVectorD{0, 10});
  rect->UpdateLabel();
  rect->ComputeProfile(plane, image.View(), 1000, 500, FALSE, TRUE);
  EXPECT_EQ(rect->GetProfileData(), before);
  EXPECT_EQ(rect->GetMean(), 0.0);
  EXPECT_EQ(rect->GetDeviation(), 0.0);
  EXPECT_EQ(window.notified.size(), 1u);
  SetProfileWindowHandle(nullptr);
}

TEST_F(AreaShapeTest, ColourStatisticsStayWithinTheirBins) {
  const C3DSlicePlane plane = AreaImagePlane(32, 32);
  std::vector<std::uint32_t> pixels(32 * 32, 0xFFC81020u);  // byte 2 (red) 0xC8 = 200
  const CImage32View colour{pixels.data(), 32, 0, 31, 0, 31};
  AreaImage grey(32, 32, 0);

  // A shape that never computed a grey profile has scale 0: everything lands in bin 0.
  auto fresh = AreaShape<CAnnotationRectangle>(0, 0, 8, 8);
  fresh->ComputeColorProfile(plane, colour, FALSE);
  EXPECT_EQ(fresh->GetProfileData(), std::vector<std::uint32_t>(255, 0));
  EXPECT_EQ(fresh->GetBinWindow().nBins, 255);

  // A grey window far below zero leaves the lower bound bin at 7999; colour bins stay in 0..254.
  auto rect = AreaShape<CAnnotationRectangle>(0, 0, 8, 8);
  rect->ComputeProfile(plane, grey.View(), 1000, -30000, FALSE, FALSE);
  ASSERT_GT(rect->GetBinWindow().usLowerBoundBin, 254);
  rect->ComputeColorProfile(plane, colour, FALSE);
  ASSERT_EQ(rect->GetProfileData().size(), 255u);
  EXPECT_EQ(rect->GetProfileData()[254], 64u);
  EXPECT_NEAR(rect->GetMean(), 200 * 7999 / 65535.0, 1e-12);
  EXPECT_NEAR(rect->GetDeviation(), 0.0, 1e-12);

  // A normal window: the red value's own bin.
  rect->ComputeProfile(plane, grey.View(), 4000, 2000, FALSE, FALSE);
  rect->ComputeColorProfile(plane, colour, FALSE);
  EXPECT_EQ(rect->GetProfileData()[24], 64u);
}

TEST_F(AreaShapeTest, HandlesAreTestedInTheirOrder) {
  auto small = AreaShape<CAnnotationRectangle>(0, 0, 4, 4);
  auto large = AreaShape<CAnnotationRectangle>(0, 0, 40, 20);
  auto ellipse = AreaShape<CAnnotationEllipse>(0, 0, 40, 20);
  linetest::Canvas canvas;
  struct {
    CAnnotationRectangle* shape;
    int thickness;
    double x, y;
    int handle;
  } const cases[] = {
      // Overlapping squares of a 4 x 4 rectangle: 0 before 2, 4 before 6.
      {small.get(), 1, 0, 0, 0},    {small.get(), 1, 1, -5, 0},  {small.get(), 1, 2, 0, 2},
      {small.get(), 1, 2, 2, 4},    {small.get(), 1, -2, 2, 4},  {small.get(), 1, -3, 2, 6},
      {small.get(), 1, -6, -6, 0},  {small.get(), 1, -7, 0, -1},
      {large.get(), 1, 0, -10, 1},  {large.get(), 1, 0, 13, 5},  {large.get(), 1, -20, 0, 7},
      {large.get(), 1, 23, 0, 3},   {large.get(), 1, 24, 0, -1}, {large.get(), 1, 10, 13, 8},
      {large.get(), 1, 5, 5, 8},
      // Thickness 10: tolerance 6.
      {large.get(), 10, 25, 0, 3},  {large.get(), 10, 26, 0, -1},
      // Inside the bounding rectangle, outside the ellipse: the body.
      {ellipse.get(), 1, 15, 8, 8}, {ellipse.get(), 1, 20, 10, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " thickness " << c.thickness);
    c.shape->SetLineThickness(c.thickness);
    EXPECT_EQ(c.shape->HitTestHandles(m_plane, m_unit, C2DVectorD{c.x, c.y}, &canvas.dc), c.handle);
    EXPECT_EQ(c.shape->HitTest(m_plane, m_unit, C2DVectorD{c.x, c.y}, &canvas.dc), c.handle >= 0 ? TRUE : FALSE);
  }
  // Not on the shape's plane, or hidden: nothing.
  C3DSlicePlane other = m_plane;
  other.vectCenter = C3DVectorD(0, 0, 10);
  EXPECT_EQ(large->HitTestHandles(other, m_unit, C2DVectorD{5, 5}, &canvas.dc), -1);
  large->SetVisible(FALSE);
  EXPECT_EQ(large->HitTestHandles(m_plane, m_unit, C2DVectorD{5, 5}, &canvas.dc), -1);
}

TEST_F(AreaShapeTest, DraggingHandlesAndLabels) {
  linetest::Canvas canvas;
  auto rect = AreaShape<CAnnotationRectangle>(0, 0, 0, 0, false);
  rect->SetShowText(TRUE);
  ASSERT_TRUE(rect->BeginTrackPoint(0, 0, 4));
  EXPECT_TRUE(rect->IsTracking());
  EXPECT_TRUE(rect->TrackPos(m_plane, m_unit, -10, -6, &canvas.dc));
  EXPECT_DOUBLE_EQ(rect->GetWidth(), -10);
  EXPECT_DOUBLE_EQ(rect->GetHeight(), -6);
  EXPECT_EQ(rect->m_strLabel, L"");  // a rectangle labels itself once complete
  rect->CompleteShape();
  EXPECT_EQ(rect->m_strLabel, L" 60.00 sqmm ");
  EXPECT_DOUBLE_EQ(rect->m_dValue, 60);
  EXPECT_EQ(rect->m_v3DLabelAnchor, C3DVectorD(-5, -3, 0));
  const RECT device = rect->GetDeviceRect(m_plane, m_unit, &canvas.dc, TRUE);
  EXPECT_EQ(device.left, -10);
  EXPECT_EQ(device.top, -6);
  EXPECT_EQ(device.right, 0);
  EXPECT_EQ(device.bottom, 0);
  EXPECT_EQ(rect->GetDeviceRect(m_plane, m_unit, &canvas.dc, FALSE).left, 0);
  // Drawn normalised: the left and top edges in the line colour, the inside untouched.
  rect->SetShowText(FALSE);
  rect->Draw2D(m_plane, m_unit, &canvas.dc, 0);
  EXPECT_EQ(canvas.image.pixel(22, 29) & 0xFFFFFFu, rect->GetLineColor() == RGB(255, 255, 0) ? 0xFFFF00u : 0u);
  EXPECT_EQ(canvas.image.pixel(27, 23 + 6) & 0xFFFFFFu, 0x202020u);
  EXPECT_EQ(canvas.image.pixel(27, 26) & 0xFFFFFFu, 0xFFFF00u);

  // The body moves by the pointer's steps from the reference point.
  ASSERT_TRUE(rect->BeginTrackPoint(-5, -3, 8));
  rect->TrackPos(m_plane, m_unit, 0, 0, &canvas.dc);
  EXPECT_EQ(rect->GetCenter(), C3DVectorD(0, 0, 0));
  EXPECT_DOUBLE_EQ(rect->GetWidth(), -10);
  // Edge handles move one coordinate each.
  for (const auto& [handle, x, y, w, h] : {std::tuple{1, 9.0, -9.0, -10.0, 6.0}, std::tuple{7, 9.0, 9.0, -14.0, 6.0},
                                           std::tuple{3, -20.0, 9.0, -29.0, 6.0}, std::tuple{5, 9.0, 0.0, -29.0, 9.0}}) {
    SCOPED_TRACE(handle);
    ASSERT_TRUE(rect->BeginTrackPoint(0, 0, handle));
    rect->TrackPos(m_plane, m_unit, x, y, &canvas.dc);
    EXPECT_DOUBLE_EQ(rect->GetWidth(), w);
    EXPECT_DOUBLE_EQ(rect->GetHeight(), h);
  }
  EXPECT_TRUE(rect->IsTracking());  // until EndTrackHandle
  rect->EndTrackHandle();
  EXPECT_FALSE(rect->IsTracking());
  // Invalid handles are refused and ignored.
  const C3DVectorD center = rect->GetCenter();
  EXPECT_FALSE(rect->BeginTrackPoint(1, 1, 9));
  EXPECT_FALSE(rect->BeginTrackPoint(1, 1, -1));
  EXPECT_FALSE(rect->MoveHandle(-1, m_plane, 3, 3));
  EXPECT_EQ(rect->GetCenter(), center);

  // 0 x 0: the ellipse labels at once, the rectangle once complete.
  auto ellipse = AreaShape<CAnnotationEllipse>(1, 1, 0, 0, false);
  ASSERT_TRUE(ellipse->BeginTrackPoint(1, 1, 4));
  ellipse->TrackPos(m_plane, m_unit, 1, 1, &canvas.dc);
  EXPECT_EQ(ellipse->m_strLabel, L" 0.00 sqmm ");
  ellipse->TrackPos(m_plane, m_unit, 11, -3, &canvas.dc);
  EXPECT_NEAR(ellipse->m_dValue, 3.141592653589793 * 5 * 2, 1e-12);
  auto empty = AreaShape<CAnnotationRectangle>(1, 1, 0, 0);
  EXPECT_EQ(empty->m_strLabel, L" 0.00 sqmm ");
}

// A press as the image window makes it (the forms with the plane, scale and device context) drags
// the handle under the pointer, or the body, whatever handle the drawing of the shape left set; a
// press that stays put changes nothing. For each shape of the family.
TEST_F(AreaShapeTest, APressDragsTheHandleUnderThePointer) {
  linetest::Canvas canvas;
  const C3DVectorD normal(0, 0, 1), origin(0, 0, 0);
  std::vector<std::pair<const char*, std::unique_ptr<CAnnotationRectangle>>> shapes;
  shapes.emplace_back("rectangle", std::make_unique<CAnnotationRectangle>(normal, origin, L"", L""));
  shapes.emplace_back("ellipse", std::make_unique<CAnnotationEllipse>(normal, origin, L"", L""));
  shapes.emplace_back("text", std::make_unique<CAnnotationText>(normal, origin, L"", L""));
  shapes.emplace_back("airway box", std::make_unique<CAnnotationAirway>(normal, origin, L"", L"", nullptr));
  // A 40 x 20 shape about (2, 1): corners (-18, -9) and (22, 11).
  const struct {
    const char* name;
    double x, y;  // pressed
    bool bMoveShape;  // pressed as a body drag
    int handle;
    double toX, toY;  // released
    double cx, cy, w, h;  // then
  } cases[] = {
      {"still click on the body", 7, 4, false, 8, 7, 4, 2, 1, 40, 20},
      {"still click on corner 4", 22, 11, false, 4, 22, 11, 2, 1, 40, 20},
      {"body dragged", 7, 4, false, 8, 10, 8, 5, 5, 40, 20},
      {"body dragged as a shape", 7, 4, true, 8, 4, 2, -1, -1, 40, 20},
      {"corner 0 dragged", -18, -9, false, 0, -22, -12, 0, -0.5, 44, 23},
      {"corner 4 dragged", 22, 11, false, 4, 26, 13, 4, 2, 44, 22},
      {"top edge dragged", 2, -9, false, 1, 5, -13, 2, -1, 40, 24},
      {"left edge dragged", -18, 1, false, 7, -10, 0, 6, 1, 32, 20},
  };
  for (auto& [kind, shape] : shapes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << kind << ": " << c.name);
      shape->SetGeometry(C3DVectorD(2, 1, 0), C2DVectorD{40, 20});
      shape->CompleteShape();
      // Drawn by its second corner, which stays the tracked handle.
      ASSERT_TRUE(shape->BeginTrackPoint(22, 11, 4));
      const BOOL bBegun = c.bMoveShape ? shape->BeginMoveShape(m_plane, m_unit, c.x, c.y, &canvas.dc)
                                       : shape->BeginTrackPoint(m_plane, m_unit, c.x, c.y, &canvas.dc);
      ASSERT_TRUE(bBegun);
      EXPECT_EQ(shape->GetTrackedHandle(), c.handle);
      EXPECT_TRUE(shape->IsTracking());
      shape->TrackPos(m_plane, m_unit, (c.x + c.toX) / 2, (c.y + c.toY) / 2, &canvas.dc);
      shape->TrackPos(m_plane, m_unit, c.toX, c.toY, &canvas.dc);
      EXPECT_NEAR(shape->GetCenter().x, c.cx, 1e-9);
      EXPECT_NEAR(shape->GetCenter().y, c.cy, 1e-9);
      EXPECT_NEAR(std::fabs(shape->GetWidth()), c.w, 1e-9);
      EXPECT_NEAR(std::fabs(shape->GetHeight()), c.h, 1e-9);
    }
    // A press beside the shape takes nothing and leaves the handle as it was.
    shape->SetGeometry(C3DVectorD(2, 1, 0), C2DVectorD{40, 20});
    ASSERT_TRUE(shape->BeginTrackPoint(22, 11, 4));
    EXPECT_FALSE(shape->BeginTrackPoint(m_plane, m_unit, 29, 1, &canvas.dc)) << kind;
    EXPECT_EQ(shape->GetTrackedHandle(), 4) << kind;
  }
}

TEST_F(AreaShapeTest, SelectedShapesDrawTheirHandles) {
  for (const bool ellipse : {false, true}) {
    SCOPED_TRACE(ellipse);
    linetest::Canvas canvas;
    std::unique_ptr<CAnnotationRectangle> shape;
    if (ellipse)
      shape = AreaShape<CAnnotationEllipse>(0, 0, 30, 20);
    else
      shape = AreaShape<CAnnotationRectangle>(0, 0, 30, 20);
    shape->SetLineThickness(3);
    shape->SetPointColor(RGB(0, 0, 255));
    shape->SetSelected(TRUE);
    shape->Draw2D(m_plane, m_unit, &canvas.dc, 0);
    // Half size 2 for the rectangle ((3 + 2) / 2), 3 (the thickness) for the ellipse.
    const int half = ellipse ? 3 : 2;
    const QRgb blue = 0xFF0000FFu;
    EXPECT_EQ(canvas.image.pixel(32 - 15 - half, 32 - 10 - half), blue);
    EXPECT_EQ(canvas.image.pixel(32 + 15 + half - 1, 32 + half - 1), blue);
    EXPECT_NE(canvas.image.pixel(32 - 15 - half - 1, 32 - 10 - half - 1), blue);
    // The ellipse leaves its bounding rectangle's corner region alone, the rectangle draws it.
    const bool cornerDrawn = (canvas.image.pixel(32 - 15, 32 - 10 + 3) & 0xFFFFFFu) == 0xFFFF00u;
    EXPECT_EQ(cornerDrawn, !ellipse);
  }
}

TEST_F(AreaShapeTest, XmlRoundTrip) {
  auto rect = AreaShape<CAnnotationEllipse>(3.25, -4.5, -12.5, 7.75);
  rect->uid = L"e-1";
  rect->szComments = L"left <sinus>";
  rect->SetLineColor(RGB(1, 2, 3));
  rect->bLocked = TRUE;
  rect->dtDate.SetDateTime(2024, 5, 6, 7, 8, 9);
  rect->v3DdPlanePoint = C3DVectorD(0, 0, 0.5);
  rect->strVolumeState = L"<InternalState a=\"1\"/>";
  rect->strMetaData = L"meta";
  rect->m_v3DLabelAnchor = C3DVectorD(9, 8, 0);
  rect->SetShowText(TRUE);
  const std::wstring xml = rect->GetXML();
  for (const wchar_t* absent : {L"iLineThickness", L"crPoints", L"LOGFONT"})
    EXPECT_EQ(xml.find(absent), std::wstring::npos) << absent;
  EXPECT_NE(xml.find(L"<Point>-12.500000000000000,7.750000000000000</Point>"), std::wstring::npos) << xml;

  CAnnotationEllipse back;
  back.SetFromXML(xml);
  EXPECT_TRUE(back.IsComplete());
  EXPECT_EQ(back.GetXML(), xml);
  EXPECT_EQ(back.uid, L"e-1");
  EXPECT_EQ(back.GetCenter(), C3DVectorD(3.25, -4.5, 0));
  EXPECT_EQ(back.m_strLabel, rect->m_strLabel);

  // Without TextBox the label sits at the centre; without a date the date is invalid.
  std::wstring bare = xml;
  for (const wchar_t* name : {L"TextBox", L"dtDate"}) {
    const std::size_t a = bare.find(std::wstring(L"<") + name + L">");
    const std::size_t b = bare.find(std::wstring(L"</") + name + L">");
    ASSERT_NE(a, std::wstring::npos);
    bare.erase(a, b + std::wcslen(name) + 3 - a);
  }
  CAnnotationRectangle noBox;
  noBox.SetFromXML(bare);
  EXPECT_EQ(noBox.m_v3DLabelAnchor, C3DVectorD(3.25, -4.5, 0));
  EXPECT_EQ(noBox.dtDate.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(noBox.m_strLabel, L" 96.88 sqmm ");
}

// The document side of the airway boxes.
class AreaAirwayDocument : public IAirwayMarkingDocument {
 public:
  void SetShowAirwayMarking(BOOL bShow) override { shown.push_back(bShow); }
  void UpdateAllViews(LPARAM lHint) override { hints.push_back(lHint); }
  std::vector<BOOL> shown;
  std::vector<LPARAM> hints;
};

TEST_F(AreaShapeTest, AirwayBoxSwitchesTheMarkingAndDrawsOnlyWhileDragged) {
  AreaAirwayDocument doc;
  CAnnotationAirway::SetCreationDocument(&doc);
  CMarkingAnnotationCollection marking;
  marking.ReadSeriesXML(L"<MARKING_ANNOTATION_SERIES><ANNOTATION value=\"CAnnotationAirway\" uid=\"b1\" version=\"1\">"
                        L"<bVisible>false</bVisible><bLocked>TRUE</bLocked><szComments>Airway</szComments>"
                        L"</ANNOTATION></MARKING_ANNOTATION_SERIES>",
                        COleDateTime(2020, 1, 2, 3, 4, 5));
  CAnnotationAirway::SetCreationDocument(nullptr);
  ASSERT_EQ(marking.GetCount(), 1u);
  ASSERT_EQ(doc.shown, std::vector<BOOL>{FALSE});
  EXPECT_EQ(doc.hints, std::vector<LPARAM>{0xF8});
  C3DObjectBase* pBox = marking.GetObjects().front();
  EXPECT_EQ(pBox->GetTypeName(), L"CAnnotationAirway");
  EXPECT_TRUE(pBox->IsKindOf(RUNTIME_CLASS(CAnnotationRectangle)));
  EXPECT_EQ(pBox->GetRuntimeClass(), RUNTIME_CLASS(CAnnotationRectangle));
  EXPECT_FALSE(pBox->IsVisible());
  EXPECT_TRUE(pBox->IsLocked());
  EXPECT_EQ(pBox->dtDate.GetYear(), 2020);
  auto* pAirway = static_cast<CAnnotationAirway*>(pBox);
  EXPECT_TRUE(pAirway->IsComplete());
  EXPECT_EQ(pAirway->GetWidth(), 0.0);

  // Showing it again shows the marking.
  pBox->SetVisible(TRUE);
  EXPECT_EQ(doc.shown.back(), TRUE);
  EXPECT_EQ(doc.hints.size(), 2u);

  // Only identity, flags, comment and date are written.
  const std::wstring xml = pBox->GetXML();
  for (const wchar_t* absent : {L"POINTS", L"crLine", L"v3DdPlaneNormal", L"strVolumeState", L"TextBox"})
    EXPECT_EQ(xml.find(absent), std::wstring::npos) << absent;
  EXPECT_NE(xml.find(L"<bShowText>FALSE</bShowText>"), std::wstring::npos) << xml;

  // A second box of the type replaces the first.
  auto* pSecond = new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"", &doc);
  pSecond->uid = L"b2";
  EXPECT_TRUE(marking.AddObject(pSecond, TRUE, FALSE));
  ASSERT_EQ(marking.GetCount(), 1u);
  EXPECT_EQ(marking.GetObjects().front()->uid, L"b2");
  EXPECT_EQ(pSecond->szComments, L"Airway");
  EXPECT_EQ(pSecond->logFont.lfHeight, -24);

  // Drawn while dragged, never once complete, even selected.
  linetest::Canvas dragged, finished;
  const QImage blank = dragged.image.copy();
  pSecond->SetGeometry(C3DVectorD(0, 0, 0), C2DVectorD{20, 10});
  pSecond->SetSelected(TRUE);
  pSecond->Draw2D(m_plane, m_unit, &dragged.dc, 0);
  EXPECT_NE(dragged.image, blank);
  pSecond->CompleteShape();
  pSecond->Draw2D(m_plane, m_unit, &finished.dc, 0);
  EXPECT_EQ(finished.image, blank);
}

}  // namespace
