#pragma once
// The launchers' models of the small island (SmallIslandOptions::launcher_models): the rocket
// launcher and the grenade launcher she carries, under the models' names the install keeps
// them by, each drawn in a plain colour of its own.
#include <array>
#include <cstdint>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

// The rocket launcher: a tube 1.2 m long along +z, 0.14 m across, found by its texture's name.
inline constexpr NameHash kRpgModel = hash_name("global_weapon_rpg");
inline constexpr NameHash kRpgTexture = hash_name("global_weapon_rpg");
inline constexpr std::array<std::uint8_t, 3> kRpgColour{40, 200, 40};
// The grenade launcher: a block 0.7 m long along +z, 0.16 m across, found by its model's name.
inline constexpr NameHash kMglModel = hash_name("global_weapon_mgl");
inline constexpr NameHash kMglTexture = hash_name("fixture_mgl_texture");
inline constexpr std::array<std::uint8_t, 3> kMglColour{40, 60, 220};

}  // namespace small_island

// Adds both models and their textures to the archive, each in a block of its own.
void add_launcher_models(WadBuilder& wad);

}  // namespace kq::assets::testing
