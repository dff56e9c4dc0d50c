/*
 * Shows a row of text panes in a QMainWindow's status bar, each pane a label reached by index or
 * by command id. Create has to succeed before SetIndicators, which builds the labels. On an update
 * pass OnUpdateCmdUI wraps each pane's id in a CStatusPaneCmdUI and sends it to the target, and
 * text set by a rule comes back through SetPaneText.
 */
#include "platform/uikit/StatusBar.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// Applies a rule's text to its pane.
class CStatusPaneCmdUI : public CCmdUI {
 public:
  CStatusPaneCmdUI(UINT nID, CXTPStatusBar& bar, int nIndex) : CCmdUI(nID), m_bar(bar), m_nIndex(nIndex) {}
  void SetText(const std::wstring& text) override {
    CCmdUI::SetText(text);
    m_bar.SetPaneText(m_nIndex, text);
  }

 private:
  CXTPStatusBar& m_bar;
  int m_nIndex;
};

}  // namespace

CXTPStatusBar::CXTPStatusBar() = default;

// The main window is the bar's parent and may have destroyed it already; the QPointer is null then
// and the delete does nothing.
CXTPStatusBar::~CXTPStatusBar() { delete m_pBar.data(); }

BOOL CXTPStatusBar::Create(CWnd* pParentFrame, UINT nID) {
  return Create(pParentFrame ? pParentFrame->GetWidget() : nullptr, nID);
}

BOOL CXTPStatusBar::Create(QWidget* pMainWindow, UINT nID) {
  auto* pMain = qobject_cast<QMainWindow*>(pMainWindow);
  if (!pMain || m_pBar) return FALSE;
  m_pBar = new QStatusBar(pMain);
  m_pBar->setObjectName(QStringLiteral("StatusBar%1").arg(nID));
  m_nID = nID;
  pMain->setStatusBar(m_pBar);
  return TRUE;
}

BOOL CXTPStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  // A null array passes only with a count of 0, which just clears the panes.
  if (!m_pBar || nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
  for (Pane& pane : m_panes) delete pane.pLabel;
  m_panes.clear();
  for (int i = 0; i < nIDCount; ++i) {
    auto* label = new QLabel(m_pBar);
    label->setFont(m_pBar->font());
    // Pane 0 takes the spare width through its stretch of 1; permanent widgets sit at the right
    // end.
    if (i == 0) {
      m_pBar->addWidget(label, 1);
    } else {
      m_pBar->addPermanentWidget(label);
    }
    m_panes.push_back(Pane{lpIDArray[i], label});
  }
  return TRUE;
}

UINT CXTPStatusBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].nID : 0;
}

// With duplicate ids the first pane wins.
int CXTPStatusBar::CommandToIndex(UINT nID) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_panes[static_cast<size_t>(i)].nID == nID) return i;
  }
  return -1;
}

BOOL CXTPStatusBar::SetPaneText(int nIndex, const std::wstring& text) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  m_panes[static_cast<size_t>(nIndex)].pLabel->setText(QString::fromStdWString(text));
  return TRUE;
}

std::wstring CXTPStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return std::wstring();
  return m_panes[static_cast<size_t>(nIndex)].pLabel->text().toStdWString();
}

// Ignored before Create. Labels made later copy the bar's font in SetIndicators.
void CXTPStatusBar::SetFont(const QFont& font) {
  if (!m_pBar) return;
  m_pBar->setFont(font);
  for (Pane& pane : m_panes) pane.pLabel->setFont(font);
}

BOOL CXTPStatusBar::IsWindowVisible() const { return m_pBar && m_pBar->isVisible(); }

void CXTPStatusBar::ShowWindow(BOOL bShow) {
  if (m_pBar) m_pBar->setVisible(bShow != FALSE);
}

void CXTPStatusBar::OnUpdateCmdUI(CCmdTarget* pTarget) {
  if (!pTarget) return;
  for (int i = 0; i < GetCount(); ++i) {
    // The index travels beside the id, so panes sharing an id still get their own text.
    CStatusPaneCmdUI cmdUI(GetItemID(i), *this, i);
    cmdUI.DoUpdate(pTarget, FALSE);
  }
}
