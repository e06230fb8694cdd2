#pragma once
// The damage modifier asset: rows of target kinds, columns of damage kinds, a factor in each
// cell; read once into the world tables.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kq-engine/templates/modifier_table.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kModifierTableName = 0xde982d61;
inline constexpr std::uint64_t kMaxModifierCells = 65536;

// None when shorter than the header, R or C is 0, R x C exceeds 65,536 or the data runs short.
std::optional<ModifierTable> read_modifier_table(std::span<const std::uint8_t> bytes);
std::optional<float> modifier_table_lookup(const ModifierTable& table, std::uint32_t row,
                                           std::uint32_t column);
// cell (b, column) / cell (a, column), only when cell (a, column) is above 0.
std::optional<float> modifier_table_ratio(const ModifierTable& table, std::uint32_t a,
                                          std::uint32_t b, std::uint32_t column);
std::optional<std::pair<float, float>> bullet_modifiers(const ModifierTable& table, std::uint32_t row);

}  // namespace kq::engine
