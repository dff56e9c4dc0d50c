// The XYZ view's pictures handed out: the composite of the layout, copies and drags, saves and
// exports, the DICOM and print snapshots, the print images and the DICOM series.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "foundation/ui/LanguageResources.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/DataSource.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/core/SeriesData.h"
#include "viewer/document/DicomFolder.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZView.h"
#include "viewer/xyz/XYZViewOutput.h"

namespace {

// One row per window: id is the window number, type the text passed to the host with a saved
// image, kind the number passed with it and with print list entries, and name the start of file
// names.
struct WindowKind {
  int id;
  const wchar_t* type;
  int kind;
  const wchar_t* name;
};
const WindowKind kWindowKinds[] = {{CXYZView::WND_Z, L"CT_Z", 5, L"ZSlice"},
                                   {CXYZView::WND_Y, L"CT_Y", 3, L"YSlice"},
                                   {CXYZView::WND_X, L"CT_X", 1, L"XSlice"},
                                   {CXYZView::WND_RAVO, L"CT_RAVO", 14, L"VolumeRenderer"}};
// Stands for the whole layout. Its id 0 is none of the window ids, so WindowOfId gives no window
// for it.
const WindowKind kComposite{0, L"CT_OTHER", 0, L"XYZView"};

// Falls back to the composite for an id that is not in the table, so the result can always be
// bound as a reference and needs no check.
const WindowKind& KindOf(int nWnd) {
  for (const WindowKind& k : kWindowKinds)
    if (k.id == nWnd) return k;
  return kComposite;
}

// Commands: copy one window, save, export.
struct WindowCommand {
  UINT nCommand;
  int nWnd;
};
constexpr WindowCommand kCopyCommands[] = {{251, CXYZView::WND_X}, {252, CXYZView::WND_Y}, {253, CXYZView::WND_Z},
                                           {254, CXYZView::WND_RAVO}};
// Window 0 in the last row means the whole layout. A lookup in this table therefore has to be
// tested with >= 0 or < 0, not for zero.
constexpr WindowCommand kSaveCommands[] = {{33215, CXYZView::WND_X}, {33217, CXYZView::WND_Z}, {33219, CXYZView::WND_Y},
                                           {33221, CXYZView::WND_RAVO}, {33223, 0}};
constexpr WindowCommand kExportCommands[] = {{33208, CXYZView::WND_X}, {33209, CXYZView::WND_Y},
                                             {33210, CXYZView::WND_Z}, {33211, CXYZView::WND_RAVO}};
constexpr UINT kCopyAll = 33132, kExportAll = 33212;
// The window of a command in the table; -1 when the command is not in it.
template <std::size_t N>
int WindowOf(const WindowCommand (&table)[N], UINT nCommand) {
  for (const WindowCommand& c : table)
    if (c.nCommand == nCommand) return c.nWnd;
  return -1;
}

// The order of the two entries matters: ExportAll takes filter index 2 as bitmap and anything else
// as JPEG.
const wchar_t* const kExportFilter = L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||";
constexpr const wchar_t* kSaveError = L"An error occured while saving %1.";
constexpr const wchar_t* kCreateFolderError = L"Failed to create\r\n%1";

// The slice window's lines hidden without a redraw while the object lives (not the 3D window's).
class CHiddenLines {
 public:
  // The cast gives null for a null pointer and for a window that is not a slice window, and then
  // both constructor and destructor do nothing. Callers can thus create the object for any window,
  // the 3D one included.
  explicit CHiddenLines(CBitmapWnd* pWnd) : m_pWnd(dynamic_cast<CPosBitmapWnd*>(pWnd)) {
    if (!m_pWnd) return;
    m_iVertical = m_pWnd->SetLineStyle(1, 1, FALSE);
    m_iHorizontal = m_pWnd->SetLineStyle(2, 1, FALSE);
  }
  // Runs on every way out of the caller's scope, early returns included. The object must be
  // declared before the picture is taken and live until it is done.
  ~CHiddenLines() {
    if (!m_pWnd) return;
    m_pWnd->SetLineStyle(1, m_iVertical, FALSE);
    m_pWnd->SetLineStyle(2, m_iHorizontal, FALSE);
  }
  // A copy would put the styles back a second time, perhaps while the original still needs the
  // lines hidden.
  CHiddenLines(const CHiddenLines&) = delete;
  CHiddenLines& operator=(const CHiddenLines&) = delete;

 private:
  CPosBitmapWnd* m_pWnd;
  int m_iVertical = 0, m_iHorizontal = 0;
};


// A missing host link and a link without a database count the same: the view then works
// stand-alone, where SaveImage exports and DicomSnapshot does nothing.
bool HasDatabase(CSellanDoc* pDoc) {
  const IHostLink* pHost = HostLinkOf(pDoc);
  return pHost && pHost->IsDatabaseAvailable();
}

// Puts the name in the place of %1 and, when there is a reason, adds it after a blank line. The
// replacement relies on %1 being present in the text.
void ShowSaveError(const std::wstring& strName, const std::wstring& strReason) {
  std::wstring text = kSaveError;
  text.replace(text.find(L"%1"), 2, strName);
  if (!strReason.empty()) text += L"\n\n" + strReason;
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Changes just A to Z, independent of the locale. That is enough for comparing file extensions.
std::wstring ToLower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

}  // namespace

// Writes the pixels row by row from the top without padding between rows: a 3 x 2 picture gives 24
// bytes in colour and 6 in grey. An empty return text means success. The buffer is cleared first,
// so after a failure it holds nothing from an earlier call.
std::wstring XYZCompositeRawBytes(const QImage& image, bool bColour, std::string& bytes) {
  bytes.clear();
  if (image.isNull()) return L"no picture";
  // Brings any source format to 32 bits per pixel, which the cast of each scan line to QRgb below
  // depends on.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  bytes.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height() * (bColour ? 4 : 1));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = line[x];
      if (bColour) {
        // Blue comes first and alpha last, built byte by byte so that the order does not depend on
        // how the machine stores a QRgb.
        const char bgra[4] = {static_cast<char>(qBlue(p)), static_cast<char>(qGreen(p)), static_cast<char>(qRed(p)),
                              static_cast<char>(qAlpha(p))};
        bytes.append(bgra, 4);
      } else {
        bytes.push_back(static_cast<char>(GreyOfRgb(qRed(p), qGreen(p), qBlue(p))));
      }
    }
  }
  return {};
}

// Null comes back both for an unknown id and for a window that has not been created, so callers
// make a single check for the two.
CBitmapWnd* CXYZView::WindowOfId(int nWnd) const {
  switch (nWnd) {
    case WND_Z: return m_pWndZ;
    case WND_Y: return m_pWndY;
    case WND_X: return m_pWndX;
    case WND_RAVO: return m_pRavoWnd;
    default: return nullptr;
  }
}

// The null test comes first because a window that is not created could otherwise match a null
// handle. The result 0 leads WindowOfId to null and KindOf to the composite.
int CXYZView::WindowIdOfHandle(HWND hWnd) const {
  if (!hWnd) return 0;
  for (const int nWnd : {WND_Z, WND_Y, WND_X, WND_RAVO})
    if (const CBitmapWnd* pWnd = WindowOfId(nWnd); pWnd && pWnd->GetSafeHwnd() == hWnd) return nWnd;
  return 0;
}

// Draws the four windows at their original image sizes into one picture, using the splitter's own
// fitting so that the arrangement follows the layout on screen. A null image is returned when the
// document or a slice window is missing, when none of the slice windows has a widget, or when the
// size comes out as zero.
QImage CXYZView::GetXYZViewHBITMAP() {
  CSmartLog_ log(m_iLogChannel, L"KoJe| CXYZView::GetXYZViewHBITMAP()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !m_pWndZ || !m_pWndY || !m_pWndX) return {};
  if (!m_pWndZ->GetWidget() && !m_pWndY->GetWidget() && !m_pWndX->GetWidget()) return {};
  const bool bRavoLive = m_pRavoWnd && m_pRavoWnd->GetWidget();
  const CSize z = m_pWndZ->GetOriginalImageSize(), y = m_pWndY->GetOriginalImageSize(),
              x = m_pWndX->GetOriginalImageSize();
  // Without a live 3D window its pane takes the size of the Z picture, which keeps the composite's
  // width and leaves that pane black.
  const CSize ravo = bRavoLive ? m_pRavoWnd->GetOriginalImageSize() : z;
  // Example: a 600 wide 3D picture beside a 500 wide Z picture, with Y 400 and Z 500 high, gives
  // 1100 x 900.
  const int width = ravo.cx + z.cx, height = y.cy + z.cy;
  if (width <= 0 || height <= 0) return {};
  QImage composite(width, height, QImage::Format_RGB32);
  composite.fill(Qt::black);
  // The bar sizes are set to zero while fitting so that the panes meet without gaps, and are put
  // back at the end. They belong to the live splitter, so a return added between here and the
  // restoring lines would leave the view without its bars.
  const int bar[2] = {m_Splitter.m_iVertBarWidth, m_Splitter.m_iHorzBarHeight};
  m_Splitter.m_iVertBarWidth = m_Splitter.m_iHorzBarHeight = 0;
  const RECT rc{0, 0, width, height};
  QPainter painter(&composite);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, m_bSmoothReportDraw != FALSE);
  const std::pair<int, CSize> windows[] = {{WND_Z, z}, {WND_Y, y}, {WND_X, x}, {WND_RAVO, ravo}};
  for (const auto& [nWnd, size] : windows) {
    CBitmapWnd* pWnd = WindowOfId(nWnd);
    // A window that cannot be drawn is skipped and not treated as a failure; its area stays black
    // from the fill above.
    if (!pWnd || !pWnd->GetWidget() || size.cx <= 0 || size.cy <= 0) continue;
    BOOL bBottom = FALSE, bRight = FALSE;
    GetPaneSide(nWnd, bBottom, bRight);
    RECT fitted{};
    m_Splitter.FitImageInPane(&fitted, bBottom, bRight, RECT{0, 0, size.cx, size.cy}, rc);
    // The 3D window is rendered without rulers whatever the document's setting says; the slice
    // windows follow the setting.
    const QImage picture = pWnd->RenderToBitmap(RECT{0, 0, size.cx, size.cy},
                                                nWnd == WND_RAVO ? FALSE : pDoc->GetShowRulers());
    if (picture.isNull()) continue;  // a failed capture leaves its rectangle black
    painter.drawImage(QRect(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top), picture);
  }
  // Painting has to be finished before the image is handed out, as the painter would otherwise
  // still be active on it at the return.
  painter.end();
  m_Splitter.m_iVertBarWidth = bar[0];
  m_Splitter.m_iHorzBarHeight = bar[1];
  return composite;
}

// ---- the SLNR and dual layout thumbnails ----

namespace {

// A one-pixel line per shown section on the panorama drawn at (left, 0) with the size; e is the
// section's distance from the picture's left edge, counted from its right edge when reversed.
void DrawSectionLines(QPainter& painter, const CSlnrThumbnailCurve& curve, int left, int width, int height,
                      float scale) {
  for (const int section : curve.sections) {
    // Section 0 lies one whole interval from the edge, hence the + 1. Example: section 4 at 1 mm
    // intervals, 0.25 mm per voxel and scale 0.5 gives 5 / 0.25 * 0.5 = 10 pixels; with left 100
    // and width 200 the line is at 110, or at 290 when reversed.
    const int e = static_cast<int>(static_cast<float>((section + 1) * curve.dIntervalMM / curve.dMMPerVoxel) * scale);
    const int x = curve.bReversed ? left + width - e : left + e;
    const QColor colour = QColor::fromRgb(section == curve.iCurrent ? curve.crCurrent : curve.crSection);
    if (!curve.bTicks) {
      painter.fillRect(QRect(x, 0, 1, height), colour);
      continue;
    }
    // Ticks replace the full line at the top and the bottom edge, longer for the current section:
    // at a height of 240 they are 24 pixels against 20.
    const int tick = section == curve.iCurrent ? height / 10 : height / 12;
    painter.fillRect(QRect(x, 0, 1, tick), colour);
    painter.fillRect(QRect(x, height - tick, 1, tick), colour);
  }
}

// Two-pixel bands along the top edge of the cross-section (its first two rows) and below it (the
// two rows after it), from one pixel inside its left edge to one pixel inside its right edge.
void DrawSectionFrame(QPainter& painter, const CSlnrThumbnailCurve& curve, int k, int x, int y, int width, int height) {
  const int section = curve.sections[static_cast<std::size_t>(k)];
  const QColor colour = QColor::fromRgb(section == curve.iCurrent ? curve.crCurrent : curve.crSection);
  // Held at zero so that a picture narrower than two pixels does not give a negative width.
  const int inner = std::max(0, width - 2);
  painter.fillRect(QRect(x + 1, y, inner, 2), colour);
  painter.fillRect(QRect(x + 1, y + height, inner, 2), colour);
}

// The first picture that exists sets the cell size for the whole row. An empty size means no
// section could be drawn, and both thumbnail functions then return a null image.
QSize FirstSectionSize(const CSlnrThumbnailCurve& curve) {
  for (const QImage& image : curve.sectionImages)
    if (!image.isNull()) return image.size();
  return {};
}

}  // namespace

// Places the axial picture and the panorama side by side on top and the cross-sections in a row
// below. A missing axial picture is tolerated, since its size counts as zero; a missing panorama
// or an empty row is not. The entries of sectionImages must match those of sections one for one.
QImage DrawSellanThumbnail(const QImage& axial, const CSlnrThumbnailCurve& curve) {
  const QSize S = FirstSectionSize(curve);
  const int n = static_cast<int>(curve.sections.size());
  if (curve.panorama.isNull() || S.isEmpty() || n == 0) return {};
  const QSize A = axial.size(), P = curve.panorama.size();
  // The wider of the two rows decides: five sections of 100 need 5 * 102 = 510, an axial picture
  // of 300 with a panorama of 600 needs 900, so the width is 900.
  const int width = std::max(n * (S.width() + 2), A.width() + P.width());
  const int top = std::max(P.height(), A.height());
  // The two extra rows hold the lower band that DrawSectionFrame paints below each section.
  QImage composite(width, top + S.height() + 2, QImage::Format_RGB32);
  composite.fill(Qt::black);
  QPainter painter(&composite);
  if (!axial.isNull()) painter.drawImage(0, 0, axial);
  // Any spare width is split evenly and the panorama shifted by half of it, while the axial
  // picture stays at the left edge. With the widths 900, 300 and 600 nothing is spare and left is
  // 300.
  const int left = (width - A.width() - P.width()) / 2 + A.width();
  painter.drawImage(left, 0, curve.panorama);
  DrawSectionLines(painter, curve, left, P.width(), P.height(), 1.0f);
  for (int k = 0; k < n; ++k) {
    // Each section sits at the right end of its cell: with width 900 and five sections of 100,
    // cells are 180 wide and the offset is 80, so x runs 80, 260, 440, 620, 800.
    const int x = k * width / n + (width - n * S.width()) / n;
    const QImage& image = curve.sectionImages[static_cast<std::size_t>(k)];
    // A missing picture leaves its cell black but still gets its frame, so the position of the
    // other sections does not change.
    if (!image.isNull()) painter.drawImage(x, top, image);
    DrawSectionFrame(painter, curve, k, x, top, S.width(), S.height());
  }
  return composite;
}

// Puts the axial picture between the two panoramas and both curves' sections in one row below, the
// first curve at the left and the second at the right. Both curves need a panorama and at least
// one section picture; the axial picture may be missing.
QImage DrawDualSlnrThumbnail(const QImage& axial, const CSlnrThumbnailCurve& curve1, const CSlnrThumbnailCurve& curve2) {
  const QSize S1 = FirstSectionSize(curve1), S2 = FirstSectionSize(curve2);
  if (curve1.panorama.isNull() || curve2.panorama.isNull() || S1.isEmpty() || S2.isEmpty()) return {};
  const int N1 = static_cast<int>(curve1.sections.size()), N2 = static_cast<int>(curve2.sections.size());
  const QSize A = axial.size(), P1 = curve1.panorama.size(), P2 = curve2.panorama.size();
  // Both side columns take the width of the wider panorama, which keeps the axial picture in the
  // middle.
  const int L = std::max(P1.width(), P2.width());
  const int m = std::max(N1 * (S1.width() + 2), N2 * (S2.width() + 2));
  const int W = 2 * L + A.width();
  // Shrinks the sections until both rows fit beside each other, and never enlarges them. Example:
  // five sections of 197 per curve give m = 5 * 199 = 995 and 2 * 995 + 10 = 2000; with W = 1000
  // the factor t is 0.5.
  const float t = std::min(1.0f, static_cast<float>(W) / static_cast<float>(2 * m + 10));
  const int B = std::max({A.height(), P1.height(), P2.height()});
  const int H = static_cast<int>(static_cast<float>(std::max(S1.height(), S2.height())) * t + static_cast<float>(B) + 2.0f);
  QImage composite(W, H, QImage::Format_RGB32);
  composite.fill(Qt::black);
  QPainter painter(&composite);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (const CSlnrThumbnailCurve* pCurve : {&curve1, &curve2}) {
    const QSize P = pCurve->panorama.size();
    // The largest scale that keeps the panorama's proportions within L x B: a 300 x 100 panorama
    // in 600 x 300 gets min(2, 3) = 2 and is drawn 600 x 200. The same s goes to DrawSectionLines
    // so that the lines stay on their places.
    const float s = std::min(static_cast<float>(L) / static_cast<float>(P.width()),
                             static_cast<float>(B) / static_cast<float>(P.height()));
    const int w = static_cast<int>(s * static_cast<float>(P.width())), h = static_cast<int>(s * static_cast<float>(P.height()));
    const int left = pCurve == &curve1 ? 0 : W - w;
    painter.drawImage(QRect(left, 0, w, h), pCurve->panorama);
    DrawSectionLines(painter, *pCurve, left, w, h, s);
  }
  if (!axial.isNull()) painter.drawImage(L, 0, axial);
  for (const CSlnrThumbnailCurve* pCurve : {&curve1, &curve2}) {
    const bool bFirst = pCurve == &curve1;
    const QSize S = bFirst ? S1 : S2;
    const int N = bFirst ? N1 : N2;
    const float step = static_cast<float>(S.width() + 2) * t;
    const int w = static_cast<int>(static_cast<float>(S.width()) * t), h = static_cast<int>(static_cast<float>(S.height()) * t);
    for (int k = 0; k < N; ++k) {
      // The second row is counted back from the right edge. With W = 1000, five sections of 197
      // and t = 0.5 it starts at 1000 - (995 - 5) * 0.5 = 505.
      const float start = bFirst ? 0.0f : static_cast<float>(W) - static_cast<float>(N * (S.width() + 2) - 5) * t;
      // Computed from k each time and cut to whole pixels at the end, so the rounding does not add
      // up along the row.
      const int x = static_cast<int>(start + static_cast<float>(k) * step);
      const QImage& image = pCurve->sectionImages[static_cast<std::size_t>(k)];
      if (!image.isNull()) painter.drawImage(QRect(x, B, w, h), image);
      const int frameRight = x + static_cast<int>(static_cast<float>(S.width() - 1) * t);
      DrawSectionFrame(painter, *pCurve, k, x, B, frameRight - x + 1, h);
    }
  }
  return composite;
}

namespace {

// The shown sections of a curve: the selection with the current one, else the visible count
// centred on the current one.
std::vector<int> ShownSections(const CCurveData& curve) {
  std::vector<int> shown;
  const int total = curve.GetCrossSectionCount();
  if (!curve.m_setSelectedCrossSections.empty()) {
    // The selection wins over the visible count. The current section is added to it, and as it may
    // be selected already, the list is sorted and freed of duplicates. A negative current index
    // means there is none.
    shown.assign(curve.m_setSelectedCrossSections.begin(), curve.m_setSelectedCrossSections.end());
    if (curve.m_iCurrentCrossSection >= 0) shown.push_back(curve.m_iCurrentCrossSection);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return shown;
  }
  // At least one section is wanted, but not more than exist, so a curve without sections gives an
  // empty list.
  const int n = std::min(std::max(curve.m_iCrossSectionNum, 1), total);
  // Keeps the group inside the curve: with 40 sections, 5 visible and 10 current it starts at 8;
  // with 39 current, 37 is pulled back to 35 and sections 35 to 39 are shown.
  const int first = std::clamp(curve.m_iCurrentCrossSection - (n - 1) / 2, 0, std::max(0, total - n));
  for (int i = 0; i < n; ++i) shown.push_back(first + i);
  return shown;
}

// A null image stands for a missing window or one without a picture. GatherCurve stores it as it
// is, and the drawing code leaves that cell empty.
QImage WindowPicture(CBitmapWnd* pWnd, BOOL bRulers) {
  if (!pWnd) return {};
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx <= 0 || size.cy <= 0) return {};
  return pWnd->RenderToBitmap(RECT{0, 0, size.cx, size.cy}, bRulers);
}

// The axial window whole, with its rulers and every curve shown in full.
QImage AxialPicture(CAxialBitmapWnd* pWnd) {
  if (!pWnd) return {};
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx <= 0 || size.cy <= 0) return {};
  return pWnd->GetHBITMAP(RECT{0, 0, size.cx, size.cy}, TRUE, TRUE);
}

// A COLORREF holds red in its lowest byte and QRgb holds blue there, so the channels are
// exchanged: 0x000000FF becomes opaque red.
QRgb ToRgb(COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// The pictures of a curve's registered views; false without its panorama or cross-section view.
bool GatherCurve(CSellanDoc& doc, const wchar_t* lpszKey, CSlnrThumbnailCurve& out, QImage* pAxial) {
  CCurveData* pCurve = doc.GetCurveData(lpszKey);
  // A curve that has not been calculated is treated as absent, before any of its views is asked
  // for a picture.
  if (!pCurve || !pCurve->m_bCalculated) return false;
  CPanoramaView* pPanorama = nullptr;
  CCrossSectionView* pSections = nullptr;
  for (CCmdTarget* pView : pCurve->GetViews()) {
    // Views are recognised by their class. If several of one kind are registered, the last
    // panorama and the last cross-section view are used, while for the axial picture the first one
    // that is not null is kept.
    if (auto* p = dynamic_cast<CPanoramaView*>(pView)) pPanorama = p;
    if (auto* p = dynamic_cast<CCrossSectionView*>(pView)) pSections = p;
    if (auto* p = dynamic_cast<CAxialView*>(pView); p && pAxial && pAxial->isNull())
      *pAxial = AxialPicture(p->GetWindow());
  }
  if (!pPanorama || !pSections || !pPanorama->m_pWnd) return false;
  out.panorama = WindowPicture(pPanorama->m_pWnd, doc.GetShowRulers());
  out.bTicks = pPanorama->m_pWnd->HasEndTicks() != 0;
  out.sections = ShownSections(*pCurve);
  // One entry is added per section, null or not, because the drawing code uses the same index for
  // both vectors.
  for (const int section : out.sections) out.sectionImages.push_back(WindowPicture(pSections->GetWindow(section), doc.GetShowRulers()));
  out.iCurrent = pCurve->m_iCurrentCrossSection;
  // Without image data for the curve the interval keeps the value the structure started with.
  if (const CCrossSectionImageData* pData = doc.GetCrossSectionImageData(lpszKey)) out.dIntervalMM = pData->GetInterval();
  out.dMMPerVoxel = ViewerGlobals().GetVoxelSizeMM();
  out.bReversed = pCurve->m_iCrossSectionOrderReversed > 0;
  out.crCurrent = ToRgb(pCurve->m_crCurrentCrossSection);
  out.crSection = ToRgb(pCurve->m_crCrossSectionSelection);
  return !out.panorama.isNull();
}

}  // namespace

QImage CXYZView::GetSellanViewBitmap() {
  CSmartLog_ log(m_iLogChannel, L"CXYZView::GetSellanViewHBITMAP()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return {};
  CSlnrThumbnailCurve curve;
  QImage axial;
  if (!GatherCurve(*pDoc, L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2", curve, &axial)) return {};
  return DrawSellanThumbnail(axial, curve);
}

QImage CXYZView::GetDualSLNRViewBitmap() {
  CSmartLog_ log(m_iLogChannel, L"CXYZView::GetDualSLNRViewHBITMAP()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return {};
  CSlnrThumbnailCurve curve1, curve2;
  QImage axial;
  // Both curves must be complete. They share one axial picture: the second call fills it just when
  // the first left it null.
  if (!GatherCurve(*pDoc, TMJ1_CURVE_ID, curve1, &axial) || !GatherCurve(*pDoc, TMJ2_CURVE_ID, curve2, &axial)) return {};
  return DrawDualSlnrThumbnail(axial, curve1, curve2);
}

std::wstring CXYZView::GetDICOMFolder(const std::wstring& strFormat, const std::wstring& strFolder,
                                      const std::wstring& strSuffix) const {
  CSmartLog_ log(m_iLogChannel, L"xxCp| CXYZView::GetDICOMFolder()");
  log.LogFormatLineW(L"strFormat = %ls", strFormat.c_str());
  const CSellanDoc* pDoc = GetSellanDoc();
  // Without a document a default patient record is used, so a folder can still be formed from the
  // format.
  const std::wstring folder = GetDICOMFolderNow(strFormat, strFolder, strSuffix,
                                                pDoc ? pDoc->m_patientInformation : CPatientInformation());
  log.LogFormatLineW(L"strFolder = %ls", folder.c_str());
  return folder;
}

// ---- copies and drags ----

namespace {

// With no folder of the view's own, GetTempFilePath decides the place. Otherwise the parts are
// joined as UTF-8 and converted back, as std::filesystem is used with narrow strings here.
std::wstring TempPath(const std::wstring& strFolder, const std::wstring& strName) {
  if (strFolder.empty()) return GetTempFilePath(strName);
  return plat::FromUtf8((std::filesystem::path(plat::ToUtf8(strFolder)) / plat::ToUtf8(strName)).string());
}

// Read from the registry at each use, so a changed setting takes effect with the next copy or
// drag. The default is the same pattern that the callers pass to FormatTimeName.
std::wstring NamingFormat() {
  const CRegistryEx images(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images");
  return images.ReadString(L"strNamingFormat", L"_%Y%m%d_%H%M%S.bmp");
}

}  // namespace

// Renders one window to a temporary file and offers on the clipboard the file, the image list's
// XML and, when there is one, the bitmap. A failure at any step ends the copy before the clipboard
// is touched, so its former content stays.
void CXYZView::CopyWindow(int nWnd) {
  CBitmapWnd* pWnd = WindowOfId(nWnd);
  if (!pWnd) return;
  const WindowKind& kind = KindOf(nWnd);
  const std::wstring path = TempPath(
      m_strTempFolder, kind.name + FormatTimeName(NamingFormat(), L"_%Y%m%d_%H%M%S.bmp", QDateTime::currentDateTime()));
  // Must stand before AddImageToPrintList, which takes the picture; the lines come back when the
  // function ends.
  CHiddenLines hidden(pWnd);
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(GetSellanDoc());
  QImage dib;
  if (!AddImageToPrintList(pWnd, kind.kind, 0, FALSE, path, pList.get(), &dib, FALSE, -1, -1.0)) return;
  // The clipboard takes ownership of the mime data, hence release() and not get().
  if (std::unique_ptr<QMimeData> pMime = MakeTransferMime(path, pList->GetXmlAsGlobal(), dib.isNull() ? nullptr : &dib))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}

void CXYZView::CopyAll() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  const QImage composite = GetXYZViewHBITMAP();
  if (composite.isNull()) return;
  // The name carries the date of the data set and not the time of the copy, so copying the same
  // data set again gives the same name.
  const std::wstring path = TempPath(m_strTempFolder, L"XYZView" + FormatDataSetDate(*pDoc, L"_%Y%m%d_%H%M.bmp"));
  if (!SaveImageFile(composite, path, "BMP")) return;
  CDataSource source;
  // The file has to be written by now, as its path is handed over here. The bitmap goes along for
  // programs that paste pictures and not files.
  source.CacheFiles({std::filesystem::path(plat::ToUtf8(path))});
  source.CacheImage(composite);
  source.SetClipboard();
}

void CXYZView::DragComposite(CPoint ptScreen) {
  const QImage composite = GetXYZViewHBITMAP();
  if (composite.isNull()) return;
  const std::wstring path =
      TempPath(m_strTempFolder, FormatTimeName(L"", L"XYZView_%Y%m%d_%H%M.bmp", QDateTime::currentDateTime()));
  if (!SaveImageFile(composite, path, "BMP")) return;
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(GetSellanDoc());
  // Held in this function until the drag call below has returned, as that call works on a
  // reference to it.
  const std::unique_ptr<COleDataFileSource> pSource = MakeTransferFileSource({path}, pList->GetXmlAsGlobal(), nullptr);
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  CDragPicture picture;
  // Without a primary screen an empty screen size is passed. If the result is empty the drag goes
  // on with no picture under the cursor.
  const QSize size = DragImageSize(composite.size(), pScreen ? pScreen->size() : QSize());
  if (!size.isEmpty()) {
    picture.image = composite.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The hot spot: the cursor's place in the view, scaled to the picture.
    CPoint client = ptScreen;
    ScreenToClient(&client);
    CRect rect;
    GetClientRect(&rect);
    // Example: the cursor 200 pixels into a view 800 wide, with a picture 160 wide, gives 200 *
    // 160 / 800 = 40. The max with 1 prevents a division by zero in a view without size.
    picture.hotSpot = QPoint(client.x * size.width() / std::max(1, rect.Width()),
                             client.y * size.height() / std::max(1, rect.Height()));
  }
  DragTransferSource(*pSource, &picture, ptScreen);
}

// ---- saves and exports ----

BOOL CXYZView::SaveComposite(const QImage& image, const std::wstring& strPath, std::wstring* pReason) {
  // The extension alone picks the format, whatever its case: .jpg and .JPG give JPEG at quality
  // 100, and everything else, .jpeg included, is written as a bitmap.
  const bool bJpeg = ToLower(plat::FromUtf8(std::filesystem::path(plat::ToUtf8(strPath)).extension().string())) == L".jpg";
  return SaveImageFile(image, strPath, bJpeg ? "JPG" : "BMP", bJpeg ? 100 : -1, pReason) ? TRUE : FALSE;
}

// With a database the picture goes to a temporary file and is reported to the host; without one
// the user is asked for a place through the export. The window comes from the command, with 0 for
// the whole layout.
void CXYZView::SaveImage(UINT nCommand) {
  CSellanDoc* pDoc = GetSellanDoc();
  const int nWnd = WindowOf(kSaveCommands, nCommand);
  if (!pDoc || nWnd < 0) return;
  if (!HasDatabase(pDoc)) {
    // Stand-alone: the matching export.
    if (nWnd == 0) {
      ExportAll();
      return;
    }
    // Posted and not called, so the export with its dialog starts after this command has returned.
    // It comes back through HandleOutputMessage as a WM_COMMAND.
    for (const WindowCommand& c : kExportCommands)
      if (c.nWnd == nWnd) PostMessage(WM_COMMAND, c.nCommand, 0);
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  if (nWnd != 0) {
    CBitmapWnd* pWnd = WindowOfId(nWnd);
    if (!pWnd) return;
    const WindowKind& kind = KindOf(nWnd);
    CHiddenLines hidden(pWnd);
    SaveImageAndReport(TempPath(m_strTempFolder, kind.name + FormatTimeName(L"", L"_%Y%m%d_%H%M.bmp", now)), pWnd,
                       kind.type, kind.kind, pDoc->GetShowRulers());
    return;
  }
  const QImage composite = GetXYZViewHBITMAP();
  const std::wstring path = TempPath(m_strTempFolder, FormatTimeName(L"", L"XYZView_%Y%m%d_%H%M.bmp", now));
  if (!SaveComposite(composite, path)) {
    ShowSaveError(path, L"");
    return;
  }
  CSavedImageInfo info;
  info.strImagePath = path;
  info.iType = kComposite.kind;
  info.iWidthPx = composite.width(), info.iHeightPx = composite.height();
  info.strComments = kComposite.type;
  // The link is used without a check because HasDatabase above has already required it to exist.
  HostLinkOf(pDoc)->FireImageSaved(info, pDoc->m_szPatientID);
}

void CXYZView::ExportWindow(int nWnd) {
  CSellanDoc* pDoc = GetSellanDoc();
  CBitmapWnd* pWnd = WindowOfId(nWnd);
  if (!pDoc || !pWnd) return;
  // Stays alive until SaveImageAs returns, so the lines are hidden however late the picture is
  // taken.
  CHiddenLines hidden(pWnd);
  SaveImageAs(std::wstring(KindOf(nWnd).name) + L"_" + FormatDataSetDate(*pDoc, L"%Y%m%d_%H%M"), pWnd);
}

void CXYZView::ExportAll() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  const std::wstring proposed = L"XYZView_" + FormatDataSetDate(*pDoc, L"%Y%m%d_%H%M%S");
  CFileDialog dialog(FALSE, L"*.jpg", proposed.c_str(),
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING, kExportFilter, this);
  // Cancelling ends here, before the composite is rendered.
  if (dialog.DoModal() != IDOK) return;
  CWaitCursor wait;
  std::filesystem::path path(plat::ToUtf8(dialog.GetPathName()));
  // The chosen filter overrides a typed extension: "scan.png" with the first filter is saved as
  // "scan.jpg". SaveComposite then picks the format from this extension, so the two cannot differ.
  path.replace_extension(dialog.GetFilterIndex() == 2 ? ".bmp" : ".jpg");
  const std::wstring strPath = plat::FromUtf8(path.string());
  // The writer's reason follows the standard text.
  std::wstring reason;
  if (!SaveComposite(GetXYZViewHBITMAP(), strPath, &reason))
    ShowSaveError(plat::FromUtf8(path.filename().string()), reason);
}

BOOL CXYZView::RouteOutputCommand(UINT nID, int nCode, void* pExtra) {
  // The two commands for everything are not in the tables, so they are tested separately.
  const bool bCopy = WindowOf(kCopyCommands, nID) >= 0 || nID == kCopyAll;
  const bool bSave = WindowOf(kSaveCommands, nID) >= 0;
  const bool bExport = WindowOf(kExportCommands, nID) >= 0 || nID == kExportAll;
  if (!bCopy && !bSave && !bExport) return FALSE;
  // Their enabling is the view's (OnCmdMsg).
  if (nCode != CN_COMMAND) return FALSE;
  // With pExtra set the caller just asks whether the command has a handler: the flag is set and
  // nothing is carried out.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  // These two are tested ahead of bCopy and bExport, which are true for them as well; the table
  // lookup would give -1 for their window.
  if (nID == kCopyAll)
    CopyAll();
  else if (nID == kExportAll)
    ExportAll();
  else if (bCopy)
    CopyWindow(WindowOf(kCopyCommands, nID));
  else if (bSave)
    SaveImage(nID);
  else
    ExportWindow(WindowOf(kExportCommands, nID));
  return TRUE;
}

// ---- snapshots, print images ----

LRESULT CXYZView::DicomSnapshot(BOOL bAll, int nWnd) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !HasDatabase(pDoc)) return 1;
  IHostLink* pHost = HostLinkOf(pDoc);
  const CXYZSettings& settings = XYZSettings();
  const CImageFilters* pFilters = GetImageFilters();
  // Without image filters the window width and centre are passed on as 0.
  const int iWidth = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int iCentre = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  const QDateTime now = QDateTime::currentDateTime();
  if (!bAll) {
    CBitmapWnd* pWnd = WindowOfId(nWnd);
    if (!pWnd) return 1;
    const WindowKind& kind = KindOf(nWnd);
    const bool bRavo = nWnd == WND_RAVO;
    CHiddenLines hidden(pWnd);
    // The 3D window has its own bit depth and colour settings, separate from those of the slices.
    SaveImageForDICOM(TempPath(m_strTempFolder, kind.name + FormatTimeName(L"", L"_%Y%m%d_%H%M.raw", now)), pWnd,
                      kind.type, kind.kind, iWidth, iCentre,
                      bRavo ? settings.iBitDepthForRavoDICOM : settings.iBitDepthForDICOM,
                      bRavo ? settings.bColorRavoDICOM : settings.bColorDICOM, pDoc->GetShowRulers());
    return 1;
  }
  const QImage composite = GetXYZViewHBITMAP();
  if (composite.isNull()) return 3;
  // The composite contains the 3D picture, so the settings of that window decide, either through
  // the colour switch or a depth of 32.
  const bool bColour = settings.bColorRavoDICOM || settings.iBitDepthForRavoDICOM == 32;
  std::string bytes;
  XYZCompositeRawBytes(composite, bColour, bytes);
  const std::wstring path = TempPath(m_strTempFolder, FormatTimeName(L"", L"XYZ_Ravo_%Y%m%d_%H%M.raw", now));
  if (!WriteWholeFile(path, bytes.data(), bytes.size())) return 2;
  CSliceImageInfo info;
  info.strImagePath = path;
  info.strImageType = kComposite.type;
  info.iWidthPx = composite.width(), info.iHeightPx = composite.height();
  info.dmmPixelSize = pDoc->GetVoxelSizeMM();
  info.iWindowWidth = iWidth, info.iWindowCenter = iCentre;
  // Has to agree with the bytes written above: four per pixel in colour and one in grey. A reader
  // would otherwise take the wrong file length.
  info.iBitDepth = bColour ? 32 : 8;
  info.bIsColor = bColour ? TRUE : FALSE;
  pHost->FireImagesSavedForDICOM({pHost->MakeSliceImageXml(info)}, pDoc->m_szPatientID, pDoc->m_szCTTaskID, FALSE, L"",
                                 L"");
  return 1;
}

// Builds a print job with its own folder, puts one picture into it and passes folder, picture and
// list to the host. An unknown window gives no picture and so no message to the host.
LRESULT CXYZView::PrintSnapshot(BOOL bAll, int nWnd) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  const std::wstring base = m_strTempFolder.empty() ? GetAppTempFolder() : m_strTempFolder;
  CVarnelImageList job(pDoc->m_patientInformation, base, L"");
  const std::wstring folder = job.GetStaticImagesFolder();
  const WindowKind& kind = bAll ? kComposite : KindOf(nWnd);
  const std::wstring path = TempPath(folder, kind.type + FormatDataSetDate(*pDoc, L"_%Y%m%d_%H%M.bmp"));
  // Stays zero until a picture has been stored, and so also serves as the sign of failure below.
  CSize size(0, 0);
  if (bAll) {
    const QImage composite = GetXYZViewHBITMAP();
    if (SaveComposite(composite, path)) size = CSize(composite.width(), composite.height());
  } else if (CBitmapWnd* pWnd = WindowOfId(nWnd)) {
    CHiddenLines hidden(pWnd);
    if (AddImageToPrintList(pWnd, kind.kind, 0, TRUE, path, &job, nullptr, FALSE, -1, -1.0))
      size = pWnd->GetOriginalImageSize();
  }
  if (size.cx == 0 || size.cy == 0) {
    // The job's folder is of no use without its picture and is removed, so failed snapshots do not
    // pile up.
    DeleteFolderSilently(job.GetFolder());
    return 1;
  }
  if (IHostLink* pHost = HostLinkOf(pDoc))
    pHost->FireImagesSavedForPrint(job.GetFolder(), path, size.cx, size.cy, pDoc->GetVoxelSizeMM(), kind.type,
                                   pDoc->m_szPatientID, job.GetImageListText());
  return 1;
}

// Adds the slice windows and the 3D window to a print list, each with a fixed position: Z 0, Y 1,
// X 2 and 3D 3. A missing window leaves its number unused.
void CXYZView::AddImagesForPrint(IPrintImageList* pList, const std::wstring& strFolder) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !pList) return;
  CWaitCursor wait;
  const CRegistryEx images(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images");
  // When this is true the loop starts at 1 and the Z window is left out. That needs the registry
  // value, which counts as set when absent, and a layout tab other than 0.
  const bool bAxialFirst = images.ReadDWord(L"bPrintAxialImage", 1) != 0 && pDoc->GetCurrentLayoutTab() != 0;
  // The text is kept for a load time that is set but invalid. A valid one is formatted, and a null
  // one leaves the names without a date.
  std::wstring date = L"Invalid DateTime";
  if (!pDoc->m_dtLoaded.isNull() && pDoc->m_dtLoaded.isValid())
    date = FormatTimeName(L"", L"_%Y%m%d_%H%M.bmp", pDoc->m_dtLoaded);
  else if (pDoc->m_dtLoaded.isNull())
    date.clear();
  const int order[] = {WND_Z, WND_Y, WND_X};
  for (std::size_t i = bAxialFirst ? 1 : 0; i < std::size(order); ++i) {
    CBitmapWnd* pWnd = WindowOfId(order[i]);
    if (!pWnd) continue;
    const WindowKind& kind = KindOf(order[i]);
    CHiddenLines hidden(pWnd);
    AddImageToPrintList(pWnd, kind.kind, static_cast<int>(i), TRUE, TempPath(strFolder, kind.name + date), pList,
                        nullptr, FALSE, -1, -1.0);
  }
  if (m_pRavoWnd)
    AddImageToPrintList(m_pRavoWnd, 14, 3, TRUE, TempPath(strFolder, KindOf(WND_RAVO).name + date), pList, nullptr,
                        FALSE, -1, -1.0);
}

void CXYZView::AddPrintImages(IVarnelJob& job) {
  // A job that does not offer the list interface gives a null pointer here, which
  // AddImagesForPrint ignores.
  AddImagesForPrint(dynamic_cast<IPrintImageList*>(&job), job.GetStaticImagesFolder());
}

// ---- messages ----

BOOL CXYZView::HandleOutputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A posted command (the save of one window in stand-alone operation asks for its export).
  if (message == WM_COMMAND && RouteOutputCommand(static_cast<UINT>(wParam & 0xFFFF), CN_COMMAND, nullptr)) {
    result = 0;
    return TRUE;
  }
  if (message == WMU_DODRAGNDROP) {
    // Set before the checks: the message counts as handled even if the window or the picture is
    // missing.
    result = 1;
    CBitmapWnd* pWnd = WindowOfId(static_cast<int>(wParam));
    CSellanDoc* pDoc = GetSellanDoc();
    if (!pWnd || !pDoc) return TRUE;
    const WindowKind& kind = KindOf(static_cast<int>(wParam));
    const std::wstring path = TempPath(
        m_strTempFolder, kind.name + FormatTimeName(NamingFormat(), L"_%Y%m%d_%H%M%S.bmp", QDateTime::currentDateTime()));
    CHiddenLines hidden(pWnd);
    const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(pDoc);
    if (!AddImageToPrintList(pWnd, kind.kind, 0, FALSE, path, pList.get(), nullptr, FALSE, -1, -1.0)) return TRUE;
    // The cast to short keeps the sign, which matters on a monitor left of or above the primary
    // one: 0xFF38 is -200 and not 65336.
    const CPoint screen(static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF));
    // The lambda keeps the bare document pointer, so the document must outlive the use of it.
    StartImageDrag(GetWidget(), pWnd, MakeTransferMime(path, pList->GetXmlAsGlobal(), nullptr), screen,
                   [pDoc](BOOL bShow) { pDoc->m_annotations.SetShowTextForAll(bShow, FALSE); });
    return TRUE;
  }
  // The snapshot tools post the key flags (Shift: all windows) and the window's handle.
  if (message == WMU_DICOM_SNAPSHOT) {
    // Bit 4 is MK_SHIFT. A handle that belongs to none of the windows becomes id 0, for which no
    // single picture is taken.
    result = DicomSnapshot((wParam & 4) != 0, WindowIdOfHandle(reinterpret_cast<HWND>(lParam)));
    return TRUE;
  }
  if (message == WMU_PRINT_SNAPSHOT) {
    result = PrintSnapshot((wParam & 4) != 0, WindowIdOfHandle(reinterpret_cast<HWND>(lParam)));
    return TRUE;
  }
  if (message == WMU_CREATE_SERIES) {
    result = CreateDicomSeries(static_cast<UINT>(wParam));
    return TRUE;
  }
  return FALSE;
}

// ---- DICOM series ----

namespace {

// A static inside the function is built at the first call, so the hook can be set from another
// file's start-up code without depending on the order of initialisation.
XYZResliceDialogHook& ResliceDialogHook() {
  static XYZResliceDialogHook hook;
  return hook;
}

struct SeriesCommand {
  UINT nCommand;
  char direction;  // 'X', 'Y', 'Z', 'A' axial, 'S' select
  bool bSave;
};
// The ids do not follow one order, as 33378 is axial and 33379 is Z, so they are looked up and not
// computed.
constexpr SeriesCommand kSeriesCommands[] = {
    {33371, 'X', true},  {33372, 'Y', true},  {33373, 'Z', true},  {33374, 'A', true},  {33375, 'S', true},
    {33376, 'X', false}, {33377, 'Y', false}, {33379, 'Z', false}, {33378, 'A', false}, {33380, 'S', false},
};

constexpr const wchar_t* kGuiState = L"SOFTWARE\\Halvex\\Orvella\\GUIState";

}  // namespace

void SetXYZResliceDialogHook(XYZResliceDialogHook hook) { ResliceDialogHook() = std::move(hook); }

// Collects the request for the command, lets the dialog hook complete it, stores the choices,
// makes the folder when the series is to be saved, and sends the request to the host. The slices
// are not computed here. It returns 1 in every case, so the result says nothing about success.
LRESULT CXYZView::CreateDicomSeries(UINT nCommand) {
  CSmartLog_ log(m_iLogChannel, L"CXYZView::CreateDicomSeries()");
  CSellanDoc* pDoc = GetSellanDoc();
  const SeriesCommand* pCommand = nullptr;
  for (const SeriesCommand& c : kSeriesCommands)
    if (c.nCommand == nCommand) pCommand = &c;
  if (!pDoc || !pCommand) return 1;
  if (!ResliceDialogHook()) {
    AfxMessageBox(L"The DICOM series cannot be made: the reslice dialog is not available.", MB_OK | MB_ICONERROR);
    return 1;
  }
  const CXYZSettings& settings = XYZSettings();
  const bool bSelect = pCommand->direction == 'S', bAxial = pCommand->direction == 'A';
  const CViewerGlobals& globals = ViewerGlobals();
  // A copy: the axial case below resets its orientation without turning the view.
  CAttitude attitude = GetAttitudeInUse();
  BOOL bTrim = FALSE;
  XYZResliceRequest request;
  // The four modes: 0 select and save, 1 select without saving, 2 fixed direction and save, 3
  // fixed direction without saving.
  request.iMode = pCommand->bSave ? (bSelect ? 0 : 2) : (bSelect ? 1 : 3);
  // Stays negative for the select commands, which have no single direction to take a thickness
  // from, and then no thickness is preselected.
  double dThickness = -1.0;
  switch (pCommand->direction) {
    case 'X': request.bX = TRUE, dThickness = ThicknessX(); break;
    case 'Y': request.bY = TRUE, dThickness = ThicknessY(); break;
    case 'Z': request.bZ = TRUE, dThickness = pDoc->m_xyzImageData.GetThickness(); break;
    case 'A': {
      request.bZ = TRUE, dThickness = pDoc->m_xyzImageData.GetThickness();
      // The axial series ignores the view's rotation: default axes, with the point of interest at
      // half of each volume extent.
      attitude.SetDefault();
      attitude.v3dpoi = C3DVectorD(globals.volume.m_dXLen / 2, globals.volume.m_dYLen / 2, globals.volume.m_dZLen / 2);
      const double w = globals.volume.m_dXLen;
      // Trimming is asked for when the volume is 512 or 513 voxels wide; the tolerance is there
      // because the extent is a floating-point number.
      bTrim = std::fabs(w - 512) < 1e-6 || std::fabs(w - 513) < 1e-6 ? TRUE : FALSE;
      break;
    }
    default: {
      // 0 off, 1 on, 2 off and fixed, 3 on and fixed; other values and absence are off.
      const CRegistryEx state(HKEY_CURRENT_USER, kGuiState);
      auto on = [&state](const wchar_t* lpszName) {
        const int iStored = state.ReadInt(lpszName, 0);
        return iStored == 1 || iStored == 3 ? TRUE : FALSE;
      };
      request.bX = on(L"iDicomSliceX");
      request.bY = on(L"iDicomSliceY");
      request.bZ = on(L"iDicomSliceZ");
      request.bSeparate = on(L"iDicomSliceSeparate");
      request.bOfferAll = TRUE;
      request.apwndPreview[0] = m_pWndZ, request.apwndPreview[1] = m_pWndY, request.apwndPreview[2] = m_pWndX;
    }
  }
  const double dMultiplier = bSelect && pCommand->bSave ? settings.dDicomRangeMultiplier : 1.0;
  // The longest side in millimetres: 512 x 512 x 400 voxels of 0.25 mm give 128 mm.
  const double dLargestMM = std::max({globals.volume.m_dXLen, globals.volume.m_dYLen, globals.volume.m_dZLen}) *
                            globals.GetVoxelSizeMM();
  request.dMaxWidthMM = dLargestMM * dMultiplier;
  request.dInitialWidthMM = dLargestMM;
  // The dialog works on a copy, so the document's values stay as they are when it is cancelled.
  request.series.CopyFrom(pDoc->GetZRKDResliceData());
  // Read once per process, at the first series; a change in the registry takes effect after a
  // restart.
  static const bool bClosest = CRegistryEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings")
                                   .ReadDWord(L"bUseClosestMatchedResliceParametersForDICOM", 1) != 0;
  if (bClosest && dThickness >= 0)
    request.dPreselectThickness = CSeriesData::FindNearestValue(request.series.m_setThicknesses, dThickness);
  // False means cancelled. Nothing has been written to the registry, the document or the disk up
  // to this point.
  if (!ResliceDialogHook()(this, request)) return 1;

  if (bSelect) {
    CRegistryEx state(HKEY_CURRENT_USER, kGuiState, 1);
    const std::pair<const wchar_t*, BOOL> choices[] = {{L"iDicomSliceX", request.bX},
                                                       {L"iDicomSliceY", request.bY},
                                                       {L"iDicomSliceZ", request.bZ},
                                                       {L"iDicomSliceSeparate", request.bSeparate}};
    for (const auto& [name, bChosen] : choices) {
      const int iStored = state.ReadInt(name, 0);
      // The values 2 and 3 mark a fixed choice and are not overwritten, whatever the dialog
      // returned; otherwise the fixed state would be lost after the first use.
      if (iStored != 2 && iStored != 3) state.WriteInt(name, bChosen ? 1 : 0);
    }
  }
  pDoc->GetZRKDResliceData().CopyFrom(request.series);
  CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", 1)
      .WriteStringValue(L"strSliceFolder", request.series.m_strFolder);

  if (pCommand->bSave) {
    std::wstring format = settings.strDICOMFolderFormat;
    // Makes room for the direction letters in the folder name when the format has no place for
    // them. An axial series and separate series are left without.
    if (format.find(L"%1") == std::wstring::npos && !bAxial && !request.bSeparate) format += L"_%1";
    std::wstring suffix;
    if (!request.bSeparate)
      for (const auto& [bChosen, letter] : {std::pair{request.bX, L"X"}, {request.bY, L"Y"}, {request.bZ, L"Z"}})
        if (bChosen) suffix += letter;
    const std::wstring folder = GetDICOMFolder(format, request.series.m_strFolder, suffix);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(plat::ToUtf8(folder)), ec);
    // The folder itself is tested and not the result of the creation, which is also false when the
    // folder was there before. The error code overloads keep both calls from throwing.
    if (!std::filesystem::is_directory(std::filesystem::path(plat::ToUtf8(folder)), ec)) {
      if (!request.bSeparate) {
        std::wstring text = kCreateFolderError;
        text.replace(text.find(L"%1"), 2, folder);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
      }
      return 1;
    }
    request.series.m_strFolder = folder;
  }
  // The range grows by the multiplier just when the dialog asked for the extended range: 128 mm
  // with a multiplier of 1.5 gives 192 mm.
  const double dFOV = dLargestMM * (request.bExtendedRange ? settings.dDicomRangeMultiplier : 1.0);
  if (IHostLink* pHost = HostLinkOf(pDoc)) {
    CSeriesData series = request.series;
    // A null pointer means that the direction is not wanted; the chosen ones share the same local
    // series, so the pointers are good for the duration of this call. The point of interest is
    // sent in millimetres, converted from voxels.
    pHost->FireResliceVolumeForDICOMRequest(
        pDoc->m_szVolumeID, attitude, attitude.v3dpoi * globals.GetVoxelSizeMM(), series.m_dInterval,
        series.m_dThickness, series.m_dPitch, pCommand->bSave ? 1 : 0, request.bSeparate ? 1 : 0, dFOV,
        request.bX ? &series : nullptr, request.bY ? &series : nullptr, request.bZ ? &series : nullptr, bTrim);
  }
  // Folder, comments, count and series text back to their defaults; the host's values stay.
  pDoc->GetZRKDResliceData().LoadDefaults();
  return 1;
}
