#pragma once
// The world's damage-modifier table: row keys (what is hurt), column keys (what hurts) and
// the factors between them, stored row by row.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kq::engine {

struct ModifierTable {
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> columns;
  // Row i, column j at i * columns.size() + j; may be shorter than rows x columns, and an
  // index past its end counts as missing.
  std::vector<float> values;
  friend bool operator==(const ModifierTable&, const ModifierTable&) = default;
};

// The value at the first row keyed `row` and its first column keyed `column`.
std::optional<float> modifier_value(const ModifierTable& table, std::uint32_t row,
                                    std::uint32_t column);

// a x b / 1000 x 5 x the factor of (row, column), falling back to the "Human" row, then 1.0.
float modified_damage(const ModifierTable& table, std::uint32_t row, std::uint32_t column,
                      float a, float b);

// The row's "Bullet" and "BulletLarge" factors, present only when both are found.
std::optional<std::pair<float, float>> modifier_bullet_factors(const ModifierTable& table,
                                                               std::uint32_t row);

// The u32 values first..end-1 of the little-endian array at `base`; at the first value that
// does not lie wholly within the bytes, `short_read` is set and the values so far returned.
std::vector<std::uint32_t> modifier_table_keys(std::span<const std::uint8_t> bytes,
                                               std::uint64_t base, std::uint32_t first,
                                               std::uint32_t end, bool& short_read);

}  // namespace kq::engine
