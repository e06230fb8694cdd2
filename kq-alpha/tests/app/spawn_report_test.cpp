/*
 * Checks the text report on the spawners nearest to a point, and the rule that decides whether a
 * spawner counts as named for a soldier. Small builders make spawners and person kinds with shared
 * defaults, and each test changes just the fields it is about. The naming rule is tested alone
 * first; the report then applies it twice, in the count on its first line and in the ending of a
 * spawner's own line. Whole lines are compared, so a change of wording, rounding or order shows up
 * here.
 */
#include "kq-alpha/app/spawn_report.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::alpha {
namespace {

// The layer key, the 30 s cycle and the single population entry are defaults that reappear in the
// expected lines as "layer 00000abc", "every 30 s" and "template vz_hum_soldier".
engine::Spawner spawner(std::uint32_t id, std::string name, engine::Vec3f at) {
  engine::Spawner s;
  s.entity = id;
  s.name = std::move(name);
  s.position = at;
  s.layer_key = 0xabc;
  s.seconds_per_cycle = 30;
  s.population = {{"vz_hum_soldier", 1.0f}};
  return s;
}

npc::PersonTemplate kind(std::string name, bool story = false) {
  npc::PersonTemplate k;
  k.name = std::move(name);
  k.story = story;
  return k;
}

// The match needs a soldier's unit name and a loaded, non-story kind with exactly that unit's key.
// The elite gunner therefore isn't satisfied by the plain soldier kind, and upper case in the
// kind's name breaks the match.
TEST(SpawnReport, ASpawnerIsNamedForASoldierOnlyWithItsKindLoaded) {
  const struct {
    const char* what;
    std::string unit;
    std::vector<npc::PersonTemplate> kinds;
    bool named;
  } cases[] = {
      {"a soldier's unit with its kind", "VZ Rifleman", {kind("vz_hum_soldier")}, true},
      {"an elite unit's own kind", "vz heavy gunner", {kind("vz_hum_soldierelite")}, true},
      {"the kind of another soldier", "vz heavy gunner", {kind("vz_hum_soldier")}, false},
      {"no kind loaded", "VZ Rifleman", {}, false},
      {"the name compared with its case", "VZ Rifleman", {kind("VZ_HUM_SOLDIER")}, false},
      {"a story kind of that name", "VZ Rifleman", {kind("vz_hum_soldier", true)}, false},
      {"a vehicle's unit", "VZ Truck", {kind("vz_hum_soldier")}, false},
      {"no unit at all", "", {kind("vz_hum_soldier")}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spawner_named_for_soldier(spawner(1, c.unit, {}), c.kinds), c.named) << c.what;
  }
}

TEST(SpawnReport, TheNearestComeFirstWithTheirLines) {
  engine::Spawner far = spawner(0x10, "VZ Rifleman", {300, 50, 400});  // 500 m across
  // Distance is taken over x and z only: 3 and 4 give 5 m, although the spawner lies 900 m down.
  engine::Spawner near = spawner(0x20, "market", {3, -900, 4});         // 5 m: height is not distance
  // With two entries of equal weight, the report's template is the first one, vz_civ_woman.
  near.population = {{"vz_civ_woman", 0.5f}, {"vz_civ_man", 0.5f}};
  near.haste = 1.5f;
  near.route = {{0, 0, 0}, {1, 0, 0}};
  engine::Spawner fixed = spawner(0x30, "VZ Rifleman", {0, 0, 50});
  // A static spawner is listed as "static" with its layer key in place of its unit name, yet the
  // unit name still makes it count as named for a soldier.
  fixed.is_static = true;
  fixed.layer_key = 0x1234;
  engine::Spawner lost = spawner(0x40, "nowhere", {std::nanf(""), 0, 0});
  // The input is deliberately out of distance order, so the expected order can only come from the
  // report's sorting.
  const std::vector<engine::Spawner> spawners = {far, lost, near, fixed};
  const std::vector<npc::PersonTemplate> kinds = {kind("vz_hum_soldier")};

  // The first line counts all four spawners however many are asked for. Asking for 9 lists the 4
  // there are, and "nearest" gives the number listed, not the number asked.
  const struct {
    std::uint32_t asked;
    std::vector<std::string> lines;
  } cases[] = {
      {1,
       {"spawns: 4 (2 named for a soldier); nearest: 1",
        "  spawn 00000020 market 5 m at [3, -900, 4], template vz_civ_woman, layer 00000abc (dynamic), 2 "
        "route points, every 30 s, haste 1.5"}},
      {9,
       {"spawns: 4 (2 named for a soldier); nearest: 4",
        "  spawn 00000020 market 5 m at [3, -900, 4], template vz_civ_woman, layer 00000abc (dynamic), 2 "
        "route points, every 30 s, haste 1.5",
        "  spawn 00000030 static 00001234 50 m at [0, 0, 50], template vz_hum_soldier, layer 00001234 "
        "(static), 0 route points, every 30 s, named for the soldier vz_hum_soldier",
        "  spawn 00000010 VZ Rifleman 500 m at [300, 50, 400], template vz_hum_soldier, layer 00000abc "
        "(dynamic), 0 route points, every 30 s, named for the soldier vz_hum_soldier",
        // A place off the numbers has no distance to sort by: it comes last.
        "  spawn 00000040 nowhere NaN m at [NaN, 0, 0], template vz_hum_soldier, layer 00000abc (dynamic), 0 "
        "route points, every 30 s"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spawn_report(spawners, kinds, {0, 0, 0}, c.asked), c.lines) << c.asked;
  }
  EXPECT_EQ(spawn_report({}, kinds, {0, 0, 0}, 3),
            (std::vector<std::string>{"spawns: 0 (0 named for a soldier); nearest: 0"}));
}

}  // namespace
}  // namespace kq::alpha
