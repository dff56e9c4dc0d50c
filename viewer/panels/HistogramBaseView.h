// CHistogramBaseView: the form pane around a histogram control: window width ("WW:") and level
// ("WL:") edits with spins, the VOI set's opacity slider, the value labels painted under the histogram, "Add Preset..." (hidden)
// and the registered messages of the control. Panes of one document share the horizontal zoom of
// their histograms (linked scrolling) and all repaint on a change of the histogram axis.
// Update hints: FILTER_IMAGES runs UpdateControls and Redraw; UPDATE_CONTROLS runs UpdateControls
// and redraws when RENDER is set or the control's enabled state changed; 0x10000 sets the spin
// steps from the document's step settings (in density units, at least 1 in magnitude, while a
// calibrated volume is loaded). The document comes from SetHistogramDocument (tests) or, at the
// first OnInitialUpdate, from the view's CSellanDoc. User-interface thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/SliderCtrl.h"
#include "platform/ui/widgets/View.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/NumSpinCtrl.h"

class CDensityConversion;

// The panes' update hints.
inline constexpr LPARAM kHintHistogramPanes = 0x42080000;  // FILTER_IMAGES | COLOR | VOI

// A spin that tells its pane after it stepped its edit.
class CHistogramSpin : public CNumSpinCtrl {
 public:
  std::function<void()> onStepped;

 protected:
  void OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult) override;
};

class CHistogramBaseView : public CView {
 public:
  enum : UINT {
    IDC_HISTOGRAM = 1067,
    IDC_WINDOW_WIDTH = 1362,
    IDC_WINDOW_LEVEL = 1363,
    IDC_SPIN_WIDTH = 1382,
    IDC_SPIN_LEVEL = 1383,
    IDC_LABEL_WIDTH = 1332,
    IDC_LABEL_LEVEL = 1333,
    IDC_ADD_PRESET = 1410,
    IDC_OPACITY = 1364,
  };

  CHistogramBaseView();
  ~CHistogramBaseView() override;

  // The document seam; not owned. Without one the pane takes its view document at initialisation.
  void SetHistogramDocument(IHistogramDocument* pDocument) { m_pDoc = pDocument; }
  IHistogramDocument* GetHistogramDocument() const { return m_pDoc; }
  CHistogramWnd& GetHistogramWnd() { return m_histogram; }
  CNumEdit& GetWidthEdit() { return m_editWidth; }
  CNumEdit& GetLevelEdit() { return m_editLevel; }
  CHistogramSpin& GetWidthSpin() { return m_spinWidth; }
  CHistogramSpin& GetLevelSpin() { return m_spinLevel; }
  CSliderCtrl& GetOpacitySlider() { return m_sliderOpacity; }
  bool IsInitialised() const { return m_bInitialised; }

  virtual void ApplyEditValues() {}
  virtual void Redraw();
  virtual void UpdateControls() {}
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

  // The value labels under the histogram: texts and boxes as OnPaint draws them (the zero label
  // empty when it is not drawn; the last one empty when it would overlap the first).
  struct Labels {
    std::wstring first, last, zero;
    RECT rcFirst{}, rcLast{}, rcZero{};
  };
  Labels ComputeLabels(CDC& dc) const;
  RECT GetLabelArea(CDC& dc) const;

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;
  // Registered messages of the control, commands of the controls, WMU_UPDATE. Enter in either
  // edit applies both edits (an event filter on the edits).
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The panes of a document (windows that exist), this one included.
  std::vector<CHistogramBaseView*> PanesOfDocument() const;
  bool IsCalibrated() const;
  CDensityConversion* CurrentConversion() const;
  void SetSpinSteps();
  // Enter in the edit applies the pane's edits and selects the edit's text.
  void InstallEnterKey(CEdit& edit);
  // Width and level edit ranges and decimals: densities while enabled and calibrated, else data
  // levels 0 .. 7999 with no decimals.
  void SetWindowEditRanges(BOOL bEnabled);
  // Lays out the common controls in the rectangle left of the right column.
  virtual void Layout(int cx, int cy);
  virtual BOOL OnCommand(UINT nID, UINT nCode);
  LRESULT OnUpdateHistogram(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateScrollInfo(WPARAM wParam, LPARAM lParam);
  // The opacity slider moved: the VOI set's opacity scale is 1 - position / 1000.
  void OnOpacityScroll(UINT nCode);
  // The slider shows the VOI set's opacity scale (top = full opacity).
  void ShowOpacityScale();
  // The document from the view's CSellanDoc when none was set.
  void AttachViewDocument();

  IHistogramDocument* m_pDoc = nullptr;
  std::unique_ptr<IHistogramDocument> m_pOwnedDoc;
  // The pane as a window of the document's filter collection (registered with the view document).
  CImageFilterViewOf<CHistogramBaseView> m_chainObserver{*this};
  CHistogramWnd m_histogram;
  CNumEdit m_editWidth, m_editLevel;
  CHistogramSpin m_spinWidth, m_spinLevel;
  CStatic m_labelWidth, m_labelLevel;
  CButton m_btnAddPreset;
  CSliderCtrl m_sliderOpacity;
  bool m_bInitialised = false;
  bool m_bLinkedScrolling = true;
  RECT m_rcHistogram{};
};
