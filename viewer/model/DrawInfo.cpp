/*
 * Sets the defaults of a drawing record and moves it to and from its archive form. Serialize is
 * one routine for both directions, so the order of its steps is the file layout and must stay the
 * same for storing and loading. Lists go through the object archive, which is given the run-time
 * class when reading.
 */
#include "viewer/model/DrawInfo.h"

#include "viewer/model/LogFontRecord.h"

IMPLEMENT_SERIAL(CDrawInfo, CObject, VERSIONABLE_SCHEMA | 2)

CDrawInfo::CDrawInfo() {
  // A negative height asks for character height rather than cell height, as LOGFONT defines it.
  m_logFont.lfHeight = -12;
  m_logFont.lfWidth = 0;
  m_logFont.lfEscapement = 0;
  m_logFont.lfOrientation = 0;
  m_logFont.lfWeight = 400;
  m_logFont.lfItalic = 0;
  m_logFont.lfUnderline = 0;
  m_logFont.lfStrikeOut = 0;
  m_logFont.lfCharSet = 1;
  m_logFont.lfOutPrecision = 0;
  m_logFont.lfClipPrecision = 0;
  m_logFont.lfQuality = 2;
  m_logFont.lfPitchAndFamily = 0;
  SetLogFontFaceName(m_logFont, L"Century");
}

void CDrawInfo::Serialize(plat::CArchive& ar) {
  // Carries a 32-bit field through 16 bits: -1 is stored as 0xFFFF and comes back as 65535, so
  // negative values do not survive.
  auto word = [&](std::int32_t& field) {
    if (ar.IsStoring()) {
      ar << static_cast<std::uint16_t>(field);
    } else {
      std::uint16_t w = 0;
      ar >> w;
      field = w;
    }
  };
  word(m_nKind);
  if (ar.IsStoring()) ar << static_cast<std::uint32_t>(m_crColor);
  else ar >> m_crColor;
  word(m_nStyle);
  for (std::int32_t& p : m_params) word(p);
  word(m_nFlag);
  if (ar.IsStoring()) {
    const auto record = PackLogFont(m_logFont);
    ar.Write(record.data(), record.size());
    ar.WriteString(m_strText);
    ar.WriteCount(m_points.size());
    for (const POINT& pt : m_points) ar << static_cast<std::int32_t>(pt.x) << static_cast<std::int32_t>(pt.y);
  } else {
    std::array<BYTE, kLogFontRecordSize> record{};
    ar.Read(record.data(), record.size());
    LOGFONTW font;
    UnpackLogFont(record.data(), record.size(), font);
    std::wstring text = ar.ReadString();
    const std::uint64_t count = ar.ReadCount();
    // Each point takes 8 bytes. Dividing the remainder avoids overflow in count * 8; with 20 bytes
    // left, 20 / 8 = 2, so a count of 3 throws.
    if (count > ar.Remaining() / 8)
      throw plat::CArchiveException(plat::CArchiveException::endOfFile, "point count exceeds the data");
    std::vector<POINT> points(static_cast<std::size_t>(count));
    for (POINT& pt : points) {
      std::int32_t x = 0, y = 0;
      ar >> x >> y;
      pt.x = x;
      pt.y = y;
    }
    // Font, text and points are replaced only after all of them were read, so a throw above leaves
    // these three as they were; the 16-bit fields and the colour are already overwritten by then.
    m_logFont = font;
    m_strText = std::move(text);
    m_points = std::move(points);
  }
  m_runtime[0] = 0;
}

void CDrawInfo::WriteList(CObjectArchive& ar, const std::vector<CDrawInfo*>& records) { ar.WriteList(records); }

std::vector<CDrawInfo*> CDrawInfo::ReadList(CObjectArchive& ar) {
  return ar.ReadList<CDrawInfo>(RUNTIME_CLASS(CDrawInfo));
}
