// The read-only combo box: disabled or read-only, its text keeps the normal colours and can be
// selected and copied but not changed, and a disabled box's list stays shut; enabled again without
// the flag, the text is writable.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/panels/controls/ReadOnlyComboBox.h"

namespace {

class ReadOnlyCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    m_parent.Create(nullptr, RECT{0, 0, 300, 100});
    ASSERT_TRUE(m_combo.Create(CBS_DROPDOWN, RECT{10, 10, 210, 34}, &m_parent, 1182));
    m_combo.AddString(L"first");
    m_combo.AddString(L"second");
    m_combo.SetCurSel(0);
    m_parent.ShowWindow(SW_SHOW);
    m_pCombo = m_combo.GetComboBox();
    m_pEdit = m_pCombo->lineEdit();
    ASSERT_NE(m_pEdit, nullptr);
  }
  // Types at the end of the text and answers the text.
  std::wstring TypeAndRead(const char* keys) {
    m_pEdit->setFocus();
    m_pEdit->end(false);
    QTest::keyClicks(m_pEdit, keys);
    return m_combo.GetWindowText();
  }

  CWnd m_parent;
  CReadOnlyComboBox m_combo;
  QComboBox* m_pCombo = nullptr;
  QLineEdit* m_pEdit = nullptr;
};

TEST_F(ReadOnlyCombo, DisabledKeepsItsTextReadableSelectableAndCopyableButNotEditable) {
  const QPalette::ColorGroup normal = m_pEdit->isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QColor textColour = m_pEdit->palette().color(normal, QPalette::Text);
  EXPECT_TRUE(m_combo.EnableWindow(FALSE) == FALSE);  // it was enabled
  EXPECT_FALSE(m_combo.IsWindowEnabled());
  EXPECT_TRUE(m_pEdit->isEnabled());
  EXPECT_TRUE(m_pEdit->isReadOnly());
  EXPECT_EQ(m_pEdit->palette().color(m_pEdit->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text),
            textColour);
  EXPECT_EQ(TypeAndRead("xyz"), L"first");
  m_pEdit->selectAll();
  QTest::keyClick(m_pEdit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("first"));
  // Neither the arrow, the wheel nor the keys change the choice or open the list.
  QTest::mouseClick(m_pCombo, Qt::LeftButton, Qt::NoModifier, QPoint(m_pCombo->width() - 5, m_pCombo->height() / 2));
  EXPECT_FALSE(m_pCombo->view()->isVisible());
  QTest::keyClick(m_pEdit, Qt::Key_Down);
  QTest::keyClick(m_pCombo, Qt::Key_Down);
  EXPECT_EQ(m_combo.GetCurSel(), 0);

  // Enabled again without the flag: writable and the list steps again.
  EXPECT_TRUE(m_combo.EnableWindow(TRUE) != FALSE);
  EXPECT_TRUE(m_combo.IsWindowEnabled());
  EXPECT_FALSE(m_pEdit->isReadOnly());
  EXPECT_EQ(TypeAndRead("!"), L"first!");
  QTest::keyClick(m_pCombo, Qt::Key_Down);
  EXPECT_EQ(m_combo.GetCurSel(), 1);
}

TEST_F(ReadOnlyCombo, TheFlagMakesTheTextReadOnlyWhetherEnabledOrNot) {
  m_combo.SetReadOnly(TRUE);
  EXPECT_TRUE(m_pEdit->isReadOnly());
  EXPECT_TRUE(m_combo.IsWindowEnabled());
  EXPECT_EQ(TypeAndRead("x"), L"first");
  m_combo.EnableWindow(FALSE);
  m_combo.EnableWindow(TRUE);
  EXPECT_TRUE(m_pEdit->isReadOnly());
  m_combo.SetReadOnly(FALSE);
  EXPECT_EQ(TypeAndRead("x"), L"firstx");
}

}  // namespace
