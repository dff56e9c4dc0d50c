/*
 * Holds attribute values as text and converts on access: setters format a number and store the
 * string, getters parse that string again on each call, so the text is the only copy of the value.
 * A value setter stores the text first and then calls MarkOwner, which tells the owning node of
 * the change; with no owner the change stays local. The free functions parse by 32-bit rules
 * whatever the width of long on the platform.
 */
#include "nodetree/NameValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "nodetree/Node.h"
#include "platform/text/NumberText.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = plat::FormatToV(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative count gives an empty string, and a longer result is clipped to the 63 characters
  // that fit. The longest integer formatted here, a signed 64-bit decimal, needs 20.
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int StringToInt(const std::string& text) {
  // Windows long is 32-bit: out-of-range texts clamp to its limits.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

unsigned int StringToUnsigned(const std::string& text) {
  // strtoul of a 32-bit unsigned long: a magnitude above its range clamps to the maximum, a
  // leading '-' negates modulo 2^32.
  const char* p = text.c_str();
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // strtoull would skip more blanks and take a second sign itself, so without this test "+-5"
  // would be read as a number instead of giving 0.
  if (*p < '0' || *p > '9') return 0;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(p, nullptr, 10);
  // The clamp comes before the sign: "-1" gives 4294967295 by negation, "-4294967296" gives the
  // same by clamping.
  if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
  const auto m = static_cast<std::uint32_t>(magnitude);
  return negative ? static_cast<std::uint32_t>(0u - m) : m;
}

bool StringToBool(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10) != 0; }

CNameValue::CNameValue(double value) : m_strValue(Format("%g", value)) {}

CNameValue::CNameValue(int value) : m_strValue(Format("%d", value)) {}

CNameValue::CNameValue(const std::string& name, const std::string& text, CNode* owner)
    : m_strName(name), m_strValue(text), m_pOwner(owner) {
  MarkOwner();
}

double CNameValue::GetDouble() const {
  return plat::ParseDouble(m_strValue);
}

float CNameValue::GetFloat() const { return static_cast<float>(GetDouble()); }

std::wstring CNameValue::GetWideString() const { return DecodeHexWide(m_strValue); }

void CNameValue::SetInt(int value) {
  m_strValue = Format("%d", value);
  MarkOwner();
}

void CNameValue::SetUnsigned(unsigned int value) {
  m_strValue = Format("%u", value);
  MarkOwner();
}

void CNameValue::SetUnsignedLong(std::uint32_t value) {
  m_strValue = Format("%" PRIu32, value);
  MarkOwner();
}

void CNameValue::SetHexWide(const std::wstring& text) {
  m_strValue = WStringToHexText(text);
  MarkOwner();
}

void CNameValue::SetInt64(std::int64_t value) {
  m_strValue = Format("%" PRId64, value);
  MarkOwner();
}

void CNameValue::SetDouble(double value) {
  // Six significant digits survive: 1234567.0 is stored as "1.23457e+06", which GetDouble reads as
  // 1234570.
  m_strValue = Format("%g", value);
  MarkOwner();
}

void CNameValue::SetFloat(float value) {
  m_strValue = Format("%g", static_cast<double>(value));
  MarkOwner();
}

void CNameValue::AssignValue(const std::string& text) {
  m_strValue = text;
  MarkOwner();
}

void CNameValue::AssignValue(const char* text) { AssignValue(std::string(text ? text : "")); }

void CNameValue::MarkOwner() {
  if (m_pOwner) m_pOwner->SetModified();
}
