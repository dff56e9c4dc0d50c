#include "foundation/BinaryStorage/CsvStream.h"

#include <cctype>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

bool IsLead(int c) { return c >= 0 && plat::IsSjisLeadByte(static_cast<unsigned char>(c)); }
bool IsLead(char c) { return plat::IsSjisLeadByte(static_cast<unsigned char>(c)); }
// Classification in the C locale: bytes of 0x80 and above are neither blank nor control.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsControl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }

std::string NarrowPath(const std::wstring& path) { return plat::WideToCodePage(path, plat::CP_ACP); }

}  // namespace

std::string EscapeCsvField(const std::string& str) {
  std::string out;
  out.reserve(str.size());
  for (std::size_t i = 0; i < str.size(); ++i) {
    const char c = str[i];
    if (IsLead(c)) {
      // A lead byte without its trail (damaged text) is left out: written, it would take the
      // separator after it as its trail.
      if (i + 1 == str.size()) break;
      out += c;
      out += str[++i];
    } else if (c == ',') {
      out += "#.";
    } else if (c == '#' && i + 1 < str.size() && str[i + 1] == '.') {
      out += "##.";
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeCsvField(const std::string& str) {
  std::string out;
  out.reserve(str.size());
  const std::size_t n = str.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = str[i];
    if (IsLead(c) && i + 1 < n) {
      out += c;
      out += str[++i];
    } else if (c == '#' && i + 1 < n && str[i + 1] == '.') {
      out += ',';
      ++i;
    } else if (c == '#' && i + 1 < n && str[i + 1] == '#') {
      if (i + 2 < n && str[i + 2] == '.') {
        out += "#.";
        i += 2;
      } else {
        out += "##";
        ++i;
      }
    } else {
      out += c;
    }
  }
  return out;
}

template <int N>
CofstreamCsv_<N>::CofstreamCsv_(const std::wstring& wstrFileName) {
  open(plat::ToUtf8(wstrFileName), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!is_open())
    throw std::string("CofstreamCsv::CofstreamCsv : can't open ") + NarrowPath(wstrFileName);
  m_bFirstField = true;
}

template <int N>
CofstreamCsv_<N>::~CofstreamCsv_() {
  if (is_open()) close();
}

template <int N>
CofstreamCsv_<N>& CofstreamCsv_<N>::operator<<(const std::string& str) {
  if (!m_bFirstField) std::ofstream::write(",", 1);
  const std::string escaped = EscapeCsvField(str);
  std::ofstream::write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
  m_bFirstField = false;
  return *this;
}

template <int N>
CofstreamCsv_<N>& CofstreamCsv_<N>::EndLine() {
  std::ofstream::write("\r\n", 2);
  flush();
  m_bFirstField = true;
  return *this;
}

template <int N>
CifstreamCsv_<N>::CifstreamCsv_(const std::wstring& wstrFileName) : m_wstrFileName(wstrFileName) {
  open(plat::ToUtf8(wstrFileName), std::ios::in | std::ios::binary);
  if (!is_open()) {
    m_bEndOfFile = true;
    throw std::string("CifstreamCsv::CifstreamCsv : can't open ") + NarrowPath(wstrFileName);
  }
  m_bEndOfLine = false;
  m_bEndOfFile = false;
}

template <int N>
CifstreamCsv_<N>::~CifstreamCsv_() {
  if (is_open()) close();
}

template <int N>
void CifstreamCsv_<N>::ReadField(std::string& str, bool bAllowBlank) {
  str.clear();
  int c;
  // Leading white space and control characters; a line feed ends an empty field unread.
  for (;;) {
    c = get();
    if (c == EOF) {
      m_bEndOfFile = true;
      return;
    }
    if (c == '\n') {
      putback(static_cast<char>(c));
      return;
    }
    if (!IsSpace(c) && !IsControl(c)) break;
  }
  putback(static_cast<char>(c));
  bool discard = false;
  for (;;) {
    c = get();
    if (c == EOF) {
      m_bEndOfFile = true;
      return;
    }
    if (c == '\n') {
      putback(static_cast<char>(c));
      return;
    }
    if (c == ',') return;
    if (IsSpace(c)) {
      if (!bAllowBlank) {
        discard = true;
        break;
      }
      str += static_cast<char>(c);
    } else if (IsControl(c)) {
      discard = true;
      break;
    } else if (IsLead(c)) {
      const int trail = get();
      if (trail == EOF) {  // a lead byte cut off by the end of the file is no character
        m_bEndOfFile = true;
        return;
      }
      str += static_cast<char>(c);
      str += static_cast<char>(trail);
    } else {
      str += static_cast<char>(c);
    }
  }
  // The rest of the field after a token.
  while (discard) {
    c = get();
    if (c == EOF) {
      m_bEndOfFile = true;
      return;
    }
    if (c == ',') return;
    if (c == '\n') {
      putback(static_cast<char>(c));
      return;
    }
    if (IsLead(c) && get() == EOF) {
      m_bEndOfFile = true;
      return;
    }
  }
}

template <int N>
CifstreamCsv_<N>& CifstreamCsv_<N>::operator>>(std::string& str) {
  ReadField(str, true);
  // Trailing white space, up to the last double-byte pair: a damaged pair may have a blank as its
  // trail byte, and a lead byte left alone would take the next separator as its trail.
  std::size_t end = 0;
  for (std::size_t i = 0; i < str.size(); ++i) {
    if (IsLead(str[i]) && i + 1 < str.size()) {
      end = ++i + 1;
    } else if (!IsSpace(static_cast<unsigned char>(str[i]))) {
      end = i + 1;
    }
  }
  str.resize(end);
  str = UnescapeCsvField(str);
  return *this;
}

template <int N>
void CifstreamCsv_<N>::SkipLine() {
  for (;;) {
    const int c = get();
    if (c == EOF) {
      m_bEndOfFile = true;
      break;
    }
    if (c == '\n') {
      m_bEndOfLine = true;
      break;
    }
    if (IsLead(c) && get() == EOF) {
      m_bEndOfFile = true;
      break;
    }
  }
  if (m_bEndOfFile) return;
  const int next = get();
  if (next == EOF)
    m_bEndOfFile = true;
  else
    putback(static_cast<char>(next));
}

CifstreamCsv_<0>& ReadCsvFloat(CifstreamCsv_<0>& stream, float& value) {
  std::string token;
  stream.ReadField(token, false);
  value = static_cast<float>(plat::ParseDouble(token.c_str()));
  return stream;
}

template class CofstreamCsv_<0>;
template class CifstreamCsv_<0>;
