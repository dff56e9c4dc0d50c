// CMagnifyTool: the slice window's magnifying glass. While the left button is held it keeps a
// snapshot of the window's picture and draws a circular lens around the mouse showing the snapshot
// enlarged twice, restoring the picture behind the lens as it moves. The lens square's side is the
// screen height / 6.25; at the right and bottom edges the lens is cut at the window's last column
// and row, at the left and top it runs past the edge.
#pragma once
#include <QImage>
#include <memory>

#include "platform/ui/widgets/Wnd.h"

namespace pellar {

class CMagnifyTool {
 public:
  // screenHeight < 0: the primary screen's height.
  CMagnifyTool(CWnd* pTarget, int width, int height, int screenHeight = -1);
  virtual ~CMagnifyTool();
  CMagnifyTool(const CMagnifyTool&) = delete;
  CMagnifyTool& operator=(const CMagnifyTool&) = delete;

  void Show();
  void SetTransparent(BOOL bTransparent);
  void Capture(CDC* pDC);
  void ReleaseSnapshot();
  void MoveTo(int x, int y, BOOL bForce);

  int GetLensSize() const { return m_nLensSize; }
  const RECT& GetLensRect() const { return m_rcLens; }
  BOOL HasSnapshot() const { return m_hSnapshotDC != nullptr; }

 private:
  CWnd* m_hTarget;
  QImage m_hSnapshot;
  std::unique_ptr<CDC> m_hSnapshotDC;
  int m_nWidth, m_nHeight;
  RECT m_rcLens{-1, -1, -1, -1};
  RECT m_rcPrevLens{-2, -2, -2, -2};
  POINT m_ptCenter{0, 0};
  int m_nLensSize;
  int m_nZoom = 2;
  BOOL m_bCircular = TRUE;
  BOOL m_bBorder = FALSE;
  BOOL m_bLensMode = TRUE;
  BOOL m_bTransparent = FALSE;
};

}  // namespace pellar
