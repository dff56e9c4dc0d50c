#include "platform/uikit/ReportControl.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTreeView>

#include "platform/testsupport/QtTestApp.h"

namespace {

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
  report.SetImageList(&images);
  report.AddColumn(L"", 20, ReportColumnKind::Icon);
  report.AddColumn(L"Shown", 40, ReportColumnKind::Check);
  report.AddColumn(L"Comment", 200);
  for (int i = 0; i < 2; ++i) {
    auto* record = report.AddRecord(new CXTPReportRecord);
    record->AddItem(new CXTPReportRecordItem)->SetIconIndex(i == 0 ? 0 : 5);  // 5: no such image
    record->AddItem(new CXTPReportRecordItem)->SetChecked(i == 1);
    record->AddItem(new CXTPReportRecordItem(i == 0 ? L"first" : L"second"));
    record->m_dwData = 100 + static_cast<std::uintptr_t>(i);
  }
  report.Populate();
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
  EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), back);
  EXPECT_GT(ReportTextPixels(shot, text), 10);
  report.GetPaintManager()->m_strNoItems.clear();
  report.RedrawControl();
  shot = report.GetTreeView()->viewport()->grab().toImage();
  EXPECT_EQ(ReportTextPixels(shot, text), 0);
}

}  // namespace
