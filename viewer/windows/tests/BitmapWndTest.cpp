// The image window: layout and mapping against a plain Python reference, statistics and marking
// against numpy, the restore of measurements, and pictures drawn off screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Angle.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/Tiff16.h"
#include "viewer/windows/tests/ImageDifference.h"

namespace bitmapwnd_test {

// Fetches the application object from the shared test support. SetUp calls it before it makes the
// document, because Qt needs the application to exist before widgets are made or text is painted.
QApplication& App() { return orvtest::QtApplication<QApplication>(); }

// Feeds the input through a file in the temporary folder and returns what the interpreter printed
// to standard output. The script text goes into the shell command unquoted, so it may be a path or
// a whole "-c ..." argument, as the TIFF test uses it. The exit status isn't looked at and a
// failed popen gives an empty string, so a broken script shows up only as output that doesn't
// match.
std::string RunPython(const std::string& script, const std::string& input) {
  const std::string dir = ::testing::TempDir();
  const std::string inPath = dir + "/bitmapwnd_in.txt";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the shell opens it.
  std::ofstream(inPath) << input;
  const std::string command = std::string(orvtest::kPython) + " " + script + " < " + inPath;
  std::string out;
  // Reads until fread returns 0. Each chunk is appended with its length, since the buffer has no
  // terminating zero.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A window with a w x h display image of a grey ramp and a plane of the given pixel size.
void FillImage(CBitmapWnd& wnd, int w, int h, double mmPerVoxel = 0.25) {
  // Bounds are inclusive: 0 to w - 1 gives w columns. The ramp stays within 16 bits for the sizes
  // used here; the largest image, 300 x 200, ends at 299 * 7 + 199 * 13 = 4680.
  CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) raw(x, y) = static_cast<unsigned short>(x * 7 + y * 13);
  C3DSlicePlane plane;
  // The plane is as many voxels wide and high as the image has pixels, so one image pixel is one
  // voxel. 30 pixels at 0.25 mm make a plane 7.5 mm wide.
  plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = mmPerVoxel;
  plane.bHighResolution = FALSE;
  plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.vectCenter = C3DVectorD(w / 2.0, h / 2.0, 0);
  wnd.AddRawImage(plane, raw, nullptr);
  // The display image is sized and filled here by hand, so the drawing tests know the colour of
  // each pixel without depending on how raw values are turned into grey.
  wnd.m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The lower limit of 1 keeps a one-pixel-wide image from dividing by zero. RGBQUAD lists
      // blue, green and red in that order, so blue runs from 0 to 255 along x, green does the same
      // along y, and red stays at 128.
      const auto v = static_cast<BYTE>(x * 255 / std::max(w - 1, 1));
      wnd.m_a2dRGBImage(x, y) = RGBQUAD{v, static_cast<BYTE>(y * 255 / std::max(h - 1, 1)), 128, 0};
    }
  // Height over width, so a 30 x 20 image gives about 0.667.
  wnd.m_dAspectRatio = static_cast<double>(h) / w;
}

// Gives each test fresh viewer globals, a scoped registry and an empty document, which the tests
// hand to their windows as a plain pointer. The windows are locals of the test body, so they are
// gone before the document is.
class BitmapWndTest : public ::testing::Test {
 protected:
  // The order matters: the application first, then the globals at their defaults, and only then
  // the document, which is thus built on a known state.
  void SetUp() override {
    App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
  }
  // Some tests set dVoxelsPerMM to 4.0; resetting here keeps that from reaching later tests. This
  // runs before the fixture's members are destroyed, so the document still exists.
  void TearDown() override { ResetViewerGlobals(); }
  // Declared before the document, so it is set up earlier and destroyed later: the scoped registry
  // covers the document's whole life.
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
};

// Each case adds one line to the script's input and one line to our own output, in the same order.
// The two texts are compared once at the end, so a missing or extra line fails the test as surely
// as a wrong number.
TEST_F(BitmapWndTest, LayoutAndMappingMatchThePythonReference) {
  ORVTEST_REQUIRE_PYTHON("sys");
  const std::string script = std::string(ORVELLA_WINDOWS_TEST_DIR) + "/scripts/mapping_reference.py";
  struct Layout { int w, h, cx, cy, keep; };
  // The cases cover a client size of -1 x -1, areas wider and taller than the image, one layout
  // with the keep flag off, and a 7 x 1000 strip for a square image.
  const Layout layouts[] = {{30, 20, -1, -1, 1}, {30, 20, 301, 100, 1}, {30, 20, 100, 301, 1},
                            {30, 20, 99, 57, 0}, {17, 40, 55, 55, 1},  {64, 64, 7, 1000, 1}};
  std::ostringstream in, expected;
  std::string ours;
  for (const Layout& l : layouts) {
    CBitmapWnd wnd(1, L"W1", doc.get());
    FillImage(wnd, l.w, l.h);
    wnd.LayoutImage(l.cx, l.cy, l.keep);
    in << "layout " << l.w << ' ' << l.h << ' ' << l.cx << ' ' << l.cy << ' ' << l.keep << '\n';
    ours += std::to_string(wnd.m_ptImageOrigin.x) + ' ' + std::to_string(wnd.m_ptImageOrigin.y) + ' ' +
            std::to_string(wnd.m_slicePlane.iWidthPx) + ' ' + std::to_string(wnd.m_slicePlane.iHeightPx) + '\n';
  }
  // The fixed seed gives the same random numbers in each run. All drawn values are written to the
  // script's input, so the comparison doesn't depend on the order in which the arguments below are
  // drawn.
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) {
    CBitmapWnd wnd(1, L"W1", doc.get());
    const int w = 8 + static_cast<int>(rng() % 50), h = 8 + static_cast<int>(rng() % 50);
    FillImage(wnd, w, h, 0.1 + (rng() % 7) * 0.05);
    // Four rounds go through all mirror combinations: none, horizontal, vertical, both. The keep
    // flag below is off in each third round, so it also meets each combination.
    wnd.m_slicePlane.bReverseHorizontal = i % 2, wnd.m_slicePlane.bReverseVertical = (i / 2) % 2;
    wnd.LayoutImage(40 + static_cast<int>(rng() % 300), 40 + static_cast<int>(rng() % 300), i % 3 != 0);
    // Coordinates run from -20 to 379 while the client area is 40 to 339 pixels a side, so some
    // points lie outside the image or the window.
    const CPoint pt(static_cast<int>(rng() % 400) - 20, static_cast<int>(rng() % 400) - 20);
    // The left edge can reach 189 while the right edge starts at 100, so rectangles with swapped
    // sides occur too, as do ones that begin left of or above the window.
    const CRect rect(static_cast<int>(rng() % 200) - 10, static_cast<int>(rng() % 200) - 10,
                     100 + static_cast<int>(rng() % 300), 100 + static_cast<int>(rng() % 300));
    const C3DSlicePlane& p = wnd.m_slicePlane;
    char line[512];
    // 17 significant digits let the script read back exactly the same doubles. The results below
    // are printed with nine decimals, which hides differences in the last bits.
    plat::FormatTo(line, sizeof line, "map %d %d %d %d %.17g %.17g %.17g %d %d %d %d %d %d %d %d %d %d\n",
                  wnd.m_ptImageOrigin.x, wnd.m_ptImageOrigin.y, p.iWidthPx, p.iHeightPx, p.fWidthVx, p.fHeightVx,
                  p.fMMPerVoxel, p.bReverseHorizontal, p.bReverseVertical, w, h, pt.x, pt.y, rect.left, rect.top,
                  rect.right, rect.bottom);
    in << line;
    const C2DVectorD mm = wnd.ClientToPlaneMM(pt);
    const CPoint back = wnd.PlaneMMToClient(mm);
    // The one-pixel image only gives the device context something to stand on. PrepareDC has to
    // come before PlaneToClient, which is handed the prepared context.
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(&scratch);
    wnd.PrepareDC(&dc);
    const CPoint client = wnd.PlaneToClient({3.25, 2.5}, &dc);
    const CRect raw = wnd.ClientRectToRawRect(rect);
    plat::FormatTo(line, sizeof line, "%.9f %.9f %d %d %d %d %d %d %d %d\n", mm.x, mm.y, back.x, back.y,
                  client.x, client.y, raw.left, raw.top, raw.right, raw.bottom);
    ours += line;
    // Going to millimetres and back must return the same pixel, also for points outside the image
    // and on mirrored planes.
    EXPECT_EQ(back, pt) << "round trip " << i;
  }
  EXPECT_EQ(ours, RunPython(script, in.str()));
}

// The arrays of a 2 x 2 image are filled, yet each query has to answer as for an empty window:
// size zero, an empty raw rectangle and a null picture.
TEST_F(BitmapWndTest, TinyImagesCountAsNoImage) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 2, 2);
  wnd.LayoutImage(100, 100, TRUE);
  EXPECT_FALSE(wnd.HasImage());
  EXPECT_EQ(wnd.GetOriginalImageSize(), CSize(0, 0));
  EXPECT_EQ(wnd.ClientRectToRawRect(CRect(0, 0, 50, 50)), CRect(0, 0, 0, 0));
  EXPECT_TRUE(wnd.RenderToBitmap(CRect(0, 0, 10, 10), TRUE).isNull());
  // One more column is enough: at 3 x 2 the window has an image although the height is still 2.
  FillImage(wnd, 3, 2);
  EXPECT_TRUE(wnd.HasImage());
}

// The same block of random raw values is measured by the window and by numpy, first without and
// then with a linear conversion set in the document.
TEST_F(BitmapWndTest, StatisticsMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 23, 17);
  std::mt19937 rng(3);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) wnd.m_a2dRawImage(x, y) = static_cast<unsigned short>(rng() % 4000);
  std::ostringstream values;
  // One text line per y and one column per x, so numpy indexes the table as a[y, x].
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) values << wnd.m_a2dRawImage(x, y) << (x == 22 ? '\n' : ' ');
  const std::string dir = ::testing::TempDir();
  std::ofstream(dir + "/stats.txt") << values.str();
  const std::string script = dir + "/stats.py";
  // The numpy slice excludes its ends while the window's rectangle includes its right and bottom
  // edges. Rows 2:10 and columns 3:16 are therefore CRect(3, 2, 15, 9), 13 x 8 = 104 pixels.
  // numpy's std divides by the number of values, not by one less.
  std::ofstream(script) << "import numpy as np, sys\na = np.loadtxt('" << dir << "/stats.txt')\n"
                        << "r = a[2:10, 3:16]\nprint('%.6f %.6f %.6f' % (r.mean(), r.std(), np.trunc(r.mean())))\n";
  std::istringstream ref(RunPython(script, ""));
  double mean = 0, sd = 0, truncated = 0;
  ref >> mean >> sd >> truncated;
  double ours = 0, oursSd = 0;
  // The 16-bit values stand for data values v x 7999 / 65535.
  constexpr double kToData = 7999.0 / 65535.0;
  ASSERT_TRUE(wnd.ComputeImageStatistics(CRect(3, 2, 15, 9), ours, oursSd));
  // The mean is cut to a whole raw value before it is scaled; the deviation is not. A raw mean of
  // 2001.6 counts as 2001 and gives 2001 * 7999 / 65535, about 244.236.
  EXPECT_NEAR(ours, truncated * kToData, 1e-9);
  EXPECT_NEAR(oursSd, sd * kToData, 1e-6);
  // With slope 2 and offset -1000 the mean takes both, but the deviation only the slope, since an
  // offset doesn't change the spread.
  doc->m_hounsfieldUnits = CHounsfieldUnits(2.0, -1000.0);
  ASSERT_TRUE(wnd.ComputeImageStatistics(CRect(3, 2, 15, 9), ours, oursSd));
  EXPECT_NEAR(ours, truncated * kToData * 2.0 - 1000.0, 1e-9);
  EXPECT_NEAR(oursSd, sd * kToData * 2.0, 1e-6);
  // Equal left and right edges count as empty, even though the edges are otherwise inclusive, and
  // so do swapped edges in either direction.
  for (const CRect& empty : {CRect(5, 5, 5, 9), CRect(9, 5, 4, 9), CRect(3, 9, 15, 2)}) {
    // Starting from 7 shows that a refused call sets both results to zero rather than leaving them
    // alone.
    ours = oursSd = 7;
    EXPECT_FALSE(wnd.ComputeImageStatistics(empty, ours, oursSd));
    EXPECT_EQ(ours, 0);
    EXPECT_EQ(oursSd, 0);
  }
}

TEST_F(BitmapWndTest, OverlayMarkBlendsMarkedPixelsAndCountsTheirArea) {
  // 4 voxels per millimetre make each pixel 0.25 mm wide, so the three marked pixels below cover 3
  // * 0.0625 = 0.1875 square millimetres.
  ViewerGlobals().dVoxelsPerMM = 4.0;
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 5, 4);
  // The marking value is the index into this table. Value 0 means unmarked, and such pixels must
  // keep their colour.
  RGBQUAD table[256] = {};
  table[1] = RGBQUAD{200, 10, 255, 0};
  table[2] = RGBQUAD{0, 255, 33, 0};
  wnd.m_a2dMarking(1, 1) = 1, wnd.m_a2dMarking(4, 3) = 2, wnd.m_a2dMarking(0, 2) = 1;
  // OverlayMark blends into the display image itself, so the colours before the call have to be
  // kept for the comparison.
  const CArray2D<RGBQUAD> before = wnd.m_a2dRGBImage;
  const RGBQUAD* pTable = table;
  ASSERT_TRUE(wnd.OverlayMark(&pTable));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const RGBQUAD p = before(x, y), q = wnd.m_a2dRGBImage(x, y), c = table[wnd.m_a2dMarking(x, y)];
      const bool marked = wnd.m_a2dMarking(x, y) != 0;
      // The blend is cut to a whole number, not rounded. Pixel (1, 1) has blue 63 and mark colour
      // 200: 0.7 * 63 + 0.3 * 200 = 104.1, stored as 104.
      EXPECT_EQ(q.rgbBlue, marked ? static_cast<int>(0.7 * p.rgbBlue + 0.3 * c.rgbBlue) : p.rgbBlue);
      EXPECT_EQ(q.rgbRed, marked ? static_cast<int>(0.7 * p.rgbRed + 0.3 * c.rgbRed) : p.rgbRed);
    }
  EXPECT_FLOAT_EQ(wnd.m_fMarkedAreaMM2, 3 * 0.25f * 0.25f);
  // A 4 x 4 marking no longer fits the 5 x 4 image. The call has to refuse it and leave all 20
  // pixels as they were, which the byte comparison checks.
  wnd.m_a2dMarking.SetBoundsWithMode(0, 3, 0, 3, 0);
  const CArray2D<RGBQUAD> kept = wnd.m_a2dRGBImage;
  EXPECT_FALSE(wnd.OverlayMark(&pTable));
  EXPECT_EQ(0, std::memcmp(kept.m_ptData, wnd.m_a2dRGBImage.m_ptData, 20 * sizeof(RGBQUAD)));
}

// The measurements of "W1" come back once from the document's viewing state; the rest of the
// state stays in the document's text for the other windows.
TEST_F(BitmapWndTest, ApplyStateXmlRestoresThisWindowsMeasurementsOnce) {
  // Three window blocks: one for W2, then two for W1. Only the angle and the two lines of the
  // first W1 block are to come back; its CText entry and the whole second W1 block stay behind.
  const std::wstring state =
      L"<DV_STATUS name=\"SLNRMetadata_2024/03/05(Tue)10:20:30\"><ANNOTATION_SERIES>"
      L"<WINDOW_NAME value=\"W2\"><ANNOTATION value=\"CLine2D\" uid=\"other-window\" version=\"2\">"
      L"<POINTS><Vector>0,0,0</Vector><Vector>1,1,0</Vector></POINTS></ANNOTATION></WINDOW_NAME>"
      L"<WINDOW_NAME value=\"W1\">"
      L"<ANNOTATION value=\"CAngle\" uid=\"angle\" version=\"2\"><POINTS><Vector>1,2,0</Vector>"
      L"<Vector>0,0,0</Vector><Vector>3,0,0</Vector></POINTS></ANNOTATION>"
      L"<ANNOTATION value=\"CText\" uid=\"text\" version=\"2\"><POINTS><Vector>1,1,0</Vector></POINTS></ANNOTATION>"
      L"<ANNOTATION value=\"CLine2D\" uid=\"line-a\" version=\"2\"><POINTS><Vector>3,4,0</Vector>"
      L"<Vector>6,8,0</Vector></POINTS></ANNOTATION>"
      L"<ANNOTATION value=\"CLine2D\" uid=\"line-b\" version=\"2\"><POINTS><Vector>-2,1,0</Vector>"
      L"<Vector>2,1,0</Vector></POINTS></ANNOTATION>"
      L"</WINDOW_NAME>"
      L"<WINDOW_NAME value=\"W1\"><ANNOTATION value=\"CLine2D\" uid=\"second-w1\" version=\"2\">"
      L"<POINTS><Vector>0,0,0</Vector><Vector>2,2,0</Vector></POINTS></ANNOTATION></WINDOW_NAME>"
      L"</ANNOTATION_SERIES></DV_STATUS>";
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 20, 16);
  doc->m_strCurrentStatusXML = state;
  // Set beforehand so that the check further down shows the restore leaving the document
  // unmodified.
  doc->SetModifiedFlag(TRUE);
  ASSERT_TRUE(wnd.ApplyStateXML(doc->m_strCurrentStatusXML));

  const CAnnotationCollection& restored = doc->m_annotations;
  ASSERT_EQ(restored.GetCount(), 3u);
  auto* pAngle = dynamic_cast<CAngle*>(restored.FindByUID(L"angle"));
  // Looking up by uid and casting checks that each measurement kept its identity and came back as
  // the right class, whatever its place in the collection.
  auto* pLine = dynamic_cast<CLine2D*>(restored.FindByUID(L"line-a"));
  ASSERT_NE(pAngle, nullptr);
  ASSERT_NE(pLine, nullptr);
  ASSERT_NE(dynamic_cast<CLine2D*>(restored.FindByUID(L"line-b")), nullptr);
  EXPECT_EQ(pAngle->GetTypeName(), L"CAngle");
  EXPECT_EQ(pAngle->GetPointCount(), 3);
  // Plane points (x, y) lie at the plane's (x, -y).
  const C3DVectorD first = wnd.m_slicePlane.PlaneToVolume(C3DVectorD(3, -4, 0));
  // The stored point (3, 4) has its y negated and then goes through the plane into volume
  // coordinates, where the line's vertices are held.
  EXPECT_NEAR(pLine->GetVertices()[0].x, first.x, 1e-9);
  EXPECT_NEAR(pLine->GetVertices()[0].y, first.y, 1e-9);
  EXPECT_FALSE(doc->IsModified());
  // What was not restored stays in the document's text; what was restored left it.
  const std::wstring& left = doc->m_strCurrentStatusXML;
  // The quotes around "text" are part of the search, so only the uid attribute can match and not
  // some longer word.
  for (const wchar_t* kept : {L"other-window", L"\"text\"", L"second-w1"})
    EXPECT_NE(left.find(kept), std::wstring::npos) << plat::ToUtf8(kept);
  for (const wchar_t* gone : {L"\"angle\"", L"line-a", L"line-b"})
    EXPECT_EQ(left.find(gone), std::wstring::npos) << plat::ToUtf8(gone);

  // A second call, or another window of the same name later, restores nothing more.
  EXPECT_FALSE(wnd.ApplyStateXML(doc->m_strCurrentStatusXML));
  // A new window of the same name still finds the second W1 block in the text, but must neither
  // add its line nor take it out.
  CBitmapWnd later(1, L"W1", doc.get());
  FillImage(later, 20, 16);
  later.ApplyStateXML(doc->m_strCurrentStatusXML);
  EXPECT_EQ(restored.GetCount(), 3u);
  EXPECT_NE(doc->m_strCurrentStatusXML.find(L"second-w1"), std::wstring::npos);
}

// Set bits without a name are left out silently, leaving the bare prefix. Names are not simply one
// per bit: 0x10101 gives two, although 0x100 and 0x10000 give none on their own.
TEST(BaseViewHints, FormatUpdateHintNamesTheSetBits) {
  const struct {
    LPARAM hint;
    const char* text;
  } kCases[] = {{0x10101, "lHint= XSECTION LOWQUALITY"},
                {0x100, "lHint="},
                {0x10000, "lHint="},
                {0x4000E00, "lHint="},
                {0x80800002, "lHint= PANORAMA 3D_OBJECTS FIXED_SCALE"}};
  for (const auto& c : kCases) EXPECT_EQ(CBaseView::FormatUpdateHint(c.hint), c.text) << c.hint;
}

// Saves a tiny image and reads the file back as bytes, to pin down its size, the place of the
// pixels, the row order and the byte order.
TEST(Tiff16Writer, ThreeByTwoImageIsTopRowFirstAndReadable) {
  CArray2D<unsigned short> image(0, 2, 0, 1);
  const unsigned short values[2][3] = {{1, 2, 3}, {40000, 5, 65535}};  // row 0 is the bottom row
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image(x, y) = values[y][x];
  const std::string path = ::testing::TempDir() + "/t16.tif";
  CTiff16_(image).Save(plat::FromUtf8(path));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 210 bytes come before the pixels, then 6 pixels of 2 bytes: 210 + 12 = 222.
  ASSERT_EQ(bytes.size(), 222u);
  // Joins two bytes, low byte first: 40000 is stored as 0x40, 0x9C. Without the cast to unsigned
  // char a byte such as 0x9C could turn negative and spoil the upper bits.
  const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) |
                                               static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8; };
  // The image's row 1 comes first, because the file starts at the top while the array starts at
  // the bottom.
  const unsigned expected[6] = {40000, 5, 65535, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(210 + 2 * i), expected[i]);
  // The outside check runs only where tiffinfo is found; the byte checks above don't need it.
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("tiffinfo"), "tiffinfo")) {
    const std::string out = RunPython("-c \"import subprocess,sys; r=subprocess.run(['tiffinfo','" + path +
                                          "'],capture_output=True,text=True); print(r.returncode, 'W' if r.stderr.strip() else 'ok')\"",
                                      "");
    // Anything on the error stream, even a mere warning with exit status 0, would print W instead
    // of ok.
    EXPECT_EQ(out, "0 ok\n");
  }
  EXPECT_THROW(CTiff16_(image).Save(L"/nonexistent-folder/x.tif"), std::runtime_error);
}

TEST_F(BitmapWndTest, PicturesDrawnOffScreen) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  ASSERT_TRUE(wnd.Create(nullptr, CRect(0, 0, 40, 30), 1, false));
  // No image: background only.
  wnd.m_crBackground = RGB(10, 20, 30);
  QImage empty(40, 30, QImage::Format_RGB32);
  CDC emptyDC(&empty);
  wnd.OnEraseBkgnd(&emptyDC);
  // The mask drops the alpha byte. RGB(10, 20, 30) is 0x0A, 0x14, 0x1E, and QImage keeps red in
  // the highest of the three bytes.
  for (int y = 0; y < 30; y += 7)
    for (int x = 0; x < 40; x += 9) EXPECT_EQ(empty.pixel(x, y) & 0xFFFFFF, 0x0A141Eu);
  FillImage(wnd, 300, 200);
  wnd.PrepareTextureImage();
  // Each side of the texture grows to the next power of two: 300 to 512 and 200 to 256.
  EXPECT_EQ(wnd.m_a2dRGBTexture.XLen(), 512);
  EXPECT_EQ(wnd.m_a2dRGBTexture.YLen(), 256);
  const std::string dir = ::testing::TempDir();
  const QImage gdi = wnd.RenderToBitmap(CRect(0, 0, 360, 260), FALSE);
  ViewerGlobals().dVoxelsPerMM = 4.0;  // the eye stands over the plane centre at the plane's voxel size
  // The picture gdi above was taken with this flag FALSE, so the comparison below sets one way of
  // drawing against the other.
  wnd.m_slicePlane.bHighResolution = TRUE;
  wnd.m_iRulerPosition = 1;
  // A size of zero or less means there are no textures to draw with; the comparisons are then
  // skipped and the checks above stand alone.
  if (const int maxTexture = wnd.GetMaxTextureSize(); maxTexture > 0) {
    const QImage one = wnd.RenderToBitmap(CRect(0, 0, 360, 260), FALSE);
    // The texture picture lies as the blitted one does (rows bottom-up, left to right).
    long long total = 0;
    // Green rises from row to row, so a picture drawn upside down would differ by far more than
    // the average of 8 allowed for filtering and the ruler.
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) total += std::abs(qGreen(one.pixel(x, y)) - qGreen(gdi.pixel(x, y)));
    EXPECT_LT(total / (one.width() * one.height()), 8);
    // Tiles against one texture on a sharp pattern, where a shift of part of a texel shows.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        // Cells 3 pixels wide and 2 high alternate between 20 and 230, so a small shift changes
        // many pixels strongly. Red runs the opposite way.
        const auto v = static_cast<BYTE>((x / 3 + y / 2) % 2 ? 230 : 20);
        wnd.m_a2dRGBImage(x, y) = RGBQUAD{v, v, static_cast<BYTE>(255 - v), 0};
      }
    // The texture image is prepared from the display image, so it has to be made again after the
    // pixels change.
    wnd.PrepareTextureImage();
    wnd.SetMaxTextureSize(maxTexture);
    const QImage sharp = wnd.RenderToBitmap(CRect(0, 0, 360, 260), FALSE);
    // A limit of 256 is smaller than the 512-wide texture, which forces the picture to be put
    // together from two tiles side by side.
    wnd.SetMaxTextureSize(256);
    const QImage tiles = wnd.RenderToBitmap(CRect(0, 0, 360, 260), FALSE);
    sharp.save(QString::fromStdString(dir + "/texture.png"));
    tiles.save(QString::fromStdString(dir + "/tiles.png"));
    ASSERT_EQ(sharp.size(), tiles.size());
    // Away from the seam between the tiles (two pixels either side) the pictures agree.
    const CRect image = wnd.GetImageRect();
    // The tiles meet at source column 256. In an image drawn 360 pixels wide that is 256 * 360 /
    // 300 = 307 pixels from its left edge.
    const int seam = image.left + image.Width() * 256 / 300;
    int worst = 0;
    for (int y = 0; y < sharp.height(); ++y)
      for (int x = 0; x < sharp.width(); ++x) {
        if (std::abs(x - seam) <= 2) continue;
        const QRgb a = sharp.pixel(x, y), b = tiles.pixel(x, y);
        // Keeps the largest difference of any colour channel, so a single bad pixel fails the
        // test; an average would hide it.
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 2);
  }
  std::printf("pictures in %s\n", dir.c_str());
}

// Rulers around a 30 x 22.5 mm image at each position and on reversed planes, against small golden
// pictures (ORVELLA_WRITE_GOLDEN=1 rewrites them).
TEST_F(BitmapWndTest, RulersMatchTheGoldenPictures) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  const struct {
    const char* name;
    int position;
    BOOL bReverseHorizontal, bReverseVertical;
  } kCases[] = {{"ruler0", 0, FALSE, FALSE},          {"ruler1", 1, FALSE, FALSE},
                {"ruler2", 2, FALSE, FALSE},          {"ruler3", 3, FALSE, FALSE},
                {"ruler4", 4, FALSE, FALSE},          {"ruler1_reversed_h", 1, TRUE, FALSE},
                {"ruler3_reversed_v", 3, FALSE, TRUE}};
  const std::filesystem::path out = orvtest::MakeTempDir("rulers");
  for (const auto& c : kCases) {
    CBitmapWnd wnd(1, L"W1", doc.get());
    FillImage(wnd, 40, 30, 0.75);
    // A flat grey image leaves the rulers and the layout as the only things that can differ from
    // the golden picture.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) wnd.m_a2dRGBImage(x, y) = RGBQUAD{60, 60, 60, 0};
    wnd.m_crBackground = RGB(0, 0, 40);
    wnd.m_crRuler = RGB(255, 220, 0);
    wnd.m_iRulerPosition = c.position;
    wnd.m_slicePlane.bReverseHorizontal = c.bReverseHorizontal;
    wnd.m_slicePlane.bReverseVertical = c.bReverseVertical;
    const QImage picture = wnd.RenderToBitmap(CRect(0, 0, 140, 110), TRUE);
    ASSERT_FALSE(picture.isNull()) << c.name;
    const std::filesystem::path ours = out / (std::string(c.name) + ".png");
    const std::filesystem::path golden = std::filesystem::path(ORVELLA_TEST_DATA) / (std::string(c.name) + ".png");
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ours.string()), "PNG"));
    // Rewriting happens before the comparison, so such a run compares each picture with the golden
    // file it has just written.
    if (std::getenv("ORVELLA_WRITE_GOLDEN"))
      picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(golden.string()), "PNG");
    std::string metric;
    // compare prints the number of differing pixels to the error stream, hence the redirection. It
    // exits with 0 for alike, 1 for different and 2 for an error, so only 2 fails here and the
    // count decides the rest. The fuzz lets slight colour differences pass as equal.
    const int rc = orvtest::RunCommand("compare -metric AE -fuzz 10% " + orvtest::Quote(golden) + " " +
                                           orvtest::Quote(ours) + " null: 2>&1",
                                       &metric);
    EXPECT_NE(rc, 2) << c.name << ": " << metric;
    char* end = nullptr;
    const double differing = plat::ParseDouble(metric.c_str(), &end);
    // If no number could be read, the end pointer stays at the start and the text, most likely an
    // error message, is shown.
    ASSERT_NE(end, metric.c_str()) << c.name << ": " << metric;
    // A few pixels of glyph edges may differ between font versions.
    EXPECT_LE(differing, 12) << c.name << ": " << metric;
  }
}

// Unscaled blits copy the display image's rows straight into the picture; scaled ones interpolate
// bilinearly as the painter's smooth drawing does, to within rounding, and keep the scaled pixels
// for repaints of the same image at the same place. Either gives the picture of the current display
// image (opaque, bottom row last), wherever the image lies, on each picture format and size.
TEST_F(BitmapWndTest, BlitsMatchThePaintersPictureOfTheCurrentImage) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 30, 20);
  // Paints the expected picture with QPainter. The target is passed by value, so the caller's
  // picture keeps its plain fill for the blit under test.
  const auto reference = [&](QImage target) {
    const int w = wnd.m_a2dRGBImage.XLen(), h = wnd.m_a2dRGBImage.YLen();
    QImage source(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGBQUAD q = wnd.m_a2dRGBImage(x, y);
        // Display row 0 is the bottom one while QImage starts at the top, so rows are turned over:
        // with 20 rows, row 0 goes to row 19.
        source.setPixel(x, h - 1 - y, qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
      }
    const CRect r = wnd.GetImageRect();
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(r.left, r.top, r.Width(), r.Height()), source.convertToFormat(QImage::Format_RGB32));
    return target;
  };
  // The scaled cases change one thing after another, first the place, then the size, then the
  // picture, then the format, on the same window. Pixels kept from the case before would show up
  // as a difference if they were used wrongly.
  const struct {
    const char* name;
    CPoint origin;
    CSize size;
    QImage::Format format;
    CSize picture{40, 30};
  } kCases[] = {{"inside", {5, 4}, {30, 20}, QImage::Format_RGB32},
                {"over the top-left corner", {-7, -3}, {30, 20}, QImage::Format_RGB32},
                {"over the bottom-right corner", {20, 15}, {30, 20}, QImage::Format_ARGB32_Premultiplied},
                {"outside", {-40, 2}, {30, 20}, QImage::Format_RGB32},
                {"scaled", {2, 3}, {60, 40}, QImage::Format_RGB32},
                {"scaled, moved", {-6, -5}, {60, 40}, QImage::Format_RGB32},
                {"scaled, smaller", {-6, -5}, {45, 30}, QImage::Format_RGB32},
                {"scaled, on a larger picture", {-6, -5}, {45, 30}, QImage::Format_RGB32, {50, 35}},
                {"scaled, premultiplied", {-4, 1}, {45, 30}, QImage::Format_ARGB32_Premultiplied}};
  int change = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Place and size are set directly, without LayoutImage, so the image can lie partly or wholly
    // outside. In the case "outside" it ends at -40 + 30 = -10.
    wnd.m_ptImageOrigin = c.origin;
    wnd.m_slicePlane.iWidthPx = c.size.cx, wnd.m_slicePlane.iHeightPx = c.size.cy;
    // The second round changes the image's pixels but not its size; the third and fourth paint
    // them again (scaled once more, then copied from the kept pixels).
    for (int round = 0; round < 4; ++round) {
      if (round == 1) {
        // Each case gets its own blue offset. Over the nine cases 40 * change, taken modulo 256,
        // never repeats, so pixels left over from an earlier case can't pass. The reserved byte
        // 0x40 must not show as transparency.
        ++change;
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 30; ++x) wnd.m_a2dRGBImage(x, y) = RGBQUAD{BYTE(3 * y + 40 * change), 77, BYTE(8 * x), 0x40};
      }
      QImage picture(c.picture.cx, c.picture.cy, c.format);
      picture.fill(qRgb(1, 2, 3));
      const QImage expected = reference(picture);
      CDC dc(&picture);
      wnd.BlitImage(&dc);
      // Only a 30 x 20 target is unscaled and has to match exactly; scaled pictures may be off by
      // up to 2 for rounding.
      const bool bScaled = c.size != CSize(30, 20);
      EXPECT_EQ(FirstDifference(picture, expected, bScaled ? 2 : 0), "") << "round " << round;
    }
  }
}

// A scaled blit maps pixel centres onto pixel centres and repeats the edge pixels: a 2 x 2 image
// twice its size takes the source at 0, 1/4, 3/4 and 1 pixel, exactly. The image's left column
// lies outside the picture and the picture around the image stays as it was.
TEST_F(BitmapWndTest, ScaledBlitsInterpolateBetweenPixelCentres) {
  // BlitImage is called directly, so it draws this 2 x 2 image even though HasImage would count it
  // as none.
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillImage(wnd, 2, 2);
  // Red 0 at the top left, 40 more on the right, 80 more at the bottom; green 200 on the right; blue
  // 100 at the top. Bottom row first.
  wnd.m_a2dRGBImage(0, 0) = RGBQUAD{0, 0, 80, 0}, wnd.m_a2dRGBImage(1, 0) = RGBQUAD{0, 200, 120, 0};
  wnd.m_a2dRGBImage(0, 1) = RGBQUAD{100, 0, 0, 0}, wnd.m_a2dRGBImage(1, 1) = RGBQUAD{100, 200, 40, 0};
  // The image covers columns -1 to 2 and rows 1 to 4 of the 4 x 6 picture, so column 3 and rows 0
  // and 5 must keep the fill colour.
  wnd.m_ptImageOrigin = CPoint(-1, 1);
  wnd.m_slicePlane.iWidthPx = 4, wnd.m_slicePlane.iHeightPx = 4;
  QImage picture(4, 6, QImage::Format_RGB32);
  picture.fill(qRgb(1, 2, 3));
  CDC dc(&picture);
  wnd.BlitImage(&dc);
  // Target pixel i has its centre at (i + 0.5) / 2 - 0.5 in the source: -0.25, 0.25, 0.75 and
  // 1.25. Clamping to the two source pixels gives these four values.
  const double at[] = {0, 0.25, 0.75, 1};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) {
      QRgb expected = qRgb(1, 2, 3);
      if (y >= 1 && y <= 4 && x <= 2) {
        // The offsets undo the origin (-1, 1). Picture pixel (0, 2) takes 0.25 both ways: red 10 +
        // 20 = 30, green 50, blue 75. All products are whole numbers, so no tolerance is needed.
        const double fx = at[x + 1], fy = at[y - 1];
        expected = qRgb(static_cast<int>(40 * fx + 80 * fy), static_cast<int>(200 * fx), static_cast<int>(100 * (1 - fy)));
      }
      EXPECT_EQ(picture.pixel(x, y), expected) << x << ", " << y;
    }
}

// Only exact black lets the target show through. The nearly black (0, 0, 1) must be copied, so the
// test for black can't be a threshold.
TEST(CompositeOverImage, BlackScenePixelsAreTransparent) {
  QImage target(3, 1, QImage::Format_RGB32);
  target.fill(qRgb(1, 2, 3));
  QImage scene(3, 1, QImage::Format_RGB32);
  scene.setPixel(0, 0, qRgb(0, 0, 0));
  scene.setPixel(1, 0, qRgb(200, 0, 0));
  scene.setPixel(2, 0, qRgb(0, 0, 1));
  CBitmapWnd::CompositeTransparentBlack(scene, target);
  EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(target.pixel(1, 0), qRgb(200, 0, 0));
  EXPECT_EQ(target.pixel(2, 0), qRgb(0, 0, 1));
}

}  // namespace bitmapwnd_test
