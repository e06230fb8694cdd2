// Damaged movies: every byte flip and every cut of a movie that uses each tag the readers know
// goes through reading, loading, playing and drawing without reading past a buffer (the test
// build runs under the address sanitizer) and without failing anything but the header.
#include <cstdint>

#include <gtest/gtest.h>

#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/testing/flash/movie_use.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

// Reads, loads, plays and draws whatever the bytes give; only the header may fail.
size_t exercise(const std::vector<uint8_t>& movie_bytes) {
  return tw::play_movie_file(tw::wrap_movie(movie_bytes));
}

uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

TEST(DamagedMovie, IntactMovieDraws) {
  for (const char* sig : {"FWS", "CWS"}) EXPECT_GT(exercise(tw::rich_movie_body(sig)), 10u) << sig;
}

TEST(DamagedMovie, EveryCut) {
  auto bytes = tw::rich_movie_body("FWS");
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    // Keep the declared length honest so that the tags, not the header, meet the cut.
    if (part.size() >= 8) {
      part[4] = static_cast<uint8_t>(cut);
      part[5] = static_cast<uint8_t>(cut >> 8);
      part[6] = part[7] = 0;
    }
    exercise(part);
  }
}

TEST(DamagedMovie, ByteFlips) {
  auto bytes = tw::rich_movie_body("FWS");
  uint32_t state = 0x9E3779B9u;
  for (int round = 0; round < 1500; ++round) {
    auto damaged = bytes;
    int flips = 1 + static_cast<int>(next_random(state) % 4);
    for (int i = 0; i < flips; ++i) {
      size_t at = 8 + next_random(state) % (damaged.size() - 8);
      damaged[at] = static_cast<uint8_t>(next_random(state));
    }
    exercise(damaged);
  }
}

}  // namespace
