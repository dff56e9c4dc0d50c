// Initial P-array and S-boxes of the block cipher (hexadecimal digits of pi).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::size_t kBlowfishPiWordCount = 18 + 4 * 256;
extern const std::uint32_t kBlowfishPiWords[kBlowfishPiWordCount];
