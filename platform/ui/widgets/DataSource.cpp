/*
 * Carries clipboard and drag data between the program's formats and Qt's mime data. CDataSource
 * fills one mime object and then gives it away, temporary files included, starting afresh with an
 * empty one. CDataObject only looks at mime data that belongs to someone else. Both sides get the
 * MIME type of raw bytes from FormatMimeType, so what CacheData stores GetData finds again.
 */
#include "platform/ui/widgets/DataSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <system_error>

#include "platform/ui/core/RegisteredIds.h"

namespace {

// Mime data that deletes the temporary files it owns when Qt frees it, then its folders that are
// empty.
class COwningMimeData : public QMimeData {
 public:
  // Folders go in the order they were registered, so an inner one must come before its parent:
  // with b inside a, the order b, a removes both, while a, b leaves a behind. The error codes keep
  // a failed deletion from throwing out of the destructor.
  ~COwningMimeData() override {
    for (const auto& file : m_files) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
    }
    for (const auto& folder : m_folders) {
      std::error_code ec;
      // symlink_status does not follow links, so a link to a folder does not count as a folder and
      // stays.
      if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)) &&
          std::filesystem::is_empty(folder, ec))
        std::filesystem::remove(folder, ec);
    }
  }
  std::vector<std::filesystem::path> m_files;
  std::vector<std::filesystem::path> m_folders;
};

}  // namespace

// m_pData is declared as plain QMimeData but must point to a COwningMimeData, since the casts in
// the two OwnTemporary methods rely on it.
CDataSource::CDataSource() : m_pData(new COwningMimeData) {}

// Data that was never handed over is freed here, and its temporary files are deleted with it.
CDataSource::~CDataSource() { delete m_pData; }

void CDataSource::CacheText(const std::wstring& text) { m_pData->setText(QString::fromStdWString(text)); }

void CDataSource::CacheImage(const QImage& image) { m_pData->setImageData(image); }

void CDataSource::CacheFiles(const std::vector<std::filesystem::path>& files) {
  QList<QUrl> urls;
  for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
  m_pData->setUrls(urls);
}

namespace {
// The bytes of CF_TEXT as a program put them there (not necessarily ANSI text).
constexpr const char* kCfTextMime = "application/x-halvex-cf-text";

std::string FormatMimeType(UINT format) {
  return format == CF_TEXT ? std::string(kCfTextMime) : plat::ui::ClipboardFormatMimeType(format);
}
}  // namespace

BOOL CDataSource::CacheData(UINT format, const std::vector<std::uint8_t>& bytes) {
  const std::string mimeType = FormatMimeType(format);
  if (mimeType.empty()) return FALSE;
  m_pData->setData(QString::fromStdString(mimeType),
                   QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  return TRUE;
}

// The file is tied to the mime object held at this moment, so call this before SetClipboard or
// TakeMimeData; afterwards it would go to the next, empty one.
void CDataSource::OwnTemporaryFile(const std::filesystem::path& file) {
  static_cast<COwningMimeData*>(m_pData)->m_files.push_back(file);
}

void CDataSource::OwnTemporaryFolder(const std::filesystem::path& folder) {
  static_cast<COwningMimeData*>(m_pData)->m_folders.push_back(folder);
}

QMimeData* CDataSource::TakeMimeData() {
  QMimeData* pData = m_pData;
  m_pData = new COwningMimeData;
  return pData;
}

void CDataSource::SetClipboard() { QGuiApplication::clipboard()->setMimeData(TakeMimeData()); }

// The clipboard keeps ownership and may replace the object when its content changes, so read soon
// and attach again later.
void CDataObject::AttachClipboard() { m_pData = QGuiApplication::clipboard()->mimeData(); }

BOOL CDataObject::IsDataAvailable(UINT format) const {
  if (!m_pData) return FALSE;
  switch (format) {
    case CF_TEXT: return m_pData->hasText() || m_pData->hasFormat(kCfTextMime);
    // Bytes stored by CacheData as CF_TEXT do not count here, as their encoding is unknown.
    case CF_UNICODETEXT: return m_pData->hasText();
    case CF_DIB: return m_pData->hasImage();
    case CF_HDROP: return m_pData->hasUrls();
    default: {
      const std::string mimeType = plat::ui::ClipboardFormatMimeType(format);
      return !mimeType.empty() && m_pData->hasFormat(QString::fromStdString(mimeType));
    }
  }
}

std::optional<std::wstring> CDataObject::GetText() const {
  if (!m_pData || !m_pData->hasText()) return std::nullopt;
  return m_pData->text().toStdWString();
}

QImage CDataObject::GetImage() const {
  if (!m_pData || !m_pData->hasImage()) return QImage();
  return qvariant_cast<QImage>(m_pData->imageData());
}

std::vector<std::filesystem::path> CDataObject::GetFiles() const {
  std::vector<std::filesystem::path> files;
  if (!m_pData) return files;
  for (const QUrl& url : m_pData->urls())
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  return files;
}

std::optional<std::vector<std::uint8_t>> CDataObject::GetData(UINT format) const {
  // Bytes stored explicitly as CF_TEXT win over this conversion.
  if (format == CF_TEXT && m_pData && !m_pData->hasFormat(kCfTextMime) && m_pData->hasText()) {
    // Plain text from elsewhere: its UTF-16 code units and a zero one.
    const QString text = m_pData->text();
    std::vector<std::uint8_t> bytes;
    for (const QChar c : text) {
      // Low byte first: U+0416 becomes 16 04, and the text "A" ends up as 41 00 00 00 with the
      // terminator. A character outside the basic plane is two QChars and so gives four bytes.
      bytes.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
  }
  const std::string mimeType = FormatMimeType(format);
  if (!m_pData || mimeType.empty() || !m_pData->hasFormat(QString::fromStdString(mimeType))) return std::nullopt;
  const QByteArray bytes = m_pData->data(QString::fromStdString(mimeType));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
