#pragma once
// Small helpers the mission code shares: which hero the scripts play, key codes of the
// overlay's key events, and the "[0x..]" ids written in texts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/mission/mission_world.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

// A key event of the overlay's input as the HUD pass hands it on.
struct OverlayKeyEvent {
  input::KeyCode key = 0;
  bool pressed = false;
  bool repeat = false;
};

// The hero by the name the scripts use ("Torben", "Rosalyn" or "Dario"); prints the line the
// label starts.
void set_scripts_hero(game::ScriptHost& host, std::string_view hero, float health,
                      std::string_view label);
// The key's code in the Windows virtual-key numbering with the pressed flag; repeats and keys
// without a code give none.
std::optional<std::pair<std::uint32_t, bool>> key_event_code(const OverlayKeyEvent& event);
// The hexadecimal run between "[0x" and the next "]".
std::optional<std::uint32_t> parse_hash_id_text(std::string_view text);
// The text, ASCII lower-cased, holds "satbomb".
bool names_satellite_bomb(std::string_view text);
// A designator she throws rather than aims: its name holds "Smoke", "Flare" or "Beacon".
bool names_thrown_designator(std::string_view text);

}  // namespace kq::alpha::mission

namespace kq::alpha::mission {
struct MissionSession;
class MissionWorld;
// The scene's state as report lines for the mission test launch: the layers the scripts
// loaded, the PDA markers and what stands there, story characters and spawns, and the props.
// Empty unless the scripts run.
std::vector<std::string> dump_mission_people(MissionSession& session, MissionWorld& world);
// The person's state word in the report.
std::string person_state_word(const struct PersonRecord& p);
}  // namespace kq::alpha::mission
