// CRavoSettingsView: the 3D rendering settings panel (form 473). Every control writes straight into
// the document's CRavoImageData and asks the views for a new 3D image (0x88; 0x10188 at low
// quality while a slider's thumb is dragged); UpdateControls reads the values back.
//   The numeric edits of the field of view (1185), light attenuation (1146) and blending ratio
// (1121) apply when they lose the focus or Enter is pressed in the panel: at most one value per
// run, in that order, the others reset from the document. Light attenuation changes while it is
// switched off are stored without a render; the dragging resolution and, with the XYZ planes
// hidden, their opacity only store. UI thread only.
#pragma once
#include <QPointer>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/SliderCtrl.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/windows/BaseFormView.h"

class CSellanDoc;
class CRavoImageData;

class CRavoSettingsView : public CBaseFormView {
  DECLARE_DYNCREATE(CRavoSettingsView)

 public:
  enum {
    IDD = 473,
    IDC_SPECULAR = 1064, IDC_GRAY_ON_CUT = 1139, IDC_RESOLUTION = 1143, IDC_RESOLUTION_EDIT = 1147,
    IDC_PITCH = 1144, IDC_PITCH_EDIT = 1148, IDC_ATTENUATION_ON = 1140, IDC_ATTENUATION = 1141,
    IDC_ATTENUATION_EDIT = 1146, IDC_BLENDING = 1142, IDC_BLENDING_EDIT = 1121, IDC_PERSPECTIVE = 1177,
    IDC_PARALLEL = 1178, IDC_FOV = 1150, IDC_FOV_EDIT = 1185, IDC_OVERLAY = 1151, IDC_OVERLAY_LABEL = 1376,
    IDC_BACKGROUND = 1187, IDC_DRAG_RESOLUTION = 1149, IDC_LOW = 1194, IDC_HIGH = 1195
  };
  enum : LPARAM { HINT_RENDER = 0x88, HINT_RENDER_LOW = 0x10188 };

  CRavoSettingsView();

  void OnInitialUpdate() override;
  void UpdateControls() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Enter applies the edits and is consumed; everything else is left alone (FALSE).
  BOOL PreTranslateMessage(MSG* pMsg);
  void OnHScroll(UINT nSBCode, CWnd* pScrollBar);
  void ApplyEdits();

  CButton m_checkSpecular, m_checkGrayOnCut, m_checkAttenuation, m_radioPerspective, m_radioParallel, m_btnBackground;
  CSliderCtrl m_sliderResolution, m_sliderPitch, m_sliderAttenuation, m_sliderBlending, m_sliderFOV, m_sliderOverlay,
      m_sliderDragResolution;
  CNumEdit m_editResolution, m_editPitch, m_editAttenuation, m_editBlending, m_editFOV;
  CStatic m_labelOverlay;

 private:
  CSellanDoc* GetSellanDoc() const;
  void Render(LPARAM lHint);
  void OnButton(UINT nID);
  QPointer<QObject> m_pKeyFilter;
};
