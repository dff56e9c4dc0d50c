/*
 * Turns scalars, counts, strings and byte arrays into a flat byte stream and back. Everything
 * passes through Write and Read, which check the direction first, so a call in the wrong mode
 * throws before any byte moves. Counts and string lengths use two different escape schemes, so
 * each must be read by the counterpart of its writer. A failed multi-part read leaves the position
 * after the parts already consumed.
 */
#include "platform/archive/Archive.h"

#include <cstring>

#include "platform/text/Text.h"

namespace plat {

namespace {

void Fail(CArchiveException::Cause cause, const char* what) { throw CArchiveException(cause, what); }

}  // namespace

CArchive::CArchive(std::vector<BYTE>& buffer, Mode mode) {
  if (mode == store) {
    m_pOut = &buffer;
  } else {
    // Keeps a bare pointer into the vector, so the buffer must not be resized or destroyed while
    // loading.
    m_pIn = buffer.data();
    m_size = buffer.size();
  }
}

CArchive::CArchive(const void* data, std::size_t size) : m_pIn(static_cast<const BYTE*>(data)), m_size(size) {}

void CArchive::Write(const void* data, std::size_t size) {
  if (!m_pOut) Fail(CArchiveException::badMode, "archive is loading");
  const BYTE* p = static_cast<const BYTE*>(data);
  m_pOut->insert(m_pOut->end(), p, p + size);
}

void CArchive::Read(void* data, std::size_t size) {
  if (m_pOut) Fail(CArchiveException::badMode, "archive is storing");
  // Checked before copying, so a failed read moves nothing and m_pos never passes m_size, which
  // keeps Remaining() from wrapping.
  if (size > Remaining()) Fail(CArchiveException::endOfFile, "end of archive");
  if (size > 0) std::memcpy(data, m_pIn + m_pos, size);
  m_pos += size;
}

void CArchive::WriteCount(std::uint64_t count) {
  // 0xFFFF itself must take the longer form, since as a WORD it is the escape: 65535 is stored as
  // FF FF, then FF FF 00 00.
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    *this << static_cast<DWORD>(count);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFFu) << count;
}

std::uint64_t CArchive::ReadCount() {
  WORD w = 0;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d = 0;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  std::uint64_t q = 0;
  *this >> q;
  return q;
}

void CArchive::WriteLength(std::uint64_t length) {
  if (length < 0xFF) {
    *this << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else if (length < 0xFFFFFFFFu) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(0xFFFFFFFFu) << length;
  }
}

void CArchive::WriteString(std::wstring_view text) {
  const std::u16string units = ToUtf16(text);
  *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
  // Counts UTF-16 units, so a surrogate pair adds two.
  WriteLength(units.size());
  for (char16_t u : units) *this << static_cast<WORD>(u);
}

void CArchive::WriteStringA(std::string_view bytes) {
  WriteLength(bytes.size());
  Write(bytes.data(), bytes.size());
}

std::uint64_t CArchive::ReadLength(bool& wide) {
  for (;;) {
    BYTE b = 0;
    *this >> b;
    if (b < 0xFF) return b;
    WORD w = 0;
    *this >> w;
    if (w == 0xFFFE) {  // UTF-16 marker, then the length proper
      // One marker at most, so the loop runs no more than twice.
      if (wide) Fail(CArchiveException::badLength, "repeated UTF-16 marker");
      wide = true;
      continue;
    }
    if (w < 0xFFFF) return w;
    DWORD d = 0;
    *this >> d;
    if (d < 0xFFFFFFFFu) return d;
    std::uint64_t q = 0;
    *this >> q;
    return q;
  }
}

std::string CArchive::ReadRawString(bool* pWide) {
  bool wide = false;
  const std::uint64_t length = ReadLength(wide);
  const std::size_t unit = wide ? 2 : 1;
  // Dividing the remainder avoids overflow in length * unit: with 5 bytes left, a wide length of 3
  // exceeds 5 / 2 = 2 and is refused.
  if (length > Remaining() / unit) Fail(CArchiveException::badLength, "string longer than the archive");
  std::string bytes(static_cast<std::size_t>(length) * unit, '\0');
  Read(bytes.data(), bytes.size());
  if (pWide) *pWide = wide;
  return bytes;
}

std::wstring CArchive::ReadString() {
  bool wide = false;
  const std::string bytes = ReadRawString(&wide);
  return wide ? FromUtf16LEBytes(bytes.data(), bytes.size()) : CodePageToWide(bytes, CP_ACP);
}

void CByteArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(m_data.size());
    ar.Write(m_data.data(), m_data.size());
    return;
  }
  const std::uint64_t count = ar.ReadCount();
  if (count > ar.Remaining()) throw CArchiveException(CArchiveException::badLength, "byte array longer than the archive");
  // Filled aside and moved in last, so a throwing read leaves m_data as it was.
  std::vector<BYTE> bytes(static_cast<std::size_t>(count));
  ar.Read(bytes.data(), bytes.size());
  m_data = std::move(bytes);
}

}  // namespace plat
