// The object commands' dialogs: the font dialog offscreen with the LOGFONT it starts from and
// returns, and the nerve canal's dialog and diameter as the program hands them in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDialog>
#include <QTimer>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/app/ObjectCommandDialogs.h"
#include "viewer/model/LogFontRecord.h"

namespace {

// Drives CObjectCommandDialogs and the LOGFONTW conversion behind its font dialog. The font test
// queues a zero-delay timer before the blocking ChooseFont call, so the lambda runs inside the
// dialog's own event loop and plays the user. The diameter test needs no window: lambdas handed to
// the object answer in place of a dialog. Each LOGFONTW starts with an escapement and a character
// set that the dialog cannot choose, so a record rebuilt from scratch would show.
LOGFONTW MakeLogFont(const wchar_t* face, LONG height) {
  LOGFONTW logFont;
  SetLogFontFaceName(logFont, face);
  logFont.lfHeight = height;
  logFont.lfEscapement = 450;
  logFont.lfCharSet = 128;
  return logFont;
}

TEST(ObjectCommandDialogs, FontDialogStartsFromTheLogFontAndReturnsTheChoice) {
  orvtest::QtApplication<QApplication>();
  CObjectCommandDialogs dialogs;
  LOGFONTW logFont = MakeLogFont(L"Liberation Sans", -16);
  QFont seen;
  // Queued first because ChooseFont returns only once the dialog has closed; the starting font is
  // copied out while the dialog still exists.
  QTimer::singleShot(0, [&seen] {
    auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    seen = pDialog->currentFont();
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(18);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    pDialog->setCurrentFont(chosen);
    pDialog->accept();
  });
  ASSERT_TRUE(dialogs.ChooseFont(logFont, 0x101, 0x336699));
  EXPECT_EQ(seen.pointSizeF(), 12.0) << "16 pixels at 96 dpi";
  EXPECT_EQ(GetLogFontFaceName(logFont), L"Liberation Serif");
  // 18 points at 96 dpi are 18 * 96 / 72 = 24 pixels, negative because LOGFONT gives character
  // height that way.
  EXPECT_EQ(logFont.lfHeight, -24);
  EXPECT_EQ(logFont.lfWeight, 700);
  EXPECT_EQ(logFont.lfItalic, 1);
  EXPECT_EQ(logFont.lfUnderline, 1);
  EXPECT_EQ(logFont.lfStrikeOut, 0);
  EXPECT_EQ(logFont.lfEscapement, 450) << "what the dialog does not choose stays";
  EXPECT_EQ(logFont.lfCharSet, 128);

  // Cancel leaves the font alone.
  const LOGFONTW before = logFont;
  QTimer::singleShot(0, [] {
    if (QWidget* pDialog = QApplication::activeModalWidget()) static_cast<QDialog*>(pDialog)->reject();
  });
  EXPECT_FALSE(dialogs.ChooseFont(logFont, 0x101, 0));
  EXPECT_EQ(GetLogFontFaceName(logFont), GetLogFontFaceName(before));
  EXPECT_EQ(logFont.lfHeight, before.lfHeight);
}

TEST(ObjectCommandDialogs, FaceNamesAreCutToTheRecordsLength) {
  orvtest::QtApplication<QApplication>();
  LOGFONTW logFont = MakeLogFont(L"Old", 0);
  QFont font(QString(40, QLatin1Char('F')));
  font.setPointSize(9);
  UpdateLogFontFromDialogFont(font, logFont);
  // lfFaceName has 32 characters including the terminating null, so 31 of the 40 remain.
  EXPECT_EQ(GetLogFontFaceName(logFont), std::wstring(31, L'F'));
  EXPECT_EQ(logFont.lfHeight, -12);
}

TEST(ObjectCommandDialogs, TubeDiameterComesFromTheProgramOrIsCancelled) {
  CObjectCommandDialogs dialogs;
  double d = 4.0;
  EXPECT_FALSE(dialogs.EditTubeDiameter(d, 0.2, 50.0)) << "no dialog handed in";
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(dialogs.GetDefaultTubeDiameter(), 3.0);
  double seenMin = 0, seenMax = 0;
  // The diameter goes by reference, so doubling 4.0 here must reach the caller's d as 8.0, with
  // both limits passed through unchanged.
  dialogs.SetTubeDiameterDialog([&](double& diameter, double min, double max, CWnd*) {
    seenMin = min;
    seenMax = max;
    diameter *= 2;
    return true;
  });
  dialogs.SetTubeDiameterDefault([] { return 2.25; });
  EXPECT_TRUE(dialogs.EditTubeDiameter(d, 0.2, 50.0));
  EXPECT_EQ(d, 8.0);
  EXPECT_EQ(seenMin, 0.2);
  EXPECT_EQ(seenMax, 50.0);
  EXPECT_EQ(dialogs.GetDefaultTubeDiameter(), 2.25);
}

}  // namespace
