// Base64 text of byte buffers (standard alphabet and padding, CR LF line layout).
#include <climits>

#include "foundation/Xml/XmlDocument.h"

namespace {
// A character's index here is the 6-bit value it stands for; DigitValue is the inverse and must be
// kept in step.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return -1;
}
}  // namespace

// The result starts with CR LF even for null or empty input. Each three bytes give four
// characters, so 4D 61 6E splits into 19, 22, 5, 46, "TWFu".
std::wstring CXmlDocument::EncodeBase64(const unsigned char* bytes, int length) {
  std::wstring out = L"\r\n";
  if (!bytes || length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length) / 3 * 4 + static_cast<std::size_t>(length) / 24 + 8);
  int lineLength = 0;
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += static_cast<wchar_t>(kAlphabet[v >> 18]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 12) & 63]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 6) & 63]);
    out += static_cast<wchar_t>(kAlphabet[v & 63]);
    lineLength += 4;
    if (lineLength >= 64) {
      out += L"\r\n";
      lineLength = 0;
    }
  }
  const int rest = length - i;
  if (rest) {
    // Absent bytes count as zero bits: the single byte 4D gives 19 and 16, then two pads, "TQ==".
    const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += static_cast<wchar_t>(kAlphabet[v >> 18]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 12) & 63]);
    out += rest == 2 ? static_cast<wchar_t>(kAlphabet[(v >> 6) & 63]) : L'=';
    out += L'=';
    out += L"\r\n";  // also ends a line that the padded group filled to 64 characters
  }
  return out;
}

int CXmlDocument::DecodeBase64(const std::wstring& text, unsigned char* buffer, int capacity) {
  // Capacity 0 asks for a buffer size and leaves the buffer untouched. The answer is an upper
  // bound: four characters give 6, though they decode to at most 3 bytes.
  if (capacity == 0) {
    const long long bound = static_cast<long long>(text.size()) / 4 * 3 + 3;
    return bound > INT_MAX ? INT_MAX : static_cast<int>(bound);
  }
  if (capacity < 0 || !buffer) return 0;
  int written = 0;
  unsigned value = 0;
  int count = 0;
  int pads = 0;
  for (wchar_t c : text) {
    int digit;
    if (c == L'=') {
      digit = 0;
      ++pads;
    } else {
      digit = DigitValue(c);
      if (digit < 0) continue;  // line breaks and any other unit are skipped
    }
    value = (value << 6) | static_cast<unsigned>(digit);
    if (++count < 4) continue;
    // A pad enters the value as a zero digit and takes one byte off the group, so "TQ==" yields 3
    // - 2 = 1 byte.
    const int n = pads >= 3 ? 0 : 3 - pads;
    // A group that does not fit makes the result 0, although earlier groups are already in the
    // buffer.
    if (written + n > capacity) return 0;
    for (int k = 0; k < n; ++k) buffer[written++] = static_cast<unsigned char>(value >> (16 - 8 * k));
    value = 0;
    count = 0;
    pads = 0;
  }
  // A last group of fewer than four digits is dropped.
  return written;
}
