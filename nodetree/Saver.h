// Writers of compact records: typed values in a fixed order, in binary form (raw little-endian
// bytes) or text form (readable text, named fields one a line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CSaver {
 public:
  explicit CSaver(std::int32_t binary) : m_iBinary(binary) {}
  virtual ~CSaver() = default;
  virtual void Write(std::size_t count, const void* bytes) = 0;
  virtual void Put(char byte) = 0;

  bool IsBinary() const { return m_iBinary != 0; }

  void WriteBool(bool value);             // 1 byte | "true" / "false"
  void WriteByte(std::uint8_t value);     // 1 byte | "%u"
  void WriteInt(std::int32_t value);      // 4 bytes | "%d"
  void WriteUnsigned(std::uint32_t value);  // 4 bytes | "%u"
  void WriteULong(std::uint32_t value);   // 4 bytes | "%lu" (32-bit)
  void WriteDouble(double value);         // 8 bytes | "%.20g"
  void WriteUInt64(std::uint64_t value);  // 8 bytes | decimal
  void WriteString(const std::string& value);  // int32 length + bytes | counted text

  // Named fields: text form "name," value CR LF; binary form the value alone.
  void BeginField(const std::string& name);
  void EndField();
  void WriteNamedInt(const std::string& name, std::int32_t value);
  void WriteNamedByte(const std::string& name, std::uint8_t value);
  void WriteNamedString(const std::string& name, const std::string& value);

 private:
  void PutText(const std::string& text);

  std::int32_t m_iBinary;
};

class CSaveToString : public CSaver {
 public:
  explicit CSaveToString(std::int32_t binary = 1) : CSaver(binary) {}
  void Write(std::size_t count, const void* bytes) override;
  void Put(char byte) override;
  const std::string& GetString() const { return m_str; }

 private:
  std::string m_str;
};
