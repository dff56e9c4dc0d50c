// CImageList: a list of equal-sized images, as the kit's image lists use them. A list is created with
// its image size, its colour depth and mask flags, an initial count and a grow count; images are
// added from 32-bit images (their own alpha), from bitmaps with a mask colour (pixels of that colour
// become transparent, the rest opaque; a strip wider than the image width adds one image per
// width) and from icons (rendered at the list's size). Images come back as ARGB32 images of the
// list's size. A list that is not created holds nothing and refuses additions.
#pragma once
#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/wintypes.h"

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
 public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // FALSE for a size that is not positive or negative counts; the list is emptied either way.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // Empties the list and marks it not created; FALSE when it was not created.
  BOOL DeleteImageList();
  // True between Create and DeleteImageList (the kit's non-null list handle).
  bool GetSafeHandle() const { return m_bCreated; }

  // Index of the added image, -1 when the list is not created or the image is null. An image of
  // another size is scaled to the list's size.
  int Add(const QImage& image);
  // One image per list width of the bitmap (at least one); pixels equal to crMask (RGB, red low)
  // become transparent. Index of the first added image, -1 on failure.
  int Add(const QImage& bitmap, COLORREF crMask);
  // The icon rendered at the list's size; -1 for a null icon.
  int Add(const QIcon& icon);

  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  QImage GetImage(int nImage) const;  // null image for an index out of range
  QSize GetImageSize() const { return {m_cx, m_cy}; }
  UINT GetFlags() const { return m_nFlags; }
  int GetGrowCount() const { return m_nGrow; }
  int GetInitialCount() const { return m_nInitial; }

 private:
  bool m_bCreated = false;
  int m_cx = 0;
  int m_cy = 0;
  UINT m_nFlags = 0;
  int m_nInitial = 0;
  int m_nGrow = 0;
  std::vector<QImage> m_images;
};
