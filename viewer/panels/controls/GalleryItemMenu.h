// CGalleryItemMenu: a gallery item that looks like an entry of a popup menu: a gripper column at
// its left, the highlight over it while hot, a check mark in the gripper column while it is the
// gallery's checked (current) item, and its caption on one line after the column, cut with an
// ellipsis when it does not fit. Its tooltip is its caption.
// CGalleryItemMenuData<T>: the same item carrying the value of its menu entry (the item's payload).
// User-interface thread only.
#pragma once
#include <any>
#include <string>

#include "platform/uikit/Gallery.h"

class CGalleryItemMenu : public CXTPControlGalleryItem {
 public:
  static constexpr int kGripperWidth = 24;
  static constexpr int kTextGap = 10;

  CGalleryItemMenu(UINT nID, const std::wstring& strCaption) : CXTPControlGalleryItem(nID, strCaption) {}
  void Draw(QPainter& painter, const QRect& rect, const QPalette& palette, bool bHot, bool bChecked) const override;
  const std::wstring& GetTooltip() const { return GetCaption(); }
  // The rectangle of the check mark within the item's rectangle.
  static QRect CheckRect(const QRect& rect);
};

template <class T>
class CGalleryItemMenuData : public CGalleryItemMenu {
 public:
  CGalleryItemMenuData(UINT nID, const std::wstring& strCaption, const T& value) : CGalleryItemMenu(nID, strCaption) {
    SetPayload(value);
  }
  const T& GetValue() const { return *std::any_cast<T>(&GetPayload()); }
};
