// CHistogramView: the form of the Histogram pane (dialog 103): the histogram control, the grey and
// data ranges of the mapping, the ends of the shown data axis, and the buttons "+" and "-" (zoom the
// data axis), "Auto" (a window around the histogram's peak), "Stennic" (the export's display
// range) and "Reset" (the full range). Changes go to the main window through the deferred queue;
// the view ignores the hint they come back with. Controls keep their distance to the bottom (and
// the right for the axis's upper end) when the view is resized; the control grows. UI thread only.
#pragma once
#include <QPointer>
#include <memory>

#include "packageviewer/windows/HistogramWnd.h"
#include "platform/ui/widgets/FormView.h"

class QLabel;

namespace pellar {

class CHistogramView : public CFormView {
  DECLARE_DYNCREATE(CHistogramView)

 public:
  enum : UINT {
    IDD = 103,
    IDC_HISTOGRAM = 1017,
    IDC_GRAY_MIN = 1018,
    IDC_DATA_MIN = 1019,
    IDC_GRAY_MAX = 1020,
    IDC_DATA_MAX = 1021,
    IDC_HOST_RANGE = 1022,
    IDC_RESET = 1023,
    IDC_SHOWN_MIN = 1029,
    IDC_SHOWN_MAX = 1030,
    IDC_ZOOM_IN = 1031,
    IDC_ZOOM_OUT = 1032,
    IDC_AUTO = 1033,
  };

  CHistogramView();
  ~CHistogramView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT nType, int cx, int cy) override;

  void OnZoomIn();
  void OnZoomOut();
  void OnAuto();
  void OnHostRange();
  void OnReset();
  void UpdateLabels();

  CHistogramWnd* GetHistogramWnd() const { return m_pHistogram.get(); }
  std::wstring GetLabel(UINT nID) const;

  // The size the form's controls are laid out for (the dialog's size); empty before they exist.
  QSize GetBaseSize() const { return m_baseSize; }

 private:
  void PostHistogramChanged();
  void BuildControls();

  std::unique_ptr<CHistogramWnd> m_pHistogram;
  struct Anchored {
    QPointer<QWidget> pWidget;
    QRect base;
    int kind;  // 0 grows, 1 bottom left, 2 bottom right
  };
  std::vector<Anchored> m_anchored;
  QSize m_baseSize;
};

}  // namespace pellar
