#pragma once
// The small island's emplaced gun (opt-in): a gun post in a state layer of its own that she can man,
// its weapon on a model with a barrel tip and a second barrel point (so that the gun vents at
// its breech), and the weapon's muzzle and breech effects.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

// "Fixture Gun Post", the placed gun's template: tagged "Emplacedweapon", linking its weapon.
inline constexpr std::uint32_t kGunPostTemplate = 0x1E0;
// "Fixture Mounted Gun": single shots, kMountedGunRate a minute, kMountedGunClip rounds, on
// kMountedGunModel (the fixture rifle's bar: barrel tip 0.55 m ahead, second point 0.2 m behind).
inline constexpr std::uint32_t kMountedGun = 0x1E1;
inline constexpr std::uint32_t kMountedGunRound = 0x1E2;  // its ammunition, left at its defaults
inline constexpr float kMountedGunRate = 120.0f;
inline constexpr std::uint32_t kMountedGunClip = 8;
inline constexpr NameHash kMountedGunModel = hash_name("fixture_mounted_gun");
// The effect templates its shots name: the flash at the muzzle and the vent at the breech.
inline constexpr std::uint32_t kMountedGunFlash = 0x1E3;
inline constexpr std::uint32_t kMountedGunBreech = 0x1E4;
// The layer "gun_post" (a state layer the scripts load) and its post, facing +z, 4 m north of
// the usual spawn's point (200, 200).
inline constexpr NameHash kGunPostLayer = hash_name("gun_post");
inline constexpr std::uint32_t kGunPost = 0x10E0;  // "Gun Post 1"
inline constexpr std::array<float, 3> kGunPostAt = {200, 7, 204};

}  // namespace small_island

// The gun's rows of the global database: the post's and the weapon's names and models, the
// post's tag and weapon link, the weapon's base values and effects. Answers the components
// that the database does not hold otherwise; `names` and `models` gain rows.
std::vector<ComponentSpec> add_emplaced_gun_templates(ComponentSpec& names, ComponentSpec& models);

// The post's layer and the weapon's model.
void add_gun_post(WadBuilder& wad);

}  // namespace kq::assets::testing
