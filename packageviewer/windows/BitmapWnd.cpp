/*
 * Shows a stack of slice images one at a time, with cursor lines and drawn measurements on top,
 * and turns mouse input into edits or messages to the parent window. Each slot owns its image and
 * measurements; m_image is a separate copy of the current one that the parent may filter. The low
 * byte of m_nOpMode picks the tool that handles a press or move, and flags above it mark a drawing
 * in progress or a locked window. The selected indices refer to the current slice's lists, so they
 * are reset when the slice changes. Slots must be counted and filled before a slice is made
 * current.
 */
#include "packageviewer/windows/BitmapWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/TempFolder.h"
#include "packageviewer/model/BitmapFiles.h"
#include "packageviewer/windows/MagnifyTool.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/RulerWnd.h"
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/panels/controls/OleDropSourceEx.h"

namespace pellar {

namespace {


constexpr int kRulerThickness = 18;
// Grab distance beside a cursor line: a vertical line at x = 100 is caught from x = 96 to 103,
// because InRect leaves out the right edge.
constexpr int kLineBand = 4;

// The tool cursors shared by all slice windows: Erase, measuring, magnifier.
enum { kEraseCursor, kMeasureCursor, kMagnifyCursor };
// The enum values above index this array and the constructor stores MakeToolCursor(i) in entry i,
// so the enum order, the array size and that loop must stay in step.
HCURSOR g_toolCursors[3] = {nullptr, nullptr, nullptr};
// Number of living windows: the first one constructed makes the shared cursors and the last one
// destroyed frees them.
int g_nWindows = 0;

// Paints the shape on a transparent 32 by 32 image. The painter is ended in each branch before the
// image is handed on, because a QImage must not be used elsewhere while a painter is still active
// on it.
HCURSOR MakeToolCursor(int kind) {
  QImage art(32, 32, QImage::Format_ARGB32);
  art.fill(Qt::transparent);
  QPainter p(&art);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  if (kind == kEraseCursor) {
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 18, 10);
    p.setBrush(QColor(220, 90, 90));
    p.drawRect(4, 10, 6, 10);
    p.end();
    // The hot spot is the eraser's lower left corner: the rectangle starts at (4, 10) and is 10
    // high, which gives (4, 20).
    return CreateImageCursor(art, 4, 20, 206);
  }
  if (kind == kMeasureCursor) {
    // A wide white cross under a thin black one keeps the cursor visible on both dark and bright
    // image areas.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(15, 2, 15, 29);
    p.drawLine(2, 15, 29, 15);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 2, 15, 29);
    p.drawLine(2, 15, 29, 15);
    p.end();
    return CreateImageCursor(art, 15, 15, 176);
  }
  p.setBrush(QColor(255, 255, 255, 96));
  p.drawEllipse(3, 3, 16, 16);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(17, 17, 28, 28);
  p.end();
  // The lens spans 3 to 19 in both directions, so its centre (11, 11) becomes the hot spot.
  return CreateImageCursor(art, 11, 11, 207);
}

RECT Grown(const RECT& r, int dx, int dy) { return RECT{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
// The left and top edges belong to the rectangle, the right and bottom edges don't, so a
// zero-width cursor line contains no pixel until Grown widens it.
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Scales the whole image into the rectangle. The device context belongs to the caller, so its
// former stretch mode is put back afterwards.
void DrawImageStretched(CDC* pDC, const QImage& image, const RECT& rect) {
  QImage source = image;  // shares the pixels
  CDC src(&source);
  const int oldMode = pDC->SetStretchBltMode(HALFTONE);
  pDC->StretchBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, &src, 0, 0, image.width(),
                  image.height(), SRCCOPY);
  pDC->SetStretchBltMode(oldMode);
}

}  // namespace

// Brings every stored slice to 32 bits per pixel, the format GetTotalFileSize counts on.
QImage SliceImageFrom(const QImage& bitmap) {
  return bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
}

CBitmapWnd::CBitmapWnd(int nWindowIndex, int nTextSize) : m_nTextSize(nTextSize), m_nWindowIndex(nWindowIndex) {
  m_slices.reserve(40);
  if (g_nWindows++ == 0)
    for (int i = 0; i < 3; ++i) g_toolCursors[i] = MakeToolCursor(i);
}

// Slices, rulers and magnifier go first; the shared cursors are freed only when no other window is
// left to show them, and are nulled so that a later first window makes new ones.
CBitmapWnd::~CBitmapWnd() {
  ClearSlices();
  for (RULER_ENTRY& entry : m_rulers) {
    delete entry.pRuler;
    entry.pRuler = nullptr;
  }
  CloseMagnifier();
  if (--g_nWindows == 0)
    for (HCURSOR& cursor : g_toolCursors) {
      DestroyCursor(cursor);
      cursor = nullptr;
    }
}

// ---- stack ----

void CBitmapWnd::DeleteSlotObjects(structBitmapSlice& slot) {
  // The slot owns these raw pointers. Clear has to follow the deletes, because SetSlice refills
  // the same slot and must not find freed objects in it.
  delete slot.pImage;
  for (CLine2D* p : slot.lines) delete p;
  for (CAngle* p : slot.angles) delete p;
  slot.Clear();
}

void CBitmapWnd::SetImageSize(int width, int height) {
  m_nImageWidth = width;
  m_nImageHeight = height;
}

// Slots beyond the new count must be emptied before the resize, since the vector drops the raw
// pointers without deleting what they point to. A negative count is taken as 0, and a current
// slice that no longer exists becomes -1.
void CBitmapWnd::SetSliceCount(int n) {
  n = std::max(0, n);
  // Dropped slots take their image and measurements with them.
  for (std::size_t i = static_cast<std::size_t>(n); i < m_slices.size(); ++i) DeleteSlotObjects(m_slices[i]);
  m_slices.resize(static_cast<std::size_t>(n));
  if (m_nCurrentSlice >= n) m_nCurrentSlice = -1;
}

// Replaces the slot's content, so measurements drawn on the earlier image are deleted with it. An
// index outside the stack is ignored. The shown copy in m_image doesn't change until the slice is
// taken again.
void CBitmapWnd::SetSlice(int index, const QImage& image, const std::wstring& name) {
  if (index < 0 || index >= GetSliceCount()) return;
  structBitmapSlice& slot = m_slices[static_cast<std::size_t>(index)];
  DeleteSlotObjects(slot);
  slot.pImage = new QImage(SliceImageFrom(image));
  slot.strName = name;
}

void CBitmapWnd::ClearSlices() {
  for (structBitmapSlice& slot : m_slices) DeleteSlotObjects(slot);
  m_slices.clear();
  // The drag source goes too, and with it the temporary file of the last slice dragged out.
  delete m_pDataSource;
  m_pDataSource = nullptr;
  m_nCurrentSlice = -1;
  m_nSelectedLine = m_nSelectedAngle = -1;
}

// Returns null for an index outside the stack, including the -1 that stands for no current slice,
// so callers test the pointer instead of the index. The pointer is good only until the slot vector
// is resized.
const CBitmapWnd::structBitmapSlice* CBitmapWnd::GetSlot(int index) const {
  return index >= 0 && index < GetSliceCount() ? &m_slices[static_cast<std::size_t>(index)] : nullptr;
}
CBitmapWnd::structBitmapSlice* CBitmapWnd::GetSlotForEdit(int index) {
  return index >= 0 && index < GetSliceCount() ? &m_slices[static_cast<std::size_t>(index)] : nullptr;
}
CBitmapWnd::structBitmapSlice* CBitmapWnd::Current() { return GetSlotForEdit(m_nCurrentSlice); }

// Fits the window to one slice's image. The null-image test also protects the division by the
// width, and an existing slot means the slice count is not zero.
void CBitmapWnd::InitSize(int index) {
  const structBitmapSlice* slot = GetSlot(index);
  if (!slot || !slot->pImage || slot->pImage->isNull()) return;
  const int w = slot->pImage->width(), h = slot->pImage->height();
  // The size used for rendering is taken from the image only if none has been set before.
  if (m_nImageWidth == 0 && m_nImageHeight == 0) SetImageSize(w, h);
  if (GetWidget()) GetWidget()->resize(w, h);
  m_dAspect = static_cast<double>(h) / w;
  m_dPixelsPerSlice[0] = static_cast<double>(w) / GetSliceCount();
  m_dPixelsPerSlice[1] = static_cast<double>(h) / GetSliceCount();
}

// A negative height asks for the image's aspect ratio: with m_dAspect 0.5, a width of 600 gives a
// height of 300. The slice count is raised to at least 1 so that the division works on an empty
// stack.
void CBitmapWnd::SetWindowSize(int cx, int cy) {
  if (cy < 0) cy = static_cast<int>(cx * m_dAspect);
  const int n = std::max(1, GetSliceCount());
  m_dPixelsPerSlice[0] = static_cast<double>(cx) / n;
  m_dPixelsPerSlice[1] = static_cast<double>(cy) / n;
  if (GetWidget()) {
    GetWidget()->resize(cx, cy);
    GetWidget()->raise();
  }
  ForEachMeasurement(-1, [&](CLine2D* p) {
    // Invalidated before and after the change, so that both the old and the new place of the
    // measurement are repainted.
    p->Invalidate(InvalidateFn(), FALSE);
    p->SetDisplaySize(cx, cy);
    p->Invalidate(InvalidateFn(), TRUE);
  });
}

void CBitmapWnd::TakeImage(int index) {
  const structBitmapSlice* slot = GetSlot(index);
  // Takes a deep copy because the parent's filters write into the image they get; the slot keeps
  // its unfiltered pixels for the next call.
  m_image = slot && slot->pImage ? slot->pImage->copy() : QImage();
  // Sent, not posted: the parent has to finish with the pointer before the repaint is requested.
  if (m_bApplyFilters && !m_image.isNull()) SendToParent(WMU_APPLY_FILTERS, 0, reinterpret_cast<LPARAM>(&m_image));
  Invalidate(TRUE);
}

void CBitmapWnd::SetCurrentSlice(int index) {
  if (index < 0 || index >= GetSliceCount()) return;
  // Must run while m_nCurrentSlice still names the old slice, since the selection belongs to that
  // slice's lists.
  ForEachMeasurement(m_nCurrentSlice, [](CLine2D* p) { p->m_bSelected = FALSE; });
  m_nSelectedLine = m_nSelectedAngle = m_nHitTest = -1;
  m_nCurrentSlice = index;
  TakeImage(index);
}

// Position 0 lies in the middle of the stack: with 100 slices and 0.5 mm per voxel, 10 mm gives 20
// + 50 = slice 70. The position is stored even when the slice stays the same or would fall
// outside, because PostPosition sends it along.
void CBitmapWnd::SetPositionMm(double mm) {
  m_dPositionMm = mm;
  const int i = static_cast<int>(mm / m_dMmPerVoxel + GetSliceCount() * 0.5);
  if (i < 0 || i >= GetSliceCount() || i == m_nCurrentSlice) return;
  SetCurrentSlice(i);
}

// Copies the slot's image again, so changed filter settings act on the original pixels and don't
// pile up on an earlier result.
void CBitmapWnd::RefreshSlice() {
  if (m_nCurrentSlice >= 0 && m_nCurrentSlice < GetSliceCount()) TakeImage(m_nCurrentSlice);
}

// Mirrors the stored images themselves, so a second call restores them. Measurements keep their
// millimetre values and only get a new direction, from which their screen positions are worked out
// again.
void CBitmapWnd::FlipSlices() {
  for (structBitmapSlice& slot : m_slices)
    if (slot.pImage) *slot.pImage = slot.pImage->mirrored(m_bMirrorLeftRight != FALSE, m_bMirrorLeftRight == FALSE);
  RECT client;
  GetClientRect(&client);
  ForEachMeasurement(-1, [&](CLine2D* p) {
    p->Invalidate(InvalidateFn(), FALSE);
    if (m_bMirrorLeftRight)
      p->SetDirectionX(m_bFlipped);
    else
      p->SetDirectionY(!m_bFlipped);
    p->UpdateScreenPositions(&client);
    p->Invalidate(InvalidateFn(), TRUE);
  });
  // Toggled after the loop, which counts on the old value. Once it has changed, NewMeasurement's
  // direction calls give the same results as the loop did, and PixelToMm and MmToPixel reverse the
  // mirrored axis.
  m_bFlipped = !m_bFlipped;
  if (m_nCurrentSlice >= 0 && m_nCurrentSlice < GetSliceCount()) TakeImage(m_nCurrentSlice);
  Invalidate(TRUE);
}

std::wstring CBitmapWnd::GetSliceName(int index) const {
  const structBitmapSlice* slot = GetSlot(index);
  return slot && slot->pImage ? slot->strName : std::wstring();
}

// Lines and angles are counted together, hidden ones included.
int CBitmapWnd::GetAnnotationCount(int index) const {
  const structBitmapSlice* slot = GetSlot(index);
  return slot ? static_cast<int>(slot->lines.size() + slot->angles.size()) : 0;
}

std::int64_t CBitmapWnd::GetTotalFileSize() const {
  std::int64_t total = 0;
  for (const structBitmapSlice& slot : m_slices) {
    if (!slot.pImage || slot.pImage->isNull()) continue;
    // The slots hold 32-bit images: header and rows, no colour table.
    total += 40 + static_cast<std::int64_t>(slot.pImage->width()) * 4 * slot.pImage->height();
  }
  return total;
}

// Renders a slice as it would look on screen, but at the image size instead of the window size:
// filtered image, then measurements, then what the parent draws. The result is null if the slot is
// empty or no image size is set.
QImage CBitmapWnd::GetSliceBitmap(int index) {
  const structBitmapSlice* slot = GetSlot(index);
  if (!slot || !slot->pImage || slot->pImage->isNull() || m_nImageWidth <= 0 || m_nImageHeight <= 0)
    return QImage();
  QImage bitmap(m_nImageWidth, m_nImageHeight, QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  CDC dc(&bitmap);
  QImage copy = slot->pImage->copy();
  // The filters are applied here whatever m_bApplyFilters says, and again to a copy, so the slot
  // stays unfiltered.
  SendToParent(WMU_APPLY_FILTERS, 0, reinterpret_cast<LPARAM>(&copy));
  DrawImageStretched(&dc, copy, RECT{0, 0, m_nImageWidth, m_nImageHeight});
  const BOOL bInvert = SendToParent(WMU_GET_INVERTED, 0, 0) != 0 ? TRUE : FALSE;
  // Copies drawn at the image's size: the window's own objects keep the screen's, also while
  // another thread renders.
  auto draw = [&](auto copy) {
    copy.SetDisplaySize(m_nImageWidth, m_nImageHeight);
    copy.Draw(&dc, bInvert);
  };
  for (const CLine2D* p : slot->lines) draw(*p);
  for (const CAngle* p : slot->angles) draw(*p);
  // The parent draws into the same context, so this must come last to lie on top, and it must be
  // sent because dc ends with this method.
  SendToParent(WMU_DRAW_LINE_MSG, static_cast<WPARAM>(m_nWindowIndex), reinterpret_cast<LPARAM>(&dc));
  return bitmap;
}

// Saves the rendering with its measurements, not the bare slice. SaveDIB reports success as 0, and
// the DIB is freed whether or not that succeeded.
BOOL CBitmapWnd::SaveSlice(int index, const std::wstring& path) {
  const QImage bitmap = GetSliceBitmap(index);
  if (bitmap.isNull()) return FALSE;
  HDIB dib = BitmapToDIB(&bitmap, nullptr, 0, 0);
  const WORD result = SaveDIB(dib, path);
  FreeDIB(dib);
  return result == 0 ? TRUE : FALSE;
}

void CBitmapWnd::SaveAllSlices(const std::wstring& folder) {
  // A slice that can't be rendered is passed over and the loop goes on. Slices that share a name
  // write to the same path.
  for (int i = 0; i < GetSliceCount(); ++i) SaveSlice(i, folder + L"/" + m_slices[static_cast<std::size_t>(i)].strName);
}

// ---- coordinates ----

BOOL CBitmapWnd::PixelToMm(int pixel, double* pMm, int axis) const {
  RECT rc;
  GetClientRect(&rc);
  BOOL bInside;
  int d;
  double scale;
  if (axis == 1) {
    bInside = pixel >= rc.left && pixel < rc.right;
    const int c = rc.right - rc.left - 1;
    // The span is one less than the width, so the centre falls on a pixel: for 401 pixels it is
    // int(200 + 0.5) = 200.
    d = pixel - static_cast<int>(c * 0.5 + 0.5);
    scale = m_nWidthVx ? static_cast<double>(c) / m_nWidthVx : 0.0;
    // The image was mirrored along this axis, so the sign of the distance turns with it.
    if (m_bFlipped && m_bMirrorLeftRight) scale = -scale;
  } else {
    bInside = pixel >= rc.top && pixel < rc.bottom;
    const int h = rc.bottom - rc.top;
    d = h / 2 - pixel;
    scale = m_nHeightVx ? static_cast<double>(h - 1) / m_nHeightVx : 0.0;
    if (m_bFlipped && !m_bMirrorLeftRight) scale = -scale;
  }
  if (pMm) {
    const double v = scale != 0.0 ? m_dMmPerVoxel * 1000.0 * d / scale : 0.0;
    // The conversion to int cuts towards zero, so half a unit is added away from zero to round
    // both signs alike.
    const int n = static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
    *pMm = n / 1000.0;
  }
  return bInside;
}

// The way back from PixelToMm: with a width of 401, 200 voxels and 0.5 mm per voxel, 25 mm gives
// 25 * 2.005 / 0.5 = 100 after cutting, and 200 + 100 = pixel 300. The full extent is used here
// instead of extent - 1, so results can differ slightly from the other direction.
int CBitmapWnd::MmToPixel(double mm, int axis) const {
  RECT rc;
  GetClientRect(&rc);
  const bool horizontal = axis == 1;
  const int extent = horizontal ? rc.right - rc.left : rc.bottom - rc.top;
  const int voxels = horizontal ? m_nWidthVx : m_nHeightVx;
  const int half = extent / 2;
  const double scale = voxels ? static_cast<double>(extent) / voxels : 0.0;
  const int t = static_cast<int>(mm * scale / m_dMmPerVoxel);
  const bool reversed = m_bFlipped && (horizontal ? m_bMirrorLeftRight : !m_bMirrorLeftRight);
  // Millimetres grow to the right but upwards, so a plain horizontal axis adds and a plain
  // vertical one subtracts; mirroring swaps the two. The result is then limited to the client
  // area, its far edge included.
  int p = horizontal != reversed ? half + t : half - t;
  p = std::max(p, 0);
  return std::min(p, horizontal ? static_cast<int>(rc.right) : static_cast<int>(rc.bottom));
}

int CBitmapWnd::SliceToPixel(int index, int axis) const {
  if (axis != 1 && axis != 2) return -1;
  // Gives the middle of the slice's band: 100 slices across 400 pixels are 4 pixels each, so slice
  // 10 lies at 10.5 * 4 = 42. The scale is kept up by InitSize and SetWindowSize.
  return static_cast<int>((index + 0.5) * m_dPixelsPerSlice[axis - 1]);
}

// ---- cursor lines ----

void CBitmapWnd::SetCursorLinePos(int lines, int pixel) {
  InvalidateCursorLines(lines, TRUE);
  if (pixel < 0) return;
  RECT rc;
  GetClientRect(&rc);
  if (lines & CURSOR_LINE_VERT) {
    if (pixel < rc.right - rc.left) m_cursorLine[0].rcLine = RECT{rc.left + pixel, rc.top, rc.left + pixel, rc.bottom};
  } else if (lines & CURSOR_LINE_HORZ) {
    if (pixel < rc.bottom - rc.top) m_cursorLine[1].rcLine = RECT{rc.left, rc.top + pixel, rc.right, rc.top + pixel};
  }
  InvalidateCursorLines(lines, TRUE);
}

int CBitmapWnd::GetCursorLinePos(int lines) const {
  if (lines & CURSOR_LINE_HORZ) return m_cursorLine[1].rcLine.top;
  if (lines & CURSOR_LINE_VERT) return m_cursorLine[0].rcLine.left;
  return -1;
}

void CBitmapWnd::SetCursorLineColor(int lines, COLORREF color) {
  for (int i = 0; i < 2; ++i)
    if (lines & (1 << i)) m_cursorLine[i].crColor = color;
  InvalidateCursorLines(lines, TRUE);
}

// State 0 shows the full line, 1 only the marks at its ends, and 2 hides it. Hiding leaves
// bMarksOnly as it is, and other values change nothing.
void CBitmapWnd::SetCursorLineState(int lines, int state) {
  for (int i = 0; i < 2; ++i) {
    if (!(lines & (1 << i))) continue;
    if (state == 0 || state == 1) {
      m_cursorLine[i].bVisible = TRUE;
      m_cursorLine[i].bMarksOnly = state == 1;
    } else if (state == 2) {
      m_cursorLine[i].bVisible = FALSE;
    }
  }
  InvalidateCursorLines(lines, TRUE);
}

int CBitmapWnd::GetCursorLineState(int line) const {
  const CURSOR_LINE& l = m_cursorLine[(line & 1) ? 0 : 1];
  return l.bVisible ? (l.bMarksOnly ? 1 : 0) : 2;
}

BOOL CBitmapWnd::IsCursorLineMarksOnly(int lines) const {
  if (lines & CURSOR_LINE_VERT) return m_cursorLine[0].bMarksOnly;
  if (lines & CURSOR_LINE_HORZ) return m_cursorLine[1].bMarksOnly;
  return FALSE;
}

BOOL CBitmapWnd::IsCursorLineVisible(int lines) const {
  if (lines & CURSOR_LINE_VERT) return m_cursorLine[0].bVisible;
  if (lines & CURSOR_LINE_HORZ) return m_cursorLine[1].bVisible;
  return FALSE;
}

void CBitmapWnd::InvalidateCursorLines(int lines, BOOL bErase) {
  // The window repaints as a whole; a named line repaints it.
  if (lines & (CURSOR_LINE_VERT | CURSOR_LINE_HORZ)) Invalidate(bErase);
}

// ---- rulers ----

int CBitmapWnd::OnCreate() {
  // Whole pixels per millimetre: at 96 dots per inch, 96 / 25.4 = 3.78 becomes 3. PlaceRulers
  // later replaces this with the scale of the image.
  const int pxPerMm = static_cast<int>(CDC(&BackingImage()).GetDeviceCaps(LOGPIXELSX) / 25.4);
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    m_rulers[i].pRuler = new CRulerWnd;
    if (!ok) continue;
    CRulerWnd* pRuler = m_rulers[i].pRuler;
    // The rulers are children of the parent, not of this window, so they can lie around its edges;
    // PlaceRulers therefore needs the parent's coordinates.
    if (!pRuler->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, GetParent(), static_cast<UINT>(i))) {
      ok = false;
      continue;
    }
    pRuler->ShowWindow(SW_HIDE);
    pRuler->SetBackgroundColor(0xFFFFFF);
    pRuler->SetTickSpacing(pxPerMm);
  }
  if (!ok) {
    // One failure removes all four rulers. The pointers are nulled because the destructor deletes
    // them too.
    for (RULER_ENTRY& entry : m_rulers) {
      delete entry.pRuler;
      entry.pRuler = nullptr;
    }
    return -1;
  }
  const UINT styles[4] = {5, 10, 9, 6};
  for (int i = 0; i < 4; ++i) m_rulers[i].pRuler->SetStyle(styles[i]);
  return 0;
}

// Takes this window's edges and puts the rulers right, top, left and bottom of it, in index order.
// Tick spacing is in pixels per millimetre: 400 pixels over 200 voxels of 0.5 mm give 2 / 0.5 = 4.
// The horizontal rulers, 1 and 3, use the width and the others the height.
void CBitmapWnd::PlaceRulers(int l, int t, int r, int b) {
  const double across = m_nWidthVx ? (r - l) / static_cast<double>(m_nWidthVx) / m_dMmPerVoxel : 0.0;
  const double down = m_nHeightVx ? (b - t) / static_cast<double>(m_nHeightVx) / m_dMmPerVoxel : 0.0;
  const RECT places[4] = {{r, t, r + kRulerThickness, b},
                          {l, t - kRulerThickness, r, t},
                          {l - kRulerThickness, t, l, b},
                          {l, b, r, b + kRulerThickness}};
  for (int i = 0; i < 4; ++i) {
    CRulerWnd* pRuler = m_rulers[i].pRuler;
    if (!pRuler) continue;
    pRuler->SetTickSpacing(i == 1 || i == 3 ? across : down);
    pRuler->MoveWindow(places[i]);
    if (pRuler->GetWidget()) pRuler->GetWidget()->raise();
  }
}

void CBitmapWnd::ShowRulers(BOOL bShow) {
  for (RULER_ENTRY& entry : m_rulers) {
    if (!entry.pRuler) continue;
    entry.pRuler->ShowWindow(entry.bEnabled && bShow ? SW_SHOW : SW_HIDE);
    // Remembered so that OnMouseMove can bring back just these rulers when the mouse enters the
    // window.
    entry.bShown = entry.bEnabled ? bShow : FALSE;
  }
}

void CBitmapWnd::SetRulerStyle(int index, UINT style) {
  if (CRulerWnd* pRuler = GetRuler(index)) {
    pRuler->SetStyle(style);
    pRuler->Invalidate(TRUE);
  }
}

void CBitmapWnd::InvalidateRulers() {
  for (RULER_ENTRY& entry : m_rulers)
    if (entry.pRuler) entry.pRuler->Invalidate(TRUE);
}

// ---- measurements ----

void CBitmapWnd::ForEachMeasurement(int index, const std::function<void(CLine2D*)>& fn) {
  for (int i = 0; i < GetSliceCount(); ++i) {
    if (index >= 0 && i != index) continue;
    structBitmapSlice& slot = m_slices[static_cast<std::size_t>(i)];
    for (CLine2D* p : slot.lines) fn(p);
    for (CAngle* p : slot.angles) fn(p);
  }
}

InvalidateRectFn CBitmapWnd::InvalidateFn() {
  // Ignores the rectangle and repaints the whole window. The function holds this window's pointer,
  // so it must not be kept beyond the window's life.
  return [this](const RECT&, BOOL bErase) { Invalidate(bErase); };
}

void CBitmapWnd::SetTextSize(int step) {
  if (step == m_nTextSize) return;
  m_nTextSize = step;
  CClientDC dc(this);
  ForEachMeasurement(-1, [&](CLine2D* p) {
    p->SetTextSizeDelta(step);
    // The label's extent depends on the text size, so it has to be laid out again, with a context
    // of this window to measure the text.
    p->LayoutLabel(nullptr, &dc);
  });
  Invalidate(TRUE);
}

void CBitmapWnd::ShowAnnotations(int index, BOOL bShow, BOOL bErase, BOOL bRedraw) {
  ForEachMeasurement(index, [&](CLine2D* p) {
    // A BOOL may hold any non-zero value, so both sides are reduced to true or false before
    // comparing. Measurements already in the wanted state keep their selection.
    if ((p->m_bVisible != FALSE) == (bShow != FALSE)) return;
    p->m_bSelected = FALSE;
    p->m_bVisible = bShow;
    if (bRedraw) p->Invalidate(InvalidateFn(), bErase);
  });
}

void CBitmapWnd::SelectAnnotations(BOOL bSelect, BOOL bErase, BOOL bRedraw) {
  if (!Current()) return;
  ForEachMeasurement(m_nCurrentSlice, [&](CLine2D* p) {
    if ((p->m_bSelected != FALSE) == (bSelect != FALSE)) return;
    p->m_bSelected = bSelect;
    if (bRedraw) p->Invalidate(InvalidateFn(), bErase);
  });
}

// ---- painting ----

BOOL CBitmapWnd::OnEraseBkgnd(CDC* pDC) {
  const structBitmapSlice* slot = GetSlot(m_nCurrentSlice);
  if (!slot || !slot->pImage || m_image.isNull()) return FALSE;
  RECT rc;
  GetClientRect(&rc);
  DrawImageStretched(pDC, m_image, rc);
  const BOOL bInvert = SendToParent(WMU_GET_INVERTED, 0, 0) != 0 ? TRUE : FALSE;
  for (CLine2D* p : slot->lines) p->Draw(pDC, bInvert);
  for (CAngle* p : slot->angles) p->Draw(pDC, bInvert);
  SendToParent(WMU_DRAW_LINE_MSG, static_cast<WPARAM>(m_nWindowIndex), reinterpret_cast<LPARAM>(pDC));
  return TRUE;
}

void CBitmapWnd::OnPaint() {
  CPaintDC dc(this);
  RECT rc;
  GetClientRect(&rc);
  const CURSOR_LINE& v = m_cursorLine[0];
  const CURSOR_LINE& h = m_cursorLine[1];
  // Both lines take their mark length from the same extent, 5 percent of it, so their marks are
  // equally long: 400 pixels give marks of 20.
  const int length = m_nImageWidth < m_nImageHeight ? v.rcLine.bottom - v.rcLine.top : h.rcLine.right - h.rcLine.left;
  const int m = static_cast<int>(0.05 * length);
  if (v.bVisible) {
    dc.SetPen(PS_SOLID, 1, v.crColor);
    const int x = v.rcLine.left;
    // During a drag the full line is drawn even if only marks are wanted; OnLButtonUp repaints to
    // bring the marks back.
    if (v.bMarksOnly && !m_bCursorLineDrag) {
      dc.MoveTo(x, v.rcLine.top);
      dc.LineTo(x, v.rcLine.top + m);
      dc.MoveTo(x, v.rcLine.bottom - m);
      dc.LineTo(x, v.rcLine.bottom);
    } else {
      dc.MoveTo(x, v.rcLine.top);
      dc.LineTo(x, v.rcLine.bottom);
    }
  }
  if (h.bVisible) {
    dc.SetPen(PS_SOLID, 1, h.crColor);
    const int y = h.rcLine.top;
    if (h.bMarksOnly && !m_bCursorLineDrag) {
      dc.MoveTo(h.rcLine.left, y);
      dc.LineTo(h.rcLine.left + m, y);
      dc.MoveTo(h.rcLine.right - m, y);
      dc.LineTo(h.rcLine.right, y);
    } else {
      dc.MoveTo(h.rcLine.left, y);
      dc.LineTo(h.rcLine.right, y);
    }
  }
  if (m_bActive) {
    dc.SetPen(PS_SOLID, 5, m_crFrame);
    dc.MoveTo(rc.left, rc.top);
    dc.LineTo(rc.right, rc.top);
    dc.LineTo(rc.right, rc.bottom);
    dc.LineTo(rc.left, rc.bottom);
    dc.LineTo(rc.left, rc.top);
  }
}

// ---- messages ----

void CBitmapWnd::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* pParent = GetParent()) pParent->PostMessage(message, wParam, lParam);
}

// Without a parent the answer is 0, the same as a real answer of 0, so a caller for whom 0 has a
// meaning must check for the parent itself.
LRESULT CBitmapWnd::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pParent = GetParent();
  return pParent ? pParent->SendMessage(message, wParam, lParam) : 0;
}

void CBitmapWnd::PostMmPos(UINT nAxisMask, double mmX, double mmY, BOOL bInsideX, BOOL bInsideY, CWnd* pTarget) {
  if (!pTarget) return;
  // The window index goes in the high word and the axis in the low one: window 2 with the x axis
  // gives 0x20001. An axis is reported only if its coordinate lies inside.
  const LPARAM index = static_cast<LPARAM>(m_nWindowIndex) << 16;
  if ((nAxisMask & 1) && bInsideX) pTarget->PostMessage(WMU_UPDATE_MM_POS_MSG, MmToMessageValue(mmX), index | 1);
  if ((nAxisMask & 2) && bInsideY) pTarget->PostMessage(WMU_UPDATE_MM_POS_MSG, MmToMessageValue(mmY), index | 2);
}

void CBitmapWnd::PostPosition(UINT message, WPARAM wParam, double mmX, double mmY) {
  if (CWnd* pParent = GetParent())
    PostPositionRecord(pParent->GetSafeHwnd(), message, wParam, mmX, mmY, m_dPositionMm);
}

void CBitmapWnd::PostCursorLineMove(int lines, int x, int y) {
  const WPARAM wParam = (static_cast<WPARAM>(m_nWindowIndex) << 16) | static_cast<WPARAM>(lines);
  // Packs y above x in 16 bits each. Masking keeps a negative coordinate intact: -3 becomes
  // 0xFFFD, and WindowProc turns it back into -3 through int16_t.
  const LPARAM lParam = static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
  // The window also posts the move to itself, so its own lines move in WindowProc and not at this
  // point.
  PostMessage(WMU_MOVE_CURSOR_LINE_MSG, wParam, lParam);
  PostToParent(WMU_MOVE_CURSOR_LINE_MSG, wParam, lParam);
}

LRESULT CBitmapWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_MOVE_CURSOR_LINE_MSG && message != 0) {
    if (wParam & 1) SetCursorLinePos(CURSOR_LINE_VERT, static_cast<std::int16_t>(lParam & 0xFFFF));
    if (wParam & 2) SetCursorLinePos(CURSOR_LINE_HORZ, static_cast<std::int16_t>((lParam >> 16) & 0xFFFF));
    return 1;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---- tools ----

bool CBitmapWnd::AltDown() { return (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0; }

// The system cursors are loaded once and shared by all windows. Any id other than the three sizing
// cursors, such as 0, chooses the cursor of the current tool.
void CBitmapWnd::ApplyCursor(std::uintptr_t id) const {
  static HCURSOR system[4] = {LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_SIZEALL),
                              LoadCursor(nullptr, IDC_SIZENS), LoadCursor(nullptr, IDC_SIZEWE)};
  switch (id) {
    case IDC_SIZEALL: SetCursor(system[1]); break;
    case IDC_SIZENS: SetCursor(system[2]); break;
    case IDC_SIZEWE: SetCursor(system[3]); break;
    default: SetCursor(GetToolCursor()); break;
  }
}

HCURSOR CBitmapWnd::GetToolCursor() const {
  static HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  switch (m_nOpMode & 0xFF) {
    case OPMODE_ERASE: return g_toolCursors[kEraseCursor];
    case OPMODE_LENGTH:
    case OPMODE_ANGLE:
    case OPMODE_LENGTH3D: return g_toolCursors[kMeasureCursor];
    case OPMODE_MAGNIFY: return g_toolCursors[kMagnifyCursor];
    default: return arrow;
  }
}

// pNarrow holds distances from the four edges, not a rectangle: left 10 and right 20 in a width of
// 400 leave 10 to 380. The corners are converted because ClipCursor works in screen coordinates.
void CBitmapWnd::ClipToClient(const RECT* pNarrow) {
  RECT rc;
  GetClientRect(&rc);
  if (pNarrow) rc = RECT{rc.left + pNarrow->left, rc.top + pNarrow->top, rc.right - pNarrow->right, rc.bottom - pNarrow->bottom};
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(&tl);
  ClientToScreen(&br);
  const RECT screen{tl.x, tl.y, br.x, br.y};
  ClipCursor(&screen);
}

// Can be called with no magnifier open, which the mouse handlers rely on. The widget test matters
// because the destructor also comes through here.
void CBitmapWnd::CloseMagnifier() {
  if (!m_pMagnifier) return;
  m_pMagnifier->ReleaseSnapshot();
  delete m_pMagnifier;
  m_pMagnifier = nullptr;
  if (GetWidget()) Invalidate(TRUE);
}

template <class T>
void CBitmapWnd::DeleteMeasurement(std::vector<T*>& list, int index, int* pSelected) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // The object is deleted before its pointer leaves the list. Later entries move down by one, so a
  // selected index would name the wrong object and is reset to -1.
  delete list[static_cast<std::size_t>(index)];
  list.erase(list.begin() + index);
  if (pSelected) *pSelected = -1;
  Invalidate(TRUE);
}

template <class T>
bool CBitmapWnd::IsDragged(const std::vector<T*>& list, int selected) const {
  return selected >= 0 && selected < static_cast<int>(list.size()) && list[static_cast<std::size_t>(selected)]->IsDragging();
}

void CBitmapWnd::SetOpMode(int mode) {
  structBitmapSlice* slot = Current();
  // Leaving the drawing state throws away a half-drawn measurement, as no later click could
  // complete it. This must happen before the mode and the selection change below.
  if ((m_nOpMode & OPMODE_DRAWING) && !(mode & OPMODE_DRAWING) && slot) {
    if (m_nSelectedLine >= 0 && m_nSelectedLine < static_cast<int>(slot->lines.size()) &&
        !slot->lines[static_cast<std::size_t>(m_nSelectedLine)]->IsFinished())
      DeleteMeasurement(slot->lines, m_nSelectedLine, &m_nSelectedLine);
    if (m_nSelectedAngle >= 0 && m_nSelectedAngle < static_cast<int>(slot->angles.size()) &&
        !slot->angles[static_cast<std::size_t>(m_nSelectedAngle)]->IsComplete())
      DeleteMeasurement(slot->angles, m_nSelectedAngle, &m_nSelectedAngle);
  }
  m_nHitTest = -1;
  SelectAnnotations(FALSE, TRUE, TRUE);
  switch (mode & 0xFF) {
    case OPMODE_SELECT:
    case OPMODE_LENGTH3D:
      m_cursorLine[0].bVisible = m_cursorLine[1].bVisible = TRUE;
      m_nOpMode = mode;
      break;
    case OPMODE_ERASE:
      SelectAnnotations(FALSE, TRUE, TRUE);
      m_cursorLine[0].bVisible = m_cursorLine[1].bVisible = FALSE;
      m_nOpMode = mode;
      break;
    case OPMODE_MAGNIFY:
      m_cursorLine[0].bVisible = m_cursorLine[1].bVisible = FALSE;
      m_nOpMode = mode;
      break;
    case OPMODE_LENGTH:
    case OPMODE_ANGLE:
      m_cursorLine[0].bVisible = m_cursorLine[1].bVisible = FALSE;
      // A mode with the drawing flag locks a window that isn't drawing itself: it gets the tool
      // with OPMODE_LOCKED, and LButtonDownDraw then ignores its presses. The window that is
      // drawing keeps its mode.
      if (!(mode & OPMODE_DRAWING))
        m_nOpMode = mode;
      else if (!(m_nOpMode & OPMODE_DRAWING))
        m_nOpMode = OPMODE_LOCKED | (mode & 0xFF);
      break;
    default: break;
  }
  InvalidateCursorLines(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, TRUE);
}

// Starts a drag if the press falls on a visible cursor line, and on both lines where they cross.
// Returns TRUE when the press is used up, so the callers try their own action only after FALSE.
BOOL CBitmapWnd::GrabCursorLines(UINT, int x, int y) {
  CURSOR_LINE& v = m_cursorLine[0];
  CURSOR_LINE& h = m_cursorLine[1];
  const bool inV = InRect(Grown(v.rcLine, kLineBand, 0), x, y);
  const bool inH = InRect(Grown(h.rcLine, 0, kLineBand), x, y);
  if (inV && inH && !v.bDragging && !h.bDragging && v.bVisible && h.bVisible) {
    ApplyCursor(IDC_SIZEALL);
    v.bDragging = h.bDragging = TRUE;
  } else if (inH && h.bVisible) {
    if (!v.bDragging) {
      ApplyCursor(IDC_SIZENS);
      h.bDragging = TRUE;
    }
  } else if (inV && v.bVisible) {
    if (!h.bDragging) {
      ApplyCursor(IDC_SIZEWE);
      v.bDragging = TRUE;
    }
  } else {
    return FALSE;
  }
  if (v.bDragging || h.bDragging) m_bCursorLineDrag = TRUE;
  InvalidateCursorLines(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, TRUE);
  // With the capture, moves and the release still arrive here when the mouse leaves the window.
  SetCapture();
  return TRUE;
}

// Works in two parts: the cursor shape is set on every move, and the lines are moved only with the
// left button down. Returns TRUE only if a line was moved.
BOOL CBitmapWnd::TrackCursorLines(UINT nFlags, int x, int y, double mmX, double mmY, BOOL bInsideX, BOOL bInsideY) {
  const CURSOR_LINE& v = m_cursorLine[0];
  const CURSOR_LINE& h = m_cursorLine[1];
  const bool inV = InRect(Grown(v.rcLine, kLineBand, 0), x, y);
  const bool inH = InRect(Grown(h.rcLine, 0, kLineBand), x, y);
  if ((v.bDragging && h.bDragging) ||
      (inV && inH && v.bDragging == h.bDragging && v.bVisible && h.bVisible && !m_bDragging))
    ApplyCursor(IDC_SIZEALL);
  else if ((inH || h.bDragging) && !v.bDragging && h.bVisible && !m_bDragging)
    ApplyCursor(IDC_SIZENS);
  else if ((inV || v.bDragging) && !h.bDragging && v.bVisible && !m_bDragging)
    ApplyCursor(IDC_SIZEWE);
  else
    ApplyCursor(0);
  if (!(nFlags & MK_LBUTTON)) return FALSE;
  int lines = 0;
  const LPARAM index = static_cast<LPARAM>(m_nWindowIndex) << 16;
  // Each axis is checked by itself, so with both lines held, one goes on moving while the mouse is
  // outside along the other axis.
  if (h.bDragging && bInsideY) {
    PostToParent(WMU_UPDATE_MM_POS_MSG, MmToMessageValue(mmY), index | 2);
    lines |= CURSOR_LINE_HORZ;
  }
  if (v.bDragging && bInsideX) {
    PostToParent(WMU_UPDATE_MM_POS_MSG, MmToMessageValue(mmX), index | 1);
    lines |= CURSOR_LINE_VERT;
  }
  if (!lines) return FALSE;
  PostCursorLineMove(lines, x, y);
  return TRUE;
}

void CBitmapWnd::OnLButtonDown(UINT nFlags, CPoint point) { OnLButtonDownTool(nFlags, point.x, point.y); }

// Tells the parent about the press before the tool acts. Drawing tools need a current slice to
// hold the new measurement; without one the press does nothing more.
void CBitmapWnd::OnLButtonDownTool(UINT nFlags, int x, int y) {
  PostToParent(WMU_SELECT_WINDOW, static_cast<WPARAM>(m_nWindowIndex), 1);
  m_bCursorLineDrag = FALSE;
  structBitmapSlice* slot = Current();
  switch (m_nOpMode & 0xFF) {
    case OPMODE_SELECT: LButtonDownSelect(nFlags, x, y); break;
    case OPMODE_ERASE: LButtonDownErase(x, y); break;
    case OPMODE_LENGTH:
      ApplyCursor(0);
      if (slot) LButtonDownDraw(x, y, slot->lines, &m_nSelectedLine, OPMODE_LENGTH);
      break;
    case OPMODE_ANGLE:
      ApplyCursor(0);
      if (slot) LButtonDownDraw(x, y, slot->angles, &m_nSelectedAngle, OPMODE_ANGLE);
      break;
    case OPMODE_LENGTH3D: LButtonDownLength3D(nFlags, x, y); break;
    case OPMODE_MAGNIFY: LButtonDownMagnify(x, y); break;
    default: CWnd::OnLButtonDown(nFlags, CPoint(x, y)); break;
  }
}

template <class T>
T* CBitmapWnd::NewMeasurement() {
  T* p = new T(GetWidthMm(), GetHeightMm(), m_nTextSize);
  if constexpr (std::is_same_v<T, CAngle>) {
    p->m_crLine = RGB(0, 255, 255);
    p->m_crPoint = RGB(255, 0, 255);
  }
  RECT rc;
  GetClientRect(&rc);
  p->SetDisplaySize(rc.right - rc.left, rc.bottom - rc.top);
  if (m_bMirrorLeftRight) {
    p->SetDirectionX(!m_bFlipped);
    p->SetDirectionY(FALSE);
  } else {
    p->SetDirectionY(m_bFlipped);
  }
  return p;
}

template <class T>
void CBitmapWnd::LButtonDownDraw(int x, int y, std::vector<T*>& list, int* pSelected, int tool) {
  double mmX = 0, mmY = 0;
  const BOOL bIn = PixelToMm(x, &mmX, 1) && PixelToMm(y, &mmY, 2);
  if (!(m_nOpMode & OPMODE_DRAWING)) {
    if (m_nOpMode & OPMODE_LOCKED) return;
    // A cursor line under the mouse takes the press before a drawing can start.
    if (GrabCursorLines(0, x, y)) return;
    T* p = NewMeasurement<T>();
    if (!bIn) {
      delete p;
      *pSelected = -1;
      return;
    }
    p->AppendPoint(mmX, mmY);
    // The count after the append is passed as the dragged point, so the moving end is the one
    // after those already placed.
    p->BeginDragPoint(mmX, mmY, p->GetPointCount());
    list.push_back(p);
    // The window enters the drawing state itself before telling the parent, so a drawing mode that
    // comes back through SetOpMode doesn't lock it.
    m_nOpMode = OPMODE_DRAWING | tool;
    *pSelected = static_cast<int>(list.size()) - 1;
    PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), static_cast<LPARAM>(m_nOpMode));
    return;
  }
  if (*pSelected < 0 || *pSelected >= static_cast<int>(list.size())) return;
  T* p = list[static_cast<std::size_t>(*pSelected)];
  if constexpr (std::is_same_v<T, CAngle>) {
    // This press closes the angle without adding its own position, so it also counts outside the
    // client area.
    if (p->GetPointCount() == 3) {
      p->EndDrag(TRUE);
      CClientDC dc(this);
      p->Finish(&dc);
      p->Invalidate(InvalidateFn(), TRUE);
      *pSelected = -1;
      PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
      m_nOpMode &= ~OPMODE_DRAWING;
      return;
    }
  }
  // A press outside adds no point, and the drawing goes on.
  if (!bIn) return;
  CClientDC dc(this);
  p->AppendPoint(mmX, mmY);
  p->TrackDragPoint(mmX, mmY, &dc);
  p->SetDragPoint(mmX, mmY, p->GetPointCount());
  p->TrackDragPoint(mmX, mmY, &dc);
}

template <class T>
void CBitmapWnd::RButtonDownDraw(std::vector<T*>& list, int* pSelected) {
  if (m_nOpMode & OPMODE_DRAWING) {
    if (*pSelected >= 0 && *pSelected < static_cast<int>(list.size())) {
      list[static_cast<std::size_t>(*pSelected)]->EndDrag(FALSE);
      DeleteMeasurement(list, *pSelected, pSelected);
    }
    *pSelected = -1;
    Invalidate(TRUE);
    m_nOpMode &= ~OPMODE_DRAWING;
  }
  PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
}

template <class T>
bool CBitmapWnd::SelectPress(std::vector<T*>& list, int* pSelected, int x, int y, double mmX, double mmY, BOOL bIn,
                             int* pHit) {
  // Goes from the newest object to the oldest, so the one drawn last within the list wins. After a
  // hit the loop still runs on, because the remaining objects have to be deselected.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    T* p = list[static_cast<std::size_t>(i)];
    if (p->m_bSelected) {
      p->m_bSelected = FALSE;
      p->Invalidate(InvalidateFn(), TRUE);
    }
    if (*pHit >= 0) continue;
    // Points are tested before the label and the label before the line, so a small target is not
    // lost to the line it lies on.
    const int point = p->HitTestPoint(x, y);
    bool grabbed = false;
    if (point >= 0) {
      if (bIn) {
        *pHit = point;
        p->BeginDragPoint(mmX, mmY, point);
        grabbed = true;
      } else {
        *pHit = point;  // grabs nothing; later objects are only deselected
      }
    } else if (p->HitTestLabel(x, y)) {
      *pHit = 0;
      p->BeginDragLabel(x, y);
      grabbed = true;
    } else if (p->HitTestLine(x, y)) {
      *pHit = 0;
      p->BeginMove(x, y);
      grabbed = true;
    }
    if (!grabbed) continue;
    p->m_bSelected = TRUE;
    p->Invalidate(InvalidateFn(), TRUE);
    // The object gives the distances the mouse has to keep from the edges during this drag, which
    // ClipToClient turns into a cursor limit.
    RECT narrow{0, 0, 0, 0};
    p->GetCursorClipRect(&narrow);
    ClipToClient(&narrow);
    SetCapture();
    *pSelected = i;
    m_bDragging = TRUE;
  }
  return *pHit >= 0;
}

// Offers the press in turn to the cursor lines, the parent's points, the angles and the lines. The
// shared hit value lets at most one of the last three take it, but SelectPress still runs after a
// hit to clear old selections.
void CBitmapWnd::LButtonDownSelect(UINT nFlags, int x, int y) {
  PostToParent(WMU_SELECT_LINES_MSG, static_cast<WPARAM>(m_nWindowIndex), 0);
  if (GrabCursorLines(nFlags, x, y)) return;
  double mmX = 0, mmY = 0;
  const BOOL bInX = PixelToMm(x, &mmX, 1), bInY = PixelToMm(y, &mmY, 2);
  std::int32_t point[2] = {x, y};
  // Sent, not posted, because the parent reads the coordinates from a local array and the answer
  // is needed at once.
  int hit = static_cast<int>(SendToParent(WMU_HIT_TEST_MSG, static_cast<WPARAM>(m_nWindowIndex), reinterpret_cast<LPARAM>(point)));
  // Without a parent the answer is 0, which would otherwise pass for a hit on point 0.
  if (!GetParent()) hit = -1;
  m_nHitTest = hit;
  if (hit >= 0) {
    SetCapture();  // clipping holds while the window has the capture
    ClipToClient(nullptr);
  }
  if (hit == 2 && bInX && bInY)
    PostPosition(WMU_MOVE_POINT_MSG, (static_cast<WPARAM>(m_nWindowIndex) << 16) | 2, mmX, mmY);
  if (structBitmapSlice* slot = Current()) {
    SelectPress(slot->angles, &m_nSelectedAngle, x, y, mmX, mmY, bInX && bInY, &hit);
    SelectPress(slot->lines, &m_nSelectedLine, x, y, mmX, mmY, bInX && bInY, &hit);
  }
  // m_nHitTest keeps the parent's answer and stays -1 when a measurement of this window took the
  // press, so both kinds of hit end here with capture and clipping in place.
  if (hit >= 0 && m_nHitTest <= 2) return;
  ReleaseCapture();
  ClipCursor(nullptr);
  ApplyCursor(0);
  // An Alt press that hit nothing brings both cursor lines to the mouse and reports the position
  // for both axes.
  if (AltDown()) {
    PostMmPos(2, mmX, mmY, TRUE, TRUE, GetParent());
    PostMmPos(1, mmX, mmY, TRUE, TRUE, GetParent());
    PostCursorLineMove(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, x, y);
  }
}

// Only one kind of drag acts at a time: a point of the parent first, then a measurement, then the
// cursor lines. A left drag that holds none of these, without Alt, drags the slice out as a file.
void CBitmapWnd::MouseMoveSelect(UINT nFlags, int x, int y) {
  double mmX = 0, mmY = 0;
  const BOOL bInX = PixelToMm(x, &mmX, 1), bInY = PixelToMm(y, &mmY, 2);
  PostMmPos(3, mmX, mmY, bInX, bInY, AfxGetMainWnd());
  TrackCursorLines(nFlags, x, y, mmX, mmY, bInX, bInY);
  const bool left = (nFlags & MK_LBUTTON) != 0;
  if (m_nHitTest >= 0 && left) {
    PostPosition(WMU_MOVE_POINT_MSG, (static_cast<WPARAM>(m_nWindowIndex) << 16) | (m_nHitTest & 0xFFFF), mmX, mmY);
    return;
  }
  if (structBitmapSlice* slot = Current(); slot && left) {
    CLine2D* target = IsDragged(slot->lines, m_nSelectedLine) ? slot->lines[static_cast<std::size_t>(m_nSelectedLine)]
                      : IsDragged(slot->angles, m_nSelectedAngle)
                          ? slot->angles[static_cast<std::size_t>(m_nSelectedAngle)]
                          : nullptr;
    if (target) {
      CClientDC dc(this);
      if (target->IsDraggingPoint())
        target->TrackDragPoint(mmX, mmY, &dc);
      else
        target->TrackMove(x, y, &dc);
      return;
    }
  }
  if (m_cursorLine[0].bDragging || m_cursorLine[1].bDragging || !left || AltDown()) {
    CWnd::OnMouseMove(nFlags, CPoint(x, y));
    return;
  }
  DragSliceOut(x, y);
}

void CBitmapWnd::DragSliceOut(int x, int y) {
  const structBitmapSlice* slot = Current();
  if (!slot) return;
  // Each drag gets its own folder, so no earlier source deletes this drag's file.
  std::wstring folder;
  MakeUniqueFolderName(folder, L"Slice");
  const std::wstring path = folder + L"/" + (slot->strName.empty() ? std::wstring(L"slice.bmp") : slot->strName);
  // The former source is deleted only now, so its temporary file stays available until the next
  // drag starts.
  delete m_pDataSource;
  m_pDataSource = nullptr;
  if (folder.empty() || !CreateParentFolder(path)) return;
  // The file and its folder go with the drag's data.
  auto pSource = std::make_unique<COleDataFileSource>();
  pSource->AddFile(path.c_str());
  pSource->AddTemporaryFolder(folder.c_str());
  // If saving fails, the unique_ptr deletes the new source and its temporary folder is given up
  // with it.
  if (!SaveSlice(m_nCurrentSlice, path)) return;
  m_pDataSource = pSource.release();
  m_pDataSource->CacheDropFiles();
  DoSliceDrag(x, y);
  Invalidate(TRUE);
}

QImage CBitmapWnd::MakeDragImage(int index) {
  const QImage rendering = GetSliceBitmap(index);
  if (rendering.isNull()) return QImage();
  // Half the image width but at least 64, with the height in proportion: 512 by 256 becomes 256 by
  // 128, and 100 by 50 becomes 64 by 32. The width can't be 0 here, because GetSliceBitmap would
  // have returned a null image.
  const int w = std::max(m_nImageWidth / 2, 64);
  const int h = static_cast<int>(static_cast<std::int64_t>(w) * m_nImageHeight / m_nImageWidth);
  return ResampleBitmap(rendering, w, h);
}

DWORD CBitmapWnd::DoSliceDrag(int x, int y) {
  COleDropSourceEx dropSource;
  const QImage reduced = MakeDragImage(m_nCurrentSlice);
  const int w = reduced.width(), h = reduced.height();
  dropSource.SetDragImage(reduced, w, h, 0x0000FF);
  RECT rc;
  GetClientRect(&rc);
  const int cw = std::max<int>(1, rc.right - rc.left), ch = std::max<int>(1, rc.bottom - rc.top);
  POINT screen{x, y};
  ClientToScreen(&screen);
  // The grab point is scaled from the window to the reduced image: a press at 300 in a width of
  // 600 lies at 128 in an image 256 wide.
  dropSource.BeginDragImage(POINT{x * w / cw, y * h / ch}, screen, 0);
  // Returns only when the drop is done or cancelled, so the drag image has to begin before it and
  // end after it.
  const DWORD effect = m_pDataSource->DoDragDrop(DROPEFFECT_COPY, &dropSource);
  dropSource.EndDragImage();
  return effect;
}

void CBitmapWnd::RButtonDownSelect(UINT nFlags, int x, int y) {
  m_nHitTest = -1;
  // A right press during a drag ends that drag and goes no further.
  if (!DropSelectedDrag()) CWnd::OnRButtonDown(nFlags, CPoint(x, y));
}

// Deletes at most one object per press, asking the parent first and then trying angles before
// lines. Each loop returns straight after a deletion, since the list it walks has changed.
void CBitmapWnd::LButtonDownErase(int x, int y) {
  ApplyCursor(0);
  std::int32_t point[2] = {x, y};
  if (SendToParent(WMU_DELETE_LINE_MSG, static_cast<WPARAM>(m_nWindowIndex), reinterpret_cast<LPARAM>(point)) > 0) return;
  structBitmapSlice* slot = Current();
  if (!slot) return;
  for (std::size_t i = 0; i < slot->angles.size(); ++i)
    if (slot->angles[i]->HitTestLine(x, y) || slot->angles[i]->HitTestLabel(x, y)) {
      DeleteMeasurement(slot->angles, static_cast<int>(i), nullptr);
      return;
    }
  for (std::size_t i = 0; i < slot->lines.size(); ++i)
    if (slot->lines[i]->HitTestLine(x, y) || slot->lines[i]->HitTestLabel(x, y)) {
      DeleteMeasurement(slot->lines, static_cast<int>(i), nullptr);
      return;
    }
}

// Collects points in the parent instead of a slot: each press inside the window is sent as a
// millimetre position, unless it takes hold of a cursor line.
void CBitmapWnd::LButtonDownLength3D(UINT nFlags, int x, int y) {
  if (GrabCursorLines(nFlags, x, y)) return;
  ReleaseCapture();
  ClipCursor(nullptr);
  ApplyCursor(0);
  double mmX = 0, mmY = 0;
  if (PixelToMm(x, &mmX, 1) && PixelToMm(y, &mmY, 2))
    PostPosition(WMU_ADD_POINT_MSG, static_cast<WPARAM>(m_nWindowIndex), mmX, mmY);
}

void CBitmapWnd::MouseMoveLength3D(UINT nFlags, int x, int y) {
  double mmX = 0, mmY = 0;
  const BOOL bInX = PixelToMm(x, &mmX, 1), bInY = PixelToMm(y, &mmY, 2);
  PostMmPos(3, mmX, mmY, bInX, bInY, AfxGetMainWnd());
  if (!TrackCursorLines(nFlags, x, y, mmX, mmY, bInX, bInY)) CWnd::OnMouseMove(nFlags, CPoint(x, y));
}

void CBitmapWnd::LButtonDownMagnify(int, int) {
  ApplyCursor(0);
  RECT window;
  GetWindowRect(&window);
  SetCapture();
  // GetWindowRect already gives screen coordinates, so the rectangle needs no conversion as in
  // ClipToClient.
  ClipCursor(&window);
  CloseMagnifier();
  m_pMagnifier = new CMagnifyTool(this, window.right - window.left, window.bottom - window.top);
  m_pMagnifier->Show();
  CClientDC dc(this);
  m_pMagnifier->Capture(&dc);
}

void CBitmapWnd::MouseMoveMagnify(UINT nFlags, int x, int y) {
  double mmX = 0, mmY = 0;
  const BOOL bInX = PixelToMm(x, &mmX, 1), bInY = PixelToMm(y, &mmY, 2);
  PostMmPos(3, mmX, mmY, bInX, bInY, AfxGetMainWnd());
  if (m_pMagnifier) {
    // Hides the pointer while the magnifier follows the mouse.
    SetCursor(nullptr);
    m_pMagnifier->MoveTo(x, y, FALSE);
  } else {
    CWnd::OnMouseMove(nFlags, CPoint(x, y));
    ApplyCursor(0);
  }
}

// The open point follows the mouse without a button held, because points are placed by separate
// clicks. Outside the client area it stays at its last place.
void CBitmapWnd::MouseMoveDraw(UINT nFlags, int x, int y) {
  ApplyCursor(0);
  double mmX = 0, mmY = 0;
  const BOOL bInX = PixelToMm(x, &mmX, 1), bInY = PixelToMm(y, &mmY, 2);
  PostMmPos(3, mmX, mmY, bInX, bInY, AfxGetMainWnd());
  structBitmapSlice* slot = Current();
  if ((m_nOpMode & OPMODE_DRAWING) && slot) {
    if (bInX && bInY) {
      const bool length = (m_nOpMode & 0xFF) == OPMODE_LENGTH;
      const int sel = length ? m_nSelectedLine : m_nSelectedAngle;
      const int count = static_cast<int>(length ? slot->lines.size() : slot->angles.size());
      if (sel >= 0 && sel < count) {
        CLine2D* p = length ? static_cast<CLine2D*>(slot->lines[static_cast<std::size_t>(sel)])
                            : slot->angles[static_cast<std::size_t>(sel)];
        CClientDC dc(this);
        p->TrackDragPoint(mmX, mmY, &dc);
      }
    }
    return;
  }
  TrackCursorLines(nFlags, x, y, mmX, mmY, bInX, bInY);
}

void CBitmapWnd::OnMouseMove(UINT nFlags, CPoint point) {
  // True only for the first move after the mouse enters; OnMouseLeave clears the flag. Focus is
  // taken here, so keys go to the window under the mouse.
  if (!m_bTracking) {
    m_bTracking = TRUE;
    PostToParent(WMU_SET_FOCUS_MSG, static_cast<WPARAM>(m_nWindowIndex), 0);
    for (RULER_ENTRY& entry : m_rulers)
      if (entry.pRuler && entry.bShown) entry.pRuler->ShowWindow(SW_SHOW);
    CloseMagnifier();
    SetFocus();
  }
  switch (m_nOpMode & 0xFF) {
    case OPMODE_SELECT: MouseMoveSelect(nFlags, point.x, point.y); break;
    case OPMODE_ERASE: {
      ApplyCursor(0);
      double mmX = 0, mmY = 0;
      const BOOL bInX = PixelToMm(point.x, &mmX, 1), bInY = PixelToMm(point.y, &mmY, 2);
      PostMmPos(3, mmX, mmY, bInX, bInY, AfxGetMainWnd());
      break;
    }
    case OPMODE_LENGTH:
    case OPMODE_ANGLE: MouseMoveDraw(nFlags, point.x, point.y); break;
    case OPMODE_LENGTH3D: MouseMoveLength3D(nFlags, point.x, point.y); break;
    case OPMODE_MAGNIFY: MouseMoveMagnify(nFlags, point.x, point.y); break;
    default: CWnd::OnMouseMove(nFlags, point); break;
  }
  // The rulers mark the mouse: their move handler takes a point outside them in screen coordinates.
  POINT screen{point.x, point.y};
  ClientToScreen(&screen);
  for (RULER_ENTRY& entry : m_rulers)
    if (entry.pRuler && entry.pRuler->GetWidget()) entry.pRuler->OnMouseMove(nFlags, CPoint(screen.x, screen.y));
}

void CBitmapWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  m_nHitTest = -1;
  m_cursorLine[0].bDragging = m_cursorLine[1].bDragging = FALSE;
  // The lines were drawn in full during the drag. Clearing the flag before the repaint arrives
  // lets OnPaint return to the marks.
  if (m_bCursorLineDrag) {
    if (m_cursorLine[0].bMarksOnly) InvalidateCursorLines(CURSOR_LINE_VERT, TRUE);
    if (m_cursorLine[1].bMarksOnly) InvalidateCursorLines(CURSOR_LINE_HORZ, TRUE);
  }
  m_bCursorLineDrag = FALSE;
  // Capture, clipping and magnifier are released for every tool, before the mode is looked at, so
  // that no early return leaves the mouse confined.
  ApplyCursor(0);
  ReleaseCapture();
  ClipCursor(nullptr);
  CloseMagnifier();
  if (m_nOpMode != OPMODE_SELECT) {
    CWnd::OnLButtonUp(nFlags, point);
    return;
  }
  structBitmapSlice* slot = Current();
  int* pSelected = nullptr;
  CLine2D* target = nullptr;
  if (slot && IsDragged(slot->lines, m_nSelectedLine)) {
    target = slot->lines[static_cast<std::size_t>(m_nSelectedLine)];
    pSelected = &m_nSelectedLine;
  } else if (slot && IsDragged(slot->angles, m_nSelectedAngle)) {
    target = slot->angles[static_cast<std::size_t>(m_nSelectedAngle)];
    pSelected = &m_nSelectedAngle;
  }
  if (!target) {
    m_bDragging = FALSE;
    return;
  }
  if (target->IsDraggingPoint()) {
    double mmX = 0, mmY = 0;
    const BOOL bInX = PixelToMm(point.x, &mmX, 1), bInY = PixelToMm(point.y, &mmY, 2);
    if (!bInX || !bInY) {
      m_bDragging = FALSE;
      return;
    }
    CClientDC dc(this);
    // Takes the release position as the last step of the drag before ending it, since the last
    // move may have come from another place.
    target->TrackDragPoint(mmX, mmY, &dc);
  } else {
    CClientDC dc(this);
    target->TrackMove(point.x, point.y, &dc);
  }
  target->Invalidate(InvalidateFn(), FALSE);
  target->EndDrag(TRUE);
  target->Invalidate(InvalidateFn(), TRUE);
  *pSelected = -1;
  m_bDragging = FALSE;
}

void CBitmapWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  ApplyCursor(0);
  structBitmapSlice* slot = Current();
  // No bits beyond the length tool and the drawing flag may be set, so a locked window doesn't
  // react.
  if ((m_nOpMode & ~(OPMODE_LENGTH | OPMODE_DRAWING)) == 0 && slot && m_nSelectedLine >= 0 &&
      m_nSelectedLine < static_cast<int>(slot->lines.size())) {
    CLine2D* p = slot->lines[static_cast<std::size_t>(m_nSelectedLine)];
    // A line needs two points; with fewer the drawing simply goes on.
    if (p->GetPointCount() < 2) return;
    p->EndDrag(FALSE);
    CClientDC dc(this);
    p->Finish(&dc);
    p->Invalidate(InvalidateFn(), TRUE);
    m_nSelectedLine = -1;
    PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
    m_nOpMode &= ~OPMODE_DRAWING;
    return;
  }
  CWnd::OnLButtonDblClk(nFlags, point);
}

void CBitmapWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  ApplyCursor(0);
  structBitmapSlice* slot = Current();
  switch (m_nOpMode & 0xFF) {
    case OPMODE_SELECT: RButtonDownSelect(nFlags, point.x, point.y); break;
    case OPMODE_ERASE:
    case OPMODE_LENGTH3D:
      PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
      break;
    case OPMODE_LENGTH:
      if (slot) RButtonDownDraw(slot->lines, &m_nSelectedLine);
      // With no current slice there is nothing to cancel, but the parent still has to be asked for
      // the select tool.
      if (!slot) PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
      break;
    case OPMODE_ANGLE:
      if (slot) RButtonDownDraw(slot->angles, &m_nSelectedAngle);
      if (!slot) PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
      break;
    case OPMODE_MAGNIFY:
      ClipCursor(nullptr);
      CloseMagnifier();
      PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
      break;
    default: CWnd::OnRButtonDown(nFlags, point); break;
  }
}

void CBitmapWnd::OnRButtonUp(UINT nFlags, CPoint point) {
  ApplyCursor(0);
  CWnd::OnRButtonUp(nFlags, point);
}
void CBitmapWnd::OnMButtonDown(UINT nFlags, CPoint point) {
  ApplyCursor(0);
  CWnd::OnMButtonDown(nFlags, point);
}
void CBitmapWnd::OnMButtonUp(UINT nFlags, CPoint point) {
  ApplyCursor(0);
  CWnd::OnMButtonUp(nFlags, point);
}

// Ends whatever the mouse was doing, so that no clipped cursor, drag or magnifier outlives the
// focus. OnMouseLeave calls it directly as well, so leaving the window has the same effect.
void CBitmapWnd::OnKillFocus(CWnd* pNewWnd) {
  PostToParent(WMU_KILL_FOCUS_MSG, 0, 0);
  if (m_nOpMode == OPMODE_SELECT) {
    m_nHitTest = -1;
    ClipCursor(nullptr);
    if (DropSelectedDrag()) m_bDragging = FALSE;
  } else if (m_nOpMode == OPMODE_MAGNIFY && m_pMagnifier) {
    ApplyCursor(0);
    ReleaseCapture();
    ClipCursor(nullptr);
    CloseMagnifier();
  }
  CWnd::OnKillFocus(pNewWnd);
}

void CBitmapWnd::OnMouseLeave() {
  InvalidateRulers();
  m_bTracking = FALSE;
  OnKillFocus(GetFocus());
}

// Ends the drag of a measurement but keeps the measurement, unlike DeleteDraggedOrSelected.
// Returns whether there was a drag to end.
bool CBitmapWnd::DropSelectedDrag() {
  structBitmapSlice* slot = Current();
  CLine2D* target = nullptr;
  int* pSelected = nullptr;
  if (slot && IsDragged(slot->lines, m_nSelectedLine)) {
    target = slot->lines[static_cast<std::size_t>(m_nSelectedLine)];
    pSelected = &m_nSelectedLine;
  } else if (slot && IsDragged(slot->angles, m_nSelectedAngle)) {
    target = slot->angles[static_cast<std::size_t>(m_nSelectedAngle)];
    pSelected = &m_nSelectedAngle;
  }
  if (!target) return false;
  ClipCursor(nullptr);
  target->EndDrag(FALSE);
  Invalidate(TRUE);
  *pSelected = -1;
  return true;
}

template <class T>
bool CBitmapWnd::DeleteDraggedOrSelected(std::vector<T*>& list, int* pSelected) {
  if (IsDragged(list, *pSelected)) {
    ClipCursor(nullptr);
    list[static_cast<std::size_t>(*pSelected)]->EndDrag(FALSE);
    DeleteMeasurement(list, *pSelected, pSelected);
    return true;
  }
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->m_bSelected) {
      DeleteMeasurement(list, static_cast<int>(i), pSelected);
      return true;
    }
  return false;
}

int CBitmapWnd::DeleteSelected() {
  structBitmapSlice* slot = Current();
  if (!slot) return 0;
  // The || stops at the first success, so one call deletes a single object and angles come before
  // lines.
  return DeleteDraggedOrSelected(slot->angles, &m_nSelectedAngle) || DeleteDraggedOrSelected(slot->lines, &m_nSelectedLine)
             ? 1
             : 0;
}

// Cancels only the innermost thing going on: a drawing with its measurement, else the 3D length
// tool, else a drag, and only if there was none of these, the selection.
void CBitmapWnd::CancelOperation() {
  structBitmapSlice* slot = Current();
  if (m_nOpMode & OPMODE_DRAWING) {
    if (slot && (m_nOpMode & OPMODE_LENGTH) && m_nSelectedLine >= 0 && m_nSelectedLine < static_cast<int>(slot->lines.size())) {
      slot->lines[static_cast<std::size_t>(m_nSelectedLine)]->EndDrag(FALSE);
      DeleteMeasurement(slot->lines, m_nSelectedLine, &m_nSelectedLine);
    } else if (slot && (m_nOpMode & OPMODE_ANGLE) && m_nSelectedAngle >= 0 &&
               m_nSelectedAngle < static_cast<int>(slot->angles.size())) {
      slot->angles[static_cast<std::size_t>(m_nSelectedAngle)]->EndDrag(FALSE);
      DeleteMeasurement(slot->angles, m_nSelectedAngle, &m_nSelectedAngle);
    }
    Invalidate(TRUE);
    m_nOpMode &= ~OPMODE_DRAWING;
    PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
  } else if (m_nOpMode & OPMODE_LENGTH3D) {
    PostToParent(WMU_CHANGE_OPMODE_MSG, static_cast<WPARAM>(m_nWindowIndex), OPMODE_SELECT);
  } else if (!DropSelectedDrag()) {
    SelectAnnotations(FALSE, TRUE, TRUE);
  }
}

}  // namespace pellar
