/*
 * Converts text by way of wide strings that hold one code point per element. UTF-8 and UTF-16 are
 * coded by hand; other code pages go through iconv, with UTF-32LE as the wide side. WideToCodePage
 * and CodePageToWide send CP_UTF8 to the hand-written pair and ask Converter for the rest, which
 * turns the number into an iconv name and keeps the opened descriptor for the thread. A kept
 * descriptor can carry state from earlier text, so both functions reset it before use and after
 * each failed character. Input that cannot be converted is replaced, and the loop moves on past
 * it.
 */
#include "platform/text/Text.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>

namespace plat {

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // The unsigned cast turns a negative wchar_t into a huge value, so this test catches it too. A
    // lone surrogate passes and takes the three-byte branch; FromUtf8 reads it back unchanged.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // The bound is tested before the byte is read, so a sequence cut short by the end of the text
  // simply fails to match.
  auto cont = [&](std::size_t k) {
    return k < n && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
  };
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // These defaults stand when no branch matches: one U+FFFD for one byte, then a fresh start at
    // the next. C3 41 therefore gives U+FFFD and 'A'.
    std::uint32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
      // C3 A9 gives (3 << 6) | 0x29 = U+00E9. Lead bytes C0 and C1 are shut out because they could
      // encode only values below 0x80.
      c = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      c = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3F);
      len = 3;
      // Overlong forms such as E0 80 80 are refused, but len stays 3, so the whole sequence
      // becomes a single U+FFFD.
      if (c < 0x800) c = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = ((b & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6) |
          (bytes[i + 3] & 0x3F);
      len = 4;
      // F4 90 80 80 decodes to 0x110000, beyond the last code point, and also becomes one U+FFFD.
      if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves 0xF600: its upper ten bits give D83D, its lower ten DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view units) {
  std::wstring out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low half has been used with the high one, so it is skipped here.
      ++i;
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  return out;
}

std::string ToUtf16LEBytes(std::wstring_view text, bool withNul) {
  std::u16string units = ToUtf16(text);
  if (withNul) units += u'\0';
  std::string out(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Shifting and masking put the low byte first whatever the byte order of the machine.
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

std::wstring FromUtf16LEBytes(const void* data, std::size_t byteCount) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::u16string units(byteCount / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return FromUtf16(units);
}

namespace {

// Gives the iconv name for a Windows code page number, or null for a number not known here. A name
// is no promise of support: iconv_open in Converter has the last word.
const char* IconvName(unsigned cp) {
  switch (cp) {
    case CP_ACP: case CP_THREAD_ACP: case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 874: return "CP874";
    case 437: return "CP437";
    case 850: return "CP850";
    case 866: return "CP866";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    // Further code pages that XML files may declare.
    case 154: return "PT154";
    case 708: return "ASMO-708";
    case 737: return "CP737";
    case 775: return "CP775";
    case 852: return "CP852";
    case 855: return "CP855";
    case 857: return "CP857";
    case 858: return "CP858";
    case 860: return "CP860";
    case 861: return "CP861";
    case 862: return "CP862";
    case 863: return "CP863";
    case 864: return "CP864";
    case 865: return "CP865";
    case 869: return "CP869";
    case 1125: return "CP1125";
    case 1133: return "CP1133";
    case 1361: return "JOHAB";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MACUKRAINIAN";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 38598: return "ISO-8859-8";
    case 50225: return "ISO-2022-KR";
    case 51936: return "EUC-CN";
    case 10000: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: case 51932: return "EUC-JP-MS";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 51949: return "EUC-KR";
    case 52936: return "HZ";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case CP_UTF8: return "UTF-8";
    case CP_UTF16LE: return "UTF-16LE";
    case CP_UTF16BE: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    default: break;
  }
  // 28592 becomes "ISO-8859-2". The text lives in a per-thread string that the next number in this
  // range overwrites, so the pointer must be used at once, as Converter does.
  if (cp >= 28591 && cp <= 28606) {
    static thread_local std::string name;
    name = "ISO-8859-" + std::to_string(cp - 28590);
    return name.c_str();
  }
  return nullptr;
}

// Closes a descriptor when its cache entry goes, which is at thread exit. kNoConverter is not a
// valid descriptor and must not get into a handle.
struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter per thread, code page and direction; iconv_open is costly.
iconv_t Converter(unsigned cp, bool toCodePage) {
  // Descriptors hold conversion state, so threads cannot share one; keeping the cache per thread
  // also avoids a lock.
  thread_local std::map<std::pair<unsigned, bool>, IconvHandle> cache;
  if (cp == CP_ACP || cp == CP_THREAD_ACP) cp = 932;
  auto key = std::make_pair(cp, toCodePage);
  auto it = cache.find(key);
  if (it != cache.end()) return static_cast<iconv_t>(it->second.get());
  const char* name = IconvName(cp);
  iconv_t cd = kNoConverter;
  if (name) cd = toCodePage ? iconv_open(name, "UTF-32LE") : iconv_open("UTF-32LE", name);
  // A failure is returned before anything is stored, so a later call for the same page tries
  // again.
  if (cd == kNoConverter) return cd;
  cache.emplace(key, IconvHandle(cd));
  return cd;
}

}  // namespace

// Tests the direction from wide text to the code page; a converter opened here stays cached for
// WideToCodePage.
bool IsCodePageSupported(unsigned codePage) { return Converter(codePage, true) != kNoConverter; }

std::string WideToCodePage(std::wstring_view text, unsigned codePage, bool* usedDefault) {
  if (usedDefault) *usedDefault = false;
  if (codePage == CP_UTF8) return ToUtf8(text);
  iconv_t cd = Converter(codePage, true);
  if (cd == kNoConverter) {
    // Unknown code page: keep ASCII, default character for the rest.
    std::string out;
    for (wchar_t c : text) {
      if (static_cast<std::uint32_t>(c) < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += '?';
        if (usedDefault) *usedDefault = true;
      }
    }
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char buf[4096];
  // iconv wants a writable char pointer and 4-byte units, hence the copy.
  std::u32string in(text.begin(), text.end());
  char* src = reinterpret_cast<char*>(in.data());
  std::size_t srcLeft = in.size() * 4;
  while (srcLeft > 0) {
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Whatever was converted before a stop is valid output, so it is kept before the error is
    // looked at.
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1)) {
      // A full buffer is no failure: iconv has already moved src and srcLeft, and the next round
      // carries on from there.
      if (errno == E2BIG) continue;
      // No mapping: the default character stands for this one.
      out += '?';
      if (usedDefault) *usedDefault = true;
      // src points at the character that failed. Stepping over its 4 bytes is what lets the loop
      // end.
      src += 4;
      srcLeft = srcLeft >= 4 ? srcLeft - 4 : 0;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  std::size_t dstLeft = sizeof buf;
  // With no input, iconv writes what returns a stateful encoding such as ISO-2022-JP to its
  // initial state. Without this call the text could end in a shifted state.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return out;
}

std::wstring CodePageToWide(std::string_view bytes, unsigned codePage) {
  if (codePage == CP_UTF8) return FromUtf8(bytes);
  iconv_t cd = Converter(codePage, false);
  // The Japanese code page uses the katakana middle dot as its replacement; the others use U+FFFD.
  const wchar_t bad = (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 932) ? L'\u30FB' : L'\uFFFD';
  if (cd == kNoConverter) {
    std::wstring out;
    for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : bad;
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::wstring out;
  char32_t buf[1024];
  char* src = const_cast<char*>(bytes.data());
  std::size_t srcLeft = bytes.size();
  // dst is where iconv stopped writing, so the elements from buf up to it are the new characters.
  auto flush = [&](char* dst) {
    const auto* p = buf;
    const auto* end = reinterpret_cast<char32_t*>(dst);
    for (; p < end; ++p) out += static_cast<wchar_t>(*p);
  };
  while (srcLeft > 0) {
    char* dst = reinterpret_cast<char*>(buf);
    std::size_t dstLeft = sizeof buf;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    flush(dst);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: one byte becomes the replacement character.
      out += bad;
      // Only one byte is given up, so a valid character right after a bad byte can still be read.
      // A lone lead byte at the end of the text also becomes one replacement.
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace plat
