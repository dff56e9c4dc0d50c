// The two button panels of the shortcut bar.
// - CMainFormView: cursors (32775), histogram (33018), 1:1 (33029) and magnifier (32795) forward
//   their commands to the main window; "Scout" opens the first "../../ScoutImage/*.bmp" beside the
//   program and is hidden when there is none (the other four then move one place right). Every
//   button needs a loaded volume; histogram, magnifier and 1:1 show their state pressed.
// - CPanelSwitcherView: Main, Recon, Data and Setting select their shortcut-bar category and tell
//   the views (0x8000); "Recon" is hidden at the first update, "Main" taking its place; the button
//   of the selected category is shown pressed.
// UI thread only.
#pragma once
#include <array>
#include <string>

#include "platform/ui/widgets/Button.h"
#include "viewer/windows/BaseFormView.h"

class CXTPShortcutBar;

class CMainFormView : public CBaseFormView {
  DECLARE_DYNCREATE(CMainFormView)

 public:
  enum { IDD = 501, IDC_CURSORS = 1158, IDC_HISTOGRAM = 1159, IDC_SCALE = 1161, IDC_MAGNIFY = 1152, IDC_SCOUT = 1153 };
  CMainFormView();

  void OnInitialUpdate() override;
  void UpdateControls() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The first "*.bmp" of "../../ScoutImage" from the program's folder; empty when none.
  static std::wstring FindScoutImage();
  // FindScoutImage's answer, taken once per process.
  static bool HasScoutImage();
  // For tests: the folder the program is taken to be in (empty: the real one); forgets the answer.
  static void SetProgramFolderForTest(const std::wstring& strFolder);

  CButton m_btnCursors, m_btnHistogram, m_btnScale, m_btnMagnify, m_btnScout;
};

class CPanelSwitcherView : public CBaseFormView {
  DECLARE_DYNCREATE(CPanelSwitcherView)

 public:
  enum { IDD = 537, IDC_MAIN = 1377, IDC_RECON = 1378, IDC_DATA = 1379, IDC_SETTING = 1380 };
  CPanelSwitcherView();

  void OnInitialUpdate() override;
  void UpdateControls() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CXTPShortcutBar* m_pShortcutBar = nullptr;  // null: the main frame's
  std::array<CButton, 4> m_buttons;
  bool m_bFirstUpdate = true;

 private:
  CXTPShortcutBar* ShortcutBar() const;
};

// Registers the panel classes (the two above, the information, data and file views, the SLNR and TMJ
// frames) by name, so the shortcut panes and the tab view make them.
void RegisterMainPanels();
