/*
 * Runs the viewer's main view: three slice windows and a position window in a two-by-two grid
 * whose arrangement follows the document's X and Z inversion. The initial update creates the
 * windows, moves the document's pictures into them and sets the position ranges. Afterwards the
 * windows report cursor moves, points and clicks by registered messages, and the view brings the
 * other windows, the document and the main window into step. m_windows caches each child's client
 * rectangle, which must be stored again after a resize because layout and scaling read it. The
 * view also owns the Length 3D lines in m_lines.
 */
#include "packageviewer/windows/PellarView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "foundation/TempFolder.h"
#include "packageviewer/model/BitmapFiles.h"
#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/model/Line3D.h"
#include "packageviewer/model/SliceBitmap.h"
#include "packageviewer/windows/ExportFilesDialog.h"
#include "packageviewer/windows/MainFrame.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/PositionWnd.h"
#include "packageviewer/windows/RulerWnd.h"
#include "packageviewer/windows/SplashScreenEx.h"
#include "packageviewer/windows/WaitCursor.h"
#include "platform/error/WinError.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/MessageMap.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/panels/controls/OleDataFileSource.h"

namespace pellar {

IMPLEMENT_DYNCREATE(CPellarView, CScrollView)

namespace {

const plat::ui::NeutralTexts kPellarViewTexts{
    {CPellarView::IDP_NO_SLICES, L"Error %1:\n\nFailed to load images from the .PAK file.\n\nProgram will terminate."},
    {CPellarView::IDP_NO_WRITE_ACCESS,
     L"You do not have access to write to this folder.\nPlease check the folder permissions before proceding."},
    {CPellarView::IDP_NO_SPACE, L"There is not enough space in the selected folder to complete the operation."}};


// The slice windows come first, so loops up to 3 leave the position window out. The numbers index
// m_windows and the tables below and also travel in messages as window numbers.
enum : int { kZ = 0, kY = 1, kX = 2, kPosition = 3 };
// Rulers of a slice window.
enum : int { kRight = 0, kTop = 1, kLeft = 2, kBottom = 3 };

// COLORREF keeps red in the lowest byte: 0x0000FF is red for Z, 0xFF0000 blue for Y and 0x00FF00
// green for X.
constexpr COLORREF kFrames[3] = {0x0000FF, 0xFF0000, 0x00FF00};
// Cursor line 1 (vertical) and 2 (horizontal) of each slice window: the colour of the window whose
// slice it marks.
constexpr COLORREF kLineColours[3][2] = {{0x00FF00, 0xFF0000}, {0x00FF00, 0x0000FF}, {0xFF0000, 0x0000FF}};
// Position-window kind of each slice window's position.
constexpr int kKinds[3] = {2, 3, 4};
// Entry of m_adPosition (X, Y, Z) of each slice window.
constexpr int kPositionEntry[3] = {2, 1, 0};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }


// The slice picture of a bitmap.
QImage ImageOf(const CSliceBitmap& bitmap) {
  // Goes through an encoded BMP file in memory, so that Qt's reader deals with row order, padding
  // and palette at each bit depth. Data it cannot decode gives a null image.
  const std::string file = EncodeBitmapFile(bitmap);
  return QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP");
}

// A slice window's point in the volume's X, Y and Z.
void MapPoint(int window, const POSITION_RECORD& p, double* x, double* y, double* z) {
  // The depth is the coordinate along the window's own slice axis. A point in the X window at
  // horizontal 5, vertical 30 and depth 12 becomes x = 12, y = 5, z = 30. Other window numbers
  // fall into the X case, so callers check the number.
  switch (window) {
    case kZ: *x = p.dHorizontalMm, *y = p.dVerticalMm, *z = p.dDepthMm; break;
    case kY: *x = p.dHorizontalMm, *y = p.dDepthMm, *z = p.dVerticalMm; break;
    default: *x = p.dDepthMm, *y = p.dHorizontalMm, *z = p.dVerticalMm; break;
  }
}

// Frees a posted position record when it goes out of scope.
struct RecordGuard {
  // Create it before the first return of a handler, so that refused messages free their record
  // too. Get needs a non-null pointer, and a copied guard would free the record twice.
  LPARAM lParam;
  ~RecordGuard() { FreePositionRecord(reinterpret_cast<void*>(lParam)); }
  const POSITION_RECORD& Get() const { return *reinterpret_cast<const POSITION_RECORD*>(lParam); }
};

}  // namespace

CPellarView::CPellarView() = default;

// The lines are plain owning pointers and are deleted here. The windows go in the reverse order of
// their creation, the position window first.
CPellarView::~CPellarView() {
  for (CLine* p : m_lines) delete p;
  m_lines.clear();
  for (int i = 3; i >= 0; --i) m_windows[i].pWnd.reset();
}

// Null while the view has no document or one of another class, which is why the handlers check the
// result.
CPellarDoc* CPellarView::GetDocument() const { return dynamic_cast<CPellarDoc*>(CView::GetDocument()); }

CWnd* CPellarView::GetMainWindow() const {
  // During start-up the application learns its main window only after this view's initial update.
  return GetWidget() ? CWnd::FromWidget(GetWidget()->window()) : nullptr;
}

// Null both for a number outside 0 to 3 and for a window not created yet; messages can arrive
// during start-up, so callers must expect it.
CBitmapWnd* CPellarView::GetSliceWindow(int index) const {
  return index >= 0 && index < 4 ? m_windows[index].pWnd.get() : nullptr;
}

// The cast holds because InitialUpdate puts a CPositionWnd, and nothing else, into this slot.
CPositionWnd* CPellarView::GetPositionWindow() const {
  return static_cast<CPositionWnd*>(m_windows[kPosition].pWnd.get());
}

BOOL CPellarView::XInverted() const {
  const CPellarDoc* pDoc = GetDocument();
  return pDoc && pDoc->m_info.m_bXInvert ? TRUE : FALSE;
}

BOOL CPellarView::ZInverted() const {
  const CPellarDoc* pDoc = GetDocument();
  return pDoc && pDoc->m_info.m_bZInvert ? TRUE : FALSE;
}

// Cells count row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right. With X inverted
// alone the table row is 2 and cell 0 holds the position window. Each row names each window once,
// which ComposeThreeViewBitmap relies on when it searches for a cell.
int CPellarView::WindowAtCell(BOOL bXInvert, BOOL bZInvert, int cell) {
  static const int cells[4][4] = {{kZ, kPosition, kY, kX}, {kY, kX, kZ, kPosition}, {kPosition, kZ, kX, kY},
                                  {kX, kY, kPosition, kZ}};
  return cells[LayoutPicture(bXInvert, bZInvert)][cell & 3];
}

// 0 for no inversion, 1 for Z, 2 for X, 3 for both. The same number selects the table row in
// WindowAtCell and the picture of the position window, so the order in both places must agree.
int CPellarView::LayoutPicture(BOOL bXInvert, BOOL bZInvert) { return (bXInvert ? 2 : 0) + (bZInvert ? 1 : 0); }

// Does nothing when the view itself is the top-level window, as the message would otherwise come
// back to the view.
void CPellarView::PostToMain(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* pMain = GetMainWindow(); pMain && pMain != this) pMain->PostMessage(message, wParam, lParam);
}

void CPellarView::PostToPosition(WPARAM wParam, LPARAM kind) {
  if (CBitmapWnd* pPos = GetSliceWindow(kPosition)) pPos->PostMessage(WMU_UPDATE_DATA_MSG, wParam, kind);
}

// Refreshes the cached rectangle from the real window. Code after a resize that reads
// m_windows[index].rc without this call computes with the old size.
void CPellarView::StoreRect(int index) {
  if (CBitmapWnd* pWnd = GetSliceWindow(index)) pWnd->GetClientRect(&m_windows[index].rc);
}

void CPellarView::UpdateWindowNow(int index) {
  if (CBitmapWnd* pWnd = GetSliceWindow(index)) pWnd->UpdateWindow();
}

// ---- initial update ----

void CPellarView::OnInitialUpdate() {
  const WaitCursor wait;
  CScrollView::OnInitialUpdate();
  CPellarDoc* pDoc = GetDocument();
  if (!pDoc || !pDoc->m_bDataSetLoaded) {
    // The application reports the failed load.
    if (pDoc) pDoc->CloseSplashScreen();
    return;
  }
  InitialUpdate();
}

// Ends a failed start-up. The flag makes OnEraseBkgnd leave the view unpainted from then on; an
// empty text ends the program without a message box.
void CPellarView::Fail(const std::wstring& text) {
  m_bInitFailed = TRUE;
  if (CPellarDoc* pDoc = GetDocument()) pDoc->CloseSplashScreen();
  if (!text.empty()) AfxMessageBox(text, MB_ICONERROR);
  // The program ends: the main window closes once start-up is over.
  CWnd* pMain = GetMainWindow();
  // Queued, so the close runs once the event loop is back in control and not in the middle of the
  // view's creation. With the widget as context, the call is dropped if the widget is gone by
  // then.
  if (pMain && pMain != this && pMain->GetWidget())
    QMetaObject::invokeMethod(pMain->GetWidget(), [pMain] { pMain->OnClose(); }, Qt::QueuedConnection);
}

void CPellarView::InitialUpdate() {
  CPellarDoc* pDoc = GetDocument();
  // The windows are built uninverted; the stored orientation is applied at the end.
  const bool bXInvert = pDoc->m_info.m_bXInvert, bZInvert = pDoc->m_info.m_bZInvert;
  // While the flags are false, XInverted and ZInverted answer no and everything below is built in
  // the normal layout. The saved values come back through the invert commands at the end, which
  // toggle from false.
  pDoc->m_info.m_bXInvert = pDoc->m_info.m_bZInvert = false;
  const auto* pApp = dynamic_cast<const CPellarApp*>(AfxGetApp());
  const std::wstring folder = (pApp ? pApp->m_strDataFolder : std::wstring()) + L"\\";

  RECT client{};
  GetClientRect(&client);
  // The slot is filled after Create has succeeded, so a window that failed never shows up in
  // m_windows and is destroyed on return.
  auto create = [&](int index, std::unique_ptr<CBitmapWnd> pWnd, const RECT& rc) {
    if (!pWnd->Create(this, rc, static_cast<UINT>(index))) return false;
    m_windows[index].pWnd = std::move(pWnd);
    return true;
  };
  const RECT zRect{kMargin, kMargin, kMargin + Width(client), kMargin + Height(client)};
  if (!create(kZ, std::make_unique<CBitmapWnd>(kZ, m_nTextSize), zRect)) {
    Fail(plat::GetSystemErrorMessage(plat::GetLastError()));
    return;
  }
  const int w = Width(client), h = Height(client);
  const RECT yRect{zRect.left + 18, zRect.top + h + 36, zRect.left + 18 + w, zRect.top + 2 * h + 36};
  const RECT xRect{zRect.left + w + 36, zRect.top + h + 36, zRect.left + 2 * w + 36, zRect.top + 2 * h + 36};
  if (!create(kY, std::make_unique<CBitmapWnd>(kY, m_nTextSize), yRect) ||
      !create(kX, std::make_unique<CBitmapWnd>(kX, m_nTextSize), xRect)) {
    Fail(plat::GetSystemErrorMessage(plat::GetLastError()));
    return;
  }
  for (int i = 0; i < 3; ++i) GetSliceWindow(i)->m_crFrame = kFrames[i];

  // The number goes into the message: -1 stands for no document or no splash screen, -5 for an
  // axis without pictures.
  const int result = UpdateSliceViews();
  if (result < 0) {
    std::wstring message;
    AfxFormatString1(message, IDP_NO_SLICES, plat::FormatText(L"%d", result).c_str());
    Fail(message);
    return;
  }
  const int nZ = GetSliceWindow(kZ)->GetSliceCount(), nY = GetSliceWindow(kY)->GetSliceCount(),
            nX = GetSliceWindow(kX)->GetSliceCount();
  // The slice count of one axis is the picture size along it in the other windows. With 200 X, 180
  // Y and 150 Z slices, the Z picture is 200 × 180 voxels, the Y picture 200 × 150 and the X
  // picture 180 × 150.
  const int across[3] = {nX, nX, nY}, down[3] = {nY, nZ, nZ};
  for (int i = 0; i < 3; ++i) {
    CBitmapWnd* pWnd = GetSliceWindow(i);
    pWnd->m_nWidthVx = across[i];
    pWnd->m_nHeightVx = down[i];
    pWnd->m_bMirrorLeftRight = i != kZ;
    pWnd->SetCursorLineColor(CURSOR_LINE_VERT, kLineColours[i][0]);
    pWnd->SetCursorLineColor(CURSOR_LINE_HORZ, kLineColours[i][1]);
    StoreRect(i);
  }

  // The position window, a square of the Z window's height beside it.
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  const int zw = Width(m_windows[kZ].rc), zh = Height(m_windows[kZ].rc);
  const RECT pRect{zRect.left + zw + 36, zRect.top, zRect.left + 2 * zw + 36, zRect.top + zh};
  if (!create(kPosition, std::make_unique<CPositionWnd>(kPosition), pRect)) {
    Fail(plat::GetSystemErrorMessage(plat::GetLastError()));
    return;
  }
  CPositionWnd* pPos = GetPositionWindow();
  // Ordered by LayoutPicture's number, not by resource number: entry 1 is Z inverted and entry 2
  // is X inverted.
  const UINT pictures[4] = {IDB_POSITION_NORMAL, IDB_POSITION_Z_INVERTED, IDB_POSITION_X_INVERTED,
                            IDB_POSITION_BOTH_INVERTED};
  pPos->SetSliceCount(4);
  for (int i = 0; i < 4; ++i)
    pPos->SetSlice(i, LoadBitmapResource(pictures[i]), plat::FormatText(L"%u", pictures[i]));
  pPos->SetCurrentSlice(0);
  pPos->SetWindowSize(zh, zh);
  StoreRect(kPosition);
  pPos->SetCursorLineState(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, 2);
  pPos->LoadInfo(*pDoc);
  // A missing, negative or not-a-number interval falls back to 1 mm, so the scale handed to the
  // windows stays above zero.
  const double pitch = pDoc->m_info.m_dSliceInterval > 0 ? pDoc->m_info.m_dSliceInterval : 1.0;
  pPos->m_dMmPerVoxel = pitch;
  pPos->SetImageSize(GetSliceWindow(kX)->m_nImageWidth, pZ->m_nImageHeight);
  pPos->LayoutTexts(zh, zh);

  for (int i = 0; i < 3; ++i) {
    CBitmapWnd* pWnd = GetSliceWindow(i);
    const RECT& rc = m_windows[i].rc;
    // Starts in the middle: a window 300 wide gets its vertical line at 150, and of 151 slices
    // number 75 is shown.
    pWnd->SetCursorLinePos(CURSOR_LINE_VERT, Width(rc) / 2);
    pWnd->SetCursorLinePos(CURSOR_LINE_HORZ, Height(rc) / 2);
    pWnd->SetCurrentSlice(pWnd->GetSliceCount() / 2);
    pWnd->SetCursorLineState(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, 0);
    pWnd->m_dMmPerVoxel = pPos->m_dMmPerVoxel;
  }
  // Zero millimetres for the X, Y and Z positions; the kinds are those in kKinds.
  for (int kind : {4, 3, 2}) PostToPosition(0, kind);
  // From here on OnSize may fit the windows to the client area; before this point their pictures
  // and aspects are incomplete.
  m_bInitialised = TRUE;
  SetScrollSizes(MM_TEXT, SIZE{10, 10});
  if (auto* pFrame = dynamic_cast<CMainFrame*>(GetMainWindow())) pFrame->FillInformationGrid();
  // Posted, so the main window is resized after this update has finished.
  PostMessage(WM_COMMAND, ID_FIT_MAIN_WINDOW, 0);

  UpdateRulerLabels();
  pDoc->CloseSplashScreen();
  PostMessage(WMU_KILL_FOCUS_MSG, 0, 0);
  // The reachable positions come from the edges of the windows: X from the Y window's width, Y
  // from the X window's width, Z from the X window's height. Millimetres grow upwards, so the
  // bottom edge gives the lower Z limit; swapped limits would make SetPositions refuse the values
  // between them.
  const RECT& yr = m_windows[kY].rc;
  const RECT& xr = m_windows[kX].rc;
  double lo = 0, hi = 0;
  GetSliceWindow(kY)->PixelToMm(yr.left, &lo, 1);
  GetSliceWindow(kY)->PixelToMm(yr.right, &hi, 1);
  pDoc->SetPositionRange(0, lo, hi);
  GetSliceWindow(kX)->PixelToMm(xr.left, &lo, 1);
  GetSliceWindow(kX)->PixelToMm(xr.right, &hi, 1);
  pDoc->SetPositionRange(1, lo, hi);
  GetSliceWindow(kX)->PixelToMm(xr.bottom, &lo, 2);
  GetSliceWindow(kX)->PixelToMm(xr.top, &hi, 2);
  pDoc->SetPositionRange(2, lo, hi);

  // The title: the data folder's last name after the program's.
  std::wstring name = folder;
  // Turns either kind of slash into a backslash and strips the trailing ones: a folder
  // "data/case7" has become "data/case7\" above and ends up as "case7".
  for (wchar_t& c : name)
    if (c == L'/') c = L'\\';
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  // Without a backslash the search returns npos, and npos + 1 wraps to 0, so the whole name is
  // kept.
  name = name.substr(name.find_last_of(L'\\') + 1);
  if (CWnd* pMain = GetMainWindow(); pMain && pMain != this)
    pMain->SetWindowText(pMain->GetWindowText() + L" - " + name);

  // Sent, not posted: the slices are flipped and the flags true again when this method returns.
  if (bXInvert) SendMessage(WM_COMMAND, ID_X_INVERT, 0);
  if (bZInvert) SendMessage(WM_COMMAND, ID_Z_INVERT, 0);
}

// ---- filling ----

int CPellarView::UpdateSliceViews() {
  // Works once per load, because filling a window empties its map: another call would find the
  // maps empty and return -5. The three maps are checked together before the first is touched, so
  // a missing axis leaves the others unfilled.
  CPellarDoc* pDoc = GetDocument();
  if (!pDoc || !pDoc->m_pSplash) return -1;
  if (pDoc->m_mapSliceX.empty() || pDoc->m_mapSliceY.empty() || pDoc->m_mapSliceZ.empty()) return -5;
  FillSliceWindow(pDoc->m_mapSliceX, *GetSliceWindow(kX), L"Updating X Slice View...");
  FillSliceWindow(pDoc->m_mapSliceY, *GetSliceWindow(kY), L"Updating Y Slice View...");
  FillSliceWindow(pDoc->m_mapSliceZ, *GetSliceWindow(kZ), L"Updating Z Slice View...");
  return 0;
}

// Moves one axis from the document into its window: fills gaps, sets the count, converts each
// bitmap and leaves the map empty. The padding must come first, since the count and the middle
// slice are taken from the padded map.
void CPellarView::FillSliceWindow(CPellarDoc::SliceMap& map, CBitmapWnd& wnd, const std::wstring& text) {
  PadSliceMap(map);
  const int n = static_cast<int>(map.size()), m = n / 2;
  wnd.SetSliceCount(n);
  if (const CPellarDoc* pDoc = GetDocument(); pDoc && pDoc->m_pSplash) pDoc->m_pSplash->SetText(text);
  int i = 0;
  for (auto& [name, pBitmap] : map) {
    // The map's first half goes upwards from the middle, the rest downwards below it. With five
    // entries, m is 2 and the targets are 2, 3, 4, 1, 0; names whose "+" numbers sort before the
    // "-" ones thus run from the lowest to the highest position.
    wnd.SetSlice(i < n - m ? m + i : m - 1 - (i - (n - m)), ImageOf(*pBitmap), name);
    // Frees the bitmap as soon as its picture exists, so the volume is not held twice. The null
    // pointers left behind disappear with the clear below.
    pBitmap.reset();
    ++i;
  }
  wnd.InitSize(0);
  map.clear();
}

// Completes the half that sorts last with blank pictures, so that slice 0 lies in the middle. With
// abc+000, abc+001, abc+002 and abc-001, n is 4 and k is 1; one picture is missing (4 - 1 - 2 = 1)
// and abc-002 is added.
void CPellarView::PadSliceMap(CPellarDoc::SliceMap& map) {
  if (map.empty()) return;
  const int n = static_cast<int>(map.size());
  const std::wstring& largest = map.rbegin()->first;
  const std::wstring digits = largest.size() > 3 ? largest.substr(3, 4) : std::wstring();
  const int k = std::abs(static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10)));
  // A largest number above half the count is left alone: padding would overwrite pictures.
  if (k >= n / 2) return;
  // The fourth character, the sign in such names, belongs to the prefix, so new names sort right
  // behind the largest one.
  const std::wstring prefix = largest.substr(0, 4);
  const int missing = std::abs(n - 1 - 2 * k);
  const CSliceBitmap& first = *map.begin()->second;
  const int width = first.Width(), height = first.Height(), bits = first.BitsPerPixel();
  for (int number = k + 1; number <= k + missing; ++number) {
    auto pBlank = std::make_unique<CSliceBitmap>();
    pBlank->Create(width, height, bits);
    if (pBlank->IsEmpty()) continue;
    map[plat::FormatText(L"%ls%03d.BMP", prefix.c_str(), number)] = std::move(pBlank);
  }
}

// ---- sizes and layout ----

void CPellarView::OnSize(UINT nType, int cx, int cy) {
  if (cx <= 0 || cy <= 0) return;
  CScrollView::OnSize(nType, cx, cy);
  // The position window is created last; until it exists there is no complete set to lay out.
  if (!GetSliceWindow(kPosition)) return;
  if ((m_wScaleMode & kScaleFit) && m_bInitialised) {
    const CBitmapWnd* pZ = GetSliceWindow(kZ);
    const CBitmapWnd* pY = GetSliceWindow(kY);
    const double aZ = pZ->m_dAspect, aY = pY->m_dAspect;
    // Two columns need n + n × aZ plus 54 for three gaps of 18, as the X window is as wide as the
    // Z window is high. With cx = 1054, aZ = 1 and aY = 0.5, n starts at 500; a height of 654 then
    // brings it down to 400, since 400 × 1.5 + 54 = 654.
    int n = static_cast<int>((cx - 54) / (aZ + 1));
    while (n > 1 && static_cast<int>(n * (aZ + aY) + 54) > cy) --n;
    ResizeWindows(std::max(n, 1));
  } else if ((m_wScaleMode & kScaleOneToOne) && !(m_wScaleMode & kScaleApplied)) {
    // The original size is set once and remembered in kScaleApplied; later size events just
    // rearrange the windows.
    ResizeWindows(GetSliceWindow(kZ)->m_nImageWidth);
    m_wScaleMode |= kScaleApplied;
  } else if (m_wScaleMode & kScaleOneToOne) {
    ArrangeWindows();
  }
}

// The Z window's width decides the rest: Y shares that width, and X and the position window take
// Z's height as theirs. Each rectangle is stored right after its resize because the next step
// reads it.
void CPellarView::ResizeWindows(int zWidth) {
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  pZ->SetWindowSize(zWidth, -1);
  StoreRect(kZ);
  const int zw = Width(m_windows[kZ].rc), zh = Height(m_windows[kZ].rc);
  GetSliceWindow(kY)->SetWindowSize(zw, -1);
  StoreRect(kY);
  GetSliceWindow(kX)->SetWindowSize(zh, -1);
  StoreRect(kX);
  GetSliceWindow(kPosition)->SetWindowSize(zh, zh);
  StoreRect(kPosition);
  // The common tail.
  const int yw = Width(m_windows[kY].rc), xw = Width(m_windows[kX].rc), yh = Height(m_windows[kY].rc);
  for (CLine* pLine : m_lines) {
    // The arguments are the pixel extents of the volume's X, Y and Z axes. The regions are rebuilt
    // afterwards because they depend on these sizes.
    pLine->SetDisplaySize(yw, xw, yh);
    RebuildLineRegions(*pLine);
  }
  CPellarDoc* pDoc = GetDocument();
  // The zoom is a percentage: a window 300 wide showing a picture 400 wide gives 75, posted as
  // 750000. A picture without width gives 0 instead of a division by zero.
  const double zoom = pZ->m_nImageWidth > 0 ? zw * 100.0 / pZ->m_nImageWidth : 0.0;
  if (pDoc) pDoc->m_dZoom = zoom;
  PostToPosition(MmToMessageValue(zoom), CPositionWnd::kKindZoom);
  PostToMain(WMU_UPDATE_PROPERTIES, reinterpret_cast<WPARAM>(pDoc), 100);
  SyncCursorLines();
  ArrangeWindows();
}

void CPellarView::ArrangeWindows() {
  if (!GetSliceWindow(kPosition)) return;
  const BOOL bX = XInverted(), bZ = ZInverted();
  RECT client{};
  GetClientRect(&client);
  const CPoint scroll = GetScrollPosition();
  // Child windows are placed in client coordinates, so the scroll offset is subtracted; otherwise
  // a relayout would jump back to the unscrolled place.
  const int L = client.left - scroll.x, T = client.top - scroll.y;
  const int tl = WindowAtCell(bX, bZ, 0);
  // The second column and row start where the top left window ends. That suffices because the
  // windows in one column share their width and those in one row their height.
  const int col2 = L + 36 + Width(m_windows[tl].rc), row2 = T + 36 + Height(m_windows[tl].rc);
  const POINT origins[4] = {{L + kMargin, T + kMargin}, {col2, T + kMargin}, {L + kMargin, row2}, {col2, row2}};
  GetSliceWindow(kPosition)->SetCurrentSlice(LayoutPicture(bX, bZ));

  const int contentW = Width(m_windows[kX].rc) + Width(m_windows[kZ].rc) + 54;
  const int contentH = Height(m_windows[kX].rc) + Height(m_windows[kZ].rc) + 54;
  int halfW = contentW / 2, halfH = contentH / 2;
  if (m_wScaleMode & kScaleOneToOne) {
    if (!(m_wScaleMode & kScaleApplied)) SetScrollSizes(MM_TEXT, SIZE{contentW, contentH});
    // Content larger than the client area counts as the client area, so the shift is 0 and its
    // left edge stays within reach of scrolling. For a client 800 wide, content of 600 moves right
    // by 100 and content of 1200 by 0.
    halfW = std::min<int>(Width(client), contentW) / 2;
    halfH = std::min<int>(Height(client), contentH) / 2;
  }
  const int dx = Width(client) / 2 - halfW, dy = Height(client) / 2 - halfH;
  for (int cell = 0; cell < 4; ++cell) {
    const int index = WindowAtCell(bX, bZ, cell);
    CBitmapWnd* pWnd = GetSliceWindow(index);
    // A reference to the cached rectangle: its size is read for the new place and then overwritten
    // by the window's own values.
    RECT& rc = m_windows[index].rc;
    const RECT placed{origins[cell].x + dx, origins[cell].y + dy, origins[cell].x + dx + Width(rc),
                      origins[cell].y + dy + Height(rc)};
    if (pWnd->GetWidget()) pWnd->GetWidget()->move(placed.left, placed.top);
    pWnd->GetClientRect(&rc);
    // The rulers lie outside the slice window and have to be moved along with it; the position
    // window is left out.
    if (index != kPosition) pWnd->PlaceRulers(placed.left, placed.top, placed.right, placed.bottom);
    pWnd->UpdateWindow();
  }
  Invalidate(TRUE);
}

void CPellarView::UpdateRulerLabels() {
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  CBitmapWnd* pY = GetSliceWindow(kY);
  CBitmapWnd* pX = GetSliceWindow(kX);
  if (!pZ || !pY || !pX) return;
  // Example for the normal layout: with both facing rulers enabled, the bottom ruler of Z gets 6 +
  // 8 = 14 and the top ruler of Y 10 + 4 = 14. If one is disabled, its neighbour across the gap
  // keeps the base value.
  const UINT base[4] = {5, 10, 9, 6};  // right, top, left, bottom
  // Z above Y (Z not inverted) or Y above Z; Y left of X (X not inverted) or X left of Y. A ruler
  // facing a neighbour across a gap adds 4 (top, left) or 8 (bottom, right) while the neighbour's
  // facing ruler is enabled.
  CBitmapWnd* upper = ZInverted() ? pY : pZ;
  CBitmapWnd* lower = ZInverted() ? pZ : pY;
  CBitmapWnd* leftWnd = XInverted() ? pX : pY;
  CBitmapWnd* rightWnd = XInverted() ? pY : pX;
  struct Facing {
    CBitmapWnd* pWnd;
    int ruler;
    CBitmapWnd* pNeighbour;
    int neighbourRuler;
  };
  const Facing facing[] = {{upper, kBottom, lower, kTop},
                           {lower, kTop, upper, kBottom},
                           {leftWnd, kRight, rightWnd, kLeft},
                           {rightWnd, kLeft, leftWnd, kRight}};
  const std::pair<CBitmapWnd*, int> labelled[] = {{pZ, kTop}, {pZ, kBottom}, {pY, kTop},  {pY, kBottom},
                                                  {pY, kLeft}, {pY, kRight},  {pX, kLeft}, {pX, kRight}};
  for (const auto& [pWnd, ruler] : labelled) {
    UINT code = base[ruler];
    for (const Facing& f : facing)
      if (f.pWnd == pWnd && f.ruler == ruler && f.pNeighbour->IsRulerEnabled(f.neighbourRuler))
        code += (ruler == kTop || ruler == kLeft) ? 4 : 8;
    pWnd->SetRulerStyle(ruler, code);
  }
  // Shown again after the styles are set, so visible rulers take up the new codes.
  if (m_bShowRulers)
    for (CBitmapWnd* p : {pZ, pY, pX}) p->ShowRulers(TRUE);
}

void CPellarView::OnFitMainWindow() {
  CWnd* pMain = GetMainWindow();
  const CBitmapWnd* pZ = GetSliceWindow(kZ);
  const CBitmapWnd* pX = GetSliceWindow(kX);
  if (!pMain || pMain == this || !pMain->GetWidget() || !pZ || !pX) return;
  QWidget* pFrame = pMain->GetWidget();
  // Updates are off while the frame is shown for the first time, as its final size is not known
  // yet and the measurements below need a shown window.
  pFrame->setUpdatesEnabled(false);
  pMain->ShowWindow(SW_SHOW);
  pMain->UpdateWindow();
  pFrame->setUpdatesEnabled(true);
  RECT frame{}, client{};
  pMain->GetWindowRect(&frame);
  GetClientRect(&client);
  // Frame minus client is what title bar, menus and panes take. A frame 900 high with a client of
  // 700 and pictures of 400 and 300 needs 200 + 700 + 54 = 954.
  const int height = Height(frame) - Height(client) + pZ->m_nImageHeight + pX->m_nImageHeight + 54;
  const int width = Width(frame) - Width(client) + pZ->m_nImageWidth + pX->m_nImageWidth + 54;
  const QScreen* pScreen = pFrame->screen();
  const QSize screen = pScreen ? pScreen->size() : QSize(0, 0);
  // A window fitted to small slices would leave the docked panes too low for the histogram's
  // form: it keeps the screen then.
  const auto* pMainFrame = dynamic_cast<const CMainFrame*>(pMain);
  const int panes = pMainFrame ? pMainFrame->GetPanesNeededHeight() : 0;
  if (height <= screen.height() && width <= screen.width() && panes <= height) {
    // The state is cleared before the resize, because a maximised window would not take the new
    // size. The frame's own minimum size still wins over the computed one.
    pFrame->setWindowState(Qt::WindowNoState);
    pFrame->resize(std::max(width, pFrame->minimumWidth()), std::max(height, pFrame->minimumHeight()));
    pFrame->show();
  } else {
    // The screen's work area is also the normal size, for displays without a window manager.
    if (pScreen) pFrame->setGeometry(pScreen->availableGeometry());
    pMain->ShowWindow(SW_SHOWMAXIMIZED);
  }
}

// ---- drawing ----

void CPellarView::OnDraw(CDC*) {}

BOOL CPellarView::OnEraseBkgnd(CDC* pDC) {
  // After a failed start the area stays as it is until the main window closes; TRUE reports it as
  // erased.
  if (m_bInitFailed) return TRUE;
  RECT client{};
  GetClientRect(&client);
  // The workspace colour around the child windows, which paint themselves.
  for (const WINDOW_SLOT& slot : m_windows) {
    if (!slot.pWnd || !slot.pWnd->GetWidget()) continue;
    const QRect g = slot.pWnd->GetWidget()->geometry();
    // Built from width and height, because QRect's right() and bottom() lie one pixel short of the
    // edge that a RECT needs.
    pDC->ExcludeClipRect(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  }
  const QColor colour = GetXtremeColor(COLOR_APPWORKSPACE);
  pDC->FillSolidRect(client, RGB(colour.red(), colour.green(), colour.blue()));
  // Lifts the clipping again, so that later drawing with this DC reaches the whole area.
  pDC->SelectClipRgn(nullptr);
  return TRUE;
}

// ---- document updates ----

void CPellarView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CPellarDoc* pDoc = GetDocument();
  if (!pDoc || !GetSliceWindow(kPosition)) return;
  if (lHint == CPellarDoc::kHintPositions) {
    // Sent, so a drawing in progress has ended before the lines and slices move beneath it.
    if (m_nOpMode & OPMODE_DRAWING) SendMessage(WMU_CHANGE_OPMODE_MSG, 3, OPMODE_SELECT);
    CPositionWnd* pPos = GetPositionWindow();
    pPos->UpdateData(CPositionWnd::kKindX, pDoc->m_adPosition[0]);
    pPos->UpdateData(CPositionWnd::kKindY, pDoc->m_adPosition[1]);
    pPos->UpdateData(CPositionWnd::kKindZ, pDoc->m_adPosition[2]);
    CBitmapWnd* pZ = GetSliceWindow(kZ);
    CBitmapWnd* pY = GetSliceWindow(kY);
    CBitmapWnd* pX = GetSliceWindow(kX);
    pX->SetPositionMm(pDoc->m_adPosition[0]);
    pY->SetPositionMm(pDoc->m_adPosition[1]);
    pZ->SetPositionMm(pDoc->m_adPosition[2]);
    // One pixel value serves two windows where they share an extent: Y and Z have the same width,
    // X and Y the same height. The volume's Y axis runs across the X window but down the Z window
    // and so needs two conversions.
    const int p = pY->MmToPixel(pDoc->m_adPosition[0], 1);
    const int q = pY->MmToPixel(pDoc->m_adPosition[2], 2);
    const int r = pX->MmToPixel(pDoc->m_adPosition[1], 1);
    const int s = pZ->MmToPixel(pDoc->m_adPosition[1], 2);
    pY->SetCursorLinePos(CURSOR_LINE_VERT, p);
    pZ->SetCursorLinePos(CURSOR_LINE_VERT, p);
    pY->SetCursorLinePos(CURSOR_LINE_HORZ, q);
    pX->SetCursorLinePos(CURSOR_LINE_HORZ, q);
    pX->SetCursorLinePos(CURSOR_LINE_VERT, r);
    pZ->SetCursorLinePos(CURSOR_LINE_HORZ, s);
    for (int i : {kPosition, kX, kY, kZ}) UpdateWindowNow(i);
  } else if (lHint == CPellarDoc::kHintImageProcessing) {
    for (int i : {kX, kY, kZ})
      if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->RefreshSlice();
  }
}

// ---- keeping the windows in step ----

void CPellarView::MoveLine(int window, int line, int pixel) {
  CBitmapWnd* pWnd = GetSliceWindow(window);
  pWnd->SetCursorLinePos(line, pixel);
  pWnd->UpdateWindow();
}

// A moved line is passed to the window that shows the same axis: the vertical line of Z marks X
// and goes to the vertical line of Y. The third window, whose slice the line marks, is noted for
// the 3D lines. The pixel values are read as unsigned 16-bit words, so negative ones cannot be
// sent.
LRESULT CPellarView::OnMoveCursorLine(WPARAM wParam, LPARAM lParam) {
  if (!GetSliceWindow(kPosition)) return 1;
  const int source = static_cast<int>((wParam >> 16) & 0xFFFF);
  const int bits = static_cast<int>(wParam & 0xFFFF);
  const int x = static_cast<int>(lParam & 0xFFFF), y = static_cast<int>((lParam >> 16) & 0xFFFF);
  const int hZ = Height(m_windows[kZ].rc);
  // The Y axis runs down the Z window and across the X window. With no inversion or with both, the
  // directions are opposite and the pixel is mirrored: 100 of a height of 400 becomes 300. With
  // one inversion they agree and it is passed unchanged.
  const bool bSame = (XInverted() != FALSE) == (ZInverted() != FALSE);
  std::vector<int> remembered;
  switch (source) {
    case kZ:
      if (bits & 1) {
        MoveLine(kY, CURSOR_LINE_VERT, x);
        remembered.push_back(kX);
      }
      if (bits & 2) {
        MoveLine(kX, CURSOR_LINE_VERT, bSame ? hZ - y : y);
        remembered.push_back(kY);
      }
      UpdateWindowNow(kZ);
      break;
    case kY:
      if (bits & 1) {
        MoveLine(kZ, CURSOR_LINE_VERT, x);
        remembered.push_back(kX);
      }
      if (bits & 2) {
        MoveLine(kX, CURSOR_LINE_HORZ, y);
        remembered.push_back(kZ);
      }
      UpdateWindowNow(kY);
      break;
    case kX:
      if (bits & 1) {
        MoveLine(kZ, CURSOR_LINE_HORZ, bSame ? hZ - x : x);
        remembered.push_back(kY);
      }
      if (bits & 2) {
        MoveLine(kY, CURSOR_LINE_HORZ, y);
        remembered.push_back(kZ);
      }
      UpdateWindowNow(kX);
      break;
    default:
      return 1;
  }
  for (int window : remembered) {
    CBitmapWnd* pWnd = GetSliceWindow(window);
    const auto invalidate = [pWnd](const RECT&, BOOL bErase) { pWnd->Invalidate(bErase); };
    for (CLine* pLine : m_lines) {
      // Invalidated before and after the change, so both the old and the new place of the marker
      // are repainted.
      pLine->InvalidateMarker(window, invalidate, TRUE);
      pLine->SetSlicePosition(window, pWnd->m_dPositionMm);
      pLine->InvalidateMarker(window, invalidate, TRUE);
    }
  }
  return 1;
}

// A cursor line in one window sets the position of the window whose slices it steps through. With
// lParam 0x10001, the vertical line of Y, and wParam 125000, the X window and m_adPosition[0]
// become 12.5 mm. Other source numbers change no position and just refresh the displays.
LRESULT CPellarView::OnUpdateMmPos(WPARAM wParam, LPARAM lParam) {
  CPellarDoc* pDoc = GetDocument();
  const int source = static_cast<int>((lParam >> 16) & 0xFFFF);
  const bool bVertical = (lParam & 1) != 0;
  if (source >= 0 && source < 3 && GetSliceWindow(kPosition)) {
    static const int targets[3][2] = {{kY, kX}, {kZ, kX}, {kZ, kY}};  // horizontal line, vertical line
    const int target = targets[source][bVertical ? 1 : 0];
    const double mm = MessageValueToMm(wParam);
    GetSliceWindow(target)->SetPositionMm(mm);
    PostToPosition(wParam, kKinds[target]);
    if (pDoc) pDoc->m_adPosition[kPositionEntry[target]] = mm;
    for (int i = 0; i < 3; ++i)
      if (i != source) UpdateWindowNow(i);
  }
  UpdateWindowNow(kPosition);
  PostToMain(WMU_UPDATE_PROPERTIES, reinterpret_cast<WPARAM>(pDoc), 101);
  return 1;
}

// Derives the cursor lines from the slices now shown, for use after a resize or a jump. Pixels are
// computed in one window and scaled to the width or height of the window that draws the line.
void CPellarView::SyncCursorLines() {
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  CBitmapWnd* pY = GetSliceWindow(kY);
  CBitmapWnd* pX = GetSliceWindow(kX);
  if (!pZ || !pY || !pX) return;
  const int wZ = Width(m_windows[kZ].rc), hZ = Height(m_windows[kZ].rc);
  const int wY = Width(m_windows[kY].rc), hY = Height(m_windows[kY].rc);
  const int wX = Width(m_windows[kX].rc);
  (void)wZ;
  // These sizes are the divisors below; a window without extent would divide by zero.
  if (wX <= 0 || wY <= 0 || hZ <= 0) return;
  // Multiplied before the integer division to keep precision: pixel 150 in a Y window 300 wide is
  // 100 in an X window 200 wide.
  const int b = pY->SliceToPixel(pY->m_nCurrentSlice, 1) * wX / wY;
  // X inversion mirrors the X window, so there pixel 60 of 200 becomes 140.
  const int c = XInverted() ? wX - b : b;
  const int d = pZ->SliceToPixel(pZ->m_nCurrentSlice, 2) * hY / hZ;
  // Z pixels are counted from the other end here: with hY = 150 and d = 37 the line lies at 113.
  const int e = hY - d;
  const int g = pX->SliceToPixel(pX->m_nCurrentSlice, 1) * wY / wX;
  const LPARAM first = (static_cast<LPARAM>(e & 0xFFFF) << 16) | (c & 0xFFFF);
  const LPARAM second = (static_cast<LPARAM>(e & 0xFFFF) << 16) | (g & 0xFFFF);
  // The view handles the message on behalf of the X window and moves the lines of the others; the
  // X window gets the same message for its own lines. The second pair does this for the Y window.
  // 0x20003 is source 2 with both line bits.
  SendMessage(WMU_MOVE_CURSOR_LINE_MSG, 0x20003, first);
  pX->SendMessage(WMU_MOVE_CURSOR_LINE_MSG, 0x20003, first);
  SendMessage(WMU_MOVE_CURSOR_LINE_MSG, 0x10003, second);
  pY->SendMessage(WMU_MOVE_CURSOR_LINE_MSG, 0x10003, second);
}

void CPellarView::JumpToAnnotation(int step) {
  CBitmapWnd* pActive = m_nActiveWindow >= 0 && m_nActiveWindow < 3 ? GetSliceWindow(m_nActiveWindow) : nullptr;
  if (!pActive) return;
  int found = -1;
  // Starts beside the current slice, so an annotation on the slice itself does not hold the jump
  // back. The search stops at either end without wrapping round.
  for (int i = pActive->m_nCurrentSlice + step; i >= 0 && i < pActive->GetSliceCount(); i += step)
    if (pActive->GetAnnotationCount(i) > 0) {
      found = i;
      break;
    }
  if (found < 0) return;
  pActive->SetCurrentSlice(found);
  // The new slice has to be set first, because the line positions are computed from
  // m_nCurrentSlice.
  SyncCursorLines();
  CPellarDoc* pDoc = GetDocument();
  CBitmapWnd* pY = GetSliceWindow(kY);
  const int wX = Width(m_windows[kX].rc), wY = Width(m_windows[kY].rc), hY = Height(m_windows[kY].rc);
  const int hZ = Height(m_windows[kZ].rc);
  const int b = pY->SliceToPixel(pY->m_nCurrentSlice, 1) * wX / wY;
  const int c = XInverted() ? wX - b : b;
  const int e = hY - GetSliceWindow(kZ)->SliceToPixel(GetSliceWindow(kZ)->m_nCurrentSlice, 2) * hY / hZ;
  const int g = GetSliceWindow(kX)->SliceToPixel(GetSliceWindow(kX)->m_nCurrentSlice, 1) * wY / wX;
  double mm[3] = {0, 0, 0};
  pY->PixelToMm(g, &mm[0], 1);
  pY->PixelToMm(c, &mm[1], 1);
  pY->PixelToMm(e, &mm[2], 2);
  if (pDoc)
    for (int i = 0; i < 3; ++i) pDoc->m_adPosition[i] = mm[i];
  // The window shown at the jump takes the position its slice now stands for.
  pActive->m_dPositionMm = mm[kPositionEntry[m_nActiveWindow]];
  PostToMain(WMU_UPDATE_PROPERTIES, reinterpret_cast<WPARAM>(pDoc), 101);
  PostToPosition(MmToMessageValue(pActive->m_dPositionMm), kKinds[m_nActiveWindow]);
}

void CPellarView::OnNextAnnotation() { JumpToAnnotation(1); }
void CPellarView::OnPreviousAnnotation() { JumpToAnnotation(-1); }

// ---- Length 3D lines ----

void CPellarView::InvalidateLine(const CLine& line, BOOL bErase) {
  for (int i = 0; i < 3; ++i) {
    CBitmapWnd* pWnd = GetSliceWindow(i);
    if (!pWnd) continue;
    // The callback ignores the rectangle it receives and repaints the whole slice window.
    line.Invalidate(i, [pWnd](const RECT&, BOOL b) { pWnd->Invalidate(b); }, bErase);
  }
}

// Call it after a line's points, display size or window sizes have changed. Each window lends its
// own DC for the computation, so windows without a widget are passed over.
void CPellarView::RebuildLineRegions(CLine& line) {
  for (int i = 0; i < 3; ++i) {
    CBitmapWnd* pWnd = GetSliceWindow(i);
    if (!pWnd || !pWnd->GetWidget()) continue;
    CClientDC dc(pWnd);
    line.UpdateRegion(i, &dc);
    pWnd->Invalidate(TRUE);
  }
}

// The line is invalidated while it still exists and knows its place. m_nSelectedLine is not
// adjusted here: the callers clear it, as the indexes behind the deleted line move down by one.
void CPellarView::DeleteLine(int index) {
  if (index < 0 || index >= static_cast<int>(m_lines.size())) return;
  CLine* pLine = m_lines[static_cast<std::size_t>(index)];
  InvalidateLine(*pLine, TRUE);
  delete pLine;
  m_lines.erase(m_lines.begin() + index);
}

// Checks the index against the list at each call and gives null for -1 or an index past the end.
CLine* CPellarView::SelectedLine() const {
  return m_nSelectedLine >= 0 && m_nSelectedLine < static_cast<int>(m_lines.size())
             ? m_lines[static_cast<std::size_t>(m_nSelectedLine)]
             : nullptr;
}

void CPellarView::ClearSelection() {
  if (CLine* pLine = SelectedLine(); pLine && pLine->m_bSelected) {
    pLine->m_bSelected = FALSE;
    InvalidateLine(*pLine, TRUE);
  }
  m_nSelectedLine = -1;
}

// Covers the slice windows' annotations and the view's 3D lines alike. Hiding also deselects the
// lines, while m_nSelectedLine keeps its index.
void CPellarView::ShowAllAnnotations(BOOL bShow) {
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->ShowAnnotations(-1, bShow, TRUE, TRUE);
  for (CLine* pLine : m_lines) {
    pLine->m_bVisible = bShow;
    if (!bShow) pLine->m_bSelected = FALSE;
  }
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->Invalidate(TRUE);
}

// Switches the tool for the view and the slice windows together. With wParam 3, a request for the
// mode already on means selection, which lets a tool button work as a toggle.
LRESULT CPellarView::OnChangeOpMode(WPARAM wParam, LPARAM lParam) {
  int mode = static_cast<int>(lParam);
  if (wParam == 3 && (mode & m_nOpMode)) mode = OPMODE_SELECT;
  const int old = m_nOpMode;
  m_nOpMode = mode;
  if (old & OPMODE_LENGTH3D) {
    // Leaving Length 3D with a single point set discards that line; a finished one stays in the
    // list. Entering the mode hides the other annotations, and leaving it shows them again.
    if (CLine* pLine = SelectedLine(); pLine && pLine->GetPointCount() < 2) DeleteLine(m_nSelectedLine);
    m_nSelectedLine = -1;
    ShowAllAnnotations(TRUE);
  }
  if (mode & OPMODE_LENGTH3D) ShowAllAnnotations(FALSE);
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->SetOpMode(mode);
  ClearSelection();
  return 1;
}

// The first point creates a line and selects it; the second finds it through the selection and
// completes it. The line starts with the current inversion, window sizes and text size, which
// later changes pass on to existing lines separately.
LRESULT CPellarView::OnAddPoint(WPARAM wParam, LPARAM lParam) {
  const RecordGuard record{lParam};
  const int window = static_cast<int>(wParam);
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  CBitmapWnd* pY = GetSliceWindow(kY);
  if (!pZ || !pY) return 1;
  if (m_nSelectedLine < 0) {
    auto* pLine = new CLine(pZ->GetWidthMm(), pZ->GetHeightMm(), pY->GetHeightMm(), m_nTextSize);
    pLine->SetOrientation(XInverted(), ZInverted());
    pLine->SetDisplaySize(Width(m_windows[kZ].rc), Height(m_windows[kZ].rc), Height(m_windows[kY].rc));
    m_lines.push_back(pLine);
    m_nSelectedLine = static_cast<int>(m_lines.size()) - 1;
  }
  CLine* pLine = SelectedLine();
  if (!pLine || window < 0 || window > 2) return 1;
  double x = 0, y = 0, z = 0;
  MapPoint(window, record.Get(), &x, &y, &z);
  if (pLine->AddPoint(x, y, z) < 0) return 1;
  if (pLine->GetPointCount() == 2) {
    for (int i = 0; i < 3; ++i) pLine->SetSlicePosition(i, GetSliceWindow(i)->m_dPositionMm);
    // Posted, so the mode changes after this handler has finished with the line. The line then has
    // two points and survives the change, which also ends its selection.
    PostMessage(WMU_CHANGE_OPMODE_MSG, 3, OPMODE_SELECT);
  }
  RebuildLineRegions(*pLine);
  return 1;
}

// Moves the selected line, so a hit test has to come first. Without a selection, or with a part
// number of 4 or more, the record is freed and nothing moves.
LRESULT CPellarView::OnMovePoint(WPARAM wParam, LPARAM lParam) {
  const RecordGuard record{lParam};
  const int window = static_cast<int>((wParam >> 16) & 0xFFFF), part = static_cast<int>(wParam & 0xFFFF);
  CLine* pLine = SelectedLine();
  if (window < 0 || window > 2 || !pLine || part >= 4) return 1;
  // Marks the old place for repainting before the points change; RebuildLineRegions covers the new
  // one.
  InvalidateLine(*pLine, FALSE);
  double x = 0, y = 0, z = 0;
  MapPoint(window, record.Get(), &x, &y, &z);
  pLine->MovePoint(window, part, x, y, z);
  RebuildLineRegions(*pLine);
  // Painted at once, so the line follows the pointer during a drag instead of waiting for idle
  // time.
  for (int i = 0; i < 3; ++i) UpdateWindowNow(i);
  return 1;
}

// lParam points into the sender's memory, so the message must be sent. The answer is a point's
// index, 2 for the label, 3 for the line itself or -1; the line that was hit becomes the selected
// one.
LRESULT CPellarView::OnHitTest(WPARAM wParam, LPARAM lParam) {
  const int window = static_cast<int>(wParam);
  if (window < 0 || window > 2 || !lParam) return -1;
  const POINT point = *reinterpret_cast<const POINT*>(lParam);
  CLine* pOld = SelectedLine();
  m_nSelectedLine = -1;
  int result = -1, hit = -1;
  // Runs from the last line to the first, because OnDrawLines paints the last one on top. Within a
  // line the label wins over a point and a point over the stroke; lines with fewer than two points
  // are skipped.
  for (int i = static_cast<int>(m_lines.size()) - 1; i >= 0 && result < 0; --i) {
    const CLine& line = *m_lines[static_cast<std::size_t>(i)];
    if (line.GetPointCount() < 2) continue;
    if (line.HitTestLabel(window, point.x, point.y))
      result = 2;
    else if (const int p = line.HitTestPoint(window, point.x, point.y); p >= 0)
      result = p;
    else if (line.HitTestLine(window, point.x, point.y))
      result = 3;
    if (result >= 0) hit = i;
  }
  m_nSelectedLine = hit;
  CLine* pNew = SelectedLine();
  // Repaints just when the selection has changed, so repeated hits on the same line cause no
  // flicker.
  if (pOld != pNew) {
    if (pOld) {
      pOld->m_bSelected = FALSE;
      InvalidateLine(*pOld, TRUE);
    }
    if (pNew) {
      pNew->m_bSelected = TRUE;
      InvalidateLine(*pNew, TRUE);
    }
  }
  return result;
}

LRESULT CPellarView::OnDeleteLine(WPARAM wParam, LPARAM lParam) {
  const int window = static_cast<int>(wParam);
  if (window < 0 || window > 2 || !lParam) return -1;
  const POINT point = *reinterpret_cast<const POINT*>(lParam);
  // Cleared first, because deleting a line shifts the indexes and the old selection could then
  // point to another line.
  ClearSelection();
  for (int i = static_cast<int>(m_lines.size()) - 1; i >= 0; --i) {
    const CLine& line = *m_lines[static_cast<std::size_t>(i)];
    if (line.HitTestLabel(window, point.x, point.y) || line.HitTestLine(window, point.x, point.y)) {
      DeleteLine(i);
      // Ends after one line: the reference above is no longer valid once the line is deleted.
      return 1;
    }
  }
  return 0;
}

// Called while a slice window paints, with its CDC in lParam. The lines are drawn in list order
// and learn from the sign of the display slope whether the grey scale is inverted.
LRESULT CPellarView::OnDrawLines(WPARAM wParam, LPARAM lParam) {
  const int window = static_cast<int>(wParam);
  auto* pDC = reinterpret_cast<CDC*>(lParam);
  if (window < 0 || window > 2 || !pDC) return 1;
  const BOOL bInvert = OnGetInverted(0, 0) != 0 ? TRUE : FALSE;
  for (CLine* pLine : m_lines) pLine->Draw(window, pDC, bInvert);
  return 1;
}

// Passes the selection state in lParam to the slice windows except the sender; a wParam outside 0
// to 2 reaches all three.
LRESULT CPellarView::OnSelectLines(WPARAM wParam, LPARAM lParam) {
  const int source = static_cast<int>(wParam);
  for (int i = 0; i < 3; ++i) {
    if (i == source) continue;
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->SelectAnnotations(static_cast<BOOL>(lParam), TRUE, TRUE);
  }
  return 1;
}

// Works in selection mode alone. A selected 3D line goes first; without one, the slice windows
// delete their own selected annotations.
void CPellarView::OnDeleteKey() {
  if ((m_nOpMode & 0xFF) != OPMODE_SELECT) return;
  CLine* pLine = SelectedLine();
  if (!pLine) {
    for (int i = 0; i < 3; ++i)
      if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->DeleteSelected();
  } else if (pLine->GetPointCount() == 2) {
    // Lifts a limit on the pointer's movement before the line disappears, so the pointer cannot
    // stay confined for a line that is gone.
    ClipCursor(nullptr);
    DeleteLine(m_nSelectedLine);
  }
  m_nSelectedLine = -1;
}

// A selected 3D line is deselected first, and the key must be pressed again to cancel an operation
// in the slice windows. During Length 3D the mode change does the work and drops an unfinished
// line.
void CPellarView::OnEscapeKey() {
  const int tool = m_nOpMode & 0xFF;
  if (tool == OPMODE_SELECT || tool == OPMODE_LENGTH || tool == OPMODE_ANGLE) {
    if (!SelectedLine()) {
      for (int i = 0; i < 3; ++i)
        if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->CancelOperation();
    } else {
      ClearSelection();
    }
  } else if (tool == OPMODE_LENGTH3D) {
    PostMessage(WMU_CHANGE_OPMODE_MSG, 3, OPMODE_SELECT);
  }
}

// ---- other messages ----

LRESULT CPellarView::OnSelectWindow(WPARAM wParam, LPARAM) {
  const int index = static_cast<int>(wParam);
  // Selecting the active window again costs no repaint. Numbers outside 0 to 2 are stored as well,
  // which is why users of m_nActiveWindow check its range.
  if (index == m_nActiveWindow) return 1;
  if (m_nActiveWindow >= 0 && m_nActiveWindow < 3) {
    CBitmapWnd* pOld = GetSliceWindow(m_nActiveWindow);
    pOld->m_bActive = FALSE;
    pOld->Invalidate(TRUE);
  }
  m_nActiveWindow = index;
  if (index >= 0 && index < 3) {
    CBitmapWnd* pNew = GetSliceWindow(index);
    pNew->m_bActive = TRUE;
    pNew->Invalidate(TRUE);
  }
  return 1;
}

// Hides the neighbour's ruler that lies in the gap facing the given window: with wParam for Z and
// no inversion this is the top ruler of Y. The pairs follow the same neighbourhood as
// UpdateRulerLabels and must change with it.
LRESULT CPellarView::OnSetFocusMsg(WPARAM wParam, LPARAM) {
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  CBitmapWnd* pY = GetSliceWindow(kY);
  CBitmapWnd* pX = GetSliceWindow(kX);
  if (!pZ || !pY || !pX) return 1;
  const BOOL bX = XInverted(), bZ = ZInverted();
  auto hide = [](CBitmapWnd* pWnd, int ruler) {
    if (CRulerWnd* pRuler = pWnd->GetRuler(ruler)) pRuler->ShowWindow(SW_HIDE);
  };
  switch (static_cast<int>(wParam)) {
    case kZ: hide(pY, bZ ? kBottom : kTop); break;
    case kY:
      hide(pZ, bZ ? kTop : kBottom);
      hide(pX, bX ? kRight : kLeft);
      break;
    case kX: hide(pY, bX ? kLeft : kRight); break;
    default: break;
  }
  return 1;
}

// Reports the three slice positions to the main window, each with its window number in the high
// word of lParam, as OnUpdateMmPos reads it.
LRESULT CPellarView::OnKillFocusMsg(WPARAM, LPARAM) {
  for (int i = 0; i < 3; ++i)
    if (const CBitmapWnd* pWnd = GetSliceWindow(i))
      PostToMain(WMU_UPDATE_MM_POS_MSG, MmToMessageValue(pWnd->m_dPositionMm), static_cast<LPARAM>(i) << 16);
  return 1;
}

LRESULT CPellarView::OnApplyFilters(WPARAM, LPARAM lParam) {
  if (const CPellarDoc* pDoc = GetDocument(); pDoc && lParam) pDoc->ApplyImageFilter(*reinterpret_cast<QImage*>(lParam));
  return 1;
}

LRESULT CPellarView::OnGet3ViewBitmap(WPARAM, LPARAM) {
  // The picture is allocated here and handed over as the result; the sender has to delete it, even
  // when it is null inside.
  return reinterpret_cast<LRESULT>(new QImage(ComposeThreeViewBitmap()));
}

// A negative slope maps higher data to darker grey, which counts as inverted.
LRESULT CPellarView::OnGetInverted(WPARAM, LPARAM) { return TheDensityConversion().fSlope < 0 ? 1 : 0; }

// Composes the four windows at the size of their pictures, independent of the zoom on screen. If
// one of the windows does not exist yet, the result is a null image.
QImage CPellarView::ComposeThreeViewBitmap() {
  CBitmapWnd* wnds[4] = {GetSliceWindow(kZ), GetSliceWindow(kY), GetSliceWindow(kX), GetSliceWindow(kPosition)};
  for (CBitmapWnd* p : wnds)
    if (!p) return QImage();
  const BOOL bX = XInverted(), bZ = ZInverted();
  auto size = [&](int index) {
    CBitmapWnd* p = wnds[index];
    int w = p->m_nImageWidth;
    if (index == kPosition && bX && !bZ) w = wnds[kZ]->m_nImageWidth;
    return SIZE{w, p->m_nImageHeight};
  };
  const SIZE tl = size(WindowAtCell(bX, bZ, 0)), tr = size(WindowAtCell(bX, bZ, 1)), br = size(WindowAtCell(bX, bZ, 3));
  const int width = tl.cx + tr.cx + 54, height = tl.cy + br.cy + 54;
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  CDC dc(&picture);
  // The same gaps of 18 as on screen: with a top left picture 400 wide, the second column starts
  // at 18 + 400 + 18 = 436.
  const POINT origins[4] = {{18, 18}, {36 + tl.cx, 18}, {18, 36 + tl.cy}, {36 + tl.cx, 36 + tl.cy}};
  for (int index : {kZ, kY, kX, kPosition}) {
    int cell = 0;
    while (WindowAtCell(bX, bZ, cell) != index) ++cell;
    QImage rendering = wnds[index]->GetSliceBitmap(wnds[index]->m_nCurrentSlice);
    // A window without a rendering leaves its cell black instead of failing the whole picture.
    if (rendering.isNull()) continue;
    CDC source(&rendering);
    dc.BitBlt(origins[cell].x, origins[cell].y, rendering.width(), rendering.height(), &source, 0, 0, SRCCOPY);
  }
  return picture;
}

// ---- mouse ----

void CPellarView::OnLButtonDown(UINT nFlags, CPoint point) {
  // A click on the space between the windows deactivates the active slice window.
  PostMessage(WMU_SELECT_WINDOW, static_cast<WPARAM>(-1), 1);
  CScrollView::OnLButtonDown(nFlags, point);
}

// Scrolling moves the picture beneath an unfinished drawing, so the window being drawn in is
// repainted at once. The search ends at the first such window.
void CPellarView::RepaintOperatingWindow() {
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i); pWnd && (pWnd->m_nOpMode & OPMODE_DRAWING)) {
      pWnd->Invalidate(TRUE);
      pWnd->UpdateWindow();
      return;
    }
}

void CPellarView::OnHScroll(UINT nSBCode, UINT nPos) {
  CScrollView::OnHScroll(nSBCode, nPos);
  RepaintOperatingWindow();
}

void CPellarView::OnVScroll(UINT nSBCode, UINT nPos) {
  CScrollView::OnVScroll(nSBCode, nPos);
  RepaintOperatingWindow();
}

BOOL CPellarView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // With the left button down the wheel counts as handled and does not scroll, so a drag is not
  // shifted under the pointer.
  if (nFlags & MK_LBUTTON) return TRUE;
  if (m_bShowRulers)
    for (int i = 0; i < 3; ++i)
      if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->InvalidateRulers();
  const BOOL result = CScrollView::OnMouseWheel(nFlags, zDelta, pt);
  RepaintOperatingWindow();
  return result;
}

// ---- commands ----

void CPellarView::OnXInvert() {
  CPellarDoc* pDoc = GetDocument();
  CBitmapWnd* pX = GetSliceWindow(kX);
  if (!pDoc || !pX) return;
  // Toggled first, because the line orientation, the layout and the ruler codes below read the
  // flag from the document.
  pDoc->m_info.m_bXInvert = !pDoc->m_info.m_bXInvert;
  pX->FlipSlices();
  // The flipped picture needs its line mirrored to mark the same place: in a window 300 wide, 100
  // becomes 200.
  pX->SetCursorLinePos(CURSOR_LINE_VERT, Width(m_windows[kX].rc) - pX->GetCursorLinePos(CURSOR_LINE_VERT));
  for (CLine* pLine : m_lines) pLine->SetOrientation(XInverted(), ZInverted());
  ArrangeWindows();
  UpdateRulerLabels();
}

// The counterpart of OnXInvert: it flips the Z window's slices and mirrors the horizontal line by
// the window's height.
void CPellarView::OnZInvert() {
  CPellarDoc* pDoc = GetDocument();
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  if (!pDoc || !pZ) return;
  pDoc->m_info.m_bZInvert = !pDoc->m_info.m_bZInvert;
  pZ->FlipSlices();
  pZ->SetCursorLinePos(CURSOR_LINE_HORZ, Height(m_windows[kZ].rc) - pZ->GetCursorLinePos(CURSOR_LINE_HORZ));
  for (CLine* pLine : m_lines) pLine->SetOrientation(XInverted(), ZInverted());
  ArrangeWindows();
  UpdateRulerLabels();
}

void CPellarView::OnImageScale() {
  if (m_wScaleMode & kScaleFit) {
    // Assigning the whole mode also drops kScaleApplied, so the following OnSize sets the original
    // size anew.
    m_wScaleMode = kScaleOneToOne;
  } else {
    m_wScaleMode = kScaleFit;
    // A scroll area of 10 × 10 is smaller than a usable client area, so the fitted layout has
    // nothing to scroll.
    SetScrollSizes(MM_TEXT, SIZE{10, 10});
  }
  RECT client{};
  GetClientRect(&client);
  // Called directly, as the view's size has not changed and no size event would arrive.
  OnSize(SIZE_RESTORED, Width(client), Height(client));
}

void CPellarView::OnCursorLines() {
  CBitmapWnd* pZ = GetSliceWindow(kZ);
  if (!pZ) return;
  const int state = pZ->GetCursorLineState(CURSOR_LINE_VERT);
  // State 2 is left alone; the command switches between 0 and 1, with the Z window's state
  // standing for the three.
  if (state == 2) return;
  for (int i = 0; i < 3; ++i)
    GetSliceWindow(i)->SetCursorLineState(CURSOR_LINE_VERT | CURSOR_LINE_HORZ, state == 0 ? 1 : 0);
}

void CPellarView::OnAnnotations() {
  m_bShowAnnotations = !m_bShowAnnotations;
  ShowAllAnnotations(m_bShowAnnotations);
}

void CPellarView::OnRulers() {
  m_bShowRulers = !m_bShowRulers;
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) pWnd->ShowRulers(m_bShowRulers);
}

namespace {
// Ordered from the largest to the smallest, since the step commands move to the neighbouring
// entry. OnCmdMsg takes the numbers from ID_TEXT_LARGEST to ID_TEXT_SMALLEST as one range, so new
// sizes have to lie between them.
constexpr struct {
  UINT id;
  int step;
} kTextSteps[] = {{CPellarView::ID_TEXT_LARGEST, 10},
                  {CPellarView::ID_TEXT_LARGER, 6},
                  {CPellarView::ID_TEXT_MEDIUM, 0},
                  {CPellarView::ID_TEXT_SMALLER, -2},
                  {CPellarView::ID_TEXT_SMALLEST, -4}};
}  // namespace

// Brings the existing 3D lines and the slice windows to the new size; lines drawn later take
// m_nTextSize when they are created. The labels are laid out with a DC, so this step waits for the
// widget.
void CPellarView::OnTextSize(UINT nID) {
  for (const auto& entry : kTextSteps)
    if (entry.id == nID) m_nTextSize = entry.step;
  if (GetWidget()) {
    CClientDC dc(this);
    for (CLine* pLine : m_lines) {
      pLine->SetTextSizeDelta(m_nTextSize);
      pLine->LayoutLabel(&dc);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (CBitmapWnd* pWnd = GetSliceWindow(i)) {
      pWnd->SetTextSize(m_nTextSize);
      pWnd->Invalidate(TRUE);
    }
}

void CPellarView::OnTextStepUp() {
  // Steps: -4, -2, 0, 6, 10.
  for (std::size_t i = 1; i < std::size(kTextSteps); ++i)
    if (kTextSteps[i].step == m_nTextSize) {
      SendMessage(WM_COMMAND, kTextSteps[i - 1].id, 0);
      return;
    }
}

void CPellarView::OnTextStepDown() {
  for (std::size_t i = 0; i + 1 < std::size(kTextSteps); ++i)
    if (kTextSteps[i].step == m_nTextSize) {
      SendMessage(WM_COMMAND, kTextSteps[i + 1].id, 0);
      // Needed: the command has already changed m_nTextSize, and the loop would match the new size
      // at the next entry and run on to the smallest.
      return;
    }
}

// Posts with wParam 3, so choosing the active tool again returns to selection.
void CPellarView::OnTool(int mode) {
  if (mode == OPMODE_SELECT && (m_nOpMode & 0xFF) == OPMODE_SELECT) return;
  PostMessage(WMU_CHANGE_OPMODE_MSG, 3, static_cast<LPARAM>(mode));
}

void CPellarView::OnEditCopy() {
  CBitmapWnd* pActive = m_nActiveWindow >= 0 && m_nActiveWindow < 3 ? GetSliceWindow(m_nActiveWindow) : nullptr;
  if (!pActive) return;
  const std::wstring name = pActive->GetSliceName(pActive->m_nCurrentSlice);
  // Each copy gets its own folder, so a later copy never takes this file away.
  std::wstring folder;
  MakeUniqueFolderName(folder, L"Copy");
  // The file takes the slice's name, since that is what the user sees when pasting; a nameless
  // slice becomes slice.bmp.
  const std::wstring path = folder + L"/" + (name.empty() ? std::wstring(L"slice.bmp") : name);
  if (folder.empty() || !CreateParentFolder(path)) return;
  COleDataFileSource source;  // the file and its folder go with the clipboard's data
  source.AddFile(path.c_str());
  source.AddTemporaryFolder(folder.c_str());
  // The file must be complete before it is offered. If saving fails, the clipboard keeps its
  // former contents.
  if (!pActive->SaveSlice(pActive->m_nCurrentSlice, path)) return;
  source.CacheDropFiles();
  source.SetClipboard();
}

void CPellarView::OnExportSlices() {
  const auto folder = plat::ui::BrowseForFolder(LoadText(IDS_SELECT_EXPORT_FOLDER), std::wstring(), this);
  // A cancelled folder choice returns no value and ends the command quietly.
  if (!folder) return;
  ExportSlicesTo(*folder);
}

// A folder whose free space cannot be read counts as full, so an export that needs space is
// refused rather than tried.
std::uint64_t CPellarView::AvailableSpace(const std::wstring& folder) {
  std::uint64_t bytes = 0;
  return plat::GetDiskFreeSpace(folder, bytes) ? bytes : 0;
}

std::uint64_t CPellarView::RequiredSpace() const {
  std::uint64_t required = 0;
  // Widened to 64 bits before adding, so the total of many slices does not overflow.
  for (int i = 0; i < 3; ++i)
    if (const CBitmapWnd* pWnd = GetSliceWindow(i)) required += static_cast<std::uint64_t>(pWnd->GetTotalFileSize());
  return required;
}

void CPellarView::ExportSlicesTo(const std::wstring& folder) { ExportSlicesTo(folder, AvailableSpace(folder)); }

// Takes the free space as a number, so the check does not depend on the real disk. Write access is
// tested before space, and space that exactly suffices is accepted.
void CPellarView::ExportSlicesTo(const std::wstring& folder, std::uint64_t available) {
  if (!plat::IsDirectory(folder) || !plat::CanWrite(folder)) {
    AfxMessageBox(IDP_NO_WRITE_ACCESS, MB_ICONEXCLAMATION);
    return;
  }
  if (available < RequiredSpace()) {
    AfxMessageBox(IDP_NO_SPACE, MB_OK);
    return;
  }
  const WaitCursor wait;
  CExportFilesDialog dialog;
  dialog.m_strFolder = folder;
  // The dialog borrows the windows, which stay owned by the view; it is modal and finishes before
  // this method returns.
  for (int i = 0; i < 3; ++i) dialog.m_pWindows[i] = GetSliceWindow(i);
  dialog.DoModal();
}

void CPellarView::OnCopyThreeSlices() {
  // Each copy gets its own folder, so a later copy never takes an earlier one's file away.
  std::wstring folder;
  MakeUniqueFolderName(folder, L"Copy3");
  const std::wstring path = folder + L"/~Pelv_3VIEW.bmp";
  const QImage picture = ComposeThreeViewBitmap();
  if (picture.isNull() || folder.empty() || !CreateParentFolder(path)) return;
  COleDataFileSource source;  // the file and its folder go with the clipboard's data
  source.AddFile(path.c_str());
  source.AddTemporaryFolder(folder.c_str());
  HDIB dib = BitmapToDIB(&picture, nullptr, 0, 0);
  // SaveDIB returns 0 on success. The DIB is freed after either outcome, before the early return.
  const bool bWritten = dib && SaveDIB(dib, path) == 0;
  if (dib) FreeDIB(dib);
  if (!bWritten) return;
  source.CacheDropFiles();
  source.SetClipboard();
}

void CPellarView::OnUpdateCopyThreeSlices(CCmdUI* pCmdUI) {
  // Checks the first and the last window created; when both exist, so do the two between them.
  pCmdUI->Enable(GetSliceWindow(kZ) != nullptr && GetSliceWindow(kPosition) != nullptr);
}

// ---- command routing ----

void CPellarView::OnUpdateInvert(CCmdUI* pCmdUI) {
  // The toolbar images follow the kit's image manager; the menu items need no rule.
  pCmdUI->Enable(TRUE);
}

void CPellarView::OnUpdateImageScale(CCmdUI* pCmdUI) {
  pCmdUI->Enable(!(m_nOpMode & (OPMODE_DRAWING | OPMODE_LENGTH3D | OPMODE_ERASE)));
  pCmdUI->SetCheck((m_wScaleMode & kScaleOneToOne) ? 1 : 0);
}

void CPellarView::OnUpdateCursorLines(CCmdUI* pCmdUI) { pCmdUI->Enable((m_nOpMode & 0xFF) == OPMODE_SELECT); }

void CPellarView::OnUpdateAnnotations(CCmdUI* pCmdUI) {
  pCmdUI->Enable(!(m_nOpMode & (OPMODE_ERASE | OPMODE_LENGTH | OPMODE_ANGLE | OPMODE_LENGTH3D)));
}

void CPellarView::OnUpdateRulers(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowRulers ? 1 : 0); }

void CPellarView::OnUpdateTool(CCmdUI* pCmdUI) {
  const int tool = m_nOpMode & 0xFF;
  switch (pCmdUI->m_nID) {
    case ID_TOOL_SELECT:
      pCmdUI->Enable(!(m_nOpMode & OPMODE_DRAWING));
      pCmdUI->SetCheck(tool == OPMODE_SELECT ? 1 : 0);
      break;
    case ID_TOOL_MAGNIFY:
      pCmdUI->Enable(!(m_nOpMode & OPMODE_DRAWING));
      pCmdUI->SetCheck(tool == OPMODE_MAGNIFY ? 1 : 0);
      break;
    case ID_TOOL_ERASE:
      // Erasing needs visible annotations and is not offered while a measuring tool is on.
      pCmdUI->Enable(m_bShowAnnotations && !(m_nOpMode & (OPMODE_LENGTH | OPMODE_ANGLE | OPMODE_LENGTH3D)));
      pCmdUI->SetCheck(tool == OPMODE_ERASE ? 1 : 0);
      break;
    // Serves length, angle and Length 3D, which differ only in the bit they test; hidden
    // annotations disable all three.
    default: {
      const int bit = pCmdUI->m_nID == ID_TOOL_LENGTH ? OPMODE_LENGTH
                      : pCmdUI->m_nID == ID_TOOL_ANGLE ? OPMODE_ANGLE
                                                       : OPMODE_LENGTH3D;
      pCmdUI->Enable(m_bShowAnnotations);
      pCmdUI->SetCheck((m_nOpMode & bit) ? 1 : 0);
      break;
    }
  }
}

// Makes the same search as JumpToAnnotation, so outside a drawing the command is enabled when a
// jump would find a slice. Change both together.
void CPellarView::OnUpdateAnnotationJump(CCmdUI* pCmdUI) {
  const CBitmapWnd* pActive = m_nActiveWindow >= 0 && m_nActiveWindow < 3 ? GetSliceWindow(m_nActiveWindow) : nullptr;
  bool bFound = false;
  if (pActive && !(m_nOpMode & OPMODE_DRAWING)) {
    const int step = pCmdUI->m_nID == ID_NEXT_ANNOTATION ? 1 : -1;
    for (int i = pActive->m_nCurrentSlice + step; i >= 0 && i < pActive->GetSliceCount() && !bFound; i += step)
      bFound = pActive->GetAnnotationCount(i) > 0;
  }
  pCmdUI->Enable(bFound);
}

void CPellarView::OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nActiveWindow >= 0 && m_nActiveWindow < 3); }

BOOL CPellarView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  using V = CPellarView;
  static const plat::ui::CommandMap<CPellarView> map{
      {ID_X_INVERT, &V::OnXInvert, &V::OnUpdateInvert},
      {ID_Z_INVERT, &V::OnZInvert, &V::OnUpdateInvert},
      {ID_IMAGE_SCALE, &V::OnImageScale, &V::OnUpdateImageScale},
      {ID_CURSOR_LINES, &V::OnCursorLines, &V::OnUpdateCursorLines},
      {ID_ANNOTATIONS, &V::OnAnnotations, &V::OnUpdateAnnotations},
      {ID_RULERS, &V::OnRulers, &V::OnUpdateRulers},
      {ID_TEXT_STEP_UP, &V::OnTextStepUp},
      {ID_TEXT_STEP_DOWN, &V::OnTextStepDown},
      {ID_NEXT_ANNOTATION, &V::OnNextAnnotation, &V::OnUpdateAnnotationJump},
      {ID_PREVIOUS_ANNOTATION, &V::OnPreviousAnnotation, &V::OnUpdateAnnotationJump},
      {ID_DELETE_KEY, &V::OnDeleteKey},
      {ID_ESCAPE_KEY, &V::OnEscapeKey},
      {ID_EDIT_COPY, &V::OnEditCopy, &V::OnUpdateEditCopy},
      {ID_EXPORT_SLICES, &V::OnExportSlices},
      {ID_COPY_THREE_SLICES, &V::OnCopyThreeSlices, &V::OnUpdateCopyThreeSlices},
      {ID_FIT_MAIN_WINDOW, &V::OnFitMainWindow},
  };
  // The table comes first, then the shared handlers, then the base class, which sees just what
  // neither has taken.
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  // The text sizes and the tools share one handler each.
  const bool bTextSize = nID >= ID_TEXT_LARGEST && nID <= ID_TEXT_SMALLEST;
  static const std::pair<UINT, int> tools[] = {{ID_TOOL_SELECT, OPMODE_SELECT}, {ID_TOOL_ERASE, OPMODE_ERASE},
                                               {ID_TOOL_LENGTH, OPMODE_LENGTH}, {ID_TOOL_ANGLE, OPMODE_ANGLE},
                                               {ID_TOOL_LENGTH3D, OPMODE_LENGTH3D}, {ID_TOOL_MAGNIFY, OPMODE_MAGNIFY}};
  // 0 means that the number is no tool, so the mode constants in the table must not be 0.
  int tool = 0;
  for (const auto& [id, mode] : tools)
    if (id == nID) tool = mode;
  if (bTextSize || tool) {
    if (nCode == CN_COMMAND) {
      // A non-null pExtra turns the command into a question whether it is handled here: the flag
      // is set and nothing runs.
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
      } else if (bTextSize) {
        OnTextSize(nID);
      } else {
        OnTool(tool);
      }
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI) {
      auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
      if (bTextSize) {
        int step = 0;
        for (const auto& entry : kTextSteps)
          if (entry.id == nID) step = entry.step;
        pCmdUI->SetRadio(step == m_nTextSize);
      } else {
        OnUpdateTool(pCmdUI);
      }
      return TRUE;
    }
  }
  return CScrollView::OnCmdMsg(nID, nCode, pExtra);
}

LRESULT CPellarView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    // The low word of wParam is the command number. This path lets the view's own sent and posted
    // commands run through the same routing as menu commands; 0 is returned whether or not a
    // handler was found.
    OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF), CN_COMMAND, nullptr);
    return 0;
  }
  using V = CPellarView;
  // The message numbers are registered at run time, so a table replaces a switch. It is built at
  // the first message other than a command, and what it does not list goes on to the base class.
  static const plat::ui::MessageMap<CPellarView> map{
      {WMU_ADD_POINT_MSG, &V::OnAddPoint},
      {WMU_MOVE_POINT_MSG, &V::OnMovePoint},
      {WMU_HIT_TEST_MSG, &V::OnHitTest},
      {WMU_DELETE_LINE_MSG, &V::OnDeleteLine},
      {WMU_DRAW_LINE_MSG, &V::OnDrawLines},
      {WMU_SELECT_LINES_MSG, &V::OnSelectLines},
      {WMU_CHANGE_OPMODE_MSG, &V::OnChangeOpMode},
      {WMU_MOVE_CURSOR_LINE_MSG, &V::OnMoveCursorLine},
      {WMU_UPDATE_MM_POS_MSG, &V::OnUpdateMmPos},
      {WMU_SELECT_WINDOW, &V::OnSelectWindow},
      {WMU_SET_FOCUS_MSG, &V::OnSetFocusMsg},
      {WMU_KILL_FOCUS_MSG, &V::OnKillFocusMsg},
      {WMU_APPLY_FILTERS, &V::OnApplyFilters},
      {WMU_GET_3VIEW_BITMAP, &V::OnGet3ViewBitmap},
      {WMU_GET_INVERTED, &V::OnGetInverted},
  };
  if (LRESULT result; map.Dispatch(*this, message, wParam, lParam, result)) return result;
  return CScrollView::WindowProc(message, wParam, lParam);
}

}  // namespace pellar
