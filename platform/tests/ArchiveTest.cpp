// Archive byte forms: counts, 8-bit and UTF-16 strings, byte arrays, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/archive/Archive.h"

namespace {

using Bytes = std::vector<BYTE>;

// Each archive form is checked in both directions: a lambda writes through a storing archive, the
// resulting bytes are compared with a literal table, and a fresh loading archive over those bytes
// must give the value back with nothing left over. Stored runs the lambda and hands over the byte
// vector the archive wrote into, and Head cuts off the part that the table spells out. The last
// test feeds shortened and impossible inputs to the same read calls and expects an exception from
// each.
Bytes Stored(const std::function<void(plat::CArchive&)>& write) {
  Bytes out;
  plat::CArchive ar(out, plat::CArchive::store);
  write(ar);
  return out;
}

// The length is clamped to the vector's size, so output shorter than expected gives a failed
// comparison instead of an iterator past the end.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size()))); }

// The counts sit on both sides of each widening step. 0xFFFE still fits two bytes; 0xFFFF is the
// escape word itself, so it moves to 32 bits after FF FF. 0x100000000 needs both escapes and then
// eight bytes, low byte first, 14 bytes in all.
TEST(Archive, CountForms) {
  struct Case {
    std::uint64_t count;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0, 0}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {0xFFFFFFFEu, {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
      {0x100000000ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Bytes b = Stored([&](plat::CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(b, c.bytes);
    plat::CArchive in(b.data(), b.size());
    EXPECT_EQ(in.ReadCount(), c.count);
    // Nothing may remain, which shows that the reader consumed the escapes as well as the final
    // value.
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, StringForms) {
  struct Case {
    const char* what;
    std::function<void(plat::CArchive&)> write;
    Bytes head;          // first bytes of the stored form
    std::size_t size;    // whole stored size
    std::wstring text;   // what ReadString gives back
  };
  // The lengths are the edges of the length field: 254 is the last to fit one byte, and 255 needs
  // FF and a 16-bit word. 65534 already needs 32 bits, because FF followed by the word 0xFFFE
  // would read as FF FE FF, the UTF-16 marker.
  const std::wstring w254(254, L'w'), w255(255, L'w'), w65534(65534, L'w');
  const std::string a255(255, 'a'), a65534(65534, 'a');
  // Lengths count UTF-16 units, not wchar_t characters: the astral character is one wchar_t but
  // the pair D83D DE00, so its length byte is 2 and its size is 4 + 4 = 8.
  const Case cases[] = {
      {"empty UTF-16", [](plat::CArchive& ar) { ar.WriteString(L""); }, {0xFF, 0xFE, 0xFF, 0}, 4, L""},
      {"UTF-16", [](plat::CArchive& ar) { ar.WriteString(L"a\u65e5"); }, {0xFF, 0xFE, 0xFF, 2, 'a', 0, 0xE5, 0x65},
       8, L"a\u65e5"},
      {"astral", [](plat::CArchive& ar) { ar.WriteString(L"\U0001F600"); }, {0xFF, 0xFE, 0xFF, 2, 0x3D, 0xD8}, 8,
       L"\U0001F600"},
      {"254 units", [&](plat::CArchive& ar) { ar.WriteString(w254); }, {0xFF, 0xFE, 0xFF, 0xFE, 'w', 0}, 4 + 508, w254},
      {"255 units", [&](plat::CArchive& ar) { ar.WriteString(w255); }, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0, 'w'},
       6 + 510, w255},
      {"65534 units", [&](plat::CArchive& ar) { ar.WriteString(w65534); },
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 'w'}, 10 + 2 * 65534, w65534},
      {"empty 8-bit", [](plat::CArchive& ar) { ar.WriteStringA(""); }, {0}, 1, L""},
      {"8-bit Shift_JIS", [](plat::CArchive& ar) { ar.WriteStringA("a\x93\xfa"); }, {3, 'a', 0x93, 0xFA}, 4,
       L"a\u65e5"},
      {"255 bytes", [&](plat::CArchive& ar) { ar.WriteStringA(a255); }, {0xFF, 0xFF, 0, 'a'}, 3 + 255,
       std::wstring(255, L'a')},
      {"65534 bytes", [&](plat::CArchive& ar) { ar.WriteStringA(a65534); }, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 'a'},
       7 + 65534, std::wstring(65534, L'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = Stored(c.write);
    EXPECT_EQ(Head(b, c.head.size()), c.head);
    EXPECT_EQ(b.size(), c.size);
    plat::CArchive in(b.data(), b.size());
    EXPECT_EQ(in.ReadString(), c.text);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, ByteArraysAndScalars) {
  plat::CByteArray arr(Bytes{1, 2, 3});
  Bytes b = Stored([&](plat::CArchive& ar) {
    arr.Serialize(ar);
    ar << std::int32_t{-2} << 1.5;
  });
  // The count 3 is stored as the two-byte form of WriteCount, followed by the data.
  EXPECT_EQ(Head(b, 5), Bytes({3, 0, 1, 2, 3}));
  plat::CArchive in(b.data(), b.size());
  plat::CByteArray back;
  // Serialize follows the archive's direction, so the call that stored the array now fills an
  // empty one. The reads must keep the order of the writes.
  back.Serialize(in);
  std::int32_t i = 0;
  double d = 0;
  in >> i >> d;
  EXPECT_EQ(back.Bytes(), arr.Bytes());
  EXPECT_EQ(i, -2);
  EXPECT_EQ(d, 1.5);

  // The wrong direction is an error, not a silent no-op.
  EXPECT_THROW(in.WriteCount(1), plat::CArchiveException);
  Bytes out;
  plat::CArchive store(out, plat::CArchive::store);
  EXPECT_THROW(store.ReadCount(), plat::CArchiveException);
}

// Every truncation of valid forms and absurd lengths throw, without reading or allocating past
// the input.
TEST(Archive, DamagedInputThrows) {
  // The three forms use different length fields: 300 units take a 16-bit length after the marker,
  // 70000 characters a 32-bit one, and 70000 array bytes a 32-bit count after FF FF.
  const Bytes forms[] = {
      Stored([](plat::CArchive& ar) { ar.WriteString(std::wstring(300, L'x')); }),
      Stored([](plat::CArchive& ar) { ar.WriteStringA(std::string(70000, 'x')); }),
      Stored([](plat::CArchive& ar) {
        plat::CByteArray a(Bytes(70000, 9));
        a.Serialize(ar);
      }),
  };
  for (std::size_t f = 0; f < 3; ++f) {
    const Bytes& full = forms[f];
    // Cuts go byte by byte through the first 64 bytes, where the length fields lie, then in steps
    // of 997 through the data. The complete form is left out, since it would be read without an
    // exception.
    for (std::size_t n = 0; n < full.size(); n += (n < 64 ? 1 : 997)) {
      const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
      plat::CArchive in(cut.data(), cut.size());
      if (f == 2) {
        plat::CByteArray a;
        EXPECT_THROW(a.Serialize(in), plat::CArchiveException) << n;
      } else {
        EXPECT_THROW(in.ReadString(), plat::CArchiveException) << f << " " << n;
      }
    }
  }
  // The first two entries run through every escape to a 64-bit length, 2^63 - 1 units and 2^64 - 1
  // bytes, where a size calculation could overflow. The last announces 0x80 = 128 units but holds
  // one.
  const Bytes absurd[] = {
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0},  // the UTF-16 marker twice
      {0xFF, 0xFE, 0xFF, 0x80, 'a', 0},
  };
  for (const Bytes& b : absurd) {
    plat::CArchive in(b.data(), b.size());
    EXPECT_THROW(in.ReadString(), plat::CArchiveException);
    // A new archive starts again at the first byte. As an array, the inputs beginning FF FE
    // announce 0xFEFF = 65279 bytes, far more than they hold.
    plat::CArchive again(b.data(), b.size());
    plat::CByteArray a;
    EXPECT_THROW(a.Serialize(again), plat::CArchiveException);
  }
}

}  // namespace
