#pragma once
// The small island's boat (SmallIslandOptions::boat): "Patrol Boat", a boat template on the
// island's boat model with a boat physics row (the physics' own boat tuning), which a contract
// can spawn at small_island::kBoatMooring, on the water off the shore, and seat her in. And its
// lookout (SmallIslandOptions::lookout): a floor high up that goes with its layer.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/testing/component_db_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

inline constexpr std::uint32_t kPatrolBoat = 0x1C0;
inline constexpr const char* kPatrolBoatName = "Patrol Boat";
// With shore: on the sea 12 m out from where the shore's drop meets the default sea (x about
// 413), over the seabed, her bow to the open sea (+x, a yaw of 90 degrees).
inline constexpr std::array<float, 3> kBoatMooring{425, -36, 200};
inline constexpr float kBoatMooringYawDegrees = 90;

// With gatehouse and lookout: the state layer "lookout" (not loaded at the start) holds one
// crate on the gatehouse's crate model, its top 74 m over the ground of the usual spawn, so
// that a floor more than 60 m up goes when the scripts unload the layer.
inline constexpr std::uint32_t kLookoutCrate = 0x3300;
inline constexpr std::array<float, 3> kLookoutCrateAt{200, 80, 200};

}  // namespace small_island

// Adds the boat's name and model to the database's rows; its physics row comes back to be
// added to it.
ComponentSpec add_boat_template(ComponentSpec& names, ComponentSpec& models);

// The lookout layer's component database.
std::vector<std::uint8_t> lookout_layer();

}  // namespace kq::assets::testing
