/*
 * Checks the gallery's geometry, scrolling, clicking and selection, and the colours a colour popup
 * reports. The list tests build their items with MakeDataSetItems and their widget with
 * MakeListGallery, which turns a row limit into a control size; the gallery works its columns,
 * visible rows and scroll bar back out of that size. Items and gallery are separate objects, so a
 * change to the items has to show in a gallery already built.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// A one-column list gallery the way the frame sizes its data-set list: rows = min(items, max),
// height = rows x item height + 2.
std::unique_ptr<CXTPControlGallery> MakeListGallery(std::shared_ptr<CXTPControlGalleryItems> items, int maxRows) {
  const CSize size = items->GetItemSize();
  // At least one row, so an empty list keeps some height; 20 items with a limit of 15 give 15 rows
  // and 272 pixels.
  const int rows = std::max(1, std::min(items->GetItemCount(), maxRows));
  auto gallery = std::make_unique<CXTPControlGallery>(items, items->GetID());
  gallery->SetControlSize(CSize(size.cx, rows * size.cy + 2));
  return gallery;
}

std::shared_ptr<CXTPControlGalleryItems> MakeDataSetItems(int count) {
  auto items = std::make_shared<CXTPControlGalleryItems>(33618);
  items->SetItemSize(CSize(120, 18));
  for (int i = 0; i < count; ++i) {
    CXTPControlGalleryItem* item = items->AddItem(static_cast<UINT>(i), L"entry " + std::to_wstring(i));
    // The payload lets a click be traced to its item: index 2 carries status-2.
    item->SetPayload(std::wstring(L"status-") + std::to_wstring(i));
  }
  return items;
}

TEST(Gallery, RowsUpToTheLimitThenAScrollBar) {
  uikittest::App();
  struct Case {
    int items, maxRows, rows;
    bool bar;
  };
  // 15 of 15 still fits and 16 is the first count to need the bar; 2 items in one row test the
  // smallest view.
  for (const Case& c : {Case{3, 15, 3, false}, Case{15, 15, 15, false}, Case{16, 15, 15, true},
                        Case{20, 15, 15, true}, Case{2, 1, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.items) + " items, at most " + std::to_string(c.maxRows));
    auto gallery = MakeListGallery(MakeDataSetItems(c.items), c.maxRows);
    gallery->show();
    EXPECT_EQ(gallery->GetColumns(), 1);
    EXPECT_EQ(gallery->GetVisibleRows(), c.rows);
    EXPECT_EQ(gallery->IsScrollBarVisible(), c.bar);
    EXPECT_EQ(gallery->GetScrollBar()->isVisible(), c.bar);
    // The bar sits beside the rows; without it the widget is exactly the grid plus its border.
    const int barWidth = c.bar ? gallery->GetScrollBar()->width() : 0;
    EXPECT_EQ(gallery->width(), 120 + 2 + barWidth);
    // The control size already has 2 pixels beyond the rows and the border adds 2 more: 3 rows
    // give 58.
    EXPECT_EQ(gallery->height(), c.rows * 18 + 4);
    if (c.bar) {
      // The bar counts rows, not pixels: 16 items in 15 rows leave a maximum of 1.
      EXPECT_EQ(gallery->GetScrollBar()->maximum(), c.items - c.rows);
      EXPECT_GT(gallery->GetScrollBar()->x(), 120);
    }
  }
}

TEST(Gallery, GrowingItemsBringTheBarAndClicksFollowTheScrolling) {
  uikittest::App();
  auto items = MakeDataSetItems(4);
  auto gallery = MakeListGallery(items, 4);
  gallery->show();
  EXPECT_FALSE(gallery->IsScrollBarVisible());
  items->AddItem(99, std::wstring(L"late"));
  EXPECT_TRUE(gallery->IsScrollBarVisible());
  EXPECT_TRUE(gallery->GetScrollBar()->isVisible());

  std::wstring clicked;
  gallery->SetClickHandler([&](CXTPControlGallery* g, CXTPControlGalleryItem* item) {
    EXPECT_EQ(g, gallery.get());
    clicked = std::any_cast<std::wstring>(item->GetPayload());
  });
  // y is 24: 1 of border, 18 for the first row and 5 into the second.
  QTest::mouseClick(gallery.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 1 + 18 + 5));
  EXPECT_EQ(clicked, L"status-1");
  gallery->GetScrollBar()->setValue(1);  // one row down: the second visible row is item 2
  QTest::mouseClick(gallery.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 1 + 18 + 5));
  EXPECT_EQ(clicked, L"status-2");
  ASSERT_NE(gallery->GetClickedItem(), nullptr);
  EXPECT_EQ(gallery->GetClickedItem()->GetIndex(), 2);
  // The four visible rows end at y 73, and this point is at 75.
  EXPECT_EQ(gallery->HitTest(QPoint(10, 1 + 4 * 18 + 2)), -1);  // below the last visible row

  // Emptying the list also clears the remembered click, which would otherwise point at an item
  // that is gone.
  items->RemoveAll();
  EXPECT_EQ(gallery->GetClickedItem(), nullptr);
  EXPECT_FALSE(gallery->IsScrollBarVisible());
}

TEST(Gallery, GridShapeFromControlSize) {
  uikittest::App();
  auto items = std::make_shared<CXTPControlGalleryItems>(2000);
  items->SetItemSize(CSize(48, 48));
  for (UINT id : {33274u, 522u, 33275u, 33276u, 595u, 33237u, 33242u, 594u}) items->AddItem(id, std::wstring(L"x"));
  CXTPControlGallery gallery(items, 2000);
  // 96 by 192 pixels hold 2 by 4 cells of 48, just enough for the eight items, so no bar appears.
  gallery.SetControlSize(CSize(48 * 2, 48 * 4));
  EXPECT_EQ(gallery.GetColumns(), 2);
  EXPECT_EQ(gallery.GetVisibleRows(), 4);
  EXPECT_FALSE(gallery.IsScrollBarVisible());
  // Items run along the rows: the fourth item is the second of the second row.
  EXPECT_EQ(gallery.HitTest(QPoint(1 + 48 + 10, 1 + 48 + 10)), 3);
  EXPECT_EQ(items->GetItem(3)->GetID(), 33276u);
  EXPECT_EQ(items->FindItem(594)->GetIndex(), 7);
  EXPECT_EQ(items->FindItem(1), nullptr);
}

TEST(Gallery, SelectedItemIsFramedUntilTheItemsAreRefilled) {
  uikittest::App();
  auto items = MakeDataSetItems(3);
  auto gallery = MakeListGallery(items, 3);
  // The gallery is never shown here, so it needs its size set before grab draws it.
  gallery->resize(gallery->sizeHint());
  const QColor highlight = gallery->palette().color(QPalette::Highlight);
  const auto framed = [&](int index) {
    const QImage image = gallery->grab().toImage();
    const QRect r = gallery->GetItemRect(index);
    return image.pixelColor(r.left() + 1, r.center().y()) == highlight;
  };
  EXPECT_EQ(items->GetSelectedItem(), -1);
  EXPECT_FALSE(framed(1));
  struct Case {
    int select, expected;
  };
  // Valid indexes are 0 to 2; 3 and -5 clear the selection. The last case leaves item 0 selected,
  // so RemoveAll has something to clear.
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, -1}, Case{-5, -1}, Case{0, 0}}) {
    items->SetSelectedItem(c.select);
    EXPECT_EQ(items->GetSelectedItem(), c.expected) << c.select;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(framed(i), i == c.expected) << c.select << " item " << i;
  }
  items->RemoveAll();
  EXPECT_EQ(items->GetSelectedItem(), -1);
}

TEST(ColorPopup, SwatchAndMoreColorsReportTheCommandAndColour) {
  uikittest::App();
  CXTPColorPopup popup(198, 33040, 26000, L"Selection Color", 198);
  EXPECT_EQ(popup.title(), QStringLiteral("Selection Color"));
  EXPECT_TRUE(popup.isTearOffEnabled());
  std::vector<std::pair<UINT, COLORREF>> picks;
  popup.SetColorHandler([&](UINT id, COLORREF c) { picks.emplace_back(id, c); });

  const COLORREF red = RGB(255, 0, 0);
  const auto& colors = CXTPColorPopup::StandardColors();
  const size_t redIndex = static_cast<size_t>(std::find(colors.begin(), colors.end(), red) - colors.begin());
  ASSERT_LT(redIndex, colors.size());
  // Setting the colour from code marks its swatch but does not call the handler.
  popup.SetColor(red);
  EXPECT_TRUE(popup.GetSwatch(redIndex)->isChecked());
  EXPECT_TRUE(picks.empty());

  QTest::mouseClick(popup.GetSwatch(0), Qt::LeftButton);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], std::make_pair(198u, colors[0]));
  EXPECT_FALSE(popup.GetSwatch(redIndex)->isChecked());

  // "More Colors...": the dialog starts at the current colour; cancelling picks nothing.
  std::optional<COLORREF> answer;
  // No value RGB makes has its top byte set, so this shows whether the dialog was asked at all.
  COLORREF shownFirst = 0xFFFFFFFF;
  // An empty answer means cancel; the lambda reads answer when called, so the assignment below
  // changes the second round.
  popup.SetMoreColorsDialog([&](COLORREF current) {
    shownFirst = current;
    return answer;
  });
  QTest::mouseClick(popup.GetMoreColorsButton(), Qt::LeftButton);
  EXPECT_EQ(shownFirst, colors[0]);
  EXPECT_EQ(picks.size(), 1u);
  answer = RGB(1, 2, 3);
  QTest::mouseClick(popup.GetMoreColorsButton(), Qt::LeftButton);
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[1], std::make_pair(198u, RGB(1, 2, 3)));
  EXPECT_EQ(popup.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(popup.GetMoreColorsButton()->property("controlId").toUInt(), 26000u);
}

}  // namespace
