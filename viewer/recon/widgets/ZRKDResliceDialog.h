// CZRKDResliceDialog ("Reslice Volume"): how a slice export is cut. The caller copies its reslice
// record into m_data, sets the axis and separate-series flags and the preview windows, runs
// DoModal and on IDOK reads m_data and the flags back.
// - Modes: 0 everything, folder required; 1 no folder row; 2 no axes, ranges or separate series
//   (the rest moves left, the dialog narrows), folder required; 3 as 2 without the folder row
//   (everything moves up, the dialog shortens).
// - The interval and thickness lists hold the record's allowed values ("%.3f"); each item keeps
//   its value as a double, and the record takes only allowed values. The last choice is kept in
//   HKCU GUIState dResliceInterval / dResliceThickness as "%.15f" of the single-precision value,
//   and the next opening selects the item nearest to it.
// - Count and width: "Full Range" takes the initial width; otherwise the width is kept within the
//   maximum width and made a whole number of intervals.
// - The preview sends WMU_UPDATE_SERIES (wParam the record or null, lParam the cursor bits) to the
//   three preview windows.
// - Enter in a field commits the field and keeps the dialog open. OK checks the folder (offered for
//   creation when missing) in the folder modes. Without allowed values only Cancel closes.
// User-interface thread only.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ComboBox.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"
#include "platform/uikit/BrowseEdit.h"
#include "viewer/core/SeriesData.h"
#include "viewer/panels/controls/NumEdit.h"

class CZRKDResliceDialog : public CDialog {
 public:
  enum {
    IDD = 538,
    IDC_AXES_GROUP = 1393,
    IDC_AXIS_X = 1385,
    IDC_AXIS_Y = 1139,
    IDC_AXIS_Z = 1140,
    IDC_FULL_RANGE = 1398,
    IDC_BY_COUNT = 1399,
    IDC_BY_WIDTH = 1400,
    IDC_COUNT = 1390,
    IDC_WIDTH = 1391,
    IDC_WIDTH_UNIT = 1392,
    IDC_SEPARATE = 1401,
    IDC_FOLDER_LABEL = 1386,
    IDC_FOLDER = 1387,
    IDC_COMMENTS_LABEL = 1114,
    IDC_COMMENTS = 1116,
    IDC_INTERVAL_LABEL = 1245,
    IDC_INTERVAL = 1242,
    IDC_INTERVAL_UNIT = 1244,
    IDC_THICKNESS_LABEL = 1247,
    IDC_THICKNESS = 1246,
    IDC_THICKNESS_UNIT = 1243,
  };

  explicit CZRKDResliceDialog(CWnd* pParent, double dmmMaxWidth = 0.0, double dmmInitialWidth = 0.0,
                              int eViewMode = 0, const wchar_t* lpszWindowTitle = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

  // Count and width from a width or a count (see above); shown in the two edits.
  void RecomputeFromWidth(double dmmWidth);
  void RecomputeFromCount(int nCount);
  // The controls into m_data: interval, thickness, folder, comments, count.
  void Apply();
  // The preview of the record (null clears it) in the preview windows.
  void UpdatePreview(const CSeriesData* pData);
  void UpdateControlStates();
  BOOL IsFullRange() const;

  CZRKDResliceData m_data;
  double m_dmmMaxWidth;
  double m_dmmInitialWidth;
  BOOL m_bAxisX = FALSE, m_bAxisY = FALSE, m_bAxisZ = FALSE;
  std::array<CWnd*, 3> m_apwndPreview{};
  BOOL m_bSeparateSeries = FALSE;
  std::wstring m_strTitle;
  std::int32_t m_eViewMode;

  CComboBox m_comboInterval, m_comboThickness;
  CButton m_btnOK, m_btnCancel;
  CNumEdit m_editCount, m_editWidth;
  CXTPBrowseEdit m_editFolder;
  CEdit m_editComments;
  CButton m_checkX, m_checkY, m_checkZ, m_checkSeparate;
  CButton m_groupAxes, m_radioFull, m_radioCount, m_radioWidth;
  CStatic m_labelWidthUnit, m_labelFolder, m_labelComments, m_labelInterval, m_labelIntervalUnit, m_labelThickness,
      m_labelThicknessUnit;

 private:
  void FillValueList(CComboBox& combo, std::vector<double>& values, const std::set<double>& allowed,
                     const wchar_t* lpszRegistryName, double dDefault);
  void ArrangeForMode();
  void OnCountKillFocus();
  void OnWidthKillFocus();
  // The edits' values; 0 for an empty or unreadable text.
  int CountValue();
  double WidthValue();
  // The item values of the two lists, by index.
  std::vector<double> m_intervalValues, m_thicknessValues;
  double SelectedValue(const CComboBox& combo, const std::vector<double>& values) const;
  int m_iLogChannel;
};
