// Capture loops (rubber bands, free-hand strokes) as explicit state machines instead of nested
// event loops. The window starts one on a button press and forwards its mouse, key and capture
// handlers while it tracks; each forward answers true when the tracker used the event.
// Rules: Begin takes the capture; the tracking button's release accepts at its point; Esc or another
// button cancels; losing the capture accepts or cancels as the tracker was made. Ending erases the
// feedback and releases the capture. Feedback is drawn with R2_NOT into the window's backing image,
// so erasing it restores the pixels exactly.
#pragma once
#include <vector>

#include "platform/ui/widgets/Wnd.h"

namespace plat::ui {

class CCaptureTracker {
 public:
  enum class State { Idle, Tracking, Accepted, Cancelled };
  enum class CaptureLost { Accept, Cancel };

  explicit CCaptureTracker(CWnd* pWnd, CaptureLost lost = CaptureLost::Cancel);
  virtual ~CCaptureTracker();
  CCaptureTracker(const CCaptureTracker&) = delete;
  CCaptureTracker& operator=(const CCaptureTracker&) = delete;

  bool Begin(CPoint start);  // false while already tracking
  bool MouseMove(CPoint point);
  bool ButtonUp(CPoint point);
  bool OtherButtonDown();
  bool KeyDown(UINT nChar);
  bool CaptureChanged();
  State GetState() const { return m_state; }

 protected:
  virtual void OnBegin(CPoint start) = 0;
  virtual void OnMove(CPoint point) = 0;
  virtual void EraseFeedback() = 0;
  CWnd* Window() const { return m_pWnd; }

 private:
  void End(State state);

  CWnd* m_pWnd;
  CaptureLost m_lost;
  State m_state = State::Idle;
};

// A rectangle from the press point to the pointer; Result is the normalised rectangle of the
// accepted band (empty unless accepted).
class CRubberBandTracker : public CCaptureTracker {
 public:
  using CCaptureTracker::CCaptureTracker;
  CRect Result() const;

 protected:
  void OnBegin(CPoint start) override;
  void OnMove(CPoint point) override;
  void EraseFeedback() override;

 private:
  void Draw();
  CPoint m_start;
  CPoint m_end;
  bool m_bShown = false;
};

// A stroke of the pointer's points (repeats dropped), the release point included when accepted.
class CFreeHandTracker : public CCaptureTracker {
 public:
  using CCaptureTracker::CCaptureTracker;
  const std::vector<CPoint>& Points() const { return m_points; }

 protected:
  void OnBegin(CPoint start) override;
  void OnMove(CPoint point) override;
  void EraseFeedback() override;

 private:
  std::vector<CPoint> m_points;
  size_t m_drawn = 0;  // points whose segments are shown
};

}  // namespace plat::ui
