// CAirwayRavoView: the 3D pane of the airway window. One volume-rendering window (CRavoWnd, id 221
// "VolumeRenderer", airway kind 3, message id "<view number>.ViewRavo") showing the marked airway,
// made at VOLUME with SET once the document holds an airway marking; before that the view shows
// its background only, whatever hints arrive. It keeps the slice views' machinery but never makes
// slice windows: its slice requests only come back to set the ready flags. Cut commands go to the
// 3D window unchanged; the movie command starts one rotation movie at a time (the document's).
//   User-interface thread only.
#pragma once
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/xyz/RavoWnd.h"

class CAirwayRavoView : public CAirwaySliceView {
  DECLARE_DYNCREATE(CAirwayRavoView)

 public:
  static constexpr UINT ID_RAVO_MOVIE_CREATE = 33194;
  static constexpr UINT ID_FRAME_SAVE_3D = 33751, ID_FRAME_EXPORT_3D = 33757;

  CAirwayRavoView();
  ~CAirwayRavoView() override;

  void AddRavoImage(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                    const std::wstring& strMessageID) override;
  BOOL CanSaveImage() const override { return HasOwnAttitude() ? FALSE : TRUE; }
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void LayoutWindows(int cx, int cy) override;
  void DestroyImageWindows() override;
  void MakePresentationImage(CPosBitmapWnd* pWnd) override;
  CBitmapWnd* GetRavoWindow() const override { return m_pRavoWnd; }

  LRESULT OnUpdatePosition(WPARAM wParam) override;
  LRESULT OnRotateSlice(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnUpdateDepth(WPARAM, LPARAM) override { return 1; }
  LRESULT OnRenderFinalImage(WPARAM, LPARAM) override { return 1; }
  void OnRavoMovieCreate();
  void OnUpdateSaveExport(CCmdUI* pCmdUI) override;

  CRavoWnd* m_pRavoWnd = nullptr;
  BOOL m_bReadyRavo = TRUE;
  BOOL m_bCreateRavoWindow = TRUE;

 protected:
  int HitContextWindow(CPoint point) override;
  void PruneContextMenu(CMenu& menu) override;
  CBitmapWnd* ContextWindow() const override;

 private:
  void CreateRavoWindow();
  void RenderRavo(bool bLow);
};
