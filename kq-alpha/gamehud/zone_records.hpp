#pragma once
// Small records the HUD builds once per element of a list: the traffic zones of the layers,
// the scripts' radar region entries, the radar's layer filter, the dialog choices and queued
// interface-library calls read from Lua lists, the ammunition numbers of the weapon event,
// and the two widget descriptions the HUD log prints when they change.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/mission/mission_data.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

inline constexpr std::uint32_t kRegionShapeType = 0x6310807f;

// One `LineRegion` entity as the road traffic reads it.
struct TrafficZoneRecord {
  std::string name;
  std::vector<WorldXZ> polygon;  // world space
  std::uint32_t entity = 0;
  std::uint32_t layer_number = 0;
  std::uint8_t layer_flag = 0;
  // Raw words of the `PopulationDensity` row: fields 0x263c1369, 0xc63c9abc, 0x77e838e4,
  // 0xafb45fd9, then `Priority`, then `faction`.
  std::array<std::uint32_t, 6> values{};
  friend bool operator==(const TrafficZoneRecord&, const TrafficZoneRecord&) = default;
};

// What the layer reader hands in for one layer.
struct TrafficZoneInputs {
  std::uint32_t layer_number = 0;
  std::uint8_t layer_flag = 0;
  // Byte offsets of the six fields within a `PopulationDensity` row, none when the class lacks one.
  std::array<std::optional<std::uint32_t>, 6> fields{};
  const std::unordered_map<std::uint32_t, std::span<const std::uint8_t>>& rows;  // by entity
  const std::unordered_map<std::uint32_t, assets::TransformRecord>& transforms;
  const std::unordered_map<std::uint32_t, std::uint32_t>& shape_names;  // shape member hash
  const std::unordered_map<std::uint32_t, std::string>& names;
  HudAssetSource& source;
};

// None without a transform or a shape, or when the shape cannot be read.
std::optional<TrafficZoneRecord> build_traffic_zone(std::uint32_t entity, const TrafficZoneInputs& in);

// The even-odd test; a point on a lower edge is inside, on an upper edge outside.
bool point_in_polygon_xz(float px, float pz, const TrafficZoneRecord& zone);

// A radar region entry as the scripts keep it on the radar widget.
struct RadarRegionEntry {
  std::optional<std::uint32_t> guid;  // none for a negative number
  std::string colour;
  double alpha = 0;
  bool invert = false;
  friend bool operator==(const RadarRegionEntry&, const RadarRegionEntry&) = default;
};

// Region shapes (local x, z) and placements (x, z, heading in radians) by guid.
struct RegionPlacement {
  float x = 0, z = 0, heading = 0;
};
using RegionShapes = std::map<std::uint32_t, std::vector<WorldXZ>>;
using RegionPlacements = std::map<std::uint32_t, RegionPlacement>;

// The region tables of the mission's layer objects: each object with a guid and a region
// outline gives the outline (in its own frame) and its placement, turned by its yaw as the
// game turns the same outline. A guid met again in a later layer replaces both.
void keep_layer_regions(const std::map<std::string, std::vector<game::LayerObject>>& layers, RegionShapes& shapes,
                        RegionPlacements& placements);

// The table at `index`; none when a required key is missing or of the wrong type.
std::optional<RadarRegionEntry> read_radar_region_entry(lua_State* L, int index);
std::optional<RadarRegion> resolve_radar_region(const RadarRegionEntry& entry, const RegionShapes& shapes,
                                                const RegionPlacements& placements);

// Whether a layer stays in the radar's list (hidden and state layers are left out).
bool radar_layer_kept(std::string_view layer_name);

struct DialogChoice {
  std::int64_t sequence = 0;
  std::string answer;
  friend bool operator==(const DialogChoice&, const DialogChoice&) = default;
};
struct LtiCall {
  std::string name;
  std::string argument;
  friend bool operator==(const LtiCall&, const LtiCall&) = default;
};
// The list at `index`, element by element; an element that is not a table of two readable
// values is skipped.
std::vector<DialogChoice> read_dialog_choices(lua_State* L, int index);
std::vector<LtiCall> read_lti_calls(lua_State* L, int index);

struct AmmoInputs {
  std::uint32_t kind = 0;  // 0 a gun, 1 rockets, 2 or more another launcher
  std::uint32_t b = 0, c = 0;
  std::int64_t current = 0, stored = 0, clip_size = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> launcher;  // current, stored
  bool override_count = false;
  std::int64_t e = 0;
  std::int64_t explosives = 0;
};
// PrimaryClipSize, PrimaryCurrentAmmo, PrimaryStoredAmmo, ExplosivesCurrentAmmo, ExplosivesStoredAmmo.
using AmmoValues = std::array<std::int64_t, 5>;
AmmoValues ammo_values(const AmmoInputs& in);

// "12 Image at 0/3 alpha 255", or none for a missing or non-fullscreen widget.
std::optional<std::string> describe_fullscreen_widget(const game::gui::GuiRuntime& rt, std::uint32_t id,
                                                      std::size_t position, std::size_t count);
// "7 weapons_m4 shown" or "7 weapons_m4 kept by 3 Parent hidden"; none for a widget that does
// not show one of the weapon pictures.
std::optional<std::string> describe_gun_box(const game::gui::GuiRuntime& rt, std::uint32_t id);

}  // namespace kq::alpha::gamehud
