// The slice window: coordinates against a Python reference, paging by position, cursor lines,
// painting of an empty stack, text-size relayout, mirroring, rendering at image size and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "SliceWndFixture.h"
#include "packageviewer/windows/RulerWnd.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace slicewnd_test {
namespace {

// Checks CBitmapWnd from outside: sets its state through setters, posted messages or simulated
// mouse input, then compares positions, pixels or files with expected values. The coordinate test
// builds its own view and window and takes its expectations from a script; the others start from
// the SliceWindows fixture, whose windows show a stack of 7 slices of 100 x 75 pixels at twice
// that size. Lines are named by bits, 1 for the vertical and 2 for the horizontal one. Since
// painting and posted messages are deferred, the tests call Settle or fetch a new picture before
// they look at the outcome.
TEST(SliceWnd, CoordinatesMatchTheReference) {
  orvtest::QtApp();
  ORVTEST_REQUIRE_PYTHON("random");
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/slice_ref.py"), &out), 0);
  CFakeView view;
  view.Create(nullptr, RECT{0, 0, 600, 400});
  CBitmapWnd wnd(1, 0);
  ASSERT_TRUE(wnd.Create(&view, RECT{0, 0, 10, 10}, 1));
  std::istringstream in(out);
  std::string kind;
  int rows = 0, centres = 0;
  while (in >> kind) {
    ++rows;
    if (kind == "S") {
      int w, h, count, axis, index, pixel;
      in >> w >> h >> count >> axis >> index >> pixel;
      // An "S" row sets only the count and the size, as the slot's pixel is checked without the
      // voxel sizes, flip or mirror that the other rows carry.
      wnd.SetSliceCount(count);
      wnd.SetWindowSize(w, h);
      EXPECT_EQ(wnd.SliceToPixel(index, axis), pixel) << w << "x" << h << " n" << count << " axis " << axis << " i" << index;
      EXPECT_EQ(wnd.SliceToPixel(index, 3), -1);
      continue;
    }
    int w, h, wvx, hvx, pitchUm, flipped, mirror, axis;
    in >> w >> h >> wvx >> hvx >> pitchUm >> flipped >> mirror >> axis;
    wnd.SetWindowSize(w, h);
    wnd.m_nWidthVx = wvx;
    wnd.m_nHeightVx = hvx;
    // The script gives the pitch in whole micrometres, so 125 becomes 0.125 mm.
    wnd.m_dMmPerVoxel = pitchUm / 1000.0;
    wnd.m_bFlipped = flipped;
    wnd.m_bMirrorLeftRight = mirror;
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flipped) +
                              " mirror " + std::to_string(mirror) + " axis " + std::to_string(axis);
    if (kind == "P") {
      int pixel, inside, thousandths;
      in >> pixel >> inside >> thousandths;
      // An impossible start value, so that a call which leaves mm unwritten fails the comparison
      // below.
      double mm = -12345.0;
      EXPECT_EQ(wnd.PixelToMm(pixel, &mm, axis), inside) << where << " p" << pixel;
      EXPECT_EQ(mm, thousandths / 1000.0) << where << " p" << pixel;  // written inside and outside
      // The expression comes to half the size, rounded down: a width of 200 gives pixel 100. That
      // pixel must map to exactly 0 mm, whatever the flip or mirror.
      if (pixel == static_cast<int>(((axis == 1 ? w : h) - 1) * 0.5 + 0.5) && axis == 1) {
        EXPECT_EQ(mm, 0.0);
        ++centres;
      }
    } else {
      int micro, pixel;
      in >> micro >> pixel;
      const int got = wnd.MmToPixel(micro / 1e6, axis);
      EXPECT_EQ(got, pixel) << where << " mm " << micro / 1e6;
      EXPECT_GE(got, 0);
      // The upper bound is inclusive: a position at or beyond the far edge may give the size
      // itself, one past the last pixel.
      EXPECT_LE(got, axis == 1 ? w : h);
    }
  }
  // A script that printed little or nothing would leave the loop without failures, so the number
  // of rows is checked too.
  EXPECT_GT(rows, 500);
  EXPECT_GE(centres, 16);  // every size, flip and mirror
}

TEST(SliceWnd, PositionPagesTheStack) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  // The expected slots fit a pitch of 0.25 mm with the stack centred on 0. Seven slots reach from
  // -0.875 to 0.875: 0.3 mm lies 1.175 mm above the lower end, which is 4.7 pitches, so slot 4. At
  // -1.075 mm the quotient is -0.8, which is cut to 0; at -1.175 mm it is -1.2 and no slot is
  // chosen. The upper end itself, 0.875, would be slot 7 and is outside.
  struct Case {
    int nSlots;
    double mm;
    int expected;  // -1: unchanged from the slot shown before
  } cases[] = {
      {7, 0.0, 3},         {8, 0.0, 4},          {7, -0.875 - 0.2, 0},  // less than a pitch below the stack
      {7, -0.875 - 0.3, -1}, {7, 0.875, -1},      {7, 0.87, 6},         {7, 0.3, 4},
  };
  for (const Case& c : cases) {
    w.SetSliceCount(c.nSlots);
    // Going from 7 to 8 slots leaves a slot without an image, so empty slots are filled before
    // paging.
    for (int i = 0; i < c.nSlots; ++i)
      if (!w.GetSlot(i)->pImage) w.SetSlice(i, SliceImage(100, 75, i), L"extra.bmp");
    // Slot 1 is no case's expected result, so a position that changes nothing can be told from one
    // that pages.
    w.SetCurrentSlice(1);
    w.SetPositionMm(c.mm);
    EXPECT_EQ(w.m_nCurrentSlice, c.expected < 0 ? 1 : c.expected) << c.nSlots << " slots at " << c.mm;
    // The position is stored even when it lies outside the stack and the slot stays.
    EXPECT_EQ(w.m_dPositionMm, c.mm);
  }
  // The display shows the slot's pixels after the parent's filter.
  s.view.invertFilter = true;
  w.SetCurrentSlice(2);
  // The xor inverts the three colour bytes and leaves alpha alone, so the stored slot must still
  // hold the unfiltered pixels.
  EXPECT_EQ(w.GetDisplayImage().pixel(5, 6), QImage(SliceImage(100, 75, 2)).pixel(5, 6) ^ 0x00FFFFFF);
}

TEST(SliceWnd, CursorLines) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  w.SetCursorLinePos(3, 40);  // both named: only the vertical line moves
  EXPECT_EQ(w.GetCursorLine(0).rcLine.left, 40);
  EXPECT_EQ(w.GetCursorLine(1).rcLine.top, 75);
  EXPECT_EQ(w.GetCursorLinePos(3), 75);  // both named: the horizontal line's y
  EXPECT_EQ(w.GetCursorLinePos(1), 40);
  EXPECT_EQ(w.GetCursorLinePos(0), -1);
  // The window is 200 pixels wide, so 199 is the last valid column; a refused position leaves the
  // line at 40 instead of clamping it.
  for (int pixel : {200, -1, 1000}) {  // one past the last column, negative, far off
    w.SetCursorLinePos(1, pixel);
    EXPECT_EQ(w.GetCursorLinePos(1), 40) << pixel;
  }
  // Row 149 is the last of the 150 rows and is still accepted.
  w.SetCursorLinePos(2, 149);
  EXPECT_EQ(CRect(w.GetCursorLine(1).rcLine), CRect(0, 149, 200, 149));
  w.SetCursorLineState(1, 1);
  w.SetCursorLineState(2, 2);
  w.SetCursorLineState(3, 7);  // unknown states change nothing
  EXPECT_EQ(w.GetCursorLineState(1), 1);
  EXPECT_EQ(w.GetCursorLineState(2), 2);
  EXPECT_TRUE(w.IsCursorLineMarksOnly(3));
  EXPECT_FALSE(w.IsCursorLineVisible(2));

  // The registered message moves the lines by the signed words of lParam; a negative x moves none.
  const auto post = [&](WPARAM lines, int x, int y) {
    // The line bits travel in the low word of wParam, and the 5 in the high word must not disturb
    // them. Masking with 0xFFFF packs a negative coordinate as a signed word: -3 becomes 0xFFFD,
    // which would otherwise spill into the y half.
    w.PostMessage(IDs().moveCursorLine, (5u << 16) | lines,
                  static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF)));
    SliceWindows::Settle();
  };
  post(3, 120, 30);
  EXPECT_EQ(w.GetCursorLinePos(1), 120);
  EXPECT_EQ(w.GetCursorLinePos(2), 30);
  post(1, -3, 60);
  EXPECT_EQ(w.GetCursorLinePos(1), 120);
  // A negative x does not hold back the horizontal line, which goes from 30 to 60.
  post(2, -3, 60);
  EXPECT_EQ(w.GetCursorLinePos(2), 60);
}

TEST(SliceWnd, PaintsImageLinesAndFrame) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  w.SetCursorLineColor(1, RGB(255, 0, 0));
  w.SetCursorLineColor(2, RGB(0, 0, 255));
  w.m_bActive = TRUE;
  w.m_crFrame = RGB(0, 255, 0);
  // Writing the fields directly requests no repaint, so it is asked for here.
  w.Invalidate();
  QImage shown = s.Picture();
  // The lines start in the middle, at x 100 and y 75. Both samples lie away from the crossing,
  // where one colour would cover the other.
  EXPECT_EQ(shown.pixel(100, 20), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(150, 75), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(1, 50), qRgb(0, 255, 0));
  // Screen pixel (60, 40) falls on image pixel (30, 20), and the red and green values there follow
  // that column and row.
  EXPECT_NEAR(qRed(shown.pixel(60, 40)), 30, 2);  // the image stretched twice
  EXPECT_NEAR(qGreen(shown.pixel(60, 40)), 20, 2);

  // Marks only: short ends, the middle shows the image.
  w.SetCursorLineState(1, 1);
  shown = s.Picture();
  EXPECT_EQ(shown.pixel(100, 4), qRgb(255, 0, 0));
  EXPECT_NE(shown.pixel(100, 40), qRgb(255, 0, 0));

  // An empty stack: the erase step draws nothing, lines and frame are still painted.
  CBitmapWnd empty(2, 0);
  ASSERT_TRUE(empty.Create(&s.view, RECT{0, 190, 80, 250}, 2));
  CDC dc(&empty.BackingImage());
  EXPECT_FALSE(empty.OnEraseBkgnd(&dc));
  empty.SetCursorLineState(3, 0);
  empty.SetCursorLineColor(3, RGB(255, 0, 0));
  empty.SetCursorLinePos(1, 30);
  empty.m_bActive = TRUE;
  empty.Invalidate();
  shown = empty.GetWidget()->grab().toImage();
  // Going through QColor drops the alpha byte, so only the colours of the grabbed picture are
  // compared.
  EXPECT_EQ(QColor(shown.pixel(30, 30)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shown.pixel(1, 30)), QColor(0, 255, 0));
  // With no slices, slot 0 does not exist: the bitmap is null and saving reports failure.
  EXPECT_EQ(empty.GetSliceBitmap(0).isNull(), true);
  EXPECT_FALSE(empty.SaveSlice(0, L"/nonexistent/x.bmp"));
}

TEST(SliceWnd, RulersAroundTheWindow) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  w.PlaceRulers(30, 30, 230, 180);
  // In the order right, top, left, bottom: each ruler is 18 pixels thick and lies outside the edge
  // it measures, so the right one spans x 230 to 248.
  const RECT expected[4] = {{230, 30, 248, 180}, {30, 12, 230, 30}, {12, 30, 30, 180}, {30, 180, 230, 198}};
  const UINT styles[4] = {5, 10, 9, 6};
  for (int i = 0; i < 4; ++i) {
    RECT rc;
    w.GetRuler(i)->GetWindowRect(&rc);
    POINT tl{rc.left, rc.top};
    // GetWindowRect answers in screen coordinates, while the rulers were placed in those of the
    // view.
    s.view.ScreenToClient(&tl);
    EXPECT_EQ(CRect(tl.x, tl.y, tl.x + rc.right - rc.left, tl.y + rc.bottom - rc.top), CRect(expected[i])) << i;
    EXPECT_EQ(w.GetRuler(i)->GetStyle(), styles[i]);
    EXPECT_FALSE(w.GetRuler(i)->IsWindowVisible());
  }
  w.ShowRulers(TRUE);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(w.IsRulerShown(i) && w.GetRuler(i)->IsWindowVisible()) << i;
  // Index 4 is one past the last ruler and must give false.
  EXPECT_FALSE(w.IsRulerShown(4));
}

// A length line from (40, 30) to (140, 30) and an angle, drawn through the mouse.
void DrawMeasurements(SliceWindows& s) {
  QWidget* wid = s.Widget();
  s.W().SetOpMode(pellar::OPMODE_LENGTH);
  QTest::mousePress(wid, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mouseRelease(wid, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mousePress(wid, Qt::LeftButton, {}, QPoint(140, 30));
  QTest::mouseRelease(wid, Qt::LeftButton, {}, QPoint(140, 30));
  // The second click only places the end point; the double click finishes the line.
  QTest::mouseEvent(QTest::MouseDClick, wid, Qt::LeftButton, {}, QPoint(140, 30));
  QTest::mouseRelease(wid, Qt::LeftButton, {}, QPoint(140, 30));
  SliceWindows::Settle();
  s.W().SetOpMode(pellar::OPMODE_ANGLE);
  // Four points make an angle: the first two are one arm, from (30, 120) to (80, 120), the last
  // two the other.
  for (QPoint p : {QPoint(30, 120), QPoint(80, 120), QPoint(30, 125), QPoint(60, 140)}) {
    QTest::mousePress(wid, Qt::LeftButton, {}, p);
    QTest::mouseRelease(wid, Qt::LeftButton, {}, p);
  }
  SliceWindows::Settle();
}

TEST(SliceWnd, TextSizeFlipAndRendering) {
  SliceWindows s;
  CBitmapWnd& w = s.W(1);  // a left-right window
  QWidget* wid = s.Widget(1);
  w.SetOpMode(pellar::OPMODE_LENGTH);
  QTest::mousePress(wid, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mousePress(wid, Qt::LeftButton, {}, QPoint(140, 30));
  QTest::mouseEvent(QTest::MouseDClick, wid, Qt::LeftButton, {}, QPoint(140, 30));
  QTest::mouseRelease(wid, Qt::LeftButton, {}, QPoint(140, 30));
  SliceWindows::Settle();
  const auto* slot = w.GetSlot(w.m_nCurrentSlice);
  ASSERT_EQ(slot->lines.size(), 1u);
  pellar::CLine2D* line = slot->lines[0];
  ASSERT_TRUE(line->IsFinished());
  EXPECT_NEAR(line->GetLength(), 12.5, 0.2);  // 100 pixels of 0.125 mm

  // The same text size: no relayout and no repaint (a mark in the picture stays); another one
  // relays the label.
  RECT label0, label1;
  line->GetLabelRect(&label0);
  // Fetching the picture first completes any pending paint, which could otherwise wipe the mark
  // set next.
  s.Picture(1);
  w.BackingImage().setPixel(3, 3, qRgb(1, 2, 3));
  w.SetTextSize(0);
  EXPECT_EQ(s.Picture(1).pixel(3, 3), qRgb(1, 2, 3));
  w.SetTextSize(10);
  EXPECT_NE(s.Picture(1).pixel(3, 3), qRgb(1, 2, 3));
  EXPECT_EQ(line->GetTextSizeDelta(), 10);
  line->GetLabelRect(&label1);
  EXPECT_GT(CRect(label1).Height(), CRect(label0).Height());

  // Flipping twice restores the pixels and the screen positions.
  const QImage before = *slot->pImage;
  const pellar::LINE2D_POINT p0 = line->GetPointData()[0];
  const QImage shownBefore = s.Picture(1);
  w.FlipSlices();
  // The image is 100 pixels wide, so column 0 now holds what was in column 99.
  EXPECT_EQ(slot->pImage->pixel(0, 0), before.pixel(99, 0));
  // In the 200 pixel wide window x becomes 199 - x: a point at 40 moves to 159.
  EXPECT_EQ(line->GetPointData()[0].sx, 199 - p0.sx + 0 * 1) << "mirrored on the screen";
  w.FlipSlices();
  EXPECT_EQ(*slot->pImage, before);
  EXPECT_EQ(line->GetPointData()[0].sx, p0.sx);
  EXPECT_EQ(line->GetPointData()[0].sy, p0.sy);
  EXPECT_EQ(s.Picture(1), shownBefore);

  // Rendering at image size: the line at half the screen positions; the display is unchanged.
  s.view.drawLineCalls = 0;
  const QImage bitmap = w.GetSliceBitmap(w.m_nCurrentSlice);
  ASSERT_EQ(bitmap.size(), QSize(100, 75));
  EXPECT_EQ(bitmap.pixel(45, 13), qRgb(255, 255, 0));  // screen y 30 is 5.663 mm up: row 13 of 75
  EXPECT_EQ(s.view.drawLineCalls, 1);
  // The line is laid out for the small image while rendering, so its screen positions must be back
  // afterwards.
  EXPECT_EQ(line->GetPointData()[0].sx, p0.sx);
  EXPECT_EQ(s.Picture(1), shownBefore);
  EXPECT_EQ(w.GetSliceName(w.m_nCurrentSlice), L"slice3.bmp");
  EXPECT_EQ(w.GetAnnotationCount(w.m_nCurrentSlice), 1);
  // A row of 100 pixels takes 400 bytes, so a slice counts 30040 bytes and the seven together
  // 210280.
  EXPECT_EQ(w.GetTotalFileSize(), 7 * (40 + 400 * 75));  // 32-bit rows
}

TEST(SliceWnd, SavedSliceIsTheRendering) {
  SliceWindows s;
  DrawMeasurements(s);
  CBitmapWnd& w = s.W();
  ASSERT_EQ(w.GetAnnotationCount(w.m_nCurrentSlice), 2);
  ORVTEST_REQUIRE_PYTHON("PIL");
  const auto dir = orvtest::MakeTempDir("slice");
  w.SaveAllSlices(orvtest::W(dir));
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(std::filesystem::exists(dir / ("slice" + std::to_string(i) + ".bmp"))) << i;
  // Slot 3 is the one shown at the start, so it carries the line and the angle drawn above.
  const QImage rendering = w.GetSliceBitmap(3);
  std::string out;
  // Pillow decodes the file independently of Qt and prints its size and RGB bytes as hex.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) +
                                    " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                                    "print(im.size[0], im.size[1]); print(im.tobytes().hex())\" " +
                                    orvtest::Quote(dir / "slice3.bmp"),
                                &out),
            0);
  std::istringstream in(out);
  int width = 0, height = 0;
  std::string hex;
  in >> width >> height >> hex;
  ASSERT_EQ(width, 100);
  ASSERT_EQ(height, 75);
  // Six hex digits per pixel make 45000. This must hold before the loop, since compare throws when
  // its offset lies beyond the string.
  ASSERT_EQ(hex.size(), 100u * 75u * 6u);
  int differing = 0;
  for (int y = 0; y < 75; ++y)
    for (int x = 0; x < 100; ++x) {
      const QRgb c = rendering.pixel(x, y);
      char want[7];
      std::snprintf(want, sizeof want, "%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
      // Pixels follow row by row, so (1, 1) starts at digit 606. Counting the differences gives
      // one failure instead of up to 7500.
      if (hex.compare(static_cast<std::size_t>((y * 100 + x) * 6), 6, want) != 0) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // The measurements are in it: the angle's arm colour.
  EXPECT_EQ(QColor(rendering.pixel(27, 60)), QColor(0, 255, 255));
}

}  // namespace
}  // namespace slicewnd_test
