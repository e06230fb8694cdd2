#pragma once
// What the script host takes from the mission data: the script chunks, the names it knows,
// the layers with their objects, the region shapes and the name tables.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-game/host/host_context.hpp"
#include "kq-game/host/script_chunk.hpp"

namespace kq::game {

struct LayerObject {
  std::uint32_t id = 0;  // the layer object's id
  std::optional<std::uint32_t> guid = {};
  std::string name = {};
  Position position{};
  float yaw = 0;
  std::vector<std::uint32_t> label_hashes = {};
  std::optional<std::vector<std::pair<float, float>>> region = {};  // a region polygon (x, z)
  std::optional<std::pair<std::uint32_t, std::uint32_t>> identity = {};
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pairs = {};
  // Its named members: (first text, member name); a seat's member names the seat and its
  // first text the character who sits there.
  std::vector<MemberEntry> members = {};
  std::uint32_t class_hash = 0;  // the name hash of its script class
  bool present = true;
};

struct MissionScripts {
  std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts;  // archive key, chunk; archive order
  std::map<std::string, std::uint32_t> known;                  // lower-case name -> name hash
  std::map<std::string, std::vector<LayerObject>> layers;
  std::uint32_t region_shapes = 0;
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> second_names;
  std::vector<std::pair<std::string, std::uint32_t>> objects;  // objects by name, with guids
  // From the weapon templates, by lower-case weapon name: kind hashes, guns, reserve maxima.
  std::map<std::string, std::vector<std::uint32_t>> weapon_classes;
  std::set<std::string> gun_names;
  std::map<std::string, std::uint32_t> reserve_max;
  // Spawned vehicles' drivers and crews, by lower-case template name.
  std::map<std::string, std::string> drivers;
  std::map<std::string, std::vector<std::string>> crews;
  // Every template's labels, by lower-case template name.
  std::map<std::string, std::vector<std::uint32_t>> labels_by_name;
};

// The landing zone a layer object's name makes: (group, number), group 1 for "z_playerone"
// and 2 for "z_playertwo", the number from the name's first two characters.
std::optional<std::pair<std::int64_t, std::int64_t>> landing_zone_of(std::string_view name);
// The landing zones by group and number from the objects' names, layers in name order and
// objects in layer order; a later object with the same number replaces an earlier one.
std::map<std::int64_t, std::map<std::int64_t, std::uint32_t>> scan_landing_zones(
    const std::map<std::string, std::vector<LayerObject>>& layers);

// Adds (or removes) a layer's objects to (or from) the context's name index.
void rebuild_object_name_index(HostContext& host, const std::vector<LayerObject>& objects, bool add);

// True when the name is at least 13 bytes and, lower-cased, begins with "layers_static".
bool is_static_layer_name(std::string_view name);

}  // namespace kq::game
