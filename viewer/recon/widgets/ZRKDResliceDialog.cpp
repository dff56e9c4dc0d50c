/*
 * Runs the dialog that sets the axes, range, interval, thickness, folder and comments for
 * reslicing a volume, and collects the values in m_data. Count and width describe the same range:
 * RecomputeFromWidth snaps it to whole intervals and rewrites both edits, Apply copies the
 * controls into m_data, and UpdatePreview passes m_data to the preview windows. The handlers
 * depend on that order, since the recomputation uses the interval stored in m_data and Apply reads
 * the edits. The view mode decides which controls remain visible and whether a folder is required.
 */
#include "viewer/recon/widgets/ZRKDResliceDialog.h"

#include <QDialog>
#include <QLineEdit>
#include <cmath>

#include "foundation/LogSetup.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/panels/controls/FolderPrompt.h"

namespace {

constexpr const wchar_t* kGUIStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";
constexpr int kDialogWidth = 263, kDialogHeight = 136;
constexpr WORD kClicked = BN_CLICKED;

}  // namespace

CZRKDResliceDialog::CZRKDResliceDialog(CWnd* pParent, double dmmMaxWidth, double dmmInitialWidth, int eViewMode,
                                       const wchar_t* lpszWindowTitle)
    : CDialog(IDD, pParent),
      m_dmmMaxWidth(dmmMaxWidth),
      m_dmmInitialWidth(dmmInitialWidth),
      m_strTitle(lpszWindowTitle ? lpszWindowTitle : L""),
      m_eViewMode(eViewMode),
      m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)) {
  CSmartLog_ log(m_iLogChannel, L"8sGm| CZRKDResliceDialog::CZRKDResliceDialog()");
  log.PrintfToWide("dti6| pParent         = %p", static_cast<const void*>(pParent));
  log.PrintfToWide("lVgW| dmmMaxWidth     = %f", dmmMaxWidth);
  log.PrintfToWide("kKom| dmmInitialWidth = %f", dmmInitialWidth);
  log.PrintfToWide("ZdmV| eViewMode       = %d", eViewMode);
  log.PrintfToWide("H8Hs| lpszWindowTitle = %s", plat::ToUtf8(m_strTitle).c_str());
}

BOOL CZRKDResliceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowTitle(QStringLiteral("Reslice Volume"));
  QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
  font.setPointSize(10);
  pDialog->setFont(font);
  // Positions and sizes below are dialog units measured with this font, so a change of the font
  // scales the whole layout.
  const plat::ui::CDialogUnits du(font);
  // Both corners are converted, not the width and height, so controls that share an edge in dialog
  // units share it in pixels too.
  const auto R = [&du](int x, int y, int cx, int cy) { return RECT{du.X(x), du.Y(y), du.X(x + cx), du.Y(y + cy)}; };

  m_groupAxes.Create(L"Select axes", BS_GROUPBOX, R(7, 7, 83, 60), this, IDC_AXES_GROUP);
  m_checkX.Create(L"X axis", BS_AUTOCHECKBOX, R(21, 23, 43, 10), this, IDC_AXIS_X);
  m_checkY.Create(L"Y axis", BS_AUTOCHECKBOX, R(21, 35, 43, 10), this, IDC_AXIS_Y);
  m_checkZ.Create(L"Z axis", BS_AUTOCHECKBOX, R(21, 47, 43, 10), this, IDC_AXIS_Z);
  m_radioFull.Create(L"Full Range", BS_AUTORADIOBUTTON, R(7, 71, 50, 10), this, IDC_FULL_RANGE);
  m_radioCount.Create(L"Count:", BS_AUTORADIOBUTTON, R(14, 85, 33, 10), this, IDC_BY_COUNT);
  m_radioWidth.Create(L"Width:", BS_AUTORADIOBUTTON, R(14, 100, 34, 10), this, IDC_BY_WIDTH);
  m_editCount.Create(ES_AUTOHSCROLL, R(50, 83, 40, 14), this, IDC_COUNT);
  m_editWidth.Create(ES_AUTOHSCROLL, R(50, 98, 40, 14), this, IDC_WIDTH);
  m_labelWidthUnit.Create(L"mm", SS_LEFT, R(93, 101, 14, 8), this, IDC_WIDTH_UNIT);
  m_checkSeparate.Create(L"Export as separate series", BS_AUTOCHECKBOX, R(7, 117, 99, 10), this, IDC_SEPARATE);
  m_labelFolder.Create(L"Folder:", SS_RIGHT, R(125, 7, 24, 8), this, IDC_FOLDER_LABEL);
  m_editFolder.Create(ES_AUTOHSCROLL, R(154, 7, 102, 14), this, IDC_FOLDER);
  m_labelComments.Create(L"Comments:", SS_RIGHT, R(110, 24, 39, 8), this, IDC_COMMENTS_LABEL);
  m_editComments.Create(ES_MULTILINE, R(154, 24, 102, 57), this, IDC_COMMENTS);
  m_labelInterval.Create(L"Interval:", SS_RIGHT, R(119, 86, 29, 8), this, IDC_INTERVAL_LABEL);
  m_comboInterval.Create(CBS_DROPDOWNLIST, R(154, 84, 83, 14), this, IDC_INTERVAL);
  m_labelIntervalUnit.Create(L"mm", SS_LEFT, R(240, 86, 14, 8), this, IDC_INTERVAL_UNIT);
  m_labelThickness.Create(L"Thickness:", SS_RIGHT, R(112, 101, 36, 8), this, IDC_THICKNESS_LABEL);
  m_comboThickness.Create(CBS_DROPDOWNLIST, R(154, 99, 83, 14), this, IDC_THICKNESS);
  m_labelThicknessUnit.Create(L"mm", SS_LEFT, R(240, 101, 14, 8), this, IDC_THICKNESS_UNIT);
  m_btnOK.Create(L"OK", BS_DEFPUSHBUTTON, R(150, 115, 50, 14), this, IDOK);
  m_btnCancel.Create(L"Cancel", BS_PUSHBUTTON, R(205, 115, 50, 14), this, IDCANCEL);
  pDialog->setFixedSize(du.X(kDialogWidth), du.Y(kDialogHeight));

  // 1. Flags, decimals, the full range, the folder chooser.
  m_checkX.SetCheck(m_bAxisX ? BST_CHECKED : BST_UNCHECKED);
  m_checkY.SetCheck(m_bAxisY ? BST_CHECKED : BST_UNCHECKED);
  m_checkZ.SetCheck(m_bAxisZ ? BST_CHECKED : BST_UNCHECKED);
  m_checkSeparate.SetCheck(m_bSeparateSeries ? BST_CHECKED : BST_UNCHECKED);
  // The decimal places match the formats that RecomputeFromWidth writes into the two edits.
  m_editWidth.SetDecimalPlaces(3);
  m_editCount.SetDecimalPlaces(0);
  // Must come before the recomputation, which asks IsFullRange. The dialog therefore opens with
  // the full range.
  m_radioFull.SetCheck(BST_CHECKED);
  RecomputeFromWidth(m_dmmInitialWidth);
  m_editFolder.SetFolderChooser();

  // 2. Folder and comments of the record.
  m_editFolder.SetWindowText(m_data.m_strFolder);
  m_editComments.SetWindowText(m_data.m_strComments);

  // 3. The allowed values, the last choice selected.
  if (m_data.IsValid()) {
    // With invalid data both lists stay empty, and UpdateControlStates disables them.
    FillValueList(m_comboInterval, m_intervalValues, m_data.m_setIntervals, L"dResliceInterval", m_data.m_dInterval);
    FillValueList(m_comboThickness, m_thicknessValues, m_data.m_setThicknesses, L"dResliceThickness",
                  m_data.m_dThickness);
  }

  // 4. The Documents folder for an empty folder in the folder modes.
  if ((m_eViewMode == 0 || m_eViewMode == 2) && m_data.m_strFolder.empty())
    m_editFolder.SetWindowText(plat::GetSpecialFolderPath(plat::CSIDL_PERSONAL));
  m_editFolder.GetWidget()->setToolTip(QString::fromStdWString(m_editFolder.GetWindowText()));

  // 5. States, layout and title.
  UpdateControlStates();
  // Comes last because it shifts controls from the positions given above.
  ArrangeForMode();
  if (!m_strTitle.empty()) SetWindowText(m_strTitle);
  return TRUE;
}

// Fills the list and, in the same order, the vector with the unrounded numbers. The selected index
// leads back to the exact value, while the text shows only three decimals.
void CZRKDResliceDialog::FillValueList(CComboBox& combo, std::vector<double>& values, const std::set<double>& allowed,
                                       const wchar_t* lpszRegistryName, double dDefault) {
  combo.ResetContent();
  values.clear();
  for (double v : allowed) {
    combo.AddString(plat::FromUtf8(plat::FormatDouble("%.3f", v)));
    values.push_back(v);
  }
  const CRegistryEx reg(HKEY_CURRENT_USER, kGUIStateKey, 0);
  // The last choice stored by OnOK is preferred; the record's value is the fallback.
  const double wanted = reg.GetDouble(lpszRegistryName, dDefault);
  int best = -1;
  // Picks the nearest allowed value, because the stored number has been rounded to single
  // precision and may no longer equal an entry. The set is ascending and the comparison strict, so
  // a tie goes to the smaller value: 1.5 between 1.0 and 2.0 selects 1.0.
  for (int i = 0; i < static_cast<int>(values.size()); ++i)
    if (best < 0 || std::fabs(values[i] - wanted) < std::fabs(values[best] - wanted)) best = i;
  // With no allowed values best is still -1, which leaves nothing selected.
  combo.SetCurSel(best);
}

// Returns -1.0 when nothing is selected, so callers that store the value should check the
// selection first, as Apply does.
double CZRKDResliceDialog::SelectedValue(const CComboBox& combo, const std::vector<double>& values) const {
  const int i = combo.GetCurSel();
  return i >= 0 && i < static_cast<int>(values.size()) ? values[i] : -1.0;
}

// Empty or invalid text counts as 0, and a fraction is cut off by the conversion.
int CZRKDResliceDialog::CountValue() {
  if (m_editCount.GetWindowText().empty() || m_editCount.IsValid() != CNumEdit::VALID) return 0;
  return static_cast<int>(m_editCount.GetValue());
}

// Empty or invalid text counts as a width of 0.
double CZRKDResliceDialog::WidthValue() {
  if (m_editWidth.GetWindowText().empty() || m_editWidth.IsValid() != CNumEdit::VALID) return 0.0;
  return m_editWidth.GetValue();
}

BOOL CZRKDResliceDialog::IsFullRange() const { return m_radioFull.GetCheck() == BST_CHECKED; }

// Turns a width into a whole number of intervals and shows both. With an interval of 4 and a
// maximum of 10, a typed 11 is clamped to 10, 2.5 intervals round to 3, and 12 mm is too wide, so
// the result is count 2 and width 8.
void CZRKDResliceDialog::RecomputeFromWidth(double dmmWidth) {
  const double dInterval = m_data.m_dInterval;
  double n = 0.0, width = 0.0;
  // An interval of zero or less would make the division meaningless; both edits then show zero.
  if (dInterval > 0.0) {
    if (IsFullRange()) {
      // The full range ignores the argument. An initial width of 50 with an interval of 0.3 gives
      // 167 intervals and 50.1 mm.
      n = std::round(m_dmmInitialWidth / dInterval);
      width = n * dInterval;
    } else {
      const double c = std::max(std::min(m_dmmMaxWidth, dmmWidth), 0.0);
      n = std::round(c / dInterval);
      width = n * dInterval;
      // Rounding adds at most half an interval to the clamped width, so one step back is enough.
      if (width > m_dmmMaxWidth) {
        n -= 1.0;
        width = n * dInterval;
      }
    }
  }
  m_editCount.SetWindowText(plat::FromUtf8(plat::FormatDouble("%.0f", n)));
  m_editWidth.SetWindowText(plat::FromUtf8(plat::FormatDouble("%.3f", width)));
}

// Going through the width applies the same limits to a typed count: 9 intervals of 4 mm with a
// maximum of 10 mm end as count 2.
void CZRKDResliceDialog::RecomputeFromCount(int nCount) {
  RecomputeFromWidth(IsFullRange() ? m_dmmInitialWidth : nCount * m_data.m_dInterval);
}

// Copies the controls into m_data without adjusting them, so a handler that changes the range must
// recompute the edits first.
void CZRKDResliceDialog::Apply() {
  if (m_comboInterval.GetCurSel() >= 0) m_data.SetInterval(SelectedValue(m_comboInterval, m_intervalValues));
  if (m_comboThickness.GetCurSel() >= 0) m_data.SetThickness(SelectedValue(m_comboThickness, m_thicknessValues));
  m_data.SetFolder(m_editFolder.GetWindowText());
  m_data.SetComments(m_editComments.GetWindowText());
  // A stored count of 0 stands for the full range; the number shown in the edit is not stored
  // then.
  m_data.SetCount(IsFullRange() ? 0 : CountValue());
}

// Null data or the full range sends null to all three preview windows. Otherwise each window gets
// two messages, one for each of two axes, and an unchecked axis sends null in place of the series.
// Window 0 is told of Y and Z, window 1 of X and Z, window 2 of X and Y.
void CZRKDResliceDialog::UpdatePreview(const CSeriesData* pData) {
  const auto send = [](CWnd* pWnd, const CSeriesData* pSeries, LPARAM lParam) {
    if (pWnd && pWnd->GetWidget())
      pWnd->SendMessage(WMU_UPDATE_SERIES, reinterpret_cast<WPARAM>(pSeries), lParam);
  };
  if (!pData || IsFullRange()) {
    for (CWnd* pWnd : m_apwndPreview) send(pWnd, nullptr, 3);
  } else {
    const CSeriesData* pX = m_checkX.GetCheck() == BST_CHECKED ? pData : nullptr;
    const CSeriesData* pY = m_checkY.GetCheck() == BST_CHECKED ? pData : nullptr;
    const CSeriesData* pZ = m_checkZ.GetCheck() == BST_CHECKED ? pData : nullptr;
    send(m_apwndPreview[2], pX, 1);
    send(m_apwndPreview[1], pX, 1);
    send(m_apwndPreview[2], pY, 2);
    send(m_apwndPreview[0], pY, 1);
    send(m_apwndPreview[1], pZ, 2);
    send(m_apwndPreview[0], pZ, 2);
  }
  // Entries may be null or have no widget; such windows are skipped here as in the sends above.
  for (CWnd* pWnd : m_apwndPreview)
    if (pWnd && pWnd->GetWidget()) pWnd->Invalidate(FALSE);
}

// Must run after a change of the axes, the folder text or the range choice, since all three decide
// what is enabled.
void CZRKDResliceDialog::UpdateControlStates() {
  const BOOL v = m_data.IsValid();
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_comboInterval, &m_comboThickness, &m_checkX, &m_checkY, &m_checkZ,
                                                  &m_radioFull, &m_radioCount, &m_radioWidth, &m_labelWidthUnit})
    pWnd->EnableWindow(v);
  m_editCount.EnableWindow(v && !IsFullRange());
  m_editWidth.EnableWindow(v && !IsFullRange());
  const bool bAxis = m_checkX.GetCheck() == BST_CHECKED || m_checkY.GetCheck() == BST_CHECKED ||
                     m_checkZ.GetCheck() == BST_CHECKED;
  const bool bFolderMode = m_eViewMode == 0 || m_eViewMode == 2;
  // The axis condition also applies in modes 2 and 3, where the check boxes are hidden and keep
  // the states OnInitDialog gave them.
  m_btnOK.EnableWindow(v && bAxis && (!bFolderMode || !m_editFolder.GetWindowText().empty()));
}

// Mode 0 shows everything, mode 1 drops the folder row, mode 2 the axis and range controls, mode 3
// both. Hidden controls keep their geometry and still serve as reference positions.
void CZRKDResliceDialog::ArrangeForMode() {
  QWidget* pDialog = GetWidget();
  const auto rectOf = [](CWnd& wnd) { return wnd.GetWidget()->geometry(); };
  const auto move = [](CWnd& wnd, int dx, int dy) {
    QWidget* p = wnd.GetWidget();
    p->move(p->x() + dx, p->y() + dy);
  };
  const bool bNoFolder = m_eViewMode == 1 || m_eViewMode == 3;
  const bool bNoAxes = m_eViewMode == 2 || m_eViewMode == 3;
  // These controls are moved together when space is closed up; a new control that stays visible
  // without the axes must be added here.
  std::vector<CWnd*> shown = {&m_labelComments, &m_editComments, &m_labelInterval, &m_comboInterval,
                              &m_labelIntervalUnit, &m_labelThickness, &m_comboThickness, &m_labelThicknessUnit,
                              &m_btnOK, &m_btnCancel};
  if (!bNoFolder) {
    shown.push_back(&m_labelFolder);
    shown.push_back(&m_editFolder);
  }
  if (bNoFolder) {
    m_labelFolder.ShowWindow(SW_HIDE);
    m_editFolder.ShowWindow(SW_HIDE);
  }
  if (m_eViewMode == 1) {
    // The comments label takes the folder row; the comments box grows up to it.
    const QRect folder = rectOf(m_editFolder);
    const QRect label = rectOf(m_labelComments);
    m_labelComments.GetWidget()->move(label.x(), rectOf(m_labelFolder).y());
    QRect comments = rectOf(m_editComments);
    comments.setTop(folder.top());
    m_editComments.GetWidget()->setGeometry(comments);
  }
  if (bNoAxes) {
    for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_groupAxes, &m_checkX, &m_checkY, &m_checkZ, &m_radioFull,
                                                    &m_radioCount, &m_radioWidth, &m_editCount, &m_editWidth,
                                                    &m_labelWidthUnit, &m_checkSeparate})
      pWnd->ShowWindow(SW_HIDE);
    // The leftmost remaining control moves to the left edge of the axes group, and the dialog
    // narrows by the same amount. In dialog units the comments label goes from 110 to 7, so dx is
    // -103 and the width shrinks from 263 to 160.
    int left = pDialog->width();
    for (CWnd* pWnd : shown) left = std::min(left, rectOf(*pWnd).x());
    const int dx = rectOf(m_groupAxes).x() - left;
    for (CWnd* pWnd : shown) move(*pWnd, dx, 0);
    pDialog->setFixedSize(pDialog->width() + dx, pDialog->height());
  }
  if (m_eViewMode == 3) {
    // The comments box moves up into the unused folder row: from 24 to 7 in dialog units, so dy is
    // -17 and the height drops from 136 to 119.
    const int dy = rectOf(m_editFolder).y() - rectOf(m_editComments).y();
    for (CWnd* pWnd : shown) move(*pWnd, 0, dy);
    pDialog->setFixedSize(pDialog->width(), pDialog->height() + dy);
  }
}

// Commits the count edit; Enter in the edit calls this too. The old count is kept so that the
// preview is refreshed only when the stored count has changed.
void CZRKDResliceDialog::OnCountKillFocus() {
  const int before = m_data.m_iCount;
  if (m_editCount.GetWindowText().empty())
    RecomputeFromWidth(IsFullRange() ? m_dmmInitialWidth : 0.0);
  else
    RecomputeFromCount(CountValue());
  // Follows the recomputation so that the limited count is stored, not the typed one.
  Apply();
  if (m_data.m_iCount != before) UpdatePreview(&m_data);
}

// Commits the width edit by snapping it to whole intervals. A changed width that rounds to the
// same count leaves the preview alone.
void CZRKDResliceDialog::OnWidthKillFocus() {
  const int before = m_data.m_iCount;
  RecomputeFromWidth(WidthValue());
  Apply();
  if (m_data.m_iCount != before) UpdatePreview(&m_data);
}

BOOL CZRKDResliceDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_AXIS_X:
    case IDC_AXIS_Y:
    case IDC_AXIS_Z:
      if (code != kClicked) return FALSE;
      // At least one axis must stay checked for OK to be enabled. The axis flags themselves are
      // taken over in OnOK only.
      UpdateControlStates();
      UpdatePreview(&m_data);
      return TRUE;
    case IDC_INTERVAL:
      if (code != CBN_SELCHANGE) return FALSE;
      // The new interval first, so that count and width are made of it.
      Apply();
      // The active choice is what survives a new interval. Going from 4 mm to 1 mm, a width of 8
      // keeps 8 mm and changes from 2 to 8 intervals, while a count of 2 stays 2 and becomes 2 mm
      // wide.
      if (IsFullRange() || m_radioWidth.GetCheck() == BST_CHECKED)
        RecomputeFromWidth(WidthValue());
      else
        RecomputeFromCount(CountValue());
      // The first call stored the new interval; this one stores the count made from it.
      Apply();
      UpdatePreview(&m_data);
      return TRUE;
    case IDC_THICKNESS:
      if (code != CBN_SELCHANGE) return FALSE;
      Apply();
      UpdatePreview(&m_data);
      return TRUE;
    case IDC_COUNT:
      if (code == EN_KILLFOCUS) {
        OnCountKillFocus();
      } else if (code == EN_SETFOCUS) {
        m_editCount.SetSel(0, -1);
        // Entering the edit makes "Count:" the active choice, so a later interval change keeps the
        // count.
        m_radioFull.SetCheck(BST_UNCHECKED);
        m_radioWidth.SetCheck(BST_UNCHECKED);
        m_radioCount.SetCheck(BST_CHECKED);
      }
      return TRUE;
    case IDC_WIDTH:
      if (code == EN_KILLFOCUS) {
        OnWidthKillFocus();
      } else if (code == EN_SETFOCUS) {
        m_editWidth.SetSel(0, -1);
        // Likewise makes "Width:" the active choice, so a later interval change keeps the width.
        m_radioFull.SetCheck(BST_UNCHECKED);
        m_radioCount.SetCheck(BST_UNCHECKED);
        m_radioWidth.SetCheck(BST_CHECKED);
      }
      return TRUE;
    case IDC_FOLDER:
      if (code != EN_CHANGE) return FALSE;
      m_editFolder.GetWidget()->setToolTip(QString::fromStdWString(m_editFolder.GetWindowText()));
      // In the folder modes an empty folder text disables OK.
      UpdateControlStates();
      return TRUE;
    case IDC_FULL_RANGE:
      if (code != kClicked) return FALSE;
      UpdateControlStates();
      RecomputeFromWidth(m_dmmInitialWidth);
      Apply();
      UpdatePreview(&m_data);
      return TRUE;
    case IDC_BY_COUNT:
      if (code != kClicked) return FALSE;
      // Enables the count edit, which has to happen before it can take the focus below.
      UpdateControlStates();
      // A stored count of 0 usually means that the full range was active; the width it left in the
      // edit is then the starting point. Otherwise the count shown is kept.
      if (m_data.m_iCount == 0)
        RecomputeFromWidth(WidthValue());
      else
        RecomputeFromCount(CountValue());
      Apply();
      UpdatePreview(&m_data);
      m_editCount.SetSel(0, -1);
      m_editCount.SetFocus();
      return TRUE;
    case IDC_BY_WIDTH:
      if (code != kClicked) return FALSE;
      UpdateControlStates();
      Apply();
      RecomputeFromWidth(WidthValue());
      // Stores the count that belongs to the snapped width; the call before the recomputation made
      // sure that it used the selected interval.
      Apply();
      UpdatePreview(&m_data);
      m_editWidth.SetFocus();
      return TRUE;
    default: return FALSE;
  }
}

BOOL CZRKDResliceDialog::PreTranslateMessage(MSG* pMsg) {
  // Enter in a field commits the field; the dialog stays.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    if (pMsg->hwnd == m_editCount.GetSafeHwnd()) {
      OnCountKillFocus();
      return TRUE;
    }
    if (pMsg->hwnd == m_editWidth.GetSafeHwnd()) {
      OnWidthKillFocus();
      return TRUE;
    }
    // In other fields Enter only stores the values and is consumed, so it adds no line break to
    // the comments. For the two buttons and the dialog itself the base class decides.
    if (pMsg->hwnd && pMsg->hwnd != m_btnOK.GetSafeHwnd() && pMsg->hwnd != m_btnCancel.GetSafeHwnd() &&
        pMsg->hwnd != GetSafeHwnd()) {
      Apply();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CZRKDResliceDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  // Taking the focus from an edit triggers its kill-focus, which commits a typed count or width.
  SetFocus();
  CDialog::OnLButtonDown(nFlags, point);
}

void CZRKDResliceDialog::OnOK() {
  // OK can also be requested from the keyboard, so the button's conditions are checked here again.
  if (!m_btnOK.IsWindowEnabled()) return;
  // A refusal leaves the dialog open, with the data and the preview as they were.
  if ((m_eViewMode == 0 || m_eViewMode == 2) && !ConfirmTargetFolder(m_editFolder.GetWindowText())) return;
  // The preview windows were given the address of m_data, a member of this dialog, so they are
  // told to drop it before the dialog ends.
  UpdatePreview(nullptr);
  // With the list emptied, a later UpdatePreview, for instance from a kill-focus, reaches no
  // window.
  m_apwndPreview = {};
  // Catches a value typed but not yet committed. If the count edit still agrees with the stored
  // count, the width edit may hold the new value; if it differs, the count is used. In full range
  // both branches lead to the initial width.
  if (CountValue() == m_data.m_iCount)
    RecomputeFromWidth(WidthValue());
  else
    RecomputeFromCount(CountValue());
  Apply();
  m_bAxisX = m_checkX.GetCheck() == BST_CHECKED;
  m_bAxisY = m_checkY.GetCheck() == BST_CHECKED;
  m_bAxisZ = m_checkZ.GetCheck() == BST_CHECKED;
  m_bSeparateSeries = m_checkSeparate.GetCheck() == BST_CHECKED;
  CRegistryEx reg(HKEY_CURRENT_USER, kGUIStateKey, 1);
  // The values are stored with single precision: 0.1 is written as 0.100000001490116.
  // FillValueList finds the entry again by distance.
  const auto asFloat = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  reg.WriteStringValue(L"dResliceInterval",
                       plat::FromUtf8(plat::FormatDouble("%.15f", asFloat(SelectedValue(m_comboInterval, m_intervalValues)))));
  reg.WriteStringValue(L"dResliceThickness",
                       plat::FromUtf8(plat::FormatDouble("%.15f", asFloat(SelectedValue(m_comboThickness, m_thicknessValues)))));
  EndDialog(IDOK);
}

// Values that Apply has already put into m_data stay there; the axis and separate-series flags and
// the registry are not touched.
void CZRKDResliceDialog::OnCancel() {
  UpdatePreview(nullptr);
  m_apwndPreview = {};
  EndDialog(IDCANCEL);
}
