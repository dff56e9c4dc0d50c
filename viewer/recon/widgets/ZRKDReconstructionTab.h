// CZRKDReconstructionTab: what the pages of the reconstruction-settings view share. A page is a child
// window of the view's tab control that shows one reconstruction record (not owned; null until the
// view gives one) and writes every accepted change straight into it. Its controls report to it
// through WM_COMMAND (OnCommand); Return in the page applies the typed values (ApplyEditChanges) and
// selects the focused edit's text, Escape is eaten; a click on the page's background takes the focus
// from an edit, whose kill-focus then applies it. UI thread only.
#pragma once
#include <cmath>
#include <functional>

#include "platform/ui/widgets/Control.h"
#include "viewer/core/ZRKDData.h"
#include "viewer/panels/controls/NumSpinCtrl.h"

class QGridLayout;

class CZRKDReconstructionTab : public CWnd {
 public:
  explicit CZRKDReconstructionTab(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}
  UINT GetTemplateId() const { return m_nIDTemplate; }

  // The page as a hidden child of the parent (the tab control); OnInitDialog builds its controls.
  BOOL CreatePage(CWnd* pParent);
  virtual BOOL OnInitDialog() = 0;
  // The typed values that differ from the record go into it.
  virtual void ApplyEditChanges() = 0;
  // A command of a control (id, notification code); FALSE when not handled.
  virtual BOOL OnCommand(UINT nID, UINT nCode) = 0;
  // Return and Escape in the page (see above); TRUE when the key was consumed.
  BOOL PreTranslateKey(UINT nVirtualKey);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

  CZRKDData* m_pData = nullptr;

 protected:
  // The grid the page's controls go into (made with the page).
  QGridLayout* Grid() const { return m_pGrid; }
  // Sends Return and Escape of the page's controls to PreTranslateKey; called once the controls exist.
  void WatchKeys();

 private:
  UINT m_nIDTemplate;
  QGridLayout* m_pGrid = nullptr;
};

// An up-down control that tells its page after it has stepped its edit.
class CZRKDSpinCtrl : public CNumSpinCtrl {
 public:
  std::function<void()> m_onStep;

 protected:
  void OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult) override {
    CNumSpinCtrl::OnDeltaPos(pNMUpDown, pResult);
    if (m_onStep) m_onStep();
  }
};

// Two doubles are the same when they differ by less than 1e-6 taken in single precision.
inline bool SameValue(double a, double b) { return !(std::abs(a - b) >= static_cast<double>(1e-6f)); }
