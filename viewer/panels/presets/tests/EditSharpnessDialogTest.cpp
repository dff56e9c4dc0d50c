// The sharpness editor: the number and the slider set the chain's level within 1 .. 49, the views
// re-filter only while the quick sharpening is on, and the editor goes (deleting itself) when it
// loses the activation or on Enter or Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <vector>

#include "viewer/core/RegisteredMessages.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/panels/presets/EditSharpnessDialog.h"

namespace edit_sharpness_dialog {

// A view of the chain: the hints it was sent.
class CHintRecorder : public IImageFilterView {
 public:
  void SendMessage(UINT nMessage, WPARAM, LPARAM lParam) override {
    if (nMessage == WMU_UPDATE) hints.push_back(lParam);
  }
  BOOL IsWindowVisible() const override { return TRUE; }
  std::vector<LPARAM> hints;
};

class SharpnessEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    m_chain.m_filter16.iSharpnessLevel = 7;
    m_chain.AddView(&m_views);
    ASSERT_TRUE(m_host.Create(nullptr, RECT{0, 0, 200, 100}));
  }
  void TearDown() override {
    delete m_pEditor;  // one still open
    m_host.DestroyWindow();
    Pump();
    EXPECT_EQ(CEditSharpnessDialog::GetLiveCount(), 0);
  }
  CEditSharpnessDialog& Open(RECT rcButton = RECT{}) {
    m_pEditor = new CEditSharpnessDialog(&m_chain, &m_host);
    m_pEditor->m_rcButton = rcButton;
    EXPECT_TRUE(m_pEditor->CreateModeless());
    return *m_pEditor;
  }
  // Pastes the text over the number, as the user would.
  void Paste(const char* text) {
    auto* pLine = static_cast<QLineEdit*>(m_pEditor->GetNumber().GetWidget());
    QApplication::clipboard()->setText(QString::fromLatin1(text));
    pLine->selectAll();
    QTest::keyClick(pLine, Qt::Key_V, Qt::ControlModifier);
  }
  void Slide(int pos, UINT nCode) {
    CSliderCtrl& slider = m_pEditor->GetSlider();
    slider.SetPos(pos);
    m_pEditor->SendMessage(WM_HSCROLL, MAKEWPARAM(nCode, pos), reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  CImageFilters m_chain;
  CHintRecorder m_views;
  ctltest::CHostWnd m_host;
  CEditSharpnessDialog* m_pEditor = nullptr;
};

// It opens at the level, below the button, with the number selected.
TEST_F(SharpnessEditor, OpensBelowTheButtonShowingTheLevel) {
  CEditSharpnessDialog& editor = Open(RECT{300, 200, 340, 230});
  EXPECT_EQ(editor.GetTemplateId(), 560u);
  EXPECT_EQ(editor.GetNumber().GetWindowText(), L"7");
  EXPECT_EQ(editor.GetSlider().GetPos(), 7);
  EXPECT_EQ(editor.GetSlider().GetRangeMin(), 1);
  EXPECT_EQ(editor.GetSlider().GetRangeMax(), 49);
  EXPECT_EQ(editor.GetWidget()->pos(), QPoint(300, 230));
  EXPECT_TRUE(static_cast<QLineEdit*>(editor.GetNumber().GetWidget())->hasSelectedText());
}

// A number outside 1 .. 49 counts as the nearer end; the slider shows the same. With the quick
// sharpening on, every change re-filters all views once.
TEST_F(SharpnessEditor, NumbersAreLimitedAndFollowedByTheSlider) {
  m_chain.m_filter16.eFilterMethod = 11;
  Open();
  struct Case {
    const char* text;
    int level;
  };
  for (const Case& c : {Case{"0", 1}, Case{"60", 49}, Case{"12", 12}, Case{"12", 12}}) {
    SCOPED_TRACE(c.text);
    const std::size_t before = m_views.hints.size();
    const int old = m_chain.m_filter16.iSharpnessLevel;
    Paste(c.text);
    EXPECT_EQ(m_chain.m_filter16.iSharpnessLevel, c.level);
    EXPECT_EQ(m_pEditor->GetSlider().GetPos(), c.level);
    EXPECT_EQ(m_views.hints.size() - before, old == c.level ? 0u : 1u);
    if (m_views.hints.size() > before) {
      EXPECT_EQ(m_views.hints.back(), kFilterUpdateAll);
    }
  }
}

// Dragging: quick images for the visible views while the thumb moves, final ones at the end; with
// the sharpening off the level is stored and nothing is filtered.
TEST_F(SharpnessEditor, SliderStoresTheLevelAndFiltersOnlyWhileSharpening) {
  Open();
  Slide(20, TB_THUMBTRACK);
  Slide(21, TB_ENDTRACK);
  EXPECT_EQ(m_chain.m_filter16.iSharpnessLevel, 21);
  EXPECT_EQ(m_pEditor->GetNumber().GetWindowText(), L"21");
  EXPECT_TRUE(m_views.hints.empty());
  m_chain.m_filter16.eFilterMethod = 11;
  Slide(30, TB_THUMBTRACK);
  Slide(31, TB_LINEDOWN);
  Slide(31, TB_THUMBPOSITION);
  EXPECT_EQ(m_chain.m_filter16.iSharpnessLevel, 31);
  EXPECT_EQ(m_views.hints, (std::vector<LPARAM>{kFilterUpdateVisible, kFilterUpdateAll}));
}

// Losing the activation, Enter and Esc close the editor, which then deletes itself; its changes stay.
TEST_F(SharpnessEditor, ClosesAndDeletesItself) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    Open();
    Slide(25, TB_ENDTRACK);
    EXPECT_EQ(CEditSharpnessDialog::GetLiveCount(), 1);
    QWidget* pDialog = m_pEditor->GetWidget();
    if (way == 0) {
      QEvent deactivate(QEvent::WindowDeactivate);
      QApplication::sendEvent(pDialog, &deactivate);
    } else {
      QTest::keyClick(m_pEditor->GetNumber().GetWidget(), way == 1 ? Qt::Key_Return : Qt::Key_Escape);
    }
    m_pEditor = nullptr;
    Pump();
    EXPECT_EQ(CEditSharpnessDialog::GetLiveCount(), 0);
    EXPECT_EQ(m_chain.m_filter16.iSharpnessLevel, 25);
  }
}

}  // namespace edit_sharpness_dialog
