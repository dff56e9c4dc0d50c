/*
 * Turns image windows into files and print records, and links a view to its document's filter
 * chains, arch curve and menu commands. Both output paths start from the window's full-size
 * picture or its raw values, write the file first and only then build the description or record,
 * so a result that comes back stands for a finished file. Filter chains and curves are looked up
 * in the document by key at each use instead of being held as pointers. Chain updates, presses and
 * commands arrive as messages and are passed to the virtual handlers.
 */
#include "viewer/windows/BaseView.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"

IMPLEMENT_DYNAMIC(CBaseView, CView)

std::uint8_t GreyOfRgb(int r, int g, int b) {
  // Rounding matters because the weights sum to just under one: white gives 254.97, which becomes
  // 255 here but would be cut to 254 by a plain cast. Pure red gives 76.22 and so 76.
  return static_cast<std::uint8_t>(std::lround(std::clamp(0.2989 * r + 0.587 * g + 0.114 * b, 0.0, 255.0)));
}

bool WriteWholeFile(const std::wstring& path, const void* data, std::size_t size, std::wstring* pError) {
  const std::string narrow = plat::ToUtf8(path);
  // Returns false so that each error exit can report its reason and leave in one statement.
  const auto fail = [pError](int error) {
    if (pError) *pError = plat::FromUtf8(std::generic_category().message(error));
    return false;
  };
  std::FILE* f = std::fopen(narrow.c_str(), "wb");
  if (!f) return fail(errno);
  const bool bWritten = std::fwrite(data, 1, size, f) == size;
  // The write's error is taken now because fclose may overwrite errno.
  const int writeError = bWritten ? 0 : errno;
  // Closing flushes what is still buffered, so a full disk may show only here. The file is closed
  // after a failed write too, before it is removed.
  const bool bClosed = std::fclose(f) == 0;
  if (bWritten && bClosed) return true;
  const int error = bWritten ? errno : writeError;
  std::error_code ignored;
  // The error_code overload does not throw, and the reason reported is still that of the write or
  // close, held in error.
  std::filesystem::remove(std::filesystem::path(narrow), ignored);
  return fail(error);
}

CBaseView::CBaseView() { m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella"); }

// A document that went first took its chains with it.
CBaseView::~CBaseView() { UnregisterFromFilterChain(); }

void CBaseView::OnInitialUpdate() {
  // Makes a repeated call harmless: the link leaves its earlier chain before it joins one again.
  UnregisterFromFilterChain();
  if (CImageFilters* pChain = GetImageFilters()) {
    pChain->AddView(&m_filterChainLink);
    // The key is kept apart from m_strImageFilterKey, which is public and may change later;
    // removal must go to the chain that was joined.
    m_strRegisteredFilterKey = m_strImageFilterKey;
  }
  CView::OnInitialUpdate();
}

void CBaseView::RedrawObjectWindows() {
  QWidget* pWidget = GetWidget();
  if (!pWidget) return;
  constexpr DWORD kObjectFlags = WF_ANNOTATIONS | WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS |
                                 WF_PANORAMA_ANNOTATIONS | WF_ARCH_CURVE | WF_TMJ_CURVES;
  // findChildren searches the whole widget tree, so windows nested in panes are reached as well.
  // One of the object flags is enough.
  for (QWidget* pChild : pWidget->findChildren<QWidget*>())
    if (auto* pWnd = dynamic_cast<CBitmapWnd*>(CWnd::FromWidget(pChild)); pWnd && (pWnd->m_dwFlags & kObjectFlags))
      pWnd->Invalidate(FALSE);
}

void CBaseView::UnregisterFromFilterChain() {
  // An empty key means not registered, so the destructor may call this whether or not the view
  // ever joined a chain.
  if (m_strRegisteredFilterKey.empty()) return;
  CSellanDoc* pDoc = GetSellanDocument();
  if (CImageFilters* pChain = pDoc ? pDoc->m_imageFilterCollection.Lookup(m_strRegisteredFilterKey) : nullptr)
    pChain->RemoveView(&m_filterChainLink);
  m_strRegisteredFilterKey.clear();
}

std::string CBaseView::FormatUpdateHint(LPARAM lHint) {
  static constexpr struct {
    unsigned long bit;
    const char* name;
  } kNames[] = {{0x1, "XSECTION"},        {0x2, "PANORAMA"},        {0x4, "AXIAL"},        {0x8, "RAVO"},
                {0x10, "X"},              {0x20, "Y"},              {0x40, "Z"},           {0x80, "RENDER"},
                {0x10100, "LOWQUALITY"},  {0x1000, "CURRENT_XSEC"}, {0x2000, "SELECTION"}, {0x4000, "SET"},
                {0x8000, "UPDATE_CONTROLS"}, {0x20000, "REGENERATE"}, {0x80000, "VOI"},     {0x100000, "FOLDER"},
                {0x200000, "SPLINE"},     {0x400000, "UPDATE_FOV"}, {0x800000, "3D_OBJECTS"},
                {0x1000000, "CURSORS"},   {0x2000000, "COLOR"},     {0x8000000, "REMOVE"},
                {0x10000000, "VOLUME"},   {0x20000000, "DATA_CLEAR"}, {0x40000000, "FILTER_IMAGES"},
                {0x80000000, "FIXED_SCALE"}};
  // Keeps the low 32 bits, so a hint sign-extended to 64 bits still matches the table.
  const unsigned long bits = static_cast<unsigned long>(lHint) & 0xFFFFFFFFul;
  std::string text = "lHint=";
  // An entry is named only when all its bits are set: LOWQUALITY needs both 0x10000 and 0x100. For
  // example, 0x200006 gives "lHint= PANORAMA AXIAL SPLINE".
  for (const auto& n : kNames)
    if ((bits & n.bit) == n.bit) text += std::string(" ") + n.name;
  return text;
}

std::wstring CBaseView::WriteImageFile(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& typeText,
                                       int imageKind, int windowWidth, int windowCentre, int bitDepth, BOOL bColour,
                                       BOOL bRulers) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::WriteImageFile()");
  if (!pWnd) return std::wstring();
  int width = 0, height = 0;
  // The 16-bit path writes the stored values without drawing, so bRulers and bColour do not affect
  // its pixels. The window width and centre go only into the description, on either path.
  if (bitDepth == 16) {
    const CArray2D<unsigned short>& raw = pWnd->m_a2dRawImage;
    width = raw.XLen(), height = raw.YLen();
    // The cast comes first so that the product is computed as size_t. A 512 x 512 image gives
    // 524288 bytes.
    if (!WriteWholeFile(path, raw.m_ptData, static_cast<std::size_t>(width) * height * 2)) return std::wstring();
  } else {
    const CSize size = pWnd->GetOriginalImageSize();
    const QImage picture = pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), bRulers);
    if (picture.isNull()) return std::wstring();
    width = picture.width(), height = picture.height();
    std::vector<std::uint8_t> bytes;
    // Colour or a depth of 32 gives four bytes a pixel, anything else one grey byte: a 640 x 480
    // picture takes 1228800 or 307200 bytes.
    const bool bFull = bColour || bitDepth == 32;
    bytes.reserve(static_cast<std::size_t>(width) * height * (bFull ? 4 : 1));
    for (int y = 0; y < height; ++y) {
      // Reads each pixel as one 32-bit 0xAARRGGBB value, so the picture must be in a 32-bit
      // format. 0xFF102030 is written as 30 20 10 FF.
      const auto* line = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = line[x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (bFull) {
          bytes.push_back(static_cast<std::uint8_t>(b));
          bytes.push_back(static_cast<std::uint8_t>(g));
          bytes.push_back(static_cast<std::uint8_t>(r));
          bytes.push_back(static_cast<std::uint8_t>(p >> 24));
        } else {
          bytes.push_back(GreyOfRgb(r, g, b));
        }
      }
    }
    if (!WriteWholeFile(path, bytes.data(), bytes.size())) return std::wstring();
  }
  CSliceImageInfo info;
  info.strImagePath = path;
  info.strImageType = typeText;
  info.iNumber = imageKind;
  info.iWidthPx = width, info.iHeightPx = height;
  info.dmmPixelSize = pWnd->m_slicePlane.fMMPerVoxel;
  info.dmmSliceThickness = pWnd->m_slicePlane.fLayerThickness;
  info.iWindowWidth = windowWidth, info.iWindowCenter = windowCentre;
  info.iBitDepth = bitDepth;
  info.bIsColor = bColour;
  // Falls back to the window's document, not to the one the view is attached to as
  // GetSellanDocument does.
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  if (auto* pHost = pDoc ? dynamic_cast<IHostLink*>(pDoc->GetHostLink()) : nullptr)
    return pHost->MakeSliceImageXml(info);
  // Without a host link the path itself is the result, which keeps it non-empty: SaveImageForDICOM
  // takes an empty text as failure.
  return path;
}

BOOL CBaseView::AddImageToPrintList(CBitmapWnd* pWnd, int type, int index, BOOL bStatic, const std::wstring& path,
                                    IPrintImageList* pList, QImage* pDib, BOOL bRulerScale, int number,
                                    double interval) {
  // Cleared before the first check, so the caller holds a null image after any FALSE.
  if (pDib) *pDib = QImage();
  if (!pWnd || !pList) return FALSE;
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx <= 0 || size.cy <= 0) return FALSE;
  // Whether rulers are drawn follows the document's setting, or is on without a document;
  // bRulerScale only goes into the record.
  const QImage picture =
      pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), pDoc ? pDoc->GetShowRulers() : TRUE);
  if (picture.isNull()) return FALSE;
  // Saved before the record is appended, so the list gets no entry for a file that could not be
  // written.
  if (!SaveImageFile(picture, path, "BMP")) return FALSE;
  const C3DSlicePlane& plane = pWnd->m_slicePlane;
  CPrintImageRecord record;
  record.index = index, record.number = number, record.type = static_cast<std::uint16_t>(type);
  // Voxels times millimetres per voxel: 400 voxels at 0.25 mm make 100 mm.
  record.dWidthMM = plane.fWidthVx * plane.fMMPerVoxel;
  record.dHeightMM = plane.fHeightVx * plane.fMMPerVoxel;
  record.dThicknessMM = plane.fLayerThickness;
  record.dInterval = interval;
  record.strPath = path;
  // Without a document these fields keep the record's defaults: empty texts and the present time
  // as dates.
  if (pDoc) {
    record.strPatient = pDoc->m_szPatientID;
    record.created = record.studyDate = pDoc->m_dtLoaded;
    // An unmodified document reports its load time, so modified then equals created.
    record.modified = pDoc->IsModified() ? QDateTime::currentDateTime() : pDoc->m_dtLoaded;
    record.strVolumeID = pDoc->m_szVolumeID;
    const CSellanDoc::CAcquisitionTable& acquisition = pDoc->m_acquisition;
    record.strComments = acquisition.strConfidential;
    record.strVoltage = acquisition.strTubeVoltage;
    record.strCurrent = acquisition.strTubeCurrent;
    record.strCTDIw = acquisition.strCTDIw;
    record.strDAP = acquisition.strDAP;
    record.strExposureTime = acquisition.strExposureTime;
    record.exposureDate = acquisition.exposureDate;
  }
  record.bStatic = bStatic;
  record.center = plane.vectCenter;
  record.vertical = plane.vectVertical;
  record.normal = plane.vectNormal;
  record.horizontal = plane.GetRight();
  record.bPanoramaClockwise = plane.bReverseHorizontal;
  record.bRulerScaleToInterval = bRulerScale;
  record.strGroupId = GetImageGroupId();
  pList->Append(record);
  if (pDib) *pDib = picture;
  return TRUE;
}

std::wstring CBaseView::CurveGroupId(const CCurveData* pCurve) {
  return pCurve && pCurve->GetPointCount() > 1 ? pCurve->m_strCalculationUID : std::wstring();
}

CSellanDoc* CBaseView::GetSellanDocument() const {
  return m_pSellanDoc ? m_pSellanDoc : dynamic_cast<CSellanDoc*>(GetDocument());
}

CImageFilters* CBaseView::GetImageFilters() const {
  CSellanDoc* pDoc = GetSellanDocument();
  return pDoc ? pDoc->m_imageFilterCollection.Lookup(m_strImageFilterKey) : nullptr;
}

void CBaseView::ActivateImageFilters(HWND, CPoint) {
  CSellanDoc* pDoc = GetSellanDocument();
  CImageFilters* pFilters = GetImageFilters();
  if (pDoc && pFilters && pDoc->m_imageFilterCollection.GetCurrent() != pFilters)
    pDoc->m_imageFilterCollection.SelectFilters(pFilters, TRUE);
}

CCurveData* CBaseView::GetViewCurveData() const {
  CSellanDoc* pDoc = GetSellanDocument();
  return pDoc && !m_strCurveKey.empty() ? pDoc->GetCurveData(m_strCurveKey) : nullptr;
}

void CBaseView::OnShowMidSagittalLine() {
  CCurveData* pCurve = GetViewCurveData();
  if (!pCurve || !pCurve->m_bCalculated) return;
  // The user's show flag; the setting's enable flag stays as the setting made it.
  pCurve->m_bShowMidSagittalLine = !pCurve->m_bShowMidSagittalLine;
  // In the bits FormatUpdateHint names, the first hint is SPLINE, PANORAMA and AXIAL, the second
  // XSECTION and RENDER.
  pCurve->NotifyViews(nullptr, 0x200006, WPARAM(0));
  pCurve->NotifyViews(nullptr, 0x81, WPARAM(0));
}

void CBaseView::OnUpdateShowMidSagittalLine(CCmdUI* pCmdUI) {
  CSellanDoc* pDoc = GetSellanDocument();
  CCurveData* pCurve = GetViewCurveData();
  // bActive also proves pCurve non-null, which the check mark below relies on. While the document
  // is busy the item is disabled and unchecked.
  const bool bActive = pDoc && !pDoc->IsBusyEventSet() && pCurve && pCurve->m_bCalculated;
  pCmdUI->Enable(bActive ? TRUE : FALSE);
  pCmdUI->SetCheck(bActive && pCurve->m_bShowMidSagittalLine ? 1 : 0);
}

BOOL CBaseView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nID == ID_SHOW_MID_SAGITTAL_LINE) {
    if (nCode == CN_COMMAND) {
      // With CN_COMMAND a non-null pExtra is a question, not an order: the bool it points to is
      // set and nothing runs. UpdateMenuItems asks this way to learn whether a command is handled,
      // so a caller must pass a bool* or null here.
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else
        OnShowMidSagittalLine();
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      OnUpdateShowMidSagittalLine(static_cast<CCmdUI*>(pExtra));
      return TRUE;
    }
  }
  return CView::OnCmdMsg(nID, nCode, pExtra);
}

BOOL CBaseView::RouteMenuMessage(UINT message, WPARAM wParam, LRESULT& result) {
  if (message == WMU_SHOW_CONTEXT_MENU) {
    // The menu opens where the cursor is now; the message's own parameters are not read.
    const QPoint cursor = QCursor::pos();
    OnContextMenu(this, CPoint(cursor.x(), cursor.y()));
    result = 1;
    return TRUE;
  }
  if (message == WM_COMMAND) {
    // A menu's command: the view's own (and its document's), else the main window's, as a menu
    // owned by the main window routes it.
    const UINT nID = static_cast<UINT>(wParam & 0xFFFF);
    // The main window is tried only when the view declines, and not when it is this view, which
    // would route the command twice. The message counts as handled even if neither takes it.
    if (!OnCmdMsg(nID, CN_COMMAND, nullptr))
      if (CWnd* pMain = AfxGetMainWnd(); pMain && pMain != this) pMain->OnCmdMsg(nID, CN_COMMAND, nullptr);
    result = 0;
    return TRUE;
  }
  return FALSE;
}

LRESULT CBaseView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // An arch curve's update: the curve as the hint object.
  if (message == WMU_UPDATE) {
    // wParam carries the hint object's pointer and lParam the hint bits; there is no sender.
    OnUpdate(nullptr, lParam, reinterpret_cast<CObject*>(wParam));
    return 1;
  }
  if (message == WMU_SETACTIVEWINDOW) {
    // The point is packed as two signed 16-bit halves, and the casts to short keep negative
    // coordinates: 0x0014FFFB gives x = -5, y = 20.
    ActivateImageFilters(reinterpret_cast<HWND>(wParam),
                         CPoint(static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)));
    return TRUE;
  }
  return CView::WindowProc(message, wParam, lParam);
}
