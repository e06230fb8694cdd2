#pragma once
// The player's values handed to the GUI scripts once per request: events fired through the
// scripts' event system, a few globals and small chunks, and values written into the GUI
// runtime. Most are remembered and sent again only when they change.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"

namespace kq::alpha::gamehud {

struct HudState;

// What was last sent; everything starts unsent.
struct HudValuesSent {
  bool save_icon = false;
  std::optional<std::int64_t> cash;
  std::int32_t health = 0;
  std::uint8_t health_vehicle = 2;  // 2 never sent
  bool vehicle_name_sent = false;
  std::optional<std::string> vehicle_name;
  float disguise = 0;
  std::uint8_t disguise_state = 255;  // 255 never sent
  std::uint8_t trespassing = 2;       // 2 never sent
  std::optional<std::string> faction;
  std::optional<std::vector<std::string>> vehicle_kinds;
  std::optional<std::vector<std::pair<std::string, std::string>>> prompts;
  // Explosive selected, support mode, class, seat gun in use; the first is 2 until sent.
  std::array<std::uint8_t, 4> gun_box{2, 0, 0, 0};
  bool gun_named = false;
  std::uint32_t gun_id = 0;
  bool last_vehicle = false;
  std::optional<AmmoValues> ammo;
  bool target_sent = false;
  std::optional<std::array<std::int32_t, 3>> target;
  bool position_sent = false;
  std::optional<std::array<float, 2>> position;
  std::vector<RadarLineRegion> regions;
};

// What the scripts' natives read back of the player's vehicle disguise.
struct HudVehicleValues {
  bool disguised = false;
  float disguise = 0;
  std::uint8_t disguise_state = 2;
};

// The faction a vehicle's name prefix (before "_veh_") names, and the name shown for it.
struct VehicleDisplay {
  std::string text;
  std::optional<std::string> faction;
  friend bool operator==(const VehicleDisplay&, const VehicleDisplay&) = default;
};
VehicleDisplay vehicle_display(std::string_view name);

// One pass over the request's values; the first Lua error ends it and is returned. Two
// diagnostic lines go to standard error.
std::expected<void, std::string> push_hud_values(HudState& state, const HudRequest& request);

}  // namespace kq::alpha::gamehud
