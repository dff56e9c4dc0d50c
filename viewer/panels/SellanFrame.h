// CSellanFrame: the page of the SLNR tab. The axial slice and the panorama stand side by side on
// top, the cross sections below them; each of the three areas can be shown and hidden, but the
// last visible one stays. The cross-section pane swaps to the partial-slice cube view while a cube
// is edited. The DICOM commands hand the views' raw images to the host.
// - Pane tree: top splitter (side by side: the middle splitter, a hidden empty view), middle
//   splitter (stacked: the top row, the cross-section pane with view 0 the cross sections and
//   view 1 the partial-slice view), top-row splitter (side by side: axial, panorama).
// - The panes are CAxialView, CPanoramaView and CCrossSectionView; the partial-slice pane is made
//   by the class name "CPartialSliceXYZView" (an empty view in a program without the XYZ views).
// - The page is a view of the document: it is made, added to the document and then created by
//   the tab view, and its panes show the same document.
// UI thread only.
#pragma once
#include "viewer/slices/DicomStorageRequest.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/View.h"
#include "viewer/shell/MainTabPages.h"

class ST_SplitterWnd;
class CSellanDoc;
class CCmdUI;

// What the DICOM dialog gives back: OK or not, the folder, the three image choices and comments.
using CSellanDicomRequest = CDicomStorageRequest;

class CSellanFrame : public CView, public ISellanFramePage {
  DECLARE_DYNCREATE(CSellanFrame)

 public:
  enum : int { VIEW_AXIAL = 0, VIEW_PANORAMA = 2, VIEW_CROSS_SECTIONS = 3 };
  enum : UINT {
    ID_VIEW_CROSS_SECTIONS = 32784,
    ID_VIEW_AXIAL = 32785,
    ID_VIEW_PANORAMA = 32786,
    ID_DICOM_FIRST = 33381,
    ID_DICOM_LAST = 33391,
  };
  static constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";

  CSellanFrame();
  ~CSellanFrame() override;

  int OnCreate() override;
  // The pane views' initial update, once the frame has its document.
  void OnInitialUpdate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  void OnDraw(CDC*) override {}

  void ShowView(int nViewIndex, bool bShow);
  BOOL IsViewHidden(int nView) const override;
  bool CanUseDatabaseFeature(DWORD dwFeature) const;

  void OnViewAxial();
  void OnViewCrossSections();
  void OnViewPanorama();
  void OnUpdateViewAxial(CCmdUI* pCmdUI);
  void OnUpdateViewCrossSections(CCmdUI* pCmdUI);
  void OnUpdateViewPanorama(CCmdUI* pCmdUI);
  void OnDicomStorage(UINT nID);

  // The DICOM dialog: runs modally on the request (mode, choices and folder preset), answers OK.
  // Without one set the command shows nothing and ends.
  using DicomDialog = std::function<bool(CSellanDicomRequest&)>;
  void SetDicomDialog(DicomDialog dialog) { m_dicomDialog = std::move(dialog); }

  ST_SplitterWnd* GetTopSplitter() const { return m_pTopSplitter; }
  ST_SplitterWnd* GetMiddleSplitter() const { return m_pMiddleSplitter; }
  ST_SplitterWnd* GetTopRowSplitter() const { return m_pTopRowSplitter; }
  int GetLayoutNumber() const { return m_nLayout; }

 private:
  CSellanDoc* GetSellanDoc() const;
  CWnd* FindPaneView(const ST_SplitterWnd* pSplitter, const char* className) const;
  void UpdateViews(LPARAM lHint);
  LRESULT OnOpenPartialSliceCube(WPARAM wParam, LPARAM lParam);
  LRESULT OnClosePartialSliceCube(WPARAM wParam, LPARAM lParam);
  void ShowTopRowPane(int nPane, bool bShow);
  // With ORVELLA_LOG_SLNR_PANES set, the frame writes its panes to standard error (see LogPanes).
  void LogPanes();

  int m_iLogChannel = -1;
  ST_SplitterWnd* m_pTopSplitter = nullptr;
  ST_SplitterWnd* m_pMiddleSplitter = nullptr;
  ST_SplitterWnd* m_pTopRowSplitter = nullptr;
  int m_nLayout = 0;
  DicomDialog m_dicomDialog;
  std::string m_strLoggedPanes;
};

// Registers the frame by name, so the tab view makes it as its page.
void RegisterSellanFrame();
