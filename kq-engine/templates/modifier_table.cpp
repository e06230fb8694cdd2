/*
 * Finds damage factors in a flat table by scanning its row and column keys, and decodes such key
 * lists from raw bytes. The damage and bullet functions both go through modifier_value, which
 * reports an unknown key or a cell beyond the stored values as absent, leaving the caller to pick
 * the fallback.
 */
#include "kq-engine/templates/modifier_table.hpp"

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::engine {

namespace {

// A linear scan that stops at the first match, so later duplicates of a key are never reached.
std::optional<std::size_t> first_index(const std::vector<std::uint32_t>& keys, std::uint32_t key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<float> modifier_value(const ModifierTable& table, std::uint32_t row,
                                    std::uint32_t column) {
  auto r = first_index(table.rows, row);
  if (!r) return std::nullopt;
  auto c = first_index(table.columns, column);
  if (!c) return std::nullopt;
  // Computed in 64 bits: a table of many rows and columns must not wrap into a wrong cell.
  const std::uint64_t index = static_cast<std::uint64_t>(*r) * table.columns.size() + *c;
  // With 3 columns, row index 2 and column index 1 give 2 * 3 + 1 = 7, so at least 8 values must
  // be stored.
  if (index >= table.values.size()) return std::nullopt;
  return table.values[index];
}

float modified_damage(const ModifierTable& table, std::uint32_t row, std::uint32_t column,
                      float a, float b) {
  float factor = 1.0f;
  if (!table.rows.empty()) {
    // A stored factor of 0 counts as found and gives no damage. The fallback row is tried when the
    // key is unknown and also when the cell is missing.
    if (auto v = modifier_value(table, row, column)) {
      factor = *v;
    } else if (auto h = modifier_value(table, assets::hash_name("Human"), column)) {
      factor = *h;
    }
  }
  // For example, a = 100 and b = 40 give 4000 / 1000 * 5 = 20, and a factor of 0.5 halves that to
  // 10.
  return a * b / 1000.0f * 5.0f * factor;
}

std::optional<std::pair<float, float>> modifier_bullet_factors(const ModifierTable& table,
                                                               std::uint32_t row) {
  if (table.rows.empty() || table.columns.empty()) return std::nullopt;
  auto bullet = modifier_value(table, row, assets::hash_name("Bullet"));
  if (!bullet) return std::nullopt;
  auto large = modifier_value(table, row, assets::hash_name("BulletLarge"));
  if (!large) return std::nullopt;
  return std::pair{*bullet, *large};
}

std::vector<std::uint32_t> modifier_table_keys(std::span<const std::uint8_t> bytes,
                                               std::uint64_t base, std::uint32_t first,
                                               std::uint32_t end, bool& short_read) {
  std::vector<std::uint32_t> out;
  // An empty range leaves short_read as it was. The flag is never cleared here, so the caller must
  // initialise it and may share it between calls.
  if (first >= end) return out;
  for (std::uint64_t i = first; i < end; ++i) {
    // The range counts elements, not bytes: base 16 with first = 2 starts reading at byte 24.
    const std::uint64_t at = base + 4 * i;
    if (at < base || at + 4 > bytes.size()) {
      short_read = true;
      return out;
    }
    out.push_back(assets::load_le32(bytes.data() + at));
  }
  return out;
}

}  // namespace kq::engine
