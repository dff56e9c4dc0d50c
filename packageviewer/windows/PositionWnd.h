// CPositionWnd: the fourth cell of the main view's grid. Its four "slices" are pictures of the
// volume crossed by its X, Y and Z planes with a legend of the window arrangement (one for each
// X/Z inversion); over the picture it writes, in green, the acquisition data of the export, the
// current slice positions, the volume position and the zoom. Dragging it with the left button
// drags the three-view picture (asked of the parent) out as a bitmap file. It has no rulers and
// applies no filters. UI thread only.
#pragma once
#include <string>

#include "packageviewer/windows/BitmapWnd.h"

namespace pellar {

class CPellarDoc;

class CPositionWnd : public CBitmapWnd {
 public:
  struct TEXT_ITEM {
    RECT rc{0, 0, 0, 0};
    std::wstring text;
  };
  enum : int { kItemCount = 23, kDrawnItems = 19 };
  // Kinds of UpdateData (and of WMU_UPDATE_DATA_MSG).
  enum : int { kKindZ = 2, kKindY = 3, kKindX = 4, kKindZoom = 8 };

  explicit CPositionWnd(int nWindowIndex = 3);
  ~CPositionWnd() override;

  void LoadInfo(const CPellarDoc& doc);
  void UpdateData(int kind, double value);
  // Places the items for a client of W x H pixels (the font height follows H).
  void LayoutTexts(int width, int height);

  const TEXT_ITEM& GetItem(int index) const { return m_items[index]; }
  const LOGFONTW& GetLogFont() const { return m_logFont; }
  // The text drawn for a position in millimetres: "Z -1.500 mm" with a pad before small values.
  static std::wstring FormatPosition(wchar_t axis, double mm);
  // The thumbnail size of a drag picture of W x H: half the width, at least 64.
  static SIZE DragThumbnailSize(int width, int height);
  // The file source of the last three-view drag (it keeps the file until the next drag).
  COleDataFileSource* GetThreeViewSource() const { return m_pThreeViewSource; }

  QImage GetSliceBitmap(int index) override;
  int GetAnnotationCount(int) const override { return 0; }
  void OnLButtonDownTool(UINT nFlags, int x, int y) override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

 protected:
  // Runs the file drag of the three-view picture; the effect chosen.
  virtual DWORD DoThreeViewDrag(const QImage& picture, int x, int y);

 private:
  void DrawItems(CDC* pDC) const;
  void DragThreeView(int x, int y);

  TEXT_ITEM m_items[kItemCount];
  LOGFONTW m_logFont{};
  COleDataFileSource* m_pThreeViewSource = nullptr;
};

}  // namespace pellar
