#include "kq-alpha/npc/people_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/npc/people_orders.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/anim/anim_player.hpp"

namespace kq::alpha::npc {
namespace {

using testing::body_with;
using testing::kind;

constexpr std::uint32_t kDie = 0x479C4A51;

PeopleState soldiers() {
  PeopleState s;
  PersonBody b = body_with({{0x178A5642}, {kDie}}, {0x10, 0xD34F7713, 0xF450ED0D, 0xEB6F1B2D});
  b.moves[0] = 0;
  s.templates.push_back(kind("vz_hum_soldier", false, b));
  return s;
}

PersonState soldier(PeopleState& s, std::uint32_t id) {
  PersonState p = make_person(s, 0, std::vector<std::uint8_t>{1}, "vz soldier");
  p.object_id = id;
  return p;
}

TEST(PeopleTable, AMadePersonLoopsItsIdleAndFindsItsHands) {
  PeopleState s = soldiers();
  const PersonState p = soldier(s, 5);
  ASSERT_TRUE(p.body.figure.player.current);
  EXPECT_EQ(p.body.figure.player.current->clip, 0u);
  EXPECT_FALSE(p.body.figure.player.current->once);
  EXPECT_EQ(p.hand_bone, 1u);
  EXPECT_EQ(p.grip_bone, 2u);
  EXPECT_EQ(p.anims.die, 1u);
  EXPECT_EQ(p.model_parts, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(p.body.figure.clips, s.templates[0].body.figure.clips);  // shared, not copied

  // Without the left hand there is no hand bone.
  s.templates[0].body = body_with({}, {0xD34F7713});
  EXPECT_FALSE(make_person(s, 0, std::nullopt, "x").hand_bone);
}

TEST(PeopleTable, TheSeedIsFnvOverTheSpawnBytes) {
  // Twelve zero bytes.
  std::uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < 12; ++i) h *= 0x01000193u;
  EXPECT_EQ(person_seed(0, 0, 0), h);
  EXPECT_NE(person_seed(1, 0, 0), person_seed(0, 1, 0));
}

TEST(PeopleTable, KillingTwiceLeavesADeadPersonWithAPushAndOneDeathClip) {
  PeopleState s = soldiers();
  engine::PhysicsWorld world = engine::new_physics_world();
  s.people.push_back(soldier(s, 5));
  s.people[0].hostile = 1;
  remove_people(s, world, 5, false);
  PersonState& p = s.people[0];
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(p.just_died, 1);
  EXPECT_EQ(p.fighting, 0);
  EXPECT_TRUE(std::isinf(p.health));
  EXPECT_EQ(p.push, Vec3(0, 0, 0));
  ASSERT_TRUE(p.body.figure.player.current);
  EXPECT_EQ(p.body.figure.player.current->clip, 1u);
  EXPECT_TRUE(p.body.figure.player.current->once);
  p.body.figure.player.current->time = 0.5f;
  p.push.reset();
  remove_people(s, world, 5, false);
  EXPECT_EQ(p.push, Vec3(0, 0, 0));
  EXPECT_EQ(p.body.figure.player.current->time, 0.5f);  // no second death clip
  EXPECT_TRUE(s.killed.contains(5));
}

TEST(PeopleTable, RemovalTakesEveryRecordOfTheIdAndKillsTheIdAllTheSame) {
  PeopleState s = soldiers();
  engine::PhysicsWorld world = engine::new_physics_world();
  s.people.push_back(soldier(s, 5));
  s.people.push_back(soldier(s, 6));
  s.people.push_back(soldier(s, 5));
  s.in_play = {5, 6};
  remove_people(s, world, 5, true);
  ASSERT_EQ(s.people.size(), 1u);
  EXPECT_EQ(s.people[0].object_id, 6u);
  EXPECT_EQ(s.in_play, (std::set<std::uint32_t>{6}));
  remove_people(s, world, 9, false);  // nobody: the id is still killed
  EXPECT_EQ(s.killed, (std::set<std::uint32_t>{5, 9}));
}

TEST(PeopleTable, RidesInAndOutOfVehicles) {
  PeopleState s = soldiers();
  engine::PhysicsWorld world = engine::new_physics_world();
  s.people.push_back(soldier(s, 5));
  s.in_play = {5};
  EXPECT_FALSE(despawn_person(s, world, 7, true, {}));
  EXPECT_TRUE(s.riding.empty());
  EXPECT_TRUE(despawn_person(s, world, 5, true, {}));
  EXPECT_TRUE(s.people.empty());
  EXPECT_TRUE(s.in_play.empty());
  EXPECT_EQ(s.riding, (std::set<std::uint32_t>{5}));
  EXPECT_FALSE(despawn_person(s, world, 7, false, Vec3(1, 2, 3)));
  EXPECT_FALSE(s.put_at.contains(7));
  EXPECT_TRUE(despawn_person(s, world, 5, false, Vec3(1, 2, 3)));
  EXPECT_EQ(s.put_at.at(5), Vec3(1, 2, 3));
  EXPECT_TRUE(s.riding.empty());
}

TEST(PeopleTable, KilledIdsAndDeadRecordsAreListedOnceInOrder) {
  PeopleState s = soldiers();
  s.killed = {9, 4};
  s.people.push_back(soldier(s, 4));
  s.people.push_back(soldier(s, 2));
  s.people.push_back(soldier(s, 3));
  s.people[0].alive = 0;
  s.people[1].alive = 0;
  EXPECT_EQ(list_people_ids(s), (std::vector<std::uint32_t>{2, 4, 9}));
}

TEST(PeopleTemplates, SoldierNamesByTheUnitRules) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"VZ Deathsquad Heavy", "vz_hum_deathsquad"},
      {"vz elite guard", "vz_hum_soldierelite"},
      {"vz heavy gunner", "vz_hum_soldierelite"},
      {"vz soldier", "vz_hum_soldier"},
      {"vz tank crew", std::nullopt},
      {"vz_bld_target", std::nullopt},
      {"allied soldier", std::nullopt},
      {"vz", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(soldier_template_for_unit(name), want) << name;
}

TEST(PeopleTemplates, AStoryTemplateIsAskedForOnceAndFallsBackWhenMissing) {
  PeopleState s;
  s.templates.push_back(kind("vz_hum_soldier"));
  EXPECT_FALSE(find_person_template(s, "vz Colonel", 0x42));
  EXPECT_FALSE(find_person_template(s, "vz Colonel", 0x42));
  EXPECT_EQ(s.story_requests, (std::vector<StoryKey>{{0x42, "vz Colonel"}}));
  s.story_missing.insert({0x42, "vz Colonel"});
  EXPECT_EQ(find_person_template(s, "vz Colonel", 0x42), 0u);
  EXPECT_EQ(s.story_requests.size(), 1u);
  s.templates.push_back(kind("Colonel", true));
  EXPECT_EQ(find_person_template(s, "Colonel", 0x43), 1u);
  EXPECT_FALSE(find_person_template(s, "Colonel", std::nullopt));  // no soldier by that name
}

TEST(PeopleTemplates, PartsAreShuffledAndKeptWhenCompatibleBothWays) {
  std::array<std::uint32_t, 2> state{0x7F4A7C15u, 0x9E3779B9u};
  const std::vector<std::uint8_t> one{0, 1, 0};
  const std::vector<std::uint8_t> all(9, 1);
  // One candidate: no draw.
  EXPECT_EQ(pick_random_parts(all, 3, one, state), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(state, (std::array<std::uint32_t, 2>{0x7F4A7C15u, 0x9E3779B9u}));
  // Fully compatible: every candidate kept, ascending; the state moved on.
  EXPECT_EQ(pick_random_parts(all, 3, std::vector<std::uint8_t>{1, 1, 1}, state),
            (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_NE(state[0], 0x7F4A7C15u);
  // Nothing compatible: only the first of the shuffle stays.
  const std::vector<std::uint8_t> none(9, 0);
  EXPECT_EQ(pick_random_parts(none, 3, std::vector<std::uint8_t>{1, 1, 1}, state).size(), 1u);
  // A table too short counts as incompatible.
  EXPECT_EQ(pick_random_parts({}, 3, std::vector<std::uint8_t>{1, 1}, state).size(), 1u);
}

TEST(PeopleTemplates, TheVoiceIsFemaleByTheTemplateName) {
  PeopleState s;
  s.templates.push_back(kind("civ_Female_01"));
  s.templates.push_back(kind("civ_male_01"));
  s.people.resize(3);
  s.people[1].template_index = 1;
  s.people[2].template_index = 7;
  EXPECT_TRUE(person_voice_gender(s, 0));
  EXPECT_FALSE(person_voice_gender(s, 1));
  EXPECT_FALSE(person_voice_gender(s, 2));
  EXPECT_FALSE(person_voice_gender(s, 3));
}

struct Orders : ::testing::Test {
  PeopleState s = soldiers();
  ScopedLogCapture log;
};

TEST_F(Orders, AScriptedSpawnReadsThePendingOrdersFollowFirst) {
  set_person_path(s, 0x21, {Vec3(1, 0, 1), Vec3(2, 0, 2)});
  set_follower(s, 0x21, 3.0f);
  ASSERT_TRUE(spawn_scripted_person(s, 0x21, "vz soldier", std::nullopt, Vec3(1.26f, 2, 3)));
  ASSERT_EQ(s.people.size(), 1u);
  const PersonState& p = s.people[0];
  EXPECT_EQ(p.activity, Activity(activity::Follow{3.0f}));
  EXPECT_EQ(p.faction, "Vza");
  EXPECT_EQ(p.hostile, 1);
  EXPECT_EQ(p.landed, 0);
  EXPECT_EQ(p.seed, person_seed(1.26f, 3, 0));
  EXPECT_EQ(log.lines().back(),
            "people: the scripts' vz soldier (0x21) comes into play at [1.3, 2.0, 3.0]");

  // Again for an id in play, even a dead one: moved, no line.
  s.people[0].alive = 0;
  const auto lines = log.lines().size();
  EXPECT_TRUE(spawn_scripted_person(s, 0x21, "vz soldier", std::nullopt, Vec3(9, 9, 9)));
  EXPECT_EQ(s.people[0].position, Vec3(9, 9, 9));
  EXPECT_EQ(log.lines().size(), lines);
  EXPECT_FALSE(spawn_scripted_person(s, 0x22, "a tourist", std::nullopt, Vec3(0)));
}

TEST_F(Orders, AMissionCharacterIsReplacedOnlyWhenMovedOrTurned) {
  ASSERT_TRUE(
      spawn_mission_person(s, 0x30, "vz soldier", std::nullopt, std::nullopt, Vec3(0), 1.0f));
  EXPECT_EQ(log.lines().back(),
            "people: vz soldier (0x30) stands at [0.0, 0.0, 0.0], as the scripts have them");
  PersonState& p = s.people[0];
  EXPECT_EQ(p.story, 1);
  EXPECT_EQ(p.hostile, 0);
  p.activity = activity::Patrol{0, 1, 0, {Vec3(5, 0, 0)}};
  EXPECT_TRUE(spawn_mission_person(s, 0x30, "vz soldier", std::nullopt, std::nullopt,
                                   Vec3(0.2f, 0, 0), 1.0f));
  EXPECT_TRUE(std::holds_alternative<activity::Patrol>(p.activity));
  EXPECT_TRUE(spawn_mission_person(s, 0x30, "vz soldier", std::nullopt, std::nullopt,
                                   Vec3(0.3f, 0, 0), 1.0f));
  EXPECT_EQ(p.activity, Activity(activity::AtPost{1.0f}));
  EXPECT_EQ(p.position, Vec3(0.3f, 0, 0));
}

TEST_F(Orders, ARiderFleesAwayFromThePointOrAlongXFromStraightAbove) {
  ASSERT_TRUE(
      put_out_rider(s, "vz soldier", std::nullopt, std::nullopt, Vec3(10, 1, 0), Vec3(0, 1, 0)));
  ASSERT_TRUE(
      put_out_rider(s, "vz soldier", std::nullopt, std::nullopt, Vec3(10, 1, 0), Vec3(10, 5, 0)));
  EXPECT_FALSE(put_out_rider(s, "tourist", std::nullopt, std::nullopt, Vec3(0), Vec3(0)));
  for (const PersonState& p : s.people) {
    ASSERT_TRUE(p.flee);
    EXPECT_EQ(p.flee->point, Vec3(40, 1, 0));
    EXPECT_EQ(p.flee->seconds, 6.0f);
    EXPECT_FLOAT_EQ(p.yaw, std::atan2(1.0f, 0.0f));
    EXPECT_EQ(p.far_despawn, 1);
    EXPECT_FALSE(p.object_id);
  }
}

TEST_F(Orders, PathsAndPlacesForPeopleInPlayAndToCome) {
  s.people.push_back(soldier(s, 0x40));
  set_person_path(s, 0x40, {});
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(s.script_paths.contains(0x40));
  set_person_path(s, 0x40, {Vec3(1, 2, 3)});
  EXPECT_EQ(log.lines().back(),
            "people: 00000040 sent from [0.0, 0.0, 0.0] along 1 points, first [1.0, 2.0, 3.0]");
  EXPECT_EQ(s.people[0].activity, Activity(activity::ScriptPath{0, {Vec3(1, 2, 3)}}));
  set_person_path(s, 0x41, {Vec3(1, 2, 3)});
  EXPECT_EQ(log.lines().back(),
            "people: 00000041 sent along 1 points, first [1.0, 2.0, 3.0], not in play yet");
  s.people[0].yaw = 0.5f;
  s.people[0].landed = 1;
  put_person_at(s, 0x40, Vec3(7, 0, 7));
  EXPECT_EQ(log.lines().back(), "people: the scripts put 00000040 at [7.0, 0.0, 7.0]");
  EXPECT_EQ(s.people[0].activity, Activity(activity::AtPost{0.5f}));
  EXPECT_EQ(s.people[0].landed, 0);
  EXPECT_EQ(s.put_at.at(0x40), Vec3(7, 0, 7));
  set_follower(s, 0x40, std::nullopt);
  EXPECT_EQ(log.lines().back(), "people: 00000040 stops following her");
}

}  // namespace
}  // namespace kq::alpha::npc
