// The arch curve: planes built from it, its XML element, copying, selection and notification, and
// the screen helpers.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/CmdTarget.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/model/SplineCollection.h"

namespace {

using V = C3DVectorD;

// Stands in for the document with fixed answers. The volume of 400 x 400 x 200 voxels at 0.25 mm
// measures 100 x 100 x 50 mm, so the points at z = 25 mm lie in its middle slice. The key passed
// to the two record getters is ignored. The records are public members, so a test can change the
// interval and calculate again.
class CurveTestDocument : public ICurveDocument {
 public:
  double GetVoxelSize() const override { return voxel; }
  V GetVolumeSize() const override { return {400, 400, 200}; }
  int GetBinningHigh() const override { return 2; }
  CCrossSectionImageData* GetCrossSectionImageData(const std::wstring&) override { return &crossSection; }
  CPanoramaImageData* GetPanoramaImageData(const std::wstring&) override { return &panorama; }
  BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane&) const override { return FALSE; }

  double voxel = 0.25;
  CCrossSectionImageData crossSection;
  CPanoramaImageData panorama;
};

// An axial attitude whose frame is the volume's own: attitude coordinates equal voxels.
CAttitude AxialAttitude() {
  CAttitude a;
  a.v3dup = {0, 0, 1};
  a.v3dfore = {0, 1, 0};
  // Has to follow the up and fore vectors, from which the right vector is made. The centre below
  // is half the volume size in voxels.
  a.UpdateRight();
  a.v3dvolumeCenter = {200, 200, 100};
  a.v3dcuboid = {400, 400, 200};
  a.v3dpoi = {200, 200, 100};
  return a;
}

// Gives each test a fresh curve wired to the document, attitude and random source beside it. The
// curve keeps pointers to them, so it is declared last: members are destroyed in reverse order,
// and the curve goes before what it points to.
struct CurveFixture : ::testing::Test {
  CurveFixture() : curve(0.5, &doc, SLNR_CURVE_ID) {
    ResetViewerGlobals();
    curve.SetAttitude(&attitude);
    // The fixed seed of 7 gives the same random sequence in every run.
    curve.SetRandomSource(&random);
    curve.v3DdPlaneNormal = {0, 0, 1};
  }
  // A fatal assertion needs a function that returns void. On failure it leaves this helper, not
  // the test that called it.
  void Calculate() { ASSERT_TRUE(curve.CalculateVectors(doc.crossSection, doc.panorama)); }

  CurveTestDocument doc;
  CAttitude attitude = AxialAttitude();
  plat::MsvcRand random{7};
  CCurveData curve;
};

// A U-shaped arch in millimetres, drawn from smaller to larger x.
const std::vector<V> kArch = {{20, 60, 25}, {28, 35, 25}, {50, 22, 25}, {72, 35, 25}, {80, 60, 25}};

TEST_F(CurveFixture, CrossSectionsLieAtTheIntervalAlongTheCurve) {
  // A straight curve whose sampled length is 100.3 mm (the 1001-term rule gives 0.9999995 of it).
  const double length = 100.3 / 0.9999995;
  // With the interval of 2 mm, 100.3 / 2 leaves room for 50 sections. They start one interval into
  // the curve, not on its first point: k = 0 lies at 2 mm and k = 49 at 100 mm, 0.3 mm before the
  // end.
  curve.AddPoint({10, 50, 25});
  curve.AddPoint({10 + length, 50, 25});
  Calculate();
  EXPECT_NEAR(curve.GetPanoramaWidthMM(0), 100.3, 1e-9);
  ASSERT_EQ(curve.GetCrossSectionCount(), 50);
  for (int k = 0; k < 50; ++k) {
    const C3DSlicePlane& plane = curve.m_arrCrossSections[static_cast<std::size_t>(k)];
    // Plane centres are in voxels and control points in millimetres, hence the factor 0.25; the 10
    // removes the start of the curve. For k = 0 the centre is near voxel 48, which is 12 mm, or 2
    // mm along the curve.
    EXPECT_NEAR(plane.vectCenter.x * 0.25 - 10, 2.0 * (k + 1), 2e-3) << k;
    EXPECT_NEAR((plane.vectNormal - V(1, 0, 0)).Length(), 0.0, 1e-12) << k;
    EXPECT_EQ(plane.iBinning, 2);
    EXPECT_EQ(plane.fMMPerVoxel, 0.25);
  }
  // The three expected label intervals agree with 10 mm divided by the section interval and
  // rounded up: 10 / 2 = 5, 10 / 3 gives 4, and 10 / 0.5 = 20.
  EXPECT_EQ(curve.m_iLabelInterval, 5);
  const struct {
    double interval;
    int label;
  } kLabels[] = {{3.0, 4}, {0.5, 20}};
  for (const auto& c : kLabels) {
    doc.crossSection.SetInterval(c.interval);
    Calculate();
    EXPECT_EQ(curve.m_iLabelInterval, c.label) << c.interval;
  }
}

// A strip is a pair of left edge and width in pixels. Each must begin where the one before ends,
// so the assembled panorama has neither gaps nor overlaps, and each must be at least one pixel
// wide.
TEST_F(CurveFixture, PanoramaStripsTouchAndCoverTheCurve) {
  for (const V& p : kArch) curve.AddPoint(p);
  Calculate();
  const auto& strips = curve.m_vecPanoramaStrips;
  const auto& planes = curve.m_vecPanoramaPlanes[0];
  ASSERT_GT(strips.size(), 10u);
  ASSERT_EQ(planes.size(), strips.size());
  EXPECT_EQ(strips.front().first, 0);
  double widthVx = 0;
  for (std::size_t i = 0; i < strips.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(strips[i].first, strips[i - 1].first + strips[i - 1].second) << i;
    }
    EXPECT_GT(strips[i].second, 0) << i;
    EXPECT_EQ(strips[i].second, planes[i].iWidthPx);
    EXPECT_NEAR(planes[i].vectNormal.Length(), 1.0, 1e-12) << i;
    // A normal without a z part means that the strip's plane stands upright on the axial plane in
    // which the arch was drawn.
    EXPECT_NEAR(planes[i].vectNormal.z, 0.0, 1e-12) << i;
    widthVx += planes[i].fWidthVx;
  }
  const double total = curve.GetPanoramaWidthVx(0);
  // The two factors of 0.25 cancel here, and the cast cuts off the fraction: a total of 587.9
  // would end the last strip at pixel 587. The unrounded widths summed above may differ from the
  // total by up to one voxel.
  EXPECT_EQ(strips.back().first + strips.back().second, static_cast<int>(total * 0.25 / 0.25));
  EXPECT_NEAR(widthVx, total, 1.0);
}

// The panorama strips, the widths and the cross-section markers are logged on the viewer's channel,
// numbers in the C locale.
TEST_F(CurveFixture, PlanesAndMarkersAreLogged) {
  // The channel belongs to the whole process. It is opened in a temporary directory just when no
  // earlier test has done so; otherwise the existing file is used.
  if (CSmartLog_::GetLogChannelId("Orvella") < 0)
    CSmartLog_::GetiLogFileAccessKey(orvtest::W(orvtest::MakeTempDir("curvelog") / "Orvella.log"), "Orvella", L"",
                                     false, true, false);
  const std::string logPath = orvtest::Narrow(CSmartLog_::GetFilePath(CSmartLog_::GetLogChannelId("Orvella")));
  // Remembers the length of the log, so that the search below covers the text added from here on
  // and not lines left by other tests.
  const std::size_t start = orvtest::ReadFile(logPath).size();
  CCurveData logged(0.5, &doc, SLNR_CURVE_ID);
  logged.SetAttitude(&attitude);
  logged.SetRandomSource(&random);
  logged.AddPoint({10, 50, 25});
  logged.AddPoint({30, 50, 25});
  C3DSlicePlane axial;
  axial.vectNormal = {0, 0, 1};
  axial.vectVertical = {0, 1, 0};
  logged.UpdateXSections(axial, TRUE);
  logged.UpdateXSections(axial, FALSE);
  logged.GetPanoramaWidthVx(0);
  const std::string text = orvtest::ReadFile(logPath).substr(start);
  const int n = logged.GetCrossSectionCount();
  ASSERT_GT(n, 0);
  const auto& strip = logged.m_vecPanoramaStrips.front();
  const XSecMarker& m = logged.m_vecXSecDrawingPoints.front();
  // Tagged lines carry their tag in the line's id column, the text after it.
  const std::pair<const char*, std::string> lines[] = {
      {"LjHo", "dmmVoxelSize = 0.250000 mm"},
      {"EcaW", "iPlaneCount = "},
      {"e1sU", "dmmLeft = 0.000, dmmRight = "},
      {"tZwR", plat::FormatText("(Left, Width) = %d, %d", strip.first, strip.second)},
      {"kCdb", "CCurveData::GetPanoramaWidthVx(iIndex = 0)"},
      {"l3vl", "fLength = "},
      {"G3wU", "Length = "},
      {"dktt", plat::FormatText("GetCrossSectionCount() = %d", n)},
      {"vmUp", plat::FormatText("nCount = %d", n)},
      {"", plat::FormatText("(%f, %f) => (%f, %f)", double(m.fX0), double(m.fY0), double(m.fX1), double(m.fY1))}};
  // Text and tag are looked up separately because they stand in different columns. The last entry
  // has an empty tag, which find reports as present in any text, so for that entry the marker text
  // alone counts.
  for (const auto& [id, line] : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find(id), std::string::npos) << id;
  }
  // The markers after each update ("2"); before it ("1") the list is still empty.
  std::size_t count = 0;
  // Restarting one character after the last hit keeps it from being counted twice. Two updates
  // with n markers each must give 2n lines, so 9 sections would give 18.
  for (std::size_t at = text.find(" => ("); at != std::string::npos; at = text.find(" => (", at + 1)) ++count;
  EXPECT_EQ(count, 2u * static_cast<std::size_t>(n));
}

TEST_F(CurveFixture, CurveDrawnTowardsSmallerXIsReversed) {
  // Adds the points from x = 80 down to x = 20. The order flag stays at -1, undetermined, until
  // the calculation turns the list round.
  for (auto it = kArch.rbegin(); it != kArch.rend(); ++it) curve.AddPoint(*it);
  EXPECT_EQ(curve.m_iCrossSectionOrderReversed, -1);
  Calculate();
  EXPECT_EQ(curve.m_iCrossSectionOrderReversed, 1);
  EXPECT_EQ(curve.m_arrControlPoints.front(), kArch.front());
  // Sections are counted from the new end: the point drawn first.
  const V first = curve.m_arrCrossSections.front().vectCenter * 0.25;
  // The 2 mm are measured along the curve, while the check takes the straight distance, which is
  // slightly shorter on a bend; the tolerance of 0.05 covers that.
  EXPECT_NEAR((first - kArch.back()).Length(), 2.0, 0.05);
  // A second reversal flips the order back.
  std::reverse(curve.m_arrControlPoints.begin(), curve.m_arrControlPoints.end());
  Calculate();
  EXPECT_EQ(curve.m_iCrossSectionOrderReversed, 0);
}

// The line position is a distance along the curve, not an x coordinate. Section k lies at 2 * (k +
// 1) mm, so k = 24 is exactly at 50 mm and keeps its normal, while k = 25 at 52 mm is the first to
// turn. Planes and drawn markers must agree on this.
TEST_F(CurveFixture, SectionsBeyondTheMidSagittalLineTurn) {
  curve.AddPoint({10, 50, 25});
  curve.AddPoint({110, 50, 25});
  curve.m_dmmMidSagittalLinePos = 50;
  Calculate();
  // The curve is 100 mm long, but its sampled length is about 99.99995 mm. Divided by 2 mm that is
  // just under 50, so 49 sections fit.
  ASSERT_EQ(curve.GetCrossSectionCount(), 49);
  std::vector<XSecMarker> markers;
  C3DSlicePlane axial;
  axial.vectNormal = {0, 0, 1};
  axial.vectVertical = {0, 1, 0};
  curve.GetXSecDrawingPoints(axial, markers, doc.crossSection);
  ASSERT_EQ(markers.size(), 49u);
  for (int k = 0; k < 49; ++k) {
    const C3DSlicePlane plane = curve.GetCrossSectionPlane(k, doc.crossSection);
    const bool turned = k >= 25;
    EXPECT_EQ(plane.vectNormal.x, turned ? -1.0 : 1.0) << k;
    EXPECT_EQ(markers[static_cast<std::size_t>(k)].bReversed, turned ? TRUE : FALSE) << k;
    EXPECT_TRUE(plane.bHighResolution);
  }
  // Without a line every section turns.
  curve.m_dmmMidSagittalLinePos = -1;
  for (int k : {0, 24, 48}) EXPECT_EQ(curve.GetCrossSectionPlane(k, doc.crossSection).vectNormal.x, -1.0) << k;
  // The index 49 equals the count and is out of range; the result is a default plane.
  EXPECT_EQ(curve.GetCrossSectionPlane(49, doc.crossSection).vectNormal, C3DSlicePlane().vectNormal);
}

TEST_F(CurveFixture, SectionAtTheCurvesEndHasAUnitNormal) {
  for (const V& p : kArch) curve.AddPoint(p);
  Calculate();
  // Intervals around a 25th of the length in voxels: some put the last section on the end.
  CCardinalSpline3D lifted;
  // A second spline through the same points, scaled to voxels, supplies the length from which the
  // critical interval is worked out.
  for (const V& p : kArch) lifted.m_vecv3ddControlPoints.push_back(p / 0.25);
  lifted.Calculate(0.1, 0.5);
  double interval = lifted.GetLength() * 0.25 / 25;
  bool atEnd = false;
  // Moves the interval down by the smallest step a double allows, up to eight values. Rounding
  // decides whether 24 or 25 sections fit, so trying neighbouring values is what brings up the end
  // case.
  for (int step = 0; step < 8; ++step, interval = std::nextafter(interval, 0.0)) {
    doc.crossSection.SetInterval(interval);
    Calculate();
    for (const C3DSlicePlane& plane : curve.m_arrCrossSections) {
      // Normalising a vector of zero length would give values that are not finite; this catches
      // them before the length is compared.
      ASSERT_TRUE(std::isfinite(plane.vectNormal.x) && std::isfinite(plane.vectCenter.x));
      EXPECT_NEAR(plane.vectNormal.Length(), 1.0, 1e-12);
    }
    if (curve.GetCrossSectionCount() == 25) {
      atEnd = true;
      EXPECT_NEAR((curve.m_arrCrossSections.back().vectCenter - kArch.back() / 0.25).Length(), 0.0, 1e-3);
      // The arch ends going from (72, 35) to (80, 60), so a normal along the curve must point
      // mostly towards larger y there.
      EXPECT_GT(curve.m_arrCrossSections.back().vectNormal.Dot(V(0, 1, 0)), 0.5);
    }
  }
  // Without this check the test could pass although no interval had put a section on the end
  // point.
  EXPECT_TRUE(atEnd);
}

TEST_F(CurveFixture, PseudoPanoramaAvoidsTheVertical) {
  for (const V& p : kArch) curve.AddPoint(p);
  Calculate();
  curve.BuildPseudoPanorama(1.0, 8.0);
  const C3DSlicePlane& plane = curve.m_planePseudoPanorama;
  EXPECT_EQ(plane.szUID, L"PseudoPanorama");
  // The centre is half the volume size in voxels. The z part of the normal is compared exactly
  // with 0, so the plane must stand upright without any rounding error.
  EXPECT_EQ(plane.vectCenter, V(200, 200, 100));
  EXPECT_NEAR(plane.vectNormal.Length(), 1.0, 1e-12);
  EXPECT_EQ(plane.vectNormal.z, 0.0);
  EXPECT_TRUE(plane.b2DMode);
  // Built once: a second call keeps the plane.
  const V normal = plane.vectNormal;
  // Different arguments are passed so that a rebuilt plane could show itself by another normal.
  curve.BuildPseudoPanorama(2.0, 1.0);
  EXPECT_EQ(curve.m_planePseudoPanorama.vectNormal, normal);
}

// The XML element: written, read and written again gives the same bytes.
TEST_F(CurveFixture, XmlRoundTripsByteForByte) {
  for (const V& p : kArch) curve.AddPoint(p);
  curve.m_dmmMidSagittalLinePos = 40.5;
  Calculate();
  curve.BuildPseudoPanorama(1.0, 8.0);
  // Set after the calculation to values that the second curve must take from the element, or else
  // the texts below would differ.
  curve.m_bCrossSectionNormalReversed = TRUE;
  curve.m_iCrossSectionNum = 7;
  const std::wstring text = curve.WriteXML(TRUE);
  CCurveData read(0.5, &doc, SLNR_CURVE_ID);
  read.SetAttitude(&attitude);
  read.ReadXML(text, 9, 0.0, doc.crossSection, doc.panorama, FALSE);
  EXPECT_EQ(read.WriteXML(TRUE), text);
  EXPECT_EQ(read.m_arrControlPoints, curve.m_arrControlPoints);
  // Reading calculates by itself: no call of Calculate is made for this curve, yet its sections
  // must be there.
  EXPECT_TRUE(read.m_bCalculated);
  EXPECT_EQ(read.GetCrossSectionCount(), curve.GetCrossSectionCount());

  // Stands after the round trip, whose checks need no outside program. What follows lets an
  // independent parser confirm that the element is well formed and holds the five points.
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const auto file = orvtest::MakeTempDir("curve") / "curve.xml";
  std::ofstream(file, std::ios::binary) << orvtest::Narrow(text);
  std::string out;
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/CARDINAL_SPLINE/SPLINE_POINTS/Vector)' " + orvtest::Quote(file), &out), 0);
  // Cuts the trailing blanks and line ends from the program's output. If nothing else is in it,
  // the search result plus 1 wraps to 0 and the comparison fails with an empty string.
  EXPECT_EQ(out.substr(0, out.find_last_not_of(" \n") + 1), "5");
}

TEST_F(CurveFixture, XmlFlagsAndShortElements) {
  for (const V& p : kArch) curve.AddPoint(p);
  Calculate();
  // A negative position writes the line hidden; the undetermined order writes FALSE and reads 0.
  curve.m_dmmMidSagittalLinePos = -1;
  curve.m_iCrossSectionOrderReversed = -1;
  const std::wstring text = curve.WriteXML(TRUE);
  EXPECT_NE(text.find(L"<bShowMidSagittalLine>FALSE</bShowMidSagittalLine>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<bCrossSectionOrderReversed>FALSE</bCrossSectionOrderReversed>"), std::wstring::npos);
  CCurveData read(0.5, &doc, SLNR_CURVE_ID);
  read.SetAttitude(&attitude);
  read.ReadXML(text, 9, 0.0, doc.crossSection, doc.panorama, FALSE);
  EXPECT_EQ(read.m_iCrossSectionOrderReversed, 0);

  // The short form holds the key and the accuracy only, and reading it changes nothing.
  const std::wstring shortText = curve.WriteXML(FALSE);
  EXPECT_EQ(shortText.find(L"SPLINE_POINTS"), std::wstring::npos);
  EXPECT_NE(shortText.find(L"uid=\"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2\""), std::wstring::npos);
  EXPECT_NE(shortText.find(L"<fAccuracy>0.5</fAccuracy>"), std::wstring::npos);
  const std::wstring before = read.WriteXML(TRUE);
  read.ReadXML(shortText, 9, 0.0, doc.crossSection, doc.panorama, FALSE);
  EXPECT_EQ(read.WriteXML(TRUE), before);

  const struct {
    const wchar_t* divide;
    // Values below 1 become 1, and the even 4 goes up to the odd 5, while the odd 9 stays.
    int expected;
  } kDivides[] = {{L"0", 1}, {L"-5", 1}, {L"4", 5}, {L"9", 9}};
  for (const auto& c : kDivides) {
    const std::wstring element = L"<CARDINAL_SPLINE uid=\"k\"><fAccuracy>0.5</fAccuracy><SPLINE_POINTS><Vector>1,2,3</Vector>"
                                 L"</SPLINE_POINTS><iCrossSectionDivide>" + std::wstring(c.divide) +
                                 L"</iCrossSectionDivide></CARDINAL_SPLINE>";
    read.ReadXML(element, 9, 0.0, doc.crossSection, doc.panorama, FALSE);
    EXPECT_EQ(read.m_iCrossSectionNum, c.expected) << c.divide;
  }
}

// Version 1 keeps its numbers in value attributes, version 4 in the element text. Read as version
// 4, a vector with an attribute alone gives zeros. Missing components are 0 and a fourth one is
// dropped.
TEST_F(CurveFixture, XmlVersionsReadTheirPoints) {
  const struct {
    int version;
    const wchar_t* vector;
    V expected;
  } kCases[] = {
      {1, L"<Vector value=\"1.5,2.5,3.5\"/>", {1.5, 2.5, 3.5}},
      {4, L"<Vector value=\"1.5,2.5,3.5\"/>", {0, 0, 0}},
      {4, L"<Vector>12.5</Vector>", {12.5, 0, 0}},
      {4, L"<Vector>1,2,3,4</Vector>", {1, 2, 3}},
  };
  for (const auto& c : kCases) {
    // The accuracy carries both forms with different numbers, so the result shows which one was
    // read: 0.25 from the attribute, 0.75 from the text.
    const std::wstring element = L"<CARDINAL_SPLINE uid=\"k\"><fAccuracy value=\"0.25\">0.75</fAccuracy><SPLINE_POINTS>" +
                                 std::wstring(c.vector) + L"</SPLINE_POINTS></CARDINAL_SPLINE>";
    curve.ReadXML(element, c.version, 0.0, doc.crossSection, doc.panorama, FALSE);
    // The same curve is read again for each case, so a size of 1 also shows that reading replaces
    // the points and does not append to them.
    ASSERT_EQ(curve.m_arrControlPoints.size(), 1u);
    EXPECT_EQ(curve.m_arrControlPoints[0], c.expected) << c.version;
    EXPECT_EQ(curve.m_fAccuracy, c.version == 1 ? 0.25 : 0.75);
  }
}

// Version 3 and older: points turned about the volume's z axis through its centre, against scipy.
TEST_F(CurveFixture, OldVersionsTurnAboutTheVolumeCentre) {
  const std::vector<V> points = {{10, 20, 5}, {55.5, -3.25, 7}, {80, 40, 9}};
  const double angle = 0.6108652381980153;  // 35 degrees
  std::wstring element = L"<CARDINAL_SPLINE uid=\"k\"><fAccuracy>0.5</fAccuracy><SPLINE_POINTS>";
  for (const V& p : points) element += L"<Vector>" + FormatVectorText(p) + L"</Vector>";
  element += L"</SPLINE_POINTS></CARDINAL_SPLINE>";
  curve.ReadXML(element, 3, angle, doc.crossSection, doc.panorama, FALSE);
  ASSERT_EQ(curve.m_arrControlPoints.size(), points.size());

  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  // The centre is that of the test volume in millimetres: 200, 200, 100 voxels times 0.25. Numbers
  // are printed with 17 significant digits, enough for a double to come back unchanged.
  std::string script = "import numpy as np\nfrom scipy.spatial.transform import Rotation\n"
                       "c = np.array([50.0, 50.0, 25.0])\n"
                       "r = Rotation.from_euler('z', " + plat::FormatText("%.17g", angle) + ")\n";
  script += "p = np.array([";
  for (const V& p : points) script += plat::FormatText("[%.17g,%.17g,%.17g],", p.x, p.y, p.z);
  script += "])\nfor q in r.apply(p - c) + c: print('%.17g %.17g %.17g' % tuple(q))\n";
  const auto file = orvtest::MakeTempDir("rot") / "rot.py";
  std::ofstream(file) << script;
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(file), &out), 0) << out;
  std::istringstream lines(out);
  for (const V& got : curve.m_arrControlPoints) {
    std::string x, y, z;
    lines >> x >> y >> z;
    EXPECT_NEAR(got.x, plat::ParseDouble(x), 1e-12);
    EXPECT_NEAR(got.y, plat::ParseDouble(y), 1e-12);
    // A turn about the z axis leaves z alone, so it is compared exactly, while x and y get a
    // tolerance for the two ways of calculating.
    EXPECT_EQ(got.z, plat::ParseDouble(z));
  }
}

// A view that records the update messages it gets.
class CurveTestView : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(lParam);
    return 0;
  }
  std::vector<LPARAM> hints;
};

TEST_F(CurveFixture, SelectionNotifiesRegisteredViewsButTheSender) {
  CurveTestView a, b;
  curve.RegisterView(&a);
  curve.RegisterView(&b);
  // Registering the same view again must not double its messages; the lists of a and b are
  // compared for this below.
  curve.RegisterView(&a);
  curve.SelectCrossSection(3, TRUE);
  curve.SelectCrossSection(3, TRUE);  // already selected: nothing sent
  curve.SelectCrossSection(-1, TRUE);
  EXPECT_EQ(a.hints, std::vector<LPARAM>{0x2007});
  curve.SetCurrentCrossSection(2, TRUE);  // no current section before
  curve.SetCurrentCrossSection(4, TRUE);
  // Clearing the current section returns the index that was current before. The three calls
  // together add four messages.
  EXPECT_EQ(curve.SetCurrentCrossSection(-1, TRUE), 4);
  EXPECT_EQ(a.hints, (std::vector<LPARAM>{0x2007, 0x5007, 0x1007, 0x5007, 0x1007}));
  EXPECT_EQ(b.hints, a.hints);
  // The first argument names the sender, which is left out: a stays at five messages and b gets
  // the new one. With nullptr, as further down, no view is excluded.
  curve.NotifyViews(&a, 0x81, WPARAM(0));
  EXPECT_EQ(a.hints.size(), 5u);
  EXPECT_EQ(b.hints.back(), 0x81);
  curve.DeselectCrossSection(9, TRUE);  // not selected: nothing
  curve.DeselectCrossSection(3, TRUE);
  EXPECT_EQ(a.hints.back(), 0x2007);
  curve.UnregisterView(&b);
  curve.NotifyViews(nullptr, 0x4, WPARAM(0));
  EXPECT_NE(b.hints.back(), 0x4);

  // Unsorted and with 7 given twice. The selection is an ordered set, 1, 3, 5, 7, 9, so a buffer
  // of three receives the smallest three. With an empty selection the getter returns FALSE.
  const int indexes[] = {9, 1, 7, 3, 5, 7};
  curve.SetSelectedCrossSections(indexes, 6, FALSE);
  int out[3] = {-1, -1, -1};
  ASSERT_TRUE(curve.GetSelectedCrossSections(out, 3));
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 3, 5}));
  curve.SetSelectedCrossSections(nullptr, 0, FALSE);
  EXPECT_FALSE(curve.GetSelectedCrossSections(out, 3));
}

// Sets the fields to values unlike those of a new curve, so that a copied field can be told from
// one left alone: a section number of 9 would show up in the copy, which must keep its 3. A member
// added to the assignment needs a row in the table here.
TEST_F(CurveFixture, AssignmentCopiesItsListOnly) {
  for (const V& p : kArch) curve.AddPoint(p);
  Calculate();
  CurveTestView view;
  curve.RegisterView(&view);
  curve.m_bLockMidSagittalLine = TRUE;
  curve.m_bMidSagittalLineEnabled = FALSE;
  curve.m_iCrossSectionNum = 9;
  curve.m_iCrossSectionCoveragePercent = 40;
  curve.m_iCrossSectionVersion = 2;
  curve.m_bPanoramaDrivenUpdate = TRUE;
  curve.m_bMainArch = TRUE;
  curve.m_iOpacity = 33;
  curve.m_iSplinePointSize = 8;
  curve.m_crCurrentCrossSection = 0x123456;
  curve.m_iLabelInterval = 6;
  curve.m_dmmMidSagittalLinePos = 12.5;
  curve.m_setSelectedCrossSections = {1, 2};
  CCurveData copy;
  // The target is constructed first and assigned afterwards, so this runs the assignment operator
  // and not the copy constructor.
  copy = curve;
  const struct {
    const char* field;
    bool copied, equal;
  } kFields[] = {
      {"control points", true, copy.m_arrControlPoints == curve.m_arrControlPoints},
      {"cross-sections", true, copy.GetCrossSectionCount() == curve.GetCrossSectionCount()},
      {"strips", true, copy.m_vecPanoramaStrips == curve.m_vecPanoramaStrips},
      {"key", true, copy.uid == curve.uid},
      {"accuracy", true, copy.m_fAccuracy == 0.5},
      {"attitude", true, copy.m_pAttitude == &attitude},
      {"document", true, copy.GetDocument() == &doc},
      {"selection", true, copy.m_setSelectedCrossSections == curve.m_setSelectedCrossSections},
      {"main arch", true, copy.m_bMainArch == TRUE},
      {"opacity", true, copy.m_iOpacity == 33},
      {"point size", true, copy.m_iSplinePointSize == 8},
      {"current colour", true, copy.m_crCurrentCrossSection == 0x123456},
      {"label interval", true, copy.m_iLabelInterval == 6},
      {"mid-sagittal position", true, copy.m_dmmMidSagittalLinePos == 12.5},
      {"calculated", true, copy.m_bCalculated == TRUE},
      {"views", false, copy.m_listViews.empty()},
      {"lock", false, copy.m_bLockMidSagittalLine == FALSE},
      {"line enabled", false, copy.m_bMidSagittalLineEnabled == TRUE},
      {"section number", false, copy.m_iCrossSectionNum == 3},
      {"coverage", false, copy.m_iCrossSectionCoveragePercent == 100},
      {"version", false, copy.m_iCrossSectionVersion == 1},
      {"calculation uid", false, copy.m_strCalculationUID.empty()},
      {"panorama-driven", false, copy.m_bPanoramaDrivenUpdate == FALSE},
  };
  // The copied flag just words the failure message; the comparison has been made in the table.
  for (const auto& f : kFields) EXPECT_TRUE(f.equal) << f.field << (f.copied ? " copied" : " left");
  copy = copy;
  EXPECT_EQ(copy.m_arrControlPoints, curve.m_arrControlPoints);

  // The collection keeps curves by value under the curve keys and resets them.
  CSplineCollectionT<CCurveData, CCmdTarget> curves;
  curves[SLNR_CURVE_ID] = curve;
  CCurveData* pStored = curves.FindByName(SLNR_CURVE_ID);
  ASSERT_NE(pStored, nullptr);
  // Removal resets the stored curve in place and does not destroy it, which is why the pointer
  // fetched before can still be read.
  curves.RemoveByName(SLNR_CURVE_ID, FALSE);
  EXPECT_EQ(pStored->GetPointCount(), 0);
  EXPECT_FALSE(pStored->m_bCalculated);
  EXPECT_EQ(pStored->m_fAccuracy, 0.5);
}

TEST_F(CurveFixture, RegistryCoverageIsClamped) {
  // Directs the registry to a new temporary directory while the test runs, so it starts without
  // stored values.
  const orvtest::ScopedEnv registry("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str());
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\Spline\\SLNR";
  // After saving and loading, 250 comes back as 100 and -3 as 0, while 55 is inside the range and
  // unchanged.
  for (const auto& [stored, loaded] : {std::pair{250, 100}, std::pair{-3, 0}, std::pair{55, 55}}) {
    curve.m_iCrossSectionCoveragePercent = stored;
    curve.SaveSettings(HKEY_CURRENT_USER, key);
    CCurveData other(0.5, &doc, SLNR_CURVE_ID);
    other.LoadSettings(HKEY_CURRENT_USER, key);
    EXPECT_EQ(other.m_iCrossSectionCoveragePercent, loaded) << stored;
  }
  curve.m_iOpacity = 17;
  curve.SaveSettings(HKEY_CURRENT_USER, key);
  CCurveData other(0.5, &doc, SLNR_CURVE_ID);
  // A missing key leaves the opacity at its default of 104, although 17 is stored one level above.
  other.LoadSettings(HKEY_CURRENT_USER, key + L"\\Missing");
  EXPECT_EQ(other.m_iOpacity, 104);
  other.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(other.m_iOpacity, 17);
}

TEST(CurveScreen, PercentToAlphaAndLabelPlacement) {
  const struct {
    double percent;
    int alpha;
  } kAlphas[] = {{0, 0}, {40, 102}, {41, 105}, {100, 255}, {120, 255}, {-5, 0}};
  for (const auto& c : kAlphas) EXPECT_EQ(PercentToAlpha(c.percent), c.alpha) << c.percent;

  orvtest::QtApplication<QGuiApplication>();
  QFont font;
  font.setPixelSize(14);
  const QPointF a(100, 100);
  // Screen y grows downwards. With B straight below A the label sits above A, centred on it, on
  // the side away from the line.
  const QRectF below = PlaceLabelRect(L"12", a, QPointF(100, 160), font);
  EXPECT_NEAR(below.center().x(), a.x(), 1.0);
  EXPECT_NEAR(below.bottom(), a.y(), 1.0);
  // B to the right: the label ends at A on the left, centred on the line.
  const QRectF right = PlaceLabelRect(L"12", a, QPointF(160, 100), font);
  EXPECT_NEAR(right.right(), a.x(), 2.0);  // offsets are whole half-widths
  EXPECT_NEAR(right.center().y(), a.y(), 1.0);
  // A steep line down to the right: the label lies up and to the left of A.
  const QRectF diagonal = PlaceLabelRect(L"12", a, QPointF(130, 160), font);
  EXPECT_LT(diagonal.center().x(), a.x());
  EXPECT_LT(diagonal.center().y(), a.y());
}

TEST(CurveScreen, HitRegionFollowsTheSampledCurve) {
  orvtest::QtApplication<QGuiApplication>();
  CCurveData curve(0.5, nullptr, SLNR_CURVE_ID);
  // One control point is enough to make the curve count as not empty; the shape comes from the
  // screen points passed in.
  curve.AddPoint({0, 0, 0});
  const std::vector<POINT> points = {{10, 100}, {60, 40}, {120, 20}, {180, 40}, {230, 100}};
  const std::vector<QPointF> polyline = curve.BuildScreenPolyline(points);
  ASSERT_GT(polyline.size(), points.size());
  EXPECT_EQ(polyline.front(), QPointF(10, 100));
  EXPECT_EQ(polyline.back(), QPointF(230, 100));
  QRegion region;
  curve.BuildHitRegion(points, nullptr, region, 6);
  for (const QPointF& p : polyline) EXPECT_TRUE(region.contains(p.toPoint())) << p.x() << "," << p.y();
  // The region is a band round the line, not the area under the arch. At x = 120 the curve passes
  // y = 20: a point 40 pixels below or 8 above is outside, one 2 pixels below is inside.
  EXPECT_FALSE(region.contains(QPoint(120, 60)));
  EXPECT_FALSE(region.contains(QPoint(120, 12)));
  EXPECT_TRUE(region.contains(QPoint(120, 22)));
  CCurveData empty;
  QRegion untouched(0, 0, 5, 5);
  // A curve without control points must leave the caller's region as it was and not clear it.
  empty.BuildHitRegion(points, nullptr, untouched, 6);
  EXPECT_EQ(untouched, QRegion(0, 0, 5, 5));
}

}  // namespace
