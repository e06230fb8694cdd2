/*
 * Builds the models, textures, layers, template rows and boot script that put fights on the small
 * test island. add_fighting_extras fills the archive: it adds the chosen extras' assets, gathers
 * their layers' load calls into a Lua Init and packs that as one script block. The template
 * functions write rows into components the caller owns and return new ones, which the caller must
 * put in the database itself. The two sides meet through shared keys, a layer row naming a
 * template and a template row naming a model, so a key changed on one side breaks the link.
 */
#include "kq-assets/testing/island_fights.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "kq-assets/archive/lua.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/physics_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

constexpr std::uint32_t kBootScript = 0xB4420059;  // the module whose Init the boot runs
// Switch commands and the collapse's animation word, as the model's switch lists name them.
constexpr std::uint32_t kShowNodes = 0x9228E8A2, kHideNodes = 0x07EAD185;
constexpr std::uint32_t kEnterList = 0x9DA97065;
constexpr std::uint32_t kCollapseNodes = 0xCFF8BCA4, kCollapseAnim = 0x036C9FB7;
constexpr float kNeverMoves = std::numeric_limits<float>::max();  // a fixed body's marker

constexpr NameHash kGateTexture = hash_name("gate_wood_texture");
constexpr NameHash kCrateTexture = hash_name("gate_crate_texture");

// The corners of a box face: o, o + u, o + v, o + u + v, whose strip faces along u x v.
std::array<Vec3, 4> box_face(Vec3 o, Vec3 u, Vec3 v) {
  const Vec3 ou{o[0] + u[0], o[1] + u[1], o[2] + u[2]};
  const Vec3 ov{o[0] + v[0], o[1] + v[1], o[2] + v[2]};
  return {o, ou, ov, {ou[0] + v[0], ou[1] + v[1], ou[2] + v[2]}};
}

std::vector<std::uint8_t> plain_texture(std::string name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TextureSpec t;
  t.width = 4;
  t.height = 4;
  t.name = std::move(name);
  return build_texture_file(t, argb_pixels(16, r, g, b, 255));
}

// Each mesh on a slot of its own under its node.
void add_mesh(ModelFixture& f, std::uint16_t node, GroupFixture g) {
  // The count before the increment is the new mesh's slot, so callers zero slot_count first: the
  // first mesh then gets slot 0, the next slot 1. The segment keeps the slot in 8 bits.
  const auto slot = static_cast<std::uint16_t>(f.slot_count++);
  f.segments.push_back({node, static_cast<std::uint8_t>(slot), 0x01});
  f.geometries.push_back({slot, GeometryKind::Mesh, {std::move(g)}});
}

// INFO's bounds (minimum x, y, z, then maximum) after its version word.
std::vector<UcfxNode> with_bounds(std::vector<UcfxNode> nodes, Vec3 low, Vec3 high) {
  for (auto& n : nodes) {
    if (n.tag != tag_of("INFO")) continue;
    ByteWriter w;
    for (float v : {low[0], low[1], low[2], high[0], high[1], high[2]}) w.f32(v);
    const std::vector<std::uint8_t> bounds = w.take();
    // The six floats overwrite bytes 4 to 27 without resizing, so the INFO payload must already
    // hold at least 28 bytes.
    std::copy(bounds.begin(), bounds.end(), n.payload.begin() + 4);
  }
  return nodes;
}

std::vector<std::uint8_t> crate_model() {
  ModelFixture f;
  f.materials = {drawn_material({kCrateTexture})};
  f.slot_count = 0;
  add_mesh(f, 0, closed_box_group({-0.5f, 0, -0.5f}, {1, 1, 1}));
  return build_ucfx(with_bounds(f.top_level(), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}));
}

// The loose halves' PHY2 data (see below).
PhysicsBlobBuilder::Built halves_physics(Vec3 size) {
  const float w = size[0], h = size[1], d = size[2];
  const float half = w / 4, gap = 0.05f;
  PhysicsBlobBuilder phy;
  // Boxes are given by half extents. For the gate, 6 x 3 x 0.6 m, the whole is {3, 1.5, 0.3} and
  // each half {1.45, 1.5, 0.3}: a quarter of the width less the gap.
  phy.add_box({w / 2, h / 2, d / 2}, 0);
  phy.add_box({half - gap, h / 2, d / 2}, 0);
  phy.add_box({half - gap, h / 2, d / 2}, 0);
  PhysicsBlobBuilder::Body fixed;
  fixed.matrix[0] = kNeverMoves;
  fixed.mass = 0;
  phy.bodies = {fixed, {.mass = 60}, {.mass = 60}};
  // Bodies and shapes are numbered in the order added above, nodes in halves_model's order. The
  // whole's box is raised by h / 2 because its node is on the ground; the halves' nodes are
  // already at mid-height. That fits the meshes only while half_height equals the full height, as
  // gate_model passes it.
  phy.parts = {PhysicsBlobBuilder::Part{.translation = {0, h / 2, 0}, .node = 1, .body = 0, .shape = 0},
               PhysicsBlobBuilder::Part{.node = 2, .body = 1, .shape = 1},
               PhysicsBlobBuilder::Part{.node = 3, .body = 2, .shape = 2}};
  return phy.build();
}

// A box `size` (centred on x and z, standing on y = 0) whose wrecked look is its two halves
// along x, each `half_height` tall: the nodes are the root, the whole, the west and the east
// half. Intact, the whole shows and the halves hide; wrecked, the other way round; the whole is
// the part that sinks as it collapses. With loose halves, PHY2 data: body 0 never moves (the
// whole's box), bodies 1 and 2 are the halves (60 kg each), each on its node; without, the
// collision is the render geometry's.
std::vector<std::uint8_t> halves_model(Vec3 size, NameHash texture, std::array<NameHash, 4> names,
                                       float half_height, bool loose) {
  const auto [root, whole, west, east] = names;
  const float w = size[0], h = size[1], d = size[2], hh = half_height;
  // With a width of 6, half is 1.5: the west half spans x from -2.95 to -0.05 and the east half
  // from 0.05 to 2.95, leaving 0.1 m between them.
  const float half = w / 4, gap = 0.05f;  // a half's centre from the middle; its gap to the other
  ModelFixture f;
  f.nodes = {fixture_node(root, std::nullopt), fixture_node(whole, 0), fixture_node(west, 0, {-half, hh / 2, 0}),
             fixture_node(east, 0, {half, hh / 2, 0})};
  f.materials = {drawn_material({texture})};
  f.slot_count = 0;
  add_mesh(f, 1, closed_box_group({-w / 2, 0, -d / 2}, size));
  for (std::uint16_t node : {2, 3})
    add_mesh(f, node, closed_box_group({-(half - gap), -hh / 2, -d / 2}, {2 * (half - gap), hh, d}));
  // The order of the leaves matters: each CEXE belongs to the STAT before it. A CEXE is laid out
  // in pairs, 1 before an operand and 2 before the command that takes the operands gathered since
  // the last command. So the default state's list shows the whole, hides west and east, then gives
  // the collapse command the animation and the whole; the other state's list hides the whole and
  // shows both halves.
  std::vector<UcfxNode> switches{
      ucfx_leaf("SWIT", u32_words({whole, west, east})),
      ucfx_leaf("NODE", u32_words({whole})),
      ucfx_leaf("STAT", u32_words({kDefaultStateHash})),
      ucfx_leaf("CHDR", u32_words({kEnterList})),
      ucfx_leaf("CEXE", u32_words({1, whole, 2, kShowNodes, 1, west, 1, east, 2, kHideNodes, 1, kCollapseAnim, 1,
                               whole, 2, kCollapseNodes})),
      ucfx_leaf("STAT", u32_words({kStateOneFallbackHash})),
      ucfx_leaf("CEXE", u32_words({1, whole, 2, kHideNodes, 1, west, 1, east, 2, kShowNodes}))};
  f.extra = {ucfx_node("STAM", std::move(switches))};
  if (loose) f.extra.push_back(ucfx_leaf("PHY2", halves_physics(size).bytes));
  return build_ucfx(with_bounds(f.top_level(), {-w / 2, 0, -d / 2}, {w / 2, h, d / 2}));
}

std::vector<std::uint8_t> watch_house_model() {
  return halves_model({6, 5, 6}, kGateTexture,
                      {hash_name("house_root"), hash_name("house_whole"), hash_name("house_west"),
                       hash_name("house_east")},
                      1, false);
}

std::vector<std::uint8_t> gatehouse_layer() {
  ComponentSpec transform;
  transform.name = "Transform";
  const std::array<float, 4> no_turn = {0, 0, 0, 1};
  transform.transform_row(kGate, kGateAt, no_turn, kGateTemplate);
  // Half a metre in from the gate's east end and 0.2 m south of its middle: 60% of it inside.
  transform.transform_row(kGateCrate, {kGateAt[0] + 2.0f, kGateAt[1], kGateAt[2] - 0.2f}, no_turn,
                          kGateCrateModel);
  ComponentSpec models;
  models.name = "ModelName";
  models.row_u32(kGate, kGateTemplate).row_u32(kGateCrate, kGateCrateModel);
  ComponentSpec names;
  names.name = "Name";
  names.name_row(kGate, "Harbour Gate").name_row(kGateCrate, "Gate Crate");
  // Labelled a gate, as the missions know the gates a blast or a ram brings down.
  ComponentSpec labels;
  labels.name = "Label";
  FieldSpec label_field;
  label_field.name = 0xfd084cce;
  labels.fields = {label_field};
  labels.row_u32(kGate, hash_name("Gate"));
  ComponentDbSpec db;
  db.components = {transform, models, names, labels};
  return build_component_db(db);
}

// Neither entity gets a model row here, as add_soldier_template puts the models on their
// templates. The components are copied into the spec at the end, so the pickup's rows must be
// added before that.
std::vector<std::uint8_t> barracks_layer(bool rifle_pickup) {
  ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(kSoldier, kSoldierAt, {0, 0, 0, 1}, kSoldierTemplate);
  ComponentSpec names;
  names.name = "Name";
  names.name_row(kSoldier, "Vz Soldier 1");
  if (rifle_pickup) {
    transform.transform_row(kRiflePickup, kRiflePickupAt, {0, 0, 0, 1}, kFixtureRifle);
    names.name_row(kRiflePickup, "Rifle Pickup");
  }
  ComponentDbSpec db;
  db.components = {transform, names};
  return build_component_db(db);
}

std::vector<std::uint8_t> parked_cars_layer() {
  ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(kIslandCar, kIslandCarAt, {0, 0, 0, 1});
  ComponentSpec names;
  names.name = "Name";
  names.name_row(kIslandCar, "civ_veh_car");
  ComponentDbSpec db;
  db.components = {transform, names};
  return build_component_db(db);
}

// Both walkers share one template, so a change to its rows reaches the two of them. They stand 5 m
// apart on x and on z, about 7.07 m in a straight line.
std::vector<std::uint8_t> guerilla_camp_layer() {
  ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(kGuerillaNear, kGuerillaNearAt, {0, 0, 0, 1}, kGuerillaTemplate);
  transform.transform_row(kGuerillaFar, kGuerillaFarAt, {0, 0, 0, 1}, kGuerillaTemplate);
  ComponentSpec names;
  names.name = "Name";
  names.name_row(kGuerillaNear, "Guerilla Soldier 1").name_row(kGuerillaFar, "Guerilla Soldier 2");
  ComponentDbSpec db;
  db.components = {transform, names};
  return build_component_db(db);
}

bool holds_boot_script(const std::vector<WadBlockSpec>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(), [](const WadBlockSpec& b) {
    return std::any_of(b.entries.begin(), b.entries.end(),
                       [](const BlockEntry& e) { return e.name == kBootScript; });
  });
}

}  // namespace

MaterialRecord drawn_material(std::vector<std::uint32_t> textures) {
  MaterialRecord m = fixture_material(std::move(textures));
  m.flags = 0;  // opaque, one-sided, drawn
  return m;
}

// Each face has four corners of its own, 24 in all. The list picks u and v so that u x v points
// out of the box: dy x dz gives +x for the face at the high x end, and the swapped dz x dy gives
// -x for the opposite one. This holds for positive sizes; a negative one would turn faces inward.
GroupFixture closed_box_group(Vec3 low, Vec3 size) {
  const auto [x0, y0, z0] = low;
  const Vec3 dx{size[0], 0, 0}, dy{0, size[1], 0}, dz{0, 0, size[2]};
  const std::array<std::array<Vec3, 4>, 6> faces = {
      box_face({x0 + size[0], y0, z0}, dy, dz), box_face({x0, y0, z0}, dz, dy),
      box_face({x0, y0 + size[1], z0}, dz, dx), box_face({x0, y0, z0}, dx, dz),
      box_face({x0, y0, z0 + size[2]}, dx, dy), box_face({x0, y0, z0}, dy, dx)};
  std::vector<Vec3> corners;
  std::vector<std::uint16_t> strip;
  for (const auto& face : faces) {
    const auto first = static_cast<std::uint16_t>(corners.size());
    // Repeating the last index and the next face's first gives 0 1 2 3 3 4 4 5 6 7. The four
    // triangles across the join have no area, and adding two indices starts the next face at an
    // even position, so its winding is not flipped. Six faces make 34 indices.
    if (!strip.empty()) strip.insert(strip.end(), {strip.back(), first});
    for (std::uint16_t k = 0; k < 4; ++k) strip.push_back(first + k);
    corners.insert(corners.end(), face.begin(), face.end());
  }
  return GroupFixture::triangle_strip(corners, strip);
}

std::vector<std::uint8_t> script_module(std::string_view source, std::string_view chunk_name) {
  // The compiler writes the host's layout, where size_t may be 8 bytes, so the chunk is parsed and
  // written again with a size_t of 4. If parsing fails the result is an empty vector.
  const auto parsed = parse_lua_chunk(compile_lua(source, chunk_name));
  if (!parsed) return {};
  LuaLayout layout;
  layout.size_t_size = 4;
  return build_ucfx({ucfx_node("SCRP", {ucfx_leaf("BINN", write_lua_chunk(*parsed, layout))})});
}

std::vector<std::uint8_t> gate_model() {
  return halves_model({6, 3, 0.6f}, kGateTexture, {kGateRoot, kGateWhole, kGateLeft, kGateRight}, 3, true);
}

// The bar runs from z = -0.3 to 0.55, which puts the barrel tip node on its front face and the
// second point, at -0.2, within its length. Moving the box means moving both points too.
std::vector<std::uint8_t> rifle_model() {
  ModelFixture f;
  f.nodes = {fixture_node(hash_name("rifle_root"), std::nullopt),
             fixture_node(kBarrelTip, 0, kBarrelTipAt),
             fixture_node(kBarrelSecond, 0, kBarrelSecondAt)};
  f.slot_count = 0;
  add_mesh(f, 0, closed_box_group({-0.03f, 0, -0.3f}, {0.06f, 0.1f, 0.85f}));
  return build_ucfx(with_bounds(f.top_level(), {-0.03f, 0, -0.3f}, {0.03f, 0.1f, 0.55f}));
}

void add_fighting_extras(WadBuilder& wad, const FightingExtras& extras,
                         const std::vector<WadBlockSpec>& extra_blocks) {
  // Each piece begins with a space, so the pieces join into valid Lua. With gatehouse and
  // guerillas chosen the source is: function Init() Tq.LoadLayer('gatehouse')
  // Tq.LoadLayer('guerilla_camp') end.
  std::string boot;
  if (extras.gatehouse) {
    wad.add_asset("gate_model", kGateTemplate, "model", gate_model());
    wad.add_asset("gate_crate", kGateCrateModel, "model", crate_model());
    wad.add_asset("gate_wood_texture", kGateTexture, "texture", plain_texture("gate_wood_texture", 120, 80, 40));
    wad.add_asset("gate_crate_texture", kCrateTexture, "texture", plain_texture("gate_crate_texture", 60, 140, 60));
    wad.add_asset("data\\layers\\gatehouse.block", kGatehouseLayer, "Layer", gatehouse_layer());
    boot += " Tq.LoadLayer('gatehouse')";
  }
  // The pickup depends on this branch: rifle_pickup without soldier has no effect.
  if (extras.soldier) {
    wad.add_asset("data\\layers\\barracks.block", kBarracksLayer, "Layer", barracks_layer(extras.rifle_pickup));
    wad.add_asset("global_weapon_m4", kRifleModel, "model", rifle_model());
    boot += " Tq.LoadLayer('barracks')";
  }
  if (extras.island_car) {
    wad.add_asset("data\\layers\\parked_cars.block", kParkedCarsLayer, "Layer", parked_cars_layer());
    boot += " Tq.LoadLayer('parked_cars')";
  }
  if (extras.guerillas) {
    wad.add_asset("data\\layers\\guerilla_camp.block", kGuerillaCampLayer, "Layer", guerilla_camp_layer());
    boot += " Tq.LoadLayer('guerilla_camp')";
  }
  if (extras.building) wad.add_asset("watch_house_model", kWatchHouseModel, "model", watch_house_model());
  if (extras.road_traffic) boot += " Tq.LoadLayer('island_static') Tq.LoadLayer('car_traffic')";
  // The assets are already added by now, so a caller with its own boot script still gets the
  // layers in the archive. Stopping here keeps a second module from taking the same name.
  if (boot.empty() || holds_boot_script(extra_blocks)) return;
  wad.add_block(block_spec("data\\scripts\\fighting_boot.block",
                           {BlockEntry{kBootScript, hash_name("script"), 0,
                                       script_module("function Init()" + boot + " end", "=fighting boot")}}));
}

// The value field is added only when absent, so a health component that already has it does not
// get it twice. The collapse component is returned, not stored, and the caller has to add it.
ComponentSpec add_building_template(ComponentSpec& names, ComponentSpec& health) {
  constexpr NameHash kHealthValue = 0xD122919D;
  names.name_row(kBuildingTemplate, "Watch House");
  if (std::none_of(health.fields.begin(), health.fields.end(),
                   [](const FieldSpec& f) { return f.name == kHealthValue; })) {
    FieldSpec f;
    f.name = kHealthValue;
    health.fields.push_back(f);
  }
  health.row(kBuildingTemplate, ByteWriter().f32(100).take());
  ComponentSpec collapse;
  collapse.name = "BuildingCollapseAnim";
  collapse.row_u32(kBuildingTemplate, 0);
  return collapse;
}

void add_watch_house(ComponentSpec& transform, ComponentSpec& models) {
  transform.transform_row(kWatchHouse, kWatchHouseAt, {0, 0, 0, 1}, kBuildingTemplate);
  models.row_u32(kWatchHouse, kWatchHouseModel);
}

ComponentSpec add_soldier_template(ComponentSpec& names, ComponentSpec& models,
                                   ComponentSpec& human, ComponentSpec& ai) {
  names.name_row(kSoldierTemplate, "vz_hum_soldier_fixture");
  models.row_u32(kSoldierTemplate, kHeroModel);
  human.row(kSoldierTemplate, u32_words({0, 0, 0}));
  ai.row(kSoldierTemplate, ByteWriter().f32(kSoldierAccuracy).take());
  names.name_row(kFixtureRifle, "Fixture Rifle");
  models.row_u32(kFixtureRifle, kRifleModel);
  // A weapon needs its ammunition named; the round's own template is left out (its defaults).
  // Its reserve is counted in clips, as the game's weapon templates count it.
  ComponentSpec base;
  base.name = "WeaponProjectileBase";
  // The offsets follow the order in which the row below writes its words: the ammunition's key at
  // 0, the reserve of 8 at 4.
  base.fields = {field_at(hash_name("AmmoTemplate"), 0), field_at(hash_name("MaxAmmoReserve"), 4)};
  base.row(kFixtureRifle, u32_words({0x1A2, kFixtureRifleReserve}));
  return base;
}

void add_guerilla_template(ComponentSpec& names, ComponentSpec& models, ComponentSpec& human,
                           ComponentSpec& ai) {
  names.name_row(kGuerillaTemplate, "gur_hum_soldier_fixture");
  models.row_u32(kGuerillaTemplate, kHeroModel);
  human.row(kGuerillaTemplate, u32_words({0, 0, 0}));
  ai.row(kGuerillaTemplate, ByteWriter().f32(kSoldierAccuracy).take());
}

// Builds a chain of keys: the soldier's template links the SMG, the SMG names its round, and the
// round has its damage and the class Bullet. The base table is replaced, not extended, because its
// rows grow from two fields to four; hence the rifle's row is written again, and other rows the
// caller had put there are lost.
std::vector<ComponentSpec> add_soldier_own_weapon(ComponentSpec& names, ComponentSpec& base) {
  constexpr std::uint32_t kLinkField = 0x54704554;
  const std::uint32_t bullet = hash_name("Bullet");
  names.name_row(kFixtureSmg, "Fixture SMG").name_row(bullet, "Bullet");
  auto field_at = [](NameHash name, std::uint16_t offset) {
    FieldSpec f;
    f.name = name;
    f.offset = offset;
    return f;
  };
  // The rifle keeps what it had (not automatic, the default 60 a minute, its reserve).
  ComponentSpec weapons;
  weapons.name = "WeaponProjectileBase";
  weapons.fields = {field_at(hash_name("AmmoTemplate"), 0), field_at(hash_name("FireType"), 4),
                    field_at(hash_name("RateOfFire"), 8), field_at(hash_name("MaxAmmoReserve"), 12)};
  // Each row is 16 bytes in field order, the rate as a float and the rest as integers. The SMG's
  // 450 a minute is 7.5 rounds a second, or 30 damage a second before modifiers.
  weapons.row(kFixtureRifle, ByteWriter().u32(0x1A2).u32(0).f32(60.0f).u32(kFixtureRifleReserve).take());
  weapons.row(kFixtureSmg, ByteWriter().u32(kFixtureSmgRound).u32(1).f32(450.0f).u32(kFixtureSmgReserve).take());
  base = std::move(weapons);
  ComponentSpec link;
  link.name = "EquipmentLink";
  link.fields = {field_at(kLinkField, 0)};
  link.row_u32(kSoldierTemplate, kFixtureSmg);
  ComponentSpec physics;
  physics.name = "ProjectilePhysics";
  physics.fields = {field_at(hash_name("Damage"), 0)};
  physics.row(kFixtureSmgRound, ByteWriter().f32(kFixtureSmgDamage).take());
  ComponentSpec damage_key;
  damage_key.name = "DamageKey";
  damage_key.fields = {field_at(hash_name("DamageKey"), 0)};
  damage_key.row_u32(kFixtureSmgRound, bullet);
  return {link, physics, damage_key};
}

// After 72 zero bytes come the counts, 2 rows and 1 column, then the row names, the column name
// and one float per row in the same order: 1.5 for Human, 1.0 for Hero. That makes 72 + 20 + 8 =
// 100 bytes. A new row needs its count, name and value together.
std::vector<std::uint8_t> modifier_table_with_hero() {
  ByteWriter w;
  w.zeros(72).u32(2).u32(1).u32(hash_name("Human")).u32(hash_name("Hero")).u32(hash_name("Bullet"));
  w.f32(1.5f).f32(1.0f);
  return w.take();
}

}  // namespace kq::assets::testing
