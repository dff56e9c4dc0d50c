/*
 * Converts bytes to hex text by XOR with keys from a shift register, and back by the same XOR.
 * Fill expands a seed into a table of 251 keys, and NextByte hands them out in order.
 * ScrambleWithSeed writes the marker, the seed and the combined bytes; Unscramble reads the seed
 * digits, builds the same table and draws its keys in the same order, so both directions must use
 * exactly one key per byte.
 */
#include "foundation/PrivateText.h"

#include <cstdio>

#include "platform/text/Text.h"
#include "platform/time/Time.h"

namespace {
// 16-bit register (the seed is written as four hex digits) with a feedback of full period.
constexpr std::uint32_t kWidthMask = 0xFFFF;
constexpr std::uint32_t kTapMask = 0x8000;
constexpr std::uint32_t kFeedbackMask = 0x006B;
constexpr int kOutputShift = 3;
constexpr int kStepsPerKey = 7;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leading hex digits of a short run; 0 when there are none.
unsigned ReadHex(const std::string& s, std::size_t pos, std::size_t count) {
  unsigned v = 0;
  for (std::size_t i = pos; i < pos + count && i < s.size(); ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) break;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return v;
}
}  // namespace

template <class TRegister>
CMSeries<TRegister>::CMSeries()
    : m_widthMask(kWidthMask),
      m_tapMask(kTapMask),
      m_feedbackMask(kFeedbackMask),
      m_outputShift(kOutputShift) {
  Fill(static_cast<std::uint32_t>(plat::Time64()));
}

template <class TRegister>
CMSeries<TRegister>::CMSeries(std::uint32_t seed)
    : m_widthMask(kWidthMask),
      m_tapMask(kTapMask),
      m_feedbackMask(kFeedbackMask),
      m_outputShift(kOutputShift) {
  Fill(seed);
}

// With the top bit set, the feedback is mixed in before the shift: 0x8000 ^ 0x006B = 0x806B,
// shifted and with bit 0 set 0x100D7, masked 0x00D7. The mask is needed because TRegister may be
// wider than 16 bits.
template <class TRegister>
void CMSeries<TRegister>::Step() {
  if (m_register & m_tapMask)
    m_register = (((m_register ^ m_feedbackMask) << 1) | 1) & m_widthMask;
  else
    m_register = (m_register << 1) & m_widthMask;
}

template <class TRegister>
void CMSeries<TRegister>::Fill(std::uint32_t seed) {
  m_seed = seed;
  m_register = static_cast<TRegister>(seed) & m_widthMask;
  // Zero would shift to zero forever and make every key 0, so it is replaced by 1. Seeds whose low
  // 16 bits are 0 and 1 therefore give the same table.
  if (m_register == 0) m_register = 1;
  for (auto& key : m_table) {
    for (int i = 0; i < kStepsPerKey; ++i) Step();
    key = static_cast<std::uint32_t>(m_register >> m_outputShift);
  }
  m_position = 0;
}

template <class TRegister>
std::uint8_t CMSeries<TRegister>::NextByte() {
  // Seed 1 reaches 0x80 after seven steps, and 0x80 >> 3 gives 0x10 as the first key. 'A' (0x41)
  // is then written as 51, after the seed digits 0001.
  const auto b = static_cast<std::uint8_t>(m_table[m_position] & 0xFF);
  if (++m_position == kTableSize) m_position = 0;
  return b;
}

// The member templates are defined in this source file only, so a register type used elsewhere
// needs its instantiation here.
template class CMSeries<unsigned long>;

std::string CPrivateText::ScrambleWithSeed(const std::string& plain, std::uint32_t seed) {
  CMSeries<unsigned long> keys(seed);
  std::string out = kMarker;
  char hex[8];
  // Four digits are enough to rebuild the table, since Fill drops the higher seed bits as well.
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(seed & 0xFFFF));
  out += hex;
  for (char c : plain) {
    // Without the cast through unsigned char, a negative char would sign-extend and print more
    // than two digits.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c) ^ keys.NextByte()));
    out += hex;
  }
  return out;
}

std::string CPrivateText::Scramble(const std::string& plain) {
  return ScrambleWithSeed(plain, static_cast<std::uint32_t>(plat::Time64()));
}

std::string CPrivateText::Unscramble(const std::string& text) {
  const std::string marker = kMarker;
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return text;
  const std::string prefix = text.substr(0, at);
  const std::string rest = text.substr(at + marker.size());
  if (rest.size() < 4) return prefix;
  for (std::size_t i = 0; i < 4; ++i)
    if (HexDigit(rest[i]) < 0) return prefix;
  CMSeries<unsigned long> keys(ReadHex(rest, 0, 4));
  std::string plain;
  for (std::size_t i = 4; i < rest.size(); i += 2) {
    // A pair that starts with a non-hex character counts as 0 but still uses up a key, which keeps
    // the later pairs in step.
    const unsigned v = ReadHex(rest, i, 2);
    plain += static_cast<char>((v ^ keys.NextByte()) & 0xFF);
  }
  return prefix + plain;
}

// Each UTF-16 unit ends up as eight digits: 'A' becomes the four characters 0041, and each of
// these is scrambled to two digits. Unscramble gives back those hex characters, not the wide text.
std::wstring ScramblePrivateText(const std::wstring& text) {
  std::string hex;
  char unit[8];
  for (char16_t u : plat::ToUtf16(text)) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(u));
    hex += unit;
  }
  return plat::FromUtf8(CPrivateText::Scramble(hex));
}
