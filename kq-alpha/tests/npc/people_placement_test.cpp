/*
 * Drives the placement of people from walker records, one call per tick, and checks who stands in
 * the world afterwards. A record passes the layer check, the caps and the choice of a template
 * before it becomes a person, and its id then counts as in play so that it isn't placed twice.
 * Where a story template is lacking, the request is left in the shared state and the record waits
 * until a later call finds the template or finds it marked as missing. The log is part of what is
 * checked, mostly to prove that a notice comes once and not every tick.
 */
#include "kq-alpha/npc/people_placement.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::npc {
namespace {

using player::testing::world_with_ground;

constexpr float kDt = 1.0f / 60.0f;

// The name and the template name both start as "vz soldier"; tests change one or the other to show
// which of them decides. Layer key 7 is what the layer test later leaves out of the loaded set.
engine::Walker record(std::uint32_t id, float x, std::string name = "vz soldier") {
  engine::Walker w;
  w.entity = id;
  w.layer_key = 7;
  w.name = std::move(name);
  w.template_name = "vz soldier";
  w.position = {x, 0, 0};
  return w;
}

struct Placement : ::testing::Test {
  engine::PhysicsWorld world = world_with_ground(0);
  PeopleState people;
  Xorshift64 rng = *Xorshift64::from_state(kPeopleSeed);
  ScopedLogCapture log;
  // This template has index 0 in every test, so one that a test adds gets index 1; the checks on
  // template_index rely on it.
  void SetUp() override { people.templates.push_back(testing::kind("vz_hum_soldier")); }
  // She stands at the origin by default, so a record's x is also its distance from her.
  void place(std::span<const engine::Walker> placed, Vec3 her = Vec3(0)) {
    place_people(people, world, placed, her, rng, kDt);
  }
};

TEST_F(Placement, FortyEightLayerPeopleAtMostButTheScriptsSentStillCome) {
  std::vector<engine::Walker> placed;
  // Ids run from 1 to 50 at x = 0 to 49. Id 50 is the farthest and comes only because of its
  // route; the other 47 places go to ids 1 to 47, which leaves 48 out.
  for (std::uint32_t i = 0; i < 50; ++i) placed.push_back(record(i + 1, static_cast<float>(i)));
  people.script_paths[50] = {Vec3(5, 0, 5)};
  place(placed);
  EXPECT_EQ(people.people.size(), 48u);  // the one the scripts sent and the nearest 47
  EXPECT_TRUE(people.in_play.contains(50));
  EXPECT_FALSE(people.in_play.contains(48));
  EXPECT_EQ(log.lines().front(),
            "people: 00000032 comes in at [49.0, 0.0, 0.0] to run the route the scripts gave");
  place(placed);
  EXPECT_EQ(people.people.size(), 48u);
  // Id 49 was left out as too far. With a route it comes on top of the full 48, and nobody has to
  // leave for it. The log writes ids in hex, so 49 is 00000031.
  people.script_paths[49] = {Vec3(5, 0, 5)};
  place(placed);
  EXPECT_EQ(people.people.size(), 49u);
  const auto lines = log.lines();
  EXPECT_TRUE(
      std::find(lines.begin(), lines.end(),
                "people: 00000031 comes though 48 soldiers are about: the scripts sent them") !=
      lines.end());
}

TEST_F(Placement, SpawnerPeopleAreCappedAtTwentyFour) {
  // Raised above the 30 records so that this cap can't be what stops them; the 24 comes from the
  // separate cap on ids in the 0xF1000000 range.
  people.placed_cap = 40;
  std::vector<engine::Walker> placed;
  for (std::uint32_t i = 0; i < 30; ++i)
    placed.push_back(record(0xF1000000 + i, static_cast<float>(i)));
  place(placed);
  EXPECT_EQ(people.people.size(), 24u);
}

TEST_F(Placement, ADeadPersonNearHerIsNotReplacedUntilSheWalksAway) {
  std::vector<engine::Walker> placed{record(5, 0)};
  placed[0].seconds_per_cycle = 1.0f;
  place(placed);
  ASSERT_EQ(people.people.size(), 1u);
  people.people[0].alive = 0;
  // 120 ticks are two seconds, twice the record's one-second cycle, so it is her nearness and not
  // the cycle that holds the replacement back.
  for (int i = 0; i < 120; ++i) place(placed);
  EXPECT_EQ(people.people.size(), 1u);
  EXPECT_EQ(people.people[0].object_id, 5u);
  place(placed, Vec3(25, 0, 0));  // farther than 20 m: the record comes again, the body stays
  ASSERT_EQ(people.people.size(), 2u);
  // The body gives up its id, which the newcomer takes over, so no two people share one.
  EXPECT_FALSE(people.people[0].object_id);
  EXPECT_EQ(people.people[1].object_id, 5u);
  // The anonymous body leaves with her beyond 500 m.
  place({}, Vec3(600, 0, 0));
  EXPECT_TRUE(people.people.empty());
}

TEST_F(Placement, AnUnloadedLayerDropsItsPeopleAndIsReportedOnce) {
  std::vector<engine::Walker> placed{record(5, 0), record(6, 1)};
  place(placed);
  ASSERT_EQ(people.people.size(), 2u);
  // Layer 7 is absent from the set, so both of its people go in one call. Their ids must leave
  // in_play too, not just the list of people.
  people.loaded_layers = std::set<std::uint32_t>{9};
  place(placed);
  place(placed);
  EXPECT_TRUE(people.people.empty());
  EXPECT_TRUE(people.in_play.empty());
  EXPECT_EQ(
      log.lines().back(),
      "people: static layer 00000007 isn't loaded: vz soldier and its other people don't stand");
  const auto lines = log.lines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.starts_with("people: static layer"); }),
      1);
}

TEST_F(Placement, AStoryPlacementWaitsForItsTemplateAndIsAskedForOnce) {
  std::vector<engine::Walker> placed{record(5, 0, "Mateo")};
  placed[0].template_name = "civ_male";
  placed[0].model_flag = 1;
  placed[0].model_key = 0x77;
  placed[0].ai = engine::AiTemplate{};
  place(placed);
  // The second call with the template still lacking must not add a second request.
  place(placed);
  EXPECT_TRUE(people.people.empty());
  EXPECT_EQ(people.story_requests, (std::vector<StoryKey>{{0x77, "Mateo"}}));
  people.templates.push_back(testing::kind("Mateo", true));
  place(placed);
  ASSERT_EQ(people.people.size(), 1u);
  EXPECT_EQ(people.people[0].story, 1);
  EXPECT_EQ(log.lines().back(),
            "people: Mateo (template Mateo, as Mateo) stands in its template's own "
            "model 00000000, a story character: stays where put, gun none of its own (the AK47 "
            "stands in)");
}

TEST_F(Placement, ASpawnerDrawsAUnitByWeightAndTakesNeitherItsGunNorTheStoryFlag) {
  engine::Walker spawner = record(0xF1000001, 0);
  // Only the middle unit has a weight above 0, so the draw is certain whatever the random numbers
  // are. The other two can't be drawn, yet their templates are asked for as well.
  spawner.population = {{"Ana", 0x21, 0.0f}, {"Mateo", 0x22, 1.0f}, {"vz grunt", 0x23, 0.0f}};
  spawner.weapon_template = engine::WeaponTemplate{};
  spawner.weapon_template->name = "M4";
  const std::vector<engine::Walker> placed{spawner};
  // Every unit's story template is asked for; the drawn one waits for its own.
  place(placed);
  EXPECT_TRUE(people.people.empty());
  EXPECT_EQ(people.story_requests,
            (std::vector<StoryKey>{{0x21, "Ana"}, {0x22, "Mateo"}, {0x23, "vz grunt"}}));
  people.templates.push_back(testing::kind("Mateo", true));
  place(placed);
  ASSERT_EQ(people.people.size(), 1u);
  const PersonState& p = people.people[0];
  // Index 1 is the template added just above. It is marked as a story template, but that mark
  // doesn't pass to a drawn unit.
  EXPECT_EQ(p.template_index, 1u);
  EXPECT_EQ(p.story, 0);  // a drawn unit is never a story character
  EXPECT_EQ(p.hostile, 0);
  EXPECT_FALSE(p.faction);
  EXPECT_FALSE(p.gun);  // the spawner's gun is not the unit's
}

TEST_F(Placement, ADrawnUnitWithoutItsStoryTemplateComesAsTheSoldierOfItsName) {
  engine::Walker spawner = record(0xF1000002, 0);
  spawner.population = {{"vz grunt", 0x23, 1.0f}};
  // Marks the template as not to be had, so the unit neither waits nor asks again and falls back
  // to the soldier that the "vz " in its name stands for.
  people.story_missing.insert({0x23, "vz grunt"});
  place(std::vector<engine::Walker>{spawner});
  ASSERT_EQ(people.people.size(), 1u);
  EXPECT_EQ(people.people[0].template_index, 0u);  // vz_hum_soldier
  EXPECT_EQ(people.people[0].faction, FactionCode("Vza"));
  EXPECT_EQ(people.people[0].hostile, 1);
  EXPECT_TRUE(people.story_requests.empty());
  // A unit whose name names no soldier stays away.
  engine::Walker other = record(0xF1000003, 3);
  other.population = {{"Ana", 0x21, 1.0f}};
  people.story_missing.insert({0x21, "Ana"});
  // The first spawner is given again, so the count of one shows both that it isn't placed twice
  // and that the second adds nobody.
  place(std::vector<engine::Walker>{spawner, other});
  EXPECT_EQ(people.people.size(), 1u);
}

TEST_F(Placement, APersonFightsWithItsRecordsOwnWeaponAndAimsAsItsAiBlockSays) {
  WeaponUse template_use;
  template_use.rate = 100;
  // The fallback for a record without a weapon of its own: the second person must end up with
  // exactly this, the first with none of it.
  people.templates[0].weapon_use = template_use;
  engine::Walker armed = record(1, 1);
  armed.weapon_record = engine::WeaponRecord{};
  armed.weapon_record->weapon.entity = 0x55;
  armed.weapon_record->weapon.damage = 6;
  armed.weapon_record->weapon.bullets_per_shot = 3;
  armed.weapon_record->weapon.rate_of_fire = 450;
  armed.weapon_record->weapon.damage_key = 0;  // present but naming nothing: a bullet
  armed.ai = engine::AiTemplate{};
  armed.ai->accuracy = 0.9f;
  engine::Walker plain = record(2, 2);
  plain.ai = engine::AiTemplate{};
  plain.ai->accuracy = 1.7f;
  // The records are in order of distance as well as of id, so the indexes below hold for either
  // order.
  const std::vector<engine::Walker> placed{armed, plain, record(3, 3)};
  place(placed);
  ASSERT_EQ(people.people.size(), 3u);
  const PersonState& a = people.people[0];
  ASSERT_TRUE(a.weapon_use);
  EXPECT_EQ(a.weapon_use->weapon, 0x55u);
  EXPECT_EQ(a.weapon_use->damage, 6.0f);
  EXPECT_EQ(a.weapon_use->pellets, 3u);
  EXPECT_EQ(a.weapon_use->rate, 450.0f);
  EXPECT_FALSE(a.weapon_use->damage_class);
  EXPECT_FLOAT_EQ(a.accuracy, 0.9f);
  EXPECT_EQ(people.people[1].weapon_use, template_use);
  EXPECT_EQ(people.people[1].accuracy, 1.0f);  // kept within 0 to 1
  EXPECT_EQ(people.people[2].accuracy, 0.5f);  // no AI block
}

TEST(ModelExtras, NamedPlacementsInAModelOfTheirOwn) {
  engine::Walker w = record(5, 0, "Old Fisherman");
  w.template_name = "civ_male";
  w.model_flag = 1;
  EXPECT_TRUE(is_model_extra(w, false));
  EXPECT_FALSE(is_model_extra(w, true));
  w.name = "Fisherman";
  EXPECT_FALSE(is_model_extra(w, false));  // no blank
  w.name = "vz Fisherman";
  // Refused even without an AI block, unlike the "pirate" name below, which is refused only once
  // the record has one.
  EXPECT_FALSE(is_model_extra(w, false));
  w.name = "pirate Fisherman";
  EXPECT_TRUE(is_model_extra(w, false));  // without an AI block no faction test
  w.ai = engine::AiTemplate{};
  EXPECT_FALSE(is_model_extra(w, false));
}

}  // namespace
}  // namespace kq::alpha::npc
