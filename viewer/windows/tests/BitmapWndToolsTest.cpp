// The image window's drawing tools under scripted mouse and keys (offscreen): what each tool leaves
// in the document's annotation collection, how Esc and the right button end a drawing, and the
// region statistics of a tracked rectangle against numpy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/widgets/TextBox.h"
#include "viewer/windows/BitmapWnd.h"

namespace bitmapwnd_tools_test {

// The standard output of a Python script run by the reference interpreter.
std::string RunPython(const std::string& script) {
  const std::string path = ::testing::TempDir() + "/bitmapwnd_tools.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before popen starts the interpreter. The path is the same on each call, so a new script
  // replaces the previous one.
  std::ofstream(path) << script;
  std::string out;
  // When the pipe cannot be opened the function returns an empty string, and a caller comparing it
  // with real text then fails.
  if (FILE* p = popen((std::string(orvtest::kPython) + " " + path).c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A shown 200 x 200 window with a 100 x 100 image of 0.25 mm voxels filling it.
class BitmapWndToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget, so this comes ahead of the window.
    orvtest::QtApp();
    ResetViewerGlobals();
    InstallTextBoxMaker();
    // The window is handed a raw pointer to the document, so the document has to exist first and
    // outlive it; TearDown resets the two in the opposite order.
    doc = std::make_unique<CSellanDoc>();
    wnd = std::make_unique<CBitmapWnd>(1, L"W1", doc.get());
    // A fatal failure here makes gtest skip the test body but still run TearDown, which copes with
    // a window that was never laid out.
    ASSERT_TRUE(wnd->Create(nullptr, CRect(0, 0, 200, 200), 1, true));
    const int n = 100;
    // The bounds are inclusive, so 0 to n - 1 gives 100 columns and 100 rows.
    CArray2D<unsigned short> raw(0, n - 1, 0, n - 1);
    // Gives pixels that differ from neighbour to neighbour and can be recomputed elsewhere: x = 1,
    // y = 2 gives 37 + 202 = 239. RegionTooltipMatchesNumpy repeats this formula in Python, so the
    // two must change together.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) raw(x, y) = static_cast<unsigned short>((x * 37 + y * 101) % 997);
    C3DSlicePlane plane;
    plane.fWidthVx = n, plane.fHeightVx = n, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    plane.vectCenter = C3DVectorD(n / 2.0, n / 2.0, 0);
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, n - 1, 0, n - 1, 0);
    wnd->m_dAspectRatio = 1.0;
    // Fits 100 image pixels into 200 client pixels, so two client pixels make one voxel of 0.25
    // mm. The expected sizes in the rectangle test rest on this ratio.
    wnd->LayoutImage(200, 200, TRUE);
    // Lets the events queued by creating and laying out the window run now instead of in the
    // middle of a scripted gesture.
    QApplication::processEvents();
  }
  void TearDown() override {
    wnd.reset();
    doc.reset();
    ResetViewerGlobals();
  }

  QWidget* W() const { return wnd->GetWidget(); }
  // Sends a press and a release at one point, so a tool that works by dragging sees a gesture of
  // zero size.
  void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(W(), b, {}, p); }
  void Move(QPoint p) { QTest::mouseMove(W(), p); }
  // A Windows double click: the first click, then the double-click message and its release.
  void DoubleClick(QPoint p) {
    Click(p);
    QTest::mouseDClick(W(), Qt::LeftButton, {}, p);
  }
  // Returns the document's own list by reference, so each call sees the collection as it is at
  // that moment.
  const std::list<C3DObjectBase*>& Objects() const { return doc->m_annotations.GetObjects(); }
  template <class T>
  T* Only() const {
    // Null stands both for a wrong number of objects and for a wrong type, so one ASSERT_NE on the
    // result covers the two. The cast also accepts derived classes; where the exact class matters,
    // the tests compare GetTypeName as well.
    return Objects().size() == 1 ? dynamic_cast<T*>(Objects().front()) : nullptr;
  }

  // Declared first, so it is constructed before the document and window and destroyed after them.
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  std::unique_ptr<CBitmapWnd> wnd;
};

TEST_F(BitmapWndToolsTest, LengthLineTakesEveryPressAndEndsOnTheDoubleClick) {
  doc->m_iToolMode = 3;
  Click(QPoint(40, 40));
  // A move between presses adds no vertex: the finished line has three, from the presses at (40,
  // 40), (80, 50) and (120, 90).
  Move(QPoint(60, 45));
  Click(QPoint(80, 50));
  // Until the drawing ends it lives in m_pEditObject and the document's collection stays empty.
  EXPECT_TRUE(Objects().empty());
  DoubleClick(QPoint(120, 90));
  auto* pLine = Only<CLine2D>();
  ASSERT_NE(pLine, nullptr);
  // The double click adds one vertex, not two, although it delivers a click and then a
  // double-click message at the same point.
  ASSERT_EQ(pLine->GetVertices().size(), 3u);
  // The vertices lie where the presses were (plane millimetres of the window's mapping).
  const C3DVectorD last = pLine->GetVertices().back();
  const C3DVectorD expected = wnd->ClientToVolume(CPoint(120, 90));
  EXPECT_NEAR(last.x, expected.x, 1e-9);
  EXPECT_NEAR(last.y, expected.y, 1e-9);
  EXPECT_EQ(wnd->m_pEditObject, nullptr);
  // The length tool stays chosen for the next line, unlike the polygon and profile tools, which go
  // back to mode 1.
  EXPECT_EQ(doc->m_iToolMode, 3);
}

TEST_F(BitmapWndToolsTest, EscDropsTheDrawingThenLeavesTheTool) {
  doc->m_iToolMode = 3;
  Click(QPoint(40, 40));
  ASSERT_NE(wnd->m_pEditObject, nullptr);
  // Esc works in two steps. With a drawing under way it drops the drawing and keeps the tool; with
  // none, the second Esc below puts the document back into mode 1.
  QTest::keyClick(W(), Qt::Key_Escape);
  EXPECT_EQ(wnd->m_pEditObject, nullptr);
  EXPECT_EQ(doc->m_iToolMode, 3);
  EXPECT_TRUE(Objects().empty());
  QTest::keyClick(W(), Qt::Key_Escape);
  EXPECT_EQ(doc->m_iToolMode, 1);
}

TEST_F(BitmapWndToolsTest, AngleEndsOnThePressAfterThreePointsArrowAndLineOnTheSecond) {
  doc->m_iToolMode = 4;
  // Three presses leave the angle unfinished, so the collection is still empty before the fourth.
  for (QPoint p : {QPoint(30, 30), QPoint(90, 90), QPoint(150, 30)}) Click(p);
  EXPECT_TRUE(Objects().empty());
  Click(QPoint(10, 190));
  auto* pAngle = Only<CAngle>();
  ASSERT_NE(pAngle, nullptr);
  // The fourth press is the second segment's end: the angle is complete and shows its value.
  EXPECT_EQ(pAngle->GetPointCount(), 4);
  EXPECT_FALSE(pAngle->m_strLabel.empty());
  struct Case {
    int mode;
    const char* type;
  };
  for (const Case& c : {Case{10, "CAnnotationArrow"}, Case{13, "CAnnotationLine"}}) {
    // Empties the collection so that the size check below counts just this case's object.
    doc->m_annotations.RemoveAll();
    doc->m_iToolMode = c.mode;
    Click(QPoint(50, 50));
    EXPECT_TRUE(Objects().empty()) << c.type;
    Move(QPoint(100, 120));
    Click(QPoint(100, 120));
    ASSERT_EQ(Objects().size(), 1u) << c.type;
    auto* pLine = dynamic_cast<CLine2D*>(Objects().front());
    ASSERT_NE(pLine, nullptr);
    // Both classes pass the cast to CLine2D, so the type name is what tells them apart. The
    // iterator pair widens the ASCII name character by character.
    EXPECT_EQ(pLine->GetTypeName(), std::wstring(c.type, c.type + std::strlen(c.type)));
    EXPECT_EQ(pLine->GetPointCount(), 2) << c.type;
  }
}

TEST_F(BitmapWndToolsTest, RightClickDiscardsTheDrawingOrReturnsToSelect) {
  for (int mode : {3, 4, 13, 21}) {
    // Set on each pass because the previous one ended with the second right click, which left mode
    // 1.
    doc->m_iToolMode = mode;
    Click(QPoint(40, 40));
    if (mode != 13) Click(QPoint(60, 70));  // the line ends on its second press
    ASSERT_NE(wnd->m_pEditObject, nullptr) << mode;
    // With a drawing in progress the right button discards it and the mode stays. The same click
    // repeated below finds nothing to discard and selects mode 1, the same two steps as Esc.
    Click(QPoint(100, 100), Qt::RightButton);
    EXPECT_EQ(wnd->m_pEditObject, nullptr) << mode;
    EXPECT_EQ(doc->m_iToolMode, mode) << mode;
    EXPECT_TRUE(Objects().empty()) << mode;
    Click(QPoint(100, 100), Qt::RightButton);
    EXPECT_EQ(doc->m_iToolMode, 1) << mode;
  }
}

TEST_F(BitmapWndToolsTest, ZeroSizeRectanglesAndTextBandsMakeNothing) {
  for (int mode : {14, 15, 11}) {
    doc->m_iToolMode = mode;
    // Press and release at one point span no area, so neither an object nor a pending drawing may
    // remain.
    QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(70, 70));
    QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(70, 70));
    EXPECT_TRUE(Objects().empty()) << mode;
    EXPECT_EQ(wnd->m_pEditObject, nullptr) << mode;
  }
  // A dragged rectangle is kept with its statistics.
  doc->m_iToolMode = 14;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseMove(W(), QPoint(100, 120));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(100, 120));
  auto* pBox = Only<CAnnotationRectangle>();
  ASSERT_NE(pBox, nullptr);
  // 60 client pixels are 30 voxels, or 7.5 mm; the 80 pixels of height come to 10 mm.
  EXPECT_NEAR(pBox->GetWidth(), 60 / 2.0 * 0.25, 1e-9);
  // Only the size is checked, because the sign of the height depends on how the drag runs against
  // the plane's vertical.
  EXPECT_NEAR(std::fabs(pBox->GetHeight()), 80 / 2.0 * 0.25, 1e-9);
}

TEST_F(BitmapWndToolsTest, AnEmptyTextBoxGoesWhenItLosesTheFocus) {
  doc->m_iToolMode = 11;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseMove(W(), QPoint(120, 90));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(120, 90));
  auto* pText = Only<CAnnotationText>();
  ASSERT_NE(pText, nullptr);
  EXPECT_TRUE(pText->IsEditing());
  EXPECT_EQ(doc->GetActiveObject(), pText);
  // SendMessage returns after the window has handled the message, so the collection can be checked
  // straight away without running the event loop.
  wnd->SendMessage(WMU_NOTIFY_TEXTBOX_KILLFOCUS, 0, 0);
  EXPECT_TRUE(Objects().empty());
  // With text typed it stays.
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseMove(W(), QPoint(120, 90));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(120, 90));
  // Looked up again because the first text has left the collection and its pointer must not be
  // used. The second band made a text without the mode being set again, so the tool outlives its
  // first object.
  pText = Only<CAnnotationText>();
  ASSERT_NE(pText, nullptr);
  ASSERT_NE(pText->GetTextBox(), nullptr);
  pText->GetTextBox()->SetText(L"Molar");
  wnd->SendMessage(WMU_NOTIFY_TEXTBOX_KILLFOCUS, 0, 0);
  // The same pointer shows that the annotation was kept, not replaced by a new one.
  ASSERT_EQ(Only<CAnnotationText>(), pText);
  EXPECT_EQ(pText->szComments, L"Molar");
  EXPECT_FALSE(pText->IsEditing());
}

TEST_F(BitmapWndToolsTest, PolygonNeedsThreePointsAndProfileReturnsToSelect) {
  doc->m_iToolMode = 21;
  // A double click finishes a polygon once it has three points. Here it supplies just the first,
  // so the drawing goes on; the click and the double click below add the second and third.
  DoubleClick(QPoint(40, 40));
  EXPECT_TRUE(Objects().empty());
  EXPECT_NE(wnd->m_pEditObject, nullptr);  // one point: still drawing
  Click(QPoint(150, 50));
  DoubleClick(QPoint(100, 150));
  auto* pPolygon = Only<CAnnotationPolygon>();
  ASSERT_NE(pPolygon, nullptr);
  EXPECT_EQ(pPolygon->GetPointCount(), 3);
  EXPECT_EQ(doc->m_iToolMode, 1);
  EXPECT_EQ(doc->GetActiveObject(), pPolygon);

  doc->m_annotations.RemoveAll();
  // Needed again because finishing the polygon put the document back into mode 1.
  doc->m_iToolMode = 20;
  Click(QPoint(20, 100));
  // The line runs 160 client pixels across the image, which is 80 voxels or 20 mm, so there are
  // pixels under it to fill the profile.
  DoubleClick(QPoint(180, 100));
  auto* pProfile = Only<CLineProfile>();
  ASSERT_NE(pProfile, nullptr);
  EXPECT_EQ(pProfile->GetPointCount(), 2);
  EXPECT_FALSE(pProfile->GetProfileData().empty());
  EXPECT_EQ(doc->m_iToolMode, 1);
  EXPECT_EQ(doc->GetActiveObject(), pProfile);
}

TEST_F(BitmapWndToolsTest, FreeHandStrokeIsRecordedByThePressAndEscDropsIt) {
  doc->m_iToolMode = 19;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(30, 30));
  // The handler is called directly with MK_LBUTTON so that each move carries the held button. The
  // repeated (60, 50) must not add a second vertex, which leaves 1 + 3 + 1 = 5 points.
  for (CPoint p : {CPoint(40, 35), CPoint(60, 50), CPoint(60, 50), CPoint(90, 70)}) wnd->OnMouseMove(MK_LBUTTON, p);
  EXPECT_TRUE(Objects().empty());
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(100, 80));
  auto* pLine = Only<CFreeHandLine>();
  ASSERT_NE(pLine, nullptr);
  // The press, three distinct moves and the release.
  ASSERT_EQ(pLine->GetPointCount(), 5);
  const C3DVectorD last = wnd->ClientToVolume(CPoint(100, 80));
  EXPECT_NEAR(pLine->GetVertices().back().x, last.x, 1e-9);
  EXPECT_NEAR(pLine->GetVertices().back().y, last.y, 1e-9);
  EXPECT_EQ(doc->m_iToolMode, 19);

  doc->m_annotations.RemoveAll();
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(30, 30));
  wnd->OnMouseMove(MK_LBUTTON, CPoint(70, 70));
  // Esc arrives while the button is still down. The release that follows must not store the
  // dropped stroke, and the tool stays because this Esc had a drawing to drop.
  QTest::keyClick(W(), Qt::Key_Escape);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(70, 70));
  EXPECT_TRUE(Objects().empty());
  EXPECT_EQ(doc->m_iToolMode, 19);
}

TEST_F(BitmapWndToolsTest, FinishedObjectsCarryTheToolDefaults) {
  struct Case {
    int mode;
    const wchar_t* cls;
  };
  const Case cases[] = {{3, L"CLine2D"}, {10, L"CAnnotationArrow"}, {13, L"CAnnotationLine"},
                        {14, L"CAnnotationRectangle"}, {15, L"CAnnotationEllipse"}};
  COLORREF colour = 0x102030;
  for (const Case& c : cases) {
    // The lookup returns a pointer to const, and the cast lets the test edit the document's own
    // template. That has to happen before the drawing for the new object to take the colour.
    auto* pTemplate = const_cast<C3DObjectBase*>(doc->FindToolTemplate(c.cls));
    ASSERT_NE(pTemplate, nullptr);
    // The increment comes first, so the cases use 0x102031 to 0x102035. With a different colour
    // per case, an object styled from another tool's template would not match.
    pTemplate->SetLineColor(++colour);
    doc->m_annotations.RemoveAll();
    doc->m_iToolMode = c.mode;
    // Modes 14 and 15 are drawn by dragging, mode 3 ends on a double click, and the two others end
    // on their second press.
    if (c.mode == 14 || c.mode == 15) {
      QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 40));
      QTest::mouseMove(W(), QPoint(100, 120));
      QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(100, 120));
    } else if (c.mode == 3) {
      Click(QPoint(40, 40));
      DoubleClick(QPoint(100, 120));
    } else {
      Click(QPoint(40, 40));
      Click(QPoint(100, 120));
    }
    ASSERT_EQ(Objects().size(), 1u) << c.mode;
    EXPECT_EQ(Objects().front()->GetTypeName(), c.cls);
    EXPECT_EQ(Objects().front()->GetLineColor(), colour) << c.mode;
  }
}

// The statistics text of the region tracker over a rectangle, against numpy on the same pixels.
TEST_F(BitmapWndToolsTest, RegionTooltipMatchesNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  doc->m_hounsfieldUnits = CHounsfieldUnits(1.0, -1000.0);
  // An inner region, the whole client area, and a rectangle one client pixel wide, which is half
  // an image pixel.
  const CRect rects[] = {CRect(20, 30, 90, 110), CRect(0, 0, 200, 200), CRect(150, 10, 151, 11)};
  for (const CRect& r : rects) {
    const CRect raw = wnd->ClientRectToRawRect(r);
    const std::wstring text = wnd->RegionStatisticsText(r);
    std::string script = "import numpy as np\n"
                         "a = np.array([[(x*37 + y*101) % 997 for x in range(100)] for y in range(100)], float)\n";
    // The raw rectangle includes its right and bottom edges while a numpy slice leaves out its
    // end, hence the + 1: top 15 and bottom 55 become rows 15:56. Rows are y, so they come first.
    script += plat::FormatText("b = a[%d:%d, %d:%d]\n", static_cast<int>(raw.top), static_cast<int>(raw.bottom) + 1,
                               static_cast<int>(raw.left), static_cast<int>(raw.right) + 1);
    // The 16-bit values stand for data values v x 7999 / 65535.
    script += "m = float(int(b.mean())) * 7999.0 / 65535.0 - 1000.0\n"
              "print('Voxel Value: AV %.1f, SD %.1f' % (m, b.std() * 7999.0 / 65535.0))\n";
    // The script cuts the mean to an integer before scaling, but not the deviation: a stored mean
    // of 498.7 counts as 498 and gives 498 x 7999 / 65535 - 1000 = -939.2. The deviation divides
    // by the pixel count, numpy's default, and takes no offset.
    const std::string out = RunPython(script);
    // Compares up to the first line break, which drops the newline that print adds.
    EXPECT_EQ(plat::ToUtf8(text), out.substr(0, out.find('\n'))) << r.left;
  }
  // A measurement window's press on empty space tracks the region with that text as its tooltip
  // and makes nothing.
  wnd->m_bEnablePopups = FALSE;
  doc->m_iToolMode = 1;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(20, 30));
  wnd->OnMouseMove(MK_LBUTTON, CPoint(90, 110));
  // The tooltip is checked against the function's own text for the same rectangle; the loop above
  // has already checked that function against numpy.
  EXPECT_EQ(wnd->m_strTooltip, wnd->RegionStatisticsText(CRect(20, 30, 90, 110)));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(90, 110));
  EXPECT_TRUE(wnd->m_strTooltip.empty());
  EXPECT_TRUE(Objects().empty());
}

// A right-button region in a measurement window offers its mean for the density calibration.
TEST_F(BitmapWndToolsTest, RightRegionInAMeasurementWindowRecalibratesTheDensity) {
  wnd->m_bEnablePopups = FALSE;
  doc->m_iToolMode = 1;
  doc->m_hounsfieldUnits = CHounsfieldUnits(1.0, -1000.0);
  doc->m_hounsfieldUnits.bEnabled = TRUE;
  double mean = 0, sd = 0;
  // Takes the mean over the rectangle that the drag below covers, so it can be compared with the
  // value the dialog offers.
  wnd->ComputeImageStatistics(wnd->ClientRectToRawRect(CRect(20, 30, 90, 110)), mean, sd);
  QString shown;
  // Queued before the drag because the release opens a modal dialog and does not return until it
  // closes. The callback runs inside the dialog's event loop and operates it from there.
  QTimer::singleShot(0, [&] {
    QWidget* pDialog = QApplication::activeModalWidget();
    ASSERT_NE(pDialog, nullptr);
    auto* pNew = pDialog->findChild<QLineEdit*>(QStringLiteral("1384"));
    ASSERT_NE(pNew, nullptr);
    // Read before setText overwrites it. If the callback never ran, the string would stay empty
    // and the comparison after the release would fail.
    shown = pNew->text();
    pNew->setText(QStringLiteral("25"));
    pDialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(20, 30));
  wnd->OnMouseMove(MK_RBUTTON, CPoint(90, 110));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(90, 110));
  EXPECT_EQ(shown.toStdString(), plat::FormatText("%.3f", mean));
  // The region's mean now reads 25.
  EXPECT_NEAR(doc->m_hounsfieldUnits.dIntercept, -1000.0 + 25 - mean, 1e-9);
  EXPECT_TRUE(Objects().empty());
}

}  // namespace bitmapwnd_tools_test
