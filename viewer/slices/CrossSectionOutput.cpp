// The cross-section view's images handed out: files (JPEG, BMP, 16-bit TIFF), the clipboard and
// drags (the files with the print application's image list), the print list and print snapshots. Every operation works
// on the selected cross-sections with the current one added for its duration, ascending.
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cwchar>
#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/Tiff16MultiPage.h"
#include "viewer/windows/Tiff16.h"

namespace {

constexpr wchar_t kCrossSectionsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Images\\CrossSections";
// A stored format that breaks the rules is replaced by these as well, not only a missing one. With
// both in use, cross-section index 4 is written as CS_, the date text and then _5.bmp.
constexpr wchar_t kDefaultNaming[] = L"CS_%s_%d.bmp";
constexpr wchar_t kDefaultDate[] = L"%Y%m%d_%H%M%S";

// String 154 with the file's name, and the reason when there is one.
void ReportSaveError(const std::wstring& strFileName, const std::wstring& strReason) {
  std::wstring text = L"An error occured while saving %1.";
  // The text must contain %1: without it find would give npos and replace would throw.
  text.replace(text.find(L"%1"), 2, strFileName);
  if (!strReason.empty()) text += L"\n\n" + strReason;
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// The document's state date as "%Y%m%d_%H%M", empty when it has none.
std::wstring StateDateText(const CSellanDoc& doc) {
  const COleDateTime date = CSellanDoc::GetStatusEntryDate(doc.m_strCurrentStatusXML);
  return date.GetStatus() == COleDateTime::valid ? date.Format(L"%Y%m%d_%H%M") : std::wstring();
}

}  // namespace

// The view's own transfer: the data source to the clipboard, or dragged with its picture.
class CCrossSectionView::CDataSourceTransfer : public IXSecTransfer {
 public:
  void Hand(COleDataFileSource& source, BOOL bClipboard, const CDragPicture* pPicture, CPoint ptScreen) override {
    // The picture and the screen point matter to a drag only; a copy passes null and (0, 0) for
    // them.
    if (bClipboard)
      source.SetClipboard();
    else
      DragTransferSource(source, pPicture, ptScreen);
  }
};

// A transfer set in m_pTransfer takes precedence. Otherwise the view's own is created on first use
// and kept, so later calls return the same object.
IXSecTransfer* CCrossSectionView::GetTransfer() {
  if (m_pTransfer) return m_pTransfer;
  if (!m_pOwnTransfer) m_pOwnTransfer = std::make_unique<CDataSourceTransfer>();
  return m_pOwnTransfer.get();
}

// The format comes from the registry, so it is expanded here character by character; a printf
// would read arguments that don't exist if the format had a conversion too many. A format that
// breaks the rules below is dropped whole for kDefaultNaming.
std::wstring CCrossSectionView::FormatTransferName(const std::wstring& strNamingFormat, const std::wstring& strDate,
                                                   int number) {
  // Exactly one %s before exactly one %d; "%%" stays a percent sign; nothing else is a placeholder.
  auto expand = [&](const std::wstring& format, std::wstring& out) {
    int strings = 0, numbers = 0;
    out.clear();
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] != L'%') {
        out += format[i];
        continue;
      }
      // A percent sign in last place names no conversion, so the format is refused.
      if (i + 1 >= format.size()) return false;
      // The two counters enforce the order: "%d_%s" fails at its %d because no %s has come before
      // it, and a second %s fails too.
      const wchar_t c = format[++i];
      if (c == L'%') {
        out += L'%';
      } else if (c == L's' && strings == 0 && numbers == 0) {
        out += strDate, ++strings;
      } else if (c == L'd' && strings == 1 && numbers == 0) {
        out += std::to_wstring(number), ++numbers;
      } else {
        return false;
      }
    }
    // Without the number, every image of a set would get the same name and overwrite the one
    // before. The separators are looked for in the expanded text, so a slash that arrives with the
    // date is caught as well.
    return strings == 1 && numbers == 1 && out.find_first_of(L"/\\") == std::wstring::npos;
  };
  std::wstring name;
  // A failed expansion can leave part of a name behind; the second call clears it before it
  // starts.
  if (!expand(strNamingFormat, name)) expand(kDefaultNaming, name);
  return name;
}

// An unknown conversion or a slash in the result starts again with kDefaultDate, which has
// neither, so the recursion ends after one step.
std::wstring CCrossSectionView::FormatTransferDate(const std::wstring& strDateFormat, const QDateTime& time) {
  // A bounded strftime template: conversions of the date and time only.
  const std::wstring format = strDateFormat.empty() || strDateFormat.size() > 64 ? kDefaultDate : strDateFormat;
  std::wstring out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign in last place is copied as it stands, whereas FormatTransferName refuses it.
    if (format[i] != L'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const wchar_t c = format[++i];
    // Pads to two digits, so that the fields keep their width and names sort by time: 7 gives 07,
    // 12 stays 12.
    auto two = [](int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); };
    switch (c) {
      case L'Y': out += std::to_wstring(time.date().year()); break;
      case L'm': out += two(time.date().month()); break;
      case L'd': out += two(time.date().day()); break;
      case L'H': out += two(time.time().hour()); break;
      case L'M': out += two(time.time().minute()); break;
      case L'S': out += two(time.time().second()); break;
      case L'%': out += L'%'; break;
      default: return FormatTransferDate(kDefaultDate, time);
    }
  }
  return out.find_first_of(L"/\\") == std::wstring::npos ? out : FormatTransferDate(kDefaultDate, time);
}

BOOL CCrossSectionView::CanPrint() {
  CSmartLog_ log(m_iLogChannel, L"xmx7| CCrossSectionView::CanPrint()");
  const BOOL bRendering = Doc() ? Doc()->isRenderingCrossSections : FALSE;
  if (!m_bEnableImageCreation || (!bRendering && m_pairXSecPivot.second >= 0 && !m_vImage.empty())) return TRUE;
  // The values tested are logged only when the answer is FALSE.
  log.LogFormatLineW(L"iydC| m_bEnableImageCreation = %d", m_bEnableImageCreation);
  log.LogFormatLineW(L"574e| isRenderingCrossSections = %d", bRendering);
  log.LogFormatLineW(L"Feec| m_pairXSecPivot.second = %d", m_pairXSecPivot.second);
  log.LogFormatLineW(L"akXm| m_vImage.size() = %d", GetWindowCount());
  return FALSE;
}

// The filter index decides the format, whatever extension was typed. TIFF puts the raw 16-bit
// pixels of all images into one file; JPEG and BMP write one rendered picture per image, numbered
// from 1. For example, scan.png with filter 1 and the indexes 0 and 2 gives scan_1.jpg and
// scan_3.jpg.
BOOL CCrossSectionView::ExportFiles(const std::wstring& strChosenPath, int iFilterIndex) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc || strChosenPath.empty()) return FALSE;
  static constexpr const wchar_t* kExtensions[] = {L".jpg", L".bmp", L".tif"};
  std::filesystem::path path(strChosenPath);
  // The index counts from 1. Clamping keeps the table access in range: 0 is taken as JPEG, 9 as
  // TIFF.
  path.replace_extension(kExtensions[std::clamp(iFilterIndex, 1, 3) - 1]);
  std::wstring base = path.wstring();
  // Relies on each entry of kExtensions being four characters long with its dot; a longer one
  // would leave a piece of itself in base.
  base.resize(base.size() - 4);
  const std::wstring ext = path.extension().wstring().substr(1);
  const std::vector<int> indexes = SelectedWithCurrent(TRUE, nullptr);
  std::vector<int> valid;
  // Indexes without a window are dropped here, so both branches below can use GetWindow's result
  // unchecked.
  for (int i : indexes)
    if (GetWindow(i)) valid.push_back(i);

  if (ext == L"tif") {
    // Nothing to write counts as success and shows no error.
    if (valid.empty()) return TRUE;
    const std::wstring file = path.wstring();
    bool bWritten = false;
    if (valid.size() == 1) {
      try {
        CTiff16_(GetWindow(valid[0])->m_a2dRawImage).Save(file);
        bWritten = true;
      } catch (const std::exception&) {
        std::error_code ignored;
        // Clears away what a failed Save may have left. The overload with an error code keeps a
        // failed removal from throwing out of the handler.
        std::filesystem::remove(path, ignored);
      }
    } else {
      std::vector<const CArray2D<unsigned short>*> images;
      // These point into the windows' own arrays, so the windows must stay unchanged until
      // WriteTiffStack returns.
      for (int i : valid) images.push_back(&GetWindow(i)->m_a2dRawImage);
      bWritten = WriteTiffStack(file, images);
    }
    if (!bWritten) ReportSaveError(path.filename().wstring(), std::wstring());
    return bWritten ? TRUE : FALSE;
  }

  for (int i : valid) {
    CCSBitmapWnd* pWnd = GetWindow(i);
    const std::wstring file = base + L"_" + std::to_wstring(i + 1) + L"." + ext;
    const CSize size = pWnd->GetOriginalImageSize();
    const QImage picture = pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), pDoc->m_bShowRulers);
    if (picture.isNull()) continue;  // a window without a picture is skipped
    std::wstring reason;
    const bool bSaved = ext == L"jpg" ? SaveImageFile(picture, file, "JPG", 100, &reason)
                                      : SaveImageFile(picture, file, "BMP", -1, &reason);
    if (!bSaved) {
      // The first failure ends the export; the files written before it stay on disk.
      ReportSaveError(file, reason);
      return FALSE;
    }
  }
  return TRUE;
}

// A limit of 0 switches copying and dragging off, a negative one means no limit. The current
// cross-section joins only while m_pairXSecPivot.first is 0; OnSelectXSection sets that to 1 when
// a Ctrl click takes the current one out.
std::vector<int> CCrossSectionView::CopyOrDragSet(int* pnMax) {
  *pnMax = m_settings.iMaximumDragAndDropImages;
  if (*pnMax == 0) return {};
  std::vector<int> set = SelectedWithCurrent(m_pairXSecPivot.first == 0 ? TRUE : FALSE, nullptr);
  set.erase(std::remove_if(set.begin(), set.end(), [this](int i) { return GetWindow(i) == nullptr; }), set.end());
  // Cut only after the indexes without a window are gone, so that they don't use up the limit. The
  // lowest stay: {2, 5, 9} with a limit of 2 leaves {2, 5}, even when 9 is the current one.
  if (*pnMax > 0 && static_cast<int>(set.size()) > *pnMax) set.resize(static_cast<std::size_t>(*pnMax));
  return set;
}

// The result holds the paths of the images that AddImageToPrintList accepted, so it can be shorter
// than the set. The same calls pass pList along, so its XML should be read only after this
// returns.
std::vector<std::wstring> CCrossSectionView::WriteTransferFiles(IPrintImageList* pList, QImage* pFirstDib) {
  int nMax = 0;
  const std::vector<int> set = CopyOrDragSet(&nMax);
  std::vector<std::wstring> files;
  if (set.empty() || !Doc()) return files;
  const CRegistryEx key(HKEY_CURRENT_USER, kCrossSectionsKey, 0);
  const std::wstring naming = key.ReadString(L"strNamingFormat", kDefaultNaming);
  const std::wstring date = FormatTransferDate(key.ReadString(L"strDateFormat", kDefaultDate), QDateTime::currentDateTime());
  const std::wstring folder = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  const CCrossSectionImageData* pData = GetCrossSectionImageData();
  // -1.0 stands for an interval that isn't known because there is no image data.
  const double interval = pData ? pData->GetInterval() : -1.0;
  int k = 0;
  for (int i : set) {
    const std::wstring path = (std::filesystem::path(folder) / FormatTransferName(naming, date, i + 1)).wstring();
    if (AddImageToPrintList(GetWindow(i), GetPrintImageType(), k, FALSE, path, pList, k == 0 ? pFirstDib : nullptr,
                            FALSE, i + 1, interval))
      files.push_back(path);
    // Failed images count too, so a position follows the set, and no later image is asked to fill
    // pFirstDib when the first one fails.
    ++k;
  }
  return files;
}

void CCrossSectionView::OnCopySelected() {
  if (m_settings.iMaximumDragAndDropImages == 0) return;
  m_pDataSource.reset();
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  QImage dib;
  const std::vector<std::wstring> files = WriteTransferFiles(pList.get(), &dib);
  // The source is kept in a member because Hand receives it by reference and the clipboard or drag
  // may outlast this call.
  m_pDataSource = MakeTransferFileSource(files, pList->GetXmlAsGlobal(), dib.isNull() ? nullptr : &dib);
  GetTransfer()->Hand(*m_pDataSource, TRUE, nullptr, CPoint(0, 0));
}

// Entries without a window or widget are passed over. A point between the images gives null, and
// the drag then goes without a picture.
CCSBitmapWnd* CCrossSectionView::WindowAtScreenPoint(CPoint ptScreen) const {
  for (const CImageEntry& e : m_vImage) {
    if (!e.pWnd || !e.pWnd->GetWidget()) continue;
    CRect r;
    e.pWnd->GetWindowRect(&r);
    if (r.PtInRect(ptScreen)) return e.pWnd;
  }
  return nullptr;
}

void CCrossSectionView::OnDoDragNDrop(CPoint ptScreen) {
  int nMax = 0;
  // Tested before the old source is released, so a drag with nothing to carry writes no files and
  // leaves that source in place. WriteTransferFiles works out the set again for itself.
  if (CopyOrDragSet(&nMax).empty()) return;
  m_pDataSource.reset();
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  const std::vector<std::wstring> files = WriteTransferFiles(pList.get(), nullptr);
  m_pDataSource = MakeTransferFileSource(files, pList->GetXmlAsGlobal(), nullptr);
  CCSBitmapWnd* pWnd = WindowAtScreenPoint(ptScreen);
  if (!pWnd) {
    GetTransfer()->Hand(*m_pDataSource, FALSE, nullptr, ptScreen);
    return;
  }
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  const QSize screen = pScreen ? pScreen->size() : QSize(0, 0);
  CSellanDoc* pDoc = Doc();
  const CDragPicture picture =
      MakeDragPicture(pWnd, ptScreen, GetScreenBasedSize(screen.width(), screen.height()), [pDoc](BOOL bShow) {
        if (pDoc) pDoc->m_annotations.SetShowTextForAll(bShow, FALSE);
      });
  // The picture lives on this stack frame, so Hand must be done with the pointer when it returns.
  GetTransfer()->Hand(*m_pDataSource, FALSE, &picture, ptScreen);
}

// Prints the one given window, whatever is selected, through a job folder of its own. The window
// must be one of m_vImage, as its position there gives the image's number. On success the folder
// stays, because the host is given its path.
BOOL CCrossSectionView::OnPrintSnapshot(CCSBitmapWnd* pWnd) {
  CSellanDoc* pDoc = Doc();
  const auto it = std::find_if(m_vImage.begin(), m_vImage.end(), [pWnd](const CImageEntry& e) { return e.pWnd == pWnd; });
  if (!pWnd || !pDoc || it == m_vImage.end()) return FALSE;
  const int index = static_cast<int>(it - m_vImage.begin());
  const std::wstring base = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  CVarnelImageList job(pDoc->m_patientInformation, base, L"");
  const std::wstring folder = job.GetStaticImagesFolder();
  const std::wstring path = (std::filesystem::path(folder) / (L"CT_Z_" + StateDateText(*pDoc) + L".bmp")).wstring();
  const CCrossSectionImageData* pData = GetCrossSectionImageData();
  // The folder is tested first, so no image is attempted without it. Either failure removes the
  // whole job folder, leaving no half-filled job behind.
  if (!plat::IsDirectory(folder) ||
      !AddImageToPrintList(pWnd, GetPrintImageType(), index, TRUE, path, &job, nullptr, FALSE, index + 1,
                           pData ? pData->GetInterval() : -1.0)) {
    DeleteFolderSilently(job.GetFolder());
    return FALSE;
  }
  // An image without an area isn't announced, nor is any when the document's host link isn't an
  // IHostLink. The result is still TRUE: it speaks for the image in the job, not for the
  // announcement.
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx >= 1 && size.cy >= 1)
    if (auto* pHost = dynamic_cast<IHostLink*>(pDoc->GetHostLink()))
      pHost->FireImagesSavedForPrint(job.GetFolder(), path, size.cx, size.cy, pDoc->GetVoxelSizeMM(), L"CT_Z",
                                     pDoc->m_szPatientID, job.GetImageListText());
  return TRUE;
}

void CCrossSectionView::AddPrintImages(IVarnelJob& job) {
  // The joint cross-sections print into the side's sub-folder.
  PrintView(dynamic_cast<IPrintImageList*>(&job), job.GetImagesFolder(GetTmjSideLabel(GetPrintImageType())));
}

// Needs a calculated curve and a document; otherwise nothing is written and the answer is FALSE.
BOOL CCrossSectionView::PrintView(IPrintImageList* pList, const std::wstring& strFolder) {
  CCurveData* pCurve = GetCurve();
  if (!pCurve || !pCurve->m_bCalculated || !Doc()) return FALSE;
  const std::wstring date = StateDateText(*Doc());
  const CCrossSectionImageData* pData = GetCrossSectionImageData();
  const double interval = pData ? pData->GetInterval() : -1.0;
  int k = 0;
  for (int i : SelectedWithCurrent(TRUE, nullptr)) {
    CCSBitmapWnd* pWnd = GetWindow(i);
    if (!pWnd) continue;
    // The name carries the index counted from 0, while the list is given i + 1: index 4 goes into
    // a file ending in _4.bmp with the number 5.
    const std::wstring file =
        (std::filesystem::path(strFolder) / (L"CS_" + date + L"_" + std::to_wstring(i) + L".bmp")).wstring();
    AddImageToPrintList(pWnd, GetPrintImageType(), k, FALSE, file, pList, nullptr, FALSE, i + 1, interval);
    // Counts only the indexes that have a window, so list positions have no gaps: with 3, 4 and 6
    // selected and no window for 4, 6 gets position 1.
    ++k;
  }
  return TRUE;
}
