// The registered messages: one number per text, the millimetre encoding, the signed and unsigned
// reading of a cursor-line point, and position records that are freed when never delivered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SliceWndFixture.h"

namespace slicewnd_test {
namespace {

const wchar_t* const kAllTexts[] = {
    pellar::kAddPointText,      pellar::kApplyFiltersText,    pellar::kChangeOpModeText, pellar::kDeleteLineText,
    pellar::kDrawLineText,      pellar::kGet3ViewBitmapText,  pellar::kGetInvertedText,  pellar::kHitTestText,
    pellar::kKillFocusText,     pellar::kMoveCursorLineText,  pellar::kMovePointText,    pellar::kSelectLinesText,
    pellar::kSelectWindowText,  pellar::kSetFocusText,        pellar::kUpdateMmPosText,  pellar::kUpdateDataText,
    pellar::kUpdatePropertiesText, pellar::kUpdateHistogramText, pellar::kUpdateText,     pellar::kProgressText,
    pellar::kEndThreadText};

// A window whose handler is bound to its own registration of a text.
class CBoundWnd : public CWnd {
 public:
  const UINT m_nMessage = RegisterWindowMessageW(std::wstring(pellar::kSelectWindowText).c_str());
  std::vector<WPARAM> received;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == m_nMessage) received.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(PellarMessages, OneNumberPerText) {
  orvtest::QtApp();
  std::set<UINT> ids;
  for (const wchar_t* text : kAllTexts) {
    const UINT id = RegisterWindowMessageW(text);
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(std::wstring(text).c_str()), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), std::size(kAllTexts));  // the texts are distinct
  EXPECT_EQ(RegisterWindowMessageW(pellar::kSelectWindowText), IDs().selectWindow);

  // A post with one module's number reaches the handler bound to the other's.
  CBoundWnd wnd;
  wnd.Create(nullptr, RECT{0, 0, 20, 20});
  wnd.PostMessage(IDs().selectWindow, 2, 1);
  SliceWindows::Settle();
  ASSERT_EQ(wnd.received.size(), 1u);
  EXPECT_EQ(wnd.received[0], 2u);
}

TEST(PellarMessages, MillimetresTravelTruncated) {
  const struct {
    double mm;
    int value;
  } cases[] = {{-0.00005, 0}, {12.34567, 123456}, {-12.34567, -123456}, {0.0001, 1}, {-3.0, -30000}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(pellar::MmToMessageValue(c.mm)), c.value) << c.mm;
    EXPECT_DOUBLE_EQ(pellar::MessageValueToMm(pellar::MmToMessageValue(c.mm)), c.value / 10000.0);
  }
}

TEST(PellarMessages, LeftOfTheWindowMovesNoLine) {
  // A drag left of the window: the window posts the negative x in the low word.
  SliceWindows s;
  CBitmapWnd& w = s.W();
  QWidget* wid = s.Widget();
  QTest::mousePress(wid, Qt::LeftButton, {}, QPoint(100, 40));  // grabs the vertical line
  ASSERT_TRUE(w.GetCursorLine(0).bDragging);
  QTest::mouseMove(wid, QPoint(-6, 40));
  SliceWindows::Settle();
  const auto moves = s.view.Of(IDs().moveCursorLine);
  EXPECT_TRUE(moves.empty());  // x outside: the vertical coordinate is not inside, nothing posted
  EXPECT_EQ(w.GetCursorLinePos(1), 100);
  QTest::mouseRelease(wid, Qt::LeftButton, {}, QPoint(-6, 40));

  // Posted as the window would for x = -6: signed in the window, unsigned (beyond every window)
  // in a view.
  const LPARAM lParam = static_cast<LPARAM>((40u << 16) | (static_cast<DWORD>(-6) & 0xFFFF));
  w.PostMessage(IDs().moveCursorLine, 1, lParam);
  SliceWindows::Settle();
  EXPECT_EQ(w.GetCursorLinePos(1), 100);
  EXPECT_EQ(static_cast<std::int16_t>(lParam & 0xFFFF), -6);
  EXPECT_EQ(static_cast<std::uint16_t>(lParam & 0xFFFF), 65530);
}

int g_nFreed = 0;
void CountingFree(void* p) {
  ++g_nFreed;
  pellar::FreePositionRecord(p);
}

TEST(PellarMessages, RecordsOfUndeliveredPostsAreFreed) {
  orvtest::QtApp();
  g_nFreed = 0;
  {
    auto target = std::make_unique<CFakeView>();
    target->Create(nullptr, RECT{0, 0, 10, 10});
    const HWND hWnd = target->GetSafeHwnd();
    EXPECT_TRUE(PostMessageOwned(hWnd, IDs().addPoint, 0, new pellar::POSITION_RECORD{1, 2, 3}, &CountingFree));
    target.reset();  // destroyed before delivery
    SliceWindows::Settle();
    EXPECT_EQ(g_nFreed, 1);
    // To a handle that names no window: freed at once.
    EXPECT_FALSE(pellar::PostPositionRecord(hWnd, IDs().addPoint, 0, 1, 2, 3));
  }
  // Delivered: the receiver frees it, the layer does not.
  CFakeView view;
  view.Create(nullptr, RECT{0, 0, 10, 10});
  EXPECT_TRUE(PostMessageOwned(view.GetSafeHwnd(), IDs().movePoint, 7, new pellar::POSITION_RECORD{1, 2, 3}, &CountingFree));
  SliceWindows::Settle();
  EXPECT_EQ(g_nFreed, 1);
  ASSERT_EQ(view.Of(IDs().movePoint).size(), 1u);
  EXPECT_EQ(view.Of(IDs().movePoint)[0].record.dDepthMm, 3.0);
}

}  // namespace
}  // namespace slicewnd_test
