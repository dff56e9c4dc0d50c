// The cross-section image window: its index, the caption and selection frame (golden picture), the
// notifications to the view on presses, releases and Alt drags, and the cross-section measurements
// of a viewing state against scipy's rotation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/windows/CSBitmapWnd.h"

namespace csbitmapwnd_test {

// SetUp calls this ahead of everything else, because Qt needs the application object before a
// widget is created.
QApplication& App() { return orvtest::QtApplication<QApplication>(); }

// A w x h grey image on a plane of 0.5 mm voxels.
void FillImage(CBitmapWnd& wnd, int w, int h) {
  // The bounds are inclusive. The stored values form a ramp, x + y, separate from the flat grey
  // that is written to the display image below.
  CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) raw(x, y) = static_cast<unsigned short>(x + y);
  C3DSlicePlane plane;
  plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.5;
  plane.bHighResolution = FALSE;
  // With the normal along y and the vertical along z the image stands upright in the volume, at y
  // = 10.
  plane.vectNormal = C3DVectorD(0, 1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
  plane.vectCenter = C3DVectorD(w / 2.0, 10, h / 2.0);
  wnd.AddRawImage(plane, raw, nullptr);
  wnd.m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  // The display pixels are written directly as one grey, so the green and cyan pixels counted in
  // the caption test cannot come from the image.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) wnd.m_a2dRGBImage(x, y) = RGBQUAD{50, 50, 50, 0};
  // Height over width: 60 x 80 gives 1.333.
  wnd.m_dAspectRatio = static_cast<double>(h) / w;
}

// A parent that records the messages its cross-section windows send and post.
// A pending object that says whether it is being dragged.
class CTrackingProbe : public C3DObjectBase {
 public:
  explicit CTrackingProbe(BOOL bTracking) : m_bTracking(bTracking) {}
  // Answers with the value given at construction, so a test can choose either state without
  // performing a real drag.
  BOOL IsTracking() const override { return m_bTracking; }

 private:
  BOOL m_bTracking;
};

// Keeps the two cross-section messages in order of arrival. A sent message is in the list as soon
// as the child's event returns, a posted one only after processEvents, and the tests use that
// difference to tell them apart.
class CRecordingParent : public CWnd {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_SELECT_XSECTION || message == WMU_DODRAGNDROP) messages.push_back({message, wParam, lParam});
    // Recorded messages still go on to the base class, so recording changes nothing in how the
    // parent handles them.
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<Message> messages;
};

class CSBitmapWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
  }
  // The document is still alive here; it goes with the fixture. The windows are locals of the test
  // bodies and are gone by now, so none outlives the document it points to.
  void TearDown() override { ResetViewerGlobals(); }
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
};

TEST_F(CSBitmapWndTest, IndexComesFromTheDigitsAfterTheLastDot) {
  // The constructor joins the name and the index with a dot, and GetCrossSectionIndex reads the
  // number back from that name.
  CCSBitmapWnd wnd(2012, L"CS", doc.get(), 12);
  EXPECT_EQ(wnd.GetWindowName(), L"CS.12");
  EXPECT_EQ(wnd.GetCrossSectionIndex(), 12);
  EXPECT_EQ(wnd.m_dwFlags, 15u);
  EXPECT_EQ(wnd.m_crRuler, RGB(201, 182, 50));
  const struct {
    const wchar_t* name;
    int index;
  } kCases[] = {{L"CrossSection.0", 0}, {L"a.b.7", 7}, {L"CS", -1}, {L"CS.", -1}, {L"CS.x1", -1}, {L"7.CS", -1}};
  for (const auto& c : kCases) {
    CCSBitmapWnd named(1, L"", doc.get(), 0);
    // Replaces the name the constructor built, so the index has to come from the new text. Digits
    // count only after the last dot: "a.b.7" gives 7, while "7.CS", a missing dot, an empty ending
    // or a letter after the dot give -1.
    named.m_strWindowName = c.name;
    EXPECT_EQ(named.GetCrossSectionIndex(), c.index) << plat::ToUtf8(c.name);
  }
}

// "13" in the top right corner in the current colour; the saved picture has neither caption nor
// selection colour unless asked. ORVELLA_WRITE_GOLDEN=1 rewrites the golden picture.
TEST_F(CSBitmapWndTest, CaptionAndSelectionFrameMatchTheGoldenPicture) {
  // The index counts from zero and the caption from one, so window 12 shows "13".
  CCSBitmapWnd wnd(2012, L"CS", doc.get(), 12);
  FillImage(wnd, 60, 80);
  wnd.m_iRulerPosition = 1;
  // The first flag marks the current window, drawn in green. The second, set alone further down,
  // gives cyan and a selection state of 2.
  wnd.SetSelectionState(TRUE, FALSE, FALSE);
  QImage picture(100, 120, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is counted or compared.
  picture.fill(Qt::black);
  CDC dc(&picture);
  // One layout serves both Draw calls, as they use the same 100 x 120 area.
  wnd.LayoutImage(100, 120, TRUE);
  wnd.Draw(&dc, CRect(0, 0, 100, 120));
  // Counts the pixels of one colour from column x0 to the right edge. The mask removes the top
  // byte, so alpha plays no part in the match.
  auto countColour = [](const QImage& image, QRgb colour, int x0) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = x0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  // Starting at column 70 limits the count to the right 30 columns, where the caption stands.
  EXPECT_GT(countColour(picture, qRgb(0, 255, 0), 70), 10) << "the caption is drawn in the current colour";
  wnd.SetSelectionState(FALSE, TRUE, FALSE);
  QImage selected(100, 120, QImage::Format_RGB32);
  selected.fill(Qt::black);
  CDC selectedDC(&selected);
  wnd.Draw(&selectedDC, CRect(0, 0, 100, 120));
  EXPECT_GT(countColour(selected, qRgb(0, 255, 255), 0), 10);
  EXPECT_EQ(countColour(selected, qRgb(0, 255, 0), 0), 0);
  // Drawing the selection must leave the window's ruler colour as the constructor set it, or later
  // drawings would keep the selection colour.
  EXPECT_EQ(wnd.m_crRuler, RGB(201, 182, 50)) << "the frame colour is restored";
  const QImage saved = wnd.RenderToBitmap(CRect(0, 0, 100, 120), FALSE);
  EXPECT_EQ(countColour(saved, qRgb(0, 255, 255), 0), 0);
  // Rendering without the selection colour must not change the window itself: its state and its
  // caption flag read as before.
  EXPECT_EQ(wnd.GetSelectionState(), 2);
  EXPECT_TRUE(wnd.m_bShowIndexCaption);

  // The colour counts need no outside program, so they come before this requirement.
  ORVTEST_REQUIRE_PROGRAM("compare");
  const std::filesystem::path out = orvtest::MakeTempDir("caption");
  const std::filesystem::path ours = out / "cs_caption_13.png";
  const std::filesystem::path golden = std::filesystem::path(ORVELLA_TEST_DATA) / "cs_caption_13.png";
  ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ours.string()), "PNG"));
  // The golden picture is rewritten before the comparison, which then reads the new file.
  if (std::getenv("ORVELLA_WRITE_GOLDEN"))
    picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(golden.string()), "PNG");
  std::string metric;
  // The AE metric is the number of pixels that differ by more than the fuzz. ImageMagick prints it
  // on the error stream, hence the redirection, and "null:" throws the difference image away.
  const int rc = orvtest::RunCommand(
      "compare -metric AE -fuzz 10% " + orvtest::Quote(golden) + " " + orvtest::Quote(ours) + " null: 2>&1", &metric);
  // Exit code 1 just means that the pictures differ, which the limit below may still allow; 2
  // means the comparison itself failed.
  EXPECT_NE(rc, 2) << metric;
  char* end = nullptr;
  const double differing = plat::ParseDouble(metric.c_str(), &end);
  // If parsing stopped at the first character, the output held no number, and the zero it would
  // yield must not pass as a perfect match.
  ASSERT_NE(end, metric.c_str()) << metric;
  // Allows 12 of the 12000 pixels, or 0.1 percent, to differ.
  EXPECT_LE(differing, 12) << metric;
}

TEST_F(CSBitmapWndTest, PressesReleasesAndAltDragsNotifyTheView) {
  CRecordingParent parent;
  ASSERT_TRUE(parent.Create(nullptr, CRect(0, 0, 200, 200)));
  CCSBitmapWnd wnd(2012, L"CS", doc.get(), 12);
  ASSERT_TRUE(wnd.Create(&parent, CRect(10, 10, 110, 110), 2012));
  QWidget* w = wnd.GetWidget();
  ASSERT_EQ(doc->GetToolMode(), 1);

  // Unselected: the press is sent at once (before the event returns), the release posts nothing.
  QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
  // Checked without running the event loop, which proves that the message was sent and not posted.
  ASSERT_EQ(parent.messages.size(), 1u);
  EXPECT_EQ(parent.messages[0].message, WMU_SELECT_XSECTION);
  EXPECT_EQ(parent.messages[0].wParam, 12u);
  // The key flags travel in lParam: 1 for the left button plus 4 for Shift makes 5.
  EXPECT_EQ(parent.messages[0].lParam, static_cast<LPARAM>(MK_LBUTTON | MK_SHIFT));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, 20));
  // Without this a message posted by the release would still be queued, and the unchanged count
  // would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(parent.messages.size(), 1u);

  // Selected: nothing on the press, the release posts with bit 1.
  parent.messages.clear();
  wnd.SetSelectionState(TRUE, FALSE, TRUE);
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(parent.messages.empty());
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
  EXPECT_TRUE(parent.messages.empty()) << "posted, not sent";
  QCoreApplication::processEvents();
  ASSERT_EQ(parent.messages.size(), 1u);
  EXPECT_EQ(parent.messages[0].wParam, 12u);
  // Two bits are tested separately, so further flags in lParam would not fail the test.
  EXPECT_EQ(parent.messages[0].lParam & 1, 1);
  EXPECT_EQ(parent.messages[0].lParam & MK_CONTROL, static_cast<LPARAM>(MK_CONTROL));

  // Alt + left drag on the selected window posts the screen point; without Alt nothing.
  parent.messages.clear();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 40));
  QTest::mouseMove(w, QPoint(35, 45));
  QCoreApplication::processEvents();
  EXPECT_TRUE(parent.messages.empty());
  // QTest::mouseMove takes no modifier keys, so the general mouseEvent is used to hold Alt during
  // the move.
  QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, Qt::AltModifier, QPoint(37, 48));
  QCoreApplication::processEvents();
  ASSERT_EQ(parent.messages.size(), 1u);
  EXPECT_EQ(parent.messages[0].message, WMU_DODRAGNDROP);
  EXPECT_EQ(parent.messages[0].wParam, 12u);
  const QPoint screen = w->mapToGlobal(QPoint(37, 48));
  // The screen point is packed as x in the low word and y in the high word. Reading each as a
  // signed short keeps negative coordinates: 0xFFFB is -5, not 65531.
  EXPECT_EQ(static_cast<short>(parent.messages[0].lParam & 0xFFFF), screen.x());
  EXPECT_EQ(static_cast<short>((parent.messages[0].lParam >> 16) & 0xFFFF), screen.y());
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(37, 48));
  // A release on the selected window posts a selection message. Delivering it here keeps it from
  // turning up after the next clear and spoiling the counts in the loop.
  QCoreApplication::processEvents();

  // A pending object that is not being dragged does not hold the drag out; one being dragged does.
  for (const BOOL bTracking : {FALSE, TRUE}) {
    SCOPED_TRACE(bTracking);
    parent.messages.clear();
    // The press comes before the probe is set, so the probe can influence only the move and the
    // release.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 40));
    // A plain pointer is enough because the collection takes ownership, and setting a null pending
    // object at the end of the pass deletes the probe.
    auto* pProbe = new CTrackingProbe(bTracking);
    doc->m_annotations.SetPendingObject(pProbe);
    ASSERT_EQ(doc->GetPendingObject(), pProbe);
    QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, Qt::AltModifier, QPoint(37, 48));
    QCoreApplication::processEvents();
    EXPECT_EQ(parent.messages.size(), bTracking ? 0u : 1u);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(37, 48));
    doc->m_annotations.SetPendingObject(nullptr);  // deletes the probe
    QCoreApplication::processEvents();
  }

  // A right press in the select tool posts the key flags.
  parent.messages.clear();
  QTest::mousePress(w, Qt::RightButton, {}, QPoint(30, 40));
  // Unlike the left press on an unselected window, this message is posted, so the queue has to run
  // before the check.
  QCoreApplication::processEvents();
  ASSERT_EQ(parent.messages.size(), 1u);
  EXPECT_EQ(parent.messages[0].message, WMU_SELECT_XSECTION);
  EXPECT_EQ(parent.messages[0].lParam, static_cast<LPARAM>(MK_RBUTTON));
  QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(30, 40));
  wnd.DestroyWindow();
}

// Measurements of cross-section 3 in the data version 1 form (attribute "value") and the later form
// (element text): lines and angles turned about z through the attitude's centre by a + b degrees,
// against scipy's Rotation.
TEST_F(CSBitmapWndTest, CrossSectionMeasurementsAreTurnedAsScipyRotates) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  // At 4 voxels per millimetre the centre (40, 36, 30) below is (10, 9, 7.5) mm, the unit of the
  // points in the state.
  ViewerGlobals().dVoxelsPerMM = 4.0;
  // The two angles add up to the turn: 12.5 + 20 = 32.5 degrees. The point (1, 2, 3) goes to about
  // (6.171, -1.739, 3); its z does not change.
  ViewerGlobals().volume.m_dInitialAngleInDegree = 12.5;
  ViewerGlobals().volume.m_dAntiAliasingAngleInDegree = 20;
  doc->GetAttitude(3).v3dvolumeCenter = C3DVectorD(40, 36, 30);  // centre (10, 9, 7.5) mm
  // The third point is the centre itself and has to stay where it is. The first six fill two
  // angles of three points each, the last two the line.
  const std::vector<C3DVectorD> kPoints = {{1, 2, 3},    {4.5, -2, 7}, {10, 9, 7.5},  {0, 0, 0},
                                           {-3, 5, 1.25}, {8, 8, 8},   {2.5, 3.5, 4.5}, {6, 1, 2}};
  auto vector = [](bool bVersion1, const C3DVectorD& v) {
    // Seventeen significant digits carry a double through text and back unchanged, so rounding
    // does not eat into the 1e-9 tolerance.
    const std::string text = plat::FormatText("%.17g, %.17g, %.17g", v.x, v.y, v.z);
    return bVersion1 ? "<Vector value=\"" + text + "\"/>" : "<Vector>" + text + "</Vector>";
  };
  for (const bool bVersion1 : {true, false}) {
    SCOPED_TRACE(bVersion1 ? "version 1" : "version 9");
    // Clears the objects of the first pass; the document is shared by both and the counts below
    // expect one pass.
    doc->m_annotations.RemoveAll();
    std::ostringstream xml;
    // Section 2 is there to be ignored: its line would raise the line count to two. The name
    // carries the date from which the objects' year is checked later.
    xml << "<DV_STATUS name=\"SLNR_2024/05/06(Mon)10:11:12\" version=\"" << (bVersion1 ? 1 : 9) << "\">"
        << "<CROSS_SECTION_STATUS><CROSS_SECTION_SERIES>"
        << "<CROSS_SECTION index=\"2\"><LENGTH_SERIES><LENGTH_POINTS>" << vector(bVersion1, {9, 9, 9})
        << vector(bVersion1, {1, 1, 1}) << "</LENGTH_POINTS></LENGTH_SERIES></CROSS_SECTION>"
        << "<CROSS_SECTION index=\"3\"><ANGLE_SERIES><ANGLE_POINTS>" << vector(bVersion1, kPoints[0])
        << vector(bVersion1, kPoints[1]) << vector(bVersion1, kPoints[2]) << "</ANGLE_POINTS><ANGLE_POINTS>"
        << vector(bVersion1, kPoints[3]) << vector(bVersion1, kPoints[4]) << vector(bVersion1, kPoints[5])
        << "</ANGLE_POINTS></ANGLE_SERIES><LENGTH_SERIES><LENGTH_POINTS>" << vector(bVersion1, kPoints[6])
        << vector(bVersion1, kPoints[7]) << "</LENGTH_POINTS></LENGTH_SERIES></CROSS_SECTION>"
        << "</CROSS_SECTION_SERIES></CROSS_SECTION_STATUS></DV_STATUS>";
    const std::string text = xml.str();
    CCSBitmapWnd wnd(2003, L"CrossSection", doc.get(), 3);
    FillImage(wnd, 40, 30);
    ASSERT_TRUE(wnd.ApplyStateXML(plat::FromUtf8(text)));
    // The second call is refused, and the counts that follow show that it added no duplicates.
    EXPECT_FALSE(wnd.ApplyStateXML(plat::FromUtf8(text))) << "applied once";

    // Sorted by type name because an angle is also a CLine2D and the cast alone would not separate
    // them.
    std::vector<const CLine2D*> lines, angles;
    for (const C3DObjectBase* p : doc->m_annotations.GetObjects()) {
      const auto* pLine = dynamic_cast<const CLine2D*>(p);
      ASSERT_NE(pLine, nullptr);
      (pLine->GetTypeName() == L"CAngle" ? angles : lines).push_back(pLine);
    }
    ASSERT_EQ(angles.size(), 2u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(lines[0]->dtDate.GetYear(), 2024);
    std::vector<C3DVectorD> ours;
    // Angles first and then the line, the order of kPoints, so the results can be compared with
    // the reference one by one.
    for (const CLine2D* p : {angles[0], angles[1], lines[0]})
      for (const C3DVectorD& v : p->GetVertices()) ours.push_back(v);
    // Stops before the comparison if a vertex is missing or extra; eight are expected, 3 + 3 + 2.
    ASSERT_EQ(ours.size(), kPoints.size());

    std::ostringstream input;
    for (const C3DVectorD& v : kPoints) input << plat::FormatText("%.17g %.17g %.17g\n", v.x, v.y, v.z);
    const std::filesystem::path dir = orvtest::MakeTempDir("csrot");
    std::ofstream(dir / "in.txt") << input.str();
    // The script has its own copy of the centre and of the 32.5 degrees, so a change to the
    // globals or the attitude above has to be repeated here. It subtracts the centre, rotates, and
    // adds it back.
    std::ofstream(dir / "rot.py") << "import sys, numpy as np\n"
                                     "from scipy.spatial.transform import Rotation\n"
                                     "p = np.loadtxt(sys.argv[1]).reshape(-1, 3)\n"
                                     "c = np.array([10.0, 9.0, 7.5])\n"
                                     "r = Rotation.from_euler('z', 32.5, degrees=True)\n"
                                     "for q in r.apply(p - c) + c: print('%.17g %.17g %.17g' % tuple(q))\n";
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "rot.py") + " " +
                                      orvtest::Quote(dir / "in.txt"),
                                  &out),
              0)
        << out;
    std::istringstream reference(out);
    // Takes three numbers per vertex from the output, which lists the points in the order they
    // were written to in.txt.
    for (const C3DVectorD& v : ours) {
      std::string x, y, z;
      reference >> x >> y >> z;
      EXPECT_NEAR(v.x, plat::ParseDouble(x), 1e-9);
      EXPECT_NEAR(v.y, plat::ParseDouble(y), 1e-9);
      EXPECT_NEAR(v.z, plat::ParseDouble(z), 1e-9);
    }
  }
}

TEST_F(CSBitmapWndTest, StateWithoutCrossSectionsCreatesNothing) {
  // One state is well formed but has no sections, the other is cut off inside its first tag.
  for (const wchar_t* text : {L"<DV_STATUS version=\"9\"><CROSS_SECTION_STATUS/></DV_STATUS>", L"<DV_STATUS"}) {
    CCSBitmapWnd other(2003, L"CrossSection", doc.get(), 3);
    FillImage(other, 40, 30);
    other.ApplyStateXML(text);
  }
  // Both passes share the document, so one check after the loop covers the two states.
  EXPECT_EQ(doc->m_annotations.GetCount(), 0u);
}

}  // namespace csbitmapwnd_test
