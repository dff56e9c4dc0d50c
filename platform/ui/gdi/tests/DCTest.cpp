#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/tests/GdiTestApp.h"


namespace {

QImage RandomImage(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  return image;
}

void WriteRaw(const std::filesystem::path& path, const QImage& image) {
  std::ofstream out(path, std::ios::binary);
  for (int y = 0; y < image.height(); ++y)
    out.write(reinterpret_cast<const char*>(image.constScanLine(y)), std::streamsize(image.width()) * 4);
}

struct MappingCase {
  int mode, wox, woy, wex, wey, vox, voy, vex, vey, x, y;
};

TEST(DC, MappingMatchesExactFractionsOverSignedExtents) {
  ORVTEST_REQUIRE_PYTHON("fractions");
  std::vector<MappingCase> cases = {
      // Halves in both directions and mirrored axes.
      {MM_ANISOTROPIC, 0, 0, 2, -2, 0, 0, 1, 1, 1, -1},
      {MM_ANISOTROPIC, 0, 0, 2, 2, 0, 0, -1, -1, 3, -3},
      {MM_ANISOTROPIC, 10, -10, -4, 4, 100, 50, 6, -6, 1, 1},
      // Isotropic: the larger scale shrinks, its sign stays; a tiny scale is kept at 1.
      {MM_ISOTROPIC, 0, 0, 100, -50, 0, 0, 400, 400, 7, 7},
      {MM_ISOTROPIC, 0, 0, -300, 100, 0, 0, 30, -90, 7, -7},
      {MM_ISOTROPIC, 0, 0, 1000000, 1, 0, 0, 5, 5, 999999, 1},
      // Results beyond 32 bits clamp.
      {MM_ANISOTROPIC, 0, 0, 1, 1, 0, 0, 2000000000, -2000000000, 2, 2},
  };
  std::mt19937 rng(1234);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto extent = [&] {
    const int magnitude = any(0, 2) == 0 ? any(1, 7) : any(1, 1 << any(3, 20));
    return any(0, 1) ? magnitude : -magnitude;
  };
  for (int i = 0; i < 3000; ++i)
    cases.push_back({any(0, 1) ? MM_ISOTROPIC : MM_ANISOTROPIC, any(-500, 500), any(-500, 500), extent(),
                     extent(), any(-500, 500), any(-500, 500), extent(), extent(), any(-5000, 5000),
                     any(-5000, 5000)});

  const auto dir = orvtest::MakeTempDir("lptodp");
  std::ostringstream input;
  std::vector<std::string> ours;
  for (const MappingCase& c : cases) {
    input << c.mode << ' ' << c.wox << ' ' << c.woy << ' ' << c.wex << ' ' << c.wey << ' ' << c.vox << ' '
          << c.voy << ' ' << c.vex << ' ' << c.vey << ' ' << c.x << ' ' << c.y << '\n';
    QImage image(1, 1, QImage::Format_RGB32);
    CDC dc(&image);
    dc.SetMapMode(c.mode);
    dc.SetWindowOrg(c.wox, c.woy);
    dc.SetViewportOrg(c.vox, c.voy);
    dc.SetWindowExt(c.wex, c.wey);
    dc.SetViewportExt(c.vex, c.vey);
    POINT lp{c.x, c.y}, dp{c.x, c.y};
    dc.LPtoDP(&lp);
    dc.DPtoLP(&dp);
    std::ostringstream line;
    line << dc.GetViewportExt().cx << ' ' << dc.GetViewportExt().cy << ' ' << lp.x << ' ' << lp.y << ' '
         << dp.x << ' ' << dp.y;
    ours.push_back(line.str());
  }
  std::ofstream(dir / "cases.txt") << input.str();
  std::string output;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + ' ' +
                                    orvtest::Quote(orvtest::Script("lp_to_dp_reference.py")) + " < " +
                                    orvtest::Quote(dir / "cases.txt"),
                                &output),
            0);
  std::istringstream reference(output);
  std::string line;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(std::getline(reference, line)) << "reference ended at case " << i;
    if (line != ours[i] && ++failures <= 5)
      ADD_FAILURE() << "case " << i << ": reference " << line << ", ours " << ours[i];
  }
  EXPECT_EQ(failures, 0);
}

TEST(DC, ExtentsAreRefusedWhereWindowsIgnoresThem) {
  QImage image(4, 4, QImage::Format_RGB32);
  CDC dc(&image);
  // MM_TEXT ignores extents.
  EXPECT_EQ(dc.SetWindowExt(10, 10), CSize(1, 1));
  EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
  EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
  EXPECT_EQ(dc.SetWindowExt(10, -20), CSize(1, 1));
  // A zero extent changes nothing.
  dc.SetWindowExt(0, 5);
  dc.SetViewportExt(5, 0);
  EXPECT_EQ(dc.GetWindowExt(), CSize(10, -20));
  EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
  // Back to MM_TEXT: extents are 1 again, origins stay.
  dc.SetWindowOrg(3, 4);
  EXPECT_EQ(dc.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
  EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
  EXPECT_EQ(dc.GetWindowOrg(), CPoint(3, 4));
  EXPECT_EQ(dc.SetMapMode(99), 0);
  EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
  // A rectangle maps corner by corner, mirrored corners are not swapped.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(1, -1);
  dc.SetViewportOrg(0, 100);
  RECT r{10, 10, 20, 30};
  dc.LPtoDP(&r);
  EXPECT_EQ(CRect(r), CRect(10, 90, 20, 70));
  dc.DPtoLP(&r);
  EXPECT_EQ(CRect(r), CRect(10, 10, 20, 30));
}

TEST(DC, Rop2TruthTablesOfAllSixteenOperations) {
  const std::uint32_t p = 0x00F0CC, d = 0x0FAAFF;
  const struct {
    int rop;
    std::uint32_t expected;
  } table[] = {
      {R2_BLACK, 0},
      {R2_NOTMERGEPEN, ~(d | p) & 0xFFFFFF},
      {R2_MASKNOTPEN, d & ~p & 0xFFFFFF},
      {R2_NOTCOPYPEN, ~p & 0xFFFFFF},
      {R2_MASKPENNOT, p & ~d & 0xFFFFFF},
      {R2_NOT, ~d & 0xFFFFFF},
      {R2_XORPEN, d ^ p},
      {R2_NOTMASKPEN, ~(d & p) & 0xFFFFFF},
      {R2_MASKPEN, d & p},
      {R2_NOTXORPEN, ~(d ^ p) & 0xFFFFFF},
      {R2_NOP, d},
      {R2_MERGENOTPEN, (d | ~p) & 0xFFFFFF},
      {R2_COPYPEN, p},
      {R2_MERGEPENNOT, (p | ~d) & 0xFFFFFF},
      {R2_MERGEPEN, d | p},
      {R2_WHITE, 0xFFFFFF},
  };
  for (const auto& row : table) EXPECT_EQ(plat::ui::ApplyRop2(row.rop, p, d), row.expected) << "R2 " << row.rop;
}

// A rectangle's outline combines the pen with the picture by each raster operation on exactly its
// pixels, and leaves every other pixel as it was.
TEST(DC, OutlinesApplyEachRasterOperationToTheirPixelsOnly) {
  const COLORREF pen = RGB(0x12, 0x9A, 0xF0);
  for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
    QImage image(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) & 0xFF));
    const QImage before = image.copy();
    CDC dc(&image);
    dc.SetROP2(rop);
    dc.SetPen(PS_SOLID, 1, pen);
    dc.SetNullBrush();
    dc.Rectangle(3, 4, 30, 20);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const bool bInside = x >= 3 && x < 30 && y >= 4 && y < 20;
        const bool bOutline = bInside && (x == 3 || x == 29 || y == 4 || y == 19);
        const QRgb old = before.pixel(x, y);
        const QRgb expected = bOutline ? 0xFF000000u | plat::ui::ApplyRop2(rop, qRgb(0x12, 0x9A, 0xF0), old) : old;
        if (image.pixel(x, y) != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "R2 " << rop;
  }
}

// A rectangle's outline with a wide pen is centred on the one-pixel outline: 3 pixels from one
// above the first row to one below it, 4 pixels from one above to two below; the fill starts
// inside the outline.
TEST(DC, RectangleOutlineOfAWidePenIsCentredOnTheEdges) {
  gditest::App();
  const struct {
    int width;
    int lo, hi;  // pixels before and after the one-pixel outline
  } kCases[] = {{0, 0, 0}, {1, 0, 0}, {3, 1, 1}, {4, 1, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    dc.SetPen(PS_SOLID, c.width, RGB(255, 0, 0));
    dc.SetBrush(RGB(0, 0, 255));
    dc.Rectangle(10, 8, 30, 22);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const auto near = [&](int p, int edge) { return p >= edge - c.lo && p <= edge + c.hi; };
        const bool bSpan = x >= 10 - c.lo && x <= 29 + c.hi && y >= 8 - c.lo && y <= 21 + c.hi;
        const bool bOutline = bSpan && (near(x, 10) || near(x, 29) || near(y, 8) || near(y, 21));
        const bool bFill = !bOutline && x > 10 + c.hi && x < 29 - c.lo && y > 8 + c.hi && y < 21 - c.lo;
        const QRgb expected = bOutline ? qRgb(255, 0, 0) : bFill ? qRgb(0, 0, 255) : qRgb(0, 0, 0);
        if (image.pixel(x, y) != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Logical y upward from the bottom row: logical (x, y) is device (x, height - 1 - y).
void MirrorY(CDC& dc, int height) {
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1, -1);
  dc.SetViewportExt(1, 1);
  dc.SetViewportOrg(0, height - 1);
}

void DrawFeedback(CDC& dc) {
  dc.SetROP2(R2_XORPEN);
  dc.SetPen(PS_SOLID, 1, 0x123456);
  dc.SetBrush(0xA0B0C0);
  dc.Rectangle(5, 25, 30, 8);
  dc.SetROP2(R2_NOTXORPEN);
  dc.SetPen(PS_SOLID, 0, 0x00FF7F);
  const POINT points[] = {{2, 2}, {2, 20}, {14, 20}, {24, 10}, {24, 2}, {45, 2}};
  dc.Polyline(points, 6);
  dc.InvertRect(RECT{20, 28, 38, 15});
  dc.SetROP2(R2_NOT);
  dc.MoveTo(0, 29);
  dc.LineTo(39, 29);
}

TEST(DC, XorFeedbackMatchesNumpyAndDrawingTwiceRestores) {
  gditest::App();
  ORVTEST_REQUIRE_PYTHON("numpy");
  constexpr int kWidth = 40, kHeight = 30;
  const QImage before = RandomImage(kWidth, kHeight, 77);
  QImage image = before;
  CDC dc(&image);
  MirrorY(dc, kHeight);
  DrawFeedback(dc);
  EXPECT_EQ(dc.GetCurrentPosition(), CPoint(39, 29));

  const auto dir = orvtest::MakeTempDir("rop2");
  WriteRaw(dir / "before.raw", before);
  WriteRaw(dir / "after.raw", image);
  std::string output;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + ' ' +
                                    orvtest::Quote(orvtest::Script("rop2_reference.py")) + ' ' +
                                    std::to_string(kWidth) + ' ' + std::to_string(kHeight) + ' ' +
                                    orvtest::Quote(dir / "before.raw") + ' ' + orvtest::Quote(dir / "after.raw"),
                                &output),
            0);
  EXPECT_EQ(output.substr(0, output.find('\n')), "0") << output;

  DrawFeedback(dc);
  EXPECT_EQ(image, before) << "the same feedback drawn twice must erase itself";
}

TEST(DC, WidePensAndOutOfImageShapesStillRestore) {
  gditest::App();
  const QImage before = RandomImage(32, 32, 5);
  QImage image = before;
  CDC dc(&image);
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(-10, 10);  // mirrored x, scale 2
  dc.SetViewportExt(20, 20);
  dc.SetViewportOrg(31, 0);
  for (int pass = 0; pass < 2; ++pass) {
    dc.SetROP2(R2_NOTXORPEN);
    dc.SetPen(PS_SOLID, 3, RGB(200, 10, 30));  // 6 device pixels wide
    const POINT zigzag[] = {{-5, -5}, {8, 3}, {2, 9}, {20, 12}};
    dc.Polyline(zigzag, 4);
    dc.SetROP2(R2_XORPEN);
    dc.SetPen(PS_SOLID, 1, RGB(1, 2, 3));
    dc.Rectangle(-100, -100, 100, 100);
    dc.MoveTo(-2000000000, 3);  // wholly outside, mapped beyond 32 bits
    dc.LineTo(-1000000000, 3);
    if (pass == 0) {
      EXPECT_NE(image, before);
    }
  }
  EXPECT_EQ(image, before);
}

// A polyline that runs through its centre many times inverts every pixel once, short (few pixels)
// or long (thousands), so the centre where all segments cross shows inverted.
TEST(DC, SelfCrossingLinesTouchEachPixelOnce) {
  gditest::App();
  for (const int spokes : {2, 40}) {
    const QImage before = RandomImage(200, 200, 9);
    QImage image = before;
    CDC dc(&image);
    dc.SetROP2(R2_NOT);
    std::vector<POINT> star;
    for (int i = 0; i < spokes; ++i) {
      const double a = 3.14159265358979 * i / spokes;
      star.push_back({100 + static_cast<LONG>(90 * std::cos(a)), 100 + static_cast<LONG>(90 * std::sin(a))});
      star.push_back({100 - static_cast<LONG>(90 * std::cos(a)), 100 - static_cast<LONG>(90 * std::sin(a))});
    }
    for (int pass = 0; pass < 2; ++pass) {
      dc.Polyline(star.data(), static_cast<int>(star.size()));
      if (pass == 0) {
        EXPECT_EQ(image.pixel(100, 100) & 0xFFFFFFu, ~before.pixel(100, 100) & 0xFFFFFFu) << spokes;
      }
    }
    EXPECT_EQ(image, before) << spokes;
  }
}

TEST(DC, PixelsIgnoreTheRasterOperation) {
  QImage image(3, 3, QImage::Format_RGB32);
  image.fill(Qt::black);
  CDC dc(&image);
  dc.SetROP2(R2_XORPEN);
  EXPECT_EQ(dc.SetPixel(1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(dc.SetPixel(1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(dc.GetPixel(1, 2), RGB(10, 20, 30));
  EXPECT_EQ(image.pixel(1, 2), 0xFF0A141Eu);
  EXPECT_EQ(dc.SetPixel(3, 0, 0), CDC::CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(-1, 0), CDC::CLR_INVALID);
  EXPECT_EQ(dc.SetROP2(0), 0);
  EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
}

// A solid fill covers exactly the mapped, normalised rectangle within the image, whatever the
// raster operation, and leaves every other pixel alone.
TEST(DC, SolidFillsCoverTheMappedRectangleClippedToTheImage) {
  struct Case {
    RECT rect;
    int vox, voy;
    QRect expected;  // device pixels
  };
  const Case cases[] = {
      {{2, 3, 9, 7}, 0, 0, QRect(QPoint(2, 3), QPoint(8, 6))},
      {{9, 7, 2, 3}, 0, 0, QRect(QPoint(2, 3), QPoint(8, 6))},      // given the wrong way round
      {{-5, -4, 3, 2}, 0, 0, QRect(QPoint(0, 0), QPoint(2, 1))},    // over the top-left corner
      {{10, 8, 40, 30}, 0, 0, QRect(QPoint(10, 8), QPoint(15, 11))},  // over the bottom-right corner
      {{2, 3, 9, 7}, 5, -2, QRect(QPoint(7, 1), QPoint(13, 4))},    // moved by the viewport origin
      {{4, 4, 4, 9}, 0, 0, QRect()},                               // empty
      {{20, 0, 30, 5}, 0, 0, QRect()},                             // beside the image
  };
  for (const Case& c : cases) {
    const QImage before = RandomImage(16, 12, 7);
    QImage image = before;
    CDC dc(&image);
    dc.SetROP2(R2_XORPEN);
    dc.SetViewportOrg(c.vox, c.voy);
    dc.FillSolidRect(c.rect, RGB(10, 20, 30));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(image.pixel(x, y), c.expected.contains(x, y) ? 0xFF0A141Eu : before.pixel(x, y))
            << c.rect.left << "," << c.rect.top << " at " << x << "," << y;
  }
}

LOGFONTW Face(const wchar_t* face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::wcsncpy(lf.lfFaceName, face, 31);
  return lf;
}

TEST(DC, LogFontsFindTheDebianFaces) {
  gditest::App();
  const struct {
    const wchar_t* windows;
    const char* family;
  } faces[] = {
      {L"Arial", "Liberation Sans"},         {L"ARIAL", "Liberation Sans"},
      {L"Times New Roman", "Liberation Serif"}, {L"Courier New", "Liberation Mono"},
      {L"MS UI Gothic", "IPAPGothic"},        {L"MS Gothic", "IPAGothic"},
      {L"Consolas", "DejaVu Sans Mono"},      {L"", "Liberation Sans"},
      {L"Century", "Liberation Serif"},       {L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "IPAGothic"},
  };
  for (const auto& f : faces) {
    const QFont font = plat::ui::FontFromLogFont(Face(f.windows, -16));
    EXPECT_EQ(QFontInfo(font).family().toStdString(), f.family) << std::string(orvtest::Narrow(f.windows));
  }
  EXPECT_EQ(plat::ui::SubstituteFace(L"Some Own Face"), QString("Some Own Face"));

  // A negative height is the character size, a positive one the cell.
  EXPECT_EQ(plat::ui::FontFromLogFont(Face(L"Arial", -20)).pixelSize(), 20);
  const QFont cell = plat::ui::FontFromLogFont(Face(L"Arial", 23));
  const QFontMetrics metrics(cell);
  EXPECT_NEAR(metrics.ascent() + metrics.descent(), 23, 1);
  EXPECT_LT(cell.pixelSize(), 23);
  EXPECT_EQ(plat::ui::FontFromLogFont(Face(L"Arial", -12, FW_BOLD)).weight(), QFont::Bold);
  EXPECT_EQ(plat::ui::FontFromLogFont(Face(L"Arial", -12, FW_DONTCARE)).weight(), QFont::Normal);
}

TEST(DC, TextOutPlacesTheCellByAlignment) {
  gditest::App();
  auto inkBounds = [](const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    return box;
  };
  const struct {
    UINT align;
    int x, y;
  } cases[] = {{TA_LEFT | TA_TOP, 10, 10}, {TA_RIGHT | TA_BOTTOM, 90, 50}, {TA_CENTER | TA_BASELINE, 50, 40}};
  for (const auto& c : cases) {
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    dc.SelectFont(Face(L"Arial", -20));
    dc.SetROP2(R2_XORPEN);  // text ignores it
    dc.SetTextAlign(c.align);
    dc.TextOut(c.x, c.y, L"HH");
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    const QFontMetrics metrics(plat::ui::FontFromLogFont(Face(L"Arial", -20)));
    const int capTop = metrics.ascent() - metrics.capHeight();
    if ((c.align & TA_CENTER) == TA_CENTER) {
      EXPECT_NEAR(ink.center().x(), c.x, 2);
      EXPECT_EQ(ink.bottom(), c.y - 1);  // "H" sits on the baseline
    } else if (c.align & TA_RIGHT) {
      EXPECT_NEAR(ink.right(), c.x, 3);
      EXPECT_NEAR(ink.bottom(), c.y - metrics.descent() - 1, 1);
    } else {
      EXPECT_NEAR(ink.left(), c.x, 3);
      EXPECT_NEAR(ink.top(), c.y + capTop, 1);
    }
  }
}

}  // namespace

TEST(DC, DottedPenDrawsEveryOtherPixelAndRestoresWithNot) {
  gditest::App();
  QImage image(40, 10, QImage::Format_RGB32);
  image.fill(Qt::black);
  const QImage original = image;
  CDC dc(&image);
  dc.SetPen(PS_DOT, 1, RGB(255, 0, 0));
  dc.MoveTo(2, 3);
  dc.LineTo(12, 3);
  for (int x = 2; x < 12; ++x)
    EXPECT_EQ(image.pixel(x, 3) & 0xFFFFFF, (x - 2) % 2 == 0 ? 0xFF0000u : 0u) << x;
  EXPECT_EQ(image.pixel(12, 3) & 0xFFFFFF, 0u);  // no end point
  dc.SetROP2(R2_NOT);
  dc.MoveTo(2, 3);
  dc.LineTo(30, 3);
  dc.MoveTo(2, 3);
  dc.LineTo(30, 3);
  dc.SetROP2(R2_COPYPEN);
  dc.SetPen(PS_DOT, 1, RGB(0, 0, 0));
  dc.MoveTo(2, 3);
  dc.LineTo(12, 3);
  EXPECT_EQ(image, original);
  EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
  EXPECT_EQ(dc.SetBkMode(OPAQUE), TRANSPARENT);
}

namespace {

// The rows of image from..to-1 holding any pixel that is not white.
int InkRows(const QImage& image, int from, int to) {
  int rows = 0;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) {
        ++rows;
        break;
      }
  return rows;
}

}  // namespace

// Word-broken text drawn as an edit control shows it (DT_EDITCONTROL): the lines that fit whole,
// none cut at the rectangle's bottom; the first line even when it does not fit; without the flag
// the cut line shows.
TEST(DC, EditControlTextShowsNoCutLastLine) {
  gditest::App();
  LOGFONTW lf;
  lf.lfHeight = -16;
  const std::wstring text = L"Alpha Beta Gamma Delta Epsilon Zeta";
  const UINT wrap = DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL;
  // Drawn into a 60-pixel-wide rectangle at (10, 5) of the given height, mirrored in x as the image
  // windows draw (the rectangle normalised on the device).
  const auto drawn = [&](int height, UINT format) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(-1, 1);
    dc.SetViewportExt(1, 1);
    dc.SelectFont(lf);
    dc.SetTextColor(RGB(0, 0, 0));
    RECT r{-10, 5, -70, 5 + height};
    dc.DrawText(text, r, format);
    return image;
  };
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC measure(&scratch);
  measure.SelectFont(lf);
  const int line = measure.GetTextExtent(L"Ag").cy;
  RECT all{0, 0, 60, 0};
  const int total = measure.DrawText(text, all, wrap | DT_CALCRECT);
  ASSERT_GE(total, 4 * line) << "several lines";

  const QImage whole = drawn(total, wrap);
  // Two lines and two thirds: the third line is cut by the rectangle.
  const int cut = 2 * line + 2 * line / 3;
  const QImage edit = drawn(cut, wrap);
  const QImage plain = drawn(cut, DT_WORDBREAK | DT_EXPANDTABS);
  EXPECT_EQ(edit.copy(0, 0, 200, 5 + 2 * line), whole.copy(0, 0, 200, 5 + 2 * line)) << "two whole lines";
  EXPECT_GT(InkRows(edit, 5, 5 + line), 0);
  EXPECT_GT(InkRows(edit, 5 + line, 5 + 2 * line), 0);
  EXPECT_EQ(InkRows(edit, 5 + 2 * line, 200), 0) << "nothing of the third line";
  EXPECT_GT(InkRows(plain, 5 + 2 * line, 5 + cut), 0) << "without the flag the cut line shows";
  // Exactly two lines high: both show.
  EXPECT_EQ(drawn(2 * line, wrap), edit);
  // Lower than one line: that line, clipped to the rectangle.
  const QImage low = drawn(line / 2, wrap);
  EXPECT_GT(InkRows(low, 5, 5 + line / 2), 0);
  EXPECT_EQ(InkRows(low, 5 + line / 2, 200), 0);
  // Line feeds start new lines and count as lines of their own.
  const std::wstring fed = L"one\r\n\r\nthree";
  RECT fedAll{0, 0, 60, 0};
  EXPECT_EQ(measure.DrawText(fed, fedAll, wrap | DT_CALCRECT), 3 * line);
}

// Without DT_SINGLELINE a line feed starts a new line, also without DT_WORDBREAK: measured as the
// widest line by all lines, drawn one below the other; DT_SINGLELINE keeps one line.
TEST(DC, LineFeedsStartLinesUnlessSingleLine) {
  gditest::App();
  QImage image(300, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  LOGFONTW lf;
  lf.lfHeight = -16;
  dc.SelectFont(lf);
  dc.SetTextColor(RGB(0, 0, 0));
  const CSize first = dc.GetTextExtent(L"Model Eleven"), second = dc.GetTextExtent(L"L:9.00 x D:4.00 mm");
  for (const wchar_t* text : {L"Model Eleven\r\nL:9.00 x D:4.00 mm", L"Model Eleven\nL:9.00 x D:4.00 mm"}) {
    RECT calc{10, 10, 10, 10};
    EXPECT_EQ(dc.DrawText(text, calc, DT_CALCRECT), first.cy + second.cy);
    EXPECT_EQ(calc.right - calc.left, std::max(first.cx, second.cx));
    EXPECT_EQ(calc.bottom - calc.top, first.cy + second.cy);
  }
  RECT single{10, 10, 10, 10};
  dc.DrawText(L"Model Eleven\nL:9.00 x D:4.00 mm", single, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(single.bottom - single.top, first.cy);
  // Drawn: ink in the second line's rows too, none below them.
  RECT box{10, 10, 290, 10 + first.cy + second.cy};
  dc.DrawText(L"Model Eleven\r\nL:9.00 x D:4.00 mm", box, DT_LEFT);
  const auto inked = [&](int from, int to) { return InkRows(image, from, to) > 0; };
  EXPECT_TRUE(inked(10, 10 + first.cy));
  EXPECT_TRUE(inked(10 + first.cy, 10 + first.cy + second.cy));
  EXPECT_FALSE(inked(10 + first.cy + second.cy, image.height()));
}

TEST(DC, TextExtentInLogicalUnitsAndDrawTextClipped) {
  gditest::App();
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  LOGFONTW lf;
  lf.lfHeight = -16;
  dc.SelectFont(lf);
  const CSize unit = dc.GetTextExtent(L"Wide text");
  EXPECT_GT(unit.cx, 30);
  EXPECT_GT(unit.cy, 10);
  EXPECT_EQ(dc.GetTextExtent(L"").cx, 0);
  // With two logical units per pixel the font doubles its logical size but the text's pixels stay:
  // the extent in logical units doubles too, whatever the extents' signs.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(-2, 2);
  dc.SetViewportExt(1, 1);
  LOGFONTW large;
  large.lfHeight = -32;
  dc.SelectFont(large);
  const CSize doubled = dc.GetTextExtent(L"Wide text");
  EXPECT_NEAR(doubled.cx, 2 * unit.cx, 2);
  EXPECT_NEAR(doubled.cy, 2 * unit.cy, 2);

  // DT_CALCRECT measures without drawing.
  QImage blank = image;
  RECT calc{-10, 4, -10, 4};
  dc.DrawText(L"Wide text", calc, DT_CALCRECT);
  EXPECT_EQ(calc.right - calc.left, doubled.cx);
  EXPECT_EQ(calc.bottom - calc.top, doubled.cy);
  EXPECT_EQ(image, blank);

  // Drawing stays inside the rectangle (device x 20..60 for logical -40..-120 mirrored).
  dc.SetTextColor(RGB(0, 0, 0));
  RECT clip{-40, 0, -120, 40};
  dc.DrawText(L"Wide text and more", clip, DT_NOPREFIX);
  int inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool changed = image.pixel(x, y) != blank.pixel(x, y);
      if (x >= 20 && x < 60 && y < 20) {
        inside += changed;
      } else {
        ASSERT_FALSE(changed) << x << "," << y;
      }
    }
  EXPECT_GT(inside, 20);
}
