#pragma once
// The driver's updates between the game and the host, by topic, in the order the driver calls
// them: the watches that place her, faction reports and attitudes, music regions and radios,
// what the world reports to the scripts, subdue and carry, and support, markers and gates.
#include "kq-alpha/mission/mission_session.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr float kArrivalReach = 2.5f;
inline constexpr std::uint32_t kAshoreTicks = 600;
inline constexpr float kSeaFloor = -36.0f;
inline constexpr float kReporterReach = 80.0f;
inline constexpr float kReportSeconds = 4.0f;
inline constexpr float kReporterGiveUp = 30.0f;
inline constexpr std::size_t kVehicleLoadsInFlight = 24;
inline constexpr int kVisibilityCasts = 8;
inline constexpr float kRamSpeed = 6.0f;
inline constexpr float kSpeedPeakFall = 1.2f;
inline constexpr float kFreeBombSeconds = 90.0f;

// The free camera's position when the free camera is on or she is absent, else hers.
Position focus_point(MissionWorld& world);
float distance(Position a, Position b);
float ground_distance(Position a, Position b);

// Her placing watches (each tick) and the seat, her vehicle and riders (each step).
void arrival_watch(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void spawn_point_poll(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void seat_wait(MissionSession& s, MissionWorld& world);
void ashore_watch(MissionSession& s, MissionWorld& world);
// The rings the ashore search tries: (radius, points) for rings 1 to 60.
std::vector<std::pair<float, std::uint32_t>> ashore_rings();
void seat_if_pending(MissionSession& s, MissionWorld& world, std::size_t vehicle);
void tell_her_vehicle(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void riders_step(MissionSession& s, game::ScriptHost& host, MissionWorld& world);

// Faction reports and the attitude poll (each tick).
std::string faction_name_of_code(std::string_view code);
void infractions_and_reporters(MissionSession& s, game::ScriptHost& host, MissionWorld& world,
                               float step);
void attitude_poll(MissionSession& s, game::ScriptHost& host, MissionWorld& world, float step);

// Music region and radio (each tick).
void music_region_update(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void radio_update(MissionSession& s, game::ScriptHost& host, MissionWorld& world);

// What the world reports (each tick, then each step).
void deliveries_and_crates(MissionSession& s, game::ScriptHost& host, MissionWorld& world,
                           float step);
void people_moved(game::ScriptHost& host, MissionWorld& world);
void posted_events_and_cues(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void ending_actions(game::ScriptHost& host, MissionWorld& world, float step);
std::string_view knock_down_text(std::uint8_t state);
void state_texts(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void raw_clip_meetings(game::ScriptHost& host, MissionWorld& world);
void object_poses(game::ScriptHost& host, MissionWorld& world);
// The objects the scripts removed leave the placed props and the people in play.
void removed_objects(game::ScriptHost& host, MissionWorld& world);
// While she is present, the scripts' spawns within 200 of her that are no placed prop come
// into play among the people; those farther wait.
void story_spawns(game::ScriptHost& host, MissionWorld& world);
void context_offered(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void vehicles_from_host(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void vehicles_to_host(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
void vehicle_loads(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
// The people seated on props: where the game drew them this tick goes into the host, and the
// host's seated layer members (prop id, seat name, occupant id and template) go to the game.
void prop_riders(game::ScriptHost& host, MissionWorld& world);
void dead_people(game::ScriptHost& host, MissionWorld& world);
void camera_and_visibility(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
// The ray from the eye to the object stops 4 short of it; a collider without owner is stepped
// through (0.1 past its hit), at most 8 casts in all; any other hit but the object blocks.
bool view_blocked(MissionWorld& world, Position eye, Position at, Guid target);

// Subdue, carry and extraction (each tick).
void context_action_taken(game::ScriptHost& host, MissionWorld& world);
void carried_and_extraction(MissionSession& s, game::ScriptHost& host, MissionWorld& world);

// Support, markers, bombs and gates.
void blast_and_impact_points(MissionSession& s, MissionWorld& world);
void speed_gates_and_bomb(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
// The host's objects labelled as gates, in guid order.
std::vector<Guid> gates_to_bring_down(const game::ScriptHost& host);
void support_step(MissionSession& s, game::ScriptHost& host, MissionWorld& world);
// Her carbine reserve as clips of 30, rounded up.
std::uint32_t carbine_clips(std::uint32_t rounds);

}  // namespace kq::alpha::mission
