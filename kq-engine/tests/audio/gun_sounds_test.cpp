/*
 * Checks how rows of a typed table become the maps of gun sounds and how those maps answer a shot,
 * a loop, a named event or a reload. The helpers write rows to table bytes and read them back
 * through the table reader, so each built set has passed through the real parser. Row order
 * matters when building, so the cases list the same kinds of rows in different orders. Lookups
 * then choose by sound set, by whether the shooter is an NPC, and by a shot number. The loading
 * test repeats the path from an archive and fixes the error texts.
 */
#include "kq-engine/audio/gun_sounds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-engine/tests/audio/bank_fixtures.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;
namespace kt = kq::assets::testing;

// The wildcard's meaning depends on its column: as a parameter it marks a pair's default, as a
// sound set it goes with reload rows, and as a sound id it means that the row is ignored.
constexpr std::uint32_t kAny = kq::assets::kWildcardHash;
constexpr std::uint32_t kRifle = 0x5E7;

// The order of the fields is the order of the table's columns, which lets the tests write rows as
// plain braces.
struct Row {
  std::uint32_t set, event, param, id;
};

// The values are pushed in the order of the columns above them, so a change to one list needs the
// same change in the other.
kt::TableBuilder sounds_table(const std::vector<Row>& rows) {
  kt::TableBuilder b;
  b.columns = {{"SoundSet", 1}, {"EventHandle", 1}, {"Param", 1}, {"SoundID", 1}};
  for (const Row& r : rows) b.rows.push_back({r.set, r.event, r.param, r.id});
  return b;
}

// EXPECT is used because the fatal ASSERT macros can't appear in a function that returns a value.
GunSounds build(const std::vector<Row>& rows) {
  auto table = kq::assets::read_typed_table(sounds_table(rows).build());
  EXPECT_TRUE(table.has_value());
  auto g = build_gun_sounds(*table);
  EXPECT_TRUE(g.has_value());
  return g.value_or(GunSounds{});
}

const std::uint32_t kFire = hash_name("weapon_fire");
const std::uint32_t kFireNpc = hash_name("weapon_fire_npc");
// The numbering of variants starts at 1, not 0.
std::uint32_t variant(int n) { return hash_name("variant_" + std::to_string(n)); }

// A default row wins wherever it stands, and the first default stays. Without one, the first
// usable row gives the sound. Variants are gathered by number, not by row order, from 1 up to the
// first gap: 1, 2, 4 gives two entries. A list that lacks variant 1 is empty, number 17 no longer
// counts as a variant, and a default removes the list, even when it comes after the variants.
TEST(GunSoundsBuild, RowOrderRules) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::optional<std::uint32_t> fire;
    std::vector<std::uint32_t> variants;
  } cases[] = {
      {"default first", {{kRifle, kFire, kAny, 10}, {kRifle, kFire, 0x77, 11}}, 10, {}},
      {"default after another row", {{kRifle, kFire, 0x77, 11}, {kRifle, kFire, kAny, 10}}, 10, {}},
      {"second default ignored", {{kRifle, kFire, kAny, 10}, {kRifle, kFire, kAny, 12}}, 10, {}},
      {"first plain row", {{kRifle, kFire, 0x77, 11}, {kRifle, kFire, 0x78, 12}}, 11, {}},
      {"variants stop at a gap",
       {{kRifle, kFire, variant(1), 20},
        {kRifle, kFire, variant(2), 21},
        {kRifle, kFire, variant(4), 23}},
       20,
       {20, 21}},
      {"variants in any order",
       {{kRifle, kFire, variant(2), 21}, {kRifle, kFire, variant(1), 20}},
       21,
       {20, 21}},
      {"first row of a variant wins",
       {{kRifle, kFire, variant(1), 20}, {kRifle, kFire, variant(1), 29}},
       20,
       {20}},
      {"no variant 1, no list", {{kRifle, kFire, variant(2), 21}}, 21, {}},
      {"variant 17 is a plain row", {{kRifle, kFire, hash_name("variant_17"), 30}}, 30, {}},
      {"a default drops the list",
       {{kRifle, kFire, variant(1), 20}, {kRifle, kFire, kAny, 10}},
       10,
       {}},
      {"sound id * and 0 ignored",
       {{kRifle, kFire, kAny, kAny}, {kRifle, kFire, kAny, 0}},
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    const GunSounds g = build(c.rows);
    auto fire = g.fire.find({kRifle, kFire});
    // A pair missing from the map is turned into an empty optional, so "no sound" can be compared
    // like any other result. The variant list below does the same with an empty vector.
    EXPECT_EQ(fire == g.fire.end() ? std::nullopt : std::optional(fire->second), c.fire) << c.what;
    auto list = g.variants.find({kRifle, kFire});
    EXPECT_EQ(list == g.variants.end() ? std::vector<std::uint32_t>{} : list->second, c.variants)
        << c.what;
  }
}

// Reload sounds are keyed by the parameter alone. Of the five rows only the first survives: the
// second repeats its parameter, the third has a wildcard parameter, the fourth is another event,
// and the fifth has no usable sound id.
TEST(GunSoundsBuild, ReloadRows) {
  const std::uint32_t reload = hash_name("reload");
  const GunSounds g = build({{kAny, reload, 0x100, 1},
                             {kAny, reload, 0x100, 2},
                             {kAny, reload, kAny, 3},
                             {kAny, kFire, 0x200, 4},
                             {kAny, reload, 0x300, kAny}});
  EXPECT_EQ(g.reload, (std::map<std::uint32_t, std::uint32_t>{{0x100, 1}}));
  EXPECT_TRUE(g.fire.empty());
  EXPECT_EQ(reload_sound(g, 0x100), 1u);
  EXPECT_FALSE(reload_sound(g, 0x300).has_value());
}

// The third argument tells whether an NPC fires, and the shot number goes round the variants: with
// two of them, 5 mod 2 = 1 gives sound 21 and 4 mod 2 = 0 gives sound 20. The player's pair has a
// default, so its variant row with sound 30 is never heard.
TEST(GunSoundsLookup, ShotsByShooter) {
  const GunSounds g = build({{kRifle, kFireNpc, variant(1), 20},
                             {kRifle, kFireNpc, variant(2), 21},
                             {kRifle, kFire, kAny, 10},
                             {kRifle, kFire, variant(1), 30},
                             {7, kFire, 0x1, 40}});
  EXPECT_EQ(gun_fire_sound(g, kRifle, true, 5), 21u);
  EXPECT_EQ(gun_fire_sound(g, kRifle, true, 4), 20u);
  // A pair with a default uses it for every shooter.
  EXPECT_EQ(gun_fire_sound(g, kRifle, false, 3), 10u);
  EXPECT_EQ(gun_fire_sound(g, 7, true, 0), 40u);  // falls back to the player's sound
  EXPECT_FALSE(gun_fire_sound(g, 8, false, 0).has_value());
  // An event is found by name without regard to case, and an event with no row gives no sound.
  EXPECT_EQ(gun_event_sound(g, 7, "WEAPON_FIRE"), 40u);
  EXPECT_FALSE(gun_event_sound(g, 7, "weapon_loop").has_value());
}

// A loop plays only for a shooter who has no shot sound. NPCs fall back to the player's sounds for
// loops and for shots alike, so a player's shot silences the loop for both.
TEST(GunSoundsLookup, LoopsOnlyWithoutShots) {
  const std::uint32_t loop = hash_name("weapon_loop");
  const std::uint32_t loop_npc = hash_name("weapon_loop_npc");
  const GunSounds loops =
      build({{kRifle, loop, kAny, 50}, {kRifle, loop_npc, kAny, 51}, {9, loop, kAny, 52}});
  EXPECT_EQ(gun_loop_sound(loops, kRifle, false), 50u);
  EXPECT_EQ(gun_loop_sound(loops, kRifle, true), 51u);
  EXPECT_EQ(gun_loop_sound(loops, 9, true), 52u);
  const GunSounds shots = build({{kRifle, loop, kAny, 50}, {kRifle, kFire, kAny, 10}});
  EXPECT_FALSE(gun_loop_sound(shots, kRifle, false).has_value());
  EXPECT_FALSE(gun_loop_sound(shots, kRifle, true).has_value());
  // An NPC shot alone blocks only the NPC's loop; the player has no shot here and keeps sound 50.
  const GunSounds npc_shot = build({{kRifle, loop, kAny, 50}, {kRifle, kFireNpc, kAny, 11}});
  EXPECT_EQ(gun_loop_sound(npc_shot, kRifle, false), 50u);
  EXPECT_FALSE(gun_loop_sound(npc_shot, kRifle, true).has_value());
  // The grapple's fire event counts as a shot too, although its name differs from weapon_fire.
  const GunSounds grapple =
      build({{kRifle, loop, kAny, 50}, {kRifle, hash_name("grapple_fire"), kAny, 12}});
  EXPECT_FALSE(gun_loop_sound(grapple, kRifle, false).has_value());
}

// The ids come out sorted and without repeats, from weapon events and reloads together. Sound 30
// is used by two sets but listed once, and the footstep's 99 is left out because that event does
// not belong to a weapon.
TEST(GunSoundsLookup, IdsOfWeaponEventsAndReloads) {
  const GunSounds g = build({{kRifle, kFire, kAny, 30},
                             {kRifle, hash_name("equip_pickup"), kAny, 5},
                             {kRifle, hash_name("footstep"), kAny, 99},
                             {2, kFire, kAny, 30},
                             {kAny, hash_name("reload"), 0x1, 7}});
  EXPECT_EQ(gun_sound_ids(g), (std::vector<std::uint32_t>{5, 7, 30}));
}

// Both ends of the range are included, and the step adds to the map it is given. A range that runs
// backwards, 5 to 4, adds nothing and keeps the entries already there.
TEST(GunSoundsBuild, Steps) {
  std::map<std::uint32_t, std::uint32_t> names;
  gun_sound_name_step(1, 3, names);
  EXPECT_EQ(names, (std::map<std::uint32_t, std::uint32_t>{
                       {variant(1), 1}, {variant(2), 2}, {variant(3), 3}}));
  gun_sound_name_step(5, 4, names);
  EXPECT_EQ(names.size(), 3u);
}

// One success is followed by three failures, each with an archive directory of its own so that no
// install sees the files of another.
TEST(GunSoundsLoad, FromTheArchive) {
  kq::engine::testing::TempDir dir;
  kt::WadBuilder wad;
  wad.add_asset("Sounds", "typedtable", sounds_table({{kRifle, kFire, kAny, 10}}).build());
  auto loaded = load_gun_sounds(kq::engine::testing::write_install(dir, wad));
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(gun_fire_sound(*loaded, kRifle, false, 0), 10u);

  kq::engine::testing::TempDir lacking;
  kt::WadBuilder wad2;
  kt::TableBuilder b = sounds_table({});
  // Index 3 is the SoundID column. With it renamed the table still parses, so the error must come
  // from the search for columns.
  b.columns[3].name = "Sound";
  wad2.add_asset("Sounds", "typedtable", b.build());
  auto missing_column = load_gun_sounds(kq::engine::testing::write_install(lacking, wad2));
  ASSERT_FALSE(missing_column.has_value());
  EXPECT_EQ(missing_column.error(), "the Sounds table lacks a column");

  kq::engine::testing::TempDir empty;
  kt::WadBuilder wad3;
  // The table is good but stored under another name, so it is the lookup by name hash that has to
  // fail.
  wad3.add_asset("Other", "typedtable", sounds_table({}).build());
  auto no_asset = load_gun_sounds(kq::engine::testing::write_install(empty, wad3));
  ASSERT_FALSE(no_asset.has_value());
  EXPECT_EQ(no_asset.error(), kq::format("no asset with hash {:08x}", hash_name("Sounds")));

  kq::engine::testing::TempDir none;
  EXPECT_FALSE(load_gun_sounds(kq::engine::testing::empty_install(none)).has_value());
}

}  // namespace

namespace kq::engine {
namespace {

// The step gives the raw order: the single sounds of the listed events, then their variants, then
// the extras, with repeats kept, so 30 appears twice. The footstep is in both maps but not in
// events, so 99 and 98 are dropped. gun_sound_ids makes the same rows sorted and unique.
TEST(GunSoundRowStep, ListedEventsThenVariantsThenExtras) {
  using kq::assets::hash_name;
  const auto fire = hash_name("weapon_fire"), step = hash_name("footstep");
  const std::map<SoundSetEvent, std::uint32_t> singles = {{{1, fire}, 30}, {{1, step}, 99}, {{2, fire}, 30}};
  const std::map<SoundSetEvent, std::vector<std::uint32_t>> variants = {{{1, fire}, {41, 42}}, {{1, step}, {98}}};
  const std::map<kq::assets::NameHash, std::uint32_t> extras = {{0x1, 7}};
  const std::vector<kq::assets::NameHash> events = {fire};
  EXPECT_EQ(gun_sound_row_step(singles, variants, extras, events),
            (std::vector<std::uint32_t>{30, 30, 41, 42, 7}));
  GunSounds g;
  g.fire = singles;
  g.variants = variants;
  g.reload = extras;
  EXPECT_EQ(gun_sound_ids(g), (std::vector<std::uint32_t>{7, 30, 41, 42}));
}

}  // namespace
}  // namespace kq::engine
