// Clipboard and drag-and-drop data in the Windows formats: CF_UNICODETEXT as text, CF_DIB as image
// data, CF_HDROP as a URI list, registered clipboard formats (RegisterClipboardFormatW) as custom MIME
// types carrying the same bytes. CDataSource gathers what is offered and hands it to the clipboard
// or to a QDrag; temporary files it is told to own are deleted when Qt frees the mime data (the
// clipboard's next owner replaces it, or the drag ends), and folders it owns then go when empty. CDataObject reads what is offered.
// CF_TEXT given as bytes (CacheData) travels as they are under a MIME type of its own; read as
// bytes, plain text from elsewhere gives its UTF-16 code units and a zero one.
#pragma once
#include <QImage>
#include <QMimeData>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

class CDataSource {
 public:
  CDataSource();
  ~CDataSource();
  CDataSource(const CDataSource&) = delete;
  CDataSource& operator=(const CDataSource&) = delete;

  void CacheText(const std::wstring& text);
  void CacheImage(const QImage& image);
  void CacheFiles(const std::vector<std::filesystem::path>& files);
  // A registered format's bytes, or CF_TEXT's; FALSE for another number.
  BOOL CacheData(UINT format, const std::vector<std::uint8_t>& bytes);
  // The file is deleted when the mime data is freed.
  void OwnTemporaryFile(const std::filesystem::path& file);
  // The folder is removed when the mime data is freed, after the owned files, if it is empty then.
  void OwnTemporaryFolder(const std::filesystem::path& folder);

  // Puts the data on the clipboard (the clipboard owns it from then on); the source is empty after.
  void SetClipboard();
  // The data for a QDrag (which then owns it); the source is empty after.
  QMimeData* TakeMimeData();

 private:
  QMimeData* m_pData;
};

class CDataObject {
 public:
  // Reads the clipboard's current data.
  void AttachClipboard();
  // Reads mime data that the caller keeps alive (a drop event's).
  void Attach(const QMimeData* pData) { m_pData = pData; }

  BOOL IsDataAvailable(UINT format) const;
  std::optional<std::wstring> GetText() const;
  QImage GetImage() const;  // null when none
  std::vector<std::filesystem::path> GetFiles() const;
  std::optional<std::vector<std::uint8_t>> GetData(UINT format) const;

 private:
  const QMimeData* m_pData = nullptr;
};
