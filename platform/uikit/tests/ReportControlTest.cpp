/*
 * Checks CXTPReportControl from three sides: records shown through the Qt model behind its tree
 * view, the painting of an empty list, and sorting. Records and their items are filled in first
 * and Populate then brings them into the view; a check toggled in the model travels back to the
 * record and on to the owner's callback. Sorting is tested first on the items' Compare, pair by
 * pair and as a total order, and then through header clicks. After a sort the record at a row must
 * still be the one the view shows there.
 */
#include "platform/uikit/ReportControl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <QTreeView>

#include "platform/testsupport/QtTestApp.h"
#include "platform/text/Text.h"

namespace {

// Counts exact matches. Blended pixels at the edges of smooth glyphs do not count, so the caller
// asks for more than 10 pixels and not for a set figure.
int ReportTextPixels(const QImage& img, QColor text) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == text;
  return n;
}

TEST(ReportControlTest, IconAndCheckColumnsShowRecordsAndTogglesReachTheRecord) {
  orvtest::QtApp();
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 1));
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  images.Add(red);
  CXTPReportControl report;
  ASSERT_TRUE(report.Create(nullptr, RECT{0, 0, 300, 200}, 9));
  // The control is given a pointer to images, which is declared before report and so is destroyed
  // after it.
  report.SetImageList(&images);
  report.AddColumn(L"", 20, ReportColumnKind::Icon);
  report.AddColumn(L"Shown", 40, ReportColumnKind::Check);
  report.AddColumn(L"Comment", 200);
  for (int i = 0; i < 2; ++i) {
    auto* record = report.AddRecord(new CXTPReportRecord);
    record->AddItem(new CXTPReportRecordItem)->SetIconIndex(i == 0 ? 0 : 5);  // 5: no such image
    record->AddItem(new CXTPReportRecordItem)->SetChecked(i == 1);
    record->AddItem(new CXTPReportRecordItem(i == 0 ? L"first" : L"second"));
    // The values 100 and 101 identify the records in the callback without comparing pointers.
    record->m_dwData = 100 + static_cast<std::uintptr_t>(i);
  }
  report.Populate();
  // The cast holds as long as the view's model is a QStandardItemModel; it gives access to the
  // cells' icons and check states.
  auto* model = static_cast<QStandardItemModel*>(report.GetTreeView()->model());
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_FALSE(model->item(0, 0)->data(Qt::DecorationRole).isNull());
  EXPECT_TRUE(model->item(1, 0)->data(Qt::DecorationRole).isNull());
  EXPECT_EQ(model->item(0, 1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(model->item(1, 1)->checkState(), Qt::Checked);
  EXPECT_EQ(model->item(1, 2)->text(), QStringLiteral("second"));
  std::vector<std::uintptr_t> toggled;
  report.m_onCheckChanged = [&](CXTPReportRecord* r, int column) {
    EXPECT_EQ(column, 1);
    toggled.push_back(r->m_dwData);
  };
  // Setting the state in the model takes the place of a user's click. The record's item must
  // change too, and exactly one report, for record 100, must arrive.
  model->item(0, 1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(report.GetRecord(0)->GetItem(1)->IsChecked());
  EXPECT_EQ(toggled, (std::vector<std::uintptr_t>{100}));
}

TEST(ReportControlTest, EmptyListShowsThePaintManagersTextInItsColours) {
  orvtest::QtApp();
  CXTPReportControl report;
  ASSERT_TRUE(report.Create(nullptr, RECT{0, 0, 300, 120}, 9));
  report.AddColumn(L"Comment", 200);
  const QColor text(0, 0, 200);
  const QColor back(250, 240, 200);
  report.GetPaintManager()->m_clrWindowText = text;
  report.GetPaintManager()->m_clrControlBack = back;
  report.Populate();
  report.GetWidget()->show();
  QImage shot = report.GetTreeView()->viewport()->grab().toImage();
  // Three pixels in from the lower right corner there is background and no text.
  EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), back);
  EXPECT_GT(ReportTextPixels(shot, text), 10);
  // The text counted above was the paint manager's default, as the test sets none. Emptied, it
  // must leave no pixel in the text colour after the redraw.
  report.GetPaintManager()->m_strNoItems.clear();
  report.RedrawControl();
  shot = report.GetTreeView()->viewport()->grab().toImage();
  EXPECT_EQ(ReportTextPixels(shot, text), 0);
}

// Items compare as the kit's users expect: numbers by value, text case-insensitively with its
// numbers by value, dates by time, check boxes unchecked first, icons by index; rows without the
// item first.
TEST(ReportControlTest, ItemsCompareNumbersAsNumbersAndDatesAsDates) {
  auto text = [](const wchar_t* s) { return std::make_unique<CXTPReportRecordItem>(s); };
  struct Case {
    const char* what;
    std::unique_ptr<CXTPReportRecordItem> lower, higher;
  };
  // The captions say the opposite of the times.
  auto date = [](int y, int m, int d, int h) {
    // The 2025 date gets the caption "02.01.26" and the 2026 date gets "01.01.26", so comparing
    // captions would turn the order round.
    return std::make_unique<CXTPReportRecordItemDateTime>(QDateTime(QDate(y, m, d), QTime(h, 0)),
                                                          y == 2025 ? L"02.01.26" : L"01.01.26");
  };
  auto check = [](bool b) {
    auto p = std::make_unique<CXTPReportRecordItem>();
    p->HasCheckbox(true);
    p->SetChecked(b);
    return p;
  };
  auto icon = [](int n) {
    auto p = std::make_unique<CXTPReportRecordItem>();
    p->SetIconIndex(n);
    return p;
  };
  Case cases[] = {
      {"numbers", text(L"9"), text(L"10")},
      {"negative and decimal", text(L"-2.5"), text(L"-2")},
      {"number items", std::make_unique<CXTPReportRecordItemNumber>(9.5), std::make_unique<CXTPReportRecordItemNumber>(10)},
      {"text with numbers", text(L"item 9"), text(L"Item 10")},
      {"case ignored", text(L"apple"), text(L"Banana")},
      {"leading zeros", text(L"a 007"), text(L"a 8")},
      {"dates, not their text", date(2025, 12, 31, 23), date(2026, 1, 2, 9)},
      {"check boxes", check(false), check(true)},
      {"icons", icon(3), icon(4)},
  };
  // Tries both directions and an item against itself, so a Compare that is right one way round but
  // not the other is caught.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.lower->Compare(c.higher.get()), 0);
    EXPECT_GT(c.higher->Compare(c.lower.get()), 0);
    EXPECT_EQ(c.lower->Compare(c.lower.get()), 0);
  }
  EXPECT_GT(CXTPReportRecordItemDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0))).Compare(
                std::make_unique<CXTPReportRecordItemDateTime>().get()),
            0)
      << "no date first";
  EXPECT_EQ(CXTPReportRecordItemNumber(0.25, "%.3f").GetCaption(), L"0.250");
}

// Captions of one column are in one total order, whatever mix of numbers and text they hold: the
// comparison is irreflexive, asymmetric and transitive over every pair and triple, and a sort
// puts whole numbers by value, then text with its numbers by value.
TEST(ReportControlTest, CaptionsOfMixedNumbersAndTextCompareInOneTotalOrder) {
  // In the order a sort must give.
  const std::vector<std::wstring> sorted = {
      L"",      L"-3",   L"0",  L"1e2x", L"1e999",   L"+2",       L"2.5",     L"007",   L"7",
      L"20",    L"1e2",  L"ABC", L"abc", L"inf",     L"item 9",   L"Item 9.5", L"item 10", L"nan",
      L"x-1",   L"x-1 "};
  std::vector<std::unique_ptr<CXTPReportRecordItem>> items;
  for (const std::wstring& caption : sorted) items.push_back(std::make_unique<CXTPReportRecordItem>(caption));
  const auto less = [](const CXTPReportRecordItem* a, const CXTPReportRecordItem* b) { return a->Compare(b) < 0; };
  const auto name = [](const CXTPReportRecordItem* p) { return "\"" + plat::ToUtf8(p->GetCaption()) + "\""; };
  for (const auto& a : items) {
    EXPECT_EQ(a->Compare(a.get()), 0) << name(a.get());
    for (const auto& b : items) {
      if (a == b) continue;
      // Exactly one of the two directions may be less, so two different captions must not compare
      // as equal.
      EXPECT_NE(less(a.get(), b.get()), less(b.get(), a.get())) << name(a.get()) << " and " << name(b.get());
      for (const auto& c : items) {
        if (less(a.get(), b.get()) && less(b.get(), c.get())) {
          EXPECT_TRUE(less(a.get(), c.get())) << name(a.get()) << " < " << name(b.get()) << " < " << name(c.get());
        }
      }
    }
  }
  std::vector<const CXTPReportRecordItem*> shuffled;
  // Steps of 7 through 20 items reach each one once, since 7 and 20 share no factor: 0, 7, 14, 1,
  // 8 and so on. A list length divisible by 7 would repeat some items and leave others out.
  for (std::size_t i = 0; i < items.size(); ++i) shuffled.push_back(items[(i * 7) % items.size()].get());
  std::sort(shuffled.begin(), shuffled.end(), less);
  std::vector<std::wstring> captions;
  for (const CXTPReportRecordItem* p : shuffled) captions.push_back(p->GetCaption());
  EXPECT_EQ(captions, sorted);
}

// Header clicks sort the rows (ascending, then descending), a column made unsortable ignores them,
// and the rows keep meaning their records.
TEST(ReportControlTest, HeaderClicksSortTheRows) {
  orvtest::QtApp();
  CXTPReportControl report;
  ASSERT_TRUE(report.Create(nullptr, RECT{0, 0, 300, 200}, 9));
  report.AddColumn(L"Size", 80);
  report.AddColumn(L"Name", 80);
  report.AddColumn(L"Fixed", 80);
  report.SetColumnSortable(2, false);
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> rows = {{L"10", L"b"}, {L"9", L"C"}, {L"100", L"a"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* record = report.AddRecord(new CXTPReportRecord);
    record->AddItem(new CXTPReportRecordItem(rows[i].first));
    record->AddItem(new CXTPReportRecordItem(rows[i].second));
    record->AddItem(new CXTPReportRecordItem(L"z"));
    // The row's original position, by which order() names the records: 0 is "10", 1 is "9" and 2
    // is "100".
    record->m_dwData = i;
  }
  report.Populate();
  report.GetWidget()->show();
  QHeaderView* pHeader = report.GetTreeView()->header();
  auto click = [&](int column) {
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {},
                      QPoint(pHeader->sectionViewportPosition(column) + 5, pHeader->height() / 2));
  };
  // Gives the records' original positions in their present order, and on the way checks that the
  // first column of each view row carries its record's caption.
  auto order = [&] {
    std::vector<std::uintptr_t> data;
    for (int row = 0; row < report.GetRecordCount(); ++row) data.push_back(report.GetRecord(row)->m_dwData);
    auto* model = report.GetTreeView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      EXPECT_EQ(model->index(row, 0).data().toString().toStdWString(), report.GetRecord(row)->GetItem(0)->GetCaption());
    return data;
  };
  using Order = std::vector<std::uintptr_t>;
  click(0);
  // By value the order is 9, 10, 100; as plain text "10" and "100" would come before "9".
  EXPECT_EQ(order(), (Order{1, 0, 2}));
  click(0);
  EXPECT_EQ(order(), (Order{2, 0, 1}));
  click(1);
  EXPECT_EQ(order(), (Order{2, 0, 1}));
  // The order a, b, C equals the one before the click, {2, 0, 1}, so the direction is checked as
  // well: a newly clicked column starts ascending again.
  EXPECT_TRUE(report.IsSortAscending());
  click(1);
  EXPECT_EQ(order(), (Order{1, 0, 2}));
  click(2);
  EXPECT_EQ(report.GetSortColumn(), 1) << "the unsortable column keeps the sort";
  EXPECT_EQ(order(), (Order{1, 0, 2}));
}

}  // namespace
