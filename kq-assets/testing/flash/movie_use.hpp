#pragma once
// A movie that uses each tag the readers know, and the run that reads, loads, plays and
// draws a movie file; the damaged-movie tests and the movie fuzz target share both.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kq::assets::testing::flash {

// The movie bytes (before the file's wrapping) with shapes, a bitmap, fonts, edit text,
// sprites, exports, actions, masks and blend modes.
std::vector<uint8_t> rich_movie_body(const char* signature);
// Reads, loads, plays four frames and draws whatever the file's bytes give, lays out its text
// fields; the triangles drawn.
size_t play_movie_file(std::span<const uint8_t> file_bytes);

}  // namespace kq::assets::testing::flash
