// CEditSharpnessDialog: the small modeless editor of the current filter chain's sharpness level
// (1 .. 49): a slider and a number that follow each other. Every change is stored in the chain at
// once; while the chain's filter method is the quick sharpening (11) its views re-filter: the
// slider's drag asks the visible views for quick images, its end and a typed number all views for
// final ones. Numbers outside 1 .. 49 are taken as 1 or 49. The caller records the screen
// rectangle of the button below which it opens (m_rcButton, all zeros: no move), makes it with
// new and CreateModeless, and forgets it: the editor closes when it loses the activation or on
// Enter or Esc, and then deletes itself. User-interface thread only.
#pragma once
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/SliderCtrl.h"
#include "viewer/panels/controls/NumEdit.h"

class CImageFilters;

class CEditSharpnessDialog : public CDialog {
 public:
  enum { IDD = 560 };
  enum : UINT { IDC_SHARPNESS_SLIDER = 1141, IDC_SHARPNESS_NUMBER = 1120 };

  // The chain is not owned and must outlive the editor.
  CEditSharpnessDialog(CImageFilters* pFilters, CWnd* pParent);
  ~CEditSharpnessDialog() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNcActivate(BOOL bActive) override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

  CSliderCtrl& GetSlider() { return m_slider; }
  CNumEdit& GetNumber() { return m_number; }
  // Editors alive now (each deletes itself after its window is gone).
  static int GetLiveCount();

  RECT m_rcButton{};
  BOOL m_bAutoDelete = TRUE;

 private:
  void OnNumberChanged();
  void OnSliderMoved(UINT nCode);

  CImageFilters* m_pFilters;
  CSliderCtrl m_slider;
  CNumEdit m_number;
};
