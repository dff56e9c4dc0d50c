// CEditFilterPresetDialog: asks the name of a new filter preset and which settings it takes (the
// current slice settings, the volume-rendering settings). The caller sets m_strLabel and the two
// flags, runs DoModal and reads them back after OK. OK is enabled exactly while the label is not
// empty and at least one box is ticked; the label starts selected with the focus, so typing
// replaces it.
// CFilterPresetPrompt runs it for the document (IFilterPresetPrompt). UI thread only; modal.
#pragma once
#include <string>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"
#include "viewer/panels/presets/FilterPresetPrompt.h"

constexpr UINT IDC_PRESET_LABEL = 1120;
constexpr UINT IDC_PRESET_SLICE = 1401;
constexpr UINT IDC_PRESET_RAVO = 1139;

class CEditFilterPresetDialog : public CDialog {
 public:
  enum { IDD = 550 };
  explicit CEditFilterPresetDialog(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  std::wstring m_strLabel;
  BOOL m_bSlice = FALSE;
  BOOL m_bRavo = FALSE;
  CStatic m_labelCaption;
  CEdit m_label;
  CButton m_slice;
  CButton m_ravo;
  CButton m_ok;
  CButton m_cancel;

 private:
  void UpdateOK();
};

class CFilterPresetPrompt : public IFilterPresetPrompt {
 public:
  bool AskFilterPreset(std::wstring& strLabel, BOOL& bSlice, BOOL& bRavo, CWnd* pParent) override;
};
