// Rulers drawn off screen: tick positions and lengths, numbers and their direction, pins, lines,
// painting only while erasing, and marker drags with their notifications.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "packageviewer/windows/RulerWnd.h"
#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/QtTestApp.h"

using namespace pellar;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

std::unique_ptr<CRulerWnd> MakeRuler(UINT style, int width, int height, double spacing, CWnd* pParent = nullptr) {
  orvtest::QtApp();
  auto ruler = std::make_unique<CRulerWnd>();
  EXPECT_TRUE(ruler->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height}, pParent, 2));
  ruler->SetBackgroundColor(RGB(255, 255, 255));
  ruler->SetStyle(style);
  ruler->SetTickSpacing(spacing);
  return ruler;
}

QImage Shot(CRulerWnd& ruler) { return ruler.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Length of the dark run in a column between two rows (end excluded).
int DarkRun(const QImage& image, int x, int from, int to) {
  int n = 0;
  for (int y = from; y < to; ++y) n += image.pixel(x, y) == kBlack;
  return n;
}

// Columns (or rows) of the ruler's ticks: the dark pixels along the line just inside the edge.
std::vector<int> TickColumns(const QImage& image, int row, int from, int to) {
  std::vector<int> out;
  for (int x = from; x < to; ++x)
    if (image.pixel(x, row) == kBlack) out.push_back(x);
  return out;
}

// Centre and extent of the non-white pixels in a box.
QRect InkBox(const QImage& image, const QRect& box) {
  QRect ink;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (image.valid(x, y) && image.pixel(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
  return ink;
}

}  // namespace

TEST(RulerWnd, HorizontalTicksAndNumbersFromTheCentre) {
  auto ruler = MakeRuler(10, 300, 30, 4.0);  // horizontal, ticks at the bottom edge
  const QImage image = Shot(*ruler);
  const int B = 30;
  // Centre 0 at 150; majors every 40 pixels, middles between, minors every 4.
  for (const int x : {150, 190, 230, 270, 110, 70, 30}) {
    if (x != 150) {  // 150: the centre mark
      EXPECT_EQ(DarkRun(image, x, B - 13, B - 1), 11) << x;
    }
    const QRect number = InkBox(image, QRect(x - 20, B - 25, 42, 12));
    EXPECT_FALSE(number.isEmpty()) << x;
    EXPECT_NEAR(number.center().x(), x + 1, 3) << x;
  }
  EXPECT_EQ(DarkRun(image, 170, B - 13, B - 1), 8);
  EXPECT_EQ(DarkRun(image, 154, B - 13, B - 1), 4);
  // Negative numbers are wider than positive ones: they carry the minus sign.
  EXPECT_GT(InkBox(image, QRect(70 - 22, B - 25, 42, 12)).width(), InkBox(image, QRect(230 - 20, B - 25, 42, 12)).width());
  EXPECT_EQ(DarkRun(image, 150, 0, 30), 30);  // the centre mark runs the whole height

  // Spacing 2.5: positions trunc(i × 2.5).
  ruler->SetTickSpacing(2.5);
  ruler->Invalidate();
  EXPECT_EQ(TickColumns(Shot(*ruler), B - 3, 139, 162), (std::vector<int>{140, 143, 145, 148, 150, 152, 155, 157, 160}));
  // Twelve ticks: 0 to 11 on each side, whatever the width.
  ruler->SetTickSpacing(4.0);
  ruler->SetTickCount(12);
  ruler->Invalidate();
  const std::vector<int> ticks = TickColumns(Shot(*ruler), B - 3, 0, 300);
  ASSERT_EQ(ticks.size(), 23u);
  EXPECT_EQ(ticks.front(), 150 - 44);
  EXPECT_EQ(ticks.back(), 150 + 44);
}

TEST(RulerWnd, VerticalNumbersTurnTowardsTheImage) {
  // Left ticks (style 5): numbers read clockwise, running down from the label point at L + 25.
  // Right ticks (style 9) and centred ones: counter-clockwise, running up from R - 25 or cx - 18.
  struct Case {
    UINT style;
    int labelX;
    bool clockwise;
  } cases[] = {{5, 25, true}, {9, 40 - 25, false}, {13, 20 - 18, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto ruler = MakeRuler(c.style, 40, 300, 4.0);
    const QImage image = Shot(*ruler);
    // The number 1 at the major tick 40 pixels below the centre.
    const int y = (c.style & 8) ? 190 + 3 : 190 - 2;
    const QRect left = InkBox(image, QRect(c.labelX - 14, y - 14, 14, 28));
    const QRect right = InkBox(image, QRect(c.labelX, y - 14, 14, 28));
    if (c.style == 5) {
      ruler->AddMarker(-12.0, 1, 0, 0, RGB(255, 0, 0), RGB(0, 0, 255), -20, 20);
      ruler->Invalidate();
      orvtest::ExpectMatchesGolden(Shot(*ruler), ORVELLA_TEST_DATA "/ruler_left_pin.png");
    }
    if (c.clockwise) {
      EXPECT_FALSE(left.isEmpty());
      EXPECT_GE(left.top(), y - 1);
    } else {
      EXPECT_FALSE(right.isEmpty());
      EXPECT_LE(right.bottom(), y + 1);
    }
  }
}

// The viewer's rulers are 18 pixels thick, too thin for numbers below or above the ticks: each
// number (red here, the ticks black) stands whole beside its major tick, before the middle tick,
// clear of both edges, in every tick side and direction.
TEST(RulerWnd, ThinRulersWriteWholeNumbersBesideTheirMajorTicks) {
  for (const UINT style : {6u, 10u, 14u, 5u, 9u, 13u}) {
    SCOPED_TRACE(style);
    const bool bHorizontal = (style & 2) != 0;
    auto ruler = bHorizontal ? MakeRuler(style, 300, 18, 4.0) : MakeRuler(style, 18, 300, 4.0);
    ruler->SetLabelColor(RGB(255, 0, 0));
    ruler->Invalidate();
    const QImage image = Shot(*ruler);
    for (int k = -3; k <= 3; ++k) {
      // Along the ruler from the major tick at 150 + 40 k to the middle tick 20 pixels on.
      const int tick = 150 + 40 * k;
      QRect ink;  // x along the ruler, y across it
      for (int along = tick + 1; along < tick + 20; ++along)
        for (int across = 0; across < 18; ++across) {
          const QRgb px = bHorizontal ? image.pixel(along, across) : image.pixel(across, along);
          if (qRed(px) > qGreen(px) + 60) ink |= QRect(along, across, 1, 1);
        }
      ASSERT_FALSE(ink.isEmpty()) << k;
      EXPECT_GE(ink.height(), 5) << k;
      EXPECT_GT(ink.top(), 0) << k;
      EXPECT_LT(ink.bottom(), 17) << k;
      EXPECT_GE(ink.left(), tick + 2) << k;
    }
  }
}

TEST(RulerWnd, PaintsOnlyWhileErasingAndThroughTheMemoryDC) {
  auto ruler = MakeRuler(6, 200, 30, 4.0);  // horizontal, ticks at the top
  QImage image = Shot(*ruler);
  EXPECT_EQ(DarkRun(image, 140, 0, 30), 11);
  EXPECT_EQ(ruler->AddLine(7, 120, RGB(255, 0, 0)), 0);
  ruler->Invalidate(FALSE);  // no erase: the old picture stays
  EXPECT_EQ(Shot(*ruler), image);
  EXPECT_EQ(ruler->MoveLine(0, 130), 120);  // invalidates with erasing
  image = Shot(*ruler);
  EXPECT_EQ(image.pixel(130, 20), qRgb(255, 0, 0));
  EXPECT_THROW(ruler->MoveLine(1, 5), std::invalid_argument);
  EXPECT_EQ(ruler->RemoveAllLines(), 0);
  // Raised and sunken frames.
  ruler->SetStyle(6 | 0x10);
  ruler->Invalidate();
  image = Shot(*ruler);
  EXPECT_EQ(image.pixel(5, 0), qRgb(0xE6, 0xE6, 0xE6));
  EXPECT_EQ(image.pixel(5, 29), qRgb(0x64, 0x64, 0x64));
  orvtest::ExpectMatchesGolden(image, ORVELLA_TEST_DATA "/ruler_top_raised.png");
}

TEST(RulerWnd, PinsFollowTheirOutlines) {
  struct Case {
    UINT style;
    int width, height;
    std::vector<QPoint> outline;  // relative to the pin's point (x or y = 60 + 4 × 5)
    QPoint inside;
  };
  const int p = 150 / 2 + 20;  // a 150-pixel ruler, marker at tick 5 with spacing 4
  const std::vector<Case> cases = {
      {10, 150, 30, {{p, 27}, {p + 3, 24}, {p + 3, 23}, {p + 2, 22}, {p + 2, 19}, {p + 1, 18}, {p - 1, 18}, {p - 2, 19}},
       {p, 22}},
      {6, 150, 30, {{p, 2}, {p + 3, 5}, {p + 3, 6}, {p + 2, 7}, {p + 2, 10}, {p + 1, 11}, {p - 1, 11}, {p - 3, 5}},
       {p, 7}},
      {14, 150, 30, {{p, 9}, {p + 3, 12}, {p + 1, 13}, {p + 1, 16}, {p + 3, 17}, {p, 20}, {p - 3, 17}, {p - 3, 12}},
       {p, 15}},
      {9, 30, 150, {{28, p}, {25, p - 3}, {24, p - 3}, {20, p - 2}, {19, p - 1}, {19, p + 1}, {25, p + 3}}, {22, p}},
      {5, 30, 150, {{2, p}, {5, p - 3}, {6, p - 3}, {10, p - 2}, {11, p - 1}, {11, p + 1}, {5, p + 3}}, {8, p}},
      {13, 30, 150, {{9, p}, {12, p - 3}, {13, p - 1}, {16, p - 1}, {17, p - 3}, {20, p}, {12, p + 3}}, {15, p}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto ruler = MakeRuler(c.style, c.width, c.height, 4.0);
    ruler->SetLineColor(RGB(200, 200, 200));
    EXPECT_EQ(ruler->AddMarker(5.0, 31, 0, 0, RGB(255, 0, 0), RGB(0, 0, 255), 0, 20), 0);
    const QImage image = Shot(*ruler);
    for (const QPoint& q : c.outline) EXPECT_EQ(image.pixel(q), qRgb(255, 0, 0)) << q.x() << "," << q.y();
    EXPECT_EQ(image.pixel(c.inside), qRgb(0, 0, 255));
  }
}

namespace {
class CNotifySink : public CWnd {
 public:
  std::vector<NMRULER> records;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      records.push_back(*reinterpret_cast<const NMRULER*>(lParam));
      EXPECT_EQ(wParam, 2u);
      return 7;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};
}  // namespace

TEST(RulerWnd, MarkerDragNotifiesEachNewTickThenTheRelease) {
  orvtest::QtApp();
  CNotifySink sink;
  ASSERT_TRUE(sink.Create(nullptr, RECT{0, 0, 400, 100}));
  auto ruler = MakeRuler(10, 300, 30, 4.0, &sink);
  ruler->SetNotifyWindow(&sink);
  ruler->AddMarker(5.0, 44, 0, 0, RGB(255, 0, 0), RGB(0, 0, 255), -30, 30);
  ruler->AddMarker(8.0, 45, 1, 0, RGB(255, 0, 0), RGB(0, 0, 255), -30, 30);  // locked
  EXPECT_EQ(ruler->HitTestMarker(POINT{170, 20}), 44);
  EXPECT_EQ(ruler->HitTestMarker(POINT{182, 20}), -1);
  EXPECT_EQ(ruler->HitTestMarker(POINT{170, 5}), -1);
  // The tick nearest the point, rounding halves up; -1 past the count or below one pixel.
  EXPECT_EQ(ruler->PositionFromPoint(190, 0), 10);
  EXPECT_EQ(ruler->PositionFromPoint(191, 0), 10);
  EXPECT_EQ(ruler->PositionFromPoint(192, 0), 11);
  EXPECT_EQ(ruler->PositionFromPoint(110, 0), -10);

  ruler->OnLButtonDown(MK_LBUTTON, CPoint(170, 20));
  ruler->OnMouseMove(MK_LBUTTON, CPoint(171, 20));  // starts the drag on tick 5
  ruler->OnMouseMove(MK_LBUTTON, CPoint(172, 20));  // 22 / 4 = 5.5: tick 6
  ruler->OnMouseMove(MK_LBUTTON, CPoint(178, 20));  // tick 7
  ruler->OnLButtonUp(0, CPoint(178, 20));
  ASSERT_GE(sink.records.size(), 3u);
  const NMRULER& last = sink.records.back();
  EXPECT_EQ(last.hdr.code, RULER_NOTIFY_CODE);
  EXPECT_EQ(last.hdr.idFrom, 2u);
  EXPECT_EQ(last.hdr.hwndFrom, ruler->GetSafeHwnd());
  EXPECT_EQ(last.nEvent, RULER_EVENT_MARKER_MOVED);
  EXPECT_EQ(last.nStyle, 10u);
  EXPECT_EQ(last.nMarkerID, 44);
  EXPECT_EQ(last.nNewPosition, 7);
  EXPECT_EQ(last.nOldPosition, 5);
  std::vector<int> dragged;
  for (std::size_t i = 0; i + 1 < sink.records.size(); ++i) {
    EXPECT_EQ(sink.records[i].nEvent, RULER_EVENT_MARKER_DRAGGED);
    dragged.push_back(sink.records[i].nNewPosition);
  }
  EXPECT_EQ(dragged, (std::vector<int>{5, 6, 7}));
  EXPECT_DOUBLE_EQ(ruler->FindMarker(44)->dPosition, 7.0);
  RECT clip;
  EXPECT_FALSE(CWnd::GetClipCursor(&clip));  // released
  EXPECT_EQ(ruler->MoveMarker(44, 2.0), 7.0);
  EXPECT_EQ(ruler->MoveMarker(99, 2.0), -1.0);
  EXPECT_EQ(ruler->RemoveMarker(45), 1);
  EXPECT_EQ(ruler->RemoveMarker(45), -1);
  // Spacing below one pixel: no tick can be found.
  ruler->SetTickSpacing(0.5);
  EXPECT_EQ(ruler->PositionFromPoint(190, 0), -1);
}
