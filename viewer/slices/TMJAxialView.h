// CTMJAxialView: the axial view of the TMJ layout. It shows and edits both joint curves (first and
// second, in that order), keeps the other side's panorama line and cross-sections in step while one
// side's curve changes, toggles the mid-sagittal lines of both curves together (33357) and keeps
// the joint panoramas and cross-sections on the axial chain while their curve does not exist.
// Its own attitude is 4; its window finds both joint curves under the cursor. UI thread only.
#pragma once
#include "viewer/slices/AxialView.h"

class CCmdUI;

class CTMJAxialView : public CAxialView {
  DECLARE_DYNCREATE(CTMJAxialView)

 public:
  static constexpr UINT ID_SHOW_MID_SAGITTAL_LINE = 33357;

  CTMJAxialView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  CCurveData* GetValidCurve() const override;
  LRESULT OnUpdateVxDepth(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  void OnShowMidSagittalLine();
  void OnUpdateShowMidSagittalLine(CCmdUI* pCmdUI);

 private:
  CCurveData* Curve(int i) const;
  static bool IsValid(const CCurveData* pCurve);
  void RecomputeCurve(CCurveData* pCurve, LPARAM lFirst, LPARAM lSecond);
};
