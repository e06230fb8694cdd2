/*
 * Turns a water section into a WaterGrid and answers height queries on it. read_water_grid checks
 * the counts and cell size, then the section length, before it allocates, so a failure yields an
 * error and no partial grid. water_height_at maps a world position to a cell, takes that cell's
 * corners from water_cell_corners and blends them. The queries keep no state and rely on the
 * origin and row order set by the reader.
 */
#include "kq-assets/model/water.hpp"

#include <bit>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

constexpr std::uint32_t kHeightsAt = 44;


}  // namespace

void display_fmt(std::string& out, const WaterError& e) {
  if (auto* v = e.as<UcfxError>()) {
    out += kq::display(*v);
  } else if (e.as<WaterError::MissingSection>()) {
    out += "no 'watr' section";
  } else if (e.as<WaterError::Truncated>()) {
    out += "water grid truncated";
  } else if (auto* v = e.as<WaterError::Implausible>()) {
    out += kq::format("water grid of {} x {} is implausible", v->columns, v->rows);
  }
}

void debug_fmt(DebugFormatter& f, const WaterError& e) {
  if (auto* v = e.as<UcfxError>()) {
    f.tuple("Ucfx").field(*v).finish();
  } else if (e.as<WaterError::MissingSection>()) {
    f.unit("MissingSection");
  } else if (e.as<WaterError::Truncated>()) {
    f.unit("Truncated");
  } else if (auto* v = e.as<WaterError::Implausible>()) {
    f.record("Implausible").field("columns", v->columns).field("rows", v->rows).finish();
  }
}

std::expected<WaterGrid, WaterError> read_water_grid(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return std::unexpected(tree.error());
  const auto watr = find_section(*tree, make_tag("watr"));
  if (!watr) return std::unexpected(WaterError::MissingSection{});
  const Bytes s = *watr;
  if (s.size() < 16) return std::unexpected(WaterError::Truncated{});
  WaterGrid g;
  g.columns = u32_at(s, 4);
  g.rows = u32_at(s, 8);
  g.cell_size = f32_at(s, 12);
  // `!(size > 0)` also refuses a NaN cell size.
  if (g.columns < 1 || g.columns > kMaxWaterCells || g.rows < 1 || g.rows > kMaxWaterCells ||
      !(g.cell_size > 0.0f)) {
    return std::unexpected(WaterError::Implausible{g.columns, g.rows});
  }
  const std::size_t n = static_cast<std::size_t>(g.columns) * g.rows;
  // The size test comes first because a size below 44 would wrap in the unsigned subtraction.
  if (s.size() < kHeightsAt || (s.size() - kHeightsAt) / 4 < n) {
    return std::unexpected(WaterError::Truncated{});
  }
  g.heights.resize(n);
  for (std::size_t i = 0; i < n; ++i) g.heights[i] = f32_at(s, kHeightsAt + 4 * i);
  // Flags are optional: one byte per point after the heights. For 2 x 2 points the heights take
  // bytes 44 to 59, so 64 bytes bring flags and 60 leave the vector empty.
  if (s.size() >= kHeightsAt + 5 * n) {
    g.flags.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.flags[i] = s[kHeightsAt + 4 * n + i] != 0;
  }
  // Three columns of cell size 2 span 4 units, so column 0 lies at -2 and column 2 at 2.
  g.origin_x = -0.5f * g.cell_size * static_cast<float>(g.columns - 1);
  g.origin_z = -0.5f * g.cell_size * static_cast<float>(g.rows - 1);
  return g;
}

std::optional<std::array<float, 4>> water_cell_corners(const WaterGrid& grid, std::uint32_t c,
                                                       std::uint32_t r) {
  // Widening keeps c + 1 from wrapping to 0 at the largest index. A point on the last column or
  // row starts no cell and gives none.
  if (static_cast<std::uint64_t>(c) + 1 >= grid.columns || static_cast<std::uint64_t>(r) + 1 >= grid.rows) {
    return std::nullopt;
  }
  return std::array<float, 4>{grid.height(c, r), grid.height(c + 1, r), grid.height(c + 1, r + 1),
                              grid.height(c, r + 1)};
}

std::optional<float> water_height_at(const WaterGrid& grid, float x, float z) {
  if (grid.columns == 0 || grid.rows == 0) return std::nullopt;
  const float u = (x - grid.origin_x) / grid.cell_size;
  const float v = (z - grid.origin_z) / grid.cell_size;
  if (!(u >= 0.0f) || !(v >= 0.0f)) return std::nullopt;  // negative or NaN
  // u may still be huge or infinite, and a plain cast of a float beyond the integer's range is
  // undefined behaviour.
  const auto c = kq::sat_cast<std::uint32_t>(std::floor(u));
  const auto r = kq::sat_cast<std::uint32_t>(std::floor(v));
  const auto corners = water_cell_corners(grid, c, r);
  if (!corners) return std::nullopt;
  // The corners run around the cell, so the diagonal one comes third, before h01.
  const float h00 = (*corners)[0], h10 = (*corners)[1], h11 = (*corners)[2], h01 = (*corners)[3];
  if (h00 <= kDryHeight && h10 <= kDryHeight && h01 <= kDryHeight && h11 <= kDryHeight) {
    return std::nullopt;
  }
  const float fu = u - static_cast<float>(c), fv = v - static_cast<float>(r);
  const float a = h00 + (h10 - h00) * fu;
  const float b = h01 + (h11 - h01) * fu;
  return a + (b - a) * fv;
}

}  // namespace kq::assets
