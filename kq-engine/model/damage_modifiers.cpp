/*
 * Reads a little-endian table of factors and answers lookups on it. After an 80-byte header, with
 * the row count at 72 and the column count at 76, come the row keys, the column keys and then the
 * cells as floats. The lookups pass an absent cell on as an empty result.
 */
#include "kq-engine/model/damage_modifiers.hpp"

#include <bit>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::engine {

std::optional<ModifierTable> read_modifier_table(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 80) return std::nullopt;
  const std::uint32_t r = assets::load_le32(bytes.data() + 72);
  const std::uint32_t c = assets::load_le32(bytes.data() + 76);
  // Multiplied in 64 bits: 65,536 x 65,536 would wrap to 0 in 32 bits and slip under the limit.
  const std::uint64_t cells = std::uint64_t{r} * c;
  if (r == 0 || c == 0 || cells > kMaxModifierCells) return std::nullopt;
  bool short_read = false;
  ModifierTable t;
  t.rows = modifier_table_keys(bytes, 80, 0, r, short_read);
  t.columns = modifier_table_keys(bytes, 80 + 4ull * r, 0, c, short_read);
  if (short_read) return std::nullopt;
  // With 2 rows and 3 columns the cells start at 80 + 20 = 100 and end at 124.
  const std::uint64_t at = 80 + 4ull * (std::uint64_t{r} + c);
  if (at + 4 * cells > bytes.size()) return std::nullopt;
  t.values.reserve(cells);
  for (std::uint64_t i = 0; i < cells; ++i) {
    t.values.push_back(assets::load_le_f32(bytes.data() + at + 4 * i));
  }
  return t;
}

std::optional<float> modifier_table_lookup(const ModifierTable& table, std::uint32_t row,
                                           std::uint32_t column) {
  return modifier_value(table, row, column);
}

std::optional<float> modifier_table_ratio(const ModifierTable& table, std::uint32_t a,
                                          std::uint32_t b, std::uint32_t column) {
  auto x = modifier_value(table, a, column);
  auto y = modifier_value(table, b, column);
  // Written as a negated comparison so that a NaN divisor is refused too.
  if (!x || !(*x > 0.0f) || !y) return std::nullopt;
  return *y / *x;
}

std::optional<std::pair<float, float>> bullet_modifiers(const ModifierTable& table, std::uint32_t row) {
  return modifier_bullet_factors(table, row);
}

}  // namespace kq::engine
