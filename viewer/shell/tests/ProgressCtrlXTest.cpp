// The owner-painted progress bar: its text and where each colour of the text falls, tied text, the
// vertical and reversed bars, the snake's run and turn, the bar colour message, an empty range, and
// two pictures against golden images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/shell/ProgressCtrlX.h"

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kBk = RGB(0, 0, 0);
constexpr COLORREF kBar = RGB(0, 0, 255);
constexpr COLORREF kOnBar = RGB(255, 255, 255);
constexpr COLORREF kOnBk = RGB(255, 0, 0);

QColor Color(COLORREF cr) { return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

// A bar of 200 x 24 pixels with one bar colour, distinct text colours and a 16-pixel font.
class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(m_bar.Create(nullptr, RECT{0, 0, 200, 24}, 1024));
    m_bar.SendMessage(PBM_SETBARCOLOR, 0, kBar);
    m_bar.SetBkColor(kBk);
    m_bar.SetTextColor(kOnBar, kOnBk);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    m_bar.SetFont(font);
  }
  QImage Shot() {
    m_bar.Invalidate();
    return m_bar.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Columns [x0, x1) of the picture that hold the colour anywhere.
  static int CountColumnsWith(const QImage& image, COLORREF cr, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < image.height(); ++y)
        if (QColor(image.pixel(x, y)) == Color(cr)) {
          ++n;
          break;
        }
    return n;
  }

  CProgressCtrlX m_bar;
};

TEST_F(ProgressBar, PercentTextTakesTheOnBarColourOverTheBarAndTheOtherBesideIt) {
  m_bar.SetRange32(0, 3);
  m_bar.SetPos(1);
  m_bar.SetTextFormat(L"%d%%", PBS_SHOW_PERCENT);
  EXPECT_EQ(m_bar.GetText(), L"33%");
  QImage shot = Shot();
  // The bar is a third of the width: (1 - 0) x 200 / 3 truncated.
  EXPECT_EQ(QColor(shot.pixel(65, 1)), Color(kBar));
  EXPECT_EQ(QColor(shot.pixel(66, 1)), Color(kBk));

  m_bar.SetPos(3);
  shot = Shot();
  EXPECT_EQ(m_bar.GetText(), L"100%");
  EXPECT_EQ(QColor(shot.pixel(199, 23)), Color(kBar));
  EXPECT_GT(CountColumnsWith(shot, kOnBar, 0, 200), 5);
  EXPECT_EQ(CountColumnsWith(shot, kOnBk, 0, 200), 0);

  // The bar ends at the middle of the centred text: the left part on the bar, the right beside it.
  m_bar.SetRange32(0, 100);
  m_bar.SetPos(50);
  m_bar.SetTextFormat(L"Loading %d%%", PBS_SHOW_PERCENT);
  shot = Shot();
  EXPECT_GT(CountColumnsWith(shot, kOnBar, 0, 100), 5);
  EXPECT_EQ(CountColumnsWith(shot, kOnBar, 100, 200), 0);
  EXPECT_GT(CountColumnsWith(shot, kOnBk, 100, 200), 5);
  EXPECT_EQ(CountColumnsWith(shot, kOnBk, 0, 100), 0);
}

TEST_F(ProgressBar, TextModesAndFormats) {
  m_bar.SetRange32(10, 30);
  m_bar.SetPos(15);
  struct Case {
    const wchar_t* format;
    DWORD mode;
    const wchar_t* text;
  };
  for (const Case& c : {Case{L"%d%%", PBS_SHOW_PERCENT, L"25%"}, Case{L"", PBS_SHOW_PERCENT, L""},
                        Case{L"at %d of 30", PBS_SHOW_POSITION, L"at 15 of 30"}, Case{L"busy", PBS_SHOW_TEXTONLY, L"busy"},
                        Case{L"%d%%", 0, L""}, Case{L"%s %d", PBS_SHOW_POSITION, L"%s 15"}}) {
    m_bar.SetTextFormat(c.format, c.mode);
    EXPECT_EQ(m_bar.GetText(), c.text) << c.mode;
  }
  // The mode bits without a window text fall back to the mode's own format.
  m_bar.SetWindowText(L"");
  m_bar.ModifyStyle(PBS_SHOW_TEXTONLY, PBS_SHOW_PERCENT);
  EXPECT_EQ(m_bar.GetText(), L"25%");
}

TEST_F(ProgressBar, TiedTextSitsOnTheBarOnlyWhenTheBarIsLongEnough) {
  m_bar.SetRange32(0, 100);
  m_bar.SetTextFormat(L"%d%%", PBS_SHOW_PERCENT);
  m_bar.ModifyStyle(0, PBS_TIED_TEXT);
  m_bar.SetPos(5);  // a 10-pixel bar, narrower than "5%"
  QImage shot = Shot();
  EXPECT_EQ(CountColumnsWith(shot, kOnBar, 0, 200), 0);
  EXPECT_EQ(CountColumnsWith(shot, kOnBk, 0, 200), 0);
  m_bar.SetPos(60);  // a 120-pixel bar: the text centred on it, all of it over the bar
  shot = Shot();
  EXPECT_GT(CountColumnsWith(shot, kOnBar, 40, 80), 5);
  EXPECT_EQ(CountColumnsWith(shot, kOnBar, 120, 200), 0);
  EXPECT_EQ(CountColumnsWith(shot, kOnBk, 0, 200), 0);
}

TEST_F(ProgressBar, VerticalBarsGrowUpwardsAndReversedOnesDownwards) {
  m_bar.MoveWindow(RECT{0, 0, 24, 100});
  m_bar.SetRange32(0, 100);
  m_bar.SetPos(30);
  struct Case {
    DWORD style;
    int barY, bkY;
  };
  for (const Case& c : {Case{PBS_VERTICAL, 99, 69}, Case{PBS_VERTICAL, 70, 69}, Case{PBS_VERTICAL | PBS_REVERSE, 0, 30},
                        Case{PBS_VERTICAL | PBS_REVERSE, 29, 30}, Case{PBS_REVERSE, 0, 0}}) {
    m_bar.ModifyStyle(PBS_VERTICAL | PBS_REVERSE, c.style);
    const QImage shot = Shot();
    ASSERT_EQ(shot.height(), 100);
    if (c.style & PBS_VERTICAL) {
      EXPECT_EQ(QColor(shot.pixel(12, c.barY)), Color(kBar)) << c.style << " y " << c.barY;
      EXPECT_EQ(QColor(shot.pixel(12, c.bkY)), Color(kBk)) << c.style << " y " << c.bkY;
    } else {
      // Horizontal and reversed: 30% of 24 pixels is 7, from the right.
      EXPECT_EQ(QColor(shot.pixel(23, 50)), Color(kBar));
      EXPECT_EQ(QColor(shot.pixel(17, 50)), Color(kBar));
      EXPECT_EQ(QColor(shot.pixel(16, 50)), Color(kBk));
    }
  }
}

TEST_F(ProgressBar, SnakeRunsToTheEndThenTurnsAndStartsAgain) {
  m_bar.SetRange32(0, 100);
  m_bar.ModifyStyle(0, PBS_SNAKE);
  m_bar.SetStep(10);
  struct Step {
    int pos, tail;
    bool reversed;
  };
  // The head goes on past the upper bound (the position stays there) until it passes 140.
  const Step steps[] = {{10, 0, false},  {20, 0, false},  {40, 0, false},  {50, 10, false}, {90, 50, false},
                        {100, 60, false}, {100, 70, false}, {100, 100, false}, {10, 0, true},  {20, 0, true}};
  const int counts[] = {1, 1, 2, 1, 4, 1, 1, 3, 1, 1};  // steps taken before each check
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    for (int k = 0; k < counts[i]; ++k) m_bar.StepIt();
    EXPECT_EQ(m_bar.GetPos(), steps[i].pos) << i;
    EXPECT_EQ(m_bar.m_nTail, steps[i].tail) << i;
    EXPECT_EQ((m_bar.GetStyle() & PBS_REVERSE) != 0, steps[i].reversed) << i;
  }
  // Reversed, the block runs from the right: the tail at 0, the head at 20 of 100.
  const QImage shot = Shot();
  EXPECT_EQ(QColor(shot.pixel(199, 12)), Color(kBar));
  EXPECT_EQ(QColor(shot.pixel(160, 12)), Color(kBar));
  EXPECT_EQ(QColor(shot.pixel(159, 12)), Color(kBk));
  // Without the snake bit positions are the platform's.
  m_bar.ModifyStyle(PBS_SNAKE, 0);
  EXPECT_EQ(m_bar.SetPos(250), 20);
  EXPECT_EQ(m_bar.GetPos(), 100);
}

TEST_F(ProgressBar, BarColourMessageAndEmptyRange) {
  m_bar.SetRange32(0, 10);
  m_bar.SetPos(10);
  EXPECT_EQ(m_bar.SendMessage(PBM_SETBARCOLOR, 0, RGB(0, 128, 0)), static_cast<LRESULT>(CLR_DEFAULT));
  ASSERT_EQ(m_bar.m_ardwGradientColors.size(), 2u);
  EXPECT_EQ(m_bar.m_ardwGradientColors[0], RGB(0, 128, 0));
  EXPECT_EQ(m_bar.m_ardwGradientColors[1], RGB(0, 128, 0));
  QImage shot = Shot();
  EXPECT_EQ(CountColumnsWith(shot, RGB(0, 128, 0), 0, 200), 200);
  m_bar.SendMessage(PBM_SETBARCOLOR, RGB(255, 255, 0), RGB(0, 0, 255));
  EXPECT_EQ(m_bar.m_ardwGradientColors[0], RGB(0, 0, 255));
  EXPECT_EQ(m_bar.m_ardwGradientColors[1], RGB(255, 255, 0));
  shot = Shot();
  EXPECT_EQ(QColor(shot.pixel(0, 5)), Color(RGB(0, 0, 255)));
  EXPECT_EQ(QColor(shot.pixel(199, 5)), Color(RGB(253, 253, 2)));  // the last of 200 bands

  // Equal bounds: only the background, whatever the position.
  m_bar.SetTextFormat(L"%d%%", PBS_SHOW_PERCENT);
  m_bar.SetRange32(5, 5);
  shot = Shot();
  EXPECT_EQ(CountColumnsWith(shot, kBk, 0, 200), 200);
  EXPECT_EQ(CountColumnsWith(shot, RGB(0, 0, 255), 0, 200), 0);
  EXPECT_EQ(CountColumnsWith(shot, kOnBar, 0, 200), 0);
}

TEST_F(ProgressBar, PicturesMatchTheirGoldenImages) {
  struct Case {
    const char* name;
    DWORD style;
    int pos;
  };
  for (const Case& c : {Case{"progress_percent.png", 0, 40}, Case{"progress_snake.png", PBS_SNAKE, 70}}) {
    SCOPED_TRACE(c.name);
    m_bar.ModifyStyle(PBS_SNAKE | PBS_REVERSE, c.style);
    m_bar.SendMessage(PBM_SETBARCOLOR, RGB(172, 172, 255), RGB(0, 0, 128));
    m_bar.SetTextFormat(L"Volume Loaded: %d%%", PBS_SHOW_PERCENT);
    m_bar.SetRange32(0, 100);
    m_bar.m_nTail = 0;
    m_bar.SetPos(c.pos);
    orvtest::ExpectMatchesGolden(Shot(), fs::path(ORVELLA_TEST_DATA) / c.name);
  }
}

}  // namespace
