// CXYZLayoutView: the button panel of the XYZ layout (form 123, 177 x 68 dialog units, two rows
// of five places). Z Rev., X Rev. and Decoup forward their commands to the main window; Reorient,
// the rendering-method buttons and Sync pop up their menus below the button; Align aligns the
// volume with the selected implant; Cursor toggles the XYZ planes in the 3D image; Movie runs the
// movie dialog and, on OK, takes its settings into the document and sends 33194 to the main window;
// Contrast, POI and Depth pick the XYZ mouse mode (1, 2, 3; the active one again gives 0).
//   Enabled with a loaded volume in the XYZ layout (Z Rev., X Rev., Cursor and Contrast in the
// Airway layout too); Movie also not while a movie is written. The registry switches
// bEnableContrastTool, bEnablePOITool, bEnableDepthTool (default off) and
// bEnableImplantOrientationTool (default on; off hides Align and moves Sync/Decoup, Z Rev., X Rev.
// and Reorient one place right) are read once. UI thread only.
#pragma once
#include <utility>
#include <vector>

#include "platform/uikit/XTPButton.h"
#include "viewer/windows/BaseFormView.h"

class CSellanDoc;

class CXYZLayoutView : public CBaseFormView {
  DECLARE_DYNCREATE(CXYZLayoutView)

 public:
  enum {
    IDD = 123,
    IDC_Z_REV = 1153, IDC_X_REV = 1148, IDC_REORIENT = 32959, IDC_ALIGN = 1328, IDC_RAVO = 1336, IDC_MIPS = 1337,
    IDC_RAYSUM = 1338, IDC_SYNC = 1189, IDC_DECOUPLE = 1191, IDC_CURSOR = 1208, IDC_MOVIE = 1156,
    IDC_CONTRAST = 1426, IDC_POI = 1425, IDC_DEPTH = 1427
  };
  enum { ID_RENDER_VOLUME = 33320, ID_RENDER_MIP = 33321, ID_RENDER_RAYSUM = 33322, ID_RAVO_MOVIE_CREATE = 33194 };

  CXYZLayoutView();

  void OnInitialUpdate() override;
  void UpdateControls() override;
  void EnableControls(BOOL bEnable) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  void OnBnClickedButtonCreateMovie();
  // Mouse mode of the XYZ slice windows: iMode, or 0 when it is the current one.
  void ToggleMouseMode(int iMode);
  // The rendering-method commands 33320-33322 (methods 0, 2, 3); FALSE for other ids.
  BOOL OnRenderingMethod(UINT nID);
  // The dialog-unit place of a button now (left, top), for tests and the layout.
  std::pair<int, int> PlaceOf(UINT nID) const;

  CXTPButton m_btnZRev, m_btnXRev, m_btnReorient, m_btnAlign, m_btnRavo, m_btnMips, m_btnRaySum, m_btnSync,
      m_btnDecouple, m_btnCursor, m_btnMovie, m_btnContrast, m_btnPoi, m_btnDepth;

 private:
  CSellanDoc* GetSellanDoc() const;
  CXTPButton* ButtonOf(UINT nID);
  // Pops up the commands below the button (radio check on `checked`); the chosen command goes to
  // this panel first, then the main window.
  void PopupCommands(const std::vector<UINT>& commands, CXTPButton& button, UINT checked);
  void PlaceButtons();

  bool m_bImplantTool = true;
};

void RegisterXYZPanels();
