#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <cfloat>
#include <string>

#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/NumSpinCtrl.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace {

class NumEditFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    ASSERT_TRUE(host.Create(nullptr, RECT{0, 0, 200, 60}));
    ASSERT_TRUE(edit.Create(ES_AUTOHSCROLL, RECT{5, 5, 120, 25}, &host, 1397));
    host.GetWidget()->show();
    edit.SetFocus();
  }
  QLineEdit* Line() { return static_cast<QLineEdit*>(edit.GetWidget()); }
  void Type(const char* keys) {
    QTest::keyClicks(Line(), keys);
    QCoreApplication::processEvents();  // the next event-loop pass
  }
  std::wstring Text() { return edit.GetWindowText(); }

  plat::ui::MessageBoxRecorder boxes;
  ctltest::CHostWnd host;
  CNumEdit edit;
};

TEST_F(NumEditFixture, CheckValueClassifiesTexts) {
  edit.SetRange(-10, 10);
  struct Case {
    const wchar_t* text;
    int expect;
  };
  for (const Case& c : {Case{L"5", 0}, Case{L" 5 ", 0}, Case{L"5 ", 0}, Case{L"-3.5", 0}, Case{L"1e1", 0},
                        Case{L"5a", 2}, Case{L"", 2}, Case{L"1 2", 2}, Case{L".", 2}, Case{L"1,5", 2},
                        Case{L"-", 3}, Case{L"+", 3}, Case{L"--", 2}, Case{L"10.5", 1}, Case{L"-11", 1}})
    EXPECT_EQ(edit.CheckValue(c.text), c.expect) << orvtest::Narrow(c.text);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(NumEditFixture, BoundsAreComparedAsShown) {
  edit.SetDecimalPlaces(2);
  edit.SetRange(0, 99.999f);
  edit.SetShowMessages(TRUE);
  EXPECT_EQ(edit.CheckValue(L"100"), 0);  // the maximum shows as 100.00
  boxes.Expect(L"Given value is out of range.\n", MB_ICONERROR, MB_OK, IDOK);
  EXPECT_EQ(edit.CheckValue(L"100.01"), 1);
  boxes.Expect(L"Characters must be a number.\n", MB_ICONERROR, MB_OK, IDOK);
  EXPECT_EQ(edit.CheckValue(L"x"), 2);
  EXPECT_EQ(edit.CheckValue(L"-"), 3);  // no box for a lone sign
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(NumEditFixture, AutomaticPrecisionGrowsWithWhatWasShown) {
  edit.SetRange(0, 180);
  EXPECT_EQ(edit.CheckValue(L"5"), 0);  // the bounds 0 and 180 add no decimals
  ASSERT_TRUE(edit.SetValue(5));
  EXPECT_EQ(Text(), L"5");
  ASSERT_TRUE(edit.SetValue(2.5f));
  EXPECT_EQ(Text(), L"2.5");
  ASSERT_TRUE(edit.SetValue(3));
  EXPECT_EQ(Text(), L"3.0");
  EXPECT_EQ(edit.GetFormatString(1.5e-5f), L"%.5f");  // an exponent part counts as decimals

  CNumEdit wide;  // the default range shows as 3.40282E+38: nine decimals after the first check
  ASSERT_TRUE(wide.Create(ES_AUTOHSCROLL, RECT{0, 0, 100, 20}, &host, 2));
  EXPECT_EQ(wide.CheckValue(L"1"), 0);
  ASSERT_TRUE(wide.SetValue(5));
  EXPECT_EQ(wide.GetWindowText(), L"5.000000000");
}

TEST_F(NumEditFixture, SetAndGetValueKeepTheRange) {
  edit.SetDecimalPlaces(1);
  edit.SetRange(1, 30);
  ASSERT_TRUE(edit.SetValue(12.25f));
  EXPECT_EQ(Text(), L"12.2");  // printf rounding of the float 12.25
  EXPECT_FALSE(edit.SetValue(31));
  EXPECT_EQ(Text(), L"12.2");
  edit.SetWindowText(L"-");
  EXPECT_FLOAT_EQ(edit.GetValue(), 1);  // not a valid number: the minimum
  edit.SetWindowText(L" 7.5 ");
  EXPECT_FLOAT_EQ(edit.GetValue(), 7.5f);
  edit.ChangeValue(30);
  EXPECT_EQ(Text(), L"30.0");
  edit.SetDelta(0.5f);
  edit.ChangeValue(-3);
  EXPECT_EQ(Text(), L"28.5");
}

TEST_F(NumEditFixture, TypingKeepsOnlyValidTextAndDropsWhatWasTypedAhead) {
  edit.SetRange(-10, 10);
  ASSERT_TRUE(edit.SetValue(5));
  // Backspace on the only digit: the empty text is refused, 5 comes back selected.
  Line()->end(false);
  QTest::keyClick(Line(), Qt::Key_Backspace);
  EXPECT_EQ(Text(), L"5");
  EXPECT_EQ(Line()->selectedText(), QString("5"));
  QCoreApplication::processEvents();
  // A sign over the selection stays; the digit after it completes the number.
  Type("-");
  EXPECT_EQ(Text(), L"-");
  EXPECT_FLOAT_EQ(edit.GetValue(), -10);
  Type("3");
  EXPECT_EQ(Text(), L"-3");
  EXPECT_FLOAT_EQ(edit.GetValue(), -3);
  // A blank is swallowed.
  Type(" ");
  EXPECT_EQ(Text(), L"-3");
  // A letter is refused, and the characters typed ahead with it are lost as a whole.
  Line()->end(false);
  QTest::keyClicks(Line(), "a12");
  EXPECT_EQ(Text(), L"-3");
  QCoreApplication::processEvents();
  Line()->end(false);
  Type("1");
  EXPECT_EQ(Text(), L"-3");  // -31 is out of range
  Line()->selectAll();
  Type("7");
  EXPECT_EQ(Text(), L"7");
  // The Delete key is no character: it is not checked and can leave the field empty.
  Line()->selectAll();
  QTest::keyClick(Line(), Qt::Key_Delete);
  EXPECT_EQ(Text(), L"");
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(NumEditFixture, RefusedTypingShowsTheMessageWhenAsked) {
  edit.SetDecimalPlaces(0);
  edit.SetRange(0, 50);
  edit.SetShowMessages(TRUE);
  ASSERT_TRUE(edit.SetValue(5));
  Line()->end(false);
  // One box, for the refused 59; reading the valid 5 before it shows none.
  boxes.Expect(L"Given value is out of range.\n", MB_ICONERROR, MB_OK, IDOK);
  Type("9");
  EXPECT_EQ(Text(), L"5");
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(boxes.Failures().empty());
}

TEST_F(NumEditFixture, NumbersUseThePointUnderACommaLocale) {
  orvtest::ProcessLocale locale(orvtest::kCommaLocale);
  ORVTEST_REQUIRE_REFERENCE(locale.Active(), orvtest::kCommaLocale);
  edit.SetDecimalPlaces(2);
  edit.SetRange(0, 10);
  ASSERT_TRUE(edit.SetValue(2.5f));
  EXPECT_EQ(Text(), L"2.50");
  EXPECT_EQ(edit.CheckValue(L"1,5"), 2);
  edit.SetWindowText(L"1.25");
  EXPECT_FLOAT_EQ(edit.GetValue(), 1.25f);
}

class NumSpinFixture : public NumEditFixture {
 protected:
  void SetUp() override {
    NumEditFixture::SetUp();
    ASSERT_TRUE(spin.Create(0, RECT{125, 5, 141, 25}, &host, 1315));
  }
  CNumSpinCtrl spin;
};

TEST_F(NumSpinFixture, StepsMoveTheBuddyInsideItsRange) {
  spin.SetRange(1, 30);  // no buddy yet: only the spin's own range
  EXPECT_FLOAT_EQ(spin.GetPos(), 0);
  EXPECT_FLOAT_EQ(spin.GetDelta(), 0);
  spin.SetBuddy(&edit);
  EXPECT_EQ(Text(), L"0");  // 0 lies in the edit's default range
  edit.SetDecimalPlaces(0);
  edit.SetRange(1, 30);
  spin.SetPos(29);
  EXPECT_EQ(Text(), L"29");
  spin.Step(+1);
  EXPECT_EQ(Text(), L"30");
  spin.Step(+1);
  EXPECT_EQ(Text(), L"30");  // at the maximum it stays
  spin.Step(-1);
  EXPECT_EQ(Text(), L"29");
  // Near the top of its own range the spin's position starts again from 500.
  spin.SetPos32(999);
  spin.Step(+1);
  EXPECT_EQ(spin.GetPos32(), 501);
  EXPECT_EQ(Text(), L"30");
  spin.Step(-1);
  edit.SetWindowText(L"abc");
  spin.Step(+1);
  EXPECT_EQ(Text(), L"2");  // invalid text starts from the minimum
  // The arrow buttons step as well.
  QTest::mouseClick(spin.GetUpButton(), Qt::LeftButton);
  EXPECT_EQ(Text(), L"3");
  float lo = 0, hi = 0;
  spin.GetRange(lo, hi);
  EXPECT_FLOAT_EQ(lo, 1);
  EXPECT_FLOAT_EQ(hi, 30);
}

TEST_F(NumSpinFixture, BuddyWhoseRangeExcludesZeroKeepsItsText) {
  edit.SetRange(5, 10);
  edit.SetWindowText(L"7");
  spin.SetBuddy(&edit);
  EXPECT_EQ(Text(), L"7");
  // A buddy that is no numeric edit: every value operation does nothing.
  CEdit plain;
  ASSERT_TRUE(plain.Create(ES_AUTOHSCROLL, RECT{0, 30, 50, 50}, &host, 3));
  plain.SetWindowText(L"x");
  spin.SetBuddy(&plain);
  spin.SetPos(4);
  spin.Step(+1);
  EXPECT_EQ(plain.GetWindowText(), L"x");
  EXPECT_FLOAT_EQ(spin.GetPos(), 0);
  EXPECT_EQ(spin.GetBuddy(), &plain);
}

}  // namespace
