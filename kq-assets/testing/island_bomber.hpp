#pragma once
// The small island's bomber (SmallIslandOptions::bomber): the tilt-rotor aircraft the program
// builds in code, as a template she can drive, and the dumb bomb its bomb bay drops.
#include <cstdint>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/component_db_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

// "V22 (Driver)": a helicopter on the model key the program builds the tilt-rotor for.
inline constexpr std::uint32_t kBomber = 0x1B0;
inline constexpr NameHash kTiltRotorModel = 0x2E7CB0B5;
// "Dumb Bomb Projectile": a falling projectile that bursts 8 m wide.
inline constexpr std::uint32_t kDumbBomb = 0x1B1;
inline constexpr float kDumbBombRadius = 8.0f;

}  // namespace small_island

// Adds the two templates' names and model to the database's rows; the components the island
// has no rows of otherwise come back to be added to it.
std::vector<ComponentSpec> add_bomber_templates(ComponentSpec& names, ComponentSpec& models);

}  // namespace kq::assets::testing
