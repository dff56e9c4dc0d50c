// The main view of the exported-data viewer, started as the program starts it on fixture exports.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMovie>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QKeyEvent>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SliceWndFixture.h"
#include "ViewFixture.h"
#include "packageviewer/model/Line2D.h"
#include "packageviewer/model/Line3D.h"
#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/model/WindowsVersion.h"
#include "packageviewer/windows/CustomItemChilds.h"
#include "packageviewer/windows/ExportFilesDialog.h"
#include "packageviewer/windows/HistogramView.h"
#include "packageviewer/windows/MainFrame.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/RulerWnd.h"
#include "platform/testsupport/References.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/version/VersionRecord.h"
#include "viewer/shell/ThemeResources.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace viewtest {

using pellar::CPellarView;

const slicewnd_test::Ids& Msg() { return slicewnd_test::IDs(); }
const UINT kGet3View = RegisterWindowMessageW(pellar::kGet3ViewBitmapText);

// The numbers of a key's value in a JSON text (quoted texts inside it skipped).
std::vector<double> Numbers(const std::string& text, const std::string& key) {
  std::vector<double> out;
  std::size_t pos = text.find("\"" + key + "\":");
  if (pos == std::string::npos) return out;
  pos += key.size() + 3;
  int depth = 0;
  bool quoted = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') quoted = !quoted;
    if (quoted || c == '"') continue;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (--depth <= 0) break;
      continue;
    }
    if (c == ',' && depth == 0) break;
    if ((c >= '0' && c <= '9') || c == '-') {
      std::size_t end = pos;
      while (end < text.size() && std::string("0123456789.-eE+").find(text[end]) != std::string::npos) ++end;
      out.push_back(std::stod(text.substr(pos, end - pos)));
      pos = end - 1;
      if (depth == 0) break;
    }
  }
  return out;
}

// The state of the three windows as the reference script reads it.
std::string StateJson(const ViewApp& v) {
  std::string json = "\"xinv\": " + std::to_string(v.doc->m_info.m_bXInvert ? 1 : 0) +
                     ", \"zinv\": " + std::to_string(v.doc->m_info.m_bZInvert ? 1 : 0) + ", \"size\": {";
  std::string lines, count, current;
  for (int i = 0; i < 3; ++i) {
    RECT rc;
    v.W(i).GetClientRect(&rc);
    const std::string sep = i ? ", " : "";
    json += sep + "\"" + std::to_string(i) + "\": [" + std::to_string(rc.right) + ", " + std::to_string(rc.bottom) + "]";
    lines += sep + "\"" + std::to_string(i) + "\": [" + std::to_string(v.W(i).GetCursorLinePos(1)) + ", " +
             std::to_string(v.W(i).GetCursorLinePos(2)) + "]";
    count += sep + std::to_string(v.W(i).GetSliceCount());
    current += sep + std::to_string(v.W(i).m_nCurrentSlice);
  }
  return json + "}, \"count\": [" + count + "], \"pitch\": " + plat::FormatText("%.17g", v.W(0).m_dMmPerVoxel) +
         ", \"current\": [" + current + "], \"lines\": {" + lines + "}";
}

std::string Reference(const ViewApp& v, const std::string& op) {
  const std::string json = "{" + StateJson(v) + ", \"op\": " + op + "}";
  std::string quoted;
  for (char c : json) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::string out;
  const std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/view_ref.py") + " '" + quoted + "'";
  EXPECT_EQ(orvtest::RunCommand(command, &out), 0) << command << "\n" << out;
  return out;
}

std::vector<double> LinesOf(const ViewApp& v) {
  std::vector<double> lines;
  for (int i = 0; i < 3; ++i) {
    lines.push_back(v.W(i).GetCursorLinePos(1));
    lines.push_back(v.W(i).GetCursorLinePos(2));
  }
  return lines;
}

std::vector<double> CurrentOf(const ViewApp& v) {
  return {double(v.W(0).m_nCurrentSlice), double(v.W(1).m_nCurrentSlice), double(v.W(2).m_nCurrentSlice)};
}

// Table D: the window in each cell (top left, top right, bottom left, bottom right) and the
// position window's picture, for flags 0 (none), 1 (X inverted), 2 (Z inverted), 3 (both).
struct Layout {
  int cells[4];
  int picture;
};
const Layout kLayouts[4] = {{{0, 3, 1, 2}, 0}, {{3, 0, 2, 1}, 2}, {{1, 2, 0, 3}, 1}, {{2, 1, 3, 0}, 3}};

// Table F: ruler codes of Z top, Z bottom, Y top, Y bottom, Y left, Y right, X left, X right (all
// rulers enabled).
const int kRulerCodes[4][8] = {{10, 14, 14, 6, 9, 13, 13, 5},
                               {10, 14, 14, 6, 13, 5, 9, 13},
                               {14, 6, 10, 14, 9, 13, 13, 5},
                               {14, 6, 10, 14, 13, 5, 9, 13}};

}  // namespace viewtest

using namespace viewtest;

TEST(PellarView, SliceMapsNumberedFromTheMiddle) {
  orvtest::QtApp();
  auto map = [](std::vector<std::wstring> names) {
    pellar::CPellarDoc::SliceMap m;
    int tag = 1;
    for (const std::wstring& name : names) {
      auto p = std::make_unique<pellar::CSliceBitmap>();
      p->Create(3, 2, 8);
      p->Row(1)[0] = static_cast<std::uint8_t>(tag++);  // top-left pixel tells the entries apart
      m[name] = std::move(p);
    }
    return m;
  };
  const struct {
    std::vector<std::wstring> names;
    std::vector<std::wstring> expected;  // names by slot; "" a blank slice
  } cases[] = {
      // 2k + 1 entries named symmetrically (k = 3): unpadded, the first name shown at slot k.
      {{L"SLZ-000.BMP", L"SLZ-001.BMP", L"SLZ-002.BMP", L"SLZ-003.BMP", L"SLZ0001.BMP", L"SLZ0002.BMP", L"SLZ0003.BMP"},
       {L"SLZ0003.BMP", L"SLZ0002.BMP", L"SLZ0001.BMP", L"SLZ-000.BMP", L"SLZ-001.BMP", L"SLZ-002.BMP", L"SLZ-003.BMP"}},
      // n = 7 entries, largest number k = 1 < 3: blank 2 ... 5 join, 11 entries, largest 5.
      {{L"SLZ-000.BMP", L"SLZ-001.BMP", L"SLZ-002.BMP", L"SLZ-003.BMP", L"SLZ-004.BMP", L"SLZ-005.BMP", L"SLZ0001.BMP"},
       {L"SLZ0005.BMP", L"SLZ0004.BMP", L"SLZ0003.BMP", L"SLZ0002.BMP", L"SLZ0001.BMP", L"SLZ-000.BMP", L"SLZ-001.BMP",
        L"SLZ-002.BMP", L"SLZ-003.BMP", L"SLZ-004.BMP", L"SLZ-005.BMP"}},
      // The largest number above half the count: left as it is.
      {{L"SLZ-000.BMP", L"SLZ0001.BMP", L"SLZ0002.BMP", L"SLZ0005.BMP"},
       {L"SLZ0005.BMP", L"SLZ0002.BMP", L"SLZ-000.BMP", L"SLZ0001.BMP"}},
      // The viewer's export names ("+000" ... "+009", "-001" ... "-010"): symmetric already.
      {{L"SLX+000.BMP", L"SLX+001.BMP", L"SLX-001.BMP", L"SLX-002.BMP"},
       {L"SLX-002.BMP", L"SLX-001.BMP", L"SLX+000.BMP", L"SLX+001.BMP"}},
  };
  for (const auto& c : cases) {
    pellar::CPellarDoc::SliceMap m = map(c.names);
    const std::size_t n = c.names.size();
    CPellarView view;
    pellar::CBitmapWnd wnd(0, 0);
    view.FillSliceWindow(m, wnd, L"");
    EXPECT_TRUE(m.empty());
    ASSERT_EQ(wnd.GetSliceCount(), static_cast<int>(c.expected.size())) << n;
    for (int i = 0; i < wnd.GetSliceCount(); ++i) {
      const std::wstring& name = c.expected[static_cast<std::size_t>(i)];
      EXPECT_EQ(wnd.GetSliceName(i), name) << n << " slot " << i;
      const auto at = std::find(c.names.begin(), c.names.end(), name);
      const int tag = at == c.names.end() ? 0 : static_cast<int>(at - c.names.begin()) + 1;
      EXPECT_EQ(qRed(wnd.GetSlot(i)->pImage->pixel(0, 0)), tag) << n << " slot " << i;
    }
  }
}

TEST(PellarView, FourLayouts) {
  PVTEST_REQUIRE_PIL();
  for (int flags = 0; flags < 4; ++flags) {
    SCOPED_TRACE(flags);
    ViewApp v;
    ASSERT_TRUE(v.Start(flags));
    EXPECT_TRUE(v.boxes.Boxes().empty());
    EXPECT_EQ(v.doc->m_info.m_bXInvert, (flags & 1) != 0);
    EXPECT_EQ(v.doc->m_info.m_bZInvert, (flags & 2) != 0);
    const Layout& layout = kLayouts[flags];
    EXPECT_EQ(v.W(3).m_nCurrentSlice, layout.picture);
    for (int cell = 0; cell < 4; ++cell)
      EXPECT_EQ(CPellarView::WindowAtCell((flags & 1) != 0, (flags & 2) != 0, cell), layout.cells[cell]);
    // The grid: 18-pixel margins and gaps, centred in the view.
    const QRect tl = v.Placed(layout.cells[0]), tr = v.Placed(layout.cells[1]), bl = v.Placed(layout.cells[2]),
                br = v.Placed(layout.cells[3]);
    EXPECT_EQ(tr.left(), tl.left() + tl.width() + 18);
    EXPECT_EQ(bl.top(), tl.top() + tl.height() + 18);
    EXPECT_EQ(bl.left(), tl.left());
    EXPECT_EQ(br.left(), tr.left());
    EXPECT_EQ(tr.top(), tl.top());
    EXPECT_EQ(br.top(), bl.top());
    RECT client;
    v.view->GetClientRect(&client);
    const int contentW = v.Placed(2).width() + v.Placed(0).width() + 54;
    EXPECT_NEAR(tl.left() - 18, client.right - (tl.left() - 18 + contentW), 1);
    // Sizes: Y as wide as Z, X as wide as Z is high, the position window a square of Z's height.
    EXPECT_EQ(v.Placed(1).width(), v.Placed(0).width());
    EXPECT_EQ(v.Placed(2).width(), v.Placed(0).height());
    EXPECT_EQ(v.Placed(3).size(), QSize(v.Placed(0).height(), v.Placed(0).height()));
    // Ruler codes of table F, every one shown.
    const std::pair<int, int> rulers[8] = {{0, 1}, {0, 3}, {1, 1}, {1, 3}, {1, 2}, {1, 0}, {2, 2}, {2, 0}};
    for (int r = 0; r < 8; ++r) {
      const auto [window, ruler] = rulers[r];
      EXPECT_EQ(v.W(window).GetRuler(ruler)->GetStyle(), static_cast<UINT>(kRulerCodes[flags][r])) << r;
    }
    for (int i = 0; i < 3; ++i)
      for (int r = 0; r < 4; ++r) EXPECT_TRUE(v.W(i).GetRuler(r)->IsWindowVisible()) << i << " " << r;
    EXPECT_EQ(v.W(3).GetRuler(0), nullptr);
    // The rulers facing the window the mouse enters go.
    const bool xinv = flags & 1, zinv = flags & 2;
    v.view->SendMessage(Msg().setFocus, 0, 0);
    EXPECT_FALSE(v.W(1).GetRuler(zinv ? 3 : 1)->IsWindowVisible());
    EXPECT_TRUE(v.W(1).GetRuler(zinv ? 1 : 3)->IsWindowVisible());
    v.view->SendMessage(Msg().setFocus, 1, 0);
    EXPECT_FALSE(v.W(0).GetRuler(zinv ? 1 : 3)->IsWindowVisible());
    EXPECT_FALSE(v.W(2).GetRuler(xinv ? 0 : 2)->IsWindowVisible());
    v.view->SendMessage(Msg().setFocus, 2, 0);
    EXPECT_FALSE(v.W(1).GetRuler(xinv ? 2 : 0)->IsWindowVisible());

    // Inverted stacks are mirrored exactly once: X left-right, Z top-bottom.
    const struct {
      int window;
      const char* name;
      bool inverted;
    } stacks[] = {{2, "SLX+000.BMP", xinv}, {0, "SLZ+003.BMP", zinv}, {1, "SLY-004.BMP", false}};
    for (const auto& s : stacks) {
      int slot = -1;
      for (int i = 0; i < v.W(s.window).GetSliceCount(); ++i)
        if (v.W(s.window).GetSliceName(i) == plat::FromUtf8(s.name)) slot = i;
      ASSERT_GE(slot, 0) << s.name;
      const QImage& image = *v.W(s.window).GetSlot(slot)->pImage;
      int mismatches = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const int sx = s.inverted && s.window == 2 ? image.width() - 1 - x : x;
          const int sy = s.inverted && s.window == 0 ? image.height() - 1 - y : y;
          mismatches += qRed(image.pixel(x, y)) != v.SourcePixel(s.name, sx, sy) ? 1 : 0;
        }
      EXPECT_EQ(mismatches, 0) << s.name;
    }
  }
}

TEST(PellarView, CursorLinesAndPositionsFollowThePythonReference) {
  PVTEST_REQUIRE_PIL();
  for (int flags = 0; flags < 4; ++flags) {
    SCOPED_TRACE(flags);
    ViewApp v;
    ASSERT_TRUE(v.Start(flags, Sizes{40, 30, 20}));
    // A line moved in one window moves its twin and marks the others' slices.
    const struct {
      int source, bits, x, y;
    } moves[] = {{0, 1, 37, 0}, {0, 2, 0, 41}, {0, 3, 12, 9}, {1, 1, 55, 0}, {1, 2, 0, 17},
                 {1, 3, 3, 30},  {2, 1, 21, 0}, {2, 2, 0, 25}, {2, 3, 50, 5}, {2, 1, 5000, 0}};
    for (const auto& m : moves) {
      const std::string op = "{\"kind\": \"move\", \"source\": " + std::to_string(m.source) + ", \"bits\": " +
                             std::to_string(m.bits) + ", \"x\": " + std::to_string(m.x) + ", \"y\": " + std::to_string(m.y) + "}";
      const std::string ref = Reference(v, op);
      v.view->SendMessage(Msg().moveCursorLine, (static_cast<WPARAM>(m.source) << 16) | static_cast<WPARAM>(m.bits),
                          (static_cast<LPARAM>(m.y) << 16) | m.x);
      EXPECT_EQ(LinesOf(v), Numbers(ref, "lines")) << op;
    }
    // A millimetre position reported by a window shows the marked window's slice.
    const struct {
      int source, vertical, value;
    } positions[] = {{0, 1, 52500}, {0, 0, -73333}, {1, 1, -150000}, {1, 0, 41234}, {2, 1, 9999}, {2, 0, -1}};
    for (const auto& p : positions) {
      const std::string op = "{\"kind\": \"mmpos\", \"source\": " + std::to_string(p.source) + ", \"vertical\": " +
                             std::to_string(p.vertical) + ", \"value\": " + std::to_string(p.value) + "}";
      const std::string ref = Reference(v, op);
      v.view->SendMessage(Msg().updateMmPos, static_cast<WPARAM>(p.value),
                          (static_cast<LPARAM>(p.source) << 16) | (p.vertical ? 1 : 2));
      EXPECT_EQ(CurrentOf(v), Numbers(ref, "current")) << op;
      const int entry = static_cast<int>(Numbers(ref, "entry").at(0));
      EXPECT_DOUBLE_EQ(v.doc->m_adPosition[entry], Numbers(ref, "value").at(0)) << op;
      Settle();
      const int kind = static_cast<int>(Numbers(ref, "kind").at(0));
      EXPECT_EQ(v.view->GetPositionWindow()->GetItem(kind).text,
                pellar::CPositionWnd::FormatPosition(L"??ZYX"[kind], Numbers(ref, "value").at(0)));
    }
    // Positions changed elsewhere (the property grid): hint 101.
    for (const auto& mm : {std::vector<double>{3.5, -2.25, 1.0}, std::vector<double>{-9.0, 7.5, -4.0}}) {
      const std::string op = "{\"kind\": \"positions\", \"mm\": [" + plat::FormatText("%.17g, %.17g, %.17g", mm[0], mm[1], mm[2]) + "]}";
      const std::string ref = Reference(v, op);
      for (int i = 0; i < 3; ++i) v.doc->m_adPosition[i] = mm[static_cast<std::size_t>(i)];
      v.doc->UpdateAllViews(nullptr, pellar::CPellarDoc::kHintPositions);
      EXPECT_EQ(LinesOf(v), Numbers(ref, "lines")) << op;
      EXPECT_EQ(CurrentOf(v), Numbers(ref, "current")) << op;
    }
    // After a resize the lines are drawn again from the current slices.
    v.frame->GetWidget()->resize(v.frame->GetWidget()->width() + 157, v.frame->GetWidget()->height() + 61);
    Settle(10);
    EXPECT_EQ(LinesOf(v), Numbers(Reference(v, "{\"kind\": \"sync\"}"), "lines"));

    // Annotation jumps: the next and the previous annotated slice of the active window.
    for (int active : {0, 2}) {
      pellar::CBitmapWnd& w = v.W(active);
      const int from = w.m_nCurrentSlice;
      const int later = std::min(from + 3, w.GetSliceCount() - 1), earlier = std::max(from - 2, 0);
      for (int slice : {later, earlier}) w.GetSlotForEdit(slice)->lines.push_back(new pellar::CLine2D());
      v.view->SendMessage(Msg().selectWindow, static_cast<WPARAM>(active), 1);
      for (const auto& [command, slice] : {std::pair<UINT, int>{CPellarView::ID_NEXT_ANNOTATION, later},
                                           std::pair<UINT, int>{CPellarView::ID_PREVIOUS_ANNOTATION, earlier}}) {
        CCmdUI ui(command);
        ui.DoUpdate(v.view, TRUE);
        EXPECT_EQ(ui.m_enabled, std::optional<bool>(true)) << command;
        const std::string ref = Reference(v, "{\"kind\": \"jump\", \"active\": " + std::to_string(active) +
                                                 ", \"slice\": " + std::to_string(slice) + "}");
        v.Command(command);
        EXPECT_EQ(w.m_nCurrentSlice, slice);
        EXPECT_EQ(LinesOf(v), Numbers(ref, "lines"));
        const std::vector<double> mm = Numbers(ref, "mm");
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(v.doc->m_adPosition[i], mm.at(static_cast<std::size_t>(i))) << i;
      }
      // At the earlier annotation nothing lies further back.
      CCmdUI ui(CPellarView::ID_PREVIOUS_ANNOTATION);
      ui.DoUpdate(v.view, TRUE);
      EXPECT_EQ(ui.m_enabled, std::optional<bool>(false));
    }
  }
}

TEST(PellarView, Length3DByClicks) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0));
  auto click = [&](int window, QPoint p) {
    QTest::mouseClick(v.W(window).GetWidget(), Qt::LeftButton, Qt::NoModifier, p);
    Settle();
  };
  // Choosing Length 3D twice returns to Select; a window's report does not toggle.
  v.Command(CPellarView::ID_TOOL_LENGTH3D);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_LENGTH3D);
  v.Command(CPellarView::ID_TOOL_LENGTH3D);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_SELECT);
  v.Command(CPellarView::ID_TOOL_LENGTH);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_LENGTH);
  v.Command(CPellarView::ID_TOOL_LENGTH);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_SELECT);
  v.view->SendMessage(Msg().changeOpMode, 1, pellar::OPMODE_LENGTH);
  v.view->SendMessage(Msg().changeOpMode, 1, pellar::OPMODE_LENGTH);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_LENGTH);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.W(i).m_nOpMode & 0xFF, pellar::OPMODE_LENGTH);
  v.Command(CPellarView::ID_TOOL_SELECT);
  EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_SELECT);

  // One point, then another tool: the line goes.
  v.Command(CPellarView::ID_TOOL_LENGTH3D);
  click(0, QPoint(20, 20));
  ASSERT_EQ(v.view->GetLines().size(), 1u);
  EXPECT_EQ(v.view->GetLines()[0]->GetPointCount(), 1);
  v.Command(CPellarView::ID_TOOL_MAGNIFY);
  EXPECT_TRUE(v.view->GetLines().empty());
  v.Command(CPellarView::ID_TOOL_SELECT);

  // Two lines of two points each: they stay, and the tool returns to Select after each.
  const QPoint ends[2][2] = {{QPoint(10, 10), QPoint(60, 50)}, {QPoint(15, 12), QPoint(65, 52)}};
  for (const auto& line : ends) {
    v.Command(CPellarView::ID_TOOL_LENGTH3D);
    click(0, line[0]);
    click(0, line[1]);
    EXPECT_EQ(v.view->m_nOpMode, pellar::OPMODE_SELECT);
  }
  ASSERT_EQ(v.view->GetLines().size(), 2u);
  for (const pellar::CLine* p : v.view->GetLines()) EXPECT_EQ(p->GetPointCount(), 2);
  // A third point for a finished line is dropped.
  v.view->m_nSelectedLine = 1;
  const double lastX = v.view->GetLines()[1]->GetPoint(1).x;
  pellar::PostPositionRecord(v.view->GetSafeHwnd(), Msg().addPoint, 0, lastX + 7.0, 2.0, 3.0);
  Settle();
  EXPECT_EQ(v.view->GetLines()[1]->GetPointCount(), 2);
  EXPECT_EQ(v.view->GetLines()[1]->GetPoint(1).x, lastX);
  v.view->m_nSelectedLine = -1;

  // Overlapping lines: a hit on both selects the newer one.
  const pellar::LINE3D_POINT& end = v.view->GetLines()[1]->GetPoint(1);
  POINT hit = end.screen[0];
  EXPECT_TRUE(v.view->GetLines()[0]->HitTestLine(0, hit.x, hit.y) || v.view->GetLines()[0]->HitTestPoint(0, hit.x, hit.y) >= 0);
  const LRESULT part = v.view->SendMessage(Msg().hitTest, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_GE(part, 0);
  EXPECT_EQ(v.view->m_nSelectedLine, 1);
  EXPECT_TRUE(v.view->GetLines()[1]->m_bSelected);
  EXPECT_FALSE(v.view->GetLines()[0]->m_bSelected);
  // Index 3 is no slice window.
  EXPECT_EQ(v.view->SendMessage(Msg().hitTest, 3, reinterpret_cast<LPARAM>(&hit)), -1);
  // Delete removes the selected line.
  v.view->SendMessage(Msg().hitTest, 0, reinterpret_cast<LPARAM>(&hit));
  v.Command(CPellarView::ID_DELETE_KEY);
  EXPECT_EQ(v.view->GetLines().size(), 1u);
}

TEST(PellarView, TextSizeScaleAndResize) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{40, 30, 20}));
  // Steps up and down, nothing past the ends.
  const struct {
    UINT command;
    int from, to;
  } steps[] = {{CPellarView::ID_TEXT_STEP_UP, 0, 6},     {CPellarView::ID_TEXT_STEP_UP, 6, 10},
               {CPellarView::ID_TEXT_STEP_UP, 10, 10},   {CPellarView::ID_TEXT_STEP_UP, -4, -2},
               {CPellarView::ID_TEXT_STEP_UP, -2, 0},    {CPellarView::ID_TEXT_STEP_DOWN, 0, -2},
               {CPellarView::ID_TEXT_STEP_DOWN, 6, 0},   {CPellarView::ID_TEXT_STEP_DOWN, 10, 6},
               {CPellarView::ID_TEXT_STEP_DOWN, -2, -4}, {CPellarView::ID_TEXT_STEP_DOWN, -4, -4}};
  for (const auto& s : steps) {
    v.view->m_nTextSize = s.from;
    v.Command(s.command);
    EXPECT_EQ(v.view->m_nTextSize, s.to) << s.command << " from " << s.from;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.W(i).m_nTextSize, s.to == s.from ? v.W(i).m_nTextSize : s.to);
  }
  CCmdUI radio(CPellarView::ID_TEXT_SMALLEST);
  radio.DoUpdate(v.view, TRUE);
  EXPECT_EQ(radio.m_radio, std::optional<bool>(true));

  // A resize to nothing changes nothing.
  const QRect before = v.Placed(0);
  v.view->OnSize(SIZE_MINIMIZED, 0, 0);
  v.view->OnSize(SIZE_RESTORED, 300, 0);
  EXPECT_EQ(v.Placed(0), before);

  // 1:1 with content larger than the client: the grid starts at the margin and the view scrolls.
  v.frame->GetWidget()->showNormal();
  v.frame->GetWidget()->resize(800, 500);
  Settle(10);
  v.Command(CPellarView::ID_IMAGE_SCALE);
  EXPECT_EQ(v.view->m_wScaleMode & CPellarView::kScaleOneToOne, CPellarView::kScaleOneToOne);
  EXPECT_EQ(v.Placed(0).width(), 40);  // image size
  // Enlarge the images' room: a scroll view over a large content needs a small client.
  v.view->GetWidget()->resize(60, 50);
  Settle(10);
  v.view->OnSize(SIZE_RESTORED, 60, 50);
  EXPECT_EQ(v.Placed(0).topLeft(), QPoint(18, 18));
  EXPECT_GT(v.view->GetScrollLimit().cx, 0);
  v.view->OnHScroll(SB_THUMBPOSITION, 20);
  EXPECT_EQ(v.Placed(0).left(), -2);
  v.view->OnHScroll(SB_THUMBPOSITION, 0);

  // Small content in a large client is centred.
  v.view->GetWidget()->resize(700, 600);
  Settle(10);
  v.view->OnSize(SIZE_RESTORED, 700, 600);
  const int contentW = 40 + 30 + 54, contentH = 30 + 20 + 54;
  EXPECT_EQ(v.Placed(0).topLeft(), QPoint(700 / 2 - contentW / 2 + 18, 600 / 2 - contentH / 2 + 18));
  // Back to fit: the windows grow to the view.
  v.Command(CPellarView::ID_IMAGE_SCALE);
  EXPECT_EQ(v.view->m_wScaleMode, CPellarView::kScaleFit);
  EXPECT_GT(v.Placed(0).width(), 40);
}

TEST(PellarView, TooLargeForTheScreenIsMaximised) {
  PVTEST_REQUIRE_PIL();
  const QSize screen = orvtest::QtApp().primaryScreen()->size();
  ViewApp v;
  // Z images of nX x nY pixels: wider than the screen with X's nY beside them.
  ASSERT_TRUE(v.Start(0, Sizes{screen.width(), 12, 8}));
  EXPECT_TRUE(v.frame->GetWidget()->isMaximized());
}

TEST(PellarView, ThreeViewPictureAndCopy) {
  PVTEST_REQUIRE_PIL();
  for (int flags : {0, 1, 3}) {
    SCOPED_TRACE(flags);
    ViewApp v;
    ASSERT_TRUE(v.Start(flags, Sizes{40, 30, 20}));
    QImage* pPicture = reinterpret_cast<QImage*>(v.view->SendMessage(kGet3View, 0, 0));
    ASSERT_NE(pPicture, nullptr);
    const QImage picture = *pPicture;
    delete pPicture;
    const Layout& layout = kLayouts[flags];
    auto imageSize = [&](int i) {
      QSize s(v.W(i).m_nImageWidth, v.W(i).m_nImageHeight);
      if (i == 3 && flags == 1) s.setWidth(v.W(0).m_nImageWidth);  // X inverted only: Z's width
      return s;
    };
    const QSize tl = imageSize(layout.cells[0]), tr = imageSize(layout.cells[1]), br = imageSize(layout.cells[3]);
    EXPECT_EQ(picture.size(), QSize(tl.width() + tr.width() + 54, tl.height() + br.height() + 54));
    const QPoint origins[4] = {{18, 18}, {36 + tl.width(), 18}, {18, 36 + tl.height()}, {36 + tl.width(), 36 + tl.height()}};
    for (int cell = 0; cell < 4; ++cell) {
      const int i = layout.cells[cell];
      const QImage rendering = v.W(i).GetSliceBitmap(v.W(i).m_nCurrentSlice);
      EXPECT_EQ(picture.copy(QRect(origins[cell], rendering.size())), rendering) << "cell " << cell;
    }
    // Black gaps: the margins and the strip between the columns.
    for (int y = 0; y < picture.height(); ++y) {
      EXPECT_EQ(picture.pixel(5, y), qRgb(0, 0, 0));
      EXPECT_EQ(picture.pixel(18 + tl.width() + 9, y), qRgb(0, 0, 0));
    }

    // Copy Selected: the active window's slice as a file named by the slice on the clipboard.
    CCmdUI copy(CPellarView::ID_EDIT_COPY);
    copy.DoUpdate(v.view, TRUE);
    EXPECT_EQ(copy.m_enabled, std::optional<bool>(false));
    v.view->SendMessage(Msg().selectWindow, 1, 1);
    v.Command(CPellarView::ID_EDIT_COPY);
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(pData->urls().size(), 1);
    const fs::path file = pData->urls()[0].toLocalFile().toStdString();
    EXPECT_EQ(plat::FromUtf8(file.filename().string()), v.W(1).GetSliceName(v.W(1).m_nCurrentSlice));
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32),
              v.W(1).GetSliceBitmap(v.W(1).m_nCurrentSlice));
    QGuiApplication::clipboard()->clear();
  }
}

namespace viewtest {

// The bitmap files of a folder by name.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Aims the export dialog at the folder with the Z, Y and X windows of the program.
void Aim(pellar::CExportFilesDialog& dialog, const fs::path& folder, const ViewApp& v) {
  dialog.m_strFolder = folder.wstring();
  for (int i = 0; i < 3; ++i) dialog.m_pWindows[i] = &v.W(i);
}

}  // namespace viewtest

TEST(PellarViewExport, WritesEverySliceAsTheWindowRendersIt) {
  PVTEST_REQUIRE_PIL();
  ORVTEST_REQUIRE_PROGRAM("identify");
  ViewApp v;
  ASSERT_TRUE(v.Start(1, Sizes{12, 10, 8}));
  // A 3D line and a filter, so that the renderings hold more than the slices.
  v.doc->m_nFilter = pellar::CPellarDoc::kFilterEmboss;
  const fs::path folder = v.dir / "out";
  fs::create_directories(folder);
  ASSERT_GE(pellar::CPellarView::AvailableSpace(folder.wstring()), 1u);
  v.view->ExportSlicesTo(folder.wstring());
  EXPECT_TRUE(v.boxes.Boxes().empty());
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < v.W(i).GetSliceCount(); ++j) expected.push_back(plat::ToUtf8(v.W(i).GetSliceName(j)));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(FilesIn(folder), expected);
  // Sizes by identify, pixels by PIL, against each window's rendering.
  for (const auto& [window, slot] : {std::pair<int, int>{0, 0}, {1, 5}, {2, 11}}) {
    const std::string name = plat::ToUtf8(v.W(window).GetSliceName(slot));
    const QImage rendering = v.W(window).GetSliceBitmap(slot);
    std::string size;
    ASSERT_EQ(orvtest::RunCommand("identify -format '%w %h' " + orvtest::Quote(folder / name), &size), 0);
    EXPECT_EQ(size, std::to_string(rendering.width()) + " " + std::to_string(rendering.height())) << name;
    std::string hex;
    const std::string script = "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                               "print(im.tobytes().hex())";
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " -c \"" + script + "\" " + orvtest::Quote(folder / name), &hex), 0);
    std::string mine;
    for (int y = 0; y < rendering.height(); ++y)
      for (int x = 0; x < rendering.width(); ++x) {
        const QRgb p = rendering.pixel(x, y);
        mine += plat::FormatText("%02x%02x%02x", qRed(p), qGreen(p), qBlue(p));
      }
    EXPECT_EQ(hex.substr(0, hex.find_last_not_of("\n") + 1), mine) << name;
  }
}

TEST(PellarViewExport, RefusedFolders) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  const std::wstring noAccess =
      L"You do not have access to write to this folder.\nPlease check the folder permissions before proceding.";
  const fs::path file = v.dir / "plain.txt";
  std::ofstream(file) << "x";
  std::size_t shown = 0;
  for (const fs::path& target : {v.dir / "missing", file}) {
    v.view->ExportSlicesTo(target.wstring());
    ASSERT_EQ(v.boxes.Boxes().size(), ++shown);
    EXPECT_EQ(v.boxes.Boxes().back().text, noAccess);
    EXPECT_EQ(v.boxes.Boxes().back().type & 0xF0, MB_ICONEXCLAMATION);
  }

  // A folder that exists but is read-only for the user. The super-user may write anywhere, so the
  // check runs in a child process that first becomes an unprivileged user; a writable folder
  // beside it shows that the refusal comes from the folder's own permissions.
  // (The test's own temporary folders are private to their owner: this one lies in /tmp.)
  std::string pattern = "/tmp/pellar-readonly-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path shared = pattern;
  const fs::path readOnly = shared / "readonly", writable = shared / "writable";
  fs::create_directories(readOnly);
  fs::create_directories(writable);
  fs::permissions(shared, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(writable, fs::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) code = 10;
    if (!code && ::access(writable.c_str(), W_OK) != 0) code = 11;
    if (!code) {
      v.view->ExportSlicesTo(readOnly.wstring());
      const auto boxes = v.boxes.Boxes();
      if (boxes.size() != shown + 1 || boxes.back().text != noAccess || (boxes.back().type & 0xF0) != MB_ICONEXCLAMATION)
        code = 12;
      else if (!FilesIn(readOnly).empty())
        code = 13;
    }
    ::_exit(code);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // 10: the user could not be changed; 11: the writable folder was refused; 12: no message 178;
  // 13: something was written.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(FilesIn(readOnly).empty());
  fs::permissions(readOnly, fs::perms::owner_all);
  fs::remove_all(shared);
}

TEST(PellarViewExport, FreeSpaceEqualToTheRequiredRuns) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  const fs::path folder = v.dir / "space";
  fs::create_directories(folder);
  std::uint64_t required = 0;
  for (int i = 0; i < 3; ++i) required += static_cast<std::uint64_t>(v.W(i).GetTotalFileSize());
  ASSERT_EQ(v.view->RequiredSpace(), required);
  // One byte short: refused with OK alone and no icon, nothing written.
  v.view->ExportSlicesTo(folder.wstring(), required - 1);
  ASSERT_EQ(v.boxes.Boxes().size(), 1u);
  EXPECT_EQ(v.boxes.Boxes()[0].text, L"There is not enough space in the selected folder to complete the operation.");
  EXPECT_EQ(v.boxes.Boxes()[0].type, static_cast<UINT>(MB_OK));
  EXPECT_TRUE(FilesIn(folder).empty());
  // Exactly enough: every slice is written.
  v.view->ExportSlicesTo(folder.wstring(), required);
  EXPECT_EQ(v.boxes.Boxes().size(), 1u);
  EXPECT_EQ(FilesIn(folder).size(), 30u);
}

TEST(PellarViewExport, FileSizeLimitStopsAtTheFileItNames) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 8, 10}));
  const fs::path folder = v.dir / "limited";
  fs::create_directories(folder);
  // A limit between the size of the Z slices' files (12 x 8) and the Y slices' larger ones
  // (12 x 10): every Z file is written, the first Y file is cut short by the system.
  const auto fileSize = [&](int window) {
    const fs::path probe = v.dir / "probe.bmp";
    EXPECT_TRUE(v.W(window).SaveSlice(0, probe.wstring()));
    const auto size = fs::file_size(probe);
    fs::remove(probe);
    return size;
  };
  const auto zSize = fileSize(0), ySize = fileSize(1);
  ASSERT_LT(zSize, ySize);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = static_cast<rlim_t>((zSize + ySize) / 2);
  // As "ulimit -f" in a shell whose writes past the limit fail instead of ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  pellar::CExportFilesDialog dialog;
  Aim(dialog, folder, v);
  const INT_PTR result = dialog.DoModal();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, IDCANCEL);
  const fs::path cut = folder / plat::ToUtf8(v.W(1).GetSliceName(0));
  ASSERT_EQ(v.boxes.Boxes().size(), 1u);
  EXPECT_EQ(v.boxes.Boxes()[0].text, L"The file " + cut.wstring() + L" cannot be written.\n\nThe export has stopped.");
  EXPECT_EQ(v.boxes.Boxes()[0].type & 0xF0, MB_ICONEXCLAMATION);
  // The Z files are whole; nothing of the cut file nor of any later one is left.
  const std::vector<std::string> written = FilesIn(folder);
  ASSERT_EQ(written.size(), 10u);
  for (const std::string& name : written) {
    EXPECT_EQ(name.rfind("SLZ", 0), 0u) << name;
    EXPECT_EQ(fs::file_size(folder / name), zSize) << name;
  }
}

TEST(PellarViewExport, CancelKeepsTheFinishedFilesAndAGoneFolderClosesTheDialog) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{40, 30, 20}));
  const fs::path folder = v.dir / "cancelled";
  fs::create_directories(folder);
  pellar::CExportFilesDialog dialog;
  Aim(dialog, folder, v);
  int progressAtCancel = -1;
  // While the files are written, item 1035 plays the animation of several frames; cancel once a
  // few files are written.
  bool bAnimated = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (progressAtCancel < 0 && dialog.GetProgressPos() >= 5) {
      QMovie* pMovie = dialog.GetAnimation();
      const auto* pItem = dialog.GetWidget()->findChild<QLabel*>(QString::number(pellar::CExportFilesDialog::IDC_ANIMATE));
      bAnimated = pMovie && pItem && pItem->movie() == pMovie && pMovie->state() == QMovie::Running &&
                  pMovie->frameCount() > 1 && pItem->isVisible();
      progressAtCancel = dialog.GetProgressPos();
      dialog.OnCancel();
    }
  });
  poll.start(1);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  poll.stop();
  EXPECT_TRUE(bAnimated);
  EXPECT_FALSE(dialog.HasWorker());
  EXPECT_EQ(dialog.GetProgressMax(), 40 + 30 + 20);
  const std::vector<std::string> written = FilesIn(folder);
  // The files so far stay, each complete; the export stopped after the current one.
  EXPECT_GE(static_cast<int>(written.size()), progressAtCancel - 1);
  EXPECT_LE(static_cast<int>(written.size()), progressAtCancel + 1);
  EXPECT_LT(written.size(), 90u);
  for (const std::string& name : written)
    EXPECT_FALSE(QImage(QString::fromStdString((folder / name).string())).isNull()) << name;

  // A folder gone when the dialog starts: it closes at once and writes nothing.
  pellar::CExportFilesDialog gone;
  Aim(gone, v.dir / "gone", v);
  EXPECT_EQ(gone.DoModal(), IDCANCEL);
  EXPECT_FALSE(gone.HasWorker());
  EXPECT_EQ(gone.GetAnimation(), nullptr);
  EXPECT_FALSE(fs::exists(v.dir / "gone"));
}

TEST(PellarViewExport, ProgressEndsWithTheLastFileAndAFailedFileStops) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  const fs::path folder = v.dir / "all";
  fs::create_directories(folder);
  pellar::CExportFilesDialog dialog;
  Aim(dialog, folder, v);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.GetProgressPos(), 30);
  EXPECT_EQ(dialog.GetProgressMax(), 30);
  EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(dialog.GetFileText())), v.W(2).GetSliceName(v.W(2).GetSliceCount() - 1));
  EXPECT_EQ(FilesIn(folder).size(), 30u);
  EXPECT_TRUE(v.boxes.Boxes().empty());

  // A slice that cannot be written (a folder of its name is in the way): the export stops with a
  // message naming the file, and nothing of that file is left.
  const fs::path blocked = v.dir / "blocked";
  const std::string third = plat::ToUtf8(v.W(0).GetSliceName(2));
  fs::create_directories(blocked / third);
  pellar::CExportFilesDialog failing;
  Aim(failing, blocked, v);
  EXPECT_EQ(failing.DoModal(), IDCANCEL);
  ASSERT_EQ(v.boxes.Boxes().size(), 1u);
  EXPECT_EQ(v.boxes.Boxes()[0].text, L"The file " + (blocked / third).wstring() + L" cannot be written.\n\nThe export has stopped.");
  EXPECT_EQ(FilesIn(blocked).size(), 3u);  // two slices and the folder in the way
  EXPECT_TRUE(fs::is_directory(blocked / third));
}

TEST(PellarViewExport, CancelsAndTheEndMessageWhileItStopsCloseItOnce) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  // Large slices: the worker is still on its file when the first Cancel waits for it.
  ASSERT_TRUE(v.Start(0, Sizes{256, 256, 16}));
  const fs::path folder = v.dir / "cancelled";
  fs::create_directories(folder);
  pellar::CExportFilesDialog dialog;
  Aim(dialog, folder, v);
  // A timer's event (not a posted one, as the clicks are not): soon after the worker has started.
  QTimer::singleShot(10, [&dialog] {
    QWidget* pDialog = dialog.GetWidget();
    auto* pCancel = pDialog->findChild<QPushButton*>(QString::number(IDCANCEL));
    ASSERT_NE(pCancel, nullptr);
    const QPointF at = QRectF(pCancel->rect()).center();
    // Two more clicks, Esc and the worker's end message, waiting behind the first click.
    for (int click = 0; click < 2; ++click) {
      QCoreApplication::postEvent(pCancel, new QMouseEvent(QEvent::MouseButtonPress, at, pCancel->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(pCancel, new QMouseEvent(QEvent::MouseButtonRelease, at, pCancel->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    QCoreApplication::postEvent(pDialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    dialog.PostMessage(pellar::WMU_END_THREAD, 0, 0);
    QTest::mouseClick(pCancel, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(dialog.HasWorker());
  Settle();
  // Stopped early, every file written whole: its size is the size its header gives.
  const std::vector<std::string> files = FilesIn(folder);
  EXPECT_LT(files.size(), std::size_t(v.W(0).GetSliceCount() + v.W(1).GetSliceCount() + v.W(2).GetSliceCount()));
  for (const std::string& name : files) {
    std::ifstream in(folder / name, std::ios::binary);
    char head[6] = {};
    in.read(head, 6);
    std::uint32_t size = 0;
    std::memcpy(&size, head + 2, 4);
    EXPECT_EQ(fs::file_size(folder / name), size) << name;
  }
  EXPECT_TRUE(v.boxes.Boxes().empty());
}

// A worker that cannot be started (the user may start no more threads): the dialog stays open
// without progress and writes nothing until Cancel closes it.
TEST(PellarViewExport, AWorkerThatCannotStartLeavesTheDialogOpenUntilCancel) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  // A folder any user may write in (the test's own temporary folders are private to their owner).
  std::string pattern = "/tmp/pellar-nothread-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  fs::permissions(folder, fs::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The super-user starts threads beyond any limit: the child first becomes an ordinary user,
    // then may start no more processes or threads.
    int code = 0;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) code = 10;
    const rlimit none{1, 1};
    if (!code && ::setrlimit(RLIMIT_NPROC, &none) != 0) code = 11;
    if (!code) try {
      pellar::CExportFilesDialog dialog;
      Aim(dialog, folder, v);
      int seen = 0;  // 1: open without a worker, nothing written; 2: not so
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* pDialog = dialog.GetWidget();
        if (seen || !pDialog || !pDialog->isVisible()) return;
        seen = !dialog.HasWorker() && dialog.GetProgressPos() == 0 && FilesIn(folder).empty() ? 1 : 2;
        auto* pCancel = pDialog->findChild<QPushButton*>(QString::number(IDCANCEL));
        if (pCancel) QTest::mouseClick(pCancel, Qt::LeftButton);
      });
      poll.start(5);
      const INT_PTR result = dialog.DoModal();
      poll.stop();
      if (seen != 1)
        code = 12;
      else if (result != IDCANCEL || dialog.HasWorker())
        code = 13;
      else if (!FilesIn(folder).empty())
        code = 14;
    } catch (...) {
      code = 15;
    }
    ::_exit(code);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // 10: the user could not be changed; 11: the limit could not be set; 12: the dialog did not
  // stay open without a worker; 13: Cancel did not end it; 14: something was written; 15: the
  // dialog ended by an exception.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(FilesIn(folder).empty());
  fs::remove_all(folder);
}

// The export's renderings on another thread draw copies of a window's length objects at the
// image's size: the window's own objects keep the places the screen shows them at meanwhile.
TEST(PellarViewExport, RenderingOnAnotherThreadLeavesTheWindowsObjectsWhereTheyAreShown) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  pellar::CBitmapWnd& z = v.W(0);
  QWidget* pZ = z.GetWidget();
  // A length drawn with the Length tool: a click, a move, a click, a double click.
  v.Command(CPellarView::ID_TOOL_LENGTH);
  const QPoint a(pZ->width() / 4, pZ->height() / 3), b(3 * pZ->width() / 4, 2 * pZ->height() / 3);
  QTest::lastMouseTimestamp += 1000;
  QTest::mouseClick(pZ, Qt::LeftButton, {}, a);
  QTest::mouseMove(pZ, b);
  QTest::lastMouseTimestamp += 1000;
  QTest::mouseClick(pZ, Qt::LeftButton, {}, b);
  QTest::mouseEvent(QTest::MouseDClick, pZ, Qt::LeftButton, {}, b);
  QTest::mouseRelease(pZ, Qt::LeftButton, {}, b);
  Settle();
  const auto* slot = z.GetSlot(z.m_nCurrentSlice);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->lines.size(), 1u);
  const pellar::CLine2D& line = *slot->lines[0];
  ASSERT_TRUE(line.IsFinished());
  ASSERT_EQ(line.GetPointCount(), 2);
  const pellar::LINE2D_POINT shown = line.GetPointData()[1];
  ASSERT_NE(z.GetSliceBitmap(z.m_nCurrentSlice).size(), pZ->size());  // the image's size is another
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) (void)z.GetSliceBitmap(z.m_nCurrentSlice);
    done = true;
  });
  int moved = 0;
  while (!done) {
    QCoreApplication::processEvents();  // answers the renderings' messages
    const pellar::LINE2D_POINT now = line.GetPointData()[1];
    moved += now.sx != shown.sx || now.sy != shown.sy;
  }
  worker.join();
  EXPECT_EQ(moved, 0);
}

TEST(PellarViewExport, CopyThreeSlices) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  CCmdUI ui(CPellarView::ID_COPY_THREE_SLICES);
  ui.DoUpdate(v.view, TRUE);
  EXPECT_EQ(ui.m_enabled, std::optional<bool>(true));
  auto copiedFile = [] {
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    return pData && pData->urls().size() == 1 ? fs::path(pData->urls()[0].toLocalFile().toStdString()) : fs::path();
  };
  v.Command(CPellarView::ID_COPY_THREE_SLICES);
  const fs::path first = copiedFile();
  ASSERT_EQ(first.filename(), "~Pelv_3VIEW.bmp");
  EXPECT_EQ(QImage(QString::fromStdString(first.string())).convertToFormat(QImage::Format_RGB32),
            v.view->ComposeThreeViewBitmap());
  // A second copy keeps its own file readable; the first goes with the data the clipboard let go,
  // and so does the folder made for it.
  v.Command(CPellarView::ID_COPY_THREE_SLICES);
  const fs::path second = copiedFile();
  EXPECT_NE(second, first);
  EXPECT_FALSE(QImage(QString::fromStdString(second.string())).isNull());
  Settle();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(first.parent_path()));
  QGuiApplication::clipboard()->clear();
  Settle();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(second.parent_path()));
  // Edit > Copy of a slice: its file and folder go the same way; the temporary folder stays.
  v.view->SendMessage(Msg().selectWindow, 1, 1);
  v.Command(CPellarView::ID_EDIT_COPY);
  const fs::path slice = copiedFile();
  ASSERT_TRUE(fs::exists(slice));
  QGuiApplication::clipboard()->clear();
  Settle();
  EXPECT_FALSE(fs::exists(slice));
  EXPECT_FALSE(fs::exists(slice.parent_path()));
  EXPECT_TRUE(fs::is_directory(slice.parent_path().parent_path()));
}

TEST(PellarMainFrame, StatusPanesHiddenItemsAndTheHistogramMessage) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
  ASSERT_NE(pFrame, nullptr);
  CXTPStatusBar& bar = pFrame->GetStatusBar();
  ASSERT_EQ(bar.GetCount(), 4);
  // The view told the frame the three slice positions once it was shown.
  EXPECT_EQ(bar.GetPaneText(1), L" X: +00.000 mm ");
  EXPECT_EQ(bar.GetPaneText(2), L" Y: +00.000 mm ");
  EXPECT_EQ(bar.GetPaneText(3), L" Z: +00.000 mm ");
  const UINT mmPos = Msg().updateMmPos;
  const struct {
    int value;
    LPARAM lParam;
    int pane;
    const wchar_t* text;
  } cases[] = {{-125000, (1 << 16) | 2, 3, L" Z: -12.500 mm "}, {95000, 1, 1, L" X: +09.500 mm "},
               {1234567, 2, 2, L" Y: +123.457 mm "},         {-4, (2 << 16) | 1, 2, L" Y: -00.000 mm "},
               {20000, (2 << 16), 1, L" X: +02.000 mm "},     {30000, (1 << 16), 2, L" Y: +03.000 mm "}};
  for (const auto& c : cases) {
    EXPECT_EQ(v.frame->SendMessage(mmPos, static_cast<WPARAM>(c.value), c.lParam), 1);
    EXPECT_EQ(bar.GetPaneText(c.pane), c.text) << c.value;
  }
  v.frame->SendMessage(mmPos, 77, 5 << 16);
  for (int pane = 1; pane < 4; ++pane) EXPECT_EQ(bar.GetPaneText(pane), std::wstring(16, L' '));

  // Hidden items whose commands still act.
  for (UINT nID : {32790u, 32802u, 32792u, 32811u}) {
    ASSERT_NE(v.frame->FindCommand(nID), nullptr);
    EXPECT_FALSE(v.frame->FindCommand(nID)->isVisible()) << nID;
  }
  v.Command(pellar::CPellarDoc::ID_IMAGE_EMBOSS);
  EXPECT_EQ(v.doc->m_nFilter, pellar::CPellarDoc::kFilterEmboss);
  v.Command(pellar::CPellarDoc::ID_IMAGE_EMBOSS);

  // The histogram's message: the table follows the shared grey mapping and the windows redraw.
  const QImage before = v.W(0).GetDisplayImage();
  pellar::CDensityConversion& conversion = pellar::TheDensityConversion();
  const double slope = conversion.fSlope;
  conversion.fSlope = -1.0;
  v.frame->SendMessage(RegisterWindowMessageW(pellar::kUpdateHistogramText), 0, 0);
  EXPECT_EQ(v.doc->m_abyLut[0], static_cast<BYTE>(conversion.DataToGray(0)));
  EXPECT_NE(v.W(0).GetDisplayImage(), before);
  conversion.fSlope = slope;
  v.frame->SendMessage(RegisterWindowMessageW(pellar::kUpdateHistogramText), 0, 0);
  EXPECT_EQ(v.W(0).GetDisplayImage(), before);
}

TEST(PellarMainFrame, InformationGrid) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
  ASSERT_NE(pFrame, nullptr);
  CXTPPropertyGrid* pGrid = pFrame->GetInformationGrid();
  ASSERT_NE(pGrid, nullptr);
  // The view filled it once the data set was shown.
  ASSERT_NE(pGrid->FindItem(L"Exposure Conditions"), nullptr);
  EXPECT_EQ(pGrid->FindItem(L"Image Date"), nullptr);  // the export has no date
  EXPECT_EQ(pGrid->FindItem(L"Image Time"), nullptr);
  EXPECT_EQ(pGrid->FindItem(L"Slice Interval")->GetValue(), v.doc->m_info.m_pairs[pellar::CDataSetInfo::kSliceInterval].second);
  auto* pPosition = dynamic_cast<pellar::CCustomItemChilds*>(pGrid->FindItem(pellar::CMainFrame::IDC_POSITION_ITEM));
  ASSERT_NE(pPosition, nullptr);
  EXPECT_FALSE(pPosition->GetReadOnly());
  ASSERT_EQ(pPosition->GetChildCount(), 3);
  EXPECT_EQ(pPosition->GetChild(0)->GetCaption(), L"Z (mm)");
  EXPECT_EQ(pPosition->GetChild(2)->GetCaption(), L"X (mm)");
  EXPECT_TRUE(pGrid->FindItem(L"Volume Position")->GetReadOnly());

  // Positions from the document: the value text.
  v.doc->m_adPosition[0] = 1.5;
  v.doc->m_adPosition[1] = -20.25;
  v.doc->m_adPosition[2] = 0;
  v.frame->SendMessage(RegisterWindowMessageW(pellar::kUpdatePropertiesText), 0, 101);
  EXPECT_EQ(pPosition->GetValue(), L"+01.500; -20.250; +00.000;");
  v.doc->m_dZoom = 123.456;
  v.frame->SendMessage(RegisterWindowMessageW(pellar::kUpdatePropertiesText), 0, 100);
  EXPECT_EQ(pGrid->FindItem(pellar::CMainFrame::IDC_ZOOM_ITEM)->GetValue(), L"123.46%");

  // Typing into the children: a coordinate past its axis's end snaps back; one inside moves the
  // slices.
  v.doc->SetPositionRange(0, -80.0, 80.0);
  v.doc->SetPositionRange(1, -30.0, 30.0);
  v.doc->SetPositionRange(2, -30.0, 30.0);
  pPosition->GetChild(2)->SetValue(L"999");  // X
  EXPECT_DOUBLE_EQ(v.doc->m_adPosition[0], 1.5);
  EXPECT_EQ(pPosition->GetValue(), L"+01.500; -20.250; +00.000;");
  EXPECT_EQ(pPosition->GetChild(2)->GetValue().substr(0, 3), L"1.5");
  const int before = v.W(1).m_nCurrentSlice;
  pPosition->GetChild(1)->SetValue(L"1.5");  // Y
  EXPECT_DOUBLE_EQ(v.doc->m_adPosition[1], 1.5);
  EXPECT_EQ(pPosition->GetValue(), L"+01.500; +01.500; +00.000;");
  EXPECT_NE(v.W(1).m_nCurrentSlice, before);

  // Multi-line items: lines split at line feeds, each 1 + width / 170 pixels.
  const QFont font = pGrid->GetWidget()->font();
  std::wstring wide;
  while (QFontMetrics(font).horizontalAdvance(QString::fromStdWString(wide)) < 400) wide += L'W';
  const int width = QFontMetrics(font).horizontalAdvance(QString::fromStdWString(wide));
  EXPECT_EQ(pellar::CMainFrame::CountTextLines(wide, font), 1 + width / 170);
  EXPECT_EQ(pellar::CMainFrame::CountTextLines(L"", font), 1);
  EXPECT_EQ(pellar::CMainFrame::CountTextLines(L"a\nb\nc", font), 3);
  v.doc->m_info.m_pairs[pellar::CDataSetInfo::kComment].second = L"first\nsecond\nthird";
  pFrame->FillInformationGrid();
  const auto& comment = v.doc->m_info.m_pairs[pellar::CDataSetInfo::kComment];
  CXTPPropertyGridItem* pComment = pGrid->FindItem(comment.first);
  ASSERT_NE(pComment, nullptr);
  EXPECT_TRUE(pComment->IsMultiLine());
  EXPECT_EQ(pComment->GetMultiLinesCount(), 3);
  EXPECT_EQ(pGrid->GetItemHeight(pComment), 3 * pGrid->GetRowHeight());

  // View > Information closes the shown pane and shows it again; the check mark follows.
  auto checked = [&] {
    CCmdUI ui(pellar::CMainFrame::ID_VIEW_INFORMATION);
    ui.DoUpdate(v.frame, TRUE);
    return ui.m_check.value_or(-1);
  };
  CXTPDockingPaneManager& panes = pFrame->GetPaneManager();
  EXPECT_EQ(checked(), 1);
  v.Command(pellar::CMainFrame::ID_VIEW_INFORMATION);
  EXPECT_TRUE(panes.IsPaneClosed(pellar::CMainFrame::ID_PANE_INFORMATION));
  EXPECT_EQ(checked(), 0);
  v.Command(pellar::CMainFrame::ID_VIEW_INFORMATION);
  EXPECT_FALSE(panes.IsPaneClosed(pellar::CMainFrame::ID_PANE_INFORMATION));
  EXPECT_EQ(checked(), 1);
  EXPECT_EQ(pGrid, pFrame->GetInformationGrid());  // the same window, shown again

  // The pane's toolbar: the alphabetical order and back, checked as shown.
  pellar::CPanePropertyGrid* pPane = dynamic_cast<pellar::CPanePropertyGrid*>(CWnd::FromWidget(pGrid->GetWidget()->parentWidget()));
  ASSERT_NE(pPane, nullptr);
  pPane->GetAction(pellar::CPanePropertyGrid::ID_ALPHABETIC)->trigger();
  EXPECT_EQ(pGrid->GetPropertySort(), xtpGridSortAlphabetical);
  EXPECT_TRUE(pPane->GetAction(pellar::CPanePropertyGrid::ID_ALPHABETIC)->isChecked());
  EXPECT_FALSE(pPane->GetAction(pellar::CPanePropertyGrid::ID_CATEGORIZED)->isChecked());
  EXPECT_FALSE(pGrid->GetVisibleRows().front()->IsCategory());
  pPane->GetAction(pellar::CPanePropertyGrid::ID_CATEGORIZED)->trigger();
  EXPECT_EQ(pGrid->GetPropertySort(), xtpGridSortCategorized);
  EXPECT_TRUE(pGrid->GetVisibleRows().front()->IsCategory());

  // With an acquisition date: its date and time items.
  v.doc->m_bHasDate = TRUE;
  v.doc->m_dtAcquisition = COleDateTime(2024, 11, 23, 14, 5, 9);
  pFrame->FillInformationGrid();
  ASSERT_NE(pGrid->FindItem(L"Image Date"), nullptr);
  ASSERT_NE(pGrid->FindItem(L"Image Time"), nullptr);
  EXPECT_NE(pGrid->FindItem(L"Image Date")->GetValue().find(L"23"), std::wstring::npos);
  EXPECT_NE(pGrid->FindItem(L"Image Time")->GetValue().find(L"05"), std::wstring::npos);
  EXPECT_NE(pGrid->FindItem(L"Image Time")->GetValue().find(L"09"), std::wstring::npos);
}

namespace viewtest {

pellar::CHistogramView* HistogramOf(ViewApp& v) {
  auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
  if (!pFrame) return nullptr;
  if (!pFrame->GetHistogramView()) {
    pFrame->GetPaneManager().ShowPane(pellar::CMainFrame::ID_PANE_HISTOGRAM, FALSE);
    Settle();
  }
  return pFrame->GetHistogramView();
}

}  // namespace viewtest

TEST(PellarHistogram, LabelsZoomAndRanges) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  pellar::CHistogramView* pView = HistogramOf(v);
  ASSERT_NE(pView, nullptr);
  pellar::CHistogramWnd& wnd = *pView->GetHistogramWnd();
  pellar::CDensityConversion& c = pellar::TheDensityConversion();
  using V = pellar::CHistogramView;
  auto labels = [&] {
    return pView->GetLabel(V::IDC_GRAY_MIN) + L" - " + pView->GetLabel(V::IDC_GRAY_MAX) + L" / " +
           pView->GetLabel(V::IDC_DATA_MIN) + L" - " + pView->GetLabel(V::IDC_DATA_MAX);
  };
  // Reset: the full range; the defaults of the mapping.
  pView->OnReset();
  EXPECT_DOUBLE_EQ(c.fSlope, 1.0);
  EXPECT_EQ(c.iDataLevel, 128);
  EXPECT_EQ(labels(), L"0 - 255 / 0 - 255");
  EXPECT_EQ(pView->GetLabel(V::IDC_SHOWN_MIN), L"0");
  EXPECT_EQ(pView->GetLabel(V::IDC_SHOWN_MAX), L"255");

  // "+" with the pivot at 200 shows 136 ... 263; the bars stop at bin 255.
  c.SetPivot(200, 128);
  pView->OnZoomIn();
  EXPECT_EQ(wnd.iMinShown, 136);
  EXPECT_EQ(wnd.iMaxShown, 263);
  EXPECT_EQ(pView->GetLabel(V::IDC_SHOWN_MAX), L"263");
  wnd.Invalidate(TRUE);
  Settle();
  const QImage shot = wnd.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int x255 = (255 - 136 + 2) * shot.width() / (263 - 136);
  int barPixels = 0, barPixelsPast255 = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == qRgb(0, 0, 0)) (x > x255 ? barPixelsPast255 : barPixels)++;
  EXPECT_GT(barPixels, 0);
  EXPECT_EQ(barPixelsPast255, 0);
  // Down to 64 wide; "+" at 64 does nothing; "-" back to 256, where it does nothing.
  pView->OnZoomIn();
  EXPECT_EQ(wnd.iMaxShown - wnd.iMinShown + 1, 64);
  pView->OnZoomIn();
  EXPECT_EQ(wnd.iMaxShown - wnd.iMinShown + 1, 64);
  pView->OnZoomOut();
  pView->OnZoomOut();
  EXPECT_EQ(wnd.iMinShown, 0);
  EXPECT_EQ(wnd.iMaxShown, 255);
  pView->OnZoomOut();
  EXPECT_EQ(wnd.iMaxShown, 255);

  // A negative slope keeps the smaller value on the left.
  pView->OnReset();
  c.SetSlopeThroughPoint(0, 255);
  ASSERT_LT(c.fSlope, 0);
  pView->UpdateLabels();
  EXPECT_LE(std::stoi(pView->GetLabel(V::IDC_GRAY_MIN)), std::stoi(pView->GetLabel(V::IDC_GRAY_MAX)));
  EXPECT_LE(std::stoi(pView->GetLabel(V::IDC_DATA_MIN)), std::stoi(pView->GetLabel(V::IDC_DATA_MAX)));

  // Stennic: the export's display range (series file: pivot 128, slope 1 here); Reset the full one.
  c.SetPivot(60, 40);
  pView->OnHostRange();
  EXPECT_EQ(c.iDataLevel, v.doc->m_nDataLevel);
  EXPECT_EQ(c.iGrayLevel, v.doc->m_nGrayLevel);
  EXPECT_DOUBLE_EQ(c.fSlope, v.doc->m_dSlope);
}

TEST(PellarHistogram, DraggingTheMapping) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  pellar::CHistogramView* pView = HistogramOf(v);
  ASSERT_NE(pView, nullptr);
  pView->OnReset();
  Settle();
  pellar::CHistogramWnd& wnd = *pView->GetHistogramWnd();
  wnd.GetWidget()->resize(400, 300);
  Settle();
  pellar::CDensityConversion& c = pellar::TheDensityConversion();
  // Pixels of data values and grey levels (full range 0 .. 255 both ways).
  auto px = [](int data) { return data * 400 / 255; };
  auto py = [](int gray) { return (255 - gray) * 300 / 255; };
  EXPECT_EQ(wnd.HitTest(CPoint(px(128), py(128))), pellar::CHistogramWnd::kPivot);
  EXPECT_EQ(wnd.HitTest(CPoint(px(200), py(200))), pellar::CHistogramWnd::kSlope);
  EXPECT_EQ(wnd.HitTest(CPoint(px(40), py(128))), pellar::CHistogramWnd::kGrayLevel);
  EXPECT_EQ(wnd.HitTest(CPoint(px(128), py(30))), pellar::CHistogramWnd::kDataLevel);
  EXPECT_EQ(wnd.HitTest(CPoint(px(2), py(200))), pellar::CHistogramWnd::kMinData);
  EXPECT_EQ(wnd.HitTest(CPoint(px(253), py(30))), pellar::CHistogramWnd::kMaxData);
  EXPECT_EQ(wnd.HitTest(CPoint(px(60), py(220))), pellar::CHistogramWnd::kNone);

  // The minimum dragged past the pivot drags it along; at or past the maximum it is ignored.
  const int queued = GetDeferredMessageCount();
  QTest::mousePress(wnd.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(px(2), py(200)));
  EXPECT_EQ(wnd.iDragMode, pellar::CHistogramWnd::kMinData);
  for (int step = 1; step <= 20; ++step) {
    QMouseEvent move(QEvent::MouseMove, QPointF(px(2 + 8 * step), py(200)), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.GetWidget(), &move);
  }
  EXPECT_GT(c.iMinDataLevel, 128);
  EXPECT_GE(c.iDataLevel, c.iMinDataLevel);
  // A fast drag leaves few messages waiting: the queue drops the oldest.
  EXPECT_LE(GetDeferredMessageCount() - queued, 4);
  QMouseEvent past(QEvent::MouseMove, QPointF(405, py(200)), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  const int before = c.iMinDataLevel;
  QCoreApplication::sendEvent(wnd.GetWidget(), &past);  // data 256, past the maximum 255
  EXPECT_EQ(c.iMinDataLevel, before);
  QTest::mouseRelease(wnd.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(399, py(200)));
  EXPECT_EQ(wnd.iDragMode, 0);
  Settle();
  pView->OnReset();
}

namespace viewtest {

// Drags a line of the histogram control from one data value to another with the mouse, on the
// row of the grey level (full range 0 .. 255 both ways).
void DragHistogramLine(pellar::CHistogramWnd& wnd, int fromData, int toData, int gray) {
  QWidget* pWidget = wnd.GetWidget();
  const int w = pWidget->width(), h = pWidget->height();
  auto at = [&](int data) { return QPoint(data * (w - 1) / 255, (255 - gray) * (h - 1) / 255); };
  QTest::mousePress(pWidget, Qt::LeftButton, Qt::NoModifier, at(fromData));
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(pWidget, at(fromData + (toData - fromData) * step / 8));
  QTest::mouseRelease(pWidget, Qt::LeftButton, Qt::NoModifier, at(toData));
  Settle();
}

// The mean grey of a window as it shows now, inside its frame.
double ShownMeanGrey(QWidget* pWidget) {
  const QImage shot = pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  int n = 0;
  for (int y = 6; y < shot.height() - 6; ++y)
    for (int x = 6; x < shot.width() - 6; ++x, ++n) sum += qGray(shot.pixel(x, y));
  return n ? sum / n : -1;
}

}  // namespace viewtest

// Auto from a data window that lies above the histogram's peak: the window ends around the peak
// (the reference's peak and width), the labels say so, and the Z slice shows the new mapping.
TEST(PellarHistogram, AutoFromAWindowAboveThePeakWindowsThePeak) {
  PVTEST_REQUIRE_PIL();
  ORVTEST_REQUIRE_PYTHON("numpy");
  ViewApp v;
  v.imageOptions = ", \"peak\": 60, \"spread\": 7";
  ASSERT_TRUE(v.Start(0, Sizes{40, 30, 20}));
  std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/density_ref.py");
  for (std::uint64_t count : v.output.histogram) command += " " + std::to_string(count);
  std::string reference;
  ASSERT_EQ(orvtest::RunCommand(command, &reference), 0) << reference;
  std::istringstream in(reference);
  int mean = 0, second = 0, peak = 0, width = 0;
  std::string deviation;
  in >> mean >> deviation >> second >> peak >> width;
  ASSERT_GT(width, 0);
  const int lo = std::max(0, peak - width), hi = std::min(255, peak + width);
  ASSERT_LT(hi, 119);

  pellar::CHistogramView* pView = HistogramOf(v);
  ASSERT_NE(pView, nullptr);
  pView->OnReset();
  Settle();
  pellar::CHistogramWnd& wnd = *pView->GetHistogramWnd();
  pellar::CDensityConversion& c = pellar::TheDensityConversion();
  // The window dragged to about 119 .. 199 by its two lines, well above the peak.
  DragHistogramLine(wnd, 255, 199, 30);
  DragHistogramLine(wnd, 0, 119, 200);
  ASSERT_GT(c.iMinDataLevel, hi + 20);
  ASSERT_GT(c.iMaxDataLevel, c.iMinDataLevel + 40);
  ASSERT_LT(c.iMaxDataLevel, 255);
  auto idle = [&] {
    for (int round = 0; round < 10 && GetDeferredMessageCount() > 0; ++round) v.app->OnIdle(0);
    Settle();
  };
  idle();
  QWidget* pZ = v.W(0).GetWidget();
  EXPECT_LT(ShownMeanGrey(pZ), 10.0);  // nearly every value lies below the window

  auto* pAuto = pView->GetWidget()->findChild<QPushButton*>(QString::number(pellar::CHistogramView::IDC_AUTO));
  ASSERT_NE(pAuto, nullptr);
  QTest::mouseClick(pAuto, Qt::LeftButton);
  idle();
  EXPECT_EQ(c.iMinDataLevel, lo);
  EXPECT_EQ(c.iMaxDataLevel, hi);
  EXPECT_EQ(c.iDataLevel, peak);
  using V = pellar::CHistogramView;
  EXPECT_EQ(pView->GetLabel(V::IDC_DATA_MIN), std::to_wstring(lo));
  EXPECT_EQ(pView->GetLabel(V::IDC_DATA_MAX), std::to_wstring(hi));

  // The Z slice's values through the window around the peak: 0 below, 255 above, the line between.
  const double slope = 255.0 / (hi - lo);
  const int pivotGray = static_cast<int>((peak - lo) * slope);
  auto grey = [&](int d) {
    if (d < lo) return 0;
    if (d > hi) return 255;
    return std::clamp(static_cast<int>((d - peak) * slope + pivotGray + 0.5), 0, 255);
  };
  const std::string name = plat::ToUtf8(v.W(0).GetSliceName(v.W(0).m_nCurrentSlice));
  double expected = 0;
  const int sw = 40, sh = 30;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) expected += grey(v.SourcePixel(name, x, y));
  expected /= sw * sh;
  ASSERT_GT(expected, 60.0);
  EXPECT_NEAR(ShownMeanGrey(pZ), expected, 8.0);
  pView->OnReset();
  idle();
}

TEST(PellarFrame, TheFileAndViewMenus) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  QMenuBar* pBar = qobject_cast<QMainWindow*>(v.frame->GetWidget())->menuBar();
  // Each popup's items: the command's id (0 a popup, -1 a separator) and text.
  const auto items = [pBar](const QString& popup) {
    std::vector<std::pair<int, QString>> list;
    for (QAction* pPopup : pBar->actions())
      if (pPopup->text() == popup)
        for (QAction* pItem : pPopup->menu()->actions())
          list.emplace_back(pItem->isSeparator() ? -1 : pItem->menu() ? 0 : pItem->data().toInt(), pItem->text());
    return list;
  };
  const std::vector<std::pair<int, QString>> file{{32839, "&Export Slices..."}, {57665, "E&xit"}};
  EXPECT_EQ(items("&File"), file);
  const auto view = items("&View");
  ASSERT_GE(view.size(), 3u);
  EXPECT_EQ(view[0], (std::pair<int, QString>{0, "&Toolbars"}));
  EXPECT_EQ(view[1], (std::pair<int, QString>{59393, "&Status Bar"}));
  EXPECT_EQ(view[2], (std::pair<int, QString>{32804, "&Rulers"}));
  // The Toolbars popup lists the three bars, checked while shown; its item hides and shows a bar.
  QMenu* pToolBars = nullptr;
  for (QAction* pPopup : pBar->actions())
    if (pPopup->text() == "&View") pToolBars = pPopup->menu()->actions().front()->menu();
  ASSERT_NE(pToolBars, nullptr);
  QMetaObject::invokeMethod(pToolBars, "aboutToShow");
  QStringList bars;
  for (QAction* pItem : pToolBars->actions()) bars << pItem->text();
  EXPECT_EQ(bars, (QStringList{"Main Toolbar", "Measurement Toolbar", "Image Toolbar"}));
  auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
  QToolBar* pMain = pFrame->GetToolBar(pellar::CMainFrame::IDR_MAIN_TOOLBAR);
  EXPECT_TRUE(pToolBars->actions().front()->isChecked());
  pToolBars->actions().front()->trigger();
  EXPECT_TRUE(pMain->isHidden());
  pToolBars->actions().front()->trigger();
  EXPECT_FALSE(pMain->isHidden());
  // Status Bar: checked while shown; the command hides it and shows it again.
  QAction* pStatus = v.frame->FindCommand(59393);
  QWidget* pStatusBar = pFrame->GetStatusBar().GetWidget();
  v.frame->UpdateCommandUI();
  EXPECT_TRUE(pStatus->isChecked());
  pStatus->trigger();
  v.frame->UpdateCommandUI();
  EXPECT_TRUE(pStatusBar->isHidden());
  EXPECT_FALSE(pStatus->isChecked());
  pStatus->trigger();
  v.frame->UpdateCommandUI();
  EXPECT_FALSE(pStatusBar->isHidden());
  EXPECT_TRUE(pStatus->isChecked());
}

// File > Export Slices... says what it does in the status bar while the item is highlighted; the
// text goes when the menu closes.
TEST(PellarFrame, ExportSlicesShowsItsStatusTextWhileHighlighted) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  auto* pMain = qobject_cast<QMainWindow*>(v.frame->GetWidget());
  ASSERT_NE(pMain, nullptr);
  QMenuBar* pBar = pMain->menuBar();
  QStatusBar* pStatus = pMain->statusBar();
  ASSERT_NE(pStatus, nullptr);
  QAction* pFile = nullptr;
  for (QAction* pPopup : pBar->actions())
    if (pPopup->text() == "&File") pFile = pPopup;
  ASSERT_NE(pFile, nullptr);
  QMenu* pMenu = pFile->menu();
  // The left part of the status bar, where the coordinates' panes are not.
  const auto shownPane = [pStatus] {
    const QImage shot = pStatus->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shot.copy(0, 0, shot.width() / 3, shot.height());
  };
  const QImage before = shownPane();
  QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pFile).center());
  for (int round = 0; round < 200 && !pMenu->isVisible(); ++round) Settle();
  ASSERT_TRUE(pMenu->isVisible());
  QAction* pExport = v.frame->FindCommand(CPellarView::ID_EXPORT_SLICES);
  ASSERT_NE(pExport, nullptr);
  QTest::mouseMove(pMenu, pMenu->actionGeometry(pExport).center());
  Settle();
  EXPECT_EQ(pMenu->activeAction(), pExport);
  EXPECT_EQ(pStatus->currentMessage(), QStringLiteral("Export currently displayed slices"));
  const QImage during = shownPane();
  int changed = 0;
  for (int y = 0; y < during.height(); ++y)
    for (int x = 0; x < during.width(); ++x) changed += during.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 20);  // the text is drawn
  QTest::keyClick(pMenu, Qt::Key_Escape);
  for (int round = 0; round < 200 && pMenu->isVisible(); ++round) Settle();
  EXPECT_FALSE(pMenu->isVisible());
  EXPECT_EQ(pStatus->currentMessage(), QString());
  EXPECT_EQ(shownPane(), before);
}

namespace viewtest {

// The share of the icon's opaque pixels that the picture shows in another colour where the icon
// fits it best: 0 where the picture holds the icon as it is.
double IconMismatch(const QImage& picture, const QImage& icon) {
  const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
  const QImage art = icon.convertToFormat(QImage::Format_ARGB32);
  std::vector<QPoint> opaque;
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x)
      if (qAlpha(art.pixel(x, y)) == 255) opaque.emplace_back(x, y);
  if (opaque.empty()) return 1.0;
  std::size_t fewest = opaque.size();
  for (int top = 0; top + art.height() <= shown.height(); ++top)
    for (int left = 0; left + art.width() <= shown.width(); ++left) {
      std::size_t off = 0;
      for (const QPoint& p : opaque) {
        const QRgb a = art.pixel(p), b = shown.pixel(left + p.x(), top + p.y());
        off += std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
               std::abs(qBlue(a) - qBlue(b)) > 24;
        if (off >= fewest) break;
      }
      fewest = std::min(fewest, off);
    }
  return static_cast<double>(fewest) / static_cast<double>(opaque.size());
}

// The program's icon resource of that number drawn as a button or an item draws it.
QImage ResourceIconArt(UINT nIcon, int size, bool bEnabled) {
  const QIcon icon(QStringLiteral(":/orvella/icons/%1.svg").arg(nIcon));
  return icon.pixmap(QSize(size, size), bEnabled ? QIcon::Normal : QIcon::Disabled).toImage();
}

}  // namespace viewtest

// Without a theme the tool bars' buttons and the menus' items show the program's own icons, as
// the window shows them: each compared with the icon resource of its number.
TEST(PellarTheme, WithoutAThemeBarsAndMenusShowTheProgramsIcons) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  ASSERT_FALSE(IsThemeLoaded());
  auto* pMain = qobject_cast<QMainWindow*>(v.frame->GetWidget());
  ASSERT_TRUE(pMain->isVisible());
  v.frame->UpdateCommandUI();
  Settle();
  // The tool bar buttons: previous and next annotation, length, angle, magnifying glass, select,
  // erase, 1:1 image scale, Information.
  const std::pair<UINT, UINT> buttons[] = {{32830, 199}, {32829, 200}, {32780, 197}, {32783, 209}, {32784, 187},
                                           {32786, 191}, {32787, 193}, {32816, 198}, {32813, 201}};
  const QImage window = pMain->grab().toImage();
  for (const auto& [nID, nIcon] : buttons) {
    QAction* pAction = v.frame->FindCommand(nID);
    ASSERT_NE(pAction, nullptr) << nID;
    QToolButton* pButton = nullptr;
    for (QToolBar* pBar : pMain->findChildren<QToolBar*>())
      if (auto* p = qobject_cast<QToolButton*>(pBar->widgetForAction(pAction)); p && p->isVisible()) pButton = p;
    ASSERT_NE(pButton, nullptr) << nID;
    const QRect place(pButton->mapTo(pMain, QPoint(0, 0)), pButton->size());
    const double mismatch =
        IconMismatch(window.copy(place), ResourceIconArt(nIcon, pButton->iconSize().width(), pButton->isEnabled()));
    EXPECT_LT(mismatch, 0.02) << "button " << nID << " against icon " << nIcon;
  }
  // The menu items: opened from the menu bar with a click, as the user opens them.
  struct Item {
    const char* menu;
    UINT nID, nIcon;
  };
  const Item items[] = {{"&File", 32839, 211}, {"&File", 57665, 192}, {"&Edit", 57634, 210}, {"&Edit", 32842, 213},
                        {"&View", 32804, 210}, {"&View", 32816, 198}, {"&View", 32813, 201}, {"&Tools", 32786, 191},
                        {"&Tools", 32787, 193}, {"&Tools", 32780, 197}, {"&Tools", 32783, 209},
                        {"&Tools", 32784, 187}, {"&Help", 133, 188},  {"&Help", 57664, 128}};
  QMenuBar* pBar = pMain->menuBar();
  for (const Item& item : items) {
    SCOPED_TRACE(item.menu);
    QAction* pTitle = nullptr;
    for (QAction* p : pBar->actions())
      if (p->text() == QString::fromUtf8(item.menu)) pTitle = p;
    ASSERT_NE(pTitle, nullptr);
    QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pTitle).center());
    Settle();
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(pMenu, nullptr);
    QAction* pAction = v.frame->FindCommand(item.nID);
    ASSERT_TRUE(pMenu->actions().contains(pAction)) << item.nID;
    const QImage shown = pMenu->grab(pMenu->actionGeometry(pAction)).toImage();
    const int size = pMenu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, pMenu);
    EXPECT_LT(IconMismatch(shown, ResourceIconArt(item.nIcon, size, pAction->isEnabled())), 0.02)
        << "item " << item.nID << " against icon " << item.nIcon;
    QTest::keyClick(pMenu, Qt::Key_Escape);
    Settle();
  }
}

TEST(PellarTheme, TheThemeBesideTheProgram) {
  PVTEST_REQUIRE_PIL();
  const fs::path theme = fs::path(ORVELLA_BIN_DIR) / "Theme";
  ASSERT_TRUE(fs::is_directory(theme));
  {
    // No theme folder: the kit's own look, a white histogram with black bars.
    ViewApp v;
    ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
    EXPECT_FALSE(IsThemeLoaded());
    pellar::CHistogramView* pView = HistogramOf(v);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetHistogramWnd()->crBackground, 0xFFFFFFu);
    EXPECT_EQ(pView->GetHistogramWnd()->crBars, 0x000000u);
    // The panes' own icons; the commands given none of the program's (cursor lines, annotations,
    // the inversions, the histogram) keep their tool bar images.
    const auto same = [](const QIcon& a, const QIcon& b, int size = 32) {
      return !a.isNull() && !b.isNull() && a.pixmap(size, size).toImage() == b.pixmap(size, size).toImage();
    };
    for (UINT nID : {32775u, 32807u, 32772u, 32771u, 32838u}) EXPECT_FALSE(v.frame->FindCommand(nID)->icon().isNull()) << nID;
    auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
    EXPECT_TRUE(same(pFrame->GetPaneManager().FindPane(pellar::CMainFrame::ID_PANE_INFORMATION)->GetIcon(),
                     uikit::LoadResourceIcon(201), 16));
    EXPECT_TRUE(same(pFrame->GetPaneManager().FindPane(pellar::CMainFrame::ID_PANE_HISTOGRAM)->GetIcon(),
                     uikit::LoadResourceIcon(194), 16));
  }
  {
    // The shipped theme (1.2.1.4 passes 1.1.0.1): its skin, icons and colours.
    ViewApp v;
    v.themeSource = theme;
    ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
    EXPECT_TRUE(IsThemeLoaded());
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    pellar::CHistogramView* pView = HistogramOf(v);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetHistogramWnd()->crBackground, 0x000000u);
    EXPECT_EQ(pView->GetHistogramWnd()->crBars, 0x808080u);
    auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
    EXPECT_EQ(pFrame->GetInformationGrid()->GetColors().viewBack, GetThemeGridColours().crViewBack);
    // The themed kit look: flat tool buttons, no bar gradient of our own, pane tabs above.
    EXPECT_EQ(pFrame->GetKitAppearance(), (pellar::CMainFrame::KitAppearance{6, 1, 8, 0, 0}));
    EXPECT_TRUE(pFrame->GetToolBar(pellar::CMainFrame::IDR_MAIN_TOOLBAR)->styleSheet().isEmpty());
    EXPECT_EQ(qobject_cast<QMainWindow*>(v.frame->GetWidget())->tabPosition(Qt::RightDockWidgetArea), QTabWidget::North);
    EXPECT_FALSE(pFrame->GetPaneManager().FindPane(pellar::CMainFrame::ID_PANE_HISTOGRAM)->GetIcon().isNull());
    EXPECT_FALSE(pFrame->GetPaneManager().FindPane(pellar::CMainFrame::ID_PANE_INFORMATION)->GetIcon().isNull());
    // The commands' icons, the viewer's own among them.
    for (UINT nID : {32830u, 32829u, 32813u, 32804u, 57634u, 32842u, 32807u, 32771u})
      EXPECT_FALSE(v.frame->FindCommand(nID)->icon().isNull()) << nID;
    // Sharpen, emboss and shadow keep the program's icons; Exit and About have none.
    EXPECT_EQ(v.frame->FindCommand(32790u)->icon().pixmap(32, 32).toImage(), uikit::LoadResourceIcon(214).pixmap(32, 32).toImage());
    EXPECT_TRUE(v.frame->FindCommand(57665u)->icon().isNull());
    EXPECT_TRUE(v.frame->FindCommand(57664u)->icon().isNull());
  }
  // The frame took the skin away with it.
  EXPECT_FALSE(IsThemeLoaded());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  // The library's version against 1.1.0.1: 1.1.0.0 is refused, 1.1.0.1 taken.
  for (const WORD revision : {WORD{0}, WORD{1}}) {
    ViewApp v;
    v.themeSource = theme;
    v.prepareTheme = [revision](const fs::path& folder) {
      const fs::path library = folder / "Blue.rcc";
      std::ifstream in(library, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      const std::string marker(plat::kVersionRecordMarker.begin(), plat::kVersionRecordMarker.end());
      const std::size_t at = bytes.find(marker);
      ASSERT_NE(at, std::string::npos);
      std::ofstream(library, std::ios::binary | std::ios::trunc) << bytes.substr(0, at);
      ASSERT_TRUE(plat::WriteVersionRecord(
          library.wstring(), {plat::MakeFixedFileInfo(1, 1, 0, revision, 1, 1, 0, revision), {}, {}}));
    };
    ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
    EXPECT_EQ(IsThemeLoaded(), revision == 1) << revision;
    pellar::CHistogramView* pView = HistogramOf(v);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetHistogramWnd()->crBackground, revision == 1 ? 0x000000u : 0xFFFFFFu);
  }
}

TEST(PellarMainFrame, KitAppearanceFollowsThemeAndSystem) {
  PVTEST_REQUIRE_PIL();
  // The system's version record read at start-up; an older record (Windows 2000) is classified as
  // the frame would see it on such a system.
  struct Case {
    DWORD major, minor;
    pellar::CMainFrame::KitAppearance expected;
    const char* style;
    bool bRaised;
    QTabWidget::TabPosition tabs;
  };
  const Case cases[] = {{5, 1, {3, 2, 2, 4, 4}, "fusion", false, QTabWidget::South},
                        {5, 0, {1, 0, 8, 1, 4}, "windows", true, QTabWidget::North}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    plat::OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwPlatformId = plat::VER_PLATFORM_WIN32_NT;
    info.dwMajorVersion = c.major;
    info.dwMinorVersion = c.minor;
    pellar::CWindowsVersion::Initialize(info);
    ViewApp v;
    const bool bStarted = v.Start(0, Sizes{12, 10, 8});
    pellar::CWindowsVersion::Initialize();
    ASSERT_TRUE(bStarted);
    auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_FALSE(IsThemeLoaded());
    EXPECT_EQ(pFrame->GetKitAppearance(), c.expected);
    // In Qt: the base style, the splitter between the panes, raised or flat tool buttons, the
    // gradient bars of the Office 2003 look and where the panes' tabs go.
    auto* pStyle = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(pStyle, nullptr);
    EXPECT_EQ(pStyle->baseStyle()->name().toLower().toStdString(), c.style);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent), c.expected.nPaneValue1);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin), c.expected.nPaneValue2);
    for (UINT nBar : {pellar::CMainFrame::IDR_MAIN_TOOLBAR, pellar::CMainFrame::IDR_MEASUREMENT_TOOLBAR,
                      pellar::CMainFrame::IDR_IMAGE_TOOLBAR}) {
      QToolBar* pBar = pFrame->GetToolBar(nBar);
      ASSERT_NE(pBar, nullptr);
      EXPECT_EQ(pBar->styleSheet().contains(QStringLiteral("gradient")), c.expected.nCommandBarTheme == 2);
      for (const QToolButton* pButton : pBar->findChildren<QToolButton*>()) {
        if (pButton->defaultAction()) {
          EXPECT_EQ(pButton->autoRaise(), !c.bRaised) << nBar;
        }
      }
    }
    auto* pMain = qobject_cast<QMainWindow*>(v.frame->GetWidget());
    EXPECT_EQ(pMain->tabPosition(Qt::RightDockWidgetArea), c.tabs);
    EXPECT_TRUE(pMain->dockOptions().testFlag(QMainWindow::AnimatedDocks));
  }
}

TEST(PellarMainFrame, ToolBarOptionsAndCustomisation) {
  PVTEST_REQUIRE_PIL();
  ViewApp v;
  ASSERT_TRUE(v.Start(0, Sizes{12, 10, 8}));
  auto* pFrame = dynamic_cast<pellar::CMainFrame*>(v.frame);
  ASSERT_NE(pFrame, nullptr);
  // The kit's commands with the kit's texts.
  const std::pair<UINT, const char*> texts[] = {{35001, "&Customize..."}, {9123, "&Reset Toolbar"},
                                                {9122, "&Add or Remove Buttons"}, {9148, "Toolbar Options"},
                                                {9149, "&Close"}};
  for (const auto& [nID, text] : texts) {
    ASSERT_NE(v.frame->FindCommand(nID), nullptr) << nID;
    EXPECT_EQ(v.frame->FindCommand(nID)->text().toStdString(), text);
  }
  QToolBar* pBar = pFrame->GetToolBar(pellar::CMainFrame::IDR_MEASUREMENT_TOOLBAR);
  ASSERT_NE(pBar, nullptr);
  const auto buttons = [pBar] {
    std::vector<UINT> ids;
    for (QAction* pAction : pBar->actions())
      if (!pAction->isSeparator() && pAction->isVisible()) ids.push_back(pAction->data().toUInt());
    return ids;
  };
  const std::vector<UINT> all = {32830, 32829, 32780, 32783, 32784, 32786, 32787};
  ASSERT_EQ(buttons(), all);
  // The options menu: one check item per shown button (Length 3D is not shown), Reset, Customize, Close.
  std::unique_ptr<QMenu> pMenu(pFrame->CreateToolBarOptionsMenu(pellar::CMainFrame::IDR_MEASUREMENT_TOOLBAR));
  ASSERT_EQ(pMenu->title(), QStringLiteral("Toolbar Options"));
  QMenu* pButtons = pMenu->actions().value(0) ? pMenu->actions()[0]->menu() : nullptr;
  ASSERT_NE(pButtons, nullptr);
  EXPECT_EQ(pButtons->title(), QStringLiteral("&Add or Remove Buttons"));
  QStringList items;
  for (QAction* pItem : pButtons->actions())
    if (!pItem->isSeparator()) items << pItem->text();
  EXPECT_EQ(items, (QStringList{"Previous Annotation", "Next Annotation", "Length", "Angle", "Magnifying Glass",
                                "Select", "Erase", "&Reset Toolbar"}));
  // Taking Angle off removes its button only; the menu item and the command stay.
  pButtons->actions()[3]->setChecked(false);
  std::vector<UINT> less = all;
  less.erase(less.begin() + 3);
  EXPECT_EQ(buttons(), less);
  EXPECT_TRUE(v.frame->FindCommand(CPellarView::ID_TOOL_ANGLE)->isVisible());
  EXPECT_FALSE(v.frame->FindCommand(CPellarView::ID_TOOL_ANGLE)->associatedObjects().isEmpty());
  // Reset brings every button back; Close hides the bar.
  v.Command(9123);
  EXPECT_EQ(buttons(), all);
  v.Command(9149);
  EXPECT_FALSE(pBar->isVisible());
  // Customize: the bars to show; ticking the measurement bar shows it again, unticking the main
  // one hides that.
  QToolBar* pMainBar = pFrame->GetToolBar(pellar::CMainFrame::IDR_MAIN_TOOLBAR);
  QTimer::singleShot(0, [] {
    auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->objectName(), QStringLiteral("Customize"));
    EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Customize"));
    pDialog->findChild<QCheckBox*>(QStringLiteral("142"))->setChecked(true);
    pDialog->findChild<QCheckBox*>(QStringLiteral("128"))->setChecked(false);
    pDialog->accept();
  });
  v.Command(35001);
  EXPECT_TRUE(pBar->isVisible());
  EXPECT_FALSE(pMainBar->isVisible());
}
