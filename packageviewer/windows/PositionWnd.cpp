/*
 * Shows a data set's properties, the current slice positions and the zoom as lines of text, and
 * lets the user drag the three-view picture out as a bitmap file. LoadInfo takes the fixed texts
 * from the document, while update messages change the running ones through UpdateData. LayoutTexts
 * then derives the font height and a rectangle for each text from a width and height, and
 * DrawItems draws from that stored result. Screen and off-screen drawing share these texts,
 * rectangles and font, so whoever lays them out for another size must lay them out again for the
 * window.
 */
#include "packageviewer/windows/PositionWnd.h"

#include <QGuiApplication>
#include <algorithm>
#include <cwchar>
#include <memory>

#include "foundation/TempFolder.h"
#include "foundation/ui/LanguageResources.h"
#include "packageviewer/model/BitmapFiles.h"
#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/model/WindowsVersion.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarMessages.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/panels/controls/OleDropSourceEx.h"

namespace pellar {

namespace {

const plat::ui::NeutralTexts kPositionTexts{
    {143, L"Volume Position"}, {144, L"FOV Size"}, {61210, L"Slice Position"}, {61233, L"Zoom"}};


constexpr COLORREF kTextColour = 0x00FF00;
constexpr UINT kItemFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

std::wstring PairText(const CDataSetInfo& info, int pair) {
  const auto& [label, value] = info.m_pairs[static_cast<std::size_t>(pair)];
  return plat::FormatText(L"%ls: %ls", label.c_str(), value.c_str());
}

// A rectangle of the text's size with its top-left corner at (x, y).
RECT TextRect(const CDC& dc, const std::wstring& text, int x, int y, int height) {
  // The width is measured with the font currently selected into dc, so the caller selects
  // m_logFont first.
  return RECT{x, y, x + static_cast<int>(dc.GetTextExtent(text).cx), y + height};
}

}  // namespace

CPositionWnd::CPositionWnd(int nWindowIndex) : CBitmapWnd(nWindowIndex, 0) {
  m_bApplyFilters = FALSE;
  m_logFont.lfHeight = -12;
  m_logFont.lfWeight = 100;
  m_logFont.lfCharSet = 1;
  // 5 is ClearType quality and 2 is proof quality.
  m_logFont.lfQuality = CWindowsVersion::IsXPOrLater() ? 5 : 2;
  // The low ten bits of a language identifier are the primary language, so 0x0411 gives 0x11,
  // Japanese, whatever the sublanguage.
  const bool bJapanese = (GetCurrentLanguage() & 0x3FF) == 0x11;
  // Copying at most 31 characters leaves the last of the 32 elements of lfFaceName for the
  // terminator.
  std::wcsncpy(m_logFont.lfFaceName, bJapanese ? L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF" : L"Tahoma", 31);
}

// The source of the last drag outlives DragThreeView and is released here or when the next drag
// replaces it.
CPositionWnd::~CPositionWnd() { delete m_pThreeViewSource; }

int CPositionWnd::OnCreate() {
  // No rulers: the four ruler slots stay empty.
  return 0;
}

// A value strictly between -10 and 10 gets one extra space before its sign, so that +5.250 takes
// as many characters as +12.500. The unit comes from the string table.
std::wstring CPositionWnd::FormatPosition(wchar_t axis, double mm) {
  const wchar_t* pad = mm > -10.0 && mm < 10.0 ? L" " : L"";
  return plat::FormatText(L"%lc %ls%+.3f %ls", axis, pad, mm, LoadText(61219).c_str());
}

// Half the picture's width but at least 64, with the height in proportion: 1000 x 800 gives 500 x
// 400, and 100 x 50 gives 64 x 32. The product is formed in 64 bits so that it cannot overflow,
// and a width of zero gives height 0 instead of a division by zero.
SIZE CPositionWnd::DragThumbnailSize(int width, int height) {
  const int n = std::max(width / 2, 64);
  return SIZE{n, width > 0 ? static_cast<int>(static_cast<long long>(n) * height / width) : 0};
}

// Items 2, 3, 4 and 8 are left to UpdateData. Only texts are set here; the rectangles keep their
// old widths until the next LayoutTexts.
void CPositionWnd::LoadInfo(const CPellarDoc& doc) {
  const CDataSetInfo& info = doc.m_info;
  const struct {
    int item, pair;
  } pairs[] = {{0, CDataSetInfo::kOriginalAngle}, {1, CDataSetInfo::kSliceInterval}, {5, CDataSetInfo::kVoltage},
               {6, CDataSetInfo::kAmpere},        {7, CDataSetInfo::kPart},          {9, CDataSetInfo::kSliceThickness},
               {10, CDataSetInfo::kRotationHistory}, {11, CDataSetInfo::kPhysFilter}, {17, CDataSetInfo::kConvFilter},
               {17, CDataSetInfo::kAcquisitionMode}, {18, CDataSetInfo::kExposureTime}};
  for (const auto& p : pairs) m_items[p.item].text = PairText(info, p.pair);
  m_items[12].text = FormatPosition(L'Z', info.m_dCenterZ);
  m_items[13].text = FormatPosition(L'Y', info.m_dCenterY);
  m_items[14].text = FormatPosition(L'X', info.m_dCenterX);
  m_items[15].text = LoadText(61210);
  m_items[16].text = LoadText(143);
  const int sizes[3] = {CDataSetInfo::kSizeZ, CDataSetInfo::kSizeY, CDataSetInfo::kSizeX};
  // The letters run in the same order as sizes, so items 19, 20 and 21 are Z, Y and X. Only the
  // pair's value is used, not its label.
  for (int i = 0; i < 3; ++i)
    m_items[19 + i].text = plat::FormatText(L"%lc %ls", L"ZYX"[i], info.m_pairs[static_cast<std::size_t>(sizes[i])].second.c_str());
  m_items[22].text = LoadText(144);
}

// Stores the new text even when there is no widget yet, so a later layout picks it up. An unknown
// kind changes nothing and causes no repaint.
void CPositionWnd::UpdateData(int kind, double value) {
  int item;
  switch (kind) {
    case kKindZ: item = 2; m_items[item].text = FormatPosition(L'Z', value); break;
    case kKindY: item = 3; m_items[item].text = FormatPosition(L'Y', value); break;
    case kKindX: item = 4; m_items[item].text = FormatPosition(L'X', value); break;
    case kKindZoom: item = 8; m_items[item].text = plat::FormatText(L"%ls: %.2f%%", LoadText(61233).c_str(), value); break;
    default: return;
  }
  if (!GetWidget()) return;
  Invalidate(FALSE);
  // A one-pixel image is enough here, as the device context only measures text.
  QImage probe(1, 1, QImage::Format_RGB32);
  CDC dc(&probe);
  dc.SelectFont(m_logFont);
  RECT& rc = m_items[item].rc;
  // Only the right edge follows the new text; the left edge and the row stay where the last
  // LayoutTexts put them, which spares a full layout.
  rc.right = rc.left + static_cast<int>(dc.GetTextExtent(m_items[item].text).cx);
  Invalidate(TRUE);
}

// Rectangles are chained: many take their row from one placed earlier, so the order of the calls
// matters. The font height set here is kept in m_logFont, where UpdateData and DrawItems use it
// again.
void CPositionWnd::LayoutTexts(int width, int height) {
  const int W = width, H = height;
  // A negative height asks for the character height without internal leading; H = 520 gives -20.
  m_logFont.lfHeight = -(H / 26);
  QImage probe(1, 1, QImage::Format_RGB32);
  CDC dc(&probe);
  dc.SelectFont(m_logFont);
  const CSize one = dc.GetTextExtent(L"B");
  const int m = static_cast<int>(one.cx), b = static_cast<int>(dc.GetTextExtent(L"BB").cx);
  const int th = static_cast<int>(one.cy);
  auto place = [&](int item, int x, int y) { m_items[item].rc = TextRect(dc, m_items[item].text, x, y, th); };
  auto below = [&](int item, int above, int x) { place(item, x, m_items[above].rc.bottom); };
  // Cuts the rectangle one character width short of the window's right edge; DrawItems then ends a
  // longer text with an ellipsis.
  auto limit = [&](int item) { m_items[item].rc.right = std::min<LONG>(m_items[item].rc.right, W - m); };

  // Left column.
  place(5, m, m);
  below(6, 5, m);
  below(7, 6, m);
  below(18, 7, m);
  below(10, 18, m);
  below(0, 10, m);
  limit(10);
  // Right column.
  place(11, W / 2, m);
  below(17, 11, W / 2);
  below(1, 17, W / 2);
  below(9, 1, W / 2);
  for (int item : {11, 17, 1, 9}) limit(item);
  // Bottom block.
  place(4, 3 * m, H - m - th);
  place(3, 3 * m, m_items[4].rc.top - th);
  place(2, 3 * m, m_items[3].rc.top - th);
  // Heading line and zoom, one empty line above it.
  place(15, m, m_items[2].rc.top - th);
  place(8, m, m_items[15].rc.top - 2 * th);
  // Field of view (never drawn).
  int f = 0;
  // The widest of the three texts sets a common left edge, so that the column ends one margin
  // before the right edge.
  for (int item : {19, 20, 21}) f = std::max<int>(f, dc.GetTextExtent(m_items[item].text).cx);
  const int fx = W - m - f;
  place(21, fx, m_items[4].rc.top);
  m_items[21].rc.right = W - m;
  place(20, fx, m_items[3].rc.top);
  place(19, fx, m_items[2].rc.top);
  place(22, fx - b, m_items[15].rc.top);
  // Volume position.
  place(16, W / 2, m_items[15].rc.top);
  // Indented under its heading, each centre coordinate shares the row of the slice position for
  // the same axis.
  place(12, W / 2 + b, m_items[2].rc.top);
  place(13, W / 2 + b, m_items[3].rc.top);
  place(14, W / 2 + b, m_items[4].rc.top);
}

void CPositionWnd::DrawItems(CDC* pDC) const {
  pDC->SelectFont(m_logFont);
  pDC->SetTextColor(kTextColour);
  pDC->SetBkMode(TRANSPARENT);
  for (int i = 0; i < kDrawnItems; ++i) {
    RECT rc = m_items[i].rc;
    // The ellipsis only where the text is wider than its rectangle (a text laid out at its own
    // width may overhang it by a glyph's bearing).
    const bool bFits = pDC->GetTextExtent(m_items[i].text).cx <= rc.right - rc.left;
    pDC->DrawText(m_items[i].text, rc, bFits ? kItemFormat & ~DT_END_ELLIPSIS : kItemFormat);
  }
}

void CPositionWnd::OnSize(UINT nType, int cx, int cy) {
  // The base class handles the new size first; the texts are then laid out for the new client
  // area.
  CBitmapWnd::OnSize(nType, cx, cy);
  LayoutTexts(cx, cy);
}

void CPositionWnd::OnPaint() {
  CPaintDC dc(this);
  DrawItems(&dc);
}

// Renders the slot's picture, stretched to the image size, with the texts on top. It returns a
// null image for a negative index, an absent or null picture, or an image size that is not
// positive; these exits come before the layout is touched.
QImage CPositionWnd::GetSliceBitmap(int index) {
  const structBitmapSlice* slot = GetSlot(index);
  if (index < 0 || !slot || !slot->pImage || slot->pImage->isNull() || m_nImageWidth <= 0 || m_nImageHeight <= 0)
    return QImage();
  QImage bitmap(m_nImageWidth, m_nImageHeight, QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  LayoutTexts(m_nImageWidth, m_nImageHeight);
  CDC dc(&bitmap);
  CDC source(slot->pImage);
  dc.SetStretchBltMode(HALFTONE);
  dc.StretchBlt(0, 0, m_nImageWidth, m_nImageHeight, &source, 0, 0, slot->pImage->width(), slot->pImage->height(),
                SRCCOPY);
  DrawItems(&dc);
  RECT client{};
  GetClientRect(&client);
  // Puts the shared rectangles and font back to the window's size; without this the next paint
  // would use the layout of the exported image.
  LayoutTexts(client.right - client.left, client.bottom - client.top);
  return bitmap;
}

void CPositionWnd::OnLButtonDownTool(UINT nFlags, int x, int y) {
  // 3 is this window's index in the view. The message is posted, so the view handles it after this
  // click has been processed.
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_SELECT_WINDOW, 3, 1);
  CWnd::OnLButtonDown(nFlags, CPoint(x, y));
}

// Any move with the left button down starts the drag, without a minimum distance, unless Alt is
// held. Alt is asked of Qt because the mouse message's flags do not report it.
void CPositionWnd::OnMouseMove(UINT nFlags, CPoint point) {
  const bool bAlt = (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  if ((nFlags & MK_LBUTTON) && !bAlt) {
    DragThreeView(point.x, point.y);
    return;
  }
  CWnd::OnMouseMove(nFlags, point);
}

// The parent answers with a heap-allocated picture that this method owns and deletes on both the
// failure path and the normal one.
void CPositionWnd::DragThreeView(int x, int y) {
  CWnd* pParent = GetParent();
  QImage* pPicture = pParent ? reinterpret_cast<QImage*>(pParent->SendMessage(WMU_GET_3VIEW_BITMAP, 0, 0)) : nullptr;
  // Each drag gets its own folder, so no earlier source deletes this drag's file.
  std::wstring folder;
  MakeUniqueFolderName(folder, L"3View");
  const std::wstring path = folder + L"/~Pellar_3VIEW.bmp";
  delete m_pThreeViewSource;
  m_pThreeViewSource = nullptr;
  HDIB dib = pPicture ? BitmapToDIB(pPicture, nullptr, 0, 0) : nullptr;
  // The file and its folder go with the drag's data.
  auto pSource = std::make_unique<COleDataFileSource>();
  pSource->AddFile(path.c_str());
  pSource->AddTemporaryFolder(folder.c_str());
  // The tests run left to right and saving comes last, so a file is written only once the picture,
  // folder and DIB exist. On failure the new source is destroyed with its unique_ptr and
  // m_pThreeViewSource stays null.
  if (!pPicture || folder.empty() || !CreateParentFolder(path) || !dib || SaveDIB(dib, path) != 0) {
    delete pPicture;
    if (dib) FreeDIB(dib);
    return;
  }
  m_pThreeViewSource = pSource.release();
  m_pThreeViewSource->CacheDropFiles();
  DoThreeViewDrag(*pPicture, x, y);
  Invalidate(TRUE);
  delete pPicture;
  FreeDIB(dib);
}

// Needs m_pThreeViewSource to be set. DoDragDrop returns only when the drag has ended, so the
// caller can free the picture afterwards; only copying is offered to the drop target.
DWORD CPositionWnd::DoThreeViewDrag(const QImage& picture, int x, int y) {
  const SIZE thumb = DragThumbnailSize(picture.width(), picture.height());
  COleDropSourceEx dropSource;
  const QImage reduced = ResampleBitmap(picture, thumb.cx, thumb.cy);
  dropSource.SetDragImage(reduced, thumb.cx, thumb.cy, 0x0000FF);
  POINT screen{x, y};
  ClientToScreen(&screen);
  // The pointer holds the thumbnail at its centre, and the start point must be in screen
  // coordinates.
  dropSource.BeginDragImage(POINT{thumb.cx / 2, thumb.cy / 2}, screen, 0);
  const DWORD effect = m_pThreeViewSource->DoDragDrop(DROPEFFECT_COPY, &dropSource);
  dropSource.EndDragImage();
  return effect;
}

LRESULT CPositionWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The kind travels in lParam and the encoded value in wParam. A registered message number is 0
  // if registration failed, and the second test keeps WM_NULL from then being taken for an update.
  if (message == WMU_UPDATE_DATA_MSG && message != 0) {
    UpdateData(static_cast<int>(lParam), MessageValueToMm(wParam));
    return 1;
  }
  return CBitmapWnd::WindowProc(message, wParam, lParam);
}

}  // namespace pellar
