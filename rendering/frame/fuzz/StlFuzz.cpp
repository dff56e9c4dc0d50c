// Fuzz harness of the binary STL reader of the human-head model (ReadBinaryStl). We write no
// STL, so instead of a round trip the model is checked against the bytes: the accepted sizes,
// the facet count and every vertex as stored.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "rendering/frame/HumanHeadModel.h"

namespace {

constexpr std::size_t kHeader = 84;
constexpr std::size_t kFacet = 50;

std::uint32_t Bits(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint32_t FloatBits(float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

// Little-endian binary STL with the given count field and facets (12 floats each: normal, three
// vertices), and `extra` bytes after them.
std::string WriteStl(std::int32_t count, const std::vector<std::vector<float>>& facets, std::size_t extra = 0) {
  std::string out(80, ' ');
  out.replace(0, 10, "fuzz seed ");
  auto put32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(count));
  for (const auto& f : facets) {
    for (float x : f) put32(FloatBits(x));
    out += std::string("\x07\x00", 2);
  }
  return out + std::string(extra, '\x5A');
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = orvfuzz::AsText(data, size);
  CRavoHumanHead model;
  model.Add(CRavoHumanHeadTriangle{});  // cleared by the reader
  const bool ok = ReadBinaryStl(bytes, model);
  if (size < kHeader) {
    FUZZ_REQUIRE(!ok && model.Empty(), "fewer than 84 bytes accepted");
    return;
  }
  const auto count = static_cast<std::int32_t>(Bits(bytes.data() + 80));
  if (count <= 0) {
    FUZZ_REQUIRE(ok && model.Empty(), "a count of zero or less is not an empty model");
    return;
  }
  const bool fits = size - kHeader >= kFacet * static_cast<std::size_t>(count);
  FUZZ_REQUIRE(ok == fits, ok ? "a count beyond the bytes accepted" : "a complete file refused");
  if (!ok) {
    FUZZ_REQUIRE(model.Empty(), "a refused file left facets");
    return;
  }
  FUZZ_REQUIRE(model.Size() == static_cast<std::size_t>(count), "facet count differs from the file's");
  for (std::size_t i = 0; i < model.Size(); ++i) {
    const char* p = bytes.data() + kHeader + kFacet * i;
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k)
        FUZZ_REQUIRE(FloatBits(model[i].afVertex[v][k]) == Bits(p + 12 + 12 * v + 4 * k), "a vertex is not as stored");
  }
}

std::vector<std::string> FuzzSeeds() {
  const std::vector<float> a = {0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<float> b = {-3, 4, 0, 1.5f, -2.25f, 8, 0, 0, 0, 1e-3f, 7, -1};
  const std::vector<float> zeroNormal = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  return {WriteStl(0, {}), WriteStl(2, {a, b}), WriteStl(1, {zeroNormal, a}, 3), WriteStl(-1, {a}),
          WriteStl(3, {a, b})};
}
