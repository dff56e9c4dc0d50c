// The airway views' hand-outs: copy and drag of a window's image, the print hand-over and the
// save and export commands, which the airway frame carries out.
#include <QClipboard>
#include <QGuiApplication>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"

namespace {

constexpr const wchar_t* kImagesKey = L"SOFTWARE\\Halvex\\Orvella\\Images";

// The name and print image type of a window by its id.
struct WindowKind {
  UINT nWnd;
  const wchar_t* lpszName;
  int iPrintType;
};
constexpr WindowKind kWindowKinds[] = {{CAirwaySliceView::WND_Z, L"ZSlice", 5},
                                       {CAirwaySliceView::WND_Y, L"YSlice", 3},
                                       {CAirwaySliceView::WND_X, L"XSlice", 1},
                                       {CAirwaySliceView::WND_RAVO, L"VolumeRenderer", 14}};

// Gives null for an id outside the table. MakeTransferData tests for that; AddPrintImages passes
// only the four ids listed here.
const WindowKind* KindOf(UINT nWnd) {
  for (const WindowKind& kind : kWindowKinds)
    if (kind.nWnd == nWnd) return &kind;
  return nullptr;
}

}  // namespace

CBitmapWnd* CAirwaySliceView::TransferWindow(UINT nWnd) const {
  return nWnd == WND_RAVO ? GetRavoWindow() : WindowOf(nWnd);
}

// Builds what a copy or a drag hands over: the window's image goes through a one-off print list to
// a temporary file, and the list's XML and the path go into the MIME data. Returns null for an
// unknown id, a missing window or an image that could not be added.
std::unique_ptr<QMimeData> CAirwaySliceView::MakeTransferData(UINT nWnd, BOOL bForCopy, const QDateTime& now) {
  const WindowKind* pKind = KindOf(nWnd);
  CBitmapWnd* pWnd = TransferWindow(nWnd);
  if (!pKind || !pWnd) return nullptr;
  // The same pattern is the default twice: here for a missing registry value, and below as the
  // fallback given to FormatTimeName.
  const std::wstring naming =
      CRegistryEx(HKEY_CURRENT_USER, kImagesKey).ReadString(L"strNamingFormat", L"_%Y%m%d_%H%M%S.bmp");
  const std::wstring path =
      GetTempFilePath(pKind->lpszName + FormatTimeName(naming, L"_%Y%m%d_%H%M%S.bmp", now));
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  QImage dib;
  // Has to stay alive while the window is drawn by the call below, so that the cursor lines are
  // plain in the picture.
  CPlainCursorLines plain(pWnd);
  if (!AddImageToPrintList(pWnd, pKind->iPrintType, 0, FALSE, path, pList.get(), bForCopy ? &dib : nullptr, FALSE,
                           -1, -1.0))
    return nullptr;
  // Only a copy also carries the picture itself; a drag offers just the file and the XML.
  return MakeTransferMime(path, pList->GetXmlAsGlobal(), bForCopy && !dib.isNull() ? &dib : nullptr);
}

void CAirwaySliceView::OnCopyWindow(UINT nWnd) {
  CSmartLog_ log(m_iLogChannel, L"%ls::OnCopyWindow(%u)", Axis().lpszClass, nWnd);
  // The clipboard takes ownership of the MIME data, hence the release.
  if (std::unique_ptr<QMimeData> pMime = MakeTransferData(nWnd, TRUE, QDateTime::currentDateTime()))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}

LRESULT CAirwaySliceView::OnDoDragDrop(WPARAM wParam, LPARAM lParam) {
  const UINT nWnd = static_cast<UINT>(wParam);
  CBitmapWnd* pWnd = TransferWindow(nWnd);
  QWidget* pWidget = GetWidget();
  if (!pWnd || !pWidget) return 1;
  std::unique_ptr<QMimeData> pMime = MakeTransferData(nWnd, FALSE, QDateTime::currentDateTime());
  if (!pMime) return 1;
  // The screen position is packed as two signed 16-bit halves. The cast to short keeps positions
  // left of or above the primary screen negative: 0xFFF6 is -10.
  const CPoint screen(static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF));
  // The guard inside MakeTransferData ended when that call returned, so the drag needs one of its
  // own.
  CPlainCursorLines plain(pWnd);
  // The document is looked up again at each call, as the callback runs during the drag and must
  // cope with there being none.
  StartImageDrag(pWidget, pWnd, std::move(pMime), screen, [this](BOOL bShow) {
    if (CSellanDoc* pDoc = Doc()) pDoc->m_annotations.SetShowTextForAll(bShow, FALSE);
  });
  return 1;
}

// The job must also be an image list; if the cast fails, or there is no document, nothing is
// added.
void CAirwaySliceView::AddPrintImages(IVarnelJob& job) {
  CSellanDoc* pDoc = Doc();
  auto* pList = dynamic_cast<IPrintImageList*>(&job);
  if (!pDoc || !pList) return;
  CSmartLog_ log(m_iLogChannel, L"%ls::AddImagesForPrint()", Axis().lpszClass);
  const std::wstring folder = job.GetStaticImagesFolder();
  const bool bPrintAxial = CRegistryEx(HKEY_CURRENT_USER, kImagesKey).ReadDWord(L"bPrintAxialImage", 1) != 0;
  // With axial printing on, which is the default, the Z slice is left out unless layout tab 0 is
  // current.
  const bool bSkipZ = bPrintAxial && pDoc->GetCurrentLayoutTab() != 0;
  const QDateTime date = DataSetDateOf(*pDoc);
  std::vector<UINT> windows;
  if (!bSkipZ) windows.push_back(WND_Z);
  windows.insert(windows.end(), {WND_Y, WND_X});
  if (GetRavoWindow()) windows.push_back(WND_RAVO);
  for (UINT nWnd : windows) {
    const WindowKind* pKind = KindOf(nWnd);
    CBitmapWnd* pWnd = TransferWindow(nWnd);
    // Windows without an image are passed over, so the print gets only the views that have
    // something to show.
    if (!pWnd || !pWnd->HasImage()) continue;
    // The name carries the date of the data set, unlike copies and drags, which use the current
    // time.
    const std::wstring name = FormatTimeName(L"", std::wstring(pKind->lpszName) + L"_%Y%m%d_%H%M.bmp", date);
    // Without a folder from the job the image goes to the temporary folder.
    const std::wstring path = folder.empty() ? GetTempFilePath(name) : folder + L"/" + name;
    CPlainCursorLines plain(pWnd);
    AddImageToPrintList(pWnd, pKind->iPrintType, 0, TRUE, path, pList, nullptr, FALSE, -1, -1.0);
  }
}

void CAirwaySliceView::OnFrameImageCommand(UINT nID) {
  // Save or export of the context window: the frame's command for the view's own window.
  if (!m_pAirwayFrame || ContextWindow() != GetOwnWindow() || !GetOwnWindow()) return;
  // The ids come from the view's axis, so one handler serves all slice views; the frame's
  // WindowProc passes the command on to OnCmdMsg.
  m_pAirwayFrame->SendMessage(WM_COMMAND, nID == ID_SAVE ? Axis().nSave : Axis().nExport, 0);
}
