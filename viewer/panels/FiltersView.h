// CFiltersView: the filters pane of the shortcut bar. Two sliders set the current filter chain's
// contrast (the angle of the density line, 0 .. 90 degrees: slope 255 × tan(a) / 7999, at 90 a
// window width of 1) and brightness (the pivot's data level, the grey level kept); four buttons
// switch the chain's filters: "Sharpen" the quick sharpening (method 11, its drop-down part opens
// the sharpness editor below it), "Adv.", "Sig." and "Gamma" open the pop-up menus of the advanced
// filters and the sigmoid and gamma tables, whose commands this view handles (a second choice of
// the same entry switches it off). A slider's drag asks the visible views for quick images, its end
// all views for final ones. The buttons need the filter library with its two 16-bit entries, a
// chain that allows 16-bit filters and a layout other than the airway one. The pane keeps no state:
// every value lives in the current chain. User-interface thread only.
#pragma once
#include <vector>

#include "platform/ui/widgets/SliderCtrl.h"
#include "platform/uikit/XTPButton.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/windows/BaseFormView.h"

class CCmdUI;
class CSellanDoc;

class CFiltersView : public CBaseFormView {
  DECLARE_DYNCREATE(CFiltersView)

 public:
  enum { IDD = 558 };
  enum : UINT { IDC_ADVANCED = 1413, IDC_SHARPEN = 1416, IDC_GAMMA = 1417, IDC_SIGMOID = 1418,
                IDC_CONTRAST = 1142, IDC_BRIGHTNESS = 1141, IDC_ICON_CONTRAST = 1419, IDC_ICON_BRIGHTNESS = 1420 };

  CFiltersView();
  ~CFiltersView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;

  // The commands of the pop-up menu of "Adv." (0), "Sig." (1) or "Gamma" (2), in menu order.
  static std::vector<UINT> MenuCommands(int iSubmenu);
  // The command that matches the chain's contrast setting (method and value within 1e-6), 0 when none.
  static UINT ContrastCommandOf(const CImageFilters& chain);

  CXTPButton m_btnAdvanced, m_btnSharpen, m_btnGamma, m_btnSigmoid;
  CSliderCtrl m_sliderContrast, m_sliderBrightness;
  CStatic m_iconContrast, m_iconBrightness;

 private:
  CSellanDoc* Doc() const;
  CImageFilters* Chain() const;
  void OnAdvancedFilter(UINT nID);
  void OnContrastFilter(UINT nID);
  void OnUpdateFilterCommand(UINT nID, CCmdUI* pCmdUI);
  void OnSliderScroll(CSliderCtrl& slider, UINT nCode);
  void ToggleSharpening();
  void OpenSharpnessEditor();
  void ShowMenu(int iSubmenu, CXTPButton& button);
  void Layout(int cx, int cy);

  CImageFilterViewOf<CFiltersView> m_chainObserver{*this};
  CSellanDoc* m_pObservedDoc = nullptr;
};
