// The in-place text box: the edit widget it makes, alignment, the bound text, the focus-loss
// message, and a text annotation edited through it.
#include "viewer/model/widgets/TextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/SlicePlane.h"

namespace {

// Reuses a QApplication that already exists, since Qt permits just one per process. The argument
// count and array are static because Qt keeps referring to them for as long as the application
// lives.
QApplication& TextBoxApp() {
  static int argc = 1;
  static char name[] = "viewer_model_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
  return *app;
}

// A parent window that records the box's notifications.
class TextBoxParent : public CWnd {
 public:
  // Notes the notification and still passes it on, so the normal handling of the window is
  // unchanged.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_NOTIFY_TEXTBOX_KILLFOCUS) killFocus.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<WPARAM> killFocus;
};

// Gives null when the box has no widget or one of another type, so callers check it before use.
QPlainTextEdit* TextBoxEdit(const CTextBox& box) { return qobject_cast<QPlainTextEdit*>(box.GetWidget()); }

class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextBoxApp();
    ASSERT_TRUE(m_parent.Create(nullptr, RECT{0, 0, 200, 150}));
  }
  // Sends the focus-out event straight to the widget, so the result doesn't depend on the desktop
  // giving the window focus. Processing events afterwards delivers anything the box has queued in
  // response.
  void LoseFocus(CTextBox& box) {
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(box.GetWidget(), &event);
    QApplication::processEvents();
  }
  TextBoxParent m_parent;
};

TEST_F(TextBoxTest, CreatesAnAlignedMultiLineChild) {
  std::wstring bound = L"old";
  CTextBox box(&bound, TRUE);
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | ES_CENTER, RECT{10, 20, 110, 70}, &m_parent, 123456));
  EXPECT_FALSE(box.Create(WS_CHILD, RECT{0, 0, 5, 5}, &m_parent, 1));  // exists already
  QPlainTextEdit* pEdit = TextBoxEdit(box);
  ASSERT_NE(pEdit, nullptr);
  EXPECT_EQ(pEdit->parentWidget(), m_parent.GetWidget());
  EXPECT_EQ(pEdit->geometry(), QRect(10, 20, 100, 50));
  // A child can't be visible while its parent is hidden, so a hidden parent also satisfies this.
  EXPECT_TRUE(pEdit->isVisible() || !m_parent.GetWidget()->isVisible());
  EXPECT_EQ(box.GetDlgCtrlID(), 123456u);
  EXPECT_EQ(m_parent.GetDlgItem(123456), &box);
  // Neither style was passed to Create; the box adds both itself.
  EXPECT_EQ(box.GetStyle() & (WS_BORDER | ES_MULTILINE), WS_BORDER | ES_MULTILINE);
  EXPECT_EQ(pEdit->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // The first argument is removed and the second added, so both alignment bits are cleared before
  // the new one is set.
  box.ModifyStyle(ES_CENTER | ES_RIGHT, ES_RIGHT);
  EXPECT_EQ(pEdit->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

  box.SetText(L"first\nsecond");
  box.SetSel(0, -1);
  // 5 letters, 1 line break and 6 letters make 12; the break counts as one character.
  EXPECT_EQ(pEdit->textCursor().selectedText().size(), 12);
  box.SetMargins(0, 0);
  EXPECT_EQ(pEdit->document()->documentMargin(), 0.0);

  // Typing replaces the selection; destroying the window stores the text.
  pEdit->insertPlainText(QStringLiteral("typed"));
  // The bound string isn't updated while typing; it keeps the old text until the window is
  // destroyed.
  EXPECT_EQ(bound, L"old");
  box.Destroy();
  EXPECT_FALSE(box.IsWindowCreated());
  EXPECT_EQ(bound, L"typed");
}

TEST_F(TextBoxTest, FocusLossNotifiesTheParent) {
  std::wstring bound;
  CTextBox notifying(&bound, TRUE);
  ASSERT_TRUE(notifying.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &m_parent, 123456));
  LoseFocus(notifying);
  ASSERT_EQ(m_parent.killFocus.size(), 1u);
  // The message carries the box's window handle in wParam, which tells the parent which box lost
  // the focus.
  EXPECT_EQ(m_parent.killFocus[0], reinterpret_cast<WPARAM>(notifying.GetSafeHwnd()));

  // With FALSE as second argument the box loses focus silently, so the count stays at 1.
  CTextBox quiet(&bound, FALSE);
  ASSERT_TRUE(quiet.Create(WS_CHILD | WS_VISIBLE, RECT{0, 30, 50, 50}, &m_parent, 7));
  LoseFocus(quiet);
  EXPECT_EQ(m_parent.killFocus.size(), 1u);
}

TEST_F(TextBoxTest, TheParentGoingStoresTheText) {
  std::wstring bound;
  CTextBox box(&bound, TRUE);
  {
    // The parent dies at the closing brace while the box lives on outside the block. The text must
    // be stored as the window goes down with its parent, not in the box's destructor.
    TextBoxParent parent;
    ASSERT_TRUE(parent.Create(nullptr, RECT{0, 0, 100, 100}));
    ASSERT_TRUE(box.Create(WS_CHILD, RECT{0, 0, 50, 20}, &parent, 1));
    box.SetText(L"kept");
  }
  EXPECT_FALSE(box.IsWindowCreated());
  EXPECT_EQ(bound, L"kept");
  // Without a parent or main window nothing is made.
  CTextBox orphan(&bound, TRUE);
  // A null parent falls back on the main window, so the refusal can be expected only when there is
  // none.
  if (!AfxGetMainWnd()) {
    EXPECT_FALSE(orphan.Create(WS_CHILD, RECT{0, 0, 5, 5}, nullptr, 1));
  }
}

TEST_F(TextBoxTest, TextAnnotationEditsThroughTheBox) {
  orvtest::ScopedRegistry registry;
  // The annotation gets its box through this installed maker, so it must be in place before
  // BeginEdit.
  InstallTextBoxMaker();
  C3DSlicePlane plane;
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.fWidthVx = plane.fHeightVx = 64;
  plane.iRequestedHeightPx = 64;
  QImage image(200, 150, QImage::Format_RGB32);
  CDC dc(&image);
  // Puts the annotation's origin at the middle of the 200 by 150 image. The 40 by 20 rectangle is
  // centred there, so its corner is at 100 - 20 = 80 and 75 - 10 = 65.
  dc.SetViewportOrg(100, 75);
  CAnnotationText text(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
  text.SetGeometry(C3DVectorD(0, 0, 0), C2DVectorD{40, -20});
  text.CompleteShape();
  text.szComments = L"Canal";
  text.SetHorizontalAlignment(1);
  ASSERT_TRUE(text.BeginEdit(plane, C2DVectorD{1, 1}, &dc, &m_parent));
  auto* pBox = dynamic_cast<CTextBox*>(text.GetTextBox());
  ASSERT_NE(pBox, nullptr);
  QPlainTextEdit* pEdit = TextBoxEdit(*pBox);
  ASSERT_NE(pEdit, nullptr);
  // Over the text's rectangle, grown downwards as far as the font needs for the whole text.
  EXPECT_EQ(pEdit->geometry().topLeft(), QPoint(80, 65));
  EXPECT_EQ(pEdit->width(), 40);
  EXPECT_GE(pEdit->height(), std::max(20, QFontMetrics(pEdit->font()).height()));
  EXPECT_EQ(pEdit->toPlainText(), QStringLiteral("Canal"));
  // Editing starts with the whole text selected, which is why the insertion below replaces "Canal"
  // instead of adding to it.
  EXPECT_EQ(pEdit->textCursor().selectedText(), QStringLiteral("Canal"));
  EXPECT_EQ(pBox->GetDlgCtrlID(), CAnnotationText::kTextBoxID);
  // Changing the alignment during editing must reach the box that is already open.
  text.SetHorizontalAlignment(2);
  EXPECT_EQ(pEdit->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  pEdit->insertPlainText(QStringLiteral("Mandibular canal"));
  LoseFocus(*pBox);
  ASSERT_EQ(m_parent.killFocus.size(), 1u);
  // Losing the focus just notifies the parent; the test then ends the edit itself, after which the
  // annotation holds the typed text.
  text.EndEdit();
  EXPECT_FALSE(text.IsEditing());
  EXPECT_EQ(text.szComments, L"Mandibular canal");
  // The maker is global state, so it is taken out again for the tests that follow.
  SetTextBoxMaker(nullptr);
}

}  // namespace
