/*
 * Reads typed values from a byte source in either a binary or a text form. Binary values go
 * through ReadRaw to Read; text values are scanned byte by byte through NextByte, which can return
 * one pushed-back byte before calling Get. The named readers wrap a value in BeginField and
 * EndField, which do nothing in binary form. CLoadFromString supplies the bytes from a string and
 * throws when they run out.
 */
#include "nodetree/Loader.h"

#include <cstring>
#include <stdexcept>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

constexpr const char* kInvalidPosition = "invalid string position";

// C-locale byte classes (a byte read as a signed char; -1 is the end marker).
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlnum(int c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDoubleByte(int c) { return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

template <typename T>
T ReadRaw(CLoader& loader) {
  unsigned char bytes[sizeof(T)];
  loader.Read(sizeof(T), bytes);
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

}  // namespace

// Bytes come back signed, so 0xFF reads as -1, the value the scanning loops stop at. The same -1
// marks an empty push-back slot.
int CLoader::NextByte() {
  if (m_iPushedBack != -1) {
    const int c = m_iPushedBack;
    m_iPushedBack = -1;
    return c;
  }
  return static_cast<signed char>(Get());
}

bool CLoader::ReadBool() {
  if (IsBinary()) return ReadRaw<std::uint8_t>(*this) != 0;
  return ReadToken() == "true";
}

// In text form 'e' and 'E' count as number bytes, so a field name must be consumed first. The byte
// that ends the run is pushed back, which lets EndField still find its '\r'.
double CLoader::ReadDouble() {
  if (IsBinary()) return ReadRaw<double>(*this);
  int c = NextByte();
  while (c != -1 && !IsDoubleByte(c)) c = NextByte();
  std::string run;
  while (IsDoubleByte(c)) {
    run += static_cast<char>(c);
    c = NextByte();
  }
  PushBack(c);
  if (run.empty()) return 0.0;
  return plat::ParseDouble(run);
}

std::string CLoader::ReadString() {
  if (IsBinary()) {
    const auto length = ReadRaw<std::int32_t>(*this);
    // Checked before the string is allocated, so a bad length cannot request a huge buffer.
    if (length < 0 || static_cast<std::size_t>(length) > Remaining()) throw std::out_of_range(kInvalidPosition);
    std::string s(static_cast<std::size_t>(length), '\0');
    if (length > 0) Read(s.size(), s.data());
    return s;
  }
  const std::int32_t n = ReadInt();
  int c;
  while ((c = NextByte()) != ',' && c != -1) {
  }
  // The push-back slot is empty by now, so Remaining() below counts exactly the bytes still to
  // come.
  NextByte();  // opening quote
  // The body and its closing quote must be there: n counts both quotes.
  if (n < 2 || static_cast<std::size_t>(n) - 1 > Remaining()) throw std::out_of_range(kInvalidPosition);
  std::string s;
  // Counts stored bytes, not decoded ones: a\.b is stored with n = 6, leaves 4 body bytes and
  // yields "a,b".
  for (std::int64_t left = static_cast<std::int64_t>(n) - 2; left > 0; --left) {
    c = NextByte();
    if (c == '\\') {
      const int d = NextByte();
      --left;
      if (d == '\\') {
        s += '\\';
      } else if (d == '.') {
        s += ',';
      } else {
        PushBack(d);
      }
    } else if (plat::IsSjisLeadByte(static_cast<unsigned char>(c)) && left > 1) {
      // The writer copies a double-byte pair unchanged, also when its second byte is '\'.
      s += static_cast<char>(c);
      s += static_cast<char>(NextByte());
      --left;
    } else {
      s += static_cast<char>(c);
    }
  }
  NextByte();  // closing quote
  return s;
}

// A '-' anywhere in the run negates the whole number, so "12-3" gives -123. Without digits the
// result is 0.
std::int32_t CLoader::ReadInt() {
  int c = NextByte();
  while (c != -1 && !IsDigit(c) && c != '+' && c != '-') c = NextByte();
  std::uint32_t value = 0;  // wraps like the unchecked original, without overflow
  bool negative = false;
  for (;; c = NextByte()) {
    if (IsDigit(c)) {
      value = value * 10u + static_cast<std::uint32_t>(c - '0');
    } else if (c == '-') {
      negative = true;
    } else if (c != '+') {
      PushBack(c);
      break;
    }
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::string CLoader::ReadToken() {
  int c = NextByte();
  while (IsSpace(c)) c = NextByte();
  std::string token;
  while (IsAlnum(c) || c == '_') {
    token += static_cast<char>(c);
    c = NextByte();
  }
  PushBack(c);
  return token;
}

void CLoader::BeginField() {
  if (IsBinary()) return;
  ReadToken();  // fields are matched by position, the name is not compared
  int c;
  while ((c = NextByte()) != ',' && c != -1) {
  }
}

// A byte must follow the '\r', because it is read before being tested for '\n'.
void CLoader::EndField() {
  if (IsBinary()) return;
  int c;
  while ((c = NextByte()) != '\r' && c != -1) {
  }
  c = NextByte();
  if (c != '\n') PushBack(c);
}

std::int32_t CLoader::ReadNamedInt() {
  if (IsBinary()) return ReadRaw<std::int32_t>(*this);
  BeginField();
  const std::int32_t v = ReadInt();
  EndField();
  return v;
}

std::int8_t CLoader::ReadNamedByte() {
  if (IsBinary()) return ReadRaw<std::int8_t>(*this);
  BeginField();
  // Keeps the low 8 bits as a signed value: 200 becomes -56.
  const auto v = static_cast<std::int8_t>(ReadInt() & 0xFF);
  EndField();
  return v;
}

std::string CLoader::ReadNamedString() {
  BeginField();
  std::string s = ReadString();
  EndField();
  return s;
}

void CLoadFromString::Read(std::size_t count, void* destination) {
  // Tested before anything moves, so a failed read leaves the position unchanged.
  if (count > Remaining()) throw std::out_of_range(kInvalidPosition);
  if (count > 0) std::memcpy(destination, m_str.data() + m_iPos, count);
  m_iPos += count;
}

unsigned char CLoadFromString::Get() {
  if (m_iPos >= m_str.size()) throw std::out_of_range(kInvalidPosition);
  return static_cast<unsigned char>(m_str[m_iPos++]);
}

std::size_t CLoadFromString::Remaining() const { return m_iPos < m_str.size() ? m_str.size() - m_iPos : 0; }
