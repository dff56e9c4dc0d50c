// Colour choosing without widgets:
// - IColorDialogService: the UI kit's colour dialog as a service the application installs; without
//   one, every dialog counts as cancelled. Calls come from the user-interface thread.
// - CColorControl: the state of a command bar's popup colour button or colour selector: its colour,
//   and how many times it was redrawn (a selector redraws only when its colour changes).
// - CColorBarCmdUI: the command-update object of a command bar: the bar's controls and the index
//   of the one being updated (none when the index is out of range).
// - NMCOLORSELECT: the selection notification of a colour control.
#pragma once
#include <vector>

#include "platform/ui/core/CmdUI.h"
#include "platform/wintypes.h"

class IColorDialogService {
 public:
  virtual ~IColorDialogService() = default;
  // Shows the dialog with the new and the current colour; TRUE and the chosen colour on OK.
  virtual BOOL DoModal(COLORREF clrNew, COLORREF clrCurrent, DWORD dwFlags, COLORREF& clrChosen) = 0;
};

// The installed service (not owned), or null.
void SetColorDialogService(IColorDialogService* pService);
IColorDialogService* GetColorDialogService();

class CColorControl {
 public:
  enum class Style { PopupButton, Selector };
  explicit CColorControl(Style style) : m_style(style) {}
  Style GetStyle() const { return m_style; }
  COLORREF GetColor() const { return m_color; }
  // A popup button always redraws; a selector only when the colour changes.
  void SetColor(COLORREF color);
  int GetRedrawCount() const { return m_redraws; }

 private:
  Style m_style;
  COLORREF m_color = 0;
  int m_redraws = 0;
};

class CColorBarCmdUI : public CCmdUI {
 public:
  CColorBarCmdUI(UINT nID, std::vector<CColorControl*> controls, int index)
      : CCmdUI(nID), m_controls(std::move(controls)), m_nIndex(index) {}
  // The control being updated, or null.
  CColorControl* GetControl() const {
    return m_nIndex >= 0 && m_nIndex < static_cast<int>(m_controls.size()) ? m_controls[std::size_t(m_nIndex)]
                                                                          : nullptr;
  }

 private:
  std::vector<CColorControl*> m_controls;
  int m_nIndex;
};

struct NMCOLORSELECT {
  CColorControl* pControl = nullptr;
};

// The command code under which a colour control's selection reaches a command target, with the
// NMCOLORSELECT as the extra argument.
constexpr int CN_COLOR_SELECTED = 100;
