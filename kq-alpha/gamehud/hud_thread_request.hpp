#pragma once
// The game thread's per-frame request to the HUD thread, as the HUD turn reads it, and the
// folding of requests that queued up while the HUD thread was busy.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-alpha/input/action.hpp"
#include "kq-game/gui/hud_value.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using game::gui::HudValue;

// A mission script's call into a GUI module.
struct GuiCall {
  std::string module;
  std::string method;
  std::vector<HudValue> args;
  friend bool operator==(const GuiCall&, const GuiCall&) = default;
};

// A mission script's call into a HUD panel method.
struct HudCall {
  std::string group;
  std::string method;
  HudValue data;
  std::optional<std::uint32_t> sequence;  // the game's handle of the mission's callback
  std::optional<std::uint32_t> call;      // the call's own number (message ids)
  friend bool operator==(const HudCall&, const HudCall&) = default;
};

struct HudKeyEvent {
  std::uint32_t code = 0;
  std::uint8_t down = 0;
  friend bool operator==(const HudKeyEvent&, const HudKeyEvent&) = default;
};

struct HudMouseInput {
  std::optional<std::array<float, 2>> position;  // HUD pixels
  std::vector<std::uint8_t> buttons;             // the frame's button events
  friend bool operator==(const HudMouseInput&, const HudMouseInput&) = default;
};

struct HudSupportItem {
  std::string name;
  std::uint32_t quantity = 0;
  std::uint8_t state = 2;  // 2 none
  friend bool operator==(const HudSupportItem&, const HudSupportItem&) = default;
};

struct SatelliteTargeting {
  std::array<float, 3> view_point{};
  float time_left = 0;
  float cost = 0;  // thousands
  std::uint8_t phase = 2;  // 2 aiming, no wheel
  float wheel_size = 0;
  float marker_angle = 0;  // radians
  std::uint8_t mark = 2;   // 0 missed, 1 hit, 2 none yet
  std::optional<std::string> tutorial;
  friend bool operator==(const SatelliteTargeting&, const SatelliteTargeting&) = default;
};

struct BinocularsInput {
  std::uint8_t state = 2;  // 2 off, else on (the sniper flag)
  float heading = 0;
  float pitch = 0;
  std::uint8_t zoom = 0;
  friend bool operator==(const BinocularsInput&, const BinocularsInput&) = default;
};

struct HudOptions {
  bool subtitles = true;
  bool tutorials = true;
  bool y_inverted = false;
  bool rumble = true;
  friend bool operator==(const HudOptions&, const HudOptions&) = default;
};


// The player's state as the GUI scripts are told it (cash, health, weapons, vehicle, reticle
// and the rest); the HUD sends most of it only when it changes.
struct MedevacOffer {
  bool possible = false;
  double cost = 0;
  friend bool operator==(const MedevacOffer&, const MedevacOffer&) = default;
};
struct VehicleName {
  std::string name;                 // "pmc_veh_attack_helicopter"
  std::vector<std::uint32_t> keys;  // localisation keys, the first one found wins
  friend bool operator==(const VehicleName&, const VehicleName&) = default;
};
struct SeatGun {
  std::uint32_t icon = 0;
  std::uint32_t reticle = 0;
  bool crosshair = false;
  friend bool operator==(const SeatGun&, const SeatGun&) = default;
};
struct GunBox {
  std::optional<std::string> display_name;  // of the hand weapon
  std::uint32_t weapon_id = 0;
  std::uint32_t icon = 0;     // picture keys
  std::uint32_t reticle = 0;
  bool crosshair = false;
  std::uint8_t weapon_class = 0;  // 0 gun, 1 rocket launcher, else grenade launcher
  bool explosive_selected = false;
  std::optional<SeatGun> seat_gun;
  bool support = false;
  friend bool operator==(const GunBox&, const GunBox&) = default;
};
// A weapon's share of the ammunition values (the ammunition helper's inputs).
struct AmmoWeapon {
  std::uint32_t kind = 0;
  std::uint32_t b = 0, c = 0;
  std::int64_t current = 0, stored = 0, clip_size = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> launcher;
  friend bool operator==(const AmmoWeapon&, const AmmoWeapon&) = default;
};
struct AmmoFields {
  AmmoWeapon hand;
  AmmoWeapon seat;
  std::int64_t e = 0;
  std::int64_t explosives = 0;
  friend bool operator==(const AmmoFields&, const AmmoFields&) = default;
};
struct ObjectiveMessage {
  std::uint32_t kind = 0;
  std::uint32_t icon = 0;
  std::string text;
  friend bool operator==(const ObjectiveMessage&, const ObjectiveMessage&) = default;
};
struct RadarLineRegion {
  std::optional<double> red, green, blue, alpha;
  std::string name;  // the layer object's
  bool invert = false;
  friend bool operator==(const RadarLineRegion&, const RadarLineRegion&) = default;
};
struct HudValuesRequest {
  std::optional<MedevacOffer> medevac;
  bool saving = false;
  std::optional<double> cash;
  float health = 0;
  float camera_heading = 0;
  std::uint32_t heading_hold = 0;  // while non-zero the heading is reported as 0
  bool controller = false;
  bool vehicle_disguise = false;
  // (tag, text); none: unchanged since the last request, as the game sends only a changed prompt.
  std::optional<std::vector<std::pair<std::string, std::string>>> prompts;
  std::optional<std::array<float, 3>> minimap;
  std::vector<std::string> vehicle_kinds;
  std::optional<VehicleName> vehicle_name;
  float disguise = 0;
  std::uint8_t disguise_state = 2;  // 2 none
  bool trespassing = false;
  std::optional<std::string> faction;
  GunBox gun_box;
  AmmoFields ammo;
  std::optional<std::array<std::int32_t, 3>> reticle_target;
  std::vector<std::pair<float, float>> damage;  // (a, b)
  std::vector<ObjectiveMessage> messages;
  std::vector<RadarLineRegion> regions;
  friend bool operator==(const HudValuesRequest&, const HudValuesRequest&) = default;
};

struct HudRequest {
  double frame_time = 0;
  std::uint32_t screen_width = 0;
  std::uint32_t screen_height = 0;
  Settings settings;  // the menus' snapshot
  std::uint8_t hero = 255;  // 255 none
  float hero_health = 0;
  std::vector<GuiCall> gui_calls;
  std::vector<HudCall> hud_calls;
  std::vector<std::string> controller_presses;
  std::vector<std::string> host_texts;
  std::vector<HudKeyEvent> key_events;
  std::vector<input::Control> captured_inputs;
  std::vector<std::array<std::uint8_t, 2>> keyboard_table;
  HudMouseInput mouse;
  bool pda_wanted = false;
  std::string contract_name;
  // The contract's objectives as (text id, icon tag), in the game's order; a state, so the
  // newest request's list wins when requests are folded.
  std::vector<std::pair<std::string, std::string>> contract_objectives;
  bool paused = false;
  std::uint8_t support_menu_open = 0;
  std::optional<HudSupportItem> support_item;
  std::optional<std::array<float, 2>> reticle;  // only its presence is read by the turn
  std::optional<SatelliteTargeting> satellite;
  BinocularsInput binoculars;
  bool in_vehicle = false;
  HudOptions options;
  std::optional<float> sea_level;
  bool action_button = false;
  HudValuesRequest values;
  friend bool operator==(const HudRequest&, const HudRequest&) = default;
};

// Folds a newer request into the pending one: plain values of the newer one win, frame times
// add, and every list of events becomes the pending list followed by the newer one's elements
// (the keyboard table, the player values' prompts, vehicle kinds and radar regions are states:
// the newer wins, and
// prompts the newer request leaves unchanged stay the pending ones). The newer
// request's list elements are moved, never the pending request copied.
void fold_request(HudRequest& pending, HudRequest&& newer);

}  // namespace kq::alpha::gamehud
