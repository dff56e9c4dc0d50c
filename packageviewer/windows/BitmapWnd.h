// CBitmapWnd: one slice stack of Pellar on screen. It holds every slice of its stack as an image
// with a name and the length lines and angles drawn on it, shows one slice stretched over its
// client area with two cursor lines marking the other windows' slices and four rulers around it,
// converts between client pixels and millimetres (origin at the image centre), renders or saves a
// slice with its measurements at image size, and mirrors its stack. The mouse tools (Select,
// Erase, Length, Angle, Length 3D, magnifying glass) run a small state machine on the mode bits.
// The window talks to its parent (the main view) and the main window only through the registered
// messages of PellarMessages.h.
// Window index: 0 the Z, 1 the Y, 2 the X slice window, 3 the position window.
// User-interface thread, except GetSliceCount, GetSliceName, GetSliceBitmap and SaveSlice, which
// the export worker calls while the stack does not change.
#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packageviewer/model/Angle.h"
#include "packageviewer/model/Line2D.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/Wnd.h"

class COleDataFileSource;

namespace pellar {

class CMagnifyTool;
class CRulerWnd;

// Tool-mode bits; handlers dispatch on the low byte.
enum : int {
  OPMODE_SELECT = 1,
  OPMODE_ERASE = 2,
  OPMODE_LENGTH = 4,
  OPMODE_ANGLE = 8,
  OPMODE_LENGTH3D = 16,
  OPMODE_MAGNIFY = 32,
  OPMODE_DRAWING = 0x100,  // a measurement is being drawn in this window
  OPMODE_LOCKED = 0x200,   // a measurement is being drawn in another window
};

// Cursor-line bits.
enum : int { CURSOR_LINE_VERT = 1, CURSOR_LINE_HORZ = 2 };

struct CURSOR_LINE {
  COLORREF crColor = 0;
  RECT rcLine{0, 0, 0, 0};
  BOOL bVisible = FALSE;
  BOOL bDragging = FALSE;
  BOOL bMarksOnly = FALSE;
};

struct RULER_ENTRY {
  CRulerWnd* pRuler = nullptr;
  BOOL bShown = FALSE;
  BOOL bEnabled = TRUE;
};

class CBitmapWnd : public CWnd {
 public:
  // One slice. Copies share the image and the measurements; ClearSlices deletes them.
  struct structBitmapSlice {
    virtual ~structBitmapSlice() = default;
    virtual void Clear() {
      pImage = nullptr;
      strName.clear();
      lines.clear();
      angles.clear();
    }
    QImage* pImage = nullptr;
    std::wstring strName;
    std::vector<CLine2D*> lines;
    std::vector<CAngle*> angles;
  };

  CBitmapWnd(int nWindowIndex, int nTextSize);
  ~CBitmapWnd() override;

  // Stack.
  virtual void SetImageSize(int width, int height);
  virtual void SaveAllSlices(const std::wstring& folder);
  virtual BOOL SaveSlice(int index, const std::wstring& path);
  virtual std::wstring GetSliceName(int index) const;
  virtual int GetSliceCount() const { return static_cast<int>(m_slices.size()); }
  virtual void OnLButtonDownTool(UINT nFlags, int x, int y);
  virtual int GetAnnotationCount(int index) const;
  // The slice with its measurements at image size (RGB32); null image for a slot without one.
  virtual QImage GetSliceBitmap(int index);

  void SetSliceCount(int n);
  // Takes the image; a negative index is ignored.
  void SetSlice(int index, const QImage& image, const std::wstring& name);
  void ClearSlices();
  void InitSize(int index);
  void SetWindowSize(int cx, int cy);
  void SetCurrentSlice(int index);
  void SetPositionMm(double mm);
  void RefreshSlice();
  void FlipSlices();
  std::int64_t GetTotalFileSize() const;
  const structBitmapSlice* GetSlot(int index) const;
  // The slot's measurements; the window keeps them (for the tests and the view).
  structBitmapSlice* GetSlotForEdit(int index);
  const QImage& GetDisplayImage() const { return m_image; }

  // Geometry (axis 1 horizontal, 2 vertical).
  double GetWidthMm() const { return m_nWidthVx * m_dMmPerVoxel; }
  double GetHeightMm() const { return m_nHeightVx * m_dMmPerVoxel; }
  BOOL PixelToMm(int pixel, double* pMm, int axis) const;
  int MmToPixel(double mm, int axis) const;
  int SliceToPixel(int index, int axis) const;

  // Cursor lines.
  void SetCursorLinePos(int lines, int pixel);
  int GetCursorLinePos(int lines) const;
  void SetCursorLineColor(int lines, COLORREF color);
  void SetCursorLineState(int lines, int state);
  int GetCursorLineState(int line) const;
  BOOL IsCursorLineMarksOnly(int lines) const;
  BOOL IsCursorLineVisible(int lines) const;
  void InvalidateCursorLines(int lines, BOOL bErase);
  const CURSOR_LINE& GetCursorLine(int i) const { return m_cursorLine[i]; }

  // Rulers: 0 right, 1 top, 2 left, 3 bottom.
  void PlaceRulers(int left, int top, int right, int bottom);
  void ShowRulers(BOOL bShow);
  void SetRulerStyle(int index, UINT style);
  CRulerWnd* GetRuler(int index) const { return index >= 0 && index < 4 ? m_rulers[index].pRuler : nullptr; }
  BOOL IsRulerEnabled(int index) const { return index >= 0 && index < 4 ? m_rulers[index].bEnabled : FALSE; }
  BOOL IsRulerShown(int index) const { return index >= 0 && index < 4 ? m_rulers[index].bShown : FALSE; }
  void InvalidateRulers();

  // Measurements as a whole.
  void SetTextSize(int step);
  void ShowAnnotations(int index, BOOL bShow, BOOL bErase, BOOL bRedraw);
  void SelectAnnotations(BOOL bSelect, BOOL bErase, BOOL bRedraw);

  // Tools.
  void SetOpMode(int mode);
  int DeleteSelected();
  void CancelOperation();
  HCURSOR GetToolCursor() const;
  BOOL GrabCursorLines(UINT nFlags, int x, int y);
  BOOL TrackCursorLines(UINT nFlags, int x, int y, double mmX, double mmY, BOOL bInsideX, BOOL bInsideY);
  CMagnifyTool* GetMagnifier() const { return m_pMagnifier; }
  COleDataFileSource* GetDataSource() const { return m_pDataSource; }
  // The image a slice drag shows: the rendering reduced to half the image width, at least 64.
  QImage MakeDragImage(int index);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnMButtonDown(UINT nFlags, CPoint point) override;
  void OnMButtonUp(UINT nFlags, CPoint point) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnMouseLeave() override;

  // Read and written by the main view.
  int m_nWidthVx = 0;
  int m_nHeightVx = 0;
  BOOL m_bMirrorLeftRight = TRUE;
  double m_dMmPerVoxel = 1.0;
  COLORREF m_crFrame = 0x00FF00;
  BOOL m_bActive = FALSE;
  int m_nOpMode = OPMODE_SELECT;
  double m_dPositionMm = 0.0;
  int m_nCurrentSlice = -1;
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  double m_dAspect = -1.0;
  BOOL m_bApplyFilters = TRUE;
  int m_nTextSize;
  int m_nSelectedLine = -1;
  int m_nSelectedAngle = -1;
  int m_nHitTest = -1;
  BOOL m_bDragging = FALSE;
  BOOL m_bCursorLineDrag = FALSE;
  BOOL m_bFlipped = FALSE;
  BOOL m_bTracking = FALSE;

 protected:
  // Runs the file drag of a slice drag-out; the effect chosen.
  virtual DWORD DoSliceDrag(int x, int y);

 private:
  static void DeleteSlotObjects(structBitmapSlice& slot);
  void TakeImage(int index);
  void ForEachMeasurement(int index, const std::function<void(CLine2D*)>& fn);
  InvalidateRectFn InvalidateFn();
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void PostMmPos(UINT nAxisMask, double mmX, double mmY, BOOL bInsideX, BOOL bInsideY, CWnd* pTarget);
  void PostPosition(UINT message, WPARAM wParam, double mmX, double mmY);
  void PostCursorLineMove(int lines, int x, int y);
  void CloseMagnifier();
  // Ends the drag of the selected length line (else angle) without applying it; false when none.
  bool DropSelectedDrag();
  void ApplyCursor(std::uintptr_t id) const;
  void ClipToClient(const RECT* pNarrow);
  static bool AltDown();
  structBitmapSlice* Current();
  template <class T>
  void DeleteMeasurement(std::vector<T*>& list, int index, int* pSelected);
  template <class T>
  T* NewMeasurement();
  template <class T>
  void LButtonDownDraw(int x, int y, std::vector<T*>& list, int* pSelected, int drawingMode);
  template <class T>
  void RButtonDownDraw(std::vector<T*>& list, int* pSelected);
  template <class T>
  bool SelectPress(std::vector<T*>& list, int* pSelected, int x, int y, double mmX, double mmY, BOOL bIn, int* pHit);
  // The dragged object, else the first selected one, of the list; false when none.
  template <class T>
  bool DeleteDraggedOrSelected(std::vector<T*>& list, int* pSelected);
  template <class T>
  bool IsDragged(const std::vector<T*>& list, int selected) const;

  void LButtonDownSelect(UINT nFlags, int x, int y);
  void MouseMoveSelect(UINT nFlags, int x, int y);
  void RButtonDownSelect(UINT nFlags, int x, int y);
  void LButtonDownErase(int x, int y);
  void LButtonDownLength3D(UINT nFlags, int x, int y);
  void MouseMoveLength3D(UINT nFlags, int x, int y);
  void LButtonDownMagnify(int x, int y);
  void MouseMoveMagnify(UINT nFlags, int x, int y);
  void MouseMoveDraw(UINT nFlags, int x, int y);
  void DragSliceOut(int x, int y);

  COleDataFileSource* m_pDataSource = nullptr;
  QImage m_image;
  double m_dPixelsPerSlice[2] = {-1.0, -1.0};
  CURSOR_LINE m_cursorLine[2];
  std::vector<structBitmapSlice> m_slices;
  RULER_ENTRY m_rulers[4];
  int m_nWindowIndex;
  CMagnifyTool* m_pMagnifier = nullptr;
};

// The slice image taken from a bitmap: RGB32, no palette, no transparency.
QImage SliceImageFrom(const QImage& bitmap);

}  // namespace pellar
