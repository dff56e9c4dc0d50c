// Fuzz harness of the memory archive. The input is a run of items, each an operation byte (which
// read comes next) and what that read takes: counts, strings in either form, raw strings, byte
// arrays, scalars. What was read is stored again with the same archive and read back: the items
// must come back the same and fill the stored bytes exactly.
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

enum Op : BYTE { kCount, kString, kRawString, kByteArray, kDword, kDouble, kOps };

struct Item {
  Op op = kCount;
  std::uint64_t number = 0;  // count, DWORD or the double's bits
  std::wstring text;
  std::string bytes;
  bool wide = false;
  bool operator==(const Item&) const = default;
};

// Items until the end of the bytes or the first read error (*failed then set).
std::vector<Item> ReadItems(const BYTE* data, std::size_t size, bool* failed) {
  std::vector<Item> items;
  plat::CArchive ar(data, size);
  *failed = false;
  try {
    while (ar.Remaining() > 0) {
      BYTE op = 0;
      ar >> op;
      Item item;
      item.op = static_cast<Op>(op % kOps);
      switch (item.op) {
        case kCount: item.number = ar.ReadCount(); break;
        case kString: item.text = ar.ReadString(); break;
        case kRawString: item.bytes = ar.ReadRawString(&item.wide); break;
        case kByteArray: {
          plat::CByteArray array;
          array.Serialize(ar);
          item.bytes.assign(array.Bytes().begin(), array.Bytes().end());
          break;
        }
        case kDword: {
          DWORD d = 0;
          ar >> d;
          item.number = d;
          break;
        }
        default: {
          double v = 0;
          ar >> v;
          std::memcpy(&item.number, &v, sizeof v);
          break;
        }
      }
      items.push_back(std::move(item));
    }
  } catch (const plat::CArchiveException& e) {
    FUZZ_REQUIRE(e.m_cause != plat::CArchiveException::badMode, e.what());
    *failed = true;
  }
  return items;
}

std::vector<BYTE> StoreItems(const std::vector<Item>& items) {
  std::vector<BYTE> out;
  plat::CArchive ar(out, plat::CArchive::store);
  for (const Item& item : items) {
    ar << static_cast<BYTE>(item.op);
    switch (item.op) {
      case kCount: ar.WriteCount(item.number); break;
      case kString: ar.WriteString(item.text); break;
      case kRawString:
        if (item.wide)
          ar.WriteString(plat::FromUtf16LEBytes(item.bytes.data(), item.bytes.size()));
        else
          ar.WriteStringA(item.bytes);
        break;
      case kByteArray: {
        plat::CByteArray array(std::vector<BYTE>(item.bytes.begin(), item.bytes.end()));
        array.Serialize(ar);
        break;
      }
      case kDword: ar << static_cast<DWORD>(item.number); break;
      default: {
        double v = 0;
        std::memcpy(&v, &item.number, sizeof v);
        ar << v;
        break;
      }
    }
  }
  return out;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  bool failed = false;
  const std::vector<Item> first = ReadItems(data, size, &failed);
  const std::vector<BYTE> stored = StoreItems(first);
  const std::vector<Item> second = ReadItems(stored.data(), stored.size(), &failed);
  FUZZ_REQUIRE(!failed, "the stored items do not read back");
  FUZZ_REQUIRE(second.size() == first.size(), "item count changed");
  for (std::size_t i = 0; i < first.size(); ++i)
    FUZZ_REQUIRE(second[i] == first[i], "item " + std::to_string(i) + " changed");
}

// Archives our writer made: every length form of both string kinds, counts, byte arrays, scalars.
std::vector<std::string> FuzzSeeds() {
  auto item = [](Op op) {
    Item i;
    i.op = op;
    return i;
  };
  std::vector<Item> small;
  for (std::uint64_t c : {std::uint64_t{0}, std::uint64_t{0xFFFE}, std::uint64_t{0xFFFF}, std::uint64_t{0x1FFFFFFFF}}) {
    Item i = item(kCount);
    i.number = c;
    small.push_back(i);
  }
  Item text = item(kString);
  text.text = L"a\u65E5\U0001F600";
  small.push_back(text);
  Item ansi = item(kRawString);
  ansi.bytes = "a\x93\xfa";
  small.push_back(ansi);
  Item wide = item(kRawString);
  wide.bytes = plat::ToUtf16LEBytes(L"x\u00E9");
  wide.wide = true;
  small.push_back(wide);
  Item array = item(kByteArray);
  array.bytes = std::string("\x00\x01\xFF", 3);
  small.push_back(array);
  Item dword = item(kDword);
  dword.number = 0xDEADBEEF;
  small.push_back(dword);
  Item real = item(kDouble);
  const double v = -1.5;
  std::memcpy(&real.number, &v, sizeof v);
  small.push_back(real);

  std::vector<Item> lengths;
  for (std::size_t n : {254, 255, 300}) {
    Item a = item(kRawString);
    a.bytes.assign(n, 'a');
    lengths.push_back(a);
    Item w = item(kString);
    w.text.assign(n, L'w');
    lengths.push_back(w);
  }
  std::vector<std::string> seeds;
  for (const auto* items : {&small, &lengths}) {
    const std::vector<BYTE> b = StoreItems(*items);
    seeds.emplace_back(b.begin(), b.end());
  }
  return seeds;
}
