#pragma once
// What the drive run reports after its four seconds: what the vehicle she drives is made of
// (its rig, its template's tuning, its armament and engine bank), and how the island's people
// behaved meanwhile, compared by list place with where they stood before the drive.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::testruns {

// A person who moved more than this during the drive counts as moved.
inline constexpr float kMovedDistance = 0.5f;  // m

// The word for a person who did not move: dead, landing, fighting, fleeing, or what their
// behaviour has them do.
std::string_view person_state_word(const npc::PersonState& person);

// What the vehicle lines read besides the vehicle's own record.
struct DrivenReportFacts {
  float wheels_rolled = 0;  // m
  // Its placement record's armament; none without a world or a record.
  const engine::VehiclePartRecord* armament = nullptr;
  std::uint32_t seat = 0;  // her seat
};

// The vehicle lines, in order: its rig, its boxes and mass, a helicopter's flight values (only
// for the kind "helicopter"), its template's tuning, its damage values, its armament and mounts
// with her seat. A vehicle without template values prints "None" in their places.
std::vector<std::string> vehicle_report_lines(const traffic::VehicleInPlay& v, const DrivenReportFacts& facts);

// "drive: engine bank {:08x} {} ({}), throttle {:.1}": the bank's name ("?" when the hash names
// none), and whether the bank is its template's or chosen by its kind.
std::string engine_bank_line(const game::EngineInput& engine, bool template_bank);

// "drive: {} of {} people moved more than 0.5 m during the drive; the rest: {}", over the
// people present both before (`before`, their positions) and now.
std::string people_moved_line(std::span<const engine::Vec3> before,
                              std::span<const npc::PersonState> now);

}  // namespace kq::alpha::testruns
