// CRavoWnd: the image window of the volume rendering (the XYZ tab's fourth pane; view mode 0, or 3
// in the airway layout). It never renders by itself: Update turns the document's attitude in use
// and CRavoImageData into a request plane (BuildRenderRequest) and hands it to the rendering proxy;
// the image comes back through the document and the owning view (AddRavoImage), routed by
// m_strMsgID ("<view id>.ViewRavo") in szUID.
//   Attitude in use: 8 in view mode 3; else 1 when the document's bSyncRavo is set and the request
// is not a pick; else 2. The rendering-finished flag (the document's m_bRavoImageArrived) is cleared
// by a request that was sent and set by the engine's event; a request the proxy reports as not sent
// leaves it alone.
//   Mouse (RavoWndMouse.cpp): every event goes through InsiderMouseEventOnWindow, which turns
// (left drag), pans (Shift), rolls (Ctrl), zooms (wheel) the attitude in use and asks the parent
// view for low-resolution renders (the registered WMU_UPDATE with the hints in lParam), one at a
// time: while the flag is clear a drag step keeps its movement for the next, and the image's
// arrival renders that held step, so the newest position shows without another move. The end of
// a drag, of a wheel sequence (a larger movement or the 400 ms hover) renders at iBinningHigh. The
// CARVE tool sculpts with the right button; a right drag in volume-rendering mode moves the
// selected VOI's window. User-interface thread only.
#pragma once
#include <QImage>
#include <string>

#include "platform/ui/widgets/Cursor.h"
#include "viewer/model/Attitude.h"
#include "viewer/shell/MouseEventInfo.h"
#include "viewer/windows/BitmapWnd.h"

class ICarveList;

// A request's pixel count: truncated toward zero; 0 for a value that is not a number or no int
// (a voxel ratio of 0).
inline int TruncPixels(double value) {
  return value > -2147483648.0 && value < 2147483648.0 ? static_cast<int>(value) : 0;
}

// Tool modes the window tells apart.
namespace RavoTool {
constexpr int SELECT = 1;
constexpr int MAGNIFY = 6;
constexpr int NERVE = 7;
constexpr int CARVE = 12;
constexpr int SNAPSHOT_FIRST = 16;
constexpr int SNAPSHOT_LAST = 18;
}  // namespace RavoTool

// Hints the window sends to its view.
namespace RavoHint {
constexpr LPARAM DRAG_SYNCED = 0x101F8;    // RAVO, X, Y, Z, RENDER, LOWQUALITY
constexpr LPARAM DRAG_OWN = 0x10188;       // RAVO, RENDER, LOWQUALITY
constexpr LPARAM SCULPT_FOLLOW = 0x101F0;  // X, Y, Z, RENDER, LOWQUALITY
constexpr LPARAM SCULPT_RELEASE = 0xF0;    // X, Y, Z, RENDER
}  // namespace RavoHint

// The command "Undo Last Carve".
constexpr UINT ID_UNDO_LAST_CARVE = 33262;
// The six commands of the "Volume Cutter" menu.
constexpr UINT ID_CUT_X_PLUS = 33176, ID_CUT_X_MINUS = 33351, ID_CUT_Y_PLUS = 33168, ID_CUT_Y_MINUS = 33352,
               ID_CUT_Z_PLUS = 33177, ID_CUT_Z_MINUS = 33353;

class CRavoWnd : public CBitmapWnd {
 public:
  // nID 221, "VolumeRenderer"; lpszMsgID "<view id>.ViewRavo"; view mode 0 (XYZ) or 3 (airway).
  CRavoWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc, const std::wstring& strMsgID, int eViewMode);
  ~CRavoWnd() override;

  void Update(int iBinning, bool bIsHighRes);
  void SetCursorViewStyle(int iStyle, bool bRedraw = true);
  int GetCursorViewStyle() const { return m_eCursorViewStyle; }
  C3DSlicePlane BuildRenderRequest(int iBinning, bool bIsHighRes, bool bPick) const;
  // The attitude in use (the document's); std::out_of_range without it.
  CAttitude& GetRavoAttitude(bool bPick) const;
  void InsiderMouseEventOnWindow(UINT nFlags, double dNormX, double dNormY, short sDelta);
  // The sculpt radius as a fraction of half the image height at the point; 0 for an unknown
  // projection method.
  double GetSculptRadius(CPoint point) const;
  // The square the brush covers around the point (half side 5 for a radius that is not positive
  // or not finite).
  CRect GetBrushRect(CPoint point) const override;
  // The normalised image position of a client point: x and y in [-1, 1], y up.
  C2DVectorD NormalizePoint(CPoint point) const;
  // The picked surface point (mm from the volume's corner); the miss point when nothing is hit.
  C3DVectorD ClientToVolume(CPoint pt) const override;
  C3DVectorD PickAt(CPoint pt, short* psVoxelValue) const;

  void Draw(CDC* pDC, const RECT& rect) override;
  QImage RenderToBitmap(const RECT& rect, BOOL bShowRulers) override;
  void DrawRulers(CDC*, const RECT&, COLORREF, int) override {}
  // The synchronisation cross of the style over the image rectangle.
  void DrawSyncCross(CDC* pDC, const RECT& update) const;

  // A cut plane through attitude 1's point of interest with the command's normal.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // The sculpt records that sculpts go to (the document's; not owned).
  void SetCarverCollection(ICarveList* pCarvers) { m_pCarvers = pCarvers; }

  // ---- mouse (RavoWndMouse.cpp) ----
  // The base's tool dispatch runs every button and move; the operations below replace those that
  // mean something else on a rendering. The drawing and measuring tools do nothing here.
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnMouseLeave() override;
  // The hover notification after a wheel zoom.
  void OnMouseHover(UINT nFlags, CPoint point) override;
  void CancelEdit(BOOL bEndTool) override;
  void LButtonDownSelect(UINT nFlags, CPoint point) override;
  void LButtonUpSelect(UINT nFlags, CPoint point) override;
  void LButtonDblClkSelect(UINT, CPoint) override {}
  void LButtonDownLength(UINT, CPoint) override {}
  void LButtonDownAngle(UINT, CPoint) override {}
  void LButtonDownArrow(UINT, CPoint) override {}
  void LButtonDownText(UINT, CPoint) override {}
  void LButtonDownLine(UINT, CPoint) override {}
  void LButtonDownRectangle(UINT, CPoint) override {}
  void LButtonDownEllipse(UINT, CPoint) override {}
  void LButtonDownFreeHand(UINT, CPoint) override {}
  void LButtonDownProfile(UINT, CPoint) override {}
  // Alt + left drag starts dragging the image (WMU_DODRAGNDROP to the parent); the right button
  // drags the selected VOI's window (volume rendering) or the rendering's window and level.
  void MouseMoveSelect(UINT nFlags, CPoint point) override;
  void MouseMoveNerve(UINT nFlags, CPoint point) override { MouseMoveSelect(nFlags, point); }
  void MouseMoveCarve(UINT nFlags, CPoint point) override;
  void MouseMoveSnapshot(UINT, CPoint) override { SetWindowCursor(GetToolCursor()); }
  void ReportCursorValue(CPoint) override {}
  void RButtonDownSelect(UINT nFlags, CPoint point) override;
  void RButtonDownNerve(UINT, CPoint) override {}
  void RButtonDownCarve(UINT nFlags, CPoint point) override;
  // Ends a window/level drag with a full render, then the base's release (context menu).
  void RButtonUpSelect(UINT nFlags, CPoint point) override;
  void RButtonUpCarve(UINT nFlags, CPoint point) override;
  // The right double click sculpts with the key binding 0 (no Ctrl, inside the image).
  void RButtonDblClkCarve(UINT nFlags, CPoint point) override;
  BOOL MouseWheelCarve(UINT nFlags, short zDelta, CPoint point) override;
  void NotifyProfileWindow(BOOL) override {}
  // Alt held (the keyboard's, or set by a test).
  BOOL IsAltDown() const;
  BOOL m_bAltDown = FALSE;
  // A 3D image has been handed to the window: a drag step held back while it was out is rendered
  // once the rendering-finished flag is set (posted: the engine sets the flag after the hand-over).
  void OnRavoImageArrived();
  // Renders the held drag step at its kept position when the drag still runs and the flag is set.
  void RenderHeldStep();
  BOOL HasHeldStep() const { return m_bStepHeld; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Sculpts at the point when the pick hits; TRUE when a sculpt was added.
  BOOL CarveAt(CPoint point);
  void CarveAt(CPoint point, BOOL) override { CarveAt(point); }
  // The cursor of the current tool.
  HCURSOR GetToolCursor() const override;
  HCURSOR GetCurrentCursor() const { return m_hCurrentCursor; }
  const std::wstring& GetTooltipText() const { return m_strTooltip; }
  // Shows the 3D position and the value (HU) under the cursor in the information view.
  void UpdateHoverObject(CPoint point);

  // ---- members ----
  int m_eViewMode = 0;
  std::wstring m_strMsgID;
  BOOL m_bVOIDragging = FALSE;
  HCURSOR m_hPanCursor = nullptr;
  int m_eCursorViewStyle = 0;
  BOOL m_bHoverArmed = FALSE;
  CMouseEventInfo m_MouseEvent;
  bool m_bMoving = false;
  // Whether the shown image is a full-quality one (the view sets it with each image).
  BOOL m_bShowingHighRes = FALSE;
  // Set by the airway 3D view: the window then labels the airway volume while a marking exists.
  BOOL m_bShowsAirway = FALSE;
  // When the mouse event of the last drag or wheel render arrived (steady clock, ns; 0 none).
  long long m_llRequestEventNs = 0;
  // When the oldest movement of that render arrived (an earlier step may have been held back), and
  // when the oldest held-back movement arrived (ns; 0 none).
  long long m_llFirstUnshownNs = 0;
  long long m_llHeldSinceNs = 0;

 private:
  void SendUpdateToParent(LPARAM lHint);
  void SetWindowCursor(HCURSOR hCursor);
  void DrawBrushCircle(CPoint point, double dRadiusPx) override;
  void EraseBrushAt(CPoint point);
  void AdjustVOIByDrag(CPoint point);
  void ShowTooltip(const std::wstring& text, CPoint point);
  void HideTooltip();

  HCURSOR m_hRotateCursor = nullptr, m_hRollCursor = nullptr, m_hZoomCursor = nullptr, m_hSculptCursor = nullptr,
          m_hMagnifyCursor = nullptr, m_hSnapshotCursor = nullptr, m_hArrowCursor = nullptr;
  HCURSOR m_hCurrentCursor = nullptr;
  ICarveList* m_pCarvers = nullptr;
  CPoint m_ptRightPress{-1, -1};
  CPoint m_ptVOIPrevious{-1, -1};
  CPoint m_ptLastBrush{-1, -1};
  std::wstring m_strTooltip;
  double m_brushRadius = 0;
  // The last drag step that the rendering-finished flag held back (its flags and position).
  BOOL m_bStepHeld = FALSE;
  UINT m_nHeldFlags = 0;
  double m_dHeldX = 0, m_dHeldY = 0;
};
