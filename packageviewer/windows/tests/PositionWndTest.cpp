// The position overview window: its texts, layout, painting, rendering and the three-view drag.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <memory>

#include "SliceWndFixture.h"
#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/PositionWnd.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/panels/controls/OleDataFileSource.h"

namespace fs = std::filesystem;

namespace positionwnd_test {

using pellar::CDataSetInfo;
using pellar::CPositionWnd;

// A position window whose drags are recorded instead of run.
class CRecordingPositionWnd : public CPositionWnd {
 public:
  DWORD DoThreeViewDrag(const QImage& picture, int, int) override {
    dragged.push_back(picture.size());
    return 1;
  }
  std::vector<QSize> dragged;
};

// The parent: answers the three-view request with a picture of its choice (null when empty).
class CThreeViewParent : public slicewnd_test::CFakeView {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == RegisterWindowMessageW(pellar::kGet3ViewBitmapText)) {
      ++requests;
      return picture.isNull() ? 0 : reinterpret_cast<LRESULT>(new QImage(picture));
    }
    return CFakeView::WindowProc(message, wParam, lParam);
  }
  QImage picture;
  int requests = 0;
};

struct PositionFixture {
  struct QtFirst {
    QtFirst() { orvtest::QtApp(); }
  } qt;
  plat::ui::MessageBoxRecorder boxes;
  std::unique_ptr<pellar::CPellarDoc> doc;
  CThreeViewParent parent;
  CRecordingPositionWnd wnd;

  explicit PositionFixture(int side = 260) {
    doc = std::make_unique<pellar::CPellarDoc>(L"");  // no export: the texts are set below
    CDataSetInfo& info = doc->m_info;
    for (auto& [label, value] : info.m_pairs) value = L"1";
    info.m_pairs[CDataSetInfo::kSizeZ].second = L"FOVZ";
    info.m_pairs[CDataSetInfo::kSizeY].second = L"FOVY";
    info.m_pairs[CDataSetInfo::kSizeX].second = L"FOVX";
    parent.Create(nullptr, RECT{0, 0, 700, 700});
    wnd.Create(&parent, RECT{10, 10, 10 + side, 10 + side}, 3);
    wnd.SetSliceCount(4);
    for (int i = 0; i < 4; ++i) wnd.SetSlice(i, pellar::LoadBitmapResource(131 + static_cast<UINT>(i)), L"p");
    wnd.SetCurrentSlice(0);
    wnd.SetImageSize(300, 300);
    wnd.SetCursorLineState(3, 2);
    wnd.LoadInfo(*doc);
    wnd.LayoutTexts(side, side);
    slicewnd_test::SliceWindows::Settle();
  }
  QImage Screen() { return wnd.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A pixel of green text (smoothed edges included) over the dark picture.
bool IsTextGreen(QRgb p) { return qRed(p) < 30 && qBlue(p) < 30 && qGreen(p) > 80; }

int GreenPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += IsTextGreen(image.pixel(x, y)) ? 1 : 0;
  return n;
}

}  // namespace positionwnd_test

using namespace positionwnd_test;

TEST(PositionWnd, PositionTextsLineUp) {
  const struct {
    double mm;
    const wchar_t* text;
  } cases[] = {{9.5, L"Z  +9.500 mm"}, {10.5, L"Z +10.500 mm"}, {-9.9995, L"Z  -9.999 mm"},
               {-10.0, L"Z -10.000 mm"}, {0.0, L"Z  +0.000 mm"}, {123.25, L"Z +123.250 mm"}};
  for (const auto& c : cases) EXPECT_EQ(CPositionWnd::FormatPosition(L'Z', c.mm), c.text) << c.mm;
  EXPECT_EQ(CPositionWnd::FormatPosition(L'X', 9.5).size(), CPositionWnd::FormatPosition(L'X', 10.5).size());
}

TEST(PositionWnd, LayoutFollowsTheHeight) {
  PositionFixture f(260);
  EXPECT_EQ(f.wnd.GetLogFont().lfHeight, -10);
  const RECT small = f.wnd.GetItem(5).rc;
  f.wnd.LayoutTexts(520, 520);
  EXPECT_EQ(f.wnd.GetLogFont().lfHeight, -20);
  const RECT large = f.wnd.GetItem(5).rc;
  EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
  EXPECT_GT(large.right - large.left, small.right - small.left);
  // Columns, bottom block and the heading line.
  const RECT& r4 = f.wnd.GetItem(4).rc;
  const int m = f.wnd.GetItem(5).rc.left;
  EXPECT_EQ(f.wnd.GetItem(5).rc.top, m);
  EXPECT_EQ(f.wnd.GetItem(11).rc.left, 260);
  EXPECT_EQ(r4.bottom, 520 - m);
  EXPECT_EQ(r4.left, 3 * m);
  EXPECT_EQ(f.wnd.GetItem(3).rc.bottom, r4.top);
  EXPECT_EQ(f.wnd.GetItem(15).rc.bottom, f.wnd.GetItem(2).rc.top);
  EXPECT_EQ(f.wnd.GetItem(8).rc.bottom, f.wnd.GetItem(15).rc.top - (r4.bottom - r4.top));
  EXPECT_EQ(f.wnd.GetItem(21).rc.right, 520 - m);
  EXPECT_EQ(f.wnd.GetItem(16).rc.top, f.wnd.GetItem(15).rc.top);
  for (int item : {6, 7, 18, 10, 0})
    EXPECT_EQ(f.wnd.GetItem(item).rc.left, m) << item;
}

TEST(PositionWnd, LongTextsOfTheRightColumnEndAtTheMargin) {
  PositionFixture f(260);
  const std::wstring longText(200, L'W');
  f.doc->m_info.m_pairs[CDataSetInfo::kPhysFilter].second = longText;
  f.doc->m_info.m_pairs[CDataSetInfo::kVoltage].second = longText;
  f.doc->m_info.m_pairs[CDataSetInfo::kRotationHistory].second = longText;
  f.doc->m_info.m_pairs[CDataSetInfo::kAcquisitionMode].second = longText;
  f.wnd.LoadInfo(*f.doc);
  f.wnd.LayoutTexts(260, 260);
  f.wnd.Invalidate(TRUE);
  slicewnd_test::SliceWindows::Settle();
  const int m = f.wnd.GetItem(5).rc.left;
  EXPECT_EQ(f.wnd.GetItem(11).rc.right, 260 - m);  // right column: limited
  EXPECT_EQ(f.wnd.GetItem(10).rc.right, 260 - m);  // item 10 of the left column too
  EXPECT_GT(f.wnd.GetItem(5).rc.right, 260);       // the other left-column texts are not
  // The right column's text ends in an ellipsis at the margin: nothing green right of it (the
  // left-column text on the same line is short).
  const QImage screen = f.Screen();
  const RECT& r = f.wnd.GetItem(17).rc;
  EXPECT_EQ(r.right, 260 - m);
  int lastGreen = -1;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (IsTextGreen(screen.pixel(x, y))) lastGreen = std::max(lastGreen, x);
  EXPECT_GT(lastGreen, 260 - m - 12);
  EXPECT_LT(lastGreen, 260 - m);
}

TEST(PositionWnd, FieldOfViewTextsAreNeverDrawn) {
  PositionFixture f(300);
  EXPECT_EQ(f.wnd.GetItem(19).text, L"Z FOVZ");
  EXPECT_EQ(f.wnd.GetItem(22).text, L"FOV Size");
  EXPECT_GT(GreenPixels(f.Screen()), 200);  // the other texts are drawn in green
  const QImage screen = f.Screen(), rendering = f.wnd.GetSliceBitmap(0);
  ASSERT_EQ(rendering.size(), QSize(300, 300));
  // Other field-of-view texts, with the layout unchanged: neither the screen nor the rendering
  // changes.
  f.doc->m_info.m_pairs[CDataSetInfo::kSizeZ].second = L"QQQQ";
  f.doc->m_info.m_pairs[CDataSetInfo::kSizeX].second = L"MMMM";
  f.wnd.LoadInfo(*f.doc);
  f.wnd.LayoutTexts(300, 300);
  f.wnd.Invalidate(TRUE);
  slicewnd_test::SliceWindows::Settle();
  EXPECT_EQ(f.Screen(), screen);
  EXPECT_EQ(f.wnd.GetSliceBitmap(0), rendering);
  // A drawn item does change both.
  f.wnd.UpdateData(CPositionWnd::kKindZoom, 333.0);
  slicewnd_test::SliceWindows::Settle();
  EXPECT_EQ(f.wnd.GetItem(8).text, L"Zoom: 333.00%");
  EXPECT_NE(f.Screen(), screen);
  EXPECT_NE(f.wnd.GetSliceBitmap(0), rendering);
}

TEST(PositionWnd, RenderingAndUpdates) {
  PositionFixture f(260);
  EXPECT_TRUE(f.wnd.GetSliceBitmap(-1).isNull());
  EXPECT_TRUE(f.wnd.GetSliceBitmap(4).isNull());
  const QImage rendering = f.wnd.GetSliceBitmap(2);
  ASSERT_EQ(rendering.size(), QSize(300, 300));
  EXPECT_GT(GreenPixels(rendering), 200);
  // Laid out for the client again afterwards.
  EXPECT_EQ(f.wnd.GetLogFont().lfHeight, -10);
  EXPECT_EQ(f.wnd.GetAnnotationCount(0), 0);

  // The registered message: value x 10000 and the kind; unknown kinds change nothing.
  f.wnd.SendMessage(RegisterWindowMessageW(pellar::kUpdateDataText), static_cast<WPARAM>(-125000), 2);
  EXPECT_EQ(f.wnd.GetItem(2).text, L"Z -12.500 mm");
  f.wnd.SendMessage(RegisterWindowMessageW(pellar::kUpdateDataText), 95000, 4);
  EXPECT_EQ(f.wnd.GetItem(4).text, L"X  +9.500 mm");
  const auto before = f.wnd.GetItem(3).text;
  f.wnd.UpdateData(5, 1.0);
  EXPECT_EQ(f.wnd.GetItem(3).text, before);
  // The rectangle follows the new text's width.
  const RECT r = f.wnd.GetItem(4).rc;
  f.wnd.UpdateData(CPositionWnd::kKindX, 100.5);
  EXPECT_EQ(f.wnd.GetItem(4).rc.left, r.left);
  EXPECT_GT(f.wnd.GetItem(4).rc.right, r.right);
}

TEST(PositionWnd, PressSelectsAndDragCarriesTheThreeViewPicture) {
  PositionFixture f(260);
  QTest::mousePress(f.wnd.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  slicewnd_test::SliceWindows::Settle();
  const auto selects = f.parent.Of(slicewnd_test::IDs().selectWindow);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].wParam, 3u);
  EXPECT_EQ(selects[0].lParam, 1);

  // No picture from the parent: nothing is written or dragged.
  f.wnd.OnMouseMove(MK_LBUTTON, CPoint(101, 101));
  EXPECT_EQ(f.parent.requests, 1);
  EXPECT_EQ(f.wnd.GetThreeViewSource(), nullptr);
  EXPECT_TRUE(f.wnd.dragged.empty());

  f.parent.picture = QImage(100, 70, QImage::Format_RGB32);
  f.parent.picture.fill(qRgb(10, 200, 30));
  f.wnd.OnMouseMove(MK_LBUTTON, CPoint(102, 102));
  ASSERT_NE(f.wnd.GetThreeViewSource(), nullptr);
  ASSERT_EQ(f.wnd.GetThreeViewSource()->GetDropFileList().GetPaths().size(), 1u);
  const fs::path first = f.wnd.GetThreeViewSource()->GetDropFileList().GetPaths()[0];
  EXPECT_EQ(first.filename(), "~Pellar_3VIEW.bmp");
  const QImage written(QString::fromStdString(first.string()));
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), f.parent.picture);
  ASSERT_EQ(f.wnd.dragged.size(), 1u);
  EXPECT_EQ(CPositionWnd::DragThumbnailSize(100, 70).cx, 64);  // narrower than 128: 64 wide
  EXPECT_EQ(CPositionWnd::DragThumbnailSize(100, 70).cy, 44);
  EXPECT_EQ(CPositionWnd::DragThumbnailSize(500, 300).cx, 250);
  EXPECT_EQ(CPositionWnd::DragThumbnailSize(500, 300).cy, 150);

  // A second drag writes into a folder of its own; the first source, its file and folder go.
  f.wnd.OnMouseMove(MK_LBUTTON, CPoint(103, 103));
  const fs::path second = f.wnd.GetThreeViewSource()->GetDropFileList().GetPaths()[0];
  EXPECT_NE(second.parent_path(), first.parent_path());
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(first.parent_path()));  // with the folder made for it
  // Moves without the button or with Alt do not drag.
  f.wnd.OnMouseMove(0, CPoint(104, 104));
  EXPECT_EQ(f.wnd.dragged.size(), 2u);
}
