/*
 * Turns typed values into a record that carries no type tags. Each writer asks IsBinary() and
 * sends either raw bytes or printed text through the virtual Write and Put, which CSaveToString
 * appends to its string. A binary record does not mark where a value starts or what it is, so it
 * must be read with the same types in the same order. BeginField and EndField frame a value in
 * text form and write nothing in binary form, so one sequence of calls serves both.
 */
#include "nodetree/Saver.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// The record width is sizeof(T), so callers pass fixed-width types; WriteString casts its size_t
// length to 32 bits for this reason.
template <typename T>
void PutRaw(CSaver& saver, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian host: memory order is the record order
  saver.Write(sizeof(T), bytes);
}

std::string Number(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Number(const char* format, ...) {
  // The longest text is a double of 27 characters: sign, 20 digits, point and an exponent such as
  // e-308.
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = plat::FormatToV(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer);
}

}  // namespace

void CSaver::PutText(const std::string& text) { Write(text.size(), text.data()); }

void CSaver::WriteBool(bool value) {
  if (IsBinary()) {
    Put(value ? 1 : 0);
  } else {
    PutText(value ? "true" : "false");
  }
}

void CSaver::WriteByte(std::uint8_t value) {
  if (IsBinary()) {
    Put(static_cast<char>(value));
  } else {
    PutText(Number("%u", static_cast<unsigned>(value)));
  }
}

void CSaver::WriteInt(std::int32_t value) {
  if (IsBinary()) {
    PutRaw(*this, value);
  } else {
    PutText(Number("%" PRId32, value));
  }
}

void CSaver::WriteUnsigned(std::uint32_t value) {
  if (IsBinary()) {
    PutRaw(*this, value);
  } else {
    PutText(Number("%" PRIu32, value));
  }
}

void CSaver::WriteULong(std::uint32_t value) { WriteUnsigned(value); }

void CSaver::WriteDouble(double value) {
  if (IsBinary()) {
    PutRaw(*this, value);
  } else {
    PutText(Number("%.20g", value));
  }
}

void CSaver::WriteUInt64(std::uint64_t value) {
  if (IsBinary()) {
    PutRaw(*this, value);
  } else {
    PutText(Number("%" PRIu64, value));
  }
}

void CSaver::WriteString(const std::string& value) {
  if (IsBinary()) {
    PutRaw(*this, static_cast<std::uint32_t>(value.size()));
    Write(value.size(), value.data());
    return;
  }
  // Counted text: quoted body with ',' as "\." and '\' as "\\"; double-byte pairs unchanged.
  std::string body = "\"";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The second byte of a pair can be 0x5C, the code of '\', as in 0x83 0x5C. Copying both bytes
    // together keeps it from being escaped. A lead byte at the very end has no partner and is
    // copied alone.
    if (plat::IsSjisLeadByte(static_cast<unsigned char>(c)) && i + 1 < value.size()) {
      body += c;
      body += value[++i];
    } else if (c == ',') {
      body += "\\.";
    } else if (c == '\\') {
      body += "\\\\";
    } else {
      body += c;
    }
  }
  body += '"';
  // The count covers the quotes and escapes, not the original length: a,b\c has 5 bytes and is
  // written as 9,"a\.b\\c".
  PutText(Number("%zu,", body.size()));
  PutText(body);
}

void CSaver::BeginField(const std::string& name) {
  if (!IsBinary()) PutText(name + ",");
}

void CSaver::EndField() {
  if (!IsBinary()) PutText("\r\n");
}

void CSaver::WriteNamedInt(const std::string& name, std::int32_t value) {
  BeginField(name);
  WriteInt(value);
  EndField();
}

void CSaver::WriteNamedByte(const std::string& name, std::uint8_t value) {
  BeginField(name);
  WriteByte(value);
  EndField();
}

void CSaver::WriteNamedString(const std::string& name, const std::string& value) {
  BeginField(name);
  WriteString(value);
  EndField();
}

void CSaveToString::Write(std::size_t count, const void* bytes) {
  m_str.append(static_cast<const char*>(bytes), count);
}

void CSaveToString::Put(char byte) { m_str += byte; }
