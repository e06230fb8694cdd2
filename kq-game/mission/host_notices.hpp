#pragma once
// What the game tells the mission scripts between steps by writing facts into the host
// context: health, seats, readiness, faction reports, music, the camera view, what she sees,
// settings, carrying and swimming, and the four histories the event pump reads. No Lua runs
// here but the report callback and the read of `uPlayer`.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

// The histories keep their last entries: texts and values 16, states and meetings 32.
inline constexpr std::size_t kTextHistory = 16;
inline constexpr std::size_t kValueHistory = 16;
inline constexpr std::size_t kStateHistory = 32;
inline constexpr std::size_t kMeetingHistory = 32;

void set_object_health(ScriptHost& host, std::uint32_t guid, float health);
void seat_object(ScriptHost& host, std::uint32_t guid, std::uint32_t vehicle);
void unseat_object(ScriptHost& host, std::uint32_t guid);
void mark_script_object_ready(ScriptHost& host, std::uint32_t guid);
std::optional<SpawnedObject> record_spawned_object(ScriptHost& host, std::uint32_t a, std::uint32_t b,
                                                   Position position);

// Faction reports. The report callback is called with the guid and a stage: 0 may report,
// 1 arrived, 2 stopped.
void report_infraction(ScriptHost& host, std::string_view faction, std::string_view text);
bool may_report(ScriptHost& host, std::uint32_t guid, std::string_view faction);
void report_arrived(ScriptHost& host, std::uint32_t guid);
void report_stopped(ScriptHost& host, std::uint32_t guid);
std::vector<std::pair<std::uint32_t, bool>> take_finished_reporters(ScriptHost& host);

// The music region the focus point is in (by name hash), or none; may queue a `Music` request.
void set_music_region(ScriptHost& host, std::optional<std::uint32_t> region);
void set_current_music_name(ScriptHost& host, std::optional<std::string> name);
void set_script_view(ScriptHost& host, const PlayerView& view);
void set_visible_objects(ScriptHost& host, std::set<std::uint32_t> guids);
// The count of her weapon of that name ("Grenade", "C4", "Carbine"), for the player owner.
void set_weapon_count(ScriptHost& host, std::string_view weapon, std::uint32_t count);
void set_hero_grappling(ScriptHost& host, std::uint8_t flag);
// Who swims (her character and the people in the water) and what she controls (her vehicle
// when she sits in one the scripts know, else her character), as the game has them this tick.
void set_swimmers(ScriptHost& host, std::set<std::uint32_t> swimmers);
void set_controlled_object(ScriptHost& host, std::optional<std::uint32_t> guid);
// The vehicles in the air this tick, as the game has them.
void set_flying_vehicles(ScriptHost& host, std::set<std::uint32_t> guids);
void set_scripts_subtitles(ScriptHost& host, bool on);
void set_scripts_tutorials(ScriptHost& host, bool on);
void set_skip_to(ScriptHost& host, std::string contract, bool briefing);
void set_carrying(ScriptHost& host, bool on, std::uint32_t carrier, std::uint32_t carried);
void clear_pursuit_state(ScriptHost& host);

// The histories.
void push_host_text(ScriptHost& host, std::string_view text);
void push_meeting_notice(ScriptHost& host, std::uint32_t guid, std::string text);
void record_value_history(ScriptHost& host, std::uint32_t value);
void set_human_state(ScriptHost& host, std::uint32_t guid, std::string state);

// Posts the named event to the scripts; with `with_value` it carries the global `uPlayer`.
void post_script_event(ScriptHost& host, std::string_view name, bool with_value);

}  // namespace kq::game
