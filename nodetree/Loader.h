// Readers of compact records (see Saver.h). Reading past the input, or a binary length that is
// negative or larger than what remains, throws std::out_of_range("invalid string position")
// before anything is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CLoader {
 public:
  explicit CLoader(std::int32_t binary) : m_iBinary(binary) {}
  virtual ~CLoader() = default;
  virtual void Read(std::size_t count, void* destination) = 0;
  virtual unsigned char Get() = 0;
  // Bytes left to read (the pushed-back byte not counted).
  virtual std::size_t Remaining() const = 0;

  bool IsBinary() const { return m_iBinary != 0; }

  bool ReadBool();
  double ReadDouble();
  std::string ReadString();
  std::int32_t ReadInt();        // text form
  std::string ReadToken();       // text form
  std::int32_t ReadNamedInt();
  std::int8_t ReadNamedByte();
  std::string ReadNamedString();

  // Named fields in the text form: name and "," before the value, up to CR (and LF) after it.
  void BeginField();
  void EndField();

 protected:
  // Next byte as a signed char (0xFF reads like the end marker -1), pushed-back byte first.
  int NextByte();
  void PushBack(int byte) { m_iPushedBack = byte; }

 private:
  std::int32_t m_iBinary;
  int m_iPushedBack = -1;
};

class CLoadFromString : public CLoader {
 public:
  explicit CLoadFromString(const std::string& input, std::int32_t binary = 1)
      : CLoader(binary), m_str(input) {}
  void Read(std::size_t count, void* destination) override;
  unsigned char Get() override;
  std::size_t Remaining() const override;

 private:
  std::string m_str;
  std::size_t m_iPos = 0;
};
