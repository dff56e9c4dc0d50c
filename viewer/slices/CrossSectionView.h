// CCrossSectionView: the cross-sections of one arch curve, one CCSBitmapWnd per plane of the curve,
// laid out as a grid of all of them or as a strip of iCrossSectionNum centred on the current one.
// The curve owns the shared state (planes, current number, selected set, visible count, display
// mode, colours); the view keeps its windows and their layout.
//   Images: an XSECTION | RENDER hint asks the rendering proxy (RequestRender) for every plane that
// differs from its window's, under a progress bar; AddRawData takes the answers (window index after
// the identifier's last dot), final images count down to FinishImageCreation, previews are drawn at
// once. Windows are rebuilt with REGENERATE, without windows, or when the plane count differs from
// the window count. A refused request, a cancelled creation (REMOVE | VOLUME) or an empty curve ends
// the creation: isRenderingCrossSections clears and the bar goes.
//   While hidden (SetHidden) hints other than CURRENT_XSEC and SELECTION wait and are replayed once
// when shown. Scrolling is the view's own: scroll sizes, positions and bar visibility are kept here,
// shown by two scroll-bar controls, and the windows are moved instead of the client area.
//   Selection and commands (CrossSectionSelection.cpp), layout and scrolling
// (CrossSectionLayout.cpp), saving, copying and printing (CrossSectionOutput.cpp).
//   UI thread only.
#pragma once
#include <QFont>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/core/WindowStyles.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/slices/SliceView.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/CSBitmapWnd.h"

class CCurveData;
class CCrossSectionImageData;
class CProgressCtrlX;
class CImageFilters;
class CCmdUI;
class CXTPControlGalleryItem;

// OnScroll takes the scroll codes (low byte horizontal, high byte vertical; 0xFF for none).

// Values of the viewer's settings that the view reads.
struct CCrossSectionViewSettings : CSliceViewSettings {
  int iMaximumDragAndDropImages = 100;  // negative: all, 0: none
  BOOL bCrossSectionScrollToPosition = TRUE;
  int iBinningLow = 2;
};

class COleDataFileSource;
struct CDragPicture;

// Where a copy or drag hands its data source: to the clipboard (bClipboard), or to a drag that
// shows the picture (none: no drag image) from the cursor's screen point.
class IXSecTransfer {
 public:
  virtual ~IXSecTransfer() = default;
  virtual void Hand(COleDataFileSource& source, BOOL bClipboard, const CDragPicture* pPicture, CPoint ptScreen) = 0;
};

class CCrossSectionView : public CBaseView, public IRenderedImageView, public IPrintableView {
  DECLARE_DYNCREATE(CCrossSectionView)

 public:
  // One cross-section: its window (owned) and its rectangle in unscrolled view coordinates.
  struct CImageEntry {
    CCSBitmapWnd* pWnd = nullptr;
    CRect rect{0, 0, 0, 0};
    C3DSlicePlane shown;  // the plane of the window's final image, as it was asked for
    bool bShown = false;
  };

  CCrossSectionView();
  ~CCrossSectionView() override;

  void SetSettings(const CCrossSectionViewSettings& settings) { m_settings = settings; }
  const CCrossSectionViewSettings& GetSettings() const { return m_settings; }
  // Where copies and drags go; without one, the clipboard and a drag.
  void SetTransfer(IXSecTransfer* pTransfer) { m_pTransfer = pTransfer; }

  // ---- CView ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnDraw(CDC* pDC) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // Menu 156 at the point (screen coordinates), after the object menu of the base view.
  void OnContextMenu(CWnd* pWnd, CPoint point) override;
  SliceMenuState GetMenuState() const;

  // ---- IRenderedImageView ----
  std::wstring GetViewIdText() const override;
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;

  // ---- images ----
  // Asks the rendering proxy for the plane; FALSE when it cannot be asked (no engine, or refused).
  virtual BOOL RequestRender(const C3DSlicePlane& plane, const wchar_t* lpszSender);
  void DeleteImages();
  void MakePresentationImage(int index);
  void FinishImageCreation();
  void SetHidden(BOOL bHidden);
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  void OnUpdateCrossSection(float fHeight);
  std::wstring GetImageGroupId() const override;

  // ---- layout and scrolling (CrossSectionLayout.cpp) ----
  virtual void RecalcLayout();
  void LayoutGrid();
  void LayoutStripFitted();
  void LayoutStrip1to1();
  int GetImageWidth() const;
  void PositionImages(int x, int y);
  void ScrollToCurrent(int x, int y);
  void ScrollIntoView(int index);
  // nScrollCode: low byte the horizontal code, high byte the vertical one (0xFF for none).
  BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll);
  virtual BOOL OnScrollStrip(UINT nScrollCode, UINT nPos, BOOL bDoScroll);
  virtual BOOL OnScrollGrid(UINT nScrollCode, UINT nPos, BOOL bDoScroll);
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll);
  // Scroll state: total size, range (0 .. total - 1), positions, track positions and bars.
  void SetScrollSizes(CSize sizeTotal);
  CSize GetTotalSize() const { return m_sizeTotal; }
  CPoint GetScrollPosition() const { return m_ptScroll; }
  int GetScrollPos(int nBar) const { return nBar == SB_HORZ ? m_ptScroll.x : m_ptScroll.y; }
  void SetScrollPos(int nBar, int nPos);
  int GetScrollLimit(int nBar) const;
  void GetScrollRange(int nBar, int* pMin, int* pMax) const;
  // The 32-bit position a scroll bar's thumb is being dragged to.
  void SetScrollTrackPos(int nBar, int nPos) { m_nTrackPos[nBar == SB_HORZ ? 0 : 1] = nPos; }
  // The view's own scroll-bar controls along its right and bottom edges; their user actions
  // come back as WM_HSCROLL / WM_VSCROLL and go to OnScroll.
  void ShowScrollBar(int nBar, BOOL bShow);
  BOOL IsScrollBarShown(int nBar) const { return m_bScrollBar[nBar == SB_HORZ ? 0 : 1]; }
  CScrollBar* GetScrollBarCtrl(int nBar) const { return m_bars.Get(nBar); }
  // The width of a vertical scroll bar (the system's metric).
  static int GetScrollBarWidth() { return CViewScrollBars::GetWidth(); }

  // ---- selection, stepping and commands (CrossSectionSelection.cpp) ----
  LRESULT OnSelectXSection(WPARAM wParam, LPARAM lParam);
  void OnSelectAll();
  void OnFirst();
  void OnLast();
  void OnNext();
  void OnPrevious();
  void OnRowDown();
  void OnRowUp();
  void OnRangeFirst();
  void OnRangeLast();
  void OnRangeNext();
  void OnRangePrevious();
  void OnRangeRowDown();
  void OnRangeRowUp();
  void OnRulerPosition(UINT nID);
  void OnFlipHorizontally();
  void SetThickness(double value);
  // The gallery's value (at least 1e-6 from the count) or the custom dialog's (any change).
  void SetVisibleCount(double value, BOOL bCustom);
  // The custom visible-count dialog's check: odd whole numbers only (string 623).
  static BOOL IsValidVisibleCount(double value, std::wstring* pMessage);
  void OnAddImplant();
  // The implant of the favourites gallery's clicked item at the context menu's point.
  void OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem);
  void OnGalleryImplantFavouritesCommand();
  // The clicked items of the thickness (33629) and visible-count (33742) galleries.
  void OnThicknessGallery();
  void OnVisibleGallery();

  // ---- export dialog, DICOM images, saving and command states (CrossSectionCommands.cpp) ----
  // The save dialog (JPEG, BMP, 16-bit TIFF), then ExportFiles. FALSE when cancelled or failed.
  BOOL OnExportFiles();
  // Raw files of the selected cross-sections for DICOM storage; FALSE at the first that fails.
  BOOL ExportRawImages(std::vector<std::wstring>& paths) override;
  void OnDicomSnapshot();
  // Without a database the request becomes the export command.
  void OnSaveToDatabase();
  // Custom values through the value dialogs over the document's menus (33630, 33744).
  void OnCustomThickness();
  void OnCustomVisible();
  // The update rule of a command; FALSE when the view has none for it.
  BOOL OnUpdateCommand(UINT nID, CCmdUI* pCmdUI);

  // ---- output (CrossSectionOutput.cpp) ----
  BOOL CanPrint();
  BOOL CanPrint() const override { return const_cast<CCrossSectionView*>(this)->CanPrint(); }
  // Files "base_<number>.<ext>" for the selected cross-sections: JPEG (quality 100) for "jpg", BMP
  // otherwise; "tif" writes 16-bit TIFF (one section a single page, several a stack). FALSE at the
  // first file that cannot be written (the user is told, string 154).
  BOOL ExportFiles(const std::wstring& strChosenPath, int iFilterIndex);
  // The selection's files, their image list (ZRKDATA) and the first image (CF_DIB) to the clipboard.
  void OnCopySelected();
  // The files and the image list dragged; the window under the point gives the drag image.
  void OnDoDragNDrop(CPoint ptScreen);
  // WMU_PRINT_SNAPSHOT: the window's image as a print job in the temp folder; the host is told.
  BOOL OnPrintSnapshot(CCSBitmapWnd* pWnd);
  // Adds the selected cross-sections to the print list under folder; FALSE without a valid curve.
  BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder);
  // The print job's images: PrintView into its Images folder.
  void AddPrintImages(IVarnelJob& job) override;
  // "CS_<date>_<number>.bmp" from the registry's naming format, or the default when the format
  // has not exactly one %s followed by one %d.
  static std::wstring FormatTransferName(const std::wstring& strNamingFormat, const std::wstring& strDate, int number);
  // The date format applied to the time, bounded; the default when the format is empty or too long.
  static std::wstring FormatTransferDate(const std::wstring& strDateFormat, const QDateTime& time);

  // ---- state ----
  CSellanDoc* Doc() const { return GetSellanDocument(); }
  CCurveData* GetCurve() const;
  CCrossSectionImageData* GetCrossSectionImageData() const;
  int GetWindowCount() const { return static_cast<int>(m_vImage.size()); }
  CCSBitmapWnd* GetWindow(int index) const;
  // The selection with the current added (bAddCurrent), ascending; bAdded tells whether it was added.
  std::vector<int> SelectedWithCurrent(BOOL bAddCurrent, bool* pbAdded) const;
  bool IsStrip() const;

  BOOL m_bLayoutPending = FALSE;
  BOOL m_bEnableImageCreation = TRUE;
  int m_nPendingImages = 0;
  std::uint64_t m_dwDeferredHints = 0;
  BOOL m_bHidden = FALSE;
  std::unique_ptr<CProgressCtrlX> m_pProgress;
  QFont m_fontCaption;
  bool m_bWheelStep = true;
  std::vector<CImageEntry> m_vImage;
  std::pair<int, int> m_pairXSecPivot{0, -1};
  int m_nColumns = 0;

 private:
  void CreateImages(BOOL bRegenerate);
  void EndImageCreation();
  void ClearSelection(BOOL bNotify);
  void SetCurrent(int index);
  bool IsValidTarget(int index) const;
  void AfterStep(int target);
  // Selection cleared, the target made current when it exists; scrolled to it, or the strip to the current.
  void StepTo(int target);
  void RangeTo(int target, bool bSelectPivotAlone);
  void ClampCurrent();
  // An implant at the context menu's point of the current window, along its plane.
  void PlaceImplantAtContextPoint(const std::wstring* pUid);
  std::vector<int> CopyOrDragSet(int* pnMax);
  std::vector<std::wstring> WriteTransferFiles(IPrintImageList* pList, QImage* pFirstDib);
  // The window whose screen rectangle holds the point; null when none.
  CCSBitmapWnd* WindowAtScreenPoint(CPoint ptScreen) const;
  // The scroll-bar controls made, placed and set to the scroll state.
  void SyncScrollBars();
  LRESULT OnScrollMessage(UINT message, WPARAM wParam);

  class CDataSourceTransfer;
  IXSecTransfer* GetTransfer();

  CCrossSectionViewSettings m_settings;
  int m_nSettingsRead = -1;  // the document's settings read count when the view took them
  IXSecTransfer* m_pTransfer = nullptr;
  std::unique_ptr<IXSecTransfer> m_pOwnTransfer;
  std::unique_ptr<COleDataFileSource> m_pDataSource;  // the last copy's or drag's
  CSize m_sizeTotal{10, 10};
  CPoint m_ptScroll{0, 0};
  int m_nTrackPos[2] = {0, 0};
  BOOL m_bScrollBar[2] = {FALSE, FALSE};
  CViewScrollBars m_bars{*this};
  bool m_bInCreation = false;
};
