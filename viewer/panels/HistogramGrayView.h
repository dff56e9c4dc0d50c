// CHistogramGrayView: the grey-scale pane. Sets the window (width and level) of the current filter
// chain's density conversion on the histogram, in density units while a calibration is in force;
// shows the conversion in a grey-scale bar above the histogram; switches the overflow and
// underflow highlights and their colours, the logarithmic histogram axis; "Auto" and "Reset".
// Changes end in WMU_UPDATE_HISTOGRAM (final) sent to the pane itself, which hands it to the main
// frame through the deferred-message queue. User-interface thread only.
#pragma once
#include "platform/uikit/ColorPicker.h"
#include "viewer/panels/GrayScaleTable.h"
#include "viewer/panels/HistogramBaseView.h"

class CHistogramGrayView : public CHistogramBaseView {
  DECLARE_DYNCREATE(CHistogramGrayView)

 public:
  enum : UINT {
    IDC_GRAY_SCALE = 1330,
    IDC_AUTO = 1094,
    IDC_RESET = 1078,
    IDC_OVERFLOW = 1064,
    IDC_UNDERFLOW = 1070,
    IDC_OVERFLOW_COLOR = 1147,
    IDC_UNDERFLOW_COLOR = 1148,
    IDC_LOG = 1401,
  };

  CHistogramGrayView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  void ApplyEditValues() override;
  void Redraw() override;

  // The colour picker of the id (IDC_OVERFLOW_COLOR or IDC_UNDERFLOW_COLOR) ended with the colour.
  void OnColorPicked(UINT nID, COLORREF color);
  CGrayScaleTable& GetGrayScale() { return m_grayScale; }
  CButton& GetButton(UINT nID);

  int OnCreate() override;

 protected:
  void Layout(int cx, int cy) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

 private:
  void SendFinalUpdate();

  CGrayScaleTable m_grayScale{8000};
  CButton m_btnAuto, m_btnReset, m_chkOverflow, m_chkUnderflow, m_chkLog;
  CXTPColorPicker m_btnOverflowColor, m_btnUnderflowColor;
};
