// CXTPCommandBars: the menu bar and tool bars of a frame, built from tables of command ids.
// - Every placed command is an action of its own that mirrors the frame's command action
//   (CFrameWnd::AddCommand: text, enabled, checked) and triggers it; so hiding a command
//   (HideCommand) takes it out of the menus and tool bars while its shortcut keeps working.
// - Icons come from the image manager, per command, in 16 and 32 pixels; tool bars show the
//   small or the large ones (SetLargeIcons).
// - Before a command is placed the create-control handler may replace it: with a popup widget
//   (a gallery, shown inline in menus and as a button's popup in tool bars; a QMenu such as a
//   colour popup, shown as a submenu or a button's popup) and/or with the control type
//   xtpControlSplitButtonPopup (a button with a drop-down part, whose commands are fixed or asked
//   for each time it opens); it answers true when it did. Items asked for at an opening come after
//   the popup widget and the fixed commands, with the states their update rules give them then.
//   Controls handed over belong to the command bars (also when the handler answers false).
// - SaveCommandBars/LoadCommandBars keep the tool bars' visibility, side and order and the icon
//   size in the registry below HKEY_CURRENT_USER.
// User-interface thread only.
#pragma once
#include <QIcon>
#include <QPointer>
#include <QToolBar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/FrameWnd.h"

class QMainWindow;
class QMenu;
class QMenuBar;
class QToolButton;

enum XTPControlType {
  xtpControlButton = 1,
  xtpControlPopup = 2,
  xtpControlButtonPopup = 3,
  xtpControlSplitButtonPopup = 4,  // a button with a drop-down part
};

// One row of a menu table. A row with id 0 and a text opens a popup holding the deeper rows that
// follow it; a row with id 0 and no text is a separator; other rows are commands.
struct XTPMenuEntry {
  int nLevel;
  UINT nID;
  std::wstring strText;
};

// How a tool-bar control shows its command: automatic (the bar's way), its caption only, its icon
// only (at the bar's icon size), or both.
enum XTPButtonStyle { xtpButtonAutomatic = 0, xtpButtonCaption = 1, xtpButtonIcon = 2, xtpButtonIconAndCaption = 3 };

// The question the command bars ask before placing a command.
struct XTPCreateControl {
  UINT nID = 0;
  bool bToolBar = false;  // false: a menu
  UINT nBarID = 0;        // the tool bar's id
  // Answers:
  XTPControlType controlType = xtpControlButton;
  QWidget* pControl = nullptr;           // a popup widget taking the command's place
  std::vector<UINT> dropDownCommands;    // the drop-down part of a split button (0: separator)
  // Or items of the drop-down asked for each time it opens (id 0: separator; an empty text: the
  // command's own).
  std::function<std::vector<XTPMenuEntry>()> dropDownItems;
  XTPButtonStyle buttonStyle = xtpButtonAutomatic;  // of a tool-bar control with a pop-up
};

class CXTPImageManager {
 public:
  // Adds the icon's image of that size to the command's icon (16 and 32 live side by side).
  void SetIcon(UINT nCommand, const QIcon& icon, int nSize);
  QIcon GetIcon(UINT nCommand) const;
  bool HasIcon(UINT nCommand) const { return m_icons.count(nCommand) != 0; }
  void SetChangeHandler(std::function<void(UINT)> handler) { m_onChange = std::move(handler); }

 private:
  std::map<UINT, QIcon> m_icons;
  std::function<void(UINT)> m_onChange;
};

class CXTPToolBar {
 public:
  UINT GetBarID() const { return m_nBarID; }
  QToolBar* GetWidget() const { return m_pBar.data(); }
  BOOL IsVisible() const;
  void SetVisible(BOOL bVisible);
  // The tool button of a placed command, or null.
  QToolButton* GetButton(UINT nID) const;

 private:
  friend class CXTPCommandBars;
  UINT m_nBarID = 0;
  QPointer<QToolBar> m_pBar;
};

class CXTPCommandBars {
 public:
  // The frame's widget must be a QMainWindow (IsValid tells).
  explicit CXTPCommandBars(CFrameWnd* pFrame);
  ~CXTPCommandBars();
  CXTPCommandBars(const CXTPCommandBars&) = delete;
  CXTPCommandBars& operator=(const CXTPCommandBars&) = delete;
  bool IsValid() const { return m_pMain != nullptr; }

  void SetCreateControlHandler(std::function<bool(XTPCreateControl&)> handler) {
    m_onCreateControl = std::move(handler);
  }
  CXTPImageManager* GetImageManager() { return &m_images; }

  // Replaces the menu bar by the table's menus; FALSE when the table is malformed (a row deeper
  // than one level below the row before it, or a command at level 0).
  BOOL SetMenu(const std::wstring& strTitle, const std::vector<XTPMenuEntry>& menu);
  QMenuBar* GetMenuBar() const;
  void SetMenuBarTitle(const std::wstring& strTitle);
  std::wstring GetMenuBarTitle() const { return m_strMenuTitle; }
  void SetMenuBarVisible(BOOL bVisible);

  // A tool bar of the commands (0: separator) on the top side; null when the id exists.
  CXTPToolBar* AddToolBar(const std::wstring& strTitle, UINT nBarID, const std::vector<UINT>& commands);
  CXTPToolBar* GetToolBar(UINT nBarID) const;

  void SetLargeIcons(BOOL bLarge);
  BOOL IsLargeIcons() const { return m_bLargeIcons; }

  void HideCommand(UINT nID, BOOL bHide = TRUE);
  BOOL IsCommandHidden(UINT nID) const { return m_hidden.count(nID) != 0; }
  // The placed actions of a command (menus and tool bars), for tests and updates.
  std::vector<QAction*> GetPlacedActions(UINT nID) const;

  BOOL SaveCommandBars(const std::wstring& strKey) const;
  BOOL LoadCommandBars(const std::wstring& strKey);

 private:
  QAction* Place(UINT nID, const std::wstring& text, QWidget* pOwner);
  void FillMenu(QMenu* pMenu, const std::vector<XTPMenuEntry>& menu, size_t& i, int nLevel);
  void AddMenuCommand(QMenu* pMenu, const XTPMenuEntry& entry);
  void AddToolBarCommand(CXTPToolBar& bar, UINT nID);
  void ApplyHidden(UINT nID);
  void IconChanged(UINT nID);

  CFrameWnd* m_pFrame;
  QMainWindow* m_pMain = nullptr;
  std::function<bool(XTPCreateControl&)> m_onCreateControl;
  CXTPImageManager m_images;
  std::wstring m_strMenuTitle;
  std::vector<std::unique_ptr<CXTPToolBar>> m_toolBars;
  std::map<UINT, std::vector<QPointer<QAction>>> m_placed;
  std::map<UINT, bool> m_hidden;
  BOOL m_bLargeIcons = FALSE;
};
