#pragma once
// Which vehicles can be hijacked and from where (the classes with entrances, by the model key
// their vehicles carry), the crewman a vehicle in play gives up, the test launches' vehicle
// filter, and their placing of the character beside the nearest hijackable vehicle.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::hijack {

// A vehicle's model name, from its rig (its own name without one).
std::string_view vehicle_model_name(const traffic::VehicleInPlay& v);

// Classes in ascending entity id; of two classes with one model key the first keeps the row.
HijackTable build_hijack_table(const engine::WorldTables& tables);

// The occupant of the first seat whose lower-cased name holds "driver".
std::optional<std::string> driver_occupant(
    std::span<const std::pair<std::string, std::string>> seats);
// The vehicle's crewman: its driver, else the fallback crewman.
std::optional<std::string> crewman_name(const traffic::VehicleInPlay& v,
                                        const std::optional<std::string>& fallback);

// No filter passes all; "helicopter" passes the helicopter kind; else the lower-cased model
// name must hold the filter as given.
bool vehicle_matches(const std::optional<std::string>& filter, const traffic::VehicleInPlay& v);

// Puts her beside the vehicle nearest the point of view (hers while the camera follows her,
// else the free camera's) that can be hijacked and passes the filter, turns the camera to
// follow her, and answers its index; none without a world, a table, a candidate or her.
std::optional<std::uint32_t> find_hijack_entry(scene::SceneState& scene, bool& camera_follows_hero,
                                               const Vec3& free_camera, HijackState& state,
                                               const std::optional<std::string>& filter);

}  // namespace kq::alpha::hijack
