#pragma once
// The island's named layer objects and the templates behind them, read from one opened
// archive in one walk: each layer's objects with their script keys, factions, labels, riders,
// region shapes and paths; the type database's labels, riders and weapon values; the English
// string table; and the script library. The mission loaders, the start-up layers probe and
// the HUD thread each read it on their own thread.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-game/host/script_library.hpp"
#include "kq-game/mission/mission_data.hpp"

namespace kq::game {

inline constexpr std::uint32_t kStringDbType = 0x39e5e978;    // "stringdb"
inline constexpr std::uint32_t kScriptType = 0x42498680;      // "script"
inline constexpr std::uint32_t kTypeDbType = 0x5647c35d;      // "tdb"
inline constexpr std::uint32_t kLineRegionType = 0x6310807f;  // a line-region shape
inline constexpr std::uint32_t kPathType = 0xbcfe6314;        // "path"
inline constexpr std::uint32_t kLayerType = 0xe6b81a54;       // "layer"

// One line-region entry as stored: two header words and its points.
struct LineRegionShape {
  std::array<std::uint32_t, 2> header{};
  std::vector<std::array<std::uint32_t, 2>> points;
  friend bool operator==(const LineRegionShape&, const LineRegionShape&) = default;
};

using Point3 = std::array<float, 3>;

struct MissionObject {
  std::uint32_t entity = 0;
  std::string name = {};  // as stored
  Point3 position = {0, 0, 0};
  float yaw = 0;  // radians
  std::optional<std::uint32_t> script = {};
  std::optional<std::uint32_t> faction = {};  // the faction template's name hash
  std::vector<std::uint32_t> labels = {};
  std::vector<std::pair<std::string, std::string>> riders = {};  // (seat, character)
  std::optional<LineRegionShape> region = {};
  std::vector<Point3> path = {};  // moved by the object's transform
  friend bool operator==(const MissionObject&, const MissionObject&) = default;
};

struct MissionObjects {
  assets::StringTable strings;  // the English string table
  std::unordered_map<std::string, std::vector<std::uint32_t>> labels_by_template;
  std::unordered_map<std::string, std::string> drivers;
  std::unordered_map<std::string, std::vector<std::string>> passengers;
  std::unordered_map<std::string, std::uint32_t> reserve_ammo;
  std::unordered_set<std::string> thrown_weapons;
  std::map<std::string, std::vector<MissionObject>> layers;  // by layer key
  std::uint32_t shape_count = 0;
  ScriptLibrary scripts;
};

// The weapons' reserve rounds by lower-cased name, and the names of the thrown ones, from a
// type database's "WeaponProjectileBase" then "WeaponThrown" rows; a later row for a name
// replaces the earlier. Missing classes, fields or names give fewer entries.
struct WeaponTemplateValues {
  std::unordered_map<std::string, std::uint32_t> reserve_ammo;
  std::unordered_set<std::string> thrown_weapons;
};
WeaponTemplateValues read_weapon_template_values(const assets::ComponentDb& db);

// Fails only when a block cannot be read; a block whose directory does not parse and an entry
// whose reader fails are skipped. A layer's objects come in ascending entity id.
std::expected<MissionObjects, assets::WadError> load_mission_objects(assets::WadArchive& archive);

// The heading about the vertical axis of a rotation (x, y, z, w).
float yaw_from_rotation(const std::array<float, 4>& q);
// The points turned by the rotation (none when it is not finite or has length 0; normalised
// otherwise) and moved by the translation.
std::vector<Point3> rotate_points_by_quat(std::span<const Point3> points,
                                          const std::array<float, 4>& rotation,
                                          const Point3& translation);

// The script host's view of the objects: each layer's objects by entity id, their regions as
// (x, z) points, and the library's chunks in their order.
MissionScripts mission_scripts_of(MissionObjects objects);

}  // namespace kq::game
