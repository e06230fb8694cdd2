#pragma once
// The animation of a hijack state: the vehicle animation tables' row for the stance and the
// action on the vehicle's animation group (and, when asked, a seat), from the tables the
// loader sends with the hijack scripts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/loading/vehicle_anim_groups.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"

namespace kq::alpha::hijack {

// Without a seat: the seat selectors are left unset. None without tables or without a row.
std::optional<std::uint32_t> hijack_clip_for_vehicle(const scene::VehicleAnimGroups& data,
                                                     std::string_view stance,
                                                     std::string_view action,
                                                     const engine::VehicleAnimationRecord& group);
// With the seat name's hash (the driver's seat for the crewman's states).
std::optional<std::uint32_t> find_hijack_animation(const scene::VehicleAnimGroups& data,
                                                   std::string_view stance, std::string_view action,
                                                   const engine::VehicleAnimationRecord& group,
                                                   std::uint32_t seat);

}  // namespace kq::alpha::hijack
