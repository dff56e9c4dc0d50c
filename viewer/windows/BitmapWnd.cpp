// The image window's model: members, image intake, coordinate mapping, statistics, marking and the
// restore of measurements from the viewing state. Drawing is in BitmapWndDraw.cpp.
#include "viewer/windows/BitmapWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/gl/GlOffscreen.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Angle.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/WinMath.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/model/widgets/FreeHandStroke.h"
#include "viewer/model/widgets/MagnifyTool.h"

namespace {

// Takes in a slice and derives from it what the window needs to map, measure and annotate.
// AddRawImage stores the 16-bit values, marking layer and plane; once the display image is filled,
// and OverlayMark has tinted it if wanted, OnImageChanged computes the aspect ratio, lays the
// image out and restores saved measurements. LayoutImage writes the origin and display size that
// GetImageRect returns, and the coordinate conversions work from that rectangle, so they are valid
// only after a layout. HasImage guards the steps that need both pixels and a positive voxel size.
constexpr char kLogChannelName[] = "Orvella";

// 8-point Arial as a point font on a 96-dpi screen.
LOGFONTW RulerFont() {
  LOGFONTW font{};
  // 80 tenths of a point at 96 dpi is 80 x 96 / 720, about 10.7 pixels. A negative height asks for
  // that character height instead of the cell height.
  font.lfHeight = -model::MulDiv(80, 96, 720);
  std::wcsncpy(font.lfFaceName, L"Arial", 31);
  return font;
}

// The date a state's DV_STATUS name carries: "<prefix>_YYYY/MM/DD(day)HH:MM:SS".
COleDateTime StateDate(const std::wstring& strText) {
  COleDateTime date;
  // The date starts out invalid, so each early return and an incomplete scan report "no date" to
  // ApplyStateXML.
  date.SetStatus(COleDateTime::invalid);
  CXmlDocument xml;
  if (!xml.SetText(strText) || !xml.FindElement(L"DV_STATUS")) return date;
  const std::wstring name = xml.GetAttribute(xml.GetCurrentPos(), L"name");
  // The last underscore is used because the prefix may contain underscores itself.
  const std::size_t underscore = name.rfind(L'_');
  if (underscore == std::wstring::npos) return date;
  const std::wstring stamp = name.substr(underscore + 1);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  wchar_t weekday[16] = {};
  // All seven fields must be read. The weekday needs at least one character, so empty brackets
  // stop the scan and leave the date invalid; its limit of 15 leaves room for the terminator.
  if (std::swscanf(stamp.c_str(), L"%d/%d/%d(%15l[^)])%d:%d:%d", &year, &month, &day, weekday, &hour, &minute,
                   &second) == 7)
    date.SetDateTime(year, month, day, hour, minute, second);
  return date;
}

}  // namespace

CBitmapWnd::CBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc)
    : m_pDoc(pDoc), m_nID(nID), m_strWindowName(strWindowName) {
  m_iLogChannel = CSmartLog_::GetLogChannelId(kLogChannelName);
  CSmartLog_ log(m_iLogChannel, L"ekSC| CBitmapWnd::CBitmapWnd(nID = %d, WindowName = %ls)", nID,
                 strWindowName.c_str());
  InitDefaults();
  // 0x0E covers the slice cubes, nerve canals and implants; these bits are cleared and the
  // annotation bit is set.
  m_dwFlags = (m_dwFlags & ~DWORD{0x0E}) | WF_ANNOTATIONS;
}

CBitmapWnd::CBitmapWnd(const CBitmapWnd& newWindow) : CWnd() {
  m_iLogChannel = CSmartLog_::GetLogChannelId(kLogChannelName);
  CSmartLog_ log(m_iLogChannel, L"xw4b| CBitmapWnd::CBitmapWnd(newWindow)");
  // The defaults must come first, since they would overwrite the images, ruler font, origin and
  // aspect ratio copied below. The marking layer is not copied and keeps its initial bounds.
  InitDefaults();
  m_crBackground = newWindow.m_crBackground;
  m_a2dRawImage = newWindow.m_a2dRawImage;
  m_a2dRGBImage = newWindow.m_a2dRGBImage;
  m_a2dRGBTexture = newWindow.m_a2dRGBTexture;
  m_bTextureStale = newWindow.m_bTextureStale;
  m_nID = newWindow.m_nID;
  m_bShowRulers = newWindow.m_bShowRulers;
  m_crRuler = newWindow.m_crRuler;
  m_iRulerMargin = newWindow.m_iRulerMargin;
  m_iRulerPosition = newWindow.m_iRulerPosition;
  m_rulerFont = newWindow.m_rulerFont;
  m_ptImageOrigin = newWindow.m_ptImageOrigin;
  m_dAspectRatio = newWindow.m_dAspectRatio;
  m_bNotifyImageAdded = newWindow.m_bNotifyImageAdded;
  m_bHighResolution = newWindow.m_bHighResolution;
  m_slicePlane = newWindow.m_slicePlane;
  m_strWindowName = newWindow.m_strWindowName;
  // A copy of a window that has already restored its measurements does not restore them again.
  m_bStateApplied = newWindow.m_bStateApplied;
  m_pDoc = newWindow.m_pDoc;
  m_ptLastMouse = newWindow.m_ptLastMouse;
  m_iDrawAllArgument = newWindow.m_iDrawAllArgument;
  m_bEnablePopups = newWindow.m_bEnablePopups;
  m_iViewStateId = newWindow.m_iViewStateId;
  m_dwFlags = newWindow.m_dwFlags;
  std::copy(std::begin(newWindow.m_iRenderingModes), std::end(newWindow.m_iRenderingModes), m_iRenderingModes);
  std::copy(std::begin(newWindow.m_b3DFlags), std::end(newWindow.m_b3DFlags), m_b3DFlags);
  m_bShowZoomRegion = newWindow.m_bShowZoomRegion;
  m_dImageMean = newWindow.m_dImageMean;
  m_dImageStdDev = newWindow.m_dImageStdDev;
  TakeDocumentCursors();  // made before the copy knew the document
}

CBitmapWnd::~CBitmapWnd() {
  // Closes the measurement window while this object still exists, after making it forget its
  // source.
  ResetImage();
  for (HCURSOR hCursor : {m_hCursorArrow, m_hCursorHand, m_hCursor520, m_hCursorErase, m_hCursorMeasure,
                          m_hCursorDraw, m_hCursorMagnify, m_hCursorCarve, m_hCursorSnapshot, m_hCursor140,
                          m_hCursor518, m_hCursor440})
    DestroyCursor(hCursor);
  ReleaseGlFramebuffer();
}

void CBitmapWnd::InitDefaults() {
  m_slicePlane.SetDefault();
  m_ptImageOrigin = CPoint(0, 0);
  m_dAspectRatio = 1.0;
  m_rulerFont = RulerFont();
  // These bounds are placeholders: HasImage takes four pixels or fewer as no image.
  m_a2dRawImage.SetBoundsWithMode(0, 0, 0, 0, 0);
  m_a2dMarking.SetBoundsWithMode(0, 0, 0, 0, 0);
  m_a2dRGBImage.SetBoundsWithMode(0, 0, 0, 0, 0);
  m_a2dRGBTexture.SetBoundsWithMode(0, 0, 0, 0, 0);
  InitCursors();
  // The settings must be loaded before the next two lines read them. The magnifier keeps a pointer
  // into the shared record and sees later changes, while the contrast threshold is a copy taken
  // now.
  LoadSettings();
  m_pMagnifySettings = &DrawSettings().magnify;
  m_dwChangeContrastThreshold = DrawSettings().dwChangeContrastThreshold;
}

CAnnotationCollection* CBitmapWnd::GetAnnotationCollection() {
  return m_pDoc ? &m_pDoc->m_annotations : nullptr;
}

// ---- image intake ----

BOOL CBitmapWnd::AddRawImage(const C3DSlicePlane& plane, const CArray2D<unsigned short>& raw,
                             const CArray2D<unsigned char>* pMarking) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::AddRawImage()");
  // ResetImage also sets the plane to its default, so it has to run before the new plane is
  // stored.
  if (m_pMeasurementWnd) ResetImage();
  // -1 means not computed; it stays for planes that are not high-resolution and when the
  // statistics fail.
  m_dImageMean = m_dImageStdDev = -1.0;
  const int w = raw.XLen(), h = raw.YLen();
  m_a2dRawImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  // The product is formed in 64 bits so that large images cannot overflow int.
  const long long count = static_cast<long long>(w) * h;
  std::copy_n(raw.m_ptData, count, m_a2dRawImage.m_ptData);
  m_a2dMarking.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  // A marking layer of another size is ignored, which leaves the slice unmarked.
  if (pMarking && pMarking->XLen() == w && pMarking->YLen() == h)
    std::copy_n(pMarking->m_ptData, count, m_a2dMarking.m_ptData);
  m_slicePlane = plane;
  if (plane.bHighResolution) {
    // This needs the plane stored above, because the statistics are refused without a positive
    // voxel size. The rectangle is inclusive, hence w - 1 and h - 1.
    double mean = 0, sd = 0;
    if (ComputeImageStatistics(CRect(0, 0, w - 1, h - 1), mean, sd)) m_dImageMean = mean, m_dImageStdDev = sd;
  }
  return TRUE;
}

BOOL CBitmapWnd::OnImageChanged() {
  const int w = m_a2dRGBImage.XLen(), h = m_a2dRGBImage.YLen();
  // Height over width; LayoutImage below reads it, so it is set first.
  m_dAspectRatio = w > 0 ? static_cast<double>(h) / w : 1.0;
  m_bTextureStale = TRUE;  // made when the texture path first draws it
  CRect client;
  GetClientRect(&client);
  LayoutImage(client.Width(), client.Height(), TRUE);
  // The notification is sent once for each time the flag is set, and it is posted, so the parent
  // handles it after this method has returned.
  if (m_bNotifyImageAdded) {
    if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_NOTIFY_IMAGE_ADDED, m_nID, 0);
    m_bNotifyImageAdded = FALSE;
  }
  // A copy is passed because ApplyStateXML takes a reference and assigns a new text to this very
  // document member.
  if (m_pDoc) ApplyStateXML(std::wstring(m_pDoc->m_strCurrentStatusXML));
  return TRUE;
}

// Resets the geometry and closes the measurement window; the pixel arrays keep their contents.
void CBitmapWnd::ResetImage() {
  m_slicePlane.SetDefault();
  m_ptImageOrigin = CPoint(0, 0);
  m_dAspectRatio = 1.0;
  CloseMeasurementWindow();
}

void CBitmapWnd::CloseMeasurementWindow() {
  CWnd* pWnd = m_pMeasurementWnd;
  // The member is cleared before the window is closed, so code that runs during the close finds no
  // measurement window and cannot close it a second time.
  m_pMeasurementWnd = nullptr;
  if (!pWnd) return;
  if (auto* pMeasurement = dynamic_cast<IMeasurementWindow*>(pWnd)) pMeasurement->DetachSource();
  if (pWnd->GetWidget()) pWnd->OnClose();
}

// Blends in place, so a second call on the same display image tints it again; the image has to be
// refilled first. Mark value 0 means unmarked, and other values index the colour table.
BOOL CBitmapWnd::OverlayMark(const RGBQUAD* const* ppColourTable) {
  CSmartLog_ log(m_iLogChannel, L"7jIk| CBitmapWnd::OverlayMark()");
  const long long pixels = static_cast<long long>(m_a2dRGBImage.XLen()) * m_a2dRGBImage.YLen();
  if (pixels != static_cast<long long>(m_a2dMarking.XLen()) * m_a2dMarking.YLen() || !ppColourTable ||
      !*ppColourTable) {
    log.LogFormatLineErrorW(L"2K12| ");
    return FALSE;
  }
  const RGBQUAD* table = *ppColourTable;
  const unsigned char* marks = m_a2dMarking.m_ptData;
  RGBQUAD* image = m_a2dRGBImage.m_ptData;
  long long marked = 0;
  for (long long i = 0; i < pixels; ++i) {
    const unsigned char c = marks[i];
    if (c == 0) continue;
    RGBQUAD& p = image[i];
    // With 101 in the image and 50 in the table, 70.7 + 15 = 85.7 is stored as 85.
    p.rgbBlue = static_cast<BYTE>(static_cast<int>(0.7 * p.rgbBlue + 0.3 * table[c].rgbBlue));
    p.rgbGreen = static_cast<BYTE>(static_cast<int>(0.7 * p.rgbGreen + 0.3 * table[c].rgbGreen));
    p.rgbRed = static_cast<BYTE>(static_cast<int>(0.7 * p.rgbRed + 0.3 * table[c].rgbRed));
    ++marked;
  }
  // Each marked pixel counts as one square of the global voxel size: 1000 pixels at 0.2 mm give 40
  // mm².
  const double s = ViewerGlobals().GetVoxelSizeMM();
  m_fMarkedAreaMM2 = static_cast<float>(static_cast<double>(marked) * s * s);
  return TRUE;
}

void CBitmapWnd::SetBrushColor(COLORREF colour) { m_crBackground = colour; }

// The array holds the unselected pair first, then the selected pair, with implants before tubes in
// each.
void CBitmapWnd::SetRenderingModes(int implantsUnselected, int tubesUnselected, int implantsSelected,
                                   int tubesSelected) {
  m_iRenderingModes[0] = implantsUnselected;
  m_iRenderingModes[1] = tubesUnselected;
  m_iRenderingModes[2] = implantsSelected;
  m_iRenderingModes[3] = tubesSelected;
}

// ---- coordinates ----

BOOL CBitmapWnd::HasImage() const {
  const long long pixels = static_cast<long long>(m_a2dRGBImage.XLen()) * m_a2dRGBImage.YLen();
  return pixels > 4 && m_slicePlane.fMMPerVoxel > 0 ? TRUE : FALSE;
}

CSize CBitmapWnd::GetOriginalImageSize() const {
  if (!HasImage()) return CSize(0, 0);
  // Binning is a power of two: a 300 x 200 image with iBinning 2 has an original size of 1200 x
  // 800. The clamp keeps the shift within the range of int.
  const int k = m_bHighResolution ? 1 << std::clamp(m_slicePlane.iBinning, 0, 16) : 1;
  return CSize(m_a2dRGBImage.XLen() * k, m_a2dRGBImage.YLen() * k);
}

CRect CBitmapWnd::GetImageRect() const {
  return CRect(m_ptImageOrigin.x, m_ptImageOrigin.y, m_ptImageOrigin.x + m_slicePlane.iWidthPx,
               m_ptImageOrigin.y + m_slicePlane.iHeightPx);
}

C2DVectorD CBitmapWnd::GetPixelsPerMM() const {
  const CRect r = GetImageRect();
  // An empty rectangle gives a scale of 1, so callers can divide by the result.
  if (r.IsRectEmpty()) return {1.0, 1.0};
  const C3DSlicePlane& p = m_slicePlane;
  // 600 pixels across 300 voxels of 0.2 mm, which is 60 mm, give 10 pixels per mm.
  return {r.Width() / (p.fWidthVx * p.fMMPerVoxel), r.Height() / (p.fHeightVx * p.fMMPerVoxel)};
}

void CBitmapWnd::PrepareDC(CDC* pDC) const {
  const CRect r = GetImageRect();
  if (r.IsRectEmpty()) return;
  // Logical (0, 0) becomes the image centre. Logical units remain pixels, because device context
  // coordinates are integers; millimetres are applied separately through GetPixelsPerMM.
  pDC->SetViewportOrg((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The mode is set before the extents, since GDI ignores extents in its fixed mapping modes. A
  // window extent of -1 flips an axis, so y points up unless the plane is reversed vertically.
  pDC->SetMapMode(MM_ANISOTROPIC);
  pDC->SetWindowExt(m_slicePlane.bReverseHorizontal ? -1 : 1, m_slicePlane.bReverseVertical ? 1 : -1);
  pDC->SetViewportExt(1, 1);
}

namespace {
// A device context for mapping only.
struct CMappingDC {
  // The image must be declared before the device context, which is constructed with its address.
  QImage image{1, 1, QImage::Format_RGB32};
  CDC dc{&image};
};
}  // namespace

C2DVectorD CBitmapWnd::ClientToPlaneMM(CPoint pt) const {
  CMappingDC mapping;
  CDC& dc = mapping.dc;
  PrepareDC(&dc);
  // With the image centre at (200, 150), 10 pixels per mm and no reversal, client (250, 100)
  // becomes logical (50, 50), which is 5 mm right and 5 mm up.
  dc.DPtoLP(&pt);
  const C2DVectorD scale = GetPixelsPerMM();
  return {pt.x / scale.x, pt.y / scale.y};
}

CPoint CBitmapWnd::PlaneMMToClient(const C2DVectorD& p) const {
  CMappingDC mapping;
  CDC& dc = mapping.dc;
  PrepareDC(&dc);
  const C2DVectorD scale = GetPixelsPerMM();
  // Rounded to whole pixels before mapping, so a point taken to client pixels and back can move by
  // up to half a pixel on each axis.
  CPoint pt(static_cast<int>(model::RoundHalfAway(p.x * scale.x)),
            static_cast<int>(model::RoundHalfAway(p.y * scale.y)));
  dc.LPtoDP(&pt);
  return pt;
}

C3DVectorD CBitmapWnd::PlaneMMToVolume(const C2DVectorD& p) const {
  return m_slicePlane.PlaneToVolume(C3DVectorD(p.x, p.y, 0));
}

C3DVectorD CBitmapWnd::ClientToVolume(CPoint pt) const { return PlaneMMToVolume(ClientToPlaneMM(pt)); }

C2DVectorD CBitmapWnd::ClientToNormalized(CPoint pt) const {
  const CRect r = GetImageRect();
  const double w = r.Width(), h = r.Height();
  // (0, 0) is the bottom left corner of the image and (1, 1) the top right; points outside the
  // image fall outside that range.
  return {(pt.x - r.left) / w, (r.top + h - pt.y) / h};
}

CRect CBitmapWnd::ClientRectToRawRect(const RECT& rect) const {
  if (!HasImage()) return CRect(0, 0, 0, 0);
  const CRect image = GetImageRect();
  CRect r(std::max(rect.left, image.left), std::max(rect.top, image.top), std::min(rect.right, image.right),
          std::min(rect.bottom, image.bottom));
  if (r.IsRectEmpty() || image.IsRectEmpty()) return CRect(0, 0, 0, 0);
  r = CRect(r.left - image.left, r.top - image.top, r.right - image.left, r.bottom - image.top);
  const long W = m_a2dRawImage.XLen(), H = m_a2dRawImage.YLen();
  const long width = image.Width(), height = image.Height();
  // Raw row 0 is the bottom row, so the client bottom edge supplies the raw top. For a 400 x 400
  // image at the origin over 200 x 200 raw values, client (40, 20, 200, 100) gives (20, 150, 100,
  // 190). A right or bottom edge can equal the raw size; ComputeImageStatistics pulls it back to
  // the last column or row.
  return CRect(static_cast<int>(model::MulDiv(r.left, W, width)),
               static_cast<int>(H - model::MulDiv(r.bottom, H, height)),
               static_cast<int>(model::MulDiv(r.right, W, width)),
               static_cast<int>(H - model::MulDiv(r.top, H, height)));
}

// Takes voxels counted from the image's corner, not millimetres from its centre. The signs of the
// window extent choose the side to count from. At 400 pixels for 200 voxels, y = 50 lies 100
// pixels above the bottom edge for a negative extent, and 100 below the top edge without a device
// context.
CPoint CBitmapWnd::PlaneToClient(const C2DVectorD& voxels, const CDC* pDC) const {
  const CRect r = GetImageRect();
  const int dw = m_slicePlane.iWidthPx, dh = m_slicePlane.iHeightPx;
  const long a = model::RoundHalfAway(dw * voxels.x / m_slicePlane.fWidthVx);
  const long b = model::RoundHalfAway(dh * voxels.y / m_slicePlane.fHeightVx);
  const CSize ext = pDC ? pDC->GetWindowExt() : CSize(1, 1);
  const int x = static_cast<int>(ext.cx < 0 ? r.left + r.Width() - a : r.left + a);
  const int y = static_cast<int>(ext.cy <= 0 ? r.top + dh - b : r.top + b);
  return CPoint(x, y);
}

int CBitmapWnd::GetRulerTextWidth() {
  // The text is only measured, so a one-pixel image is enough to carry the font.
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  dc.SelectFont(m_rulerFont);
  return dc.GetTextExtent(L"- 50").cx + 15;
}

CRect CBitmapWnd::LayoutImage(int cx, int cy, BOOL bKeepAspect) {
  CRect layout(0, 0, cx, cy), image;
  // A high-resolution image keeps its original size and is centred in the client area, so its
  // origin turns negative when it is larger than the window.
  if (m_bHighResolution) {
    const CSize size = GetOriginalImageSize();
    image = CRect(0, 0, size.cx, size.cy);
  } else if (cx == cy && cx < 0) {
    if (!HasImage()) return layout;
    layout = image = CRect(0, 0, m_a2dRGBImage.XLen(), m_a2dRGBImage.YLen());
  } else {
    image = CRect(0, 0, cx, cy);
    if (bKeepAspect) {
      // Fits the width first and falls back to the height. In an 800 x 600 window, aspect ratio 1
      // gives 800 x 800, which is too tall and becomes 600 x 600 at (100, 0); ratio 0.5 gives 800
      // x 400 at (0, 100).
      image.bottom = static_cast<int>(cx * m_dAspectRatio);
      if (image.bottom > cy) {
        image.right = static_cast<int>(cy / m_dAspectRatio);
        image.bottom = cy;
      }
    }
  }
  const int dx = (layout.left + layout.right) / 2 - (image.left + image.right) / 2;
  const int dy = (layout.top + layout.bottom) / 2 - (image.top + image.bottom) / 2;
  m_ptImageOrigin = CPoint(image.left + dx, image.top + dy);
  m_slicePlane.iWidthPx = std::abs(image.Width());
  m_slicePlane.iHeightPx = std::abs(image.Height());
  return layout;
}

void CBitmapWnd::ResizeWindow(int cx, int cy, BOOL bKeepAspect) {
  const CRect layout = LayoutImage(cx, cy, bKeepAspect);
  // The widget takes the size of the layout rectangle, which can be larger than the image centred
  // in it.
  if (QWidget* pWidget = GetWidget()) pWidget->resize(layout.Width(), layout.Height());
}

BOOL CBitmapWnd::ComputeImageStatistics(const RECT& rect, double& mean, double& sd) const {
  mean = sd = 0;
  const long long pixels = static_cast<long long>(m_a2dRawImage.XLen()) * m_a2dRawImage.YLen();
  // Both edges are inclusive, yet a rectangle of a single column or row is refused here.
  if (pixels < 4 || !(m_slicePlane.fMMPerVoxel > 0) || rect.right <= rect.left || rect.bottom <= rect.top)
    return FALSE;
  // Edges beyond the raw image are taken at its border.
  const int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
  const int right = std::min<int>(rect.right, m_a2dRawImage.XLen() - 1);
  const int bottom = std::min<int>(rect.bottom, m_a2dRawImage.YLen() - 1);
  if (right < left || bottom < top) return FALSE;
  // Clipping comes first, so only pixels inside the raw image are counted, and n is at least 1.
  const double n = static_cast<double>(bottom - top + 1) * (right - left + 1);
  double sum = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) sum += m_a2dRawImage(x, y);
  const double m = sum / n;
  double squares = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const double d = m_a2dRawImage(x, y) - m;
      squares += d * d;
    }
  const double s = std::sqrt(squares / n);
  // The 16-bit values stand for data values v x 7999 / 65535, which the calibration converts.
  const CHounsfieldUnits calibration = m_pDoc ? m_pDoc->m_hounsfieldUnits : CHounsfieldUnits();
  // The deviation is a difference between values, so it takes the width conversion: 6553.5 raw
  // becomes 799.9 data units before calibration. The mean is a value and takes the 16-bit
  // conversion, with its fraction dropped.
  sd = calibration.ToHUWidth(s * 7999.0 / 65535.0);
  mean = calibration.ToHUFrom16Bit(static_cast<int>(static_cast<long long>(m)));
  return TRUE;
}

std::wstring CBitmapWnd::GetVolumeStateText() const {
  return m_pDoc ? m_pDoc->GetCurrentStateXML(m_iViewStateId, FALSE, L"InternalState") : std::wstring();
}

BOOL CBitmapWnd::ApplyStateXML(const std::wstring& strText) {
  if (m_bStateApplied || !HasImage() || !m_pDoc) return FALSE;
  const COleDateTime stateDate = StateDate(strText);
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument xml;
  ParseCached(globals.pStatusParsed, globals.strStatusParseText, strText, xml);
  // An empty or unreadable text leaves m_bStateApplied unset, so a later image can try again. From
  // the next line on the attempt counts as made, even if no entry matches this window.
  if (strText.empty() || !xml.IsValidDocument()) return FALSE;
  m_bStateApplied = TRUE;
  if (xml.FindElement(L"DV_STATUS") && xml.IntoElement() && xml.FindElement(L"ANNOTATION_SERIES") &&
      xml.IntoElement()) {
    while (xml.FindElement(L"WINDOW_NAME")) {
      if (xml.GetAttribute(xml.GetCurrentPos(), L"value") != m_strWindowName) continue;
      xml.IntoElement();
      while (xml.FindElement(L"ANNOTATION")) {
        const std::wstring cls = xml.GetAttribute(xml.GetCurrentPos(), L"value");
        // Other annotation classes are skipped and stay in the document's text.
        if (cls != L"CAngle" && cls != L"CLine2D") continue;
        const C3DSlicePlane& plane = m_slicePlane;
        const std::wstring strVolumeState = GetVolumeStateText();
        CLine2D* pLine = cls == L"CAngle"
                             ? new CAngle(plane.vectNormal, plane.GetCenterMM(), strVolumeState, plane.szMetaData)
                             : new CLine2D(plane.vectNormal, plane.GetCenterMM(), strVolumeState, plane.szMetaData);
        // The tool's defaults go in first, so that the saved values read next take precedence over
        // them.
        if (const C3DObjectBase* pTemplate = m_pDoc->FindToolTemplate(cls)) pLine->CopyFrom(pTemplate);
        pLine->SetFromPlaneXML(xml.GetElementMarkup(xml.GetCurrentPos()), plane);
        // A measurement without a valid date of its own gets the date from the state's name.
        if (pLine->dtDate.GetStatus() != COleDateTime::valid) pLine->dtDate = stateDate;
        // The collection takes the object over; without a collection it is deleted here.
        if (CAnnotationCollection* pCollection = GetAnnotationCollection())
          pCollection->AddObject(pLine, TRUE, TRUE);
        else
          delete pLine;
        // A restored element is removed from the working text, so it is not restored a second time
        // from there.
        xml.RemoveElement();
      }
      // Restoring saved measurements does not count as a change to the document.
      m_pDoc->SetModifiedFlag(FALSE);
      m_pDoc->m_strCurrentStatusXML = xml.GetText();
      // Only the first entry with this window's name is used.
      break;
    }
  }
  return TRUE;
}
