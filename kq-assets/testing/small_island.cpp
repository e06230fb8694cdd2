/*
 * Builds a small made-up game island in memory, as one WAD archive, and writes it into an install
 * folder. Small builders turn fixed geometry, clips, textures, sounds and component rows into
 * asset bytes, and island_builder puts them in blocks and registers them in the asset table
 * through IslandWad. The option flags decide which rows and blocks join in, and several flags act
 * both in the databases and in the blocks, so the two sides must stay in step. Assets find each
 * other by name hash, so a renamed asset must be renamed in the rows that point to it.
 */
#include "kq-assets/testing/small_island.hpp"

#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/island_sounds.hpp"
#include "kq-assets/testing/small_island_shell.hpp"

#include <algorithm>
#include <optional>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/island_models.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/small_island_traffic.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/voice_file_builder.hpp"
#include "kq-assets/testing/terrain_builder.hpp"
#include "kq-assets/testing/island_emplaced.hpp"
#include "kq-assets/testing/island_sentry.hpp"
#include "kq-assets/testing/island_boat.hpp"
#include "kq-assets/testing/island_bomber.hpp"
#include "kq-assets/testing/island_launchers.hpp"
#include "kq-assets/testing/tree_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

// The identity quaternion with w last, for placements that keep their model's own orientation.
constexpr std::array<float, 4> kNoTurn = {0.0f, 0.0f, 0.0f, 1.0f};

// Takes a field by its hash, for the numeric literals used below. A text name picks the other
// overload, which hashes it and ends up here, so both forms give the same kind of spec.
FieldSpec field(NameHash name, std::uint16_t offset) { return field_at(name, offset); }

FieldSpec field(std::string_view name, std::uint16_t offset) { return field(hash_name(name), offset); }

// Takes the list by value, so the components can be moved out of it without touching the caller's.
// Callers may therefore create a component up front and fill it only under some option: one that
// got no rows drops out here.
std::vector<std::uint8_t> database(std::vector<ComponentSpec> components) {
  ComponentDbSpec spec;
  // Components without rows are left out: an empty plain component has no readable rows.
  for (auto& c : components) {
    if (c.records > 0) spec.components.push_back(std::move(c));
  }
  return build_component_db(spec);
}

}  // namespace

// A UCFX id table: the points of a Path asset.
std::vector<std::uint8_t> path_asset(const std::vector<std::array<float, 3>>& points) {
  ByteWriter w;
  // A zero word, then the point count, then 12 bytes a point. The three points of the coast road
  // give 8 + 36 = 44 bytes.
  w.u32(0).u32(static_cast<std::uint32_t>(points.size()));
  for (const auto& p : points) w.f32(p[0]).f32(p[1]).f32(p[2]);
  return build_ucfx({ucfx_leaf("data", w.take())});
}

// A UCFX record list: the (x, z) outline of a LineRegion asset.
std::vector<std::uint8_t> outline_asset(const std::vector<std::array<float, 2>>& points) {
  ByteWriter w;
  // Eight zero bytes stand before the points and no count is written, unlike in path_asset, so the
  // number of points follows from the leaf's size: four corners give 8 + 32 = 40 bytes.
  w.u64(0);
  for (const auto& [x, z] : points) w.f32(x).f32(z);
  return build_ucfx({ucfx_leaf("data", w.take())});
}

namespace {

// A hull root with the propeller as its child (parent index 0), half a unit lower and two units
// back. The one triangle hangs on node 0, so the propeller has a place in the skeleton but no
// geometry of its own.
std::vector<std::uint8_t> boat_model() {
  ModelFixture m;
  m.nodes = {fixture_node(hash_name("boat_hull"), std::nullopt),
             fixture_node(hash_name("boat_propeller"), 0, {0, -0.5f, -2})};
  m.materials = {fixture_material({kBoatTexture})};
  GeometryFixture g;
  g.groups.push_back(GroupFixture::triangle_strip({{-1, 0, -2}, {1, 0, -2}, {0, 1, 2}}, {0, 1, 2}));
  m.geometries.push_back(std::move(g));
  m.segments.push_back(ModelSegment{0, 0, 1});
  return m.build();
}

std::vector<std::uint8_t> boat_texture() {
  TextureSpec t;
  t.width = 4;
  // Width times height must match the 16 pixels asked of argb_pixels below. The colour arguments
  // run red, green, blue, alpha, although the pixels are packed as ARGB.
  t.height = 4;
  return build_texture_file(t, argb_pixels(16, 40, 80, 120, 255));
}

std::vector<std::uint8_t> hero_texture() {
  TextureSpec t;
  t.width = 4;
  t.height = 4;
  return build_texture_file(t, argb_pixels(16, 220, 30, 30, 255));
}

std::vector<std::uint8_t> car_texture() {
  TextureSpec t;
  t.width = 4;
  t.height = 4;
  t.name = "civ_veh_car";
  return build_texture_file(t, argb_pixels(16, 230, 200, 40, 255));
}

// Checked at compile time, so a change to hash_name that moved this value stops the build rather
// than giving the script entries another type.
static_assert(hash_name("script") == 0x42498680u, "the scripts' entry type");

// The car's hijack: she is shown and the hijack completes as soon as it starts.
constexpr std::string_view kCarHijackSource = R"(
function StartHijack(her, crewman, direction, car)
  Object.SetVisible(her, true)
  Vehicle.HijackComplete(her)
  return true
end
)";

std::vector<std::uint8_t> soldier_model() {
  ModelFixture m;
  // Each parent is an index into this same list, so a bone must stand after its parent. The order
  // root, spine, head is also the track order of soldier_clip, and the offsets here are repeated
  // in its frames.
  m.nodes = {fixture_node(kSoldierRoot, std::nullopt), fixture_node(kSoldierSpine, 0, {0, 1, 0}),
             fixture_node(kSoldierHead, 1, {0, 0.6f, 0})};
  GeometryFixture g;
  g.groups.push_back(GroupFixture::triangle_strip({{0, 0, 0}, {0.5f, 0, 0}, {0, 1.8f, 0}}, {0, 1, 2}));
  m.geometries.push_back(std::move(g));
  m.segments.push_back(ModelSegment{0, 0, 1});
  return m.build();
}

// Her body: a closed box on the root bone, every face outward, so that it shows from any side.
// With a hand, a right-hand bone on the pelvis holds the weapons.
// Her left hand beside her right, and the grip bone under the right hand (node 2), reaching
// forward, where a two-handed weapon points.
void add_hero_grip_nodes(ModelFixture& m) {
  // The parents 1 and 2 are positions in m.nodes, so the pelvis and the right hand must already be
  // there in that order. hero_model sees to it by adding the right hand whenever grips are asked
  // for, even with with_hand false.
  m.nodes.push_back(fixture_node(kHeroLeftHand, 1, {-0.25f, 0.3f, 0.3f}));
  m.nodes.push_back(fixture_node(kHeroGripBone, 2, {0.0f, 0.0f, 0.3f}));
}

// The skeleton grows with the flags: two bones with neither, three with a hand, five with grips.
// The added bones go at the end, so root and pelvis keep the indices 0 and 1 and the same two-bone
// clips fit each variant.
std::vector<std::uint8_t> hero_model(bool with_hand, bool with_grips) {
  ModelFixture m;
  m.nodes = {fixture_node(kHeroRoot, std::nullopt), fixture_node(kHeroPelvis, 0, {0, 1, 0})};
  if (with_hand || with_grips) m.nodes.push_back(fixture_node(kHeroRightHand, 1, {0.25f, 0.3f, 0.3f}));
  if (with_grips) add_hero_grip_nodes(m);
  m.materials = {drawn_material({kHeroTexture})};
  GeometryFixture g;
  // The first triple is the lowest corner and the second the size, so the body runs from -0.25 to
  // 0.25 in x, 0 to 1.8 in y and -0.15 to 0.15 in z, with its feet on the ground.
  g.groups.push_back(closed_box_group({-0.25f, 0.0f, -0.15f}, {0.5f, 1.8f, 0.3f}));
  m.geometries.push_back(std::move(g));
  m.segments.push_back(ModelSegment{0, 0, 1});
  return m.build();
}

// Her two bones standing still for a second.
std::vector<std::uint8_t> hero_idle_clip() {
  // Two key frames of two tracks, interleaved by frame: index 0 is the root and 1 the pelvis of
  // the first frame, 2 and 3 the same of the second. The pelvis repeats its offset of 1 from
  // hero_model in both; left at zero it would sink to the root.
  std::vector<StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  frames[3].translation = {0, 1, 0};
  return build_ucfx(animation_file_sections(
      {kHeroRoot, kHeroPelvis}, interleaved_packfile({.duration = 1, .tracks = 2}, frames)));
}

// Her two bones for a second, the root moving `travel` along z; a gait steps once a loop.
std::vector<std::uint8_t> hero_gait_clip(float travel) {
  std::vector<StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  // The root in the second frame. As the clip lasts one second, the travel is also the speed in
  // units a second: 1.5 for the walk, 5 for the run and 6.5 for the sprint in island_builder.
  frames[2].translation = {0, 0, travel};
  frames[3].translation = {0, 1, 0};
  return build_ucfx(animation_file_sections({kHeroRoot, kHeroPelvis},
                                            interleaved_packfile({.duration = 1, .tracks = 2}, frames),
                                            {{0, "step", "Sound_Step"}}));
}

// Two frames of the three bones; the root moves `travel` along z.
std::vector<std::uint8_t> soldier_clip(float travel, const std::vector<ClipEventSpec>& events) {
  // Two frames times three tracks, so frame f of track t stands at 3 * f + t. Index 3 is the root
  // in the last frame and the one that carries the travel. The spine and head entries repeat the
  // offsets of soldier_model, so the body stays upright while it moves; a travel of 0 gives the
  // idle clip.
  std::vector<StoredTransform> frames(6);
  frames[1].translation = {0, 1, 0};
  frames[2].translation = {0, 0.6f, 0};
  frames[3].translation = {0, 0, travel};
  frames[4].translation = {0, 1, 0};
  frames[5].translation = {0, 0.6f, 0};
  return build_ucfx(animation_file_sections({kSoldierRoot, kSoldierSpine, kSoldierHead},
                                            interleaved_packfile({.duration = 1, .tracks = 3}, frames), events));
}

// One cue (id 0x20000) with two items naming the "ui_hud" bank's sounds 0 and 1.
std::vector<std::uint8_t> ui_cue_table() {
  // The words are written in file order with no padding added between them, so adding or dropping
  // one shifts whatever follows.
  ByteWriter w;
  w.u32(0x20000).u32(0x100).f32(1.0f).f32(5.0f);
  w.u32(0).u32(0).u32(0).u32(0).f32(2.5f).f32(1.0f).u32(0).u32(0);
  w.u32(0).u32(1).f32(0.5f).u32(16);
  // Each item names its bank and then the index of a sound in it, 0 here and 1 below. Those are
  // the two entries island_builder puts in the ui_hud wavebank, so the two lists must change
  // together.
  w.u32(kUiHud).u32(0).f32(3.0f);
  // Negative zero compares equal to zero but is stored as 0x80000000, so writing 0.0f here would
  // change the table's bytes.
  w.u32(1).f32(-0.0f).u32(16);
  w.u32(kUiHud).u32(1).f32(4.0f);
  w.u32(0xAAAA0001).u32(0).u32(11).u32(12).u32(kUiHud).u32(1);
  std::vector<std::uint8_t> entry(64, 0);
  return bank_file(voice_definitions_data(kUiHud, {entry}, w.take()));
}

// Eight bits, high bits first: the marker 2, then the yaw. A yaw of 7 gives 0010 0111, or 0x27.
// The yaw has four bits, so it must lie between 0 and 15.
void leaf(MsbBitWriter& w, std::uint32_t yaw) {
  w.put(2, 4);  // the marker
  w.put(yaw, 4);
}

// One tree standing on the box minimum.
PlacementSpec one_tree(std::array<float, 3> at, std::uint32_t yaw) {
  // With both corners of the box equal there is nothing to split, so the stream is one bare leaf
  // of eight bits and the position comes entirely from the box.
  PlacementSpec p;
  p.box_min = at;
  p.box_max = at;
  MsbBitWriter w;
  leaf(w, yaw);
  p.bit_count = static_cast<std::uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = 1;
  return p;
}

// Two trees split along z with a one-bit split of value 1: the first on the box minimum, the
// second on its maximum.
PlacementSpec two_trees_along_z(std::array<float, 3> low, float high_z, std::uint32_t yaw0, std::uint32_t yaw1) {
  // The low corner and high_z differ in z alone, so a split can only tell positions apart along
  // that axis; hence axis 2 and a width of 0, 0 and 1 bits for x, y and z.
  PlacementSpec p;
  p.box_min = low;
  p.box_max = {low[0], low[1], high_z};
  p.axes[0] = 2;
  p.widths[21] = {0, 0, 1};
  MsbBitWriter w;
  // The split bit comes before its two leaves, and the leaves follow in the order low side, high
  // side. That makes 1 + 8 + 8 = 17 bits, not a whole number of bytes, so the exact bit count is
  // stored beside the stream. For the palms, a low corner of (100, 0, 0) and high_z 50 put one
  // tree at z 0 with yaw 0 and one at z 50 with yaw 1.
  w.put(1, 1);
  leaf(w, yaw0);
  leaf(w, yaw1);
  p.bit_count = static_cast<std::uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = 2;
  return p;
}

std::vector<std::uint8_t> terrain_cell(bool shore) {
  TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {400, 0, 0}, {0, 0, 400}, {400, 0, 400}};
  // Both triangles of the strip face up, as the ground does.
  g.indices = {0, 2, 1, 3};
  // The 2 is the strip's triangle count and the 3 its last vertex index, and both must follow the
  // lists above. Four indices make two triangles; the shore's eight make six, ending at vertex 7.
  g.ranges = {{0, 0, 0, 2, 0, 3, 0}};
  if (shore) {
    // The strip goes on east down the drop and over the seabed, its triangles facing up too.
    const auto [x, y] = small_island::kShoreFoot;
    // Each turn adds one edge across the cell, first its z 0 end and then its z 400 end, as
    // vertices 4 and 5 and then 6 and 7. The strip below counts on that order; swapping the two
    // ends would flip the triangles over.
    for (const float at : {x, small_island::kSeabedEnd}) {
      g.positions.push_back({at, y, 0});
      g.positions.push_back({at, y, 400});
    }
    g.indices = {0, 2, 1, 3, 4, 5, 6, 7};
    g.ranges = {{0, 0, 0, 6, 0, 7, 0}};
  }
  return build_ucfx(terrain_patch_file({fixture_material({hash_name("sand_texture")})}, {{g}}));
}

// Gathers the archive's blocks, its type table and its asset table. A block may hold one asset,
// through asset(), or many, when the caller adds the block itself and then calls row() for the
// entries that should be found by name. The builder is a public member because the helpers that
// add whole features take it directly.
class IslandWad {
 public:
  std::uint32_t type(NameHash hash) {
    // The index goes into asset rows, so the table grows at the end and is not reordered: an index
    // handed out earlier stays right. A hash already there gives back its first index, so a type
    // shared by many assets takes one slot.
    auto it = std::find(wad.types.begin(), wad.types.end(), hash);
    if (it != wad.types.end()) return static_cast<std::uint32_t>(it - wad.types.begin());
    wad.types.push_back(hash);
    return static_cast<std::uint32_t>(wad.types.size() - 1);
  }
  // A block of its own holding one asset under its name's hash and a type hash.
  void asset(std::string_view name, NameHash type_hash, std::vector<std::uint8_t> bytes) {
    const NameHash name_hash = hash_name(name);
    // The block is added first because its number is needed for the row. The entry and the row
    // must carry the same name and type hash, which is why both come from the same two values
    // here.
    const auto block = wad.add_block(block_spec(std::string(name), {BlockEntry{name_hash, type_hash, 0, std::move(bytes)}}));
    wad.assets.push_back(WadAssetSpec{name_hash, type(type_hash), block});
  }
  void asset(std::string_view name, std::string_view type_name, std::vector<std::uint8_t> bytes) {
    asset(name, hash_name(type_name), std::move(bytes));
  }
  // An asset-table row for an entry of an existing block.
  void row(NameHash name, NameHash type_hash, std::uint16_t block) {
    // Does not look into the block: the caller must pass the name and type of an entry it really
    // put there.
    wad.assets.push_back(WadAssetSpec{name, type(type_hash), block});
  }

  WadBuilder wad;
};

// Builds the table of templates that the layers' placed objects refer to. The helpers called along
// the way add rows to names, models, human and others by reference and return further components,
// which gather in more. Everything is copied into the final list at the end, so a row has to be
// added before that point to be stored.
std::vector<std::uint8_t> global_database(const SmallIslandOptions& options) {
  auto names = component_of("Name");
  names.name_row(kPalm, "Palm").name_row(kShrub, "Shrub").name_row(kVillager, "Villager");
  names.name_row(kJeep, "Jeep").name_row(kCoastRoad, "Coast Road");
  names.name_row(kBarrel, options.barrels_explode ? "global_barrel" : "Barrel");
  // Her template as the scripts know her, with the labels her record takes from it.
  names.name_row(kHeroineTemplate, "Lyn");
  auto labels = component_of("Label", {field(0xfd084cceu, 0)});
  auto models = component_of("ModelName");
  models.row_u32(kPalm, kPalmModel).row_u32(kVillager, kVillagerModel).row_u32(kJeep, kJeepModel);
  models.row_u32(kBarrel, kBarrelModel);
  auto human = component_of("_HumanPhysics");
  human.row(kVillager, u32_words({0, 0, 0}));
  auto ai = component_of("Ai", {field("Accuracy", 0)});
  ai.row_u32(kVillager, 0);
  auto car = component_of("_CarPhysicsV2");
  car.row_u32(kJeep, 0);
  auto people = component_of("PopulationList");
  // Both rows share the key kPeople and so form one list: a villager with a share of 1.0 as a
  // float, then the jeep.
  people.row(kPeople, ByteWriter().u32(kVillager).f32(1.0f).take());
  people.row(kPeople, u32_words({kJeep, 2}));  // a count stored as an integer
  // Each pair is 16 bytes (kind, zero, share, zero), except the last, which stops after its share.
  // The row is thus 3 * 16 + 12 = 60 bytes.
  auto lanes = component_of("LaneData");
  // Lane pairs (kind, share): traffic, a walking lane, two unused.
  lanes.row(kCoastRoad, ByteWriter()
                            .u32(0).u32(0).f32(1.0f).u32(0)
                            .u32(1).u32(0).f32(1.0f).u32(0)
                            .u32(3).u32(0).f32(0.0f).u32(0)
                            .u32(3).u32(0).f32(0.0f)
                            .take());
  auto health = component_of("Health");
  health.row_u32(kBarrel, 0);
  auto atmosphere = component_of("AtmosphereBase", {field("Name", 0)});
  atmosphere.row(0x170, u32_words({hash_name("Default"), 0}));
  auto prop_physics = component_of("_PropPhysics", {field("Mass", 0), field(0xECA7C282u, 4)});
  if (options.crate_stacks) {
    names.name_row(kCrateStack, "Crate Stack");
    models.row_u32(kCrateStack, kBarrelModel);
    prop_physics.row(kCrateStack, ByteWriter().f32(80.0f).u32(0).take());
  }
  // The entrance: a link (parameters, hardpoint, name) to parameters with the hijack script
  // and the reach.
  auto entrance_link = component_of("EntranceLink", {field(0x54704554u, 0), field("Hardpoint", 4), field("Name", 8)});
  auto entrance = component_of("EntranceParameters", {field(0x2C5D34DCu, 0), field(0xFFC54ECFu, 4)});
  if (options.parked_car) {
    names.name_row(kCar, "civ_veh_car").name_row(kCarDriver, "civ_driver");
    models.row_u32(kCarDriver, kHeroModel);
    human.row(kCarDriver, u32_words({0, 0, 0}));
    models.row_u32(kCar, kCarModel);
    // The car points to the entrance and the entrance to the script by id, with a reach of 2. The
    // script itself is added by island_builder under the same parked_car flag, so the chain is
    // whole when that flag is set.
    entrance_link.row(kCar, u32_words({kCarEntrance, 0, 0}));
    entrance.row(kCarEntrance, ByteWriter().u32(kCarHijackScript).f32(2.0f).take());
    // The car traffic's templates make it a car already.
    if (options.island_car && !options.car_traffic) car.row_u32(kCar, 0);
  }
  std::vector<ComponentSpec> more;
  if (options.parked_car && options.car_hidden_part) {
    auto state_params = component_of("OSMStateParameter", {field("Name", 0), field(0x934A57EDu, 4)});
    // The same two ids that drivable_car_model writes into its STAM node for car_hidden_part. The
    // row names a part and its state, the model carries them, and one without the other would have
    // nothing to match.
    state_params.row(kCar, u32_words({kCarHiddenWheel, kCarHiddenState}));
    more.push_back(std::move(state_params));
  }
  if (options.parked_car && options.car_armor) {
    auto hint = component_of("ObjectHint", {field("Armor", 0)});
    hint.row_u32(kCar, *options.car_armor);
    more.push_back(hint);
    // The world reads a vehicle's own classes only for a template with a physics kind row
    // (which the car traffic and the island's own car give it already).
    if (!options.car_traffic && !options.island_car) car.row_u32(kCar, 0);
  }
  if (options.fighting_soldier) more.push_back(add_soldier_template(names, models, human, ai));
  if (options.guerilla_camp) add_guerilla_template(names, models, human, ai);
  if (options.fighting_soldier && options.soldier_own_weapon) {
    // more.back() has to be the component add_soldier_template returned. That holds because the
    // guerilla call in between adds to the shared components and puts nothing in more; another
    // push_back placed there would pass the wrong one.
    auto own = add_soldier_own_weapon(names, more.back());
    more.insert(more.end(), own.begin(), own.end());
  }
  if (options.bomber) {
    auto bomber = add_bomber_templates(names, models);
    more.insert(more.end(), bomber.begin(), bomber.end());
  }
  if (options.boat) more.push_back(add_boat_template(names, models));
  if (options.fighting_soldier && options.rifle_pickup) {
    auto pickup = component_of("Pickup", {field("Type", 0), field("radius", 4)});
    pickup.row(kFixtureRifle, ByteWriter().u32(2).f32(1.5f).take());
    more.push_back(pickup);
  }
  auto collapse = component_of("BuildingCollapseAnim");
  // Without the option the component stays empty and database() leaves it out, so it can stand in
  // the fixed list below either way.
  if (options.collapsing_building) collapse = add_building_template(names, health);
  if (options.car_traffic) {
    auto traffic = add_car_traffic_templates({names, models, human, car, people});
    if (options.crewed_car) {
      // The crewed car adds its rows to the Rider component while it still stands in traffic. The
      // insert below copies the components, so a row added after it would not reach the database.
      auto riders = std::find_if(traffic.begin(), traffic.end(), [](const ComponentSpec& c) { return c.name == "Rider"; });
      add_crewed_car_template({names, models, human, car, people}, *riders);
    }
    more.insert(more.end(), traffic.begin(), traffic.end());
  }
  if (options.parked_car && options.crewman_loop && !options.car_traffic)
    more.push_back(crewman_loop_set());
  if (options.emplaced_gun) {
    auto gun = add_emplaced_gun_templates(names, models);
    more.insert(more.end(), gun.begin(), gun.end());
  }
  if (options.sentry_post) {
    auto sentry = add_sentry_templates(names, models, human);
    more.insert(more.end(), sentry.begin(), sentry.end());
  }
  // One label component: hers joins the emplaced gun's when it has one.
  auto gun_labels = std::find_if(more.begin(), more.end(), [](const ComponentSpec& c) { return c.name == "Label"; });
  // This may refer to an element of more, so more must not grow from the search above until the
  // last label row is in: growth could move its elements and leave the reference dangling. The
  // test before adding labels to the final list relies on the same iterator.
  ComponentSpec& her_labels = gun_labels != more.end() ? *gun_labels : labels;
  her_labels.row_u32(kHeroineTemplate, hash_name("Hero")).row_u32(kHeroineTemplate, hash_name("Female"));
  if (options.fighting_soldier) her_labels.row_u32(kFixtureRifle, hash_name("Rifle"));
  if (options.fighting_soldier && options.soldier_own_weapon) her_labels.row_u32(kFixtureSmg, hash_name("Pistol"));
  if (options.parked_car) her_labels.row_u32(kCar, hash_name("Car"));
  // The braces copy each component as it is now, so rows given to names, models or the others
  // after this line would be lost.
  std::vector<ComponentSpec> all{names,         models,        human,    ai,      car,
                                 people,        lanes,         health,   atmosphere,
                                 prop_physics,  entrance_link, entrance, collapse};
  if (gun_labels == more.end()) all.push_back(std::move(labels));
  all.insert(all.end(), more.begin(), more.end());
  return database(std::move(all));
}

std::vector<std::uint8_t> modifier_table() {
  ByteWriter w;
  // After the 72 zero bytes and two words of 1 comes one row, Human against Bullet with a factor
  // of 1.5: 92 bytes in all.
  w.zeros(72).u32(1).u32(1).u32(hash_name("Human")).u32(hash_name("Bullet")).f32(1.5f);
  return w.take();
}

// The sky region over the whole island: its two settings, by name, in its atmosphere class.
ComponentSpec sky_region(ComponentSpec& transform, ComponentSpec& names, ComponentSpec& line) {
  // Adds the region's place, name and outline to the layer's shared components and returns its
  // atmosphere rows as a new one, so it must run before static_layer copies those components into
  // its list.
  transform.transform_row(kSkyRegion, {0, 0, 0}, kNoTurn);
  names.name_row(kSkyRegion, "Island Sky");
  line.row_u32(kSkyRegion, hash_name("harbour_zone"));
  auto sky = component_of("AtmosphereBase", {field("Name", 0)});
  // Two rows under one key give the region both settings, clear first and storm second.
  sky.row(kSkyRegion, u32_words({hash_name(kSkyClear), 0}));
  sky.row(kSkyRegion, u32_words({hash_name(kSkyStorm), 0}));
  return sky;
}

// The layer of objects that stand on the island from the start. An object takes its kind either
// from a template passed as the last argument of transform_row or from what its own rows say; the
// paths, outlines and models it names are separate assets that island_builder adds under the same
// names.
std::vector<std::uint8_t> static_layer(const SmallIslandOptions& options) {
  auto transform = component_of("Transform");
  transform.transform_row(kRock, {50, 0, 50}, kNoTurn);
  transform.transform_row(kCampStart, {20, 1, 20}, kNoTurn);
  transform.transform_row(kPmcStart, kStartAt, kNoTurn);
  transform.transform_row(kVzaStart, kStartAt, kNoTurn);
  transform.transform_row(kStaticVillager, {30, 0, 30}, kNoTurn);
  // No template is passed for this one. Its Name row below reads "Jeep", the same text as the jeep
  // template's in global_database, while "Villager 2" and "Barrel test" merely begin like a
  // template's name.
  transform.transform_row(kStaticJeep, {40, 0, -40}, kNoTurn);
  transform.transform_row(kBarrelTest, {45, 0, -45}, kNoTurn);
  transform.transform_row(kMystery, {46, 0, -46}, kNoTurn);
  transform.transform_row(kRoad, {0, 0, 0}, kNoTurn, kCoastRoad);
  transform.transform_row(kJunction, {0, 0, 0}, kNoTurn);
  transform.transform_row(kZone, {0, 0, 0}, kNoTurn);
  transform.transform_row(kSpawner, {60, 0, -60}, kNoTurn);
  transform.transform_row(kPatroller, {10, 0, 10}, kNoTurn, kVillager);
  transform.transform_row(kPatrolPath, {10, 0, 10}, kNoTurn);
  if (options.barrels_explode) transform.transform_row(kStaticBarrel, {215, 7, 200}, kNoTurn, kBarrel);
  if (options.crate_stacks) {
    transform.transform_row(kCrateStackA, {206, 0, 200}, kNoTurn, kCrateStack);
    transform.transform_row(kCrateStackB, {200, 0, 207}, kNoTurn, kCrateStack);
  }
  auto models = component_of("ModelName");
  models.row_u32(kRock, kRockModel);
  if (options.collapsing_building) add_watch_house(transform, models);
  if (options.crate_stacks) {
    models.row_u32(kCrateStackA, kBarrelModel);
    models.row_u32(kCrateStackB, kBarrelModel);
  }
  // Lays the rocks out in rows of 1000, 100 units apart. The whole-number division and remainder
  // must happen before the conversion to float: object 2345 stands at x 100 * 345 = 34500 and z
  // 1000 + 100 * 2 = 1200.
  for (std::uint32_t i = 0; i < options.generated_objects; ++i) {
    const float x = 100.0f * static_cast<float>(i % 1000);
    const float z = 1000.0f + 100.0f * static_cast<float>(i / 1000);
    transform.transform_row(kFirstGenerated + i, {x, 0, z}, kNoTurn);
    models.row_u32(kFirstGenerated + i, kRockModel);
  }
  auto names = component_of("Name");
  names.name_row(kRock, "Rock 7").name_row(kCampStart, "Camp01_Start1");
  names.name_row(kPmcStart, "PmcCon001_Start1").name_row(kVzaStart, "VzaCon001_Start1");
  names.name_row(kStaticVillager, "Villager 2").name_row(kStaticJeep, "Jeep");
  names.name_row(kBarrelTest, "Barrel test").name_row(kMystery, "Mystery");
  if (options.barrels_explode) names.name_row(kStaticBarrel, "global_barrel");

  names.name_row(kZone, "Harbour Zone").name_row(kSpawner, "Spawner 1");
  auto road = component_of("Road");
  // The path's hash, the template's name hash, eight zero bytes and the bounds. The path runs from
  // x 0 to 200 on the z axis's zero line, so the box is that line widened by 6 in x and z and by 1
  // in y; moving the path means moving the box.
  road.row(kRoad, ByteWriter()
                      .u32(hash_name("coast_road_path")).u32(hash_name("Coast Road")).zeros(8)
                      .f32(-6).f32(-1).f32(-6).f32(206).f32(1).f32(6)
                      .take());
  auto junction = component_of("RoadIntersection");
  junction.row(kJunction, ByteWriter().u32(kRoad).zeros(24).f32(0).f32(0).f32(0).zeros(60).take());
  auto density = component_of("PopulationDensity",
                           {field(0x263C1369u, 0), field(0xC63C9ABCu, 4), field(0x77E838E4u, 8),
                            field(0xAFB45FD9u, 12), field("Priority", 16), field("faction", 20)});
  // The zone takes its people from kPeople, the list built in global_database, with priority 1 and
  // faction 2. Its extent is the harbour_zone outline, tied to it by the LineRegion row below.
  density.row(kZone, u32_words({0, 1, 0, kPeople, 1, 2}));
  auto line = component_of("LineRegion");
  line.row_u32(kZone, hash_name("harbour_zone"));
  auto ambience = component_of("SoundAmbience", {field(0xdc0a5e16u, 0)});
  const bool region = options.sounds && options.sound_region;
  if (region) {
    transform.transform_row(kSoundRegion, {0, 0, 0}, kNoTurn);
    names.name_row(kSoundRegion, "Island Ambience");
    line.row_u32(kSoundRegion, hash_name("harbour_zone"));
    ambience.row_u32(kSoundRegion, kAmbienceCue);
  }
  auto spawner = component_of("PopulationSimpleSpawner");
  // The zero runs place the values at fixed offsets: the people list at 44, the 30 at 52, the 80
  // at 60 and the last 1 at 84, in a row of 88 bytes. Changing one run shifts each value after it.
  spawner.row(kSpawner, ByteWriter().zeros(44).u32(kPeople).zeros(4).f32(30).zeros(4).f32(80).zeros(20)
                            .u32(1).take());
  auto ai = component_of("Ai");
  ai.row_u32(kPatroller, 0);
  auto patrol = component_of("AiPatrol");
  // The patroller names the path's entity and not its asset; the entity's Path row then gives the
  // hash of the patrol_path asset. Each of the three links is needed to get from the villager to
  // the points.
  patrol.row(kPatroller, ByteWriter().u32(0).u32(0).u32(kPatrolPath).f32(1.5f).take());
  auto path = component_of("Path");
  path.row_u32(kPatrolPath, hash_name("patrol_path"));
  std::optional<ComponentSpec> sky;
  // Runs before the list below is made, because sky_region adds rows to transform, names and line,
  // and the list takes copies of them.
  if (options.atmosphere_region) sky = sky_region(transform, names, line);
  std::vector<ComponentSpec> components{transform, models,  names, road,   junction, density,
                                        line,      spawner, ai,    patrol, path};
  if (region) components.push_back(ambience);
  if (sky) components.push_back(std::move(*sky));
  return database(std::move(components));
}

std::vector<std::uint8_t> town_layer() {
  auto transform = component_of("Transform");
  transform.transform_row(kTownBarrel, {300, 0, 300}, kNoTurn, kBarrel);
  transform.transform_row(kTownJeep, {310, 0, 300}, kNoTurn);
  // This barrel lies half a unit below -1000 and the next exactly on it, so the pair tells a
  // strict comparison at that height from an inclusive one.
  transform.transform_row(kSunkBarrel, {320, -1000.5f, 300}, kNoTurn, kBarrel);
  transform.transform_row(kDeepBarrel, {330, -1000, 300}, kNoTurn, kBarrel);
  transform.transform_row(kTownVillager, {340, 0, 300}, kNoTurn, kVillager);
  // On the ground (the island's sand stands at 7 m), so that whoever is put beside it stands.
  transform.transform_row(kMusicBox, {350, 7, 300}, kNoTurn);
  transform.transform_row(kCellMarker, {0, 5, 0}, kNoTurn);
  auto names = component_of("Name");
  names.name_row(kTownJeep, "Jeep");
  auto links = component_of("DestructionLink", {field(0x54704554u, 0), field("direction", 4)});
  links.row(kSunkBarrel, u32_words({kTownBarrel, 3}));
  auto music = component_of("MusicSource", {field(0x37edc753u, 0), field(0xe0686a68u, 4)});
  music.row(kMusicBox, ByteWriter().u32(hash_name("island_theme")).f32(25.0f).take());
  auto terrain = component_of("TerrainObject");
  terrain.row_u32(kCellMarker, kCell);
  return database({transform, names, links, music, terrain});
}

// A second layer that shares the town's block, so one block yields two Layer assets told apart by
// name.
std::vector<std::uint8_t> town_props_layer() {
  auto transform = component_of("Transform");
  transform.transform_row(kPropRock, {360, 0, 300}, kNoTurn);
  auto models = component_of("ModelName");
  models.row_u32(kPropRock, kRockModel);
  return database({transform, models});
}

// Roads of up to ten segments each, 40 units apart, and a block holding their paths.
void generated_roads(IslandWad& out, std::uint32_t segments) {
  auto transform = component_of("Transform");
  auto road = component_of("Road");
  std::vector<BlockEntry> paths;
  for (std::uint32_t k = 0; segments > 0; ++k) {
    // Takes up to ten segments off the total each round, and the loop ends when none are left.
    // With 25 segments the roads have 10, 10 and 5, lying at z -2000, -2040 and -2080.
    const std::uint32_t n = std::min<std::uint32_t>(segments, 10);
    segments -= n;
    std::vector<std::array<float, 3>> points;
    // Runs up to and including n, since n segments need n + 1 points; a full road has 11, from x 0
    // to 200.
    for (std::uint32_t i = 0; i <= n; ++i) {
      points.push_back({20.0f * static_cast<float>(i), 0.0f, -2000.0f - 40.0f * static_cast<float>(k)});
    }
    const NameHash path_name = hash_name("generated_path_" + std::to_string(k));
    paths.push_back(BlockEntry{path_name, hash_name("Path"), 0, path_asset(points)});
    const std::uint32_t entity = kFirstGenerated + k;
    transform.transform_row(entity, {0, 0, 0}, kNoTurn, kCoastRoad);
    road.row(entity, u32_words({path_name, hash_name("Coast Road")}));
  }
  // The entries are copied into the block, not moved, because the loop after this still reads
  // their names and types for the asset rows.
  const auto path_block = out.wad.add_block(block_spec("data\\paths\\generated.block", paths));
  for (const auto& p : paths) out.row(p.name, p.type, path_block);
  const auto layer_block = out.wad.add_block(block_spec(
      "data\\layers\\generated.block", {BlockEntry{kGeneratedLayer, hash_name("Layer"), 0, database({transform, road})}}));
  out.row(kGeneratedLayer, hash_name("Layer"), layer_block);
}

}  // namespace

namespace {

// The car traffic's blocks, and the crewman's loop with its tables (the car traffic's own
// when it runs).
void add_island_vehicle_blocks(WadBuilder& wad, const SmallIslandOptions& options) {
  // The crewman's loop needs both the parked car and its own flag. With car traffic running, the
  // traffic's blocks are told of the loop through the last argument; without it the seat tables
  // are added here. The clip is added once in either case.
  const bool crewman_loop = options.parked_car && options.crewman_loop;
  if (options.car_traffic) add_car_traffic_blocks(wad, options.road_traffic, crewman_loop);
  if (!crewman_loop) return;
  if (!options.car_traffic) add_seat_tables(wad, false, true);
  add_crewman_loop_clip(wad, hero_idle_clip());
}

// Assembles the whole archive but does not build it, so callers may still add to the result. The
// sounds argument decides on the sound blocks by itself, while static_layer looks at
// options.sounds for the ambience region; the callers here that take options pass the same value
// for both.
WadBuilder island_builder(const SmallIslandOptions& options, bool sounds,
                          const IslandModels& extra_models = {}) {
  IslandWad out;
  const NameHash layer_type = hash_name("Layer");
  if (options.global_database) {
    out.asset("global_components", kGlobalDatabaseType, global_database(options));
    const bool hero_row = options.fighting_soldier && options.soldier_own_weapon;
    out.asset("ModifierKey", kModifierKeyType, hero_row ? modifier_table_with_hero() : modifier_table());
  }
  for (std::string_view model : {"rock_model", "palm_model", "villager_model", "jeep_model", "barrel_model"}) {
    // These five share one plain triangle: the rows need a model under each name, and its shape
    // does not matter to them.
    out.asset(model, "model", one_triangle_model());
  }
  out.asset("patrol_boat_model", "model", boat_model());
  out.asset("boat_hull_texture", "texture", boat_texture());
  out.asset("truck_model", "model", one_triangle_model());
  out.asset("soldier_model", "model", soldier_model());
  if (options.parked_car) {
    // One test decides two things: a caller's own script replaces the built-in one, and the car
    // then also gets its hardpoint node. The built-in script uses no hardpoint.
    const bool own_script = options.car_hijack_script.has_value();
    out.asset("civ_car_model", "model", drivable_car_model({kCarTexture}, own_script, options.car_hidden_part));
    out.asset("civ_veh_car", "texture", car_texture());
    const std::string_view source = own_script ? std::string_view(*options.car_hijack_script) : kCarHijackSource;
    out.row(kCarHijackScript, hash_name("script"),
            out.wad.add_block(block_spec("data\\scripts\\car_hijack.block",
                                         {BlockEntry{kCarHijackScript, hash_name("script"), 0,
                                                     script_module(source, "=car hijack")}})));
  }
  for (const auto& [name, bytes] : extra_models) out.asset(name, "model", bytes);
  // Her model's block holds her clip too: a figure's clips are read from its model's block.
  if (options.hero_model) {
    // The hand bone is needed as soon as something may be held, so either the soldier's weapons or
    // the launcher models bring it in. The clips drive just the root and pelvis and are the same
    // with or without it.
    std::vector<BlockEntry> entries{
        BlockEntry{kHeroModel, hash_name("model"), 0, hero_model(options.fighting_soldier || options.launcher_models, options.hand_grips)},
        BlockEntry{kHeroIdle, hash_name("animation"), 0, hero_idle_clip()}};
    if (options.hero_gaits) {
      for (const auto& [clip, travel] :
           {std::pair{kHeroWalk, 1.5f}, std::pair{kHeroRun, 5.0f}, std::pair{kHeroSprint, 6.5f}})
        entries.push_back(BlockEntry{clip, hash_name("animation"), 0, hero_gait_clip(travel)});
    }
    const auto hero_block =
        out.wad.add_block(block_spec("data\\characters\\hero.block", entries));
    // One row for each entry, all pointing to the one block, so the model and its clips can each
    // be found by name and still lie together.
    for (const BlockEntry& e : entries) out.row(e.name, e.type, hero_block);
  }
  out.asset("hero_red_texture", "texture", hero_texture());
  // Two events at time 0 under the same name "step", one for the sound and one for the foot
  // effect, so a loop sets off both at once.
  out.asset("soldier_walk", "animation",
            soldier_clip(1.5f, {{0, "step", "Sound_Step"}, {0, "step", "footfx"}}));
  out.asset("soldier_idle", "animation", soldier_clip(0, {}));
  out.asset("ui_hud", kCueTableType, ui_cue_table());
  // The bank has the same name as the cue table above and differs in type, so the asset table
  // needs the name and the type together to tell them apart.
  out.row(kUiHud, kWavebankType,
          out.wad.add_block(block_spec("data\\sound\\ui_hud.block",
                                       {BlockEntry{kUiHud, kWavebankType, 0,
                                                   bank_file(pcm_bank_data({pcm_entry(1, 1, 22050, {1, -2, 3, -4}),
                                                                            pcm_entry(2, 1, 22050, {5, 6})}))}})));
  std::vector<BankEntry> foley{pcm_entry(7, 2, 44100, {1, 2, 3, 4, 5, 6})};
  // A tenth of a second of a loud square wave, so that a step is plain in the mix.
  std::vector<std::int16_t> step(2205);
  // The sign changes every 25 samples, so a period is 50 and the tone 22050 / 50 = 441 Hz; the
  // first 25 samples are the low half.
  for (std::size_t i = 0; i < step.size(); ++i) step[i] = (i / 25) % 2 ? 12000 : -12000;
  if (sounds) foley.push_back(pcm_entry(kFoleyStep, 1, 22050, step));
  out.asset("fol_shared", kWavebankType, bank_file(pcm_bank_data(foley)));
  out.asset("coast_road_path", "Path", path_asset({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}));
  out.asset("patrol_path", "Path", path_asset({{0, 0, 0}, {5, 0, 0}}));
  out.asset("harbour_zone", "LineRegion",
            outline_asset({{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}}));
  out.asset("cell_0_0", kTerrainMeshType, terrain_cell(options.shore));

  // The town block comes first and the static layer last, so the build's block order is not
  // the order of the asset table.
  WadBlockSpec town = block_spec("data\\layers\\town.block",
                                 {BlockEntry{kTownLayer, layer_type, 0, town_layer()},
                                  BlockEntry{hash_name("town_notes"), hash_name("text"), 0, {'h', 'i'}},
                                  // A Layer row that does not parse: skipped, the rest still read.
                                  BlockEntry{hash_name("town_broken"), layer_type, 0, {1, 2, 3}},
                                  BlockEntry{kTownPropsLayer, layer_type, 0, town_props_layer()}});
  if (options.broken_town_block) {
    // The block holds four entries, so a count of 9 promises five that are not there. The damage
    // is made in a packed copy of the directory, and town.entries itself stays whole.
    auto directory = build_block_directory(town.entries);
    directory[0] = 9;  // more entries than the block holds
    town.container = build_sges(directory);
  }
  const auto town_block = out.wad.add_block(std::move(town));
  const auto static_block = out.wad.add_block(block_spec("data\\layers_static\\island_static.block",
                                                      {BlockEntry{kStaticLayer, layer_type, 0, static_layer(options)}}));
  // town_notes and town_broken get no row, so they can be met by going through the block's entries
  // but not by looking in the asset table.
  out.row(kStaticLayer, layer_type, static_block);
  out.row(kTownLayer, layer_type, town_block);
  out.row(kTownPropsLayer, layer_type, town_block);
  if (options.generated_road_segments > 0) generated_roads(out, options.generated_road_segments);
  add_island_vehicle_blocks(out.wad, options);

  if (sounds) {
    // Taken by non-const reference so that each sound's bytes can be moved into its block instead
    // of copied.
    for (IslandSoundAsset& a : island_sound_assets(options.car_sounds, options.rotor_sounds))
      out.asset(a.name, a.type, std::move(a.bytes));
    out.wad.add_block(island_stream_block());
  }
  if (options.trees) {
    out.asset("island_trees", "foliage",
              tree_file({tree_record_bytes(kPalm, 0, {}, two_trees_along_z({100, 0, 0}, 50, 0, 1)),
                         tree_record_bytes(kShrub, 0, {}, one_tree({150, 0, 80}, 7))}));
  }
  // The flags are matched by position, so their order must follow the struct that takes them.
  // Several join a feature with what it depends on: the rifle pickup, for one, counts only when
  // the soldier who brings the rifle is there too, as in global_database.
  add_fighting_extras(out.wad,
                      {options.gatehouse, options.fighting_soldier, options.collapsing_building,
                       options.parked_car && options.island_car,
                       options.fighting_soldier && options.rifle_pickup,
                       options.car_traffic && options.road_traffic, options.guerilla_camp},
                      options.extra_blocks);
  if (options.launcher_models) add_launcher_models(out.wad);
  if (options.emplaced_gun) add_gun_post(out.wad);
  if (options.sentry_post) add_sentry_post(out.wad);
  if (options.gatehouse && options.lookout) out.asset("lookout", "Layer", lookout_layer());
  // Put in after the island's own blocks, so a caller's additions do not shift the block numbers
  // already stored in the asset rows. They get no row here.
  for (const WadBlockSpec& block : options.extra_blocks) out.wad.add_block(block);
  // A member of a local object is not moved on return by itself; without the move the whole
  // archive would be copied.
  return std::move(out.wad);
}

std::vector<std::uint8_t> build_island(const SmallIslandOptions& options, bool sounds,
                                       const IslandModels& extra_models = {}) {
  return island_builder(options, sounds, extra_models).build();
}

}  // namespace

std::vector<std::uint8_t> build_small_island_wad(const SmallIslandOptions& options) {
  return build_island(options, options.sounds);
}

// Hands back the archive before it is built, for callers that want to add blocks or rows of their
// own and then call build().
WadBuilder small_island_wad_builder(const SmallIslandOptions& options) {
  return island_builder(options, options.sounds);
}

// Uses the default options with the sound blocks left out; the given models go in beside the
// island's own, under their own names.
std::vector<std::uint8_t> build_small_island_wad_with_models(const IslandModels& models) {
  return build_island(SmallIslandOptions{}, false, models);
}

std::filesystem::path write_small_island_with_sounds(const std::filesystem::path& folder) {
  SmallIslandOptions options;
  options.sounds = true;
  return write_small_island(folder, options);
}

// A box body and four wheels, each on a node of its own so that it can move apart from the rest,
// with a hardpoint node and a hidden part's state on request. Node order matters: the wheels'
// names are made from their node index, so whatever is put before them renames them.
std::vector<std::uint8_t> drivable_car_model(std::vector<std::uint32_t> textures, bool hardpoint,
                                             bool hidden_wheel) {
  ModelFixture f;
  f.nodes = {fixture_node(0xB0D7, std::nullopt), fixture_node(0xB0D8, 0, {0, 0.9f, 0})};
  // Drawn: the kit's usual material is marked undrawn, which left the car out of every picture.
  f.materials = {drawn_material(std::move(textures))};
  // Set to zero because add counts it up, one slot for each part. The body gets slot 0 and the
  // wheels 1 to 4, and segment and geometry must carry the same slot to belong together.
  f.slot_count = 0;
  const auto add = [&](std::uint16_t node, GroupFixture g) {
    const auto slot = static_cast<std::uint8_t>(f.slot_count++);
    f.segments.push_back({node, slot, 0x01});
    f.geometries.push_back({slot, GeometryKind::Mesh, {std::move(g)}});
  };
  // The box is centred on node 1, which stands 0.9 high, so the body reaches from 0.4 to 1.4 above
  // the ground.
  add(1, closed_box_group({-0.9f, -0.5f, -2.2f}, {1.8f, 1.0f, 4.4f}));
  for (const Vec3& at : {Vec3{0.8f, 0.35f, 1.4f}, Vec3{-0.8f, 0.35f, 1.4f}, Vec3{0.8f, 0.35f, -1.4f},
                         Vec3{-0.8f, 0.35f, -1.4f}}) {
    // Read before the node is added, so it is the new node's own index: the wheels become nodes 2
    // to 5, named 0x2002 to 0x2005. Their height of 0.35 equals the tyre's radius, so they just
    // touch the ground.
    const auto node = static_cast<std::uint16_t>(f.nodes.size());
    f.nodes.push_back(fixture_node(0x2000 + node, 0, at));
    // The tyre's tread: a band around the axle, closed by its first two points again.
    std::vector<Vec3> tread;
    std::vector<std::uint16_t> band;
    // Sixteen steps of an eighth of pi make one full turn. Each step adds a left and a right
    // point, 32 in all; with the first two repeated, the strip has 34 indices and so 32 triangles.
    for (int k = 0; k < 16; ++k) {
      const double a = k * std::numbers::pi / 8;
      const float y = static_cast<float>(0.35 * std::cos(a)), z = static_cast<float>(0.35 * std::sin(a));
      tread.push_back({-0.1f, y, z});
      tread.push_back({0.1f, y, z});
    }
    for (std::uint16_t k = 0; k < tread.size(); ++k) band.push_back(k);
    band.insert(band.end(), {0, 1});
    add(node, GroupFixture::triangle_strip(std::move(tread), std::move(band)));
  }
  // After the wheels, whose names go by their node's index.
  if (hardpoint) {
    const auto [x, y, z] = kCarHardpoint;
    f.nodes.push_back(fixture_node(hash_name(kCarHardpointName), 0, {x, y, z}));
  }
  if (hidden_wheel) {
    f.extra.push_back(ucfx_node("STAM", {ucfx_leaf("NODE", u32_words({kCarHiddenWheel})),
                                         ucfx_leaf("STAT", u32_words({kCarHiddenState}))}));
  }
  // INFO's bounds (minimum x, y, z, then maximum) after its version word.
  std::vector<UcfxNode> nodes = f.top_level();
  for (auto& n : nodes) {
    if (n.tag != tag_of("INFO")) continue;
    ByteWriter w;
    for (float v : {-1.0f, 0.0f, -2.5f, 1.0f, 1.4f, 2.5f}) w.f32(v);
    const std::vector<std::uint8_t> bounds = w.take();
    // Skips the four-byte version word and overwrites the next 24 bytes, so INFO's payload must
    // already be at least 28 bytes long. The box has to enclose the whole car: the body's top at
    // 1.4 is its exact height, and the wheels stand on its floor at 0.
    std::copy(bounds.begin(), bounds.end(), n.payload.begin() + 4);
  }
  return build_ucfx(nodes);
}

// The smallest model used here: one triangle on node 0, with no nodes or materials set beyond the
// fixture's defaults.
std::vector<std::uint8_t> one_triangle_model() {
  ModelFixture m;
  GeometryFixture g;
  g.groups.push_back(GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  m.geometries.push_back(std::move(g));
  m.segments.push_back(ModelSegment{0, 0, 1});
  return m.build();
}

std::filesystem::path write_install_archive(const std::filesystem::path& folder,
                                            const std::vector<std::uint8_t>& wad) {
  const auto data = folder / "data";
  std::filesystem::create_directories(data);
  const auto path = data / "vz.wad";
  // Binary mode keeps the bytes as they are on systems that would otherwise rewrite line ends, and
  // truncation keeps the tail of a longer, earlier archive from staying behind the new one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wad.data()), static_cast<std::streamsize>(wad.size()));
  return path;
}

std::filesystem::path write_small_island(const std::filesystem::path& folder, const SmallIslandOptions& options) {
  if (options.loading_screen) {
    write_small_island_shell(folder);
    write_small_island_loading(folder);
  }
  const auto path = write_install_archive(folder, build_small_island_wad(options));
  // Comes after the archive because write_install_archive creates the data folder these files go
  // into.
  if (options.sounds) write_island_sound_files(folder / "data", options.car_sounds);
  return path;
}

}  // namespace kq::assets::testing
