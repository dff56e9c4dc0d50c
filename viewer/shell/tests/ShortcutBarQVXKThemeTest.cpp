#include "viewer/shell/ShortcutBarQVXKTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/shell/ThemeResources.h"

namespace fs = std::filesystem;

namespace {

const QColor kSentinel(1, 2, 3);

// A bar with two categories (A selected, B not) painted by the theme.
class QvxkThemeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    theme = new CShortcutBarQVXKTheme;
    ASSERT_TRUE(bar.Create(nullptr, RECT{0, 0, 200, 300}, 100));
    bar.SetCustomTheme(theme);
    ASSERT_TRUE(a.Create(&bar, RECT{0, 0, 10, 10}, 1));
    ASSERT_TRUE(b.Create(&bar, RECT{0, 0, 10, 10}, 2));
    itemA = bar.AddItem(266, &a);
    itemB = bar.AddItem(431, &b);
    bar.GetWidget()->show();
  }
  // The item drawn alone on a sentinel background: {fill at the centre-left, frame at the top-left}.
  std::pair<QRgb, QRgb> Probe(CXTPShortcutBarItem* item) {
    QImage img(200, 300, QImage::Format_RGB32);
    img.fill(kSentinel);
    {
      QPainter painter(&img);
      theme->DrawShortcutItem(painter, item);
    }
    const QRect rc = item->GetItemRect();
    return {img.pixel(rc.left() + 3, rc.center().y()), img.pixel(rc.left(), rc.top())};
  }
  QPoint At(CXTPShortcutBarItem* item) const { return item->GetItemRect().center(); }

  CXTPShortcutBar bar;
  CShortcutBarQVXKTheme* theme = nullptr;
  CWnd a, b;
  CXTPShortcutBarItem* itemA = nullptr;
  CXTPShortcutBarItem* itemB = nullptr;
};

TEST_F(QvxkThemeFixture, ShortcutItemStatesByProbedColours) {
  const auto c = [](int index) { return GetXtremeColor(index).rgb(); };
  const std::pair<QRgb, QRgb> hotFill{c(33), c(50)}, selectedFill{c(36), c(50)}, lightFill{c(31), c(32)},
      nothing{kSentinel.rgb(), kSentinel.rgb()};
  ASSERT_EQ(bar.GetSelectedItem(), itemA);
  // Nobody hot or pressed.
  EXPECT_EQ(Probe(itemA), selectedFill);
  EXPECT_EQ(Probe(itemB), nothing);
  // Hot, no button pressed.
  QTest::mouseMove(bar.GetWidget(), At(itemA));
  EXPECT_EQ(Probe(itemA), hotFill);
  QTest::mouseMove(bar.GetWidget(), At(itemB));
  EXPECT_EQ(Probe(itemB), lightFill);
  EXPECT_EQ(Probe(itemA), selectedFill);
  // B pressed and hot; A hot while another is pressed cannot be shown at once, so then A.
  QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, At(itemB));
  EXPECT_EQ(Probe(itemB), hotFill);
  QTest::mouseMove(bar.GetWidget(), At(itemA));  // B pressed, not hot; A hot while B is pressed
  EXPECT_EQ(Probe(itemB), lightFill);
  EXPECT_EQ(Probe(itemA), selectedFill);
  QTest::mouseMove(bar.GetWidget(), QPoint(5, 5));
  QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(bar.GetSelectedItem(), itemA);
  // A pressed and hot; B hot while A is pressed draws nothing.
  QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, At(itemA));
  EXPECT_EQ(Probe(itemA), hotFill);
  QTest::mouseMove(bar.GetWidget(), At(itemB));
  EXPECT_EQ(Probe(itemB), nothing);
  EXPECT_EQ(Probe(itemA), selectedFill);
  QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, At(itemB));
}

TEST_F(QvxkThemeFixture, BarFillFrameAndGripper) {
  QImage img = bar.GetWidget()->grab().toImage();
  EXPECT_EQ(img.pixel(0, 0), GetXtremeColor(COLOR_BTNSHADOW).rgb());
  EXPECT_EQ(img.pixel(199, 299), GetXtremeColor(COLOR_BTNHIGHLIGHT).rgb());
  // With the gripper, the selected window ends above it; without, it reaches the buttons.
  const int withGripper = a.GetWidget()->geometry().bottom();
  theme->m_bNoGripper = true;
  bar.RecalcLayout();
  EXPECT_EQ(a.GetWidget()->geometry().bottom() + 1, itemA->GetItemRect().top());
  EXPECT_LT(withGripper + 1, itemA->GetItemRect().top());
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  EXPECT_EQ(theme->DrawGripper(painter, &bar, QRect(), true), -bar.GetItemSize());
}

TEST_F(QvxkThemeFixture, FadedHotAndShadowImagesByState) {
  CXTPShortcutBarIcon icon;
  icon.normal = QImage(4, 4, QImage::Format_ARGB32);
  icon.normal.fill(QColor(0, 0, 200));
  icon.hot = QImage(4, 4, QImage::Format_ARGB32);
  icon.hot.fill(QColor(200, 0, 0));
  icon.shadow = QImage(4, 4, QImage::Format_ARGB32);
  icon.shadow.fill(QColor(50, 50, 50));
  icon.disabled = QImage(4, 4, QImage::Format_ARGB32);
  icon.disabled.fill(QColor(128, 128, 128));
  auto draw = [&](bool hot, bool pressed, bool checked, bool enabled) {
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    theme->DrawImage(painter, QPoint(3, 3), QSize(4, 4), &icon, hot, pressed, checked, enabled);
    painter.end();
    return img;
  };
  EXPECT_EQ(draw(false, false, false, false).pixelColor(4, 4), QColor(128, 128, 128));
  EXPECT_EQ(draw(false, false, false, true).pixelColor(4, 4), QColor(127, 127, 227));  // faded
  EXPECT_EQ(draw(true, true, false, true).pixelColor(3, 3), QColor(200, 0, 0));
  const QImage hotOnly = draw(true, false, false, true);
  EXPECT_EQ(hotOnly.pixelColor(2, 2), QColor(200, 0, 0));  // hot image one up-left
  EXPECT_EQ(hotOnly.pixelColor(7, 7), QColor(50, 50, 50));  // shadow one down-right
  EXPECT_EQ(draw(false, false, true, true).pixelColor(4, 4), QColor(0, 0, 200));  // on state without own image
  EXPECT_EQ(draw(true, false, true, true).pixelColor(4, 4), QColor(200, 0, 0));
}

// A caption of each bitmap, drawn by the theme with the shipped theme's bitmaps, matches its
// golden image (ImageMagick's compare, small fuzz for font rasterisation).
TEST_F(QvxkThemeFixture, CaptionsWithEachBitmapMatchGoldenImages) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  ASSERT_TRUE(LoadThemeResources(fs::path(ORVELLA_THEME_DIR).parent_path().wstring(), &kMinimumThemeVersion));
  EXPECT_TRUE(theme->SetCaptionBitmaps(LoadThemeBitmap(L"Unroll"), LoadThemeBitmap(L"Rollup")));
  FreeThemeLibraries();
  CXTPShortcutBarPane pane;
  ASSERT_TRUE(pane.Create(L"Pane", &bar));
  pane.MoveWindow(CRect(0, 0, 180, 100));
  CWnd view;
  ASSERT_TRUE(view.Create(&pane, RECT{0, 0, 10, 10}, 5));
  CXTPShortcutBarPaneItem* item = pane.AddItem(L"Measurements, Annotations & Implants", &view, 20);
  const fs::path out = orvtest::MakeTempDir("captions");
  for (bool expanded : {false, true}) {
    item->SetExpanded(expanded);
    const QRect rc = item->GetCaptionRect();
    QImage img(rc.size(), QImage::Format_RGB32);
    img.fill(kSentinel);
    {
      QPainter painter(&img);
      painter.translate(-rc.topLeft());
      EXPECT_EQ(theme->DrawPaneItemCaption(painter, item, true), theme->m_nPaneItemCaptionHeight);
    }
    const std::string name = expanded ? "caption_expanded.png" : "caption_collapsed.png";
    ASSERT_TRUE(img.save(QString::fromStdString((out / name).string())));
    if (std::getenv("ORVELLA_WRITE_GOLDEN"))
      img.save(QString::fromStdString((fs::path(ORVELLA_TEST_DATA) / name).string()));
    std::string metric;
    const int rc2 = orvtest::RunCommand("compare -metric AE -fuzz 8% " +
                                            orvtest::Quote(fs::path(ORVELLA_TEST_DATA) / name) + " " +
                                            orvtest::Quote(out / name) + " null: 2>&1",
                                        &metric);
    EXPECT_NE(rc2, 2) << metric;  // 2: the images could not be compared
    EXPECT_LE(std::atof(metric.c_str()), 12.0) << name << ": " << metric << " pixels differ";
  }
  // Without both bitmaps the text starts at the margin and no bitmap is drawn.
  EXPECT_FALSE(theme->SetCaptionBitmaps(QImage(), QImage()));
}

}  // namespace
