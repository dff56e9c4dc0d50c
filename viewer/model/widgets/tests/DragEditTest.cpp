// The drag edit moving and copying its selection within itself through its own drop target, the
// drops it refuses, drops from elsewhere, the plain-edit click with the flags off, and the text
// box keeping the main frame's shortcuts off while boxes exist.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <memory>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/widgets/FrameWnd.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/model/widgets/DragEdit.h"
#include "viewer/model/widgets/TextBox.h"

namespace {

QPlainTextEdit* EditWidget(const CWnd& wnd) { return qobject_cast<QPlainTextEdit*>(wnd.GetWidget()); }

// The client point in the middle of the character at the index (its left edge plus one pixel).
CPoint PointAt(const CDragEdit& edit, int nChar) {
  QPlainTextEdit* pText = EditWidget(edit);
  QTextCursor cursor(pText->document());
  cursor.setPosition(nChar);
  const QRect r = pText->cursorRect(cursor);
  return CPoint(r.left() + 1, r.center().y());
}

class DragEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(m_parent.Create(nullptr, RECT{0, 0, 400, 120}));
    ASSERT_TRUE(m_edit.Create(ES_MULTILINE, RECT{0, 0, 400, 120}, &m_parent, 7));
    m_parent.ShowWindow(SW_SHOW);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(14);
    m_edit.GetWidget()->setFont(font);
    m_edit.SetWindowText(L"abcdefghij");
    m_edit.m_nDragFlags = 3;
    ASSERT_TRUE(m_edit.m_dropTarget.Register(&m_edit));
  }
  // The drag loop drops on this edit at the character index with the keys, as the platform would.
  void DropAt(int nChar, DWORD dwKeys = 0) {
    m_edit.m_dataSource.m_runDragLoop = [this, nChar, dwKeys](CDEDataSource& source, DROPEFFECT) -> DROPEFFECT {
      std::unique_ptr<QMimeData> pData(source.TakeMimeData());
      CDataObject data;
      data.Attach(pData.get());
      m_dragged = data.GetText().value_or(L"");
      const CPoint at = PointAt(m_edit, nChar);
      DROPEFFECT effect = m_edit.m_dropTarget.OnDragEnter(&data, dwKeys, at);
      effect = m_edit.m_dropTarget.OnDragOver(&data, dwKeys, at);
      return m_edit.m_dropTarget.OnDrop(&data, effect, at) ? effect : DROPEFFECT_NONE;
    };
  }
  void Select(int nStart, int nEnd) { m_edit.SetSel(nStart, nEnd); }
  std::pair<int, int> Selection() const {
    int s = 0, e = 0;
    m_edit.GetSel(s, e);
    return {s, e};
  }

  CWnd m_parent;
  CDragEdit m_edit;
  std::wstring m_dragged;
};

TEST_F(DragEditTest, MovesTheSelectionWithinItselfBeforeOrAfterItAndRefusesItsOwnText) {
  struct Case {
    int drop;                // character index of the drop
    const wchar_t* text;     // the text afterwards
    std::pair<int, int> sel; // the selection afterwards
  };
  // "cde" (2..5) dragged: 3 characters after its end moves it right by 3; before it, to the drop.
  const Case cases[] = {{8, L"abfghcdeij", {5, 8}}, {10, L"abfghijcde", {7, 10}}, {1, L"acdebfghij", {1, 4}},
                        {0, L"cdeabfghij", {0, 3}},
                        // Its own start, end or inside: refused, the selection collapses at the mouse.
                        {2, L"abcdefghij", {2, 2}}, {5, L"abcdefghij", {5, 5}}, {3, L"abcdefghij", {3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    m_edit.SetWindowText(L"abcdefghij");
    Select(2, 5);
    DropAt(c.drop);
    m_edit.OnLButtonDown(MK_LBUTTON, PointAt(m_edit, 3));
    EXPECT_EQ(m_dragged, L"cde");
    EXPECT_EQ(m_edit.GetWindowText(), c.text);
    EXPECT_EQ(Selection(), c.sel);
    EXPECT_FALSE(m_edit.m_bDragging);
    EXPECT_FALSE(m_edit.m_bDroppedOnSelf);
  }
  // A move is one undoable change after the other: two undos give the text back.
  m_edit.SetWindowText(L"abcdefghij");
  Select(2, 5);
  DropAt(8);
  m_edit.OnLButtonDown(MK_LBUTTON, PointAt(m_edit, 3));
  ASSERT_EQ(m_edit.GetWindowText(), L"abfghcdeij");
  m_edit.Undo();
  m_edit.Undo();
  EXPECT_EQ(m_edit.GetWindowText(), L"abcdefghij");
}

TEST_F(DragEditTest, CtrlCopiesAndTheSelectionStaysInPlace) {
  Select(2, 5);
  DropAt(8, MK_CONTROL);
  m_edit.OnLButtonDown(MK_LBUTTON | MK_CONTROL, PointAt(m_edit, 3));
  EXPECT_EQ(m_edit.GetWindowText(), L"abcdefghcdeij");
  EXPECT_EQ(Selection(), (std::pair<int, int>{8, 11}));
}

TEST_F(DragEditTest, DropsFromElsewhereTakeTextOrThePatientTokenAndNeedTheFlag) {
  struct Case {
    bool text, token;
    int flags;
    const wchar_t* result;
  };
  for (const Case& c : {Case{true, false, 2, L"abcXYdefghij"}, Case{true, true, 2, L"abcP1defghij"},
                        Case{false, true, 2, L"abcdefghij"}, Case{true, false, 1, L"abcdefghij"}}) {
    m_edit.SetWindowText(L"abcdefghij");
    m_edit.m_nDragFlags = c.flags;
    CDataSource source;
    if (c.text) source.CacheText(L"XY");
    if (c.token) source.CacheData(PatientTokenClipboardFormat(), {'P', 0, '1', 0, 0, 0, 'z', 0});
    std::unique_ptr<QMimeData> pData(source.TakeMimeData());
    CDataObject data;
    data.Attach(pData.get());
    const CPoint at = PointAt(m_edit, 3);
    const DROPEFFECT effect = m_edit.m_dropTarget.OnDragEnter(&data, 0, at);
    m_edit.m_dropTarget.OnDrop(&data, effect, at);
    EXPECT_EQ(m_edit.GetWindowText(), c.result) << c.text << c.token << c.flags;
  }
}

TEST_F(DragEditTest, WithoutTheFlagsAClickInTheSelectionCollapsesIt) {
  m_edit.m_nDragFlags = 0;
  bool bRan = false;
  m_edit.m_dataSource.m_runDragLoop = [&](CDEDataSource&, DROPEFFECT) {
    bRan = true;
    return DROPEFFECT_NONE;
  };
  Select(2, 8);
  const CPoint at = PointAt(m_edit, 5);
  QTest::mouseClick(EditWidget(m_edit)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
  EXPECT_FALSE(bRan);
  EXPECT_EQ(Selection(), (std::pair<int, int>{5, 5}));
}

// The main frame's shortcuts are off while text boxes exist; the first one gives them back.
TEST(TextBoxShortcuts, ASecondBoxFindsNoneAndTheFirstRestoresThem) {
  orvtest::QtApp();
  CWinApp app;
  CFrameWnd frame;
  ASSERT_TRUE(frame.Create(nullptr, RECT{0, 0, 300, 200}));
  app.m_pMainWnd = &frame;
  QAction* pSave = frame.AddCommand(57603, "Save", QKeySequence("Ctrl+S"));
  ASSERT_NE(pSave, nullptr);
  std::wstring first, second;
  auto pFirst = std::make_unique<CTextBox>(&first, FALSE);
  auto pSecond = std::make_unique<CTextBox>(&second, FALSE);
  ASSERT_TRUE(pFirst->Create(WS_CHILD | WS_VISIBLE, 3, RECT{0, 0, 100, 40}, &frame, 123456));
  EXPECT_TRUE(pSave->shortcut().isEmpty());
  EXPECT_EQ(pFirst->m_nDragFlags, 0);
  EXPECT_EQ(pFirst->m_nFormat, 3);
  ASSERT_TRUE(pSecond->Create(WS_CHILD | WS_VISIBLE, 0x47, RECT{0, 50, 100, 90}, &frame, 123457));
  EXPECT_EQ(pSecond->m_hSavedAccelerators, nullptr);
  EXPECT_EQ(pSecond->m_nFormat, 7);
  pSecond->SetText(L"two");
  pFirst->SetText(L"one");
  pFirst.reset();
  EXPECT_EQ(pSave->shortcut(), QKeySequence("Ctrl+S"));  // back, though the second box still exists
  EXPECT_EQ(first, L"one");
  pSecond.reset();
  EXPECT_EQ(pSave->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(second, L"two");
  app.m_pMainWnd = nullptr;
}

}  // namespace
