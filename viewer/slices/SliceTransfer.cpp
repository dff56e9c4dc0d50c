// Time-template names and the transfer data of the slice views.
#include "viewer/slices/SliceTransfer.h"

#include <QBitmap>
#include <QDrag>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/TempFolder.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/panels/controls/OleDropSourceEx.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

// Counts the characters of the template, not of the expanded name, which can come out longer: %Y
// takes two characters and gives four.
constexpr std::size_t kMaxTemplate = 128;

// Removes the transfer file when the data that offers it is deleted.
class CTempFileOwner : public QObject {
 public:
  // The mime data is the parent, so Qt deletes this object along with it and no one has to keep a
  // pointer to it.
  CTempFileOwner(QObject* pParent, std::wstring strPath) : QObject(pParent), m_strPath(std::move(strPath)) {}
  ~CTempFileOwner() override {
    // The overload with an error code does not throw when the file is already gone or still held
    // open; an exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(m_strPath), ignored);
  }

 private:
  std::wstring m_strPath;
};

// Stops at the first character or conversion it does not accept and returns false; out then holds
// what was expanded up to there. For 5 February 2024, "%Y-%j" gives "2024-036".
bool Expand(const std::wstring& format, const QDateTime& time, std::wstring& out) {
  out.clear();
  if (format.empty() || format.size() > kMaxTemplate) return false;
  const auto two = [](int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); };
  for (std::size_t i = 0; i < format.size(); ++i) {
    const wchar_t ch = format[i];
    // Both separators are refused so that the result stays a single file name when JoinPath
    // appends it to a folder.
    if (ch == L'/' || ch == L'\\') return false;
    if (ch != L'%') {
      out += ch;
      continue;
    }
    // A % at the very end has no conversion letter. The test also keeps the ++i below within the
    // string.
    if (i + 1 >= format.size()) return false;
    switch (format[++i]) {
      case L'Y': out += std::to_wstring(time.date().year()); break;
      case L'y': out += two(time.date().year() % 100); break;
      case L'm': out += two(time.date().month()); break;
      case L'd': out += two(time.date().day()); break;
      // The day of the year always takes three digits: two() pads to two, and the extra 0 is added
      // below 100, so 5 gives 005, 45 gives 045 and 200 stays as it is.
      case L'j': {
        const int day = time.date().dayOfYear();
        out += (day < 100 ? L"0" : L"") + two(day);
        break;
      }
      case L'H': out += two(time.time().hour()); break;
      case L'M': out += two(time.time().minute()); break;
      case L'S': out += two(time.time().second()); break;
      case L'%': out += L'%'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

// A folder that already ends in a slash gets no second one: "out" and "out/" both give "out/a.bmp"
// for "a.bmp".
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return GetTempFilePath(name);
  return folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

// An empty template is refused by Expand, so passing one is the way to ask for the default
// directly. The second Expand clears the string first, so nothing of a refused template gets into
// the default name.
std::wstring FormatTimeName(const std::wstring& strTemplate, const std::wstring& strDefault, const QDateTime& time) {
  std::wstring out;
  if (Expand(strTemplate, time, out)) return out;
  Expand(strDefault, time, out);
  return out;
}

std::unique_ptr<QMimeData> MakeTransferMime(const std::wstring& strFile, const std::string& imageListBytes,
                                            const QImage* pImage) {
  auto pMime = std::make_unique<QMimeData>();
  pMime->setUrls({QUrl::fromLocalFile(QString::fromStdWString(strFile))});
  pMime->setData(QString::fromWCharArray(CF_ZRKDATA_TEXT), QByteArray::fromStdString(imageListBytes));
  if (pImage) pMime->setImageData(*pImage);
  // From here on the file lives exactly as long as the mime data. That holds for early exits too:
  // when StartImageDrag returns before the drag, its unique_ptr deletes the data and the file with
  // it.
  new CTempFileOwner(pMime.get(), strFile);
  return pMime;
}

QSize DragImageSize(QSize full, QSize screen) {
  if (full.width() <= 0 || full.height() <= 0) return QSize(0, 0);
  const int limit = screen.width() > 0 && screen.height() > 0 ? std::min(screen.width(), screen.height()) / 10 : 96;
  const int shorter = std::min(full.width(), full.height());
  if (shorter <= limit) return full;
  const double f = static_cast<double>(limit) / shorter;
  // Adding 0.5 rounds to the nearest pixel. The floor of 1 counts when the limit is 0, on a screen
  // side under 10 pixels.
  return QSize(std::max(1, static_cast<int>(full.width() * f + 0.5)), std::max(1, static_cast<int>(full.height() * f + 0.5)));
}

void StartImageDrag(QWidget* pSource, CBitmapWnd* pWnd, std::unique_ptr<QMimeData> pMime, CPoint ptScreen,
                    const std::function<void(BOOL)>& pShowTexts) {
  if (!pSource || !pWnd || !pMime) return;
  const CSize full = pWnd->GetOriginalImageSize();
  if (pShowTexts) pShowTexts(FALSE);
  const QImage picture = pWnd->RenderToBitmap(CRect(0, 0, full.cx, full.cy), FALSE);
  // The texts are back before exec below, which does not return until the drag has ended;
  // otherwise the window would show without them for the whole drag.
  if (pShowTexts) pShowTexts(TRUE);
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  const QSize size = DragImageSize(QSize(full.cx, full.cy), pScreen ? pScreen->size() : QSize());
  auto* pDrag = new QDrag(pSource);
  // The drag takes ownership of the data, and Qt deletes the drag object itself once it is over,
  // so neither is deleted here.
  pDrag->setMimeData(pMime.release());
  if (!picture.isNull() && !size.isEmpty()) {
    QPixmap pixmap = QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    pDrag->setPixmap(pixmap);
    CPoint client = ptScreen;
    if (QWidget* pWidget = pWnd->GetWidget()) {
      const QPoint local = pWidget->mapFromGlobal(QPoint(ptScreen.x, ptScreen.y));
      client = CPoint(local.x(), local.y());
    }
    // Without a widget the full image size stands in for the window size. The floor of 1 keeps the
    // divisions for the hot spot from dividing by zero.
    const CSize shown = CSize(std::max(1, pWnd->GetWidget() ? pWnd->GetWidget()->width() : full.cx),
                              std::max(1, pWnd->GetWidget() ? pWnd->GetWidget()->height() : full.cy));
    // With the cursor 200 pixels into a window 800 wide and a drag image 144 wide, the hot spot
    // lies at 200 * 144 / 800 = 36.
    pDrag->setHotSpot(QPoint(client.x * size.width() / shown.cx, client.y * size.height() / shown.cy));
  }
  pDrag->exec(Qt::CopyAction);
}

std::unique_ptr<COleDataFileSource> MakeTransferFileSource(const std::vector<std::wstring>& files,
                                                           const std::string& imageListBytes, const QImage* pFirstDib) {
  auto pSource = std::make_unique<COleDataFileSource>();
  for (const std::wstring& file : files) pSource->AddFile(file.c_str());
  pSource->CacheDropFiles();
  pSource->CacheData(CF_ZRKDATA, std::vector<std::uint8_t>(imageListBytes.begin(), imageListBytes.end()));
  // A null image is left out, and the source still offers the files and the list.
  if (pFirstDib && !pFirstDib->isNull()) pSource->CacheImage(*pFirstDib);
  return pSource;
}

CDragPicture MakeDragPicture(CBitmapWnd* pWnd, CPoint ptScreen, int nLimit, const std::function<void(BOOL)>& pShowTexts) {
  CDragPicture picture;
  if (!pWnd || !pWnd->HasImage()) return picture;
  const CSize full = pWnd->GetOriginalImageSize();
  if (full.cx <= 0 || full.cy <= 0) return picture;
  int w = 0, h = 0;
  // The shorter side is cut to the limit and the longer one follows: 1200 x 800 with a limit of
  // 100 gives 150 x 100. The products are formed in 64 bits so that large images do not overflow
  // an int.
  if (full.cx >= full.cy) {
    h = std::min<int>(full.cy, nLimit);
    w = static_cast<int>(static_cast<std::int64_t>(h) * full.cx / full.cy);
  } else {
    w = std::min<int>(full.cx, nLimit);
    h = static_cast<int>(static_cast<std::int64_t>(w) * full.cy / full.cx);
  }
  // Catches a limit of zero or less. The returns all come before the texts are hidden, so none of
  // them can leave the window without its texts.
  if (w <= 0 || h <= 0) return picture;
  if (pShowTexts) pShowTexts(FALSE);
  picture.image = pWnd->RenderToBitmap(CRect(0, 0, w, h), FALSE);
  if (pShowTexts) pShowTexts(TRUE);
  CRect client;
  pWnd->GetClientRect(&client);
  POINT local = ptScreen;
  pWnd->ScreenToClient(&local);
  const int cw = std::max(1, client.Width()), ch = std::max(1, client.Height());
  // Here the window is drawn at the small size directly, so the cursor's place is scaled from the
  // client area to w and h, not from the full image.
  picture.hotSpot = QPoint(static_cast<int>(static_cast<std::int64_t>(local.x) * w / cw),
                           static_cast<int>(static_cast<std::int64_t>(local.y) * h / ch));
  return picture;
}

void DragTransferSource(COleDataFileSource& source, const CDragPicture* pPicture, CPoint ptScreen) {
  COleDropSourceEx dropSource;
  if (pPicture && !pPicture->image.isNull() &&
      dropSource.SetDragImage(pPicture->image, pPicture->image.width(), pPicture->image.height(), RGB(255, 0, 0)))
    dropSource.BeginDragImage(POINT{pPicture->hotSpot.x(), pPicture->hotSpot.y()}, ptScreen, 0);
  source.DoDragDrop(DROPEFFECT_COPY, &dropSource);
  // Reached after a drop and after a cancelled drag alike, and also when no drag image was begun.
  dropSource.EndDragImage();
}

// Without a document the list is made with a default-constructed CPatientData, so callers get a
// list in either case.
std::unique_ptr<CVarnelImageList> MakeTransferImageList(const CSellanDoc* pDoc) {
  return CVarnelImageList::CreateForTransfer(pDoc ? pDoc->m_patientInformation : CPatientData());
}
