#pragma once
// Small classes that give an entity a key or a short list of keys: its sound, damage class,
// damage-modifier row, crash properties, linked equipment and effect components.
#include <cstdint>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct CrashableProperty {
  std::uint32_t name = 0;  // never 0
  float value = 0.0f;      // at least 0.0
  std::uint8_t kind = 0;   // 0, 1 or 2
  friend bool operator==(const CrashableProperty&, const CrashableProperty&) = default;
};

struct CrashableValue {
  float value = 0.0f;
  std::uint8_t kind = 0;
  friend bool operator==(const CrashableValue&, const CrashableValue&) = default;
};

EntityMap<std::uint32_t> read_sound_key_table(const assets::ComponentDb& db);
EntityMap<std::uint32_t> read_damage_key_table(const assets::ComponentDb& db);
// Keeps a stored 0, unlike the two tables above.
EntityMap<std::uint32_t> read_modifier_keys(const assets::ComponentDb& db);
EntityMap<std::vector<CrashableProperty>> read_crashable_table(const assets::ComponentDb& db);
EntityMap<CrashableValue> read_crashable_set(const assets::ComponentDb& db);
EntityMap<std::vector<std::uint32_t>> read_equipment_links(const assets::ComponentDb& db);
EntityMap<std::vector<std::uint32_t>> read_red_effect_components(const assets::ComponentDb& db);

}  // namespace kq::engine
