// CVolumeFilterDialog ("Volume Filter"): confirms suggested volume filter settings for a data set
// that carries none. The caller fills m_settings before DoModal and reads it (and m_bDontAskAgain)
// after IDOK; Cancel leaves m_settings as given. The median radius is editable only for the median
// filter.
//   LoadLegacyRavoFilterSettings: the filter of a data set opened on an older renderer's state:
// HKCU "SOFTWARE\Halvex\Voxa\LegacyRavoFilter" when it exists; else the older renderer's slice
// filter values under HKCU "SOFTWARE\Halvex\Ravo" (limited, then stored under LegacyRavoFilter);
// else the dialog over the main window, starting from mean filter, binning 2, median 2 (OK with
// "Don't ask me again" stores its choice). UI thread only.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ComboBox.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/NumSpinCtrl.h"
#include "viewer/proxy/VolumeFilterSettings.h"

class CVolumeFilterDialog : public CDialog {
 public:
  enum { IDD = 564 };
  enum {
    IDC_FILTER_TYPE = 1423, IDC_MEDIAN = 1120, IDC_SPIN_MEDIAN = 1422, IDC_BINNING = 1175, IDC_SPIN_BINNING = 1176,
    IDC_DONT_ASK = 1401
  };

  explicit CVolumeFilterDialog(CWnd* pParent);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  // The median edit and its spin control follow the selected filter (enabled for the median).
  void OnSelChangeFilterType();

  CVolumeFilterSettings m_settings;
  BOOL m_bDontAskAgain = TRUE;

  CComboBox m_comboFilter;
  CNumEdit m_editMedian;
  CNumSpinCtrl m_spinMedian;
  CNumEdit m_editBinning;
  CNumSpinCtrl m_spinBinning;
  CButton m_checkDontAsk;
  CButton m_buttonOK;
};

inline constexpr const wchar_t* kLegacyRavoFilterKey = L"SOFTWARE\\Halvex\\Voxa\\LegacyRavoFilter";

CVolumeFilterSettings LoadLegacyRavoFilterSettings();
