// CSliceView: what the axial and panorama views share between CBaseView and themselves: the common
// part of their settings and of their context menu's state, the scroll bars of a fixed scale, the
// output of their one image window (copy and drag data, the raw dump, saving for the host and on
// disk, the DICOM snapshot, the print job's image), the thickness gallery with its custom dialog,
// implant placement at the context menu's point, and the messages both answer alike. A view names
// its window, files, commands and implant axes through the virtual operations. UI thread only.
#pragma once
#include <QDateTime>
#include <QMimeData>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/document/PrintHandOver.h"
#include "viewer/slices/SliceContextMenus.h"
#include "viewer/slices/ViewScrollBars.h"
#include "viewer/windows/BaseView.h"

class CAnnotationCollection;
class CCmdUI;
class CImageData;
class CSmartLog_;
class CXTPControlGalleryItem;

// The settings both views read.
struct CSliceViewSettings {
  // The context menu's host-dependent items: opening another data set, the debug switch
  // bAllowChangeRootFolder, and the host link's stand-alone operation.
  BOOL bOpenPermitted = FALSE;
  BOOL bAllowChangeRootFolder = FALSE;
  BOOL bStandAlone = FALSE;
  std::wstring strQuickSave;  // the quick-save template: "&Save" replaces "&Save..." while it is set
  DWORD dwMeasureCursorID = 0;
  DWORD dwDrawCursorID = 0;
  int iBitDepthForDICOM = 8;
  BOOL bColorDICOM = FALSE;
  std::wstring strTempFolder;  // where files of copies, drags and saves go; empty: the system's
};

// How a view names its output.
struct SliceOutputNames {
  const wchar_t* lpszViewClass;   // the log's class name
  const wchar_t* lpszPrefix;      // of every file: "Axial_", "PAN_"
  const wchar_t* lpszTimeFormat;  // the time of saved and dumped files, after the prefix
  const wchar_t* lpszTypeText;    // the host's image type: "CT_Z", "CT_PANORAMA"
  UINT nExportCommand;            // posted by a save without the host's database
  UINT nThicknessMenu;            // the thickness gallery's number menu
};

// The context menu's items that follow the settings and the document's density calibration.
SliceMenuState CommonSliceMenuState(const CSliceViewSettings& settings, const CSellanDoc* pDoc);

class CSliceView : public CBaseView, public IPrintableView {
 public:
  // WM_COMMAND, WMU_SHOW_CONTEXT_MENU, WMU_IMAGE_SNAPSHOT, WMU_DICOM_SNAPSHOT, WMU_DODRAGNDROP and
  // the scroll bars' messages.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- output; none of it does anything without a window ----
  // The copy's or drag's file: strNamingFormat (m_strNamingFormat) at the time, else the prefix
  // and "%Y%m%d_%H%M%S.bmp", in the temp folder.
  std::wstring TransferFilePath(const QDateTime& now) const;
  // The window's image written to the transfer file, with the list's XML and, for a copy, the
  // image; null without a window or when the file cannot be written. The file goes with the data.
  std::unique_ptr<QMimeData> MakeTransferData(BOOL bForCopy, const QDateTime& now);
  void OnCopyImage();
  // The raw dump "<prefix><time>.raw" at the time in the temp folder; the host's description of
  // it, or empty (also without a window).
  std::wstring ExportRawImage(const QDateTime& now);
  // The raw dump of ExportRawImage at the present time; its description appended.
  BOOL ExportRawImages(std::vector<std::wstring>& paths) override;
  // The print job's image: PrintView into its StaticImages folder.
  void AddPrintImages(IVarnelJob& job) override;
  virtual BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) = 0;
  // "Save" (and WMU_IMAGE_SNAPSHOT): "<prefix><time>.bmp" at the time in the temp folder, reported
  // to the host; without the host's database the export command is posted.
  void SaveForHost(const QDateTime& now);
  // "Export": the file dialog, named the prefix and the data set's date.
  void OnExportImage();
  // WMU_DICOM_SNAPSHOT: the raw dump at the time for DICOM, only with the host's database.
  void DicomSnapshot(const QDateTime& now);
  std::wstring m_strNamingFormat;  // the registry's strNamingFormat; empty: the default

  // ---- thickness ----
  // The thickness gallery's clicked value; its check; the custom dialog.
  void OnGalleryThickness();
  void OnUpdateGalleryThickness(CCmdUI* pCmdUI);
  void OnThicknessCustom();
  // A thickness differing from the image data's by 1e-6 or more is set and the view renders again.
  virtual void SetThickness(double value) = 0;

  // ---- implants ----
  // An implant from the favourites gallery's item (its payload the model's uid) or, from
  // "Select..." (33642), through the implant dialog, at the last context-menu point along the
  // view's implant axes.
  void OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem);
  void OnGalleryImplantFavouritesCommand();
  void OnAddImplantSelect();
  // Hands the placement to the document.
  virtual void PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                            const std::wstring* pUid);
  // The window point of the last context menu as a volume point.
  C3DVectorD ContextMenuVolumePoint() const;

  // Whether the view's image window exists.
  BOOL HasImageWindow() const { return GetOutputWindow() != nullptr; }
  // The scroll-bar control of a side; null before the bars were first shown.
  CScrollBar* GetScrollBarCtrl(int nBar) const { return m_bars.Get(nBar); }
  CSellanDoc* Doc() const { return GetSellanDocument(); }
  CViewScrollBars m_bars{*this};  // shown while a fixed scale makes the image larger than the view
  CPoint m_ptScroll{0, 0};

 protected:
  virtual CBitmapWnd* GetOutputWindow() const = 0;
  virtual SliceOutputNames GetOutputNames() const = 0;
  virtual const CSliceViewSettings& GetSliceSettings() const = 0;
  // The image data whose thickness the gallery shows; null without one.
  virtual CImageData* GetThicknessImageData() const = 0;
  // The main and the second axis of a placed implant.
  virtual void GetImplantAxes(C3DVectorD& main, C3DVectorD& sub) const = 0;
  // Whether the window's ruler is scaled to the cross-sections in the copied picture.
  virtual BOOL IsRulerScaledToCrossSections() const { return FALSE; }
  // The annotations whose texts are off while a dragged image is drawn.
  virtual CAnnotationCollection& GetDragAnnotations() const = 0;
  // After a scroll bar moved the view.
  virtual void OnScrolled() = 0;
  // The context menu's items that follow the settings and the density calibration.
  SliceMenuState GetCommonMenuState() const { return CommonSliceMenuState(GetSliceSettings(), Doc()); }
};

// ---- shared by the slice views ----

// The 32-bit float a message carries in the low bits of its parameter, and back.
inline float FloatOf(LPARAM lParam) { return std::bit_cast<float>(static_cast<std::uint32_t>(lParam)); }
inline LPARAM FloatBits(float f) { return static_cast<LPARAM>(std::bit_cast<std::uint32_t>(f)); }

// The value of the gallery item last clicked in the document's number menu of the command; FALSE
// when none was clicked.
BOOL ClickedMenuValue(CSellanDoc& doc, UINT nID, double& value);
// Selects, in the galleries of the document's number menu of the command, the first item whose
// value is within 1e-6 of the value (none when no item is), and enables the command.
void SelectMenuGalleryValue(CSellanDoc& doc, CCmdUI* pCmdUI, double value);
// The implant identifier an implant-favourites gallery item carries, logged; null (logged too)
// when the item carries none.
const std::wstring* ClickedImplantUid(const CXTPControlGalleryItem* pItem, CSmartLog_& log);
// Fills the view's client area around its image window (all of it without one) with the colour.
void FillAroundImageWindow(CWnd& view, CWnd* pImageWnd, CDC* pDC, COLORREF colour);
// The custom-value dialog of a thickness menu, seeded with the value and the document's menu (its
// edits kept); TRUE with the value taken on OK.
BOOL AskCustomThickness(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, double& value);
// The data set's date, or now when it has none.
QDateTime DataSetDateOf(const CSellanDoc& doc);
// The data set's date (the present time without one) in a strftime format.
std::wstring FormatDataSetDate(const CSellanDoc& doc, const wchar_t* lpszFormat);
