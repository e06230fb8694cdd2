#pragma once
// Full mip chains for images that come with their finest level only.
#include <cstdint>
#include <span>
#include <vector>

namespace kq::render {

// floor(log2(max(width, height))) + 1, a 0 counting as 1.
std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height);

// Level 0 (a copy of the input) and every coarser level by a rounded 2x2 box filter on the
// stored byte values. Input shorter than a whole image reads as zero bytes past its end.
std::vector<std::vector<std::uint8_t>> generate_mips(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> level0);

}  // namespace kq::render
