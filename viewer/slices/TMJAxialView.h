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
  CTMJAxialView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  CCurveData* GetValidCurve() const override;
  LRESULT OnUpdateVxDepth(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) override;

  // "Show Mid-sagittal Line" over both joint curves.
  void OnShowMidSagittalLine() override;
  void OnUpdateShowMidSagittalLine(CCmdUI* pCmdUI) override;

 private:
  CCurveData* Curve(int i) const;
  static bool IsValid(const CCurveData* pCurve);
  void RecomputeCurve(CCurveData* pCurve, LPARAM lFirst, LPARAM lSecond);
};
