#pragma once
// The parsed command line: what every launch reads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/front_end_names.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-net/invite.hpp"

namespace kq::alpha {

enum class Gait : uint8_t { Idle, Walk, Run, Sprint };

struct CoopOptions {
  struct Host {};
  struct Join {
    net::Invite invite;
  };
  std::string name = "Player";
  std::variant<Host, Join> mode;
  bool relay = true;     // false with --coop-local: this network only
  bool windowed = true;  // false with --screenshot
};

enum class WeaponChoice : uint8_t { Rifle, Rpg, Gl };
enum class SlungChoice : uint8_t { Rpg, Gl };
enum class SatelliteStage : uint8_t { Menu, View, Wheel, Bomb };
enum class PropsCheck : uint8_t { Vehicle, Gun, Blast, Tank };

struct ClipChoice {
  uint32_t hash = 0;
  std::optional<float> seconds;  // held still that far in
};

struct ClickAt {
  uint32_t index = 0;  // where in the key list the click stands
  float x = 0, y = 0;
};

struct BashTarget {
  float seconds = 0;
  bool knock = false;
  bool kill = false;
};

struct LaunchOptions {
  // Settings, window and install.
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> install;
  std::optional<Hero> hero;
  std::optional<std::pair<uint32_t, uint32_t>> size;
  std::optional<bool> vsync;
  bool fullscreen = false;
  std::optional<DisplayMode> display;
  std::optional<uint32_t> refresh;
  std::optional<float> sea;
  bool smarter_ai = false;
  bool write_config = false;

  // Launch and session.
  bool alpha = false;
  bool mission = false;
  bool no_boot = false;
  bool dev = false;
  bool to_front_end = false;
  bool skip_mode_off = true;
  std::optional<std::pair<std::string, bool>> skip_to;  // contract id, at its briefing
  std::optional<SaveGame> load;  // read and checked when the command line is parsed
  std::optional<float> load_at;
  std::optional<std::filesystem::path> save_to;
  std::vector<std::string> mission_drivers;  // Lua source texts
  std::vector<std::string> support;
  std::vector<std::string> guns;
  std::optional<std::string> hijack_crew;
  bool grapple = false;
  bool old_hud = false;
  bool old_fx = false;
  bool no_fx = false;
  bool double_sided = false;
  bool grip = false;  // true: the grip is worked out from the hands
  std::optional<CoopOptions> coop;
  float coop_seconds = 30;
  // An invite found on the clipboard in the whole game: joined only once the player agrees.
  std::optional<net::Invite> clipboard_invite;

  // What is shown.
  std::vector<uint32_t> models;
  std::vector<ClipChoice> clips;
  float turn = 0;
  std::optional<Gait> gait;
  std::optional<std::array<float, 2>> spawn;
  bool fly = false;

  // Pictures and the front-end probe.
  std::optional<std::filesystem::path> screenshot;
  bool front_end = false;
  std::vector<uint32_t> shell_keys;  // 0xFFFFFFFF marks a click
  std::vector<ClickAt> shell_clicks;
  bool movies = false;
  std::optional<CheatTab> cheat_menu;

  // Test scenarios.
  bool drive = false, jump = false, jump_spam = false, throw_ = false, bash = false, reload = false,
       fight = false, blast = false, wreck = false, gunner = false, aim = false, switch_ = false,
       pickup = false, closeup = false, behind = false, probe = false, riders = false, take = false,
       fire = false, pda = false, pause = false, cheat_check = false, bombs = false, hijack = false,
       placed_check = false, jump_with_enter = false, seated = false, autoplay = false, gates = false;
  std::optional<uint32_t> bash_clip;
  std::optional<float> lead, traffic, face, pitch, mission_look, look_pickup, walk_seconds, npc_swim,
      medevac, call_extraction, hurt;
  std::optional<BashTarget> bash_target;
  float look = 0, fight_wait = 0, mission_seconds = 0, after_contract = 0;
  std::optional<uint32_t> demolish, shoot_up;
  uint32_t spawns = 0, contracts = 0;
  std::optional<double> hud_seconds, loading_screen;
  std::optional<std::pair<double, std::optional<double>>> loading_wipe;
  std::optional<uint8_t> binoculars;
  std::vector<float> hit_from;
  std::vector<int32_t> pda_keys;  // -1 marks a click
  std::vector<ClickAt> pda_clicks;
  std::optional<std::array<float, 4>> props_area;
  std::optional<std::string> plough, vehicle;
  std::optional<std::string> context, dialog_keys, visit_faction;
  std::optional<std::vector<std::string>> shop_check;  // empty for "all"
  std::optional<WeaponChoice> weapon;
  std::optional<SlungChoice> slung;
  std::optional<SatelliteStage> satellite;
  std::optional<PropsCheck> props_check;
};

}  // namespace kq::alpha
