/*
 * Covers the polygon, free-hand and profile shapes together with the outline routines beneath the
 * polygon. TraceOutline walks a ring to its outer outline and OutlineArea measures it; the
 * polygon's area, label and pixel histogram are checked on top of that. Small cases are worked by
 * hand, while random rings, histograms and line samples are written to temporary files and
 * compared with Python scripts. Shapes get their points first and are completed before they are
 * measured, and most image tests share the 64 by 64 plane and the pixel helpers below.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/PolygonOutline.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/tests/LineSupport.h"

using linetest::LineFamilyTest;
using linetest::Shape;

namespace {

// A 64 × 64 pixel plane at one pixel per millimetre: plane (x, y) is image pixel (x + 32, y + 32).
C3DSlicePlane PolyPixelPlane() {
  // The offset of 32 is half the image size, so plane (-20, 0) falls on pixel (12, 32). Expected
  // pixels further down rely on this.
  C3DSlicePlane plane = linetest::AxialPlane();
  plane.iWidthPx = 64;
  plane.iHeightPx = 64;
  return plane;
}

// Random 16-bit pixels, with runs of the raw values 0 to 9 and 65535 among them.
std::vector<std::uint16_t> PolyNoiseImage(int width, int height, unsigned seed) {
  // A fixed seed gives the same pixels in each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> pixels(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // About one pixel in eight gets a value from 0 to 9 and another one in eight gets 65535, which
    // fills both ends of the histogram. The others take the low 16 bits of a draw.
    const unsigned kind = rng() % 8;
    pixels[i] = kind == 0 ? std::uint16_t(rng() % 10) : kind == 1 ? std::uint16_t(65535) : std::uint16_t(rng());
  }
  return pixels;
}

CImage16View PolyView(const std::vector<std::uint16_t>& pixels, int width, int height) {
  CImage16View view;
  // The view points into the vector and copies nothing, so the vector must outlive it and must not
  // be resized meanwhile.
  view.pBuffer = pixels.data();
  view.iRowLength = width;
  // The last column and row are inclusive indices: a width of 64 gives 63.
  view.iLastColumn = width - 1;
  view.iLastRow = height - 1;
  return view;
}

std::filesystem::path PolyWriteRaw(const std::filesystem::path& dir, const std::vector<std::uint16_t>& pixels) {
  const std::filesystem::path path = dir / "image.raw";
  std::ofstream out(path, std::ios::binary);
  for (std::uint16_t v : pixels) {
    // Writes the low byte first whatever the machine's own order, so 0x1234 is stored as 34 12.
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(bytes, 2);
  }
  return path;
}

// Splits at any whitespace, so a script may print its values on one line or on many.
std::vector<double> PolyNumbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream in(text);
  std::string word;
  while (in >> word) numbers.push_back(plat::ParseDouble(word));
  return numbers;
}

}  // namespace

TEST_F(LineFamilyTest, AreaShapesByClassNameWithTheirConstants) {
  struct Case {
    const char* name;
    int menu, icon, version;
    BOOL profile;
  };
  // Each row holds the class name, context menu index, icon index, version and whether the shape
  // has a profile.
  const Case cases[] = {{"CAnnotationPolygon", 12, 13, 2, TRUE}, {"CFreeHandLine", 9, 11, 2, FALSE},
                        {"CLineProfile", 11, 12, 1, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRuntimeClass* pClass = CRuntimeClass::FromName(c.name);
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(pClass->m_wSchema, 0u);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CLine2D)));
    // Owns the object for this pass; line below is a borrowed pointer to the same object and must
    // not be deleted.
    std::unique_ptr<CObject> object(CRuntimeClass::CreateObject(c.name));
    auto* line = dynamic_cast<CLine2D*>(object.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetTypeName(), std::wstring(c.name, c.name + std::strlen(c.name)));
    EXPECT_EQ(line->GetContextMenuIndex(), c.menu);
    EXPECT_EQ(line->GetIconIndex(), c.icon);
    EXPECT_EQ(line->version, c.version);
    EXPECT_EQ(line->HasProfile(), c.profile);
    line->SetShowText(TRUE);
    // Of the three shapes only the polygon has both a profile and version 2, so only it may answer
    // TRUE; the other two ignore the SetShowText call above.
    EXPECT_EQ(line->IsShowText(), c.profile && c.version == 2 ? TRUE : FALSE) << "only the polygon shows text";
  }
  CLineProfile profile;
  EXPECT_EQ(profile.GetLineColor(), RGB(128, 128, 255));
  EXPECT_EQ(profile.GetPointColor(), RGB(0, 0, 0));
  // -1 stands for no cursor, since 0 is a distance along the line.
  EXPECT_EQ(profile.GetProfileCursor(), -1);
  EXPECT_NE(profile.GetXML().find(L"version=\"1\""), std::wstring::npos);
}

// The area does not depend on the turn of the ring. In the figure-eight the two triangles of 25
// meet at (5, 5) and turn opposite ways: a plain signed sum would give 0, the outer outline gives
// 50. The concave ring is a 6 by 6 square less a notch of base 6 and height 4, so 36 - 12 = 24.
TEST_F(LineFamilyTest, PolygonAreaIsTheOuterOutline) {
  struct Case {
    const char* name;
    std::vector<C3DVectorD> vertices;
    double area;
    // A null label leaves the text unchecked, whereas an empty one demands that the shape has no
    // label.
    const wchar_t* label;
  };
  const Case cases[] = {
      {"square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 100, L" 100.00 sqmm "},
      {"square, other turn", {{0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}}, 100, L" 100.00 sqmm "},
      {"figure-eight", {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, 50, L" 50.00 sqmm "},
      {"concave", {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {3, 2, 0}, {0, 6, 0}}, 24, L" 24.00 sqmm "},
      {"collinear", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 0, nullptr},
      {"two vertices", {{0, 0, 0}, {5, 0, 0}}, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The normal has length 2 on purpose of the case: the areas must come out the same as with a
    // unit normal.
    CAnnotationPolygon polygon(C3DVectorD(0, 0, 2), C3DVectorD(0, 0, 0), L"", L"");
    for (const C3DVectorD& v : c.vertices) polygon.AddPoint(v);
    polygon.CompleteShape();
    EXPECT_NEAR(polygon.m_dValue, c.area, 1e-9);
    if (c.label) {
      EXPECT_EQ(polygon.m_strLabel, c.label);
    }
  }
  // A ring on a tilted plane keeps its area.
  const double s = std::sqrt(0.5);
  // The sides have length 4 and 3 and meet at a right angle, so the area is 6. Measured on the x-y
  // projection it would be only about 4.24.
  CAnnotationPolygon tilted(C3DVectorD(0, s, s), C3DVectorD(0, 0, 0), L"", L"");
  for (const C3DVectorD& v : {C3DVectorD(0, 0, 0), C3DVectorD(4, 0, 0), C3DVectorD(4, 3 * s, -3 * s)})
    tilted.AddPoint(v);
  tilted.CompleteShape();
  EXPECT_NEAR(tilted.m_dValue, 6, 1e-9);
}

// An end that touches the other segment counts from one side only: coming from y = -5 to (5, 0) is
// a crossing, coming from y = 5 is not. Shared ends and collinear overlaps do not count either.
TEST(PolygonOutline, IntersectSegmentsCrossesOnlyProperCrossings) {
  struct Case {
    const char* name;
    C2DVectorD p1, p2, q1, q2;
    BOOL crosses;
    C2DVectorD at;
  };
  const Case cases[] = {
      {"cross", {0, 0}, {10, 10}, {0, 10}, {10, 0}, TRUE, {5, 5}},
      {"T ending on the segment", {0, 0}, {10, 0}, {5, -5}, {5, 0}, TRUE, {5, 0}},
      {"T ending on the other side", {0, 0}, {10, 0}, {5, 5}, {5, 0}, FALSE, {}},
      {"crossing past the end", {0, 0}, {4, 0}, {5, -5}, {5, 5}, FALSE, {}},
      {"shared end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, FALSE, {}},
      {"ends within epsilon", {0, 0}, {10, 0}, {10 + 5e-7, -5}, {10, 10}, FALSE, {}},
      {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, FALSE, {}},
      {"degenerate", {0, 0}, {5e-7, 5e-7}, {0, 10}, {10, 0}, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a point that no case expects, so a crossing reported without its position fails.
    C2DVectorD at{-1, -1};
    EXPECT_EQ(IntersectSegments(c.p1, c.p2, c.q1, c.q2, &at), c.crosses);
    if (c.crosses) {
      EXPECT_NEAR(at.x, c.at.x, 1e-12);
      EXPECT_NEAR(at.y, c.at.y, 1e-12);
    }
  }
}

TEST(PolygonOutline, DegenerateRingsEndTheWalk) {
  // Begins with a point in it, so the check below shows that a failed trace clears what the caller
  // passed in.
  std::vector<C2DVectorD> outline{{1, 1}};
  EXPECT_FALSE(TraceOutline({{0, 0}}, outline));
  EXPECT_TRUE(outline.empty());
  // The third point is 1e-7 from the others and counts as the same point, which leaves no edge to
  // walk.
  EXPECT_FALSE(TraceOutline({{3, 3}, {3, 3}, {3, 3 + 1e-7}}, outline)) << "no edges";
  // A ring whose overlapping collinear edges send the walk round a loop that never comes back to
  // its first step: the step limit ends it.
  EXPECT_FALSE(TraceOutline({{1, 2}, {2, 3}, {2, 3}, {3, 0}, {0, 2}, {3, 2}, {3, 1}}, outline));
  EXPECT_TRUE(outline.empty());
  // A peak over a collinear loop ends at a dead end.
  EXPECT_FALSE(TraceOutline({{5, 10}, {0, 0}, {10, 0}, {5, 0}, {0, 0}}, outline));
  // Overlapping collinear edges, and a ring that runs back over itself: the walk ends either way.
  for (const std::vector<C2DVectorD>& ring :
       {std::vector<C2DVectorD>{{0, 0}, {10, 0}, {5, 0}, {15, 0}},
        std::vector<C2DVectorD>{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 0}, {10, 10}},
        std::vector<C2DVectorD>{{0, 0}, {10, 0}, {0, 0}, {10, 0}, {5, 0}}}) {
    // Either result is accepted for these rings. What must hold is that the call returns, that a
    // traced outline has no negative area, and that a failed one is left empty.
    if (TraceOutline(ring, outline)) {
      EXPECT_GE(OutlineArea(outline), 0);
    } else {
      EXPECT_TRUE(outline.empty());
    }
  }
}

TEST(PolygonOutline, RandomRingsMatchShapely) {
  ORVTEST_REQUIRE_PYTHON("shapely");
  // The seed is fixed, and the script reads the very rings used here, so the comparison holds
  // whatever numbers the library's distribution draws.
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> coordinate(-50, 50);
  std::vector<std::vector<C2DVectorD>> rings(1000);
  const std::filesystem::path dir = orvtest::MakeTempDir("rings");
  {
    std::ofstream out(dir / "rings.txt");
    for (auto& ring : rings) {
      // Gives 3 to 11 vertices, from a triangle up to rings that cross themselves many times.
      ring.resize(3 + rng() % 9);
      for (C2DVectorD& p : ring) {
        p = C2DVectorD{coordinate(rng), coordinate(rng)};
        // Seventeen significant digits bring a double back exactly, so both sides measure the same
        // ring.
        out << plat::FormatText("%.17g %.17g ", p.x, p.y);
      }
      out << "\n";
    }
  }
  std::string text;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("polygon_shapely_areas.py")) + " " +
                                    orvtest::Quote(dir / "rings.txt"),
                                &text),
            0);
  const std::vector<double> expected = PolyNumbers(text);
  // The script must give one area for each ring; the loop pairs them by index.
  ASSERT_EQ(expected.size(), rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    std::vector<C2DVectorD> outline;
    // Unlike the degenerate rings above, random ones have to trace, so a failure here ends the
    // test.
    ASSERT_TRUE(TraceOutline(rings[i], outline)) << "ring " << i;
    // The tolerance is relative, because areas range from slivers to thousands.
    EXPECT_NEAR(OutlineArea(outline), expected[i], 1e-9 * expected[i]) << "ring " << i;
  }
}

TEST_F(LineFamilyTest, PolygonStatisticsMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const C3DSlicePlane plane = PolyPixelPlane();
  const std::vector<std::uint16_t> pixels = PolyNoiseImage(64, 64, 7);
  const std::filesystem::path dir = orvtest::MakeTempDir("polystats");
  const std::filesystem::path raw = PolyWriteRaw(dir, pixels);
  struct Case {
    const char* name;
    std::vector<C3DVectorD> vertices;
  };
  // The third ring begins at x = -40, which is pixel -8, so part of it lies left of the image and
  // must not be counted.
  const Case cases[] = {
      {"concave", {{-20, -20, 0}, {10, -25, 0}, {0, 0, 0}, {12, 20, 0}, {-25, 15, 0}}},
      {"figure-eight", {{-20, -20, 0}, {20, 20, 0}, {20, -20, 0}, {-20, 20, 0}}},
      {"half outside", {{-40, -10, 0}, {0, -10, 0}, {0, 10, 0}, {-40, 10, 0}}},
      {"spiky", {{-30, -5, 0}, {25, -2.6, 0}, {-10, 0.4, 0}, {28, 7, 0}, {-29, 9, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAnnotationPolygon polygon(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
    for (const C3DVectorD& v : c.vertices) polygon.AddPoint(v);
    polygon.CompleteShape();
    polygon.ComputeProfile(plane, PolyView(pixels, 64, 64), 4000, 1000, FALSE, FALSE);
    std::vector<CPoint> outline;
    // The script gets the polygon's own pixel outline, so this compares the counting and the
    // statistics, not the outline itself.
    polygon.GetOutlinePoints(plane, outline);
    {
      std::ofstream out(dir / "outline.txt");
      for (const CPoint& p : outline) out << p.x << " " << p.y << "\n";
    }
    std::string text;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("polygon_statistics_reference.py")) + " " +
                                      orvtest::Quote(raw) + " 64 64 " + orvtest::Quote(dir / "outline.txt"),
                                  &text),
              0);
    const std::vector<double> reference = PolyNumbers(text);
    // The script prints 7999 bins, then the mean and the deviation, which is why those two are
    // read at 7999 and 8000 below.
    ASSERT_EQ(reference.size(), 7999u + 2u);
    const std::vector<std::uint32_t>& counts = polygon.GetProfileData();
    ASSERT_EQ(counts.size(), 7999u);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      ASSERT_EQ(counts[i], reference[i]) << "bin " << i;
      total += counts[i];
    }
    // Keeps two empty histograms from passing as a match.
    EXPECT_GT(total, 100u);
    EXPECT_NEAR(polygon.GetMean(), reference[7999], 1e-9);
    EXPECT_NEAR(polygon.GetDeviation(), reference[8000], 1e-9);
  }
}

TEST_F(LineFamilyTest, PolygonStatisticsSkipsAndColourBins) {
  const C3DSlicePlane plane = PolyPixelPlane();
  std::vector<std::uint16_t> pixels(64 * 64, 30000);
  // A flat ring has no area: the previous histogram stays.
  auto flat = Shape<CAnnotationPolygon>({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  flat->ComputeProfile(plane, PolyView(pixels, 64, 64), 4000, 1000, FALSE, FALSE);
  EXPECT_TRUE(flat->GetProfileData().empty());
  // A ring wholly outside the image counts nothing.
  auto outside = Shape<CAnnotationPolygon>({{-60, -60, 0}, {-40, -60, 0}, {-40, -40, 0}});
  outside->ComputeProfile(plane, PolyView(pixels, 64, 64), 4000, 1000, FALSE, FALSE);
  EXPECT_EQ(outside->GetProfileData(), std::vector<std::uint32_t>(7999, 0));
  // With no pixel counted the mean must be 0, not the result of a division by zero.
  EXPECT_EQ(outside->GetMean(), 0);

  // Colour: the red byte; bins stay below 255 even when the bound bins pass 254. A grey image of the
  // same pattern tells how many pixels of each value lie inside.
  std::vector<std::uint32_t> colour(64 * 64);
  std::vector<std::uint16_t> grey(64 * 64);
  for (std::size_t i = 0; i < colour.size(); ++i) {
    // The red bytes are 255, 100 and 0. The third colour has full green, so reading the wrong byte
    // would add counts that the expected bins lack.
    const std::uint32_t kinds[3] = {0x00FF0000u, 0x00640000u, 0xFF00FF00u};
    const std::uint16_t greys[3] = {65535, 30000, 0};
    // The kind depends on the column alone and is the same for both images, so the grey counts
    // tell how many pixels of each colour lie inside the square.
    colour[i] = kinds[(i % 64) % 3];
    grey[i] = greys[(i % 64) % 3];
  }
  auto square = Shape<CAnnotationPolygon>({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
  square->ComputeProfile(plane, PolyView(grey, 64, 64), 4000, 1000, FALSE, FALSE);
  // Grey 65535 falls in the last bin, 7998, and 30000 in bin 3661, since 30000 * 7999 / 65535 is
  // about 3661.7 and the fraction is cut off.
  const std::uint32_t n255 = square->GetProfileData()[7998], n100 = square->GetProfileData()[3661];
  ASSERT_GT(n255, 100u);
  ASSERT_GT(n100, 100u);
  CImage32View view;
  view.pBuffer = colour.data();
  view.iRowLength = 64;
  view.iLastColumn = 63;
  view.iLastRow = 63;
  square->InitBinWindow(131070, 1000, 500, FALSE);  // scale 2, bound bins 0 and 65534
  // If the upper bound bin were 254 or less, the limit on the colour bins would not be put to the
  // test.
  ASSERT_GT(square->GetBinWindow().usUpperBoundBin, 254);
  square->ComputeColorProfile(plane, view, FALSE);
  std::vector<std::uint32_t> expected(255, 0);
  // Red 255 times 2 is 510, which is held at the last bin, 254. Red 100 goes to bin 200, and red 0
  // adds to no bin.
  expected[254] = n255;
  expected[200] = n100;
  EXPECT_EQ(square->GetProfileData(), expected);
}

TEST_F(LineFamilyTest, PolygonElementRoundTrip) {
  auto eight = Shape<CAnnotationPolygon>({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}});
  const std::wstring xml = eight->GetXML();
  EXPECT_NE(xml.find(L"value=\"CAnnotationPolygon\""), std::wstring::npos);
  EXPECT_NE(xml.find(L"version=\"2\""), std::wstring::npos);
  CAnnotationPolygon back;
  back.SetFromXML(xml);
  EXPECT_EQ(back.GetVertices(), eight->GetVertices()) << "the closing segment is not stored";
  EXPECT_TRUE(back.IsComplete());
  // The area and label are worked out again from the vertices that were read: back had none
  // before.
  EXPECT_NEAR(back.m_dValue, 50, 1e-9);
  EXPECT_EQ(back.m_strLabel, L" 50.00 sqmm ");
}

TEST_F(LineFamilyTest, PolygonDragsWrapAroundTheRing) {
  CAnnotationPolygon polygon(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
  for (const C3DVectorD& v : {C3DVectorD(0, 0, 0), C3DVectorD(10, 0, 0), C3DVectorD(10, 10, 0), C3DVectorD(0, 10, 0)})
    polygon.AddPoint(v);
  polygon.CompleteShape();
  // The last argument is the index of the vertex to drag. Vertex 0 has vertex 3 before it, as the
  // ring is closed.
  ASSERT_TRUE(polygon.BeginTrackPoint(0, 0, 0));
  EXPECT_EQ(polygon.GetPreviousIndex(), 3);
  EXPECT_EQ(polygon.GetNextIndex(), 1);
  polygon.TrackPos(m_plane, m_unit, -5, -5, nullptr);
  polygon.EndTrack(&m_plane, TRUE);
  ASSERT_EQ(polygon.GetPointCount(), 4);
  EXPECT_EQ(polygon.GetVertices()[0], C3DVectorD(-5, -5, 0));
  // Moving the corner out to (-5, -5) adds two triangles of base 10 and height 5, each 25, to the
  // square's 100.
  EXPECT_NEAR(polygon.m_dValue, 100 + 25 + 25, 1e-9);

  ASSERT_TRUE(polygon.BeginTrackPoint(10, 10, 3));
  EXPECT_EQ(polygon.GetNextIndex(), 0) << "the last vertex's next neighbour is vertex 0";
  polygon.EndTrack(&m_plane, FALSE);

  ASSERT_TRUE(polygon.BeginMoveShape(1, 1));
  // During the drag the ring holds a fifth point, the copy of vertex 0. EndTrack has to take it
  // off again, so the count is back at 4 below.
  EXPECT_EQ(polygon.GetPointCount(), 5) << "the shape drag carries the closing copy";
  polygon.TrackPos(m_plane, m_unit, 3, 1, nullptr);
  polygon.EndTrack(&m_plane, TRUE);
  ASSERT_EQ(polygon.GetPointCount(), 4);
  // The drag went from (1, 1) to (3, 1), so each vertex moves by 2 in x: -5 becomes -3 here, and 0
  // becomes 2 for vertex 3.
  EXPECT_EQ(polygon.GetVertices()[0], C3DVectorD(-3, -5, 0));
  EXPECT_EQ(polygon.GetVertices()[3], C3DVectorD(2, 10, 0));
}

TEST_F(LineFamilyTest, PolygonDrawsItsClosingSegment) {
  linetest::Canvas canvas(0xFF000000u);
  auto polygon = Shape<CAnnotationPolygon>({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, false);
  polygon->SetLineColor(RGB(255, 255, 255));
  polygon->Draw2D(m_plane, m_unit, &canvas.dc, 0);
  // The open ring's left side (vertex 3 back to vertex 0) is shown already.
  EXPECT_NE(canvas.image.pixel(22, 32) & 0xFFFFFFu, 0u);
  EXPECT_TRUE(polygon->HitTestSegments(m_plane, m_unit, C2DVectorD{-10, 0}));
  // The middle of the square is not a hit: the test follows the sides, not the area.
  EXPECT_FALSE(polygon->HitTestSegments(m_plane, m_unit, C2DVectorD{0, 0}));
}

TEST_F(LineFamilyTest, LineProfileSamplesMatchNumpy) {
  const C3DSlicePlane plane = PolyPixelPlane();
  const std::vector<std::uint16_t> pixels = PolyNoiseImage(64, 64, 11);
  const CImage16View view = PolyView(pixels, 64, 64);
  // Works out the bin of one pixel with the fraction cut off. A line's profile holds such a bin
  // for each sample along it, not counts as the polygon's histogram does.
  auto bin = [&](int x, int y) {
    return std::uint32_t(std::trunc(pixels[std::size_t(y) * 64 + std::size_t(x)] * (7999 / 65535.0)));
  };
  // Ten pixels long: positions 0 .. 8.
  auto ten = Shape<CLineProfile>({{-20, 0, 0}, {-10, 0, 0}});
  ten->ComputeProfile(plane, view, 4000, 1000, FALSE, FALSE);
  std::vector<std::uint32_t> expected;
  // The line runs from column 12 to 22, and its nine samples stop at column 20, short of the end.
  for (int x = 12; x <= 20; ++x) expected.push_back(bin(x, 32));
  EXPECT_EQ(ten->GetProfileData(), expected);
  // From −1.5 pixels: −1.5 is outside (0), −0.5 truncates to column 0.
  auto left = Shape<CLineProfile>({{-33.5, 0, 0}, {-28, 0, 0}});
  left->ComputeProfile(plane, view, 4000, 1000, FALSE, FALSE);
  // The samples lie at -1.5, -0.5, 0.5, 1.5 and 2.5. Cutting towards zero puts both -0.5 and 0.5
  // in column 0, so that bin appears twice.
  EXPECT_EQ(left->GetProfileData(), (std::vector<std::uint32_t>{0, bin(0, 32), bin(0, 32), bin(1, 32), bin(2, 32)}));

  // The samples worked by hand above need no Python, so the requirement comes after them.
  ORVTEST_REQUIRE_PYTHON("numpy");
  const std::filesystem::path dir = orvtest::MakeTempDir("profile");
  const std::filesystem::path raw = PolyWriteRaw(dir, pixels);
  // The second line repeats a vertex, which makes a segment of length zero, and leaves the image
  // on its way.
  const std::vector<std::vector<C3DVectorD>> lines = {
      {{-20, 0, 0}, {-10, 0, 0}},
      {{-40, -3, 0}, {17.3, 21.9, 0}, {17.3, 21.9, 0}, {-5, -31.2, 0}, {29, 30, 0}},
      {{30, -30, 0}, {-30.25, 30.5, 0}},
  };
  for (const auto& vertices : lines) {
    CLineProfile line(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
    for (const C3DVectorD& v : vertices) line.AddPoint(v);
    line.CompleteShape();
    line.ComputeProfile(plane, view, 4000, 1000, FALSE, FALSE);
    std::vector<C2DVectorD> points;
    // The points are taken in image coordinates from the line itself, so the script samples along
    // the same path.
    line.GetImagePoints(plane, points);
    {
      std::ofstream out(dir / "points.txt");
      for (const C2DVectorD& p : points) out << plat::FormatText("%.17g %.17g\n", p.x, p.y);
    }
    std::string text;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("line_profile_reference.py")) + " " +
                                      orvtest::Quote(raw) + " 64 64 1 " + orvtest::Quote(dir / "points.txt"),
                                  &text),
              0);
    const std::vector<double> reference = PolyNumbers(text);
    std::vector<std::uint32_t> want(reference.begin(), reference.end());
    // Keeps an empty profile from matching an empty reference.
    EXPECT_GE(want.size(), 9u);
    EXPECT_EQ(line.GetProfileData(), want);
  }
}

TEST_F(LineFamilyTest, LineProfileCursorMarksAPointWhileSelected) {
  struct Case {
    const char* name;
    // Distance from the start along the line in millimetres. With 5, the point is plane (-15,
    // -10), which is pixel (17, 22); 20 is exactly the corner.
    double cursor;
    bool marked;
    int x, y;  // window point of the mark
  };
  // The line (−20, −10) → (0, −10) → (0, 10): 40 mm long.
  const Case cases[] = {
      {"on the first segment", 5, true, 32 - 15, 32 - 10}, {"at the corner", 20, true, 32, 32 - 10},
      {"at the end", 40, true, 32, 32 + 10},                {"none", -1, false, 0, 0},
      {"beyond the end", 40.5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linetest::Canvas canvas(0xFF000000u);
    auto line = Shape<CLineProfile>({{-20, -10, 0}, {0, -10, 0}, {0, 10, 0}});
    // Line and points are drawn black on black, so yellow pixels can come only from the mark. The
    // shape is selected in each case, which leaves the cursor value to decide.
    line->SetLineColor(RGB(0, 0, 0));
    line->SetPointColor(RGB(0, 0, 0));
    line->SetSelected(TRUE);
    line->SetProfileCursor(c.cursor);
    line->Draw2D(m_plane, m_unit, &canvas.dc, 0);
    int yellow = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) yellow += (canvas.image.pixel(x, y) & 0xFFFFFFu) == 0xFFFF00u ? 1 : 0;
    if (!c.marked) {
      EXPECT_EQ(yellow, 0);
      continue;
    }
    EXPECT_GT(yellow, 4);
    EXPECT_EQ(canvas.image.pixel(c.x, c.y) & 0xFFFFFFu, 0xFFFF00u);
    EXPECT_EQ(canvas.image.pixel(c.x - 3, c.y) & 0xFFFFFFu, 0xFF0000u) << "red border, thickness 1 + 2";
  }
  auto line = Shape<CLineProfile>({{-20, -10, 0}, {0, -10, 0}});
  line->SetProfileCursor(3);
  line->SetPointAt(1, C3DVectorD(5, -10, 0));
  EXPECT_EQ(line->GetProfileCursor(), -1) << "a new length clears the cursor";
  EXPECT_EQ(line->m_dValue, 25);
}

TEST_F(LineFamilyTest, FreeHandLineMeasuresNothingAndHasNoHandles) {
  auto stroke = Shape<CFreeHandLine>({{-10, 0, 0}, {-5, 3, 0}, {0, 0, 0}});
  EXPECT_TRUE(stroke->m_strLabel.empty());
  EXPECT_EQ(stroke->m_dValue, 0);
  // The point is exactly the first vertex, yet no handle answers.
  EXPECT_EQ(stroke->HitTestHandles(m_plane, m_unit, C2DVectorD{-10, 0}, nullptr), -1);
  EXPECT_FALSE(stroke->HitTestTextBox(m_plane, m_unit, C2DVectorD{0, 0}, nullptr));
  // (-7.5, 1.5) is the middle of the first segment, so the stroke itself can still be hit.
  EXPECT_TRUE(stroke->HitTest(m_plane, m_unit, C2DVectorD{-7.5, 1.5}, nullptr));
  stroke->SetSelected(TRUE);
  EXPECT_TRUE(stroke->IsSelected());
  for (BOOL locked : {FALSE, TRUE}) {
    stroke->SetLocked(locked);
    // A new category for each pass; reusing one would add the second set of children to the first.
    CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
    stroke->FillPropertyGrid(&category);
    std::vector<UINT> ids;
    for (int i = 0; i < category.GetChildCount(); ++i) {
      ids.push_back(category.GetChild(i)->GetID());
      // The first child is left out of this check; the others must be read-only exactly when the
      // shape is locked.
      if (i > 0) {
        EXPECT_EQ(category.GetChild(i)->GetReadOnly(), locked);
      }
    }
    // The list and its order stay the same whether the shape is locked or not.
    EXPECT_EQ(ids, (std::vector<UINT>{337, 340, 338}));
  }
  CLineProfile profile;
  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
  profile.FillPropertyGrid(&category);
  std::vector<UINT> ids;
  for (int i = 0; i < category.GetChildCount(); ++i) ids.push_back(category.GetChild(i)->GetID());
  // The profile line offers two entries more than the free-hand line, 336 and 339, and the shared
  // ones keep their order.
  EXPECT_EQ(ids, (std::vector<UINT>{337, 336, 340, 338, 339}));
}
