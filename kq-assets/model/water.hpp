#pragma once
// The island's water grid: a regular grid of surface heights centred on the world origin,
// read from the `watr` section of a UCFX file.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

inline constexpr std::uint32_t kMaxWaterCells = 4096;  // along either axis
// Heights at or below this mean no water.
inline constexpr float kDryHeight = -49.0f;

struct WaterGrid {
  std::vector<float> heights;  // columns x rows, row by row
  std::vector<bool> flags;     // the same order, or empty
  std::uint32_t columns = 0, rows = 0;
  float cell_size = 0;
  float origin_x = 0, origin_z = 0;  // the position of column 0, row 0

  float height(std::uint32_t column, std::uint32_t row) const {
    return heights[static_cast<std::size_t>(row) * columns + column];
  }
};

struct WaterError {
  struct MissingSection {
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct Truncated {
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct Implausible {
    std::uint32_t columns, rows;
    friend bool operator==(const Implausible&, const Implausible&) = default;
  };
  using Kind = std::variant<UcfxError, MissingSection, Truncated, Implausible>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  WaterError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const WaterError&, const WaterError&) = default;
};
void display_fmt(std::string& out, const WaterError& e);
void debug_fmt(DebugFormatter& f, const WaterError& e);

std::expected<WaterGrid, WaterError> read_water_grid(Bytes bytes);
// Heights of (c, r), (c + 1, r), (c + 1, r + 1), (c, r + 1); none outside the grid.
std::optional<std::array<float, 4>> water_cell_corners(const WaterGrid& grid, std::uint32_t column,
                                                       std::uint32_t row);
// The bilinear height at (x, z); none outside the grid or where all four corners are dry.
std::optional<float> water_height_at(const WaterGrid& grid, float x, float z);

}  // namespace kq::assets
