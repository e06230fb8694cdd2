#pragma once
// What the mission session and the game's screens read of the scripts' state: listeners,
// watched objects, minigames, filters, contracts, support items, layers, music, layer objects
// and their members. Each copies what it needs; none changes the scripts' state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/support_catalogue.hpp"

namespace kq::game {

// The names the registered "ScriptEvent" events listen for, in registration order.
std::vector<std::string> script_event_listeners(ScriptHost& host);
std::vector<std::uint32_t> watched_visibility_objects(ScriptHost& host);
struct ActiveMinigame {
  std::uint32_t event = 0;
  double seconds = 0;  // on the event clock since it was registered
};
std::vector<ActiveMinigame> active_minigames(ScriptHost& host);
// The objects the global of that name selects as an object filter.
std::vector<std::uint32_t> objects_matching_filter(ScriptHost& host, std::string_view filter);
std::vector<SupportItem> script_support_items(ScriptHost& host);
// The scripts' cash and fuel from `ZuvPmc`; a cash read that fails gives the last cash the
// host knows, a fuel read that fails 0.
std::pair<double, double> script_cash_and_fuel(ScriptHost& host);
bool scripts_grapple_enabled(const ScriptHost& host);
std::vector<std::string> loaded_static_layers(const ScriptHost& host);
std::string current_score_name(const ScriptHost& host);
std::vector<MemberEntry> layer_object_text(const ScriptHost& host, std::uint32_t guid);
std::vector<std::string> radio_playlist(const ScriptHost& host, std::uint32_t radio);

// The map items are the actions the scripts offer at objects, by guid.
std::optional<std::string> map_item_text(const ScriptHost& host, std::uint32_t guid);
struct MapItem {
  std::uint32_t guid = 0;
  std::string text;
  std::string name;
  Position position{};
  friend bool operator==(const MapItem&, const MapItem&) = default;
};
// Those whose object is in the table, in guid order.
std::vector<MapItem> host_map_items(const ScriptHost& host);

// A member standing on its own (active, no parent) with the layer object it belongs to.
struct CarriedObject {
  std::string name;
  std::uint32_t member = 0;
  std::uint32_t owner = 0;
  Position position{};
  float heading = 0;
  friend bool operator==(const CarriedObject&, const CarriedObject&) = default;
};
std::vector<CarriedObject> carried_object_positions(const ScriptHost& host);

// A layer object's members paired with the objects riding it by name: (first text, member
// name, object guid).
struct LayerOwnerMember {
  std::string text;
  std::string member;
  std::uint32_t guid = 0;
  friend bool operator==(const LayerOwnerMember&, const LayerOwnerMember&) = default;
};
using LayerOwnerObjects = std::vector<std::pair<std::uint32_t, std::vector<LayerOwnerMember>>>;
LayerOwnerObjects objects_by_layer_owner(const HostContext& host);

}  // namespace kq::game
