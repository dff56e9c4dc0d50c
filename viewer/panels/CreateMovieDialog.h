// The "Create Movie" dialog: frame rate, duration, frame size, movie kind (rotation about Z between
// two angles, or a cut along Y), comments and the target file (one AVI file, or BMP, JPEG, PNG or
// RAW images in a folder, which is asked about when it is not empty: string 292). It edits its own
// copy of the movie settings (m_movieData); the caller copies the document's settings in before
// DoModal and back after IDOK. Only "Save As..." ends it with IDOK; Enter never closes it.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/NumSpinCtrl.h"
#include "viewer/proxy/RavoRenderInputs.h"

class CCreateMovieDialog : public CDialog {
 public:
  enum { IDD = 504 };
  enum {
    IDC_FRAME_RATE = 1321, IDC_DURATION = 1121, IDC_FRAME_SIZE = 1122, IDC_ANGLE_START = 1230, IDC_ANGLE_END = 1124,
    IDC_SPIN_FRAME_RATE = 1315, IDC_SPIN_DURATION = 1316, IDC_SPIN_FRAME_SIZE = 1317, IDC_SPIN_ANGLE_START = 1318,
    IDC_SPIN_ANGLE_END = 1319, IDC_Z_ROTATION = 1320, IDC_Y_CUT = 1178, IDC_COMMENTS = 1116,
    IDC_SAVE_TO_DATABASE = 1351, IDC_SAVE_TO_PACS = 1352, IDC_SAVE_AS = 1350
  };

  CCreateMovieDialog(CWnd* pParent, BOOL bDatabase);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  void OnBnClickedButtonSavetohdd();
  void ApplyControlsToMovieData();
  void UpdateMovieTypeControls();
  void OnZRotation();
  void OnYCut();

  int m_iLogChannel;
  CRavoMovieData m_movieData;
  CNumEdit m_editFrameRate;
  CNumEdit m_editDuration;
  CNumEdit m_editFrameSize;
  CNumEdit m_editAngleStart;
  CNumEdit m_editAngleEnd;
  CNumSpinCtrl m_spinFrameRate;
  CNumSpinCtrl m_spinDuration;
  CNumSpinCtrl m_spinFrameSize;
  CNumSpinCtrl m_spinAngleStart;
  CNumSpinCtrl m_spinAngleEnd;
  CEdit m_editComments;
  CButton m_radioZRotation;
  CButton m_radioYCut;
  CButton m_buttonSaveToDatabase;
  CButton m_buttonSaveToPacs;
  CButton m_buttonSaveAs;
  CButton m_buttonCancel;
  BOOL m_bDatabase;
};
