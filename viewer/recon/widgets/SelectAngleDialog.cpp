/*
 * Keeps an edit and a dial on one angle and gives it back in m_dAngle only on OK. A change of the
 * text runs through OnCommand to OnChangeAngleEdit, which bounds the value and moves the dial. A
 * drag arrives as WMU_UPDATE_ANGLE and goes into the edit through WriteEdit, under a flag that
 * keeps the rounded text from overwriting the dial's finer angle.
 */
#include "viewer/recon/widgets/SelectAngleDialog.h"

#include <QBoxLayout>
#include <QWidget>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "viewer/core/RegisteredMessages.h"

namespace {
constexpr UINT IDC_ANGLE_EDIT = 1236, IDC_ANGLE_DEG = 1237, IDC_ANGLE_CTRL = 1238;
}  // namespace

CSelectAngleDialog::CSelectAngleDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CSelectAngleDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Select 180 degree reconstruction range");
  auto* pLayout = new QVBoxLayout(GetWidget());
  m_ctrlAngle.Create(this, RECT{0, 0, 297, 257}, IDC_ANGLE_CTRL);
  m_ctrlAngle.GetWidget()->setMinimumSize(297, 257);
  pLayout->addWidget(m_ctrlAngle.GetWidget(), 1);
  auto* pRow = new QHBoxLayout;
  m_editAngle.Create(ES_AUTOHSCROLL, RECT{0, 0, 76, 22}, this, IDC_ANGLE_EDIT);
  m_lblDeg.Create(L"deg", SS_LEFT, RECT{0, 0, 20, 16}, this, IDC_ANGLE_DEG);
  m_ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  m_cancel.Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);
  pRow->addWidget(m_editAngle.GetWidget());
  pRow->addWidget(m_lblDeg.GetWidget());
  pRow->addStretch(1);
  pRow->addWidget(m_ok.GetWidget());
  pRow->addWidget(m_cancel.GetWidget());
  pLayout->addLayout(pRow);

  m_editAngle.SetDecimalPlaces(m_nDecimalPlaces);
  m_editAngle.SetValue(static_cast<float>(m_dAngle));
  // Writing the text moves the dial to the angle, kept in 0..180.
  OnChangeAngleEdit();
  m_editAngle.SetSel(0, -1);
  m_editAngle.ScrollCaret();
  m_editAngle.SetFocus();
  // By the MFC convention FALSE says that the focus was set here, so it stays in the edit.
  return FALSE;
}

void CSelectAngleDialog::WriteEdit(float fValue) {
  m_iSuppressNextChange = 1;
  m_editAngle.SetValue(fValue);
  // Text written by the program raises no change here, so nothing consumes the flag.
  m_iSuppressNextChange = 0;
}

void CSelectAngleDialog::OnChangeAngleEdit() {
  if (m_iSuppressNextChange) {
    m_iSuppressNextChange = 0;
    return;
  }
  const double v = m_editAngle.GetValue();
  // A typed 200 gives c = 180 and the text is rewritten; within the range v equals c and the text
  // is left alone, so the caret stays put during typing.
  const double c = std::clamp(v, 0.0, 180.0);
  m_ctrlAngle.m_dAngle = c;
  if (std::fabs(v - c) >= 1e-6) {
    WriteEdit(static_cast<float>(c));
    m_editAngle.SetSel(0, -1);
    m_editAngle.ScrollCaret();
  }
  m_ctrlAngle.Invalidate(TRUE);
}

LRESULT CSelectAngleDialog::OnUpdateAngle(WPARAM wParam, LPARAM) {
  // The low 32 bits are a float's bit pattern, not a number: 0x42B40000 means 90.0.
  WriteEdit(std::bit_cast<float>(static_cast<std::uint32_t>(wParam & 0xFFFFFFFFu)));
  return 1;
}

void CSelectAngleDialog::OnOK() {
  // Taken from the dial because the edit's text is rounded to m_nDecimalPlaces.
  m_dAngle = m_ctrlAngle.m_dAngle;
  CDialog::OnOK();
}

BOOL CSelectAngleDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_ANGLE_EDIT && HIWORD(wParam) == EN_CHANGE) {
    OnChangeAngleEdit();
    return TRUE;
  }
  return FALSE;
}

LRESULT CSelectAngleDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_ANGLE) return OnUpdateAngle(wParam, lParam);
  return CDialog::WindowProc(message, wParam, lParam);
}
