// CDrawInfo: one drawing of older data sets (a shape with colour, style, font, text and a point
// list), kept only for its archive form: the series file ends with a list of these records, which
// the reader parses and drops. Run-time class "CDrawInfo", schema 2, marked versionable (a record
// of another schema reads with the same layout).
//   Archive form, little-endian: kind (16 bits), colour (32), style (16), the six parameters (16
//   each), flag (16), the font as the 92-byte LOGFONTW record, the text as the archive's UTF-16
//   string, then the point count (the archive's count form) and each point as two 32-bit integers.
//   16-bit fields store the low 16 bits and read back zero-extended. The point count is checked
//   against the bytes that remain before the array is allocated; a truncated record throws the
//   archive's read error. After reading or writing the first run-time value is 0.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/WinGeometry.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/model/ObjectArchive.h"

class CDrawInfo : public CObject, public IArchiveSerializable {
  DECLARE_SERIAL(CDrawInfo)

 public:
  CDrawInfo();
  ~CDrawInfo() override = default;

  void Serialize(plat::CArchive& ar) override;

  // A list of records with the object protocol; ReadList throws on a bad record (nothing leaks).
  static void WriteList(CObjectArchive& ar, const std::vector<CDrawInfo*>& records);
  static std::vector<CDrawInfo*> ReadList(CObjectArchive& ar);

  std::int32_t m_nKind = 0;
  std::array<std::int32_t, 6> m_params{};
  COLORREF m_crColor = 0xFFFFFF;
  std::int32_t m_nStyle = 9;
  std::wstring m_strText;
  std::int32_t m_nFlag = 1;
  std::array<std::int64_t, 3> m_runtime{};
  LOGFONTW m_logFont;
  std::vector<POINT> m_points;
};
