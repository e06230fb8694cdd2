#pragma once
// What the drive run reports after its four seconds: how the island's people behaved meanwhile,
// compared by list place with where they stood before the drive.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"

namespace kq::alpha::testruns {

// A person who moved more than this during the drive counts as moved.
inline constexpr float kMovedDistance = 0.5f;  // m

// The word for a person who did not move: dead, landing, fighting, fleeing, or what their
// behaviour has them do.
std::string_view person_state_word(const npc::PersonState& person);

// "drive: {} of {} people moved more than 0.5 m during the drive; the rest: {}", over the
// people present both before (`before`, their positions) and now.
std::string people_moved_line(std::span<const engine::Vec3> before,
                              std::span<const npc::PersonState> now);

}  // namespace kq::alpha::testruns
