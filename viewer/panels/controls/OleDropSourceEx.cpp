/*
 * Owns the drag image list and picks the pixmap and hot spot a drag shows. An m_nDragImage of -1
 * means no image was begun; a new list resets it, so an index never outlives the list it was
 * checked against.
 */
#include "viewer/panels/controls/OleDropSourceEx.h"

COleDropSourceEx::~COleDropSourceEx() {
  if (m_pDragImageList) EndDragImage();
}

BOOL COleDropSourceEx::SetDragImage(const QImage& bitmap, int cx, int cy, COLORREF crMask) {
  // On failure the unique_ptr frees the new list and the previous one stays in use.
  auto pList = std::make_unique<CImageList>();
  if (!pList->Create(cx, cy, ILC_COLORDDB | ILC_MASK, 0, 1) || pList->Add(bitmap, crMask) < 0) return FALSE;
  return SetDragImageList(pList.release());
}

BOOL COleDropSourceEx::SetDragImageList(CImageList* pList) {
  m_pDragImageList.reset(pList);
  m_nDragImage = -1;
  return TRUE;
}

BOOL COleDropSourceEx::BeginDragImage(const POINT& hotSpot, const POINT&, int nIndex) {
  if (!m_pDragImageList || nIndex < 0 || nIndex >= m_pDragImageList->GetImageCount()) return FALSE;
  m_nDragImage = nIndex;
  m_hotSpot = hotSpot;
  return TRUE;
}

BOOL COleDropSourceEx::EndDragImage() {
  if (!m_pDragImageList) return FALSE;
  // The list is kept, so GetDragPixmap falls back to image 0.
  m_nDragImage = -1;
  return TRUE;
}

QPixmap COleDropSourceEx::GetDragPixmap() const {
  if (!m_pDragImageList || m_pDragImageList->GetImageCount() == 0) return QPixmap();
  return QPixmap::fromImage(m_pDragImageList->GetImage(m_nDragImage >= 0 ? m_nDragImage : 0));
}

QPoint COleDropSourceEx::GetHotSpot() const {
  if (m_nDragImage < 0) return QPoint(16, 16);
  return QPoint(m_hotSpot.x, m_hotSpot.y);
}
