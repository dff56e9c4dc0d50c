// Reversible scrambling of private text (patient names and identifiers) in status files:
// "<<<PRIVATE>>>" + four hex digits of the seed + two hex digits per byte, each byte combined with
// a key sequence of a 16-bit shift register seeded from the clock. Not a cipher: anyone with this
// code reads it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Key table of a linear feedback shift register.
template <class TRegister>
class CMSeries {
 public:
  static constexpr std::size_t kTableSize = 251;
  // Seeds from the current calendar time in seconds.
  CMSeries();
  explicit CMSeries(std::uint32_t seed);
  virtual ~CMSeries() = default;

  // Refills the table from the seed and restarts at its first entry.
  void Fill(std::uint32_t seed);
  // The low byte of the key at the position; advances the position (wrapping).
  std::uint8_t NextByte();
  std::uint32_t Seed() const { return m_seed; }

 private:
  void Step();

  std::uint32_t m_table[kTableSize] = {};
  std::size_t m_position = 0;
  TRegister m_register = 1;
  TRegister m_widthMask;
  TRegister m_tapMask;
  TRegister m_feedbackMask;
  int m_outputShift;
  std::uint32_t m_seed = 0;
};

extern template class CMSeries<unsigned long>;

class CPrivateText {
 public:
  CPrivateText() = default;
  explicit CPrivateText(const std::string& plain) : m_strScrambled(Scramble(plain)) {}

  static std::string Scramble(const std::string& plain);
  // Scramble with a given seed (only its low 16 bits are written).
  static std::string ScrambleWithSeed(const std::string& plain, std::uint32_t seed);
  // Turns the scrambled part back; text without the marker is returned unchanged.
  static std::string Unscramble(const std::string& text);

  const std::string& GetScrambled() const { return m_strScrambled; }

  static constexpr const char* kMarker = "<<<PRIVATE>>>";

 private:
  std::string m_strScrambled;
  std::string m_strMarker = kMarker;
};

// The scrambled form of a wide text: its UTF-16 units as "%04X" each, scrambled.
std::wstring ScramblePrivateText(const std::wstring& text);
