// COleDropSourceEx: the drop source of a file drag, with the image that follows the cursor. The
// image list is owned; SetDragImage makes a one-image list from a bitmap with a mask colour (pixels
// of that colour are transparent). BeginDragImage starts showing an image of the list at a hot
// spot; during a drag the image is the drag's pixmap (image 0 when no image drag was begun, with
// the hot spot 16, 16).
#pragma once
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <memory>

#include "platform/ui/core/WinGeometry.h"
#include "platform/uikit/ImageList.h"

constexpr UINT ILC_COLORDDB = 0x00FE;

class COleDropSourceEx {
 public:
  COleDropSourceEx() = default;
  virtual ~COleDropSourceEx();
  COleDropSourceEx(const COleDropSourceEx&) = delete;
  COleDropSourceEx& operator=(const COleDropSourceEx&) = delete;

  // cx x cy images from the bitmap, crMask transparent; FALSE (no image) when it cannot be added.
  virtual BOOL SetDragImage(const QImage& bitmap, int cx, int cy, COLORREF crMask);
  // Takes the list (the previous one is deleted); TRUE.
  virtual BOOL SetDragImageList(CImageList* pList);
  // FALSE without a list or for an index that is not one of its images.
  virtual BOOL BeginDragImage(const POINT& hotSpot, const POINT& screenPoint, int nIndex);
  // FALSE without a list.
  virtual BOOL EndDragImage();
  virtual CImageList* GetDragImageList() { return m_pDragImageList.get(); }

  bool IsDraggingImage() const { return m_nDragImage >= 0; }
  // The pixmap and hot spot a drag shows.
  QPixmap GetDragPixmap() const;
  QPoint GetHotSpot() const;

 private:
  std::unique_ptr<CImageList> m_pDragImageList;
  int m_nDragImage = -1;
  POINT m_hotSpot{16, 16};
};
