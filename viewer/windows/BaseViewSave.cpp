// CBaseView: saving a window's picture as JPEG or BMP, with the viewing-state sidecar.
#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <filesystem>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/windows/BaseView.h"

namespace {

// Renders a window's picture at the image's own size, encodes it in memory and writes it to disk.
// One route writes a BMP unattended and puts the document's viewing state beside it as XML. The
// other asks for a name and type, writes JPEG or BMP without a sidecar, and shows a message on
// failure. Both go through RenderFullSize and SaveImageFile, where a missing window or image
// travels on as a null QImage and ends as an ordinary save failure.
const plat::ui::NeutralTexts kSaveTexts{{154, L"An error occured while saving %1."}};

constexpr const wchar_t* kSaveFilter = L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||";

// The path with its extension (after the last dot of the file name) replaced.
std::wstring WithExtension(const std::wstring& path, const wchar_t* extension) {
  const std::size_t slash = path.find_last_of(L'/');
  const std::size_t dot = path.find_last_of(L'.');
  // A dot inside a directory name is no extension, and neither is a dot that starts the file name:
  // "/a.b/scan" becomes "/a.b/scan.jpg", and "/x/.cfg" becomes "/x/.cfg.jpg".
  const bool bHasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
  return (bHasExtension ? path.substr(0, dot) : path) + extension;
}

// Text 154 with the file name, then the reason the image could not be written.
void ReportImageSaveFailure(const std::wstring& path, const std::wstring& reason) {
  std::wstring text;
  AfxFormatString1(text, 154, path.c_str());
  AfxMessageBox(text + L"\n\n" + reason, MB_ICONERROR);
}

}  // namespace

bool SaveImageFile(const QImage& image, const std::wstring& path, const char* format, int quality,
                   std::wstring* pError) {
  // The picture is encoded into memory first, so a null image or a failing encoder returns before
  // the file at path is touched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (image.isNull() || !writer.write(image)) {
    if (pError)
      *pError = image.isNull() ? std::wstring(L"There is no image to save.") : writer.errorString().toStdWString();
    return false;
  }
  return WriteWholeFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()), pError);
}

// A Tuesday at 09:07:02 ends in "(Tue)09:07:02". QDate numbers Monday 1 to Sunday 7 and gives 0
// for an invalid date, which leaves the brackets empty instead of indexing outside kDays.
std::wstring CBaseView::FormatStateName(const std::wstring& prefix, const QDateTime& date) {
  static constexpr const wchar_t* kDays[7] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};
  const QDate d = date.date();
  const QTime t = date.time();
  const int weekday = d.dayOfWeek();
  return plat::FormatText(L"%ls_%04d/%02d/%02d(%ls)%02d:%02d:%02d", prefix.c_str(), d.year(), d.month(), d.day(),
                          weekday >= 1 && weekday <= 7 ? kDays[weekday - 1] : L"", t.hour(), t.minute(), t.second());
}

std::wstring CBaseView::SidecarPathOf(const std::wstring& path) { return WithExtension(path, L".xml"); }

QImage CBaseView::RenderFullSize(CBitmapWnd* pWnd, BOOL bRulers) const {
  if (!pWnd) return QImage();
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx <= 0 || size.cy <= 0) return QImage();
  return pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), bRulers);
}

BOOL CBaseView::SaveImageWithMetadata(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring&, BOOL bRulers,
                                      const QDateTime& date, std::wstring& sidecarPath) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::SaveImageWithMetadata()");
  sidecarPath.clear();
  const QImage picture = RenderFullSize(pWnd, bRulers);
  // A null pWnd yields a null picture and returns here, so pWnd can be dereferenced on the next
  // line.
  if (picture.isNull() || !SaveImageFile(picture, path, "BMP")) return FALSE;
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  if (!pDoc) return TRUE;
  CXmlDocument xml;
  std::wstring uid;
  const std::wstring header = FormatStateName(L"SLNRMetadata", date);
  pDoc->WriteCurrentStateToXML(uid, xml, header.c_str(), TRUE, TRUE);
  const std::wstring sidecar = SidecarPathOf(path);
  // The picture is already on disk, so a failed sidecar still returns TRUE. The caller learns of
  // it from sidecarPath, which stays empty, and a partly written XML file is removed.
  if (xml.SaveFile(sidecar)) {
    sidecarPath = sidecar;
  } else {
    log.LogFormatLineErrorW(L"The metadata file %ls could not be written.", sidecar.c_str());
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(plat::ToUtf8(sidecar)), ignored);
  }
  return TRUE;
}

BOOL CBaseView::SaveImageAs(const std::wstring& initialName, CBitmapWnd* pWnd) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::SaveImageAs()");
  CFileDialog dialog(FALSE, L"*.jpg", initialName.c_str(),
                     OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     kSaveFilter, this);
  // Cancelling and a failed save both return FALSE; only the failure is logged and shown.
  if (dialog.DoModal() != IDOK) return FALSE;
  // The chosen filter gives the type, whatever extension was typed.
  const bool bBitmap = dialog.GetFilterIndex() == 2;
  const std::wstring path = WithExtension(dialog.GetPathName(), bBitmap ? L".bmp" : L".jpg");
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : (pWnd ? pWnd->GetDocument() : nullptr);
  const QImage picture = RenderFullSize(pWnd, pDoc ? pDoc->GetShowRulers() : TRUE);
  std::wstring reason;
  // Quality -1 leaves the choice to Qt; 100 asks for the least JPEG compression.
  const bool bSaved = bBitmap ? SaveImageFile(picture, path, "BMP", -1, &reason)
                              : SaveImageFile(picture, path, "JPG", 100, &reason);
  if (!bSaved) {
    log.LogFormatLineErrorW(L"Saving %ls failed: %ls", path.c_str(), reason.c_str());
    ReportImageSaveFailure(path, reason);
    return FALSE;
  }
  return TRUE;
}
