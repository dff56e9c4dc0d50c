// CMeasurementView: the view of a measurement window. It owns a frozen copy of a slice window's
// image window (control 1234, popups off in the window the frame makes) and a filter chain of its
// own copied from the source view's chain, and shows the copy fitted to the view (zoom 0) or at a
// fixed zoom with scroll bars when the zoomed image is larger than the view. Zoom commands 32800 to
// 32809 choose 10 % ... 400 % and "To Window"; command 32851 (Esc) closes the window in the select
// tool and otherwise ends the drawing in the image window. While open the view is one of the
// document's views; a cursor change of the settings (hint bits 0x1 and 0x100) reaches its image
// window. UI thread only.
#pragma once
#include <memory>
#include <vector>

#include "viewer/imagedata/ImageFilters.h"
#include "viewer/windows/BaseView.h"

class QScrollBar;

constexpr UINT ID_MEASUREMENT_IMAGE_WINDOW = 1234;
constexpr UINT ID_ZOOM_10 = 32800;
constexpr UINT ID_ZOOM_TO_WINDOW = 32809;
constexpr UINT ID_CANCEL_EDIT_KEY = 32851;

class CMeasurementView : public CBaseView {
 public:
  // A copy of the source window; the source view's chain when its parent is a CBaseView (null
  // chain: none).
  CMeasurementView(CBitmapWnd* pSource, CSellanDoc* pDoc, CImageFilters* pSourceFilters);
  ~CMeasurementView() override;

  int OnCreate() override;
  void OnDestroy() override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // WMU_SHOW_CONTEXT_MENU (a right click on a selected object in the image window): the selected
  // object's menu at the cursor.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CImageFilters* GetImageFilters() const override { return const_cast<CImageFilters*>(&m_imageFilters); }
  void MakePresentationImage();
  void UpdateScrollSizes();
  CSize GetTotalSize() const { return m_totalSize; }
  // The zoom factor of a command 32800..32809; -1 for other ids.
  static double ZoomOfCommand(UINT nID);

  double m_dZoom = 0;
  std::unique_ptr<CBitmapWnd> m_pImageWnd;
  CImageFilters m_imageFilters{FALSE};
  CImageFilters* m_pSourceFilters = nullptr;
  QScrollBar* m_pHScroll = nullptr;
  QScrollBar* m_pVScroll = nullptr;

 private:
  void Layout();
  CSize m_totalSize{10, 10};
  bool m_bInLayout = false;
  // The document's views as listeners of the own chain.
  std::vector<std::unique_ptr<IImageFilterView>> m_documentViewLinks;
};
