/*
 * Turns RGBA pixels into a binary PPM and writes it to disk, either from bytes the caller holds or
 * from the renderer's last frame. The frame path reads back first and then shares the pixel path.
 * Failures come back as an optional error, where none means success; only a pixel count that
 * contradicts the size stops the program.
 */
#include "kq-render/picture.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "kq-core/fatal.hpp"
#include "kq-core/file_open.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::render {

std::string ppm_bytes(std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> rgba) {
  // Widening before the multiplication keeps the product out of 32-bit arithmetic.
  const std::size_t texels = std::size_t{width} * height;
  if (rgba.size() != texels * 4) fatal_stop("picture bytes do not match its size");
  std::string out = kq::format("P6\n{} {}\n255\n", width, height);
  const std::size_t header = out.size();
  out.resize(header + texels * 3);
  for (std::size_t i = 0; i < texels; ++i) {
    out[header + i * 3 + 0] = static_cast<char>(rgba[i * 4 + 0]);
    out[header + i * 3 + 1] = static_cast<char>(rgba[i * 4 + 1]);
    out[header + i * 3 + 2] = static_cast<char>(rgba[i * 4 + 2]);
  }
  return out;
}

namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::optional<std::string> write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = kq::open_file(path, "wb");
  if (!f) return system_text(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved before fclose, which may overwrite errno.
  int err = errno;
  // Closing flushes buffered bytes, so a write can still fail here; an earlier fwrite error is
  // kept in preference.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return system_text(err);
  return std::nullopt;
}

}  // namespace

std::optional<kq::Error> write_picture_pixels(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba,
                                              const std::filesystem::path& path) {
  auto failed = write_bytes(path, ppm_bytes(width, height, rgba));
  if (failed) return Error::msg(*failed).context(kq::format("writing {}", path.string()));
  return std::nullopt;
}

std::optional<kq::Error> write_picture(Renderer& renderer, const std::filesystem::path& path) {
  auto rgba = renderer.read_back_frame();
  if (!rgba) return Error::from(rgba.error());
  return write_picture_pixels(renderer.width(), renderer.height(), *rgba, path);
}

}  // namespace kq::render
