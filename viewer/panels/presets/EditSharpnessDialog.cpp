/*
 * Edits one sharpness level through a slider and a number box and writes it straight into the
 * filter chain. Each control's handler sets the other control, stores the level and asks the views
 * to refresh when the chain's method uses it. Closing is always posted as WM_CLOSE; OnClose then
 * destroys the window and lets the object delete itself from the event loop.
 */
#include "viewer/panels/presets/EditSharpnessDialog.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/text/NumberText.h"
#include "viewer/imagedata/ImageFilters.h"

namespace {
constexpr int kQuickSharpening = 11;
constexpr int kMinLevel = 1, kMaxLevel = 49;
int g_nLive = 0;
}  // namespace

CEditSharpnessDialog::CEditSharpnessDialog(CImageFilters* pFilters, CWnd* pParent)
    : CDialog(IDD, pParent), m_pFilters(pFilters) {
  ++g_nLive;
}

CEditSharpnessDialog::~CEditSharpnessDialog() {
  // The window goes while the slider and number members still exist; they are destroyed after this
  // body.
  DestroyWindow();
  --g_nLive;
}

int CEditSharpnessDialog::GetLiveCount() { return g_nLive; }

BOOL CEditSharpnessDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowFlag(Qt::FramelessWindowHint, true);
  auto* pLayout = new QHBoxLayout(pDialog);
  pLayout->setContentsMargins(4, 4, 4, 4);
  m_slider.Create(0, RECT{0, 0, 120, 24}, this, IDC_SHARPNESS_SLIDER);
  m_number.Create(0, RECT{0, 0, 40, 22}, this, IDC_SHARPNESS_NUMBER);
  pLayout->addWidget(m_slider.GetWidget(), 1);
  pLayout->addWidget(m_number.GetWidget());
  const int level = m_pFilters ? m_pFilters->m_filter16.iSharpnessLevel : kMinLevel;
  // The range is set before the position, so that the level is judged against 1 .. 49 and not
  // against a default range.
  m_slider.SetRange(kMinLevel, kMaxLevel);
  m_slider.SetPos(level);
  m_number.SetDecimalPlaces(0);
  m_number.SetRange(kMinLevel, kMaxLevel);
  // Text set here reaches no change handler (the edit reports the user's edits only), so no echo
  // of it has to be swallowed.
  m_number.SetValue(static_cast<float>(level));
  m_number.SetSel(0, -1);
  m_number.SetFocus();
  // Enter in the number is the dialog's OK (the dialog has no default button).
  if (auto* pLine = qobject_cast<QLineEdit*>(m_number.GetWidget()))
    QObject::connect(pLine, &QLineEdit::returnPressed, pLine, [this] { OnOK(); });
  if (m_rcButton.left != 0 || m_rcButton.top != 0 || m_rcButton.right != 0 || m_rcButton.bottom != 0)
    pDialog->move(m_rcButton.left, m_rcButton.bottom);
  return FALSE;
}

void CEditSharpnessDialog::OnNumberChanged() {
  const std::wstring text = m_number.GetWindowText();
  // An emptied box counts as level 1. The cast drops decimals after the clamp: 12.9 gives 12, 100
  // gives 49.
  const double value = text.empty() ? kMinLevel : plat::ParseDouble(text.c_str());
  const int level = static_cast<int>(std::clamp(std::isfinite(value) ? value : kMinLevel, double{kMinLevel},
                                                double{kMaxLevel}));
  m_slider.SetPos(level);
  // An edit that leaves the level as it is, such as 12 to 12.0, causes no new filtering.
  if (!m_pFilters || level == m_pFilters->m_filter16.iSharpnessLevel) return;
  m_pFilters->m_filter16.SetSharpnessLevel(level);
  if (m_pFilters->m_filter16.eFilterMethod == kQuickSharpening) m_pFilters->NotifyViews(TRUE);
}

void CEditSharpnessDialog::OnSliderMoved(UINT nCode) {
  const int level = m_slider.GetPos();
  m_number.SetValue(static_cast<float>(level));
  if (!m_pFilters) return;
  m_pFilters->m_filter16.SetSharpnessLevel(level);
  if (m_pFilters->m_filter16.eFilterMethod != kQuickSharpening) return;
  // Other scroll codes store the level without a refresh; the final images come with the end of
  // the track.
  if (nCode == TB_THUMBTRACK)
    m_pFilters->NotifyViews(FALSE);
  else if (nCode == TB_THUMBPOSITION || nCode == TB_ENDTRACK)
    m_pFilters->NotifyViews(TRUE);
}

BOOL CEditSharpnessDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_SHARPNESS_NUMBER && HIWORD(wParam) == EN_CHANGE) {
    OnNumberChanged();
    return TRUE;
  }
  return FALSE;
}

LRESULT CEditSharpnessDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL && lParam == reinterpret_cast<LPARAM>(m_slider.GetSafeHwnd())) {
    OnSliderMoved(LOWORD(wParam));
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CEditSharpnessDialog::OnNcActivate(BOOL bActive) {
  // Posted, because destroying the window inside its own activation message would pull it away
  // from the running handler. TRUE lets the activation change go on.
  if (!bActive) PostMessage(WM_CLOSE);
  return TRUE;
}

// Enter and Esc arrive inside the window's own key handling: the window goes from the queue.
void CEditSharpnessDialog::OnOK() { PostMessage(WM_CLOSE); }
void CEditSharpnessDialog::OnCancel() { PostMessage(WM_CLOSE); }

void CEditSharpnessDialog::OnClose() {
  // Several WM_CLOSE messages can be queued, for example from Enter and then from the lost
  // activation. The later ones find no widget and stop here, so the deletion is scheduled once.
  if (!GetWidget()) return;
  DestroyWindow();
  // Deletion waits for the event loop because this method still runs on the object. The
  // application serves as context since the dialog's own widget is already gone.
  if (m_bAutoDelete) QTimer::singleShot(0, QCoreApplication::instance(), [this] { delete this; });
}
