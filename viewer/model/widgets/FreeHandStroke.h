// CFreeHandStroke: the free-hand tool's stroke, as a capture state machine on the window's events.
// Begin answers FALSE when some window holds the mouse capture; otherwise the window takes it and the
// stroke starts at the press point. While it tracks, the window forwards its mouse moves, button
// presses and releases, key presses and capture changes. Every position is clamped to the clip
// rectangle (client coordinates, right and bottom excluded), drawn to with the line's pen (its
// thickness and colour, R2_NOTXORPEN into the backing image) and kept unless it repeats the last
// point. The release of the stroke's button ends it with that point; Escape or a press of the other
// button cancels it and empties the points; losing the capture ends it as it stands. Ending erases the
// stroke from the backing image and releases the capture. Result is TRUE for a stroke that was not
// cancelled and has at least two points. UI thread only.
#pragma once
#include <vector>

#include "platform/ui/widgets/Tracker.h"
#include "viewer/model/FreeHandLine.h"

class CFreeHandStroke : public plat::ui::CCaptureTracker {
 public:
  CFreeHandStroke(CWnd* pWnd, const CFreeHandLine& line, const RECT& clip, BOOL bLeftButton);

  BOOL Begin(CPoint start);
  // The window's button handlers; each answers true when the stroke used the event.
  bool ButtonDown(bool bLeft);
  bool ButtonUp(bool bLeft, CPoint point);
  bool MouseMove(CPoint point) { return CCaptureTracker::MouseMove(Clamp(point)); }

  const std::vector<CPoint>& Points() const { return m_points; }
  BOOL Result() const { return (GetState() == State::Accepted && m_points.size() >= 2) ? TRUE : FALSE; }

 protected:
  void OnBegin(CPoint start) override;
  void OnMove(CPoint point) override;
  void EraseFeedback() override;

 private:
  CPoint Clamp(CPoint point) const;
  void DrawSegment(std::size_t i);

  int m_nThickness;
  COLORREF m_color;
  RECT m_clip;
  BOOL m_bLeft;
  std::vector<CPoint> m_points;
  std::size_t m_drawn = 0;  // segments shown
};
