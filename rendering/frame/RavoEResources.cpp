#include "rendering/frame/RavoEResources.h"

#include <cstddef>
#include <cstdint>

// The build names the embedded file (RAVOE_HUMAN_HEAD_STL) and its hash: the hash is part of
// the compiled text so that a compiler cache, which never sees what the assembler includes,
// misses when the file changes.
#if !defined(RAVOE_HUMAN_HEAD_STL) || !defined(RAVOE_HUMAN_HEAD_STL_SHA256)
#error "RAVOE_HUMAN_HEAD_STL and RAVOE_HUMAN_HEAD_STL_SHA256 must be defined by the build"
#endif

__asm__(
    ".pushsection .rodata\n"
    "  .balign 16\n"
    "  .globl ravoe_human_head_stl_begin\n"
    "  .hidden ravoe_human_head_stl_begin\n"
    "  .type ravoe_human_head_stl_begin, @object\n"
    "ravoe_human_head_stl_begin:\n"
    "  # sha256 " RAVOE_HUMAN_HEAD_STL_SHA256 "\n"
    "  .incbin \"" RAVOE_HUMAN_HEAD_STL "\"\n"
    "  .globl ravoe_human_head_stl_end\n"
    "  .hidden ravoe_human_head_stl_end\n"
    "ravoe_human_head_stl_end:\n"
    "  .size ravoe_human_head_stl_begin, ravoe_human_head_stl_end - ravoe_human_head_stl_begin\n"
    ".popsection\n");

extern "C" {
extern const char ravoe_human_head_stl_begin[] __attribute__((visibility("hidden")));
extern const char ravoe_human_head_stl_end[] __attribute__((visibility("hidden")));
}

namespace {

bool SameTypeName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view FindRavoEResource(std::string_view type, int id) {
  if (SameTypeName(type, kRavoEResourceTypeStl) && id == kRavoEHumanHeadStlId)
    return {ravoe_human_head_stl_begin, reinterpret_cast<std::uintptr_t>(ravoe_human_head_stl_end) -
                                            reinterpret_cast<std::uintptr_t>(ravoe_human_head_stl_begin)};
  return {};
}
