#pragma once
// A picture the program wrote, read back for the device tests to look at its pixels.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kq::alpha::testing {

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> bytes;  // the whole file
  std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A binary PPM with 255 as its largest value; none when the file is not one or is cut short.
inline std::optional<Picture> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Picture p;
  p.bytes.assign(std::istreambuf_iterator<char>(in), {});
  const std::string text(p.bytes.begin(), p.bytes.end());
  std::uint32_t max = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "P6\n%u %u\n%u\n%n", &p.width, &p.height, &max, &used) != 3 ||
      max != 255)
    return std::nullopt;
  if (p.bytes.size() != used + std::size_t{p.width} * p.height * 3) return std::nullopt;
  p.rgb.assign(p.bytes.begin() + used, p.bytes.end());
  return p;
}

}  // namespace kq::alpha::testing
