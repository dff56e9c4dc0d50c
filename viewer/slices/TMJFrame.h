// CTMJFrame: the page of the TMJ tab: the panoramas of both joints with the TMJ axial view between
// them on top, the joints' cross sections below. Each pane is bound to its joint's arch curve and
// filter chain (the XYZ chain for all four while the bSyncContrast setting is on at creation), the
// TMJ save and export commands go to their pane as the pane's own commands, and the DICOM commands
// hand the panes' raw images to the host.
// - Splitters: main (two rows), top (panorama 1, then the top-right splitter), top right (TMJ
//   axial, panorama 2), cross sections (joint 1, joint 2). The frame owns all four.
// - Panes are the panorama views (CPanoramaView) and the TMJ axial view (CTMJAxialView). Commands
//   reach the view each pane shows.
// - The page is a view of the document, made, added to it and then created by the tab view.
// UI thread only.
#pragma once
#include "viewer/slices/DicomStorageRequest.h"
#include <functional>
#include <string>

#include "platform/ui/widgets/View.h"

class ST_SplitterWnd;
class CSellanDoc;
class CCmdUI;

// The DICOM dialog's request: mode (0 folder and choices, 1 choices only, 2 folder only, 3
// neither), the three image choices, the folder and the comments.
using CTMJDicomRequest = CDicomStorageRequest;

class CTMJFrame : public CView {
  DECLARE_DYNCREATE(CTMJFrame)

 public:
  static constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
  // The panes as the commands name them.
  enum Pane { PANE_PANORAMA_1, PANE_AXIAL, PANE_PANORAMA_2, PANE_CROSS_SECTIONS_1, PANE_CROSS_SECTIONS_2 };

  CTMJFrame();
  ~CTMJFrame() override;

  int OnCreate() override;
  // The pane views' initial update, once the frame has its document.
  void OnInitialUpdate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  void OnDraw(CDC*) override {}

  void OnDicomStorage(UINT nID);
  bool CanUseDatabaseFeature(DWORD dwFeature) const;
  // The view the pane shows; null before creation.
  CWnd* GetPaneView(Pane pane) const;

  // Runs modally on the request (mode, choices and folder preset); answers OK. Without one the
  // DICOM commands end without a dialog.
  using DicomDialog = std::function<bool(CTMJDicomRequest&)>;
  void SetDicomDialog(DicomDialog dialog) { m_dicomDialog = std::move(dialog); }

  ST_SplitterWnd* m_pSplitterMain = nullptr;
  ST_SplitterWnd* m_pSplitterCrossSections = nullptr;
  ST_SplitterWnd* m_pSplitterTop = nullptr;
  ST_SplitterWnd* m_pSplitterTopRight = nullptr;

 private:
  CSellanDoc* GetSellanDoc() const;

  int m_iLogChannel = -1;
  DicomDialog m_dicomDialog;
};

// Registers the frame by name, so the tab view makes it as its page.
void RegisterTMJFrame();
