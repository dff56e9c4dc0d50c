// The splash window: its shape from the transparent colour, its text, its timer and its clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <cstdlib>

#include "packageviewer/windows/SplashScreenEx.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using pellar::CSplashScreenEx;

namespace {

// A splash with a 6 x 3 picture written to a file: magenta everywhere except the given pixels.
QPointer<QWidget> MakeSplash(CSplashScreenEx*& pSplash, const std::vector<QPoint>& opaque, short red, DWORD style,
                             DWORD timeout = 0) {
  QImage image(6, 3, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 255));
  for (const QPoint& p : opaque) image.setPixel(p, qRgb(10, 20, 30));
  const std::string path = orvtest::MakeTempDir("splash").string() + "/s.bmp";
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  pSplash = new CSplashScreenEx;
  EXPECT_TRUE(pSplash->Create(nullptr, L"Loading", timeout, style));
  EXPECT_TRUE(pSplash->SetBitmap(plat::FromUtf8(path), red, 0, 255));
  return QPointer<QWidget>(pSplash->GetWidget());
}

}  // namespace

TEST(SplashScreenEx, ShapesTheWindowByTheTransparentColour) {
  orvtest::QtApp();
  CSplashScreenEx* pSplash = nullptr;
  // A run that ends at the right edge, a single pixel, and a row without any.
  MakeSplash(pSplash, {{3, 0}, {4, 0}, {5, 0}, {1, 2}}, 255, CSplashScreenEx::CSS_SHADOW);
  EXPECT_TRUE(pSplash->HasShape());
  const QRegion expected = QRegion(3, 0, 3, 1) + QRegion(1, 2, 1, 1);
  EXPECT_EQ(pSplash->GetRegion(), expected);
  EXPECT_EQ(pSplash->GetWidget()->mask(), expected);
  pSplash->Hide();  // deletes it

  MakeSplash(pSplash, {}, 255, CSplashScreenEx::CSS_SHADOW);
  EXPECT_TRUE(pSplash->GetRegion().isEmpty());  // nothing left to show
  pSplash->Hide();

  MakeSplash(pSplash, {{0, 0}}, -1, CSplashScreenEx::CSS_SHADOW);
  EXPECT_FALSE(pSplash->HasShape());  // -1: a rectangle
  EXPECT_TRUE(pSplash->GetWidget()->mask().isEmpty());
  pSplash->Hide();
}

TEST(SplashScreenEx, ShowsItsTextAndGoesByTimerOrClick) {
  orvtest::QtApp();
  CSplashScreenEx* pSplash = nullptr;
  QPointer<QWidget> widget = MakeSplash(pSplash, {}, -1, CSplashScreenEx::CSS_SHADOW | CSplashScreenEx::CSS_HIDEONCLICK);
  pSplash->Show();
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->size(), QSize(6, 3));
  pSplash->SetText(L"Extracting: SLZ+000.BMP");
  EXPECT_EQ(pSplash->GetText(), L"Extracting: SLZ+000.BMP");
  QTest::qWait(50);
  EXPECT_FALSE(widget.isNull());  // time-out 0: it stays
  QTest::mouseClick(widget, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(widget.isNull(), 2000);  // a click destroys it (and the object)

  widget = MakeSplash(pSplash, {}, -1, CSplashScreenEx::CSS_SHADOW, 30);
  pSplash->Show();
  QTRY_VERIFY_WITH_TIMEOUT(widget.isNull(), 2000);  // the timer
}

TEST(SplashScreenEx, ASecondSplashWithoutTheShadowBitIsNotMade) {
  orvtest::QtApp();
  CSplashScreenEx* pFirst = new CSplashScreenEx;
  ASSERT_TRUE(pFirst->Create(nullptr, nullptr, 0, CSplashScreenEx::CSS_SHADOW));
  CSplashScreenEx second;
  EXPECT_FALSE(second.Create(nullptr, nullptr, 0, CSplashScreenEx::CSS_CENTERSCREEN));
  EXPECT_EQ(second.GetWidget(), nullptr);
  pFirst->Hide();
}

TEST(SplashScreenEx, TheLoadingPictureLosesItsMagentaCorners) {
  orvtest::QtApp();
  auto* pSplash = new CSplashScreenEx;
  ASSERT_TRUE(pSplash->Create(nullptr, L"Loading slice images...", 0, 15));
  ASSERT_TRUE(pSplash->SetBitmap(165, 255, 0, 255));
  EXPECT_FALSE(pSplash->SetBitmap(1, 255, 0, 255));  // no such resource: the resource form drops the picture
  ASSERT_TRUE(pSplash->SetBitmap(165, 255, 0, 255));
  const QRect bounds = pSplash->GetRegion().boundingRect();
  EXPECT_EQ(bounds, QRect(0, 0, 420, 250));
  EXPECT_FALSE(pSplash->GetRegion().contains(QPoint(0, 0)));  // a rounded corner
  EXPECT_TRUE(pSplash->GetRegion().contains(QPoint(210, 125)));
  pSplash->SetTextRect(RECT{157, 250 - 44, 420, 250});
  pSplash->SetTextFont(L"Tahoma", 100, CSplashScreenEx::CSS_TEXT_BOLD);
  pSplash->SetTextColor(RGB(96, 96, 96));
  pSplash->SetTextFormat(CSplashScreenEx::DT_SINGLELINE | CSplashScreenEx::DT_VCENTER);
  pSplash->Show();
  pSplash->SetText(L"Extracting: SLZ+000.BMP");
  if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
    pSplash->GetWidget()->grab().save(QString::fromUtf8(dir) + QStringLiteral("/pellar_splash.png"));
  pSplash->Hide();
}
