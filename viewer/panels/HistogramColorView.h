// CHistogramColorView: the VOI pane. Edits the document's set of volumes of interest (CMultiVOI):
// the histogram control in VOI mode shows and drags the selected VOI's opacity curve, a colour-table
// bar above it shows the document's VOI colours, the list holds one item per VOI (check box = the
// enabled flag, two swatches = the left and right colours, text = the name), five push-like buttons
// pick the curve shape, the width and level edits (densities while calibrated) and the sharpness
// edit (trapezoid only) set the selected VOI's window. Every change that alters the tables goes
// through IHistogramDocument::ApplyVOILut as a final change (the document rebuilds and sends the
// tables); a rename only marks the document modified. The VOI set, its selection and the tables
// belong to the document. User-interface thread only.
#pragma once
#include <array>

#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/panels/HistogramBaseView.h"
#include "viewer/panels/HistogramDocument.h"
#include "viewer/panels/LUTCtrl.h"
#include "viewer/panels/controls/CheckEditListBox.h"
#include "platform/uikit/XTPButton.h"

class CHistogramColorView : public CHistogramBaseView {
  DECLARE_DYNCREATE(CHistogramColorView)

 public:
  enum : UINT {
    IDC_VOI_LIST = 1131,
    IDC_LUT = 1329,
    IDC_SHARPNESS = 1366,
    IDC_LABEL_SHARPNESS = 1370,
    IDC_SPIN_SHARPNESS = 1381,
    IDC_SHAPE_LF = 1402,
    IDC_SHAPE_TL = 1403,
    IDC_SHAPE_T = 1404,
    IDC_SHAPE_TR = 1405,
    IDC_SHAPE_RF = 1406,
  };
  enum : UINT { ID_VOI_TO_TOP = 33156, ID_VOI_TO_BOTTOM = 33157, ID_VOI_UP = 33158, ID_VOI_DOWN = 33159,
                ID_VOI_DELETE = 33164 };

  CHistogramColorView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  void ApplyEditValues() override;
  void Redraw() override;

  void ShowSelectedVOI();
  void FillVOIList();

  CCheckEditListBox& GetVOIList() { return m_listVOI; }
  CLUTCtrl& GetLUTBar() { return m_lut; }
  CNumEdit& GetSharpnessEdit() { return m_editSharpness; }
  CHistogramSpin& GetSharpnessSpin() { return m_spinSharpness; }
  CStatic& GetSharpnessLabel() { return m_labelSharpness; }
  // The button of a curve shape (0 .. 4).
  CXTPButton& GetShapeButton(int iShape);

  int OnCreate() override;

 protected:
  void Layout(int cx, int cy) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

 private:
  CMultiVOI* VOIs() const;
  bool IsValidIndex(int i) const;
  // The tables rebuilt and sent as final (with the volume-rendering update when it renders VOIs).
  void RebuildFinal();
  void PressShape(int iShape);
  void AddVOI();
  void OnListDeleted();
  void MoveByList(int iDelta);
  void MoveUp();
  void MoveDown();
  void MoveToTop();
  void MoveToBottom();
  void DeleteSelected();
  void SetShape(int iShape);
  void OnRenamed();
  void OnItemChanged();
  void OnSelectionChanged();
  void AfterCommandMove(int iSelection);
  std::wstring DefaultName(const std::wstring& strBase, int n) const;

  CLUTCtrl m_lut{8000};
  CCheckEditListBox m_listVOI;
  std::array<CXTPButton, 5> m_btnShapes;  // by curve type
  CNumEdit m_editSharpness;
  CHistogramSpin m_spinSharpness;
  CStatic m_labelSharpness;
  int m_iPendingDelete = -1;
};
