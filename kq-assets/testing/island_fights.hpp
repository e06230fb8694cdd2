#pragma once
// The small island's opt-in extras for the fighting runs: a gatehouse layer (a breakable gate
// with a crate half inside its box) and a barracks layer (a soldier hostile to her), both
// loaded by a boot script of their own; a watch house in the static layer (a building that
// collapses); and the blocks, models and textures they need.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

// The gatehouse layer ("gatehouse", a state layer the boot script loads).
inline constexpr NameHash kGatehouseLayer = hash_name("gatehouse");
// The gate's template: the key the gates are known by, which is also its model asset's name.
inline constexpr std::uint32_t kGateTemplate = 0x1923143c;
inline constexpr std::uint32_t kGate = 0x3000;       // "Harbour Gate" at kGateAt
inline constexpr std::uint32_t kGateCrate = 0x3001;  // "Gate Crate", 60% inside the gate's box
inline constexpr std::array<float, 3> kGateAt = {200, 7, 230};  // on the ground there
// The gate model's nodes: the whole gate (shown intact, sinking when it collapses) and its two
// halves (shown once wrecked, flying off as debris of 60 kg each).
inline constexpr NameHash kGateRoot = hash_name("gate_root");
inline constexpr NameHash kGateWhole = hash_name("gate_whole");
inline constexpr NameHash kGateLeft = hash_name("gate_left");
inline constexpr NameHash kGateRight = hash_name("gate_right");
inline constexpr NameHash kGateCrateModel = hash_name("gate_crate");

// The barracks layer ("barracks", a state layer the boot script loads) and its soldier: a
// walker of the Vz (hostile to her from the start) on a human template of the global database
// that stands on her model, brought in as a story character by his own name.
inline constexpr NameHash kBarracksLayer = hash_name("barracks");
inline constexpr std::uint32_t kSoldierTemplate = 0x1A0;  // "vz_hum_soldier_fixture"
inline constexpr std::uint32_t kSoldier = 0x3100;         // "Vz Soldier 1" at kSoldierAt
inline constexpr std::array<float, 3> kSoldierAt = {240, 7, 200};
inline constexpr float kSoldierAccuracy = 0.8f;  // his template's AI block's
// With the soldier, the island's one weapon template, "Fixture Rifle", on the rifle model her
// carbine names: a bar 0.85 m long along +z whose barrel tip node (0xb1486ef3) stands 0.55 m
// ahead of its origin and 0.06 m up, and whose second point (0x3d106439) 0.2 m behind it.
inline constexpr std::uint32_t kFixtureRifle = 0x1A1;
inline constexpr NameHash kRifleModel = hash_name("global_weapon_m4");
inline constexpr NameHash kBarrelTip = 0xb1486ef3, kBarrelSecond = 0x3d106439;
inline constexpr std::array<float, 3> kBarrelTipAt = {0, 0.06f, 0.55f};
inline constexpr std::array<float, 3> kBarrelSecondAt = {0, 0.06f, -0.2f};
// The hand weapons' templates give their reserves ("MaxAmmoReserve", in clips) and their
// classes (labels): the rifle's "Rifle", the SMG's (with soldier_own_weapon) "Pistol".
inline constexpr std::uint32_t kFixtureRifleReserve = 8;
inline constexpr std::uint32_t kFixtureSmgReserve = 6;
// With soldier_own_weapon: the soldier's template links "Fixture SMG", an automatic weapon
// (450 rounds a minute, as fast as the people fire without a weapon) whose round
// (kFixtureSmgRound) does kFixtureSmgDamage of the damage class "Bullet" (an entity named so,
// keyed by the name's hash, as the modifiers' columns are).
inline constexpr std::uint32_t kFixtureSmg = 0x1A3;
inline constexpr std::uint32_t kFixtureSmgRound = 0x1A4;
inline constexpr float kFixtureSmgDamage = 4.0f;

// The guerillas' camp ("guerilla_camp", a state layer the boot script loads): two walkers of
// the guerillas on "gur_hum_soldier_fixture", a human template on her model with an AI block,
// 7 m apart, well within the reach a faction's reporter is looked for in.
inline constexpr NameHash kGuerillaCampLayer = hash_name("guerilla_camp");
inline constexpr std::uint32_t kGuerillaTemplate = 0x1D0;
inline constexpr std::uint32_t kGuerillaNear = 0x3500;  // "Guerilla Soldier 1" at kGuerillaNearAt
inline constexpr std::uint32_t kGuerillaFar = 0x3501;   // "Guerilla Soldier 2" at kGuerillaFarAt
inline constexpr std::array<float, 3> kGuerillaNearAt = {217, 7, 203};
inline constexpr std::array<float, 3> kGuerillaFarAt = {222, 7, 208};

// The watch house: a building of the island's static layer whose template has health and a
// collapse, a box 6 m wide, 5 m tall and 6 m deep on the ground that collapses into two loose
// halves. Its template is keyed by its model's name, as the game keys the templates its placed
// objects' models name.
inline constexpr NameHash kWatchHouseModel = hash_name("watch_house_model");
inline constexpr std::uint32_t kBuildingTemplate = kWatchHouseModel;  // "Watch House", health 100
inline constexpr std::uint32_t kWatchHouse = 0x10A0;                  // at kWatchHouseAt
inline constexpr std::array<float, 3> kWatchHouseAt = {230, 7, 240};

}  // namespace small_island

// A closed box from `low` to `low + size`, every face outward, as one strip whose faces are
// joined by repeated indices.
GroupFixture closed_box_group(Vec3 low, Vec3 size);

// A material the draw shows: opaque, one-sided, not marked undrawn (the kit's usual material
// is marked undrawn).
MaterialRecord drawn_material(std::vector<std::uint32_t> textures);

// A script module of the archive: the chunk compiled from `source`, as the scripts' reader
// takes it (a SCRP node holding the chunk in its BINN leaf, size_t of 4).
std::vector<std::uint8_t> script_module(std::string_view source, std::string_view chunk_name);

// The gate model: the whole gate 6 m wide, 3 m tall and 0.6 m deep on its own node, its halves
// on two nodes a switch shows only in the wrecked state, and PHY2 data with a fixed body for
// the whole and a loose body for each half.
std::vector<std::uint8_t> gate_model();

// The soldier's own weapon (soldier_own_weapon): the weapons' base table with the rifle's
// row and the SMG's, in place of `base`, and the SMG's link, round and damage class.
std::vector<ComponentSpec> add_soldier_own_weapon(ComponentSpec& names, ComponentSpec& base);

// The damage modifiers with a "Hero" row beside "Human" (1.0 and 1.5 for "Bullet").
std::vector<std::uint8_t> modifier_table_with_hero();

// The fixture rifle's model (see kRifleModel).
std::vector<std::uint8_t> rifle_model();

struct FightingExtras {
  bool gatehouse = false;
  bool soldier = false;
  bool building = false;
  bool island_car = false;  // the parked cars' layer (small_island::kParkedCarsLayer)
  bool rifle_pickup = false;  // with soldier: the rifle lying in the barracks layer
  // The road traffic's zone counts only in a layer the start-up loads: the boot script loads
  // the island's static layer and the car traffic's.
  bool road_traffic = false;
  bool guerillas = false;  // the guerillas' camp (small_island::kGuerillaCampLayer)
};

// Adds the chosen extras: the gatehouse's layer with the gate and crate models and textures,
// the barracks layer, the parked cars' layer, the guerillas' camp, and the boot script that
// loads their layers, unless one of `extra_blocks` holds a boot script of its own (which then
// loads them itself if it wants them).
void add_fighting_extras(WadBuilder& wad, const FightingExtras& extras,
                         const std::vector<WadBlockSpec>& extra_blocks);

// The soldier's template rows of the global database (its name, her model, human physics and
// an AI block with its accuracy) and the fixture rifle's name and model; answers the rifle's
// weapon component.
ComponentSpec add_soldier_template(ComponentSpec& names, ComponentSpec& models,
                                   ComponentSpec& human, ComponentSpec& ai);

// The guerillas' template rows of the global database: its name, her model, human physics
// and an AI block (without one, a walker of a faction whose name has a blank is taken for a
// model extra and left out of play).
void add_guerilla_template(ComponentSpec& names, ComponentSpec& models, ComponentSpec& human,
                           ComponentSpec& ai);

// The watch house's template rows of the global database: its name, its health (the field is
// added to the health component) and its collapse, in a component of its own that is returned.
ComponentSpec add_building_template(ComponentSpec& names, ComponentSpec& health);
// The watch house's rows of the static layer: where it stands and its model.
void add_watch_house(ComponentSpec& transform, ComponentSpec& models);

}  // namespace kq::assets::testing
