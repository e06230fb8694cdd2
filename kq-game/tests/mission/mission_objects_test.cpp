/*
 * Checks the loader that turns an archive into mission objects. The helpers build component
 * databases, strings, shapes and Lua chunks as bytes, and mission_archive() packs them into one
 * in-memory archive. Ids tie the helpers together: tiles refer to templates such as 0x50 and
 * shapes such as 0x600 by number, so an id changed in one helper changes what the others resolve
 * to. The weapon tests skip the archive and feed small databases straight to
 * read_weapon_template_values(). The last test hands the loaded result to a script host and looks
 * at what arrives there.
 */
#include "kq-game/mission/mission_objects.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

namespace at = assets::testing;
using assets::hash_name;

constexpr std::uint32_t kLabelField = 0xfd084cce;
constexpr std::uint32_t kRiderSeat = 0xee6a83a3, kRiderCharacter = 0xf55054b8;

// Packs the words in the order given, 4 bytes each, as one row. That order must match the field
// offsets from component(): the first word belongs to the first field.
std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> ws) {
  at::ByteWriter w;
  for (std::uint32_t v : ws) w.u32(v);
  return w.take();
}

// Fields lie 4 bytes apart, so field i starts at byte 4 * i, with shift and width 0. Name and
// Transform pass an empty field list because their rows come from name_row and transform_row.
at::ComponentSpec component(std::string name,
                            std::vector<std::uint32_t> fields = {hash_name("Value")}) {
  at::ComponentSpec c;
  c.name = std::move(name);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    c.fields.push_back({0, fields[i], 0, static_cast<std::uint16_t>(4 * i), 0, 0});
  }
  return c;
}

// Each row seats one character. The seat is stored as the hash of its name and the character as an
// id, so the loader has to turn both back into text to give pairs such as seat_driver and Dan.
at::ComponentSpec riders(
    std::vector<std::tuple<std::uint32_t, std::string_view, std::uint32_t>> rows) {
  auto c = component("Rider", {kRiderSeat, kRiderCharacter});
  for (auto [entity, seat, character] : rows) c.row(entity, u32s({hash_name(seat), character}));
  return c;
}

// Templates that the tiles refer to by id. 0x50 and 0x58 are named Jeep and JEEP, which clash once
// case is ignored; the labels 7 and 8 of 0x50 are expected, not the 99 of 0x58. The characters
// 0x98 and 0x99 seated in Ghost have no Name row, so they cannot be resolved.
std::vector<std::uint8_t> type_database() {
  at::ComponentDbSpec db;
  auto names = component("Name", {});
  for (auto [id, name] : std::vector<std::pair<std::uint32_t, const char*>>{{0x50, "Jeep"},
                                                                            {0x51, "Dan"},
                                                                            {0x52, "Gus"},
                                                                            {0x53, "AK"},
                                                                            {0x54, "Frag"},
                                                                            {0x55, "Reds"},
                                                                            {0x56, "Lone"},
                                                                            {0x57, "Ghost"},
                                                                            {0x58, "JEEP"}}) {
    names.name_row(id, name);
  }
  db.components.push_back(std::move(names));
  auto labels = component("Label", {kLabelField});
  labels.row(0x50, u32s({7})).row(0x50, u32s({8})).row(0x58, u32s({99})).row(0x53, u32s({11}));
  db.components.push_back(std::move(labels));
  db.components.push_back(riders({{0x50, "seat_driver", 0x51},
                                  {0x50, "seat_gunner", 0x52},
                                  {0x56, "seat_driver", 0x51},
                                  {0x57, "seat_driver", 0x99},
                                  {0x57, "seat_gunner", 0x98}}));
  auto base = component("WeaponProjectileBase", {hash_name("MaxAmmoReserve")});
  base.row(0x53, u32s({120}));
  db.components.push_back(std::move(base));
  auto thrown = component("WeaponThrown", {hash_name("MaxAmmoReserve")});
  thrown.row(0x54, u32s({4}));
  db.components.push_back(std::move(thrown));
  return at::build_component_db(db);
}

// Quaternion in x, y, z, w order for a turn of 90 degrees about y: the sine and cosine of the half
// angle, 45 degrees, are both 0.7071.
constexpr std::array<float, 4> kQuarterTurn{0, 0.70710677f, 0, 0.70710677f};

// The first tile names Gate, Truck and Ghost, the second only Tower, so a layer joined from both
// has four objects. 0x302 has a name but no transform and 0x303 the reverse: the name decides
// whether an object exists.
std::vector<std::uint8_t> town_tile(bool first) {
  at::ComponentDbSpec db;
  auto names = component("Name", {});
  auto transforms = component("Transform", {});
  if (first) {
    names.name_row(0x300, "Gate").name_row(0x301, "Truck").name_row(0x302, "Ghost");
    // The gate names its template with the top bit set: riders are found without it.
    transforms.transform_row(0x300, {1, 2, 3}, kQuarterTurn, 0x80000050, 9);
    transforms.transform_row(0x301, {5, 0, 5}, {0, 0, 0, 1}, 0x50);
    transforms.transform_row(0x303, {0, 0, 0}, {0, 0, 0, 1}, 0x50);  // no name: no object
    auto labels = component("Label", {kLabelField});
    labels.row(0x300, u32s({3}));
    db.components.push_back(std::move(labels));
    db.components.push_back(component("ObjectScript").row_u32(0x300, 0xABC).row_u32(0x303, 1));
    // 0x55 is the id of Reds in type_database(). The loaded object is expected to carry the hash
    // of that name, not the id.
    db.components.push_back(component("FactionZone").row_u32(0x300, 0x55));
    db.components.push_back(component("LineRegion").row_u32(0x300, 0x600).row_u32(0x301, 0x601));
    db.components.push_back(component("Path").row_u32(0x300, 0x700).row_u32(0x302, 0x700));
    // The truck's template 0x50 has a driver and a gunner, yet the test expects only this
    // passenger: an object's own rider rows replace the template's instead of adding to them.
    db.components.push_back(riders({{0x301, "seat_passenger", 0x52}}));
  } else {
    names.name_row(0x310, "Tower");
  }
  db.components.push_back(std::move(names));
  db.components.push_back(std::move(transforms));
  return at::build_component_db(db);
}

std::vector<std::uint8_t> strings(std::uint32_t key, std::u16string_view text) {
  at::ByteWriter keys, strs;
  keys.u32(1).u32(key).u32(0);
  strs.u32(0);
  for (char16_t c : text) strs.u16(c);
  strs.u16(0);
  return at::build_ucfx({at::ucfx_leaf("KEYS", keys.take()), at::ucfx_leaf("STRS", strs.take())});
}

// The header words differ, 11 and 12, so a swap would show in the gate's region. An empty point
// list leaves the header alone.
std::vector<std::uint8_t> outline(std::vector<std::array<float, 2>> points) {
  at::ByteWriter w;
  w.u32(11).u32(12);
  for (auto [x, z] : points) w.f32(x).f32(z);
  return at::build_ucfx({at::ucfx_leaf("data", w.take())});
}

// Unlike outline(), the header carries the number of points and each point has three coordinates.
// They are relative to the object that uses the path.
std::vector<std::uint8_t> path(std::vector<std::array<float, 3>> points) {
  at::ByteWriter w;
  w.u32(0).u32(static_cast<std::uint32_t>(points.size()));
  for (const auto& p : points) w.f32(p[0]).f32(p[1]).f32(p[2]);
  return at::build_ucfx({at::ucfx_leaf("data", w.take())});
}

// Compiles the source, then writes the parsed chunk with a 4-byte size_t, so the loader meets that
// layout whatever machine runs the test.
std::vector<std::uint8_t> script(std::string_view source) {
  auto parsed = assets::parse_lua_chunk(at::compile_lua(source, "=compiled"));
  EXPECT_TRUE(parsed);
  at::LuaLayout layout;
  layout.size_t_size = 4;
  return at::build_ucfx(
      {at::ucfx_node("SCRP", {at::ucfx_leaf("BINN", at::write_lua_chunk(*parsed, layout))})});
}

assets::WadArchive archive_of(const at::WadBuilder& wad) {
  return assets::open_wad_archive(assets::memory_wad_file(wad.build())).value();
}

// The order of the string entries matters: all three use key 0x1, and a loader that kept the first
// English table would give "old" instead of "Hello". The builder is returned unbuilt so that a
// test can add blocks of its own.
at::WadBuilder mission_archive() {
  const std::uint32_t english = hash_name("english");
  at::WadBuilder wad;
  wad.add_block(
      at::block_spec("data\\strings.block",
            {at::BlockEntry{english, kStringDbType, 0, strings(0x1, u"old")},
             at::BlockEntry{hash_name("french"), kStringDbType, 0, strings(0x1, u"vieux")},
             at::BlockEntry{english, kStringDbType, 0, strings(0x1, u"Hello")}}));
  wad.add_block(
      at::block_spec("data\\global.block", {at::BlockEntry{0x5000, kTypeDbType, 0, type_database()}}));
  wad.add_block(
      at::block_spec("data\\shapes.block",
            {at::BlockEntry{0x600, kLineRegionType, 0, outline({{0, 0}, {4, 0}, {4, 4}})},
             at::BlockEntry{0x601, kLineRegionType, 0, outline({})},  // too short: skipped
             at::BlockEntry{0x700, kPathType, 0, path({{1, 0, 0}, {0, 0, 2}})},
             at::BlockEntry{0x77, kScriptType, 0, script("Value = 42")}}));
  // The two layer blocks differ only after "Town", and both are expected under the one key "town",
  // without directory, tile suffix or capitals.
  wad.add_block(at::block_spec("data\\Layers\\Town_P1_Q2.block",
                      {at::BlockEntry{0x8000, kLayerType, 0, town_tile(true)}}));
  wad.add_block(at::block_spec("data\\Layers\\Town_P3_Q4.block",
                      {at::BlockEntry{0x8001, kLayerType, 0, town_tile(false)}}));
  // A directory that does not parse: the block is passed over.
  at::WadBlockSpec broken = at::block_spec("data\\broken.block", {});
  broken.entries.push_back(at::BlockEntry{1, kLayerType, 0, {1, 2, 3}});
  wad.add_block(std::move(broken));
  return wad;
}

// A reserve field at `offset` with its bit-field, followed by a field at `next` (none when 0).
at::ComponentSpec weapon_class(std::string name, std::uint16_t offset, std::uint8_t shift,
                               std::uint8_t width, std::uint16_t next = 0) {
  at::ComponentSpec c;
  c.name = std::move(name);
  // The following field is listed before the reserve field, so the room left for the reserve has
  // to be worked out from offsets, not from the order of the list.
  if (next != 0) c.fields.push_back({0, hash_name("iClipSize"), 0, next, 0, 0});
  c.fields.push_back({0, hash_name("MaxAmmoReserve"), 0, offset, shift, width});
  return c;
}

// Puts the given classes beside four named weapons and reads the database back. FRAG is stored in
// capitals and expected as "frag", so the result keys are lower case.
WeaponTemplateValues weapon_values(std::vector<at::ComponentSpec> classes) {
  at::ComponentDbSpec spec;
  auto names = component("Name", {});
  names.name_row(1, "Rifle").name_row(2, "FRAG").name_row(3, "Pistol").name_row(4, "Mine");
  spec.components.push_back(std::move(names));
  for (auto& c : classes) spec.components.push_back(std::move(c));
  const auto bytes = at::build_component_db(spec);
  auto db = assets::read_schema_records(bytes);
  EXPECT_TRUE(db);
  return read_weapon_template_values(*db);
}

using Reserves = std::unordered_map<std::string, std::uint32_t>;
using Names = std::unordered_set<std::string>;

TEST(WeaponTemplateValues, ReserveFieldsReadByTheirBitFieldUpToTheNextField) {
  // With shift 4 and width 8 the value is (0xA1B2C3D4 >> 4) & 0xFF = 0x3D. With the next field at
  // 2, only the two bytes before it count, and in little-endian order those are 0xC3D4. A next
  // field at 8 would leave 8 bytes, but the read stops at 4.
  struct Case {
    const char* what;
    std::uint16_t offset, next;
    std::uint8_t shift, width;
    std::uint32_t want;
  };
  // Every row stores the word 0xA1B2C3D4 at offset 0, then 0x11223344.
  for (const Case& c : {
           Case{"whole word", 0, 0, 0, 0, 0xA1B2C3D4u},
           Case{"width 8 at shift 4", 0, 0, 4, 8, 0x3Du},
           Case{"next field 2 bytes on", 0, 2, 0, 0, 0xC3D4u},
           Case{"next field 8 bytes on reads 4", 0, 8, 0, 0, 0xA1B2C3D4u},
           Case{"last field of the row", 4, 0, 0, 0, 0x11223344u},
           Case{"past the row", 6, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.what);
    auto base = weapon_class("WeaponProjectileBase", c.offset, c.shift, c.width, c.next);
    base.row(1, u32s({0xA1B2C3D4u, 0x11223344u}));
    const auto got = weapon_values({std::move(base)});
    // The row is 8 bytes long, so offset 4 just fits (4 + 4 = 8), while offset 6 would end at byte
    // 10. That weapon gets no entry at all, so its want of 0 is not compared.
    if (c.offset + 4 > 8) {
      EXPECT_TRUE(got.reserve_ammo.empty());
    } else {
      EXPECT_EQ(got.reserve_ammo, (Reserves{{"rifle", c.want}}));
    }
  }
}

TEST(WeaponTemplateValues, LaterRowsAndTheThrownClassReplaceEarlierOnes) {
  auto base = weapon_class("WeaponProjectileBase", 0, 0, 0);
  // Rifle has two rows in one class and ends with the later 120. Frag gets 7 here and 4 from the
  // thrown class, and the 4 stays.
  base.row(1, u32s({90})).row(1, u32s({120})).row(2, u32s({7})).row(9, u32s({5}));  // 9 has no name
  auto thrown = weapon_class("WeaponThrown", 0, 0, 0);
  thrown.row(2, u32s({4})).row(4, u32s({2}));
  const auto got = weapon_values({std::move(base), std::move(thrown)});
  EXPECT_EQ(got.reserve_ammo, (Reserves{{"rifle", 120}, {"frag", 4}, {"mine", 2}}));
  // A row in the thrown class is enough to be listed, so frag counts although it has a projectile
  // row too.
  EXPECT_EQ(got.thrown_weapons, (Names{"frag", "mine"}));
}

TEST(WeaponTemplateValues, MissingClassesAndFieldsGiveFewerEntries) {
  const auto none = weapon_values({});
  EXPECT_TRUE(none.reserve_ammo.empty());
  EXPECT_TRUE(none.thrown_weapons.empty());
  // A thrown class without the reserve field still names its weapons thrown.
  auto thrown = component("WeaponThrown", {hash_name("Damage")});
  thrown.row_u32(4, 3);
  const auto got = weapon_values({std::move(thrown)});
  EXPECT_TRUE(got.reserve_ammo.empty());
  EXPECT_EQ(got.thrown_weapons, (Names{"mine"}));
}

TEST(MissionObjects, OneWalkGathersLayersTemplatesStringsAndScripts) {
  auto archive = archive_of(mission_archive());
  auto got = load_mission_objects(archive);
  ASSERT_TRUE(got);
  const MissionObjects& m = *got;
  EXPECT_EQ(m.strings.texts.at(0x1), "Hello");  // the last English table wins
  // Only 0x600 counts: 0x601 has no points, and the path 0x700 is not included in this number.
  EXPECT_EQ(m.shape_count, 1u);
  ASSERT_EQ(m.scripts.scripts.size(), 1u);
  EXPECT_EQ(m.scripts.scripts[0].key, 0x77u);
  EXPECT_EQ(m.labels_by_template.at("jeep"),
            (std::vector<std::uint32_t>{7, 8}));  // smaller id of "JEEP"
  // The driver's seat fills a single name per template; the jeep's other seat goes to the
  // passengers list.
  EXPECT_EQ(m.drivers.at("jeep"), "Dan");
  EXPECT_EQ(m.passengers.at("jeep"), (std::vector<std::string>{"Gus"}));
  EXPECT_EQ(m.drivers.at("lone"), "Dan");
  // With only a driver seated, there is no passengers entry at all, not an empty list.
  EXPECT_FALSE(m.passengers.contains("lone"));
  EXPECT_FALSE(m.drivers.contains("ghost"));  // riders without names
  EXPECT_FALSE(m.passengers.contains("ghost"));
  EXPECT_EQ(m.reserve_ammo,
            (std::unordered_map<std::string, std::uint32_t>{{"ak", 120}, {"frag", 4}}));
  EXPECT_EQ(m.thrown_weapons, (std::unordered_set<std::string>{"frag"}));

  ASSERT_EQ(m.layers.size(), 1u);
  const auto& town = m.layers.at("town");  // both tiles fill one list
  ASSERT_EQ(town.size(), 4u);
  // The indexes below rely on the order Gate, Truck, Ghost, Tower, which is the order of the
  // tiles, their name rows and their ids alike.
  const MissionObject& gate = town[0];
  EXPECT_EQ(gate.name, "Gate");
  EXPECT_EQ(gate.position, (Point3{1, 2, 3}));
  EXPECT_NEAR(gate.yaw, 1.5707964f, 1e-6f);
  EXPECT_EQ(gate.script, 0xABCu);
  EXPECT_EQ(gate.faction, hash_name("Reds"));
  EXPECT_EQ(gate.labels,
            (std::vector<std::uint32_t>{3}));  // the reference's top bit hides its labels
  EXPECT_EQ(gate.riders, (std::vector<std::pair<std::string, std::string>>{
                             {"seat_driver", "Dan"}, {"seat_gunner", "Gus"}}));
  ASSERT_TRUE(gate.region);
  EXPECT_EQ(gate.region->header, (std::array<std::uint32_t, 2>{11, 12}));
  EXPECT_EQ(gate.region->points.size(), 3u);
  ASSERT_EQ(gate.path.size(), 2u);
  // (1, 0, 0) turned a quarter about y is (0, 0, -1), then moved by (1, 2, 3).
  EXPECT_NEAR(gate.path[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(gate.path[0][2], 2.0f, 1e-6f);
  // (0, 0, 2) turned the same way is (2, 0, 0), which the gate's position moves to (3, 2, 3).
  EXPECT_NEAR(gate.path[1][0], 3.0f, 1e-6f);
  EXPECT_NEAR(gate.path[1][2], 3.0f, 1e-6f);

  const MissionObject& truck = town[1];
  // The truck names 0x50 without the top bit and has no label rows of its own, so it takes the
  // template's.
  EXPECT_EQ(truck.labels, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(truck.riders,
            (std::vector<std::pair<std::string, std::string>>{{"seat_passenger", "Gus"}}));
  EXPECT_FALSE(truck.region);  // its shape did not read
  const MissionObject& ghost = town[2];
  EXPECT_EQ(ghost.position, (Point3{0, 0, 0}));
  EXPECT_TRUE(ghost.path.empty());  // a Path row without a transform
  EXPECT_TRUE(ghost.riders.empty());
  EXPECT_EQ(town[3].name, "Tower");
}

TEST(MissionObjects, EmptyArchivesAndUnreadableBlocks) {
  auto empty = archive_of(at::WadBuilder{});
  auto none = load_mission_objects(empty);
  // An archive without blocks is a valid, empty result, not an error.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->layers.empty());
  EXPECT_EQ(none->shape_count, 0u);
  EXPECT_TRUE(none->scripts.scripts.empty());

  at::WadBuilder wad = mission_archive();
  at::WadBlockSpec bad = at::block_spec("data\\bad.block", {});
  // A container of filler bytes cannot be unpacked, and that fails the whole load. The unparsable
  // directory already in mission_archive() costs only its own block.
  bad.container = std::vector<std::uint8_t>(64, 0xEE);
  wad.add_block(std::move(bad));
  auto archive = archive_of(wad);
  EXPECT_FALSE(load_mission_objects(archive));
}

TEST(MissionObjects, RotationsAndHeadings) {
  EXPECT_EQ(yaw_from_rotation({0, 0, 0, 1}), 0.0f);
  EXPECT_NEAR(yaw_from_rotation(kQuarterTurn), 1.5707964f, 1e-6f);
  const std::vector<Point3> points{{1, 0, 0}};
  // A zero-length or NaN quaternion gives no usable turn, so only the offset applies: (1, 0, 0) +
  // (1, 1, 1) = (2, 1, 1).
  for (const auto& q : std::vector<std::array<float, 4>>{{0, 0, 0, 0}, {std::nanf(""), 0, 0, 1}}) {
    EXPECT_EQ(rotate_points_by_quat(points, q, {1, 1, 1}), (std::vector<Point3>{{2, 1, 1}}));
  }
  // An unnormalised quarter turn is normalised first.
  const auto turned = rotate_points_by_quat(points, {0, 2, 0, 2}, {0, 0, 0});
  // (0, 2, 0, 2) has length 2.828; dividing by it gives 0.7071 twice, the same turn as
  // kQuarterTurn.
  EXPECT_NEAR(turned[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(turned[0][2], -1.0f, 1e-6f);
}

TEST(MissionObjects, TheScriptHostRunsWhatTheArchiveHolds) {
  auto archive = archive_of(mission_archive());
  auto got = load_mission_objects(archive);
  ASSERT_TRUE(got);
  // The contents move out of got here, so everything below reads scripts or the host instead.
  MissionScripts scripts = mission_scripts_of(std::move(*got));
  ASSERT_EQ(scripts.layers.at("town").size(), 4u);
  EXPECT_EQ(scripts.layers.at("town")[0].guid, 0x300u);
  ASSERT_TRUE(scripts.layers.at("town")[0].region);
  // Region corners stay as stored, although the gate stands at (1, 2, 3) and is turned. Path
  // points, by contrast, are already placed in the world.
  EXPECT_EQ(scripts.layers.at("town")[0].region->at(1), (std::pair<float, float>{4, 0}));
  auto host = setup_host(std::move(scripts), "Rosalyn", {0, 0, 0});
  ASSERT_TRUE(host);
  // The script with key 0x77 is reached under eight hex digits, and the global it sets is a field
  // of that entry.
  EXPECT_EQ(testing::lua_number((*host)->L(), "return Scripts['00000077'].Value"), 42);
  // The templates' tables reach the host: labels, riders, guns and their reserves.
  const HostContext& c = *(*host)->context;
  EXPECT_EQ(c.mission.labels_by_name.at("jeep"), (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(c.drivers.at("jeep"), "Dan");
  EXPECT_EQ(c.crews.at("jeep"), (std::vector<std::string>{"Gus"}));
  EXPECT_EQ(c.reserve_max, (std::map<std::string, std::uint32_t>{{"ak", 120}, {"frag", 4}}));
  EXPECT_EQ(c.gun_names, (std::set<std::string>{"ak"}));  // the thrown frag is no gun
  // 11 comes from the Label row of 0x53, the AK. The frag has no label row and no entry here.
  EXPECT_EQ(c.weapon_classes, (std::map<std::string, std::vector<std::uint32_t>>{{"ak", {11}}}));
}

}  // namespace
}  // namespace kq::game
