#pragma once
// The developer switches of models, terrain and lighting. Most are read from the environment
// once per process; KQ_BEAM, KQ_MATERIAL_DUMP and KQ_LOG_FOLIAGE are read at each use. Every
// parser is a pure function of the variable's value (none: unset or not valid text).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kq::engine {

using SwitchValue = std::optional<std::string>;
using SwitchReader = std::function<SwitchValue(std::string_view)>;

// The debug tint of materials: KQ_TINT_FLAGS, KQ_TINT_MATERIAL, KQ_TINT_UNTEXTURED.
struct MaterialTint {
  std::uint16_t flag_mask = 0;
  std::unordered_set<std::uint32_t> materials;
  bool untextured = false;
  friend bool operator==(const MaterialTint&, const MaterialTint&) = default;
};

struct RenderSwitches {
  std::unordered_set<std::uint32_t> log_terrain;     // KQ_LOG_TERRAIN
  bool tiles_under = false;                          // KQ_TILES_UNDER
  std::string colours;                               // KQ_COLOURS
  MaterialTint tint;
  bool lighting = true;                              // KQ_LIGHTING
  float cloud_mass = 400.0f;                         // KQ_CLOUD_MASS
};

std::unordered_set<std::uint32_t> parse_hex_id_switch(const SwitchValue& v);
std::uint16_t parse_tint_flags(const SwitchValue& v);
bool parse_lighting(const SwitchValue& v);
float parse_cloud_mass(const SwitchValue& v);
RenderSwitches parse_render_switches(const SwitchReader& get);

// The process's values, read on first use by whichever thread comes first.
const RenderSwitches& render_switches();

// Read at each use.
bool parse_beam_old(const SwitchValue& v);  // KQ_BEAM exactly "old"
// KQ_MATERIAL_DUMP: hex ids without "0x", an optional "+"; bad or empty items skipped.
std::vector<std::uint32_t> parse_material_dump(const SwitchValue& v);
bool parse_log_foliage(const SwitchValue& v);  // KQ_LOG_FOLIAGE exactly "on"

// The variable as it is now: unset or not valid text gives none.
SwitchValue read_switch_now(std::string_view name);

}  // namespace kq::engine
