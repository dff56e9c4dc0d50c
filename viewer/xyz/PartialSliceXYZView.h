// CPartialSliceXYZView: the XYZ view in the SLNR layout's hidden pane that shows one partial-slice
// cube in its three slices (no 3D window, no splitter). In fixed-scale mode the slices stand in one
// row at the image size of the attitude in use, each framed by a 3-pixel line in its slice colour
// (Z red, Y blue, X green) one pixel outside the window. It takes the attitude in use as its own
// when a volume is set, reacts to other hints only while a cube is open, never restores saved
// window states, and keeps the document from saving a data set while it is shown.
//   UI thread only.
#pragma once
#include "viewer/xyz/XYZView.h"

class CPartialSliceXYZView : public CXYZView {
  DECLARE_DYNCREATE(CPartialSliceXYZView)

 public:
  static constexpr COLORREF kFrameZ = 0x0000FF, kFrameY = 0xFF0000, kFrameX = 0x00FF00;

  CPartialSliceXYZView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void LayoutPanes(int cx, int cy) override;
  void UpdateScrollSizes() override;
  // FALSE while the view's window is shown.
  BOOL CanSaveDataset() const;
  BOOL CanSaveImage() const override { return CanSaveDataset(); }
  void PrepareStateRestore(BOOL) {}

  // The image size of the attitude in use: the XYZ scale times its cuboid x and y over its voxel
  // ratio, rounded up.
  CSize GetAttitudeImageSize() const;
};
