/*
 * Loads a template's summary property set and turns its comments and two dates into display text.
 * ReadFromStorage has to come first: it fills m_propertySet and keeps a pointer to one section
 * inside it, which the getters share. While that pointer is null they return empty text.
 */
#include "viewer/print/SummaryInfo.h"

#include <QDateTime>
#include <QLocale>

#include "platform/text/Text.h"

const FMTID FMTID_SummaryInformation{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

bool CSummaryInfo::ReadFromStorage(const plat::storage::CCompoundFile* pStorage) {
  // Reset before anything can fail, because reading the set again destroys the section it pointed
  // to.
  m_pSummarySection = nullptr;
  if (!pStorage) return false;
  plat::storage::CStorageStream stream;
  if (pStorage->OpenStream(kSummaryStreamName, stream) != plat::storage::S_OK) return false;
  if (!m_propertySet.ReadFromStream(stream)) return false;
  m_pSummarySection = m_propertySet.GetSection(FMTID_SummaryInformation);
  return true;
}

std::wstring CSummaryInfo::GetComments() const {
  const CProperty* pProperty = m_pSummarySection ? m_pSummarySection->Get(PIDSI_COMMENTS) : nullptr;
  if (!pProperty) return {};
  std::uint32_t cb = 0;
  const auto* p = static_cast<const char*>(pProperty->Get(&cb));
  if (!p) return {};
  const std::uint32_t vt = pProperty->GetType();
  if (vt == VT_LPSTR) {
    std::string_view bytes(p, cb);
    // Cuts at the first terminator: "Draft" with two trailing zeros has 7 bytes and yields 5. With
    // no terminator the whole text stays.
    bytes = bytes.substr(0, bytes.find('\0'));
    return plat::CodePageToWide(bytes, plat::CP_THREAD_ACP);
  }
  // VT_BSTR text became UTF-16 when it was read, so both types decode alike.
  if (vt == VT_LPWSTR || vt == VT_BSTR) {
    std::wstring text = plat::FromUtf16LEBytes(p, cb);
    return text.substr(0, text.find(L'\0'));
  }
  return {};
}

std::wstring CSummaryInfo::GetDate(std::uint32_t dwPropID) const {
  const CProperty* pProperty = m_pSummarySection ? m_pSummarySection->Get(dwPropID) : nullptr;
  // The exact comparison also turns away a vector of file times.
  if (!pProperty || pProperty->GetType() != VT_FILETIME) return {};
  std::uint32_t cb = 0;
  const auto* p = static_cast<const std::uint8_t*>(pProperty->Get(&cb));
  if (!p || cb < 8) return {};
  std::uint64_t fileTime = 0;
  // Runs from the last byte to the first because the value is stored little-endian.
  for (int i = 7; i >= 0; --i) fileTime = (fileTime << 8) | p[i];
  return FormatFileTimeDate(fileTime);
}

std::wstring CSummaryInfo::GetCreateDate() const { return GetDate(PIDSI_CREATE_DTM); }
std::wstring CSummaryInfo::GetLastSaveDate() const { return GetDate(PIDSI_LASTSAVE_DTM); }

std::wstring FormatFileTimeDate(std::uint64_t fileTime) {
  if (fileTime == 0) return {};
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  // Made signed before subtracting, so dates before 1970 become negative seconds:
  // 116444736000000000 gives 0, and smaller values fall below it.
  const auto seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  // Converted to local time before the date is taken, since the day can differ from the UTC one.
  const QDate date = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).date();
  // The locale's own formats: a locale made from the system locale's name has none of its overrides.
  const QLocale locale(QLocale::system().name());
  return locale.toString(date, QLocale::ShortFormat).toStdWString();
}
