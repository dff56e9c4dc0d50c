// CPosBitmapWnd: an image window with two line cursors on its slice plane, line 0 vertical (an x
// position) and line 1 horizontal (a y position), both in plane millimetres from the plane centre.
// The user drags them, jumps them to a point (Alt+Ctrl press) or steps them with the arrow keys;
// every change is posted to the parent as WMU_UPDATE_VX_POS ((control id << 16) + code: 1 line 0,
// 2 line 1, 0x101 and 0x102 final positions), and WMU_RENDER_FINAL_IMAGE ends a drag. A press on
// empty image area starts a rotation (WMU_ROTATE_SLICE with the signed step in radians as float
// bits); a vertical drag in depth mode and the wheel post WMU_UPDATE_VX_DEPTH. Line masks: bit 1
// line 0, bit 2 line 1. Style bits: 0x2 drawn and hit-tested, 0x4 end ticks only (full lines while a
// line drag runs), 0x1 a hidden line. Series bands (parallel slabs) are drawn around each line whose
// series record is valid. Rounding is half away from zero. User-interface thread only.
//   The per-tool mouse operations (LButtonDownSelect, MouseMoveSelect, ...) take the key flags and
// the client point; the mouse dispatch calls them.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/SeriesData.h"
#include "viewer/windows/TrackingTip.h"
#include "viewer/windows/BitmapWnd.h"

class CPosBitmapWnd : public CBitmapWnd {
 public:
  struct structLineCursor {
    COLORREF crColor = 0;
    double dmmPos = 0.0;
    int bDragging = 0;
    int uStyle = 1;
    CSeriesData series;
  };

  CPosBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc);
  CPosBitmapWnd(const CPosBitmapWnd& other);
  CPosBitmapWnd& operator=(const CPosBitmapWnd&) = delete;
  ~CPosBitmapWnd() override;

  int OnCreate() override;
  void OnKillFocus(CWnd* pNewWnd) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawBackground(CDC* pDC, const RECT& rect) override;

  // ---- line cursors ----
  virtual void MoveLineCursors(int dx, int dy);
  virtual int HitTestLineCursors(CPoint point);
  // Logical band rectangles (before normalising) and centre lines of a series around dmmPos on
  // the given client rectangle (logical units of the prepared DC); used by DrawLineSeries.
  struct SeriesBand {
    CRect band;
    int q = 0;
  };
  std::vector<SeriesBand> ComputeLineSeries(const CSeriesData& series, double dmmPos, BOOL bVertical,
                                            const CRect& logicalRect) const;
  virtual void DrawLineSeries(CDC* pDC, const CSeriesData& series, double dmmPos, BOOL bVertical, COLORREF crColor);
  virtual void InvalidateLineCursors(int mask, BOOL bErase);
  virtual void SetLinePosClient(int mask, int iCoordinate, BOOL bClientCoordinate, BOOL bErase);
  virtual void SetLinePosVoxel(int mask, double dVoxel, BOOL bClientCoordinate);
  virtual void SetLinePosMM(int mask, double dmm, BOOL bClientCoordinate);
  // Both lines through a plane point (mm), but a held line stays where it is: one the mouse is
  // dragging, or one whose position message the parent has not read yet (it reads the line where it
  // stands).
  void SetLinesThrough(const C3DVectorD& mm);
  bool IsLineHeld(int line) const;
  // Whether the lines can be placed on pixels: the window has a client area and an image area.
  bool HasLinePixels() const;
  // The line and plane position a client coordinate gives it (the rules of SetLinePosClient), none
  // when the coordinate lies outside the window.
  std::optional<std::pair<int, double>> LineAtClient(int mask, int iCoordinate, BOOL bClientCoordinate) const;
  // SetLinePosClient with a redraw, when the line moves.
  void MoveLineToClient(int mask, int iCoordinate, BOOL bClientCoordinate);
  virtual int SetLineStyle(int mask, int uStyle, BOOL bRedraw);
  virtual void EndTrackingOnKillFocus(CWnd* pNewFocus);
  virtual C3DVectorD GetCursorVolumePoint() const;

  void SetLineColor(int mask, COLORREF colour);
  std::pair<double, double> GetLinePositions() const { return {m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos}; }
  CPoint GetCursorClientPoint() const;
  std::pair<double, double> GetCursorImageVoxel() const;
  int IsLineDragged(int mask) const;
  int HasEndTicks() const { return m_LineCursor[0].uStyle & 0x4; }
  // Client point to plane voxels from the image's lower-left corner (follows the reversals).
  C2DVectorD ClientToImageVoxel(CPoint point) const;
  // Plane voxels from the lower-left corner to the client point, through the prepared mapping.
  CPoint ImageVoxelToClient(const C2DVectorD& voxels) const;
  void DragLineCursorsTo(CPoint point);

  // ---- mouse operations ----
  void LButtonDownSelect(UINT nFlags, CPoint point) override;
  void LButtonDownSnapshot(UINT nFlags, CPoint point) override;
  void LButtonUpSelect(UINT nFlags, CPoint point) override;
  void LButtonUpSnapshot(UINT nFlags, CPoint point) override;
  void MouseMoveSelect(UINT nFlags, CPoint point) override;
  void MouseMoveZRKD(UINT nFlags, CPoint point) override;
  void MouseMoveNerve(UINT nFlags, CPoint point) override;
  // A right-button carve move: the lines follow the brush unless the sculpt key binding is on and
  // Shift is up; the window is repainted and the brush circle drawn at the point.
  void MouseMoveCarve(UINT nFlags, CPoint point) override;
  void RButtonUpCarve(UINT nFlags, CPoint point) override;
  BOOL MouseWheelSelect(UINT nFlags, short zDelta, CPoint point) override;
  BOOL HitTestRegionFrame(CPoint point) override;

  // ---- state the hosting view and the mouse dispatch share ----
  // The document's XYZ mouse mode (0 normal, 1 contrast, 2 POI, 3 depth) as it acts here: every
  // mode in the XYZ layout, Contrast also in the Airway layout (the layout panel shows them checked
  // there); none in other layouts and in windows without popups (measurement windows).
  int GetXYZMouseMode() const;
  void SetAltDown(BOOL bAlt) { m_bAltDown = bAlt; }
  // Alt held: set by the caller, or the keyboard state of the last input event.
  BOOL IsAltDown() const;
  // Whether DrawBackground draws the zoom-reconstruction region's frame (the panorama draws it
  // itself, after its strips).
  virtual BOOL IsRegionDrawnWithBackground() const { return TRUE; }

  int m_bLineDrag = 0;
  int m_bRotating = 0;
  int m_bRotationEnabled = 1;
  CPoint m_ptRotationRef{0, 0};
  structLineCursor m_LineCursor[2];
  int m_bMoved = 0;
  CPoint m_ptPress{-1, -1};
  // The system size-all, west-east and north-south cursors, and the panorama's own (set by the
  // panorama window); the window destroys them. Each window, copies too, holds its own handles.
  HCURSOR m_hCursorSizeAll = nullptr, m_hCursorSizeWE = nullptr, m_hCursorSizeNS = nullptr;
  HCURSOR m_hCursorPanorama = nullptr;
  int m_iStep = 0;
  CTrackingTip m_trackingTip{this};
  // Settings values the window reads, from the image windows' settings record when made.
  BOOL m_bExtendDicomRange = FALSE;
  int m_iRotationThreshold = 1;
  int m_iSculptKeyBind = 0;

 protected:
  void LoadLineCursors();
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  // Posts WMU_UPDATE_VX_POS with the code (1 or 0x101 line 0, 2 or 0x102 line 1); the line is held
  // until the parent has read it.
  void PostLinePosition(int code);
  LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  static LPARAM FloatBits(float f);
  CPoint ImageCentre() const;
  BOOL IsToolDrawingLines() const;
  void DrawLines(CDC* pDC, const CRect& logical, CPoint crossing, BOOL bLine0, BOOL bLine1);

  BOOL m_bAltDown = FALSE;
  // Per line, how many posted position messages the parent has still to read (the line is held
  // while there are any).
  int m_iPositionsUnread[2] = {0, 0};
};
