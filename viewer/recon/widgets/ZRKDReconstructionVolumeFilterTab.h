// CZRKDReconstructionVolumeFilterTab: composes the volume filter of a reconstruction: at most one
// smoothing filter (median, mean, Gaussian or bilateral; the last two only with advanced features)
// and at most one sharpness filter, each with one of its parameter-set names from the record's pool.
// Every choice becomes at once the record's current volume-filter parameters, the smoothing filter
// first; "None" in both groups keeps the parameters in force. The lists are drop-downs without
// typing. A host window creates the page with a record. UI thread only.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ComboBox.h"
#include "viewer/recon/widgets/ZRKDReconstructionTab.h"

// A group box that hands its controls' commands on to the page (its radio buttons exclude each other
// within the box only).
class CFilterGroupBox : public CButton {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && GetParent()) return GetParent()->SendMessage(message, wParam, lParam);
    return CButton::WindowProc(message, wParam, lParam);
  }
};

class CZRKDReconstructionVolumeFilterTab : public CZRKDReconstructionTab {
 public:
  enum { IDD = 617 };
  CZRKDReconstructionVolumeFilterTab() : CZRKDReconstructionTab(IDD) {}

  BOOL OnInitDialog() override;
  void InitializeControls();
  void UpdateControls();
  void UpdateVolumeFilterParams();
  void ApplyEditChanges() override {}
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // Between the choices and the radio buttons.
  void ExchangeChoices(BOOL bSave);

  int m_iSmoothingFilter = 0;  // 0 none, 1 median, 2 mean, 3 Gaussian, 4 bilateral
  int m_iEdgeFilter = 0;       // 0 none, 1 sharpness
  CComboBox m_cmbMedian;       // 1432
  CComboBox m_cmbMean;         // 1434
  CComboBox m_cmbGaussian;     // 1436
  CComboBox m_cmbBilateral;    // 1438
  CComboBox m_cmbSharpness;    // 1443

  CFilterGroupBox m_grpSmoothing, m_grpEdge;  // 1428, 1439
  CButton m_radio[7];                 // 1430, 1431, 1433, 1435, 1437, 1441, 1442

 private:
  CComboBox* ListOf(const std::string& strFilter);
};
