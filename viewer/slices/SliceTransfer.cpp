// Time-template names and the transfer data of the slice views.
#include "viewer/slices/SliceTransfer.h"

#include <QUrl>
#include <QXmlStreamWriter>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/text/NumberText.h"
#include "viewer/core/ClipboardFormats.h"

namespace {

constexpr std::size_t kMaxTemplate = 128;

// Removes the transfer file when the data that offers it is deleted.
class CTempFileOwner : public QObject {
 public:
  CTempFileOwner(QObject* pParent, std::wstring strPath) : QObject(pParent), m_strPath(std::move(strPath)) {}
  ~CTempFileOwner() override {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(m_strPath), ignored);
  }

 private:
  std::wstring m_strPath;
};

bool Expand(const std::wstring& format, const QDateTime& time, std::wstring& out) {
  out.clear();
  if (format.empty() || format.size() > kMaxTemplate) return false;
  const auto two = [](int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); };
  for (std::size_t i = 0; i < format.size(); ++i) {
    const wchar_t ch = format[i];
    if (ch == L'/' || ch == L'\\') return false;
    if (ch != L'%') {
      out += ch;
      continue;
    }
    if (i + 1 >= format.size()) return false;
    switch (format[++i]) {
      case L'Y': out += std::to_wstring(time.date().year()); break;
      case L'y': out += two(time.date().year() % 100); break;
      case L'm': out += two(time.date().month()); break;
      case L'd': out += two(time.date().day()); break;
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

std::wstring FormatTimeName(const std::wstring& strTemplate, const std::wstring& strDefault, const QDateTime& time) {
  std::wstring out;
  if (Expand(strTemplate, time, out)) return out;
  Expand(strDefault, time, out);
  return out;
}

std::string CTransferImageList::WriteXML() const {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("ImageList"));
  for (const CPrintImageRecord& r : m_records) {
    xml.writeStartElement(QStringLiteral("Image"));
    xml.writeAttribute(QStringLiteral("Type"), QString::number(r.type));
    xml.writeAttribute(QStringLiteral("Index"), QString::number(r.index));
    xml.writeAttribute(QStringLiteral("Number"), QString::number(r.number));
    xml.writeAttribute(QStringLiteral("WidthMM"), QString::fromStdString(plat::FormatText("%g", r.dWidthMM)));
    xml.writeAttribute(QStringLiteral("HeightMM"), QString::fromStdString(plat::FormatText("%g", r.dHeightMM)));
    xml.writeAttribute(QStringLiteral("Static"), r.bStatic ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("GroupId"), QString::fromStdWString(r.strGroupId));
    xml.writeAttribute(QStringLiteral("Path"), QString::fromStdWString(r.strPath));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return text.toStdString();
}

std::unique_ptr<QMimeData> MakeTransferMime(const std::wstring& strFile, const CTransferImageList& list,
                                            const QImage* pImage) {
  auto pMime = std::make_unique<QMimeData>();
  pMime->setUrls({QUrl::fromLocalFile(QString::fromStdWString(strFile))});
  pMime->setData(QString::fromWCharArray(CF_ZRKDATA_TEXT), QByteArray::fromStdString(list.WriteXML()));
  if (pImage) pMime->setImageData(*pImage);
  new CTempFileOwner(pMime.get(), strFile);
  return pMime;
}
