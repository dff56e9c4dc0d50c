// The position image window: line cursors, their drags, rotation and depth drags, series bands.
#include "viewer/slices/PosBitmapWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/NumberText.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/WinMath.h"

namespace {
constexpr wchar_t kPosSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr UINT kCmdRight = 32838, kCmdLeft = 32839, kCmdDown = 32849, kCmdUp = 32850, kPosCmdEscape = 32851;
// Posted to the window itself after a line's position message to the parent: the parent has read
// that position (wParam the line).
constexpr UINT kMsgLinePositionRead = WM_APP + 0x140;

// A device context over a scratch image, for mappings only.
struct CPosScratchDC {
  // The image must stay declared before dc: members are initialised in declaration order, and dc
  // is built from the image's address. One pixel is enough because nothing is drawn.
  QImage image{1, 1, QImage::Format_RGB32};
  CDC dc{&image};
};
}  // namespace

CPosBitmapWnd::CPosBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc)
    : CBitmapWnd(nID, strWindowName, pDoc) {
  m_dwFlags = WF_ANNOTATIONS | WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS;
  SetRenderingModes(1, 1, 3, 3);
  m_bDrawOrientationIndicator = TRUE;
  const CDrawSettings& settings = DrawSettings();
  m_bExtendDicomRange = settings.bExtendDicomRange;
  m_iRotationThreshold = static_cast<int>(settings.dwRotationThreshold);
  m_iSculptKeyBind = settings.iSculptKeyBind;
  LoadLineCursors();
}

// The unread position counts are not taken over by this constructor: they belong to messages
// queued for the source window, which the copy would never receive.
CPosBitmapWnd::CPosBitmapWnd(const CPosBitmapWnd& other)
    : CBitmapWnd(other),
      m_bLineDrag(other.m_bLineDrag),
      m_bRotating(other.m_bRotating),
      m_bRotationEnabled(other.m_bRotationEnabled),
      m_ptRotationRef(other.m_ptRotationRef),
      m_bMoved(other.m_bMoved),
      m_ptPress(other.m_ptPress),
      m_iStep(other.m_iStep),
      m_bExtendDicomRange(other.m_bExtendDicomRange),
      m_iRotationThreshold(other.m_iRotationThreshold) {
  for (int i = 0; i < 2; ++i) m_LineCursor[i] = other.m_LineCursor[i];
  LoadLineCursors();
}

CPosBitmapWnd::~CPosBitmapWnd() {
  for (HCURSOR hCursor : {m_hCursorSizeAll, m_hCursorSizeWE, m_hCursorSizeNS, m_hCursorPanorama}) DestroyCursor(hCursor);
}

void CPosBitmapWnd::LoadLineCursors() {
  m_hCursorSizeAll = LoadCursor(nullptr, IDC_SIZEALL);
  m_hCursorSizeWE = LoadCursor(nullptr, IDC_SIZEWE);
  m_hCursorSizeNS = LoadCursor(nullptr, IDC_SIZENS);
}

BOOL CPosBitmapWnd::IsAltDown() const {
  return m_bAltDown || (QGuiApplication::keyboardModifiers() & Qt::AltModifier) ? TRUE : FALSE;
}

int CPosBitmapWnd::OnCreate() {
  if (CBitmapWnd::OnCreate() == -1) return -1;
  CRect client;
  GetClientRect(&client);
  // Both lines start in the middle of the client area: 400 by 300 pixels gives x 200 and y 150. In
  // an empty client area LineAtClient rejects the coordinate and the lines keep their initial
  // positions.
  SetLinePosClient(1, client.Width() / 2, TRUE, TRUE);
  SetLinePosClient(2, client.Height() / 2, TRUE, TRUE);
  return 0;
}

void CPosBitmapWnd::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* pParent = GetParent()) pParent->PostMessage(message, wParam, lParam);
}

// Unlike PostToParent, this returns only after the parent has handled the message. The carve
// handlers use it so that the parent has taken the new position before they go on.
LRESULT CPosBitmapWnd::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pParent = GetParent();
  return pParent ? pParent->SendMessage(message, wParam, lParam) : 0;
}

// Carries the float's bit pattern, not its value: 1.0f becomes 0x3F800000. A plain cast would cut
// 0.5 down to 0. The receiver has to copy the low 32 bits back into a float.
LPARAM CPosBitmapWnd::FloatBits(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<LPARAM>(bits);
}

CPoint CPosBitmapWnd::ImageCentre() const {
  const CRect r = GetImageRect();
  return CPoint((2 * r.left + r.Width()) / 2, (2 * r.top + r.Height()) / 2);
}


// ---- positions ----

C2DVectorD CPosBitmapWnd::ClientToImageVoxel(CPoint point) const {
  // Voxels count from the image's left and bottom edges, or from the right and top edges when the
  // plane is reversed. With an image from x 100 to 500 showing 200 voxels, client x 200 is voxel
  // (200 - 100) * 0.5 = 50, or (500 - 200) * 0.5 = 150 reversed. Points outside the image are not
  // clamped. An empty rectangle returns zero, which avoids a division by zero.
  const CRect r = GetImageRect();
  if (r.IsRectEmpty()) return {0, 0};
  const double sx = m_slicePlane.fWidthVx / r.Width(), sy = m_slicePlane.fHeightVx / r.Height();
  const double x = m_slicePlane.bReverseHorizontal ? r.right - point.x : point.x - r.left;
  const double y = m_slicePlane.bReverseVertical ? point.y - r.top : r.bottom - point.y;
  return {x * sx, y * sy};
}

CPoint CPosBitmapWnd::ImageVoxelToClient(const C2DVectorD& voxels) const {
  // PrepareDC sets the window's mapping on the scratch context, so positions can be converted
  // outside of painting.
  CPosScratchDC scratch;
  PrepareDC(&scratch.dc);
  return PlaneToClient(voxels, &scratch.dc);
}

CPoint CPosBitmapWnd::GetCursorClientPoint() const {
  return PlaneMMToClient(C2DVectorD(m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos));
}

std::pair<double, double> CPosBitmapWnd::GetCursorImageVoxel() const {
  // The position passes through a client pixel, so the result is as coarse as the screen and not
  // the exact stored millimetre value.
  const C2DVectorD v = ClientToImageVoxel(GetCursorClientPoint());
  return {v.x, v.y};
}

C3DVectorD CPosBitmapWnd::GetCursorVolumePoint() const {
  // The third plane coordinate is 0, so the point lies in the slice plane itself.
  return m_slicePlane.PlaneToVolume(C3DVectorD(m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos, 0));
}

int CPosBitmapWnd::IsLineDragged(int mask) const {
  // Throughout the class, mask bit 1 stands for the vertical line in m_LineCursor[0] and bit 2 for
  // the horizontal line in m_LineCursor[1]. Here any masked line being dragged is enough for 1.
  return ((mask & 1) && m_LineCursor[0].bDragging) || ((mask & 2) && m_LineCursor[1].bDragging) ? 1 : 0;
}

void CPosBitmapWnd::InvalidateLineCursors(int, BOOL bErase) {
  // The crossing strips and the whole area (zoom region, pending object) both come down to the
  // client area here: the backing image is repainted whole.
  if (GetWidget()) Invalidate(bErase);
}

std::optional<std::pair<int, double>> CPosBitmapWnd::LineAtClient(int mask, int iCoordinate,
                                                                  BOOL bClientCoordinate) const {
  // Yields the line's index and the plane position in millimetres under the coordinate, or nothing
  // when the coordinate lies outside 0 to the client size minus 1. The range is tested before the
  // image origin is added. Bit 1 is looked at first, so mask 3 yields the vertical line only;
  // callers move two lines with two calls.
  if (iCoordinate < 0) return std::nullopt;
  CRect client;
  GetClientRect(&client);
  if (mask & 1) {
    if (iCoordinate >= client.Width()) return std::nullopt;
    const int x = iCoordinate + (bClientCoordinate ? 0 : m_ptImageOrigin.x);
    return std::pair(0, ClientToPlaneMM(CPoint(x, 0)).x);
  }
  if (mask & 2) {
    if (iCoordinate >= client.Height()) return std::nullopt;
    const int y = iCoordinate + (bClientCoordinate ? 0 : m_ptImageOrigin.y);
    return std::pair(1, ClientToPlaneMM(CPoint(0, y)).y);
  }
  return std::nullopt;
}

void CPosBitmapWnd::SetLinePosClient(int mask, int iCoordinate, BOOL bClientCoordinate, BOOL bErase) {
  // Invalidated before and after the change, for the old and the new place of the line. An
  // out-of-range coordinate leaves the position alone but still causes the repaint.
  InvalidateLineCursors(mask, bErase);
  if (const auto line = LineAtClient(mask, iCoordinate, bClientCoordinate))
    m_LineCursor[line->first].dmmPos = line->second;
  InvalidateLineCursors(mask, bErase);
}

void CPosBitmapWnd::MoveLineToClient(int mask, int iCoordinate, BOOL bClientCoordinate) {
  // An invalidation repaints the whole window here: a line that stays where it is (the views set
  // both lines after every image) leaves the picture as it is.
  const auto line = LineAtClient(mask, iCoordinate, bClientCoordinate);
  // The exact comparison works because the same pixel under the same mapping gives the same
  // double. After a zoom or resize the mapping differs, so the line may be set again.
  if (!line || m_LineCursor[line->first].dmmPos == line->second) return;
  SetLinePosClient(mask, iCoordinate, bClientCoordinate, TRUE);
}

void CPosBitmapWnd::SetLinePosVoxel(int mask, double dVoxel, BOOL bClientCoordinate) {
  if (!HasLinePixels()) {
    // Image voxels count from the image's edge; the plane's origin is the image's centre.
    const double half = (mask & 1) ? m_slicePlane.fWidthVx / 2 : m_slicePlane.fHeightVx / 2;
    // With 200 voxels of 0.5 mm, voxel 150 becomes (150 - 100) * 0.5 = 25 mm and voxel 0 becomes
    // -50 mm.
    SetLinePosMM(mask, (dVoxel - half) * m_slicePlane.fMMPerVoxel, bClientCoordinate);
    return;
  }
  if (mask & 1)
    MoveLineToClient(1, ImageVoxelToClient(C2DVectorD(dVoxel, 0)).x, bClientCoordinate);
  else if (mask & 2)
    MoveLineToClient(2, ImageVoxelToClient(C2DVectorD(0, dVoxel)).y, bClientCoordinate);
}

bool CPosBitmapWnd::HasLinePixels() const {
  CRect client;
  // Without a widget the rectangle stays empty, so the result is false and the callers store
  // millimetres directly.
  if (GetWidget()) GetClientRect(&client);
  return !client.IsRectEmpty() && !GetImageRect().IsRectEmpty();
}

void CPosBitmapWnd::SetLinesThrough(const C3DVectorD& mm) {
  // A held line is left alone: a point that goes back to an earlier position would otherwise pull
  // the line away from the user's pointer.
  if (!IsLineHeld(1)) SetLinePosMM(2, mm.y, TRUE);
  if (!IsLineHeld(0)) SetLinePosMM(1, mm.x, TRUE);
}

bool CPosBitmapWnd::IsLineHeld(int line) const {
  // The hold outlasts the drag until the parent has taken the last posted position, which is why
  // the drag flag alone is not enough.
  return m_LineCursor[line].bDragging || m_iPositionsUnread[line] > 0;
}

void CPosBitmapWnd::PostLinePosition(int code) {
  CWnd* pParent = GetParent();
  // The high word carries the window id and the low word the code. Drags use 1 and 2;
  // MoveLineCursors uses 0x101 and 0x102, whose low bits name the same lines. If there is no
  // parent or the post fails, nothing is counted, as no marker would follow to count it down.
  if (!pParent || !pParent->PostMessage(WMU_UPDATE_VX_POS, (static_cast<WPARAM>(m_nID) << 16) + code, 0)) return;
  const int line = (code & 2) ? 1 : 0;
  ++m_iPositionsUnread[line];
  // The marker is queued behind the parent's message, so when WindowProc receives it the position
  // has been read. If it cannot be posted the count is taken back at once; otherwise the line
  // would stay held and SetLinesThrough would skip it for good.
  if (!PostMessage(kMsgLinePositionRead, static_cast<WPARAM>(line), 0)) --m_iPositionsUnread[line];
}

void CPosBitmapWnd::SetLinePosMM(int mask, double dmm, BOOL bClientCoordinate) {
  // A window without pixels (hidden at zero size, or without an image area) has nothing to round
  // to: the line takes the plane position as it is.
  if (!HasLinePixels()) {
    if (mask & 1)
      m_LineCursor[0].dmmPos = dmm;
    else if (mask & 2)
      m_LineCursor[1].dmmPos = dmm;
    return;
  }
  // With pixels available the line snaps to one, so the stored position can differ slightly from
  // dmm.
  if (mask & 1)
    MoveLineToClient(1, PlaneMMToClient(C2DVectorD(dmm, 0)).x, bClientCoordinate);
  else if (mask & 2)
    MoveLineToClient(2, PlaneMMToClient(C2DVectorD(0, dmm)).y, bClientCoordinate);
}

// Only the low three bits are kept: 0x2 makes a line visible and grabbable, 0x4 reduces it to
// ticks at the edges. The return value ORs the old styles of the masked lines, so it can be used
// to restore a style only when the mask names a single line.
int CPosBitmapWnd::SetLineStyle(int mask, int uStyle, BOOL bRedraw) {
  int previous = 0;
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    if (!(mask & (1 << i))) continue;
    previous |= m_LineCursor[i].uStyle;
    changed = changed || m_LineCursor[i].uStyle != (uStyle & 7);
    m_LineCursor[i].uStyle = uStyle & 7;
  }
  if (changed && bRedraw && GetWidget()) InvalidateLineCursors(mask, TRUE);
  return previous;
}

void CPosBitmapWnd::SetLineColor(int mask, COLORREF colour) {
  for (int i = 0; i < 2; ++i)
    if (mask & (1 << i)) m_LineCursor[i].crColor = colour;
  InvalidateLineCursors(mask, TRUE);
}

int CPosBitmapWnd::HitTestLineCursors(CPoint point) {
  const CRegistryEx settings(HKEY_CURRENT_USER, kPosSettingsKey);
  // The setting is the full width and is read at each test, so a change applies without reopening
  // the window. The default 8 gives h = 4 and a band of 9 pixels, from c.x - 4 to c.x + 4; the + 1
  // below is needed because PtInRect excludes the right and bottom edges.
  int h = settings.ReadInt(L"iHitTestWidthOfLineCursor", 8) / 2;
  if (h < 0) h = 0;
  CRect client;
  GetClientRect(&client);
  // In this mode the bands reach across the whole client area from wherever the lines cross in it,
  // so a press anywhere grabs every visible line.
  if (GetXYZMouseMode() == 2)
    h = std::max(client.Width(), client.Height());
  const CPoint c = GetCursorClientPoint();
  // Bands of 2h + 1 pixels centred on the lines (a half width of 0 is the line's own pixel).
  const CRect vertical(c.x - h, client.top, c.x + h + 1, client.bottom);
  const CRect horizontal(client.left, c.y - h, client.right, c.y + h + 1);
  int mask = 0;
  if ((m_LineCursor[1].uStyle & 0x2) && horizontal.PtInRect(point) && !m_LineCursor[1].bDragging) mask |= 2;
  if ((m_LineCursor[0].uStyle & 0x2) && vertical.PtInRect(point) && !m_LineCursor[0].bDragging) mask |= 1;
  return mask;
}

void CPosBitmapWnd::MoveLineCursors(int dx, int dy) {
  // Both coordinates are read before either line moves. Each moved line then reports itself with
  // its own code, and a zero step neither moves nor reports.
  const std::pair<double, double> v = GetCursorImageVoxel();
  if (dx != 0) {
    SetLinePosVoxel(1, v.first + dx, TRUE);
    PostLinePosition(0x101);
  }
  if (dy != 0) {
    SetLinePosVoxel(2, v.second + dy, TRUE);
    PostLinePosition(0x102);
  }
}

void CPosBitmapWnd::DragLineCursorsTo(CPoint point) {
  const CRect r = GetImageRect();
  bool moved = false;
  // Each axis is checked on its own: with the crossing grabbed and the pointer beyond the image's
  // right edge, the vertical line stops while the horizontal one still follows. The position is
  // stored before it is posted, because the message carries no coordinate and the parent has to
  // read it from the window.
  if (m_LineCursor[1].bDragging && point.y >= r.top && point.y <= r.bottom) {
    SetLinePosClient(2, point.y, TRUE, TRUE);
    PostLinePosition(2);
    moved = true;
  }
  if (m_LineCursor[0].bDragging && point.x >= r.left && point.x <= r.right) {
    SetLinePosClient(1, point.x, TRUE, TRUE);
    PostLinePosition(1);
    moved = true;
  }
  if (moved) {
    // The tip shows the crossing relative to the slice plane's centre, not in absolute volume
    // coordinates.
    const C3DVectorD p = GetCursorVolumePoint() - m_slicePlane.GetCenterMM();
    const CPoint screen = ClientToScreenPoint(point);
    m_trackingTip.Show(plat::FormatText(L"X:%.2f Y:%.2f Z:%.2f mm", p.x, p.y, p.z),
                       CPoint(screen.x + 20, screen.y + 20));
  }
}

// ---- keyboard and messages ----

BOOL CPosBitmapWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nCode != CN_COMMAND) return CBitmapWnd::OnCmdMsg(nID, nCode, pExtra);
  if (nID != kCmdRight && nID != kCmdLeft && nID != kCmdDown && nID != kCmdUp && nID != kPosCmdEscape)
    return CBitmapWnd::OnCmdMsg(nID, nCode, pExtra);
  // A non-null pExtra only asks whether the command is available: the answer is true and no line
  // moves.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  // Voxels count from the opposite edge on a reversed axis, so the sign is flipped there. That way
  // the right key moves the line right on the screen and the up key moves it up, whatever the
  // plane's orientation.
  const int sx = m_slicePlane.bReverseHorizontal ? -m_iStep : m_iStep;
  const int sy = m_slicePlane.bReverseVertical ? -m_iStep : m_iStep;
  switch (nID) {
    case kCmdRight: MoveLineCursors(sx, 0); break;
    case kCmdLeft: MoveLineCursors(-sx, 0); break;
    case kCmdUp: MoveLineCursors(0, sy); break;
    case kCmdDown: MoveLineCursors(0, -sy); break;
    default:
      // Escape with the mouse captured first runs the carve's button-up path, which also reports
      // both lines, and only then cancels the edit.
      if (GetCapture() == this) RButtonUpCarve(0, CPoint(0, 0));
      CancelEdit(TRUE);
      break;
  }
  return TRUE;
}

LRESULT CPosBitmapWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgLinePositionRead) {
    // The & 1 keeps the index within the two counters, and the test below keeps a counter from
    // going negative.
    int& unread = m_iPositionsUnread[wParam & 1];
    if (unread > 0) --unread;
    return 1;
  }
  if (message == WMU_UPDATE_SERIES) {
    // wParam points to the sender's series, which is copied here, so it need only live until the
    // message has been handled. lParam is the line mask: 3 sets both lines, and a null pointer
    // clears the series of the masked lines.
    const auto* pSeries = reinterpret_cast<const CSeriesData*>(wParam);
    for (int i = 0; i < 2; ++i) {
      if (!(lParam & (1 << i))) continue;
      if (pSeries)
        m_LineCursor[i].series = *pSeries;
      else
        m_LineCursor[i].series.Reset();
    }
    return 1;
  }
  return CBitmapWnd::WindowProc(message, wParam, lParam);
}

void CPosBitmapWnd::OnKillFocus(CWnd* pNewWnd) {
  EndTrackingOnKillFocus(pNewWnd);
  CBitmapWnd::OnKillFocus(pNewWnd);
}

void CPosBitmapWnd::EndTrackingOnKillFocus(CWnd*) {
  m_hCursor = m_hCursorArrow;
  if (m_bLineDrag) {
    m_trackingTip.Hide();
    // The mask has to be built before the flags are cleared, as it tells the parent which lines
    // need their final image. Losing the focus thus ends a drag much as releasing the button does,
    // and the parent is not left with the interim image.
    const int mask = (m_LineCursor[0].bDragging ? 1 : 0) | (m_LineCursor[1].bDragging ? 2 : 0);
    PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, mask);
    m_LineCursor[0].bDragging = m_LineCursor[1].bDragging = 0;
    InvalidateLineCursors(3, TRUE);
    m_bLineDrag = 0;
    if (GetCapture() == this) ReleaseCapture();
  }
  if (m_bRotating) {
    m_bRotating = 0;
    m_ptRotationRef = CPoint(0, 0);
    PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, 0);
    if (GetCapture() == this) ReleaseCapture();
  }
}

// ---- mouse ----

int CPosBitmapWnd::GetXYZMouseMode() const {
  if (!m_pDoc || !m_bEnablePopups) return 0;
  // Layout tab 0 uses the mode as it is, tab 3 lets only mode 1 through, and other tabs always
  // give 0. In this class mode 1 makes the left button a contrast drag, 2 widens the line hit test
  // to the whole window, and 3 makes the left button a depth drag. Without a document or with
  // popups off the result is 0, plain selection.
  const int iMode = m_pDoc->m_xyzImageData.GetLayoutMode();
  switch (m_pDoc->GetCurrentLayoutTab()) {
    case 0: return iMode;
    case 3: return iMode == 1 ? 1 : 0;
    default: return 0;
  }
}

// The order of the tests decides what a press does: mouse mode, Ctrl+Alt jump, object, line, zoom
// region frame, then rotation. Objects come before lines, so an object lying under a line can
// still be picked.
void CPosBitmapWnd::LButtonDownSelect(UINT nFlags, CPoint point) {
  const int iMouseMode = GetXYZMouseMode();
  if (iMouseMode == 1 || iMouseMode == 3) {
    m_ptLastMouse = point;
    return;
  }
  const BOOL bAlt = IsAltDown();
  if (bAlt && (nFlags & MK_CONTROL)) {
    if (m_pDoc) m_pDoc->SelectObject(nullptr);
    m_pEditObject = nullptr;
    SetLinePosClient(1, point.x, TRUE, TRUE);
    SetLinePosClient(2, point.y, TRUE, TRUE);
    PostLinePosition(2);
    PostLinePosition(1);
    // No drag follows the jump, so no button-up would ask for the final image; it is requested
    // here for both lines.
    PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, 3);
    return;
  }
  m_pEditObject = nullptr;
  m_ptPress = point;
  if (HitTestObjects(point)) {
    CBitmapWnd::LButtonDownSelect(nFlags, point);
    return;
  }
  if (m_pDoc) m_pDoc->SelectObject(nullptr);
  const int mask = HitTestLineCursors(point);
  if (mask) {
    m_LineCursor[0].bDragging = (mask & 1) ? 1 : 0;
    m_LineCursor[1].bDragging = (mask & 2) ? 1 : 0;
    m_hCursor = mask == 3 ? m_hCursorSizeAll : (mask == 1 ? m_hCursorSizeWE : m_hCursorSizeNS);
    m_bLineDrag = 1;
    // Counted as moved from the start: the line jumps to the pressed point straight away and the
    // button-up will request a final image, even for a click without movement.
    m_bMoved = 1;
    // Lowered for the length of the drag; LButtonUpSelect raises it again.
    m_slicePlane.bHighResolution = FALSE;
    if (GetWidget()) {
      Invalidate(TRUE);
      UpdateWindow();
      SetCapture();
    }
    DragLineCursorsTo(point);
    return;
  }
  if (!m_bRotationEnabled || m_bLineDrag || bAlt) return;
  m_bRegionDrag = HitTestRegionFrame(point);
  if (m_bRegionDrag) {
    m_hCursor = m_hCursor520;
    if (GetWidget()) SetCapture();
    return;
  }
  if (!GetImageRect().PtInRect(point)) return;
  const CPoint centre = ImageCentre();
  const CPoint v(point.x - centre.x, point.y - centre.y);
  if (v.x == 0 || v.y == 0) return;
  m_hCursor = m_hCursor140;
  // The reference is the vector from the image centre to the pointer. m_bMoved stays 0 until the
  // pointer passes the rotation threshold, so a plain click turns nothing.
  m_ptRotationRef = v;
  m_bRotating = 1;
  m_bMoved = 0;
  if (GetWidget()) SetCapture();
}

void CPosBitmapWnd::LButtonDownSnapshot(UINT nFlags, CPoint point) {
  const BOOL bAlt = IsAltDown();
  if (bAlt && (nFlags & MK_CONTROL)) {
    LButtonDownSelect(nFlags, point);
    return;
  }
  m_pEditObject = nullptr;
  m_ptPress = point;
  const int mask = HitTestLineCursors(point);
  if (!mask) {
    CBitmapWnd::LButtonDownSnapshot(nFlags, point);
    return;
  }
  m_LineCursor[0].bDragging = (mask & 1) ? 1 : 0;
  m_LineCursor[1].bDragging = (mask & 2) ? 1 : 0;
  m_hCursor = mask == 3 ? m_hCursorSizeAll : (mask == 1 ? m_hCursorSizeWE : m_hCursorSizeNS);
  m_bLineDrag = 1;
  // Unlike in LButtonDownSelect, a press alone leaves the line where it is: MouseMoveSelect first
  // has to see another point. A click without movement therefore moves no line and asks for no
  // final image on release.
  m_bMoved = 0;
  InvalidateLineCursors(mask, TRUE);
  if (GetWidget()) SetCapture();
}

void CPosBitmapWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  // MouseMoveZRKD calls back into this method only while m_bRegionDrag is not set, so the two
  // cannot call each other endlessly.
  if (m_bRegionDrag) {
    MouseMoveZRKD(nFlags, point);
    return;
  }
  const bool bLeft = (nFlags & MK_LBUTTON) != 0;
  const int iMouseMode = bLeft ? GetXYZMouseMode() : 0;
  if (iMouseMode == 3) {
    m_hCursor = m_hCursor518;
    // Moving up gives a positive depth: from y 200 to y 190 with a step of 2 posts 20. The last
    // point is renewed on each move, so every message holds only the latest change.
    const float d = static_cast<float>((m_ptLastMouse.y - point.y) * m_iStep);
    if (std::fabs(d) >= 1e-6f) PostToParent(WMU_UPDATE_VX_DEPTH, m_nID, FloatBits(d));
    m_ptLastMouse = point;
    return;
  }
  // Window/level drags (right button outside CARVE, left button in contrast mode) are the image
  // window's.
  const int tool = m_pDoc ? m_pDoc->GetToolMode() : 1;
  if ((nFlags & MK_RBUTTON) && tool != 12) {
    CBitmapWnd::MouseMoveSelect(nFlags, point);
    return;
  }
  if (iMouseMode == 1) {
    MouseMoveContrast(nFlags, point, TRUE);
    return;
  }
  if (!m_bRotating || !bLeft) {
    // Over an object (none pending) the move cursor and the object's tooltip.
    const bool bLineDragged = m_LineCursor[0].bDragging || m_LineCursor[1].bDragging;
    C3DObjectBase* pHover = nullptr;
    if (!bLineDragged && !(m_pDoc && m_pDoc->GetPendingObject())) pHover = HitTestObjects(point);
    if (pHover) {
      m_hCursor = m_hCursor520;
      ShowObjectTooltip(TRUE, point, pHover);
    } else if (!bLineDragged) {
      const int mask = HitTestLineCursors(point);
      if (mask == 3)
        m_hCursor = m_hCursorSizeAll;
      else if (mask == 1)
        m_hCursor = m_hCursorSizeWE;
      else if (mask == 2)
        m_hCursor = m_hCursorSizeNS;
      else if (HitTestRegionFrame(point))
        m_hCursor = m_hCursor520;
      else
        m_hCursor = GetToolCursor();
      if (!mask) m_trackingTip.Hide();
    } else {
      m_hCursor = m_LineCursor[0].bDragging ? (m_LineCursor[1].bDragging ? m_hCursorSizeAll : m_hCursorSizeWE)
                                            : m_hCursorSizeNS;
    }
    if (!m_bLineDrag || !bLeft) {
      const BOOL bAlt = IsAltDown();
      if (bAlt && bLeft && !(nFlags & MK_CONTROL) && !(m_pDoc && m_pDoc->GetPendingObject())) {
        const CPoint screen = ClientToScreenPoint(point);
        // The screen point is packed as two 16-bit halves. Masking x keeps a negative value, as on
        // a monitor left of the primary one, out of the upper half: -5 becomes 0xFFFB. The
        // receiver has to read the halves as signed.
        PostToParent(WMU_DODRAGNDROP, m_nID, static_cast<LPARAM>((screen.x & 0xFFFF) | ((screen.y & 0xFFFF) << 16)));
        return;
      }
      CBitmapWnd::MouseMoveSelect(nFlags, point);
      return;
    }
    // After a snapshot press m_bMoved is still 0: the first move to another point only sets it,
    // and the line follows from the next move on.
    if (m_bMoved)
      DragLineCursorsTo(point);
    else if (!(point == m_ptPress))
      m_bMoved = 1;
    return;
  }
  // Rotation drag with the left button.
  m_hCursor = m_hCursor140;
  const CPoint centre = ImageCentre();
  if (!m_bMoved) {
    // Reaching the threshold on one axis is enough: with a threshold of 5, a move by (3, 4) is
    // ignored and one by (5, 0) starts the rotation.
    if (std::abs(point.x - m_ptPress.x) < m_iRotationThreshold && std::abs(point.y - m_ptPress.y) < m_iRotationThreshold)
      return;
    m_ptPress = point;
    // The reference is taken again here so that the slice does not jump by the angle covered while
    // the threshold was being crossed.
    m_ptRotationRef = CPoint(point.x - centre.x, point.y - centre.y);
    m_bMoved = 1;
    return;
  }
  const CPoint v(point.x - centre.x, point.y - centre.y);
  // At the centre itself the vector has no direction, and its zero length would be a divisor
  // below.
  if (v.x == 0 && v.y == 0) return;
  const CPoint r = m_ptRotationRef;
  const double cosine = (static_cast<double>(r.x) * v.x + static_cast<double>(r.y) * v.y) /
                        (std::hypot(r.x, r.y) * std::hypot(v.x, v.y));
  if (!(cosine >= -1.0 && cosine <= 1.0)) return;  // the arc cosine is undefined
  float angle = static_cast<float>(std::acos(cosine));
  // The arc cosine has no sign, so the cross product supplies it. From r = (100, 0) to v = (0,
  // 100) the angle is 90 degrees and the product is -10000, so it stays positive; as client y
  // grows downwards, positive means clockwise on the screen.
  if (static_cast<double>(r.y) * v.x - static_cast<double>(r.x) * v.y > 0) angle = -angle;
  // The reference is kept here, so very small turns add up until they are large enough to post.
  // After a post it moves on, and each message therefore holds the turn since the previous one.
  if (std::fabs(angle) < 1e-6f) return;
  PostToParent(WMU_ROTATE_SLICE, m_nID, FloatBits(angle));
  m_ptRotationRef = v;
}

void CPosBitmapWnd::LButtonUpSelect(UINT nFlags, CPoint point) {
  const int iMouseMode = GetXYZMouseMode();
  if (iMouseMode == 3) {
    PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, 0);
    m_hCursor = GetToolCursor();
  } else if (iMouseMode == 1 && m_bContrastDrag) {
    // A Contrast-mode drag ends as the right button's window/level drag does: the interaction
    // ends and the chain's views show their final images.
    RButtonUpContrast(nFlags, point);
    m_hCursor = GetToolCursor();
  } else if (m_bLineDrag) {
    m_trackingTip.Hide();
    m_slicePlane.bHighResolution = TRUE;
    if (m_bMoved) {
      // Read before the flags are cleared below; afterwards the mask would be 0 and the parent
      // could not tell which lines had moved.
      const int mask = (m_LineCursor[0].bDragging ? 1 : 0) | (m_LineCursor[1].bDragging ? 2 : 0);
      PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, mask);
    }
    m_LineCursor[0].bDragging = m_LineCursor[1].bDragging = 0;
    m_bLineDrag = 0;
    if (GetWidget()) {
      Invalidate(TRUE);
      UpdateWindow();
    }
    m_hCursor = GetToolCursor();
  } else if (m_bRotating) {
    m_bRotating = 0;
    m_ptRotationRef = CPoint(0, 0);
    if (m_bMoved) PostToParent(WMU_RENDER_FINAL_IMAGE, m_nID, 0);
    m_hCursor = GetToolCursor();
  }
  if (GetCapture() == this) ReleaseCapture();
  // Shared by all the branches above, so that the next press starts without a last point or a
  // moved flag from this one.
  m_ptLastMouse = CPoint(-1, -1);
  m_bMoved = 0;
  CBitmapWnd::LButtonUpSelect(nFlags, point);
}

void CPosBitmapWnd::LButtonUpSnapshot(UINT nFlags, CPoint point) {
  if (m_bLineDrag)
    LButtonUpSelect(nFlags, point);
  else
    CBitmapWnd::LButtonUpSnapshot(nFlags, point);
}

BOOL CPosBitmapWnd::HitTestRegionFrame(CPoint point) {
  return HitTestZoomRegionFrame(C2DVectorD(m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos), point);
}

void CPosBitmapWnd::MouseMoveZRKD(UINT nFlags, CPoint point) {
  if (!m_bRegionDrag) {
    if (!m_bRotating && !m_bLineDrag && HitTestRegionFrame(point))
      m_hCursor = m_hCursor520;
    else
      MouseMoveSelect(nFlags, point);
    return;
  }
  if (!m_pDoc) return;
  m_hCursor = m_hCursor520;
  DragZoomRegionFrame(C2DVectorD(m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos), point, m_trackingTip);
}

void CPosBitmapWnd::MouseMoveNerve(UINT nFlags, CPoint point) {
  // Without the right-button flag, MouseMoveSelect cannot take its window/level branch, so a
  // rotation goes on with both buttons down.
  nFlags &= ~MK_RBUTTON;
  if (m_bRotating || m_bDragging)
    MouseMoveSelect(nFlags, point);
  else
    CBitmapWnd::MouseMoveNerve(nFlags, point);
}

void CPosBitmapWnd::MouseMoveCarve(UINT nFlags, CPoint point) {
  if (!(nFlags & MK_RBUTTON)) {
    CBitmapWnd::MouseMoveCarve(nFlags, point);
    return;
  }
  if (!m_trackingTip.strText.empty() && !(point == m_ptLastMouse)) m_trackingTip.Hide();
  if (GetWidget()) Invalidate(TRUE);
  // The document's sculpt trigger, which the settings pane edits.
  const int iSculptKeyBind = m_pDoc ? m_pDoc->m_iCarveTrigger : m_iSculptKeyBind;
  // With Shift held, or with trigger 0, both lines follow the brush. The positions are sent and
  // not posted, so the parent has handled them before the window is painted below, and no unread
  // count is needed.
  if ((nFlags & MK_SHIFT) || iSculptKeyBind == 0) {
    SetLinePosClient(1, point.x, TRUE, TRUE);
    SetLinePosClient(2, point.y, TRUE, TRUE);
    const WPARAM id = static_cast<WPARAM>(m_nID) << 16;
    SendToParent(WMU_UPDATE_VX_POS, id + 2, 0);
    SendToParent(WMU_UPDATE_VX_POS, id + 1, 0);
  }
  // The repaint takes the previous brush circle away; the brush is drawn anew at the point.
  if (GetWidget()) UpdateWindow();
  m_ptLastMouse = point;
  if (m_pDoc) DrawBrushCircle(point, m_pDoc->m_dmmCarveDiameter / 2);
  m_hCursor = m_hCursorCarve;
}

void CPosBitmapWnd::RButtonUpCarve(UINT nFlags, CPoint point) {
  CBitmapWnd::RButtonUpCarve(nFlags, point);
  const WPARAM id = static_cast<WPARAM>(m_nID) << 16;
  // Once the carve ends, both positions are reported again with the 0x100 codes that
  // MoveLineCursors also uses, in place of the plain 2 and 1 sent during the stroke.
  SendToParent(WMU_UPDATE_VX_POS, id + 0x102, 0);
  SendToParent(WMU_UPDATE_VX_POS, id + 0x101, 0);
}

BOOL CPosBitmapWnd::MouseWheelSelect(UINT, short zDelta, CPoint) {
  m_hCursor = m_hCursor518;
  // One wheel notch is 120, so a step of 2 gives 2.0 per notch. Dividing by 120.0 keeps the
  // fractions of finer wheels: a delta of 60 gives 1.0.
  const float d = static_cast<float>(m_iStep * (zDelta / 120.0));
  if (std::fabs(d) >= 1e-6f) PostToParent(WMU_UPDATE_VX_DEPTH, m_nID, FloatBits(d));
  return TRUE;
}

// ---- drawing ----

BOOL CPosBitmapWnd::IsToolDrawingLines() const {
  // Without a document the tool counts as mode 1, so the lines are drawn.
  const int mode = m_pDoc ? m_pDoc->GetToolMode() : 1;
  return mode == 1 || mode == 8 || mode == 9 || mode == 12 || mode == 16 || mode == 17 || mode == 18;
}

void CPosBitmapWnd::DrawLines(CDC* pDC, const CRect& r, CPoint c, BOOL bLine0, BOOL bLine1) {
  // Ticks take 5 percent of the longer side but at least 26: 800 by 600 gives 40, while 400 by 300
  // would give 20 and is raised to 26.
  const int t = std::max(26, static_cast<int>(0.05 * std::max(r.Width(), r.Height())));
  for (int i = 0; i < 2; ++i) {
    const structLineCursor& line = m_LineCursor[i];
    if (!(line.uStyle & 0x2) || (i == 0 ? !bLine0 : !bLine1)) continue;
    pDC->SetPen(0, 0, line.crColor);
    // During a line drag the ticks give way to full lines.
    const bool ticks = (line.uStyle & 0x4) && !m_bLineDrag;
    if (i == 0) {
      if (ticks) {
        pDC->MoveTo(c.x, r.top), pDC->LineTo(c.x, r.top + t);
        pDC->MoveTo(c.x, r.bottom - t), pDC->LineTo(c.x, r.bottom);
      } else {
        pDC->MoveTo(c.x, r.top), pDC->LineTo(c.x, r.bottom);
      }
    } else {
      if (ticks) {
        pDC->MoveTo(r.left, c.y), pDC->LineTo(r.left + t, c.y);
        pDC->MoveTo(r.right - t, c.y), pDC->LineTo(r.right, c.y);
      } else {
        pDC->MoveTo(r.left, c.y), pDC->LineTo(r.right, c.y);
      }
    }
  }
}

void CPosBitmapWnd::DrawBackground(CDC* pDC, const RECT& rect) {
  CBitmapWnd::DrawBackground(pDC, rect);
  CDCDrawState state(*pDC);
  PrepareDC(pDC);
  // The rectangle and the cursor point are both converted to logical units, as DrawLines takes
  // them together. The rectangle is normalised because the mapping can flip an axis.
  CRect r(rect);
  pDC->DPtoLP(&r);
  r.NormalizeRect();
  CPoint c = GetCursorClientPoint();
  pDC->DPtoLP(&c);
  if (IsToolDrawingLines()) DrawLines(pDC, r, c, TRUE, TRUE);
  if (IsRegionDrawnWithBackground() && IsZoomRegionShown())
    DrawZoomRegionFrame(pDC, C2DVectorD(m_LineCursor[0].dmmPos, m_LineCursor[1].dmmPos));
  // Series bands lie outside the tool test above, so they show in tool modes that hide the lines
  // too.
  for (int i = 0; i < 2; ++i)
    if (m_LineCursor[i].series.IsValid())
      DrawLineSeries(pDC, m_LineCursor[i].series, m_LineCursor[i].dmmPos, i == 0, m_LineCursor[i].crColor);
}

std::vector<CPosBitmapWnd::SeriesBand> CPosBitmapWnd::ComputeLineSeries(const CSeriesData& series, double dmmPos,
                                                                        BOOL bVertical, const CRect& r) const {
  const double e = (bVertical ? m_slicePlane.fWidthVx : m_slicePlane.fHeightVx) * m_slicePlane.fMMPerVoxel;
  // The range is fitted on a copy, so the line's own series keeps its values however small the
  // image is.
  CSeriesData fitted(series);
  double c = dmmPos;
  fitted.FitRange(c, e, m_bExtendDicomRange);
  std::vector<double> positions;
  fitted.GetPositions(positions, c);
  const C2DVectorD scale = GetPixelsPerMM();
  const double ppm = bVertical ? scale.x : scale.y;
  // Half the slice thickness in pixels: 2 mm at 5 pixels per mm gives 5. A vertical slice at 10 mm
  // then has q = 50 and, on an unreversed plane, a band from 45 to 56, which is 11 pixels with q
  // in the middle. The extra pixel also keeps the band visible when b rounds to 0.
  const int b = static_cast<int>(model::RoundHalfAway(fitted.m_dThickness * ppm * 0.5));
  std::vector<SeriesBand> bands;
  for (double p : positions) {
    SeriesBand band;
    band.q = static_cast<int>(model::RoundHalfAway(p * ppm));
    if (bVertical) {
      band.band = CRect(band.q - b, r.top, band.q + b, r.bottom);
      if (m_slicePlane.bReverseHorizontal)
        band.band.left -= 1;
      else
        band.band.right += 1;
    } else {
      band.band = CRect(r.left, band.q - b, r.right, band.q + b);
      if (m_slicePlane.bReverseVertical)
        band.band.top += 1;
      else
        band.band.bottom -= 1;
    }
    bands.push_back(band);
  }
  return bands;
}

void CPosBitmapWnd::DrawLineSeries(CDC* pDC, const CSeriesData& series, double dmmPos, BOOL bVertical, COLORREF crColor) {
  CRect client;
  // Without a widget the target image's own size stands in for the client area.
  if (GetWidget())
    GetClientRect(&client);
  else
    client = CRect(0, 0, pDC->GetImage()->width(), pDC->GetImage()->height());
  CRect logical = client;
  pDC->DPtoLP(&logical);
  logical.NormalizeRect();
  const std::vector<SeriesBand> bands = ComputeLineSeries(series, dmmPos, bVertical, logical);
  QPainter painter(pDC->GetImage());
  const QColor fill(GetRValue(crColor), GetGValue(crColor), GetBValue(crColor), 64);
  QPen pen(QColor(GetRValue(crColor), GetGValue(crColor), GetBValue(crColor), 150));
  pen.setStyle(Qt::DashDotLine);
  pen.setWidth(1);
  // The filled union along the band axis, in device units: later bands fill only what is new.
  std::vector<std::pair<int, int>> filled;
  for (const SeriesBand& item : bands) {
    CRect device = item.band;
    device.NormalizeRect();
    // The painter works on the image in device units, so the logical band is converted first and
    // normalised again in case an axis was flipped.
    pDC->LPtoDP(&device);
    device.NormalizeRect();
    int a = bVertical ? device.left : device.top, z = bVertical ? device.right : device.bottom;
    for (const auto& [fa, fz] : filled) {
      // The fill is translucent, so painting an overlap twice would darken it. With 10 to 20
      // filled, a band from 15 to 30 is cut to 20 to 30 and one from 5 to 12 to 5 to 10; a band
      // from 12 to 18 shrinks to nothing and is skipped.
      if (fa <= a && fz > a) a = std::min(fz, z);
      if (fa < z && fz >= z) z = std::max(fa, a);
    }
    if (z > a) {
      if (bVertical)
        painter.fillRect(QRect(a, device.top, z - a, device.Height()), fill);
      else
        painter.fillRect(QRect(device.left, a, device.Width(), z - a), fill);
      filled.emplace_back(a, z);
    }
    // The centre line is drawn for each slice, even when its band was already covered.
    CPoint from = bVertical ? CPoint(item.q, logical.top) : CPoint(logical.left, item.q);
    CPoint to = bVertical ? CPoint(item.q, logical.bottom) : CPoint(logical.right, item.q);
    pDC->LPtoDP(&from);
    pDC->LPtoDP(&to);
    painter.setPen(pen);
    painter.drawLine(from.x, from.y, to.x, to.y);
  }
}
