// The main frame's command tables: menu 487, its tool bars and accelerator table 128, with the
// neutral texts of their commands (a command's text is the string of its id: the menu text, then
// after a line break its tip).
#pragma once
#include <QKeySequence>
#include <QToolBar>
#include <string>
#include <vector>

#include "platform/uikit/CommandBars.h"

struct MainFrameToolBar {
  UINT nBarID;
  const wchar_t* pszTitle;
  std::vector<UINT> commands;  // 0: separator
};

struct MainFrameAccelerator {
  QKeySequence key;
  UINT nID;
};

const std::vector<XTPMenuEntry>& MainFrameMenu();
const std::vector<MainFrameToolBar>& MainFrameToolBars();
const std::vector<MainFrameAccelerator>& MainFrameAccelerators();
// Save menu 368 of a layout (0 XYZ, 1 SLNR, 2 TMJ, 3 airway): the layout's image saves, which the
// tool bar's Save button offers in its drop-down; empty for another layout.
std::vector<XTPMenuEntry> LayoutSaveMenu(int nLayout);
// The menu text of a command: its string up to the first line break; empty without one.
std::wstring CommandMenuText(UINT nID);
