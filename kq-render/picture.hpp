#pragma once
// Pictures of the test launches: the last rendered frame as a binary PPM file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "kq-core/error.hpp"

namespace kq::render {

class Renderer;

// "P6\n<width> <height>\n255\n" then the RGB bytes row by row from the top; the alpha of each
// RGBA texel is dropped. `rgba` holds width x height x 4 bytes, top row first.
std::string ppm_bytes(std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> rgba);

// Writes the picture of `rgba` (as `ppm_bytes` takes it) at `path`; a failed write has the
// context "writing <path>".
std::optional<kq::Error> write_picture_pixels(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba,
                                              const std::filesystem::path& path);

// Reads the last frame back and writes it at `path`. A read-back error comes back as it is; a
// failed write has the context "writing <path>".
std::optional<kq::Error> write_picture(Renderer& renderer, const std::filesystem::path& path);

}  // namespace kq::render
