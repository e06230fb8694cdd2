#pragma once
// Movie headers written in code: the 44 bytes the player tests, nothing of a real movie body.
#include <cstdint>
#include <vector>

#include "kq-alpha/movie/movie_streams.hpp"

namespace kq::alpha::movie::testing {

inline std::vector<std::uint8_t> movie_header_bytes(std::uint32_t frames, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t rate_num,
                                                    std::uint32_t rate_den) {
  std::vector<std::uint8_t> b(kMovieHeaderSize, 0);
  b[0] = 'B';
  b[1] = 'I';
  b[2] = 'K';
  b[3] = 'i';
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(8, frames);
  put(20, width);
  put(24, height);
  put(28, rate_num);
  put(32, rate_den);
  return b;
}

}  // namespace kq::alpha::movie::testing
