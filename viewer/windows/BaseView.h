// CBaseView: the base of the viewer's image views. This part holds what every view shares for
// handing images on: the slice-image files for the host (raw 16-bit values as stored, bottom row
// first; or the drawn picture as 32-bit BGRA or 8-bit grey, top row first), the hand-over of a
// picture to the print application's image list, and the log text of an update hint.
//   File writes are checked: a failed write or close removes the partial file and gives an empty
// description. UI thread only.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/widgets/View.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/shell/RoutedView.h"
#include "viewer/windows/BitmapWnd.h"

class CCmdUI;
class CCurveData;
class CImageFilters;
class CMenu;
class IHostLink;
class CXTPControlGalleryItem;

// One image of the print application's image list.
struct CPrintImageRecord {
  int index = -1, number = -1;
  std::uint16_t type = 0;
  std::wstring strPatient;
  QDateTime created = QDateTime::currentDateTime(), modified = QDateTime::currentDateTime();
  std::wstring strComments;
  double dWidthMM = -1.0, dHeightMM = -1.0, dThicknessMM = -1.0;
  int iPanoramaPos = 0;
  double dInterval = -1.0;
  std::wstring strVolumeID;
  C3DVectorD center, horizontal, vertical, normal;
  BOOL bPanoramaClockwise = FALSE, bRulerScaleToInterval = FALSE;
  std::wstring strVoltage, strCurrent, strCTDIw, strDAP, strExposureTime;
  QDateTime exposureDate = QDateTime::currentDateTime();
  std::wstring strAdditional, strPath;
  QDateTime studyDate = QDateTime::currentDateTime();
  BOOL bStatic = FALSE;
  std::wstring strGroupId;
};

// The print application's image list.
class IPrintImageList {
 public:
  virtual ~IPrintImageList() = default;
  virtual void Append(const CPrintImageRecord& record) = 0;
};

// The main frame routes commands to the visible image views by their type (IRoutedImageView).
class CBaseView : public CView, public INamedView, public IRoutedImageView, public IObjectWindowsView {
  DECLARE_DYNAMIC(CBaseView)

 public:
  CBaseView();
  ~CBaseView() override;

  // Registers the view with its filter chain: the chain's changes reach OnUpdate as WMU_UPDATE.
  void OnInitialUpdate() override;
  // Every image window of the view that draws objects is drawn again.
  void RedrawObjectWindows() override;

  // The id its rendered images come back under ("%d" of the view's number); the window handle's
  // text unless the view numbers itself.
  virtual std::wstring GetViewIdText() const { return GetWindowIdText(); }
  // The view's name is its id text: the document finds the view of a rendered image by it.
  std::wstring GetViewName() const override { return GetViewIdText(); }

  virtual std::wstring GetImageGroupId() const { return std::wstring(); }
  // The group id of a slice view's images: its arch curve's when the curve is valid, else empty.
  static std::wstring CurveGroupId(const CCurveData* pCurve);
  // The window's image as a file for the host; the host's slice-image description, or empty.
  virtual std::wstring WriteImageFile(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& typeText,
                                      int imageKind, int windowWidth, int windowCentre, int bitDepth, BOOL bColour,
                                      BOOL bRulers);
  // Draws the window at its full size, saves it to path as BMP and appends its record. FALSE
  // (nothing appended) without a picture or when the file cannot be written.
  virtual BOOL AddImageToPrintList(CBitmapWnd* pWnd, int type, int index, BOOL bStatic, const std::wstring& path,
                                   IPrintImageList* pList, QImage* pDib, BOOL bRulerScale, int number,
                                   double interval);
  virtual WORD GetPrintImageType() const { return m_wPrintImageType; }
  // The view's current image or images as raw files for the host's DICOM export, their paths
  // appended; the default has none.
  virtual BOOL ExportRawImages(std::vector<std::wstring>& paths) {
    (void)paths;
    return FALSE;
  }
  virtual void SetPrintImageType(WORD type) { m_wPrintImageType = type; }
  // The window the view reports layout requests to (partial-slice cubes): the frame the layout
  // gave, else the parent.
  void SetNotifyWindow(CWnd* pWnd) { m_pNotifyWnd = pWnd; }
  CWnd* GetNotifyWindow() const { return m_pNotifyWnd ? m_pNotifyWnd : GetParent(); }
  void SetDocument(CSellanDoc* pDoc) { m_pSellanDoc = pDoc; }
  // The document the view works on: the one SetDocument gave, else the viewer document the view is
  // attached to (a pane a frame made); null without either.
  CSellanDoc* GetSellanDocument() const;

  // "lHint=" and the names of the set bits.
  static std::string FormatUpdateHint(LPARAM lHint);

  // Saving pictures (BaseViewSave.cpp). Every write is checked; a failed one leaves no file.
  // Asks for a path ("*.jpg" or "*.bmp"): a name ending in ".bmp" is saved as BMP, any other gets
  // ".jpg" in place of its extension and is saved as JPEG of quality 100. FALSE when cancelled or
  // when the save fails (the user is told).
  virtual BOOL SaveImageAs(const std::wstring& initialName, CBitmapWnd* pWnd);
  // The window's picture at full size as BMP at path (whatever its extension) and the viewing
  // state beside it (the sidecar); sidecarPath is empty when the sidecar could not be written.
  virtual BOOL SaveImageWithMetadata(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments,
                                     BOOL bRulers, const QDateTime& date, std::wstring& sidecarPath);
  // SaveImageWithMetadata at the present time, then the host is told of the picture (size in pixels
  // and mm, comments, sidecar, the document's patient). FALSE, the user told, when the save fails.
  virtual BOOL SaveImageAndReport(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments,
                                  int type, BOOL bRulers);
  // The same save; the host's description of the picture, or empty (no message) on failure.
  virtual std::wstring SaveImageForHost(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments,
                                        int type, BOOL bRulers);
  // WriteImageFile, then the host is told of the one file for DICOM. FALSE, the user told, when
  // nothing was written.
  virtual BOOL SaveImageForDICOM(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& typeText,
                                 int imageKind, int windowWidth, int windowCentre, int bitDepth, BOOL bColour,
                                 BOOL bRulers);
  // The active object's context menu at the screen point. A document that arms its context menu
  // (IContextMenuDocument) first only gets it armed (TRUE). FALSE without an active object.
  virtual BOOL ShowObjectContextMenu(CPoint point);
  // Shows the popup at the screen point; the command chosen, 0 when none. A click on the implant
  // favourites gallery (the main window's) chooses its command and keeps the item for
  // TakeClickedFavourite.
  virtual UINT TrackObjectMenu(const CMenu& menu, CPoint point);
  // The favourites gallery's item clicked in the last menu, once; null when none was.
  const CXTPControlGalleryItem* TakeClickedFavourite() { return std::exchange(m_pClickedFavourite, nullptr); }

  // prefix + "_" + date as "%Y/%m/%d(%a)%H:%M:%S" with English day names.
  static std::wstring FormatStateName(const std::wstring& prefix, const QDateTime& date);
  // The path with its extension replaced by ".xml".
  static std::wstring SidecarPathOf(const std::wstring& path);
  // The window's picture at its full size; a null image without one.
  QImage RenderFullSize(CBitmapWnd* pWnd, BOOL bRulers) const;

  int m_iLogChannel = -1;
  int m_iAttitudeIndex = 1;
  std::wstring m_strCurveKey = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
  std::wstring m_strImageFilterKey;
  // The document's filter chain of m_strImageFilterKey; null without a document or chain.
  virtual CImageFilters* GetImageFilters() const;
  // A press in one of the view's image windows: the view's chain becomes the document's current
  // one, the views told, unless it is already.
  virtual void ActivateImageFilters(HWND hWnd, CPoint point);
  // The view's arch curve (m_strCurveKey) of the document; null without one.
  CCurveData* GetViewCurveData() const;
  // Command 33357 "Show Mid-sagittal Line": toggles the view curve's show flag of the line (checked
  // by it; the setting's enable flag is left alone); the curve's views are told (0x200006, then
  // 0x81).
  virtual void OnShowMidSagittalLine();
  virtual void OnUpdateShowMidSagittalLine(CCmdUI* pCmdUI);
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  static constexpr UINT ID_SHOW_MID_SAGITTAL_LINE = 33357;
  // The text of the window handle: the id the rendered images of this view come back under.
  std::wstring GetWindowIdText() const { return std::to_wstring(reinterpret_cast<std::uintptr_t>(GetSafeHwnd())); }
  CPoint m_ptContextMenu{0, 0};
  WORD m_wPrintImageType = 0;

 protected:
  // WMU_SHOW_CONTEXT_MENU opens the view's menu at the cursor (result 1); WM_COMMAND goes through
  // the view's command routing (result 0). FALSE for any other message.
  BOOL RouteMenuMessage(UINT message, WPARAM wParam, LRESULT& result);

  CSellanDoc* m_pSellanDoc = nullptr;
  CWnd* m_pNotifyWnd = nullptr;

 private:
  // The view as a listener of its filter chain.
  CImageFilterViewOf<CBaseView> m_filterChainLink{*this};
  const CXTPControlGalleryItem* m_pClickedFavourite = nullptr;
  std::wstring m_strRegisteredFilterKey;  // the chain the link was added to
  void UnregisterFromFilterChain();
};

// Writes the bytes to path; a failed write or close removes the file. FALSE on failure, with the
// system's reason in *pError when given.
bool WriteWholeFile(const std::wstring& path, const void* data, std::size_t size, std::wstring* pError = nullptr);
// The picture encoded in memory in the format ("BMP", "JPG"; quality -1 for the default) and
// written with WriteWholeFile. FALSE on failure, with no file left and the encoder's or the
// system's reason in *pError when given.
bool SaveImageFile(const QImage& image, const std::wstring& path, const char* format, int quality = -1,
                   std::wstring* pError = nullptr);
// The 8-bit grey of a colour for the raw DICOM pictures: 0.2989 R + 0.587 G + 0.114 B to the nearest
// level, so a grey pixel keeps its own level (the weights sum to 0.9999).
std::uint8_t GreyOfRgb(int r, int g, int b);
// The document's host link with its full interface; null without a document or a link.
IHostLink* HostLinkOf(CSellanDoc* pDoc);
