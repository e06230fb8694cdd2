/*
 * Checks how a people table is filled, emptied and steered: persons are made from templates,
 * killed, removed, moved in and out of vehicles, and given orders by scripts. The cases call free
 * functions on a PeopleState and read back its vectors and sets, with the captured log as a second
 * witness. State keyed by id, such as killed, riding and put_at, is held apart from the person
 * records, so an id can be there without a record. Orders can likewise be stored first and read
 * when the person spawns.
 */
#include "kq-alpha/npc/people_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-alpha/npc/people_orders.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-assets/model/mixer.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/model/loaded_model.hpp"

namespace kq::alpha::npc {
namespace {

using testing::body_with;
using testing::kind;

constexpr std::uint32_t kDie = 0x479C4A51;

// The order of groups and bones here fixes the indices the cases below expect: group 0 is the
// idle, group 1 the death, and bones 1 and 2 are the hand and the grip. Inserting an entry ahead
// of them shifts those numbers.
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
  // FNV mixes each byte in with an xor, and xor with zero changes nothing, so the zero bytes of
  // three four-byte values leave just twelve multiplications by the prime.
  for (int i = 0; i < 12; ++i) h *= 0x01000193u;
  EXPECT_EQ(person_seed(0, 0, 0), h);
  EXPECT_NE(person_seed(1, 0, 0), person_seed(0, 1, 0));
}

TEST(PeopleTable, KillingTwiceLeavesADeadPersonWithAPushAndOneDeathClip) {
  PeopleState s = soldiers();
  engine::PhysicsWorld world = engine::new_physics_world();
  s.people.push_back(soldier(s, 5));
  s.people[0].hostile = 1;
  // With false the record stays in the table as a dead person; true, as in the removal case below,
  // erases it.
  remove_people(s, world, 5, false);
  PersonState& p = s.people[0];
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(p.just_died, 1);
  EXPECT_EQ(p.fighting, 0);
  EXPECT_TRUE(std::isinf(p.health));
  // The push must be present and zero, not unset: an empty optional compares unequal to any
  // vector.
  EXPECT_EQ(p.push, Vec3(0, 0, 0));
  ASSERT_TRUE(p.body.figure.player.current);
  EXPECT_EQ(p.body.figure.player.current->clip, 1u);
  EXPECT_TRUE(p.body.figure.player.current->once);
  // Move the clip on and clear the push, so the second call shows what it redoes: the push is set
  // again, while a restarted clip would have lost its 0.5.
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
  // Id 5 lost its record on boarding, so its entry in riding is what lets it get out, where id 7
  // could not. The place is kept in put_at.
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
  // 4 is both killed and a dead record and appears once, 2 comes from its dead record alone, 9
  // from killed alone, and 3 is alive and left out.
  EXPECT_EQ(list_people_ids(s), (std::vector<std::uint32_t>{2, 4, 9}));
}

TEST(PeopleTemplates, SoldierNamesByTheUnitRules) {
  // The pairs pin precedence as well as matches: the first name holds both Deathsquad and Heavy,
  // and deathsquad wins. Case does not matter. A vz prefix alone is not enough, and neither is
  // soldier without it.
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
  // 65537 parts with a table of only 131073 entries: pair (65535, 1) lies at 65535 x 65537 + 1
  // = 2^32, past the table, and stays incompatible where a 32-bit size would wrap it to entry 0.
  std::vector<std::uint8_t> two(65537, 0);
  // The table's last entry, 131072 = 1 x 65537 + 65535, is pair (1, 65535), so that direction
  // reads as compatible. Only the reverse pair, past the end, can keep the two parts from being
  // drawn together.
  two[1] = two[65535] = 1;
  EXPECT_EQ(pick_random_parts(std::vector<std::uint8_t>(131073, 1), 65537, two, state).size(), 1u);
}

// A model of three parts rooted at nodes 1, 2 and 3 of a five-node skeleton: node 3 hangs below
// node 2, node 4 below node 1.
PersonTemplate parted(std::string name, bool story) {
  PersonTemplate t = kind(std::move(name), story);
  t.model_hash = 0x42;
  auto mixer = std::make_shared<assets::MixerData>();
  mixer->bones = {{true, 1, 0}, {true, 2, 0}, {true, 3, 0}};
  // Every pair of parts is compatible, so what a look leaves out comes from the profile mask
  // alone.
  mixer->matrix.assign(9, 1);
  mixer->profiles = {{0xABC, {1, 0, 1}}};
  auto model = std::make_shared<engine::LoadedModel>();
  model->blend = std::move(mixer);
  t.model = std::move(model);
  auto skeleton = std::make_shared<engine::Skeleton>();
  skeleton->bone_ids = {10, 11, 12, 13, 14};
  skeleton->parents = {std::nullopt, 0, 0, 2, 1};
  t.body.figure.skeleton = std::move(skeleton);
  return t;
}

TEST(PeopleTemplates, ALookDrawsTheChosenPartsAndWhatHangsBelowThem) {
  PeopleState s;
  s.templates.push_back(parted("Mateo", true));
  s.templates.push_back(parted("guard", false));
  s.templates.push_back(parted("crowd", false));
  s.templates.push_back(kind("bare"));
  s.look_profiles["mateo"] = 0xABC;
  s.look_profiles["post_7"] = 0xDEF;  // no mask under it in the model
  ScopedLogCapture log;
  // A story template looks itself up by its own name, lower-cased: its profile's parts 0 and 2.
  EXPECT_EQ(build_person_model(s, 0, "Whoever"), (std::vector<std::uint8_t>{0, 1, 0, 1, 1}));
  // Parts 0 and 2 are rooted at nodes 1 and 3, and node 4 hangs below node 1, which gives {0, 1,
  // 0, 1, 1}. Node 2 belongs to the part left out.
  EXPECT_EQ(log.lines().back(),
            "look: mateo in 00000042, profile 00000abc (its own): parts 2; 1 looks so far");
  // Others by the object's name; a profile the model has no mask for gives every part.
  EXPECT_EQ(build_person_model(s, 1, "Post_7"), (std::vector<std::uint8_t>{0, 1, 1, 1, 1}));
  EXPECT_EQ(log.lines().back(),
            "look: post_7 in 00000042, profile 00000def (every part): parts 3; 2 looks so far");
  // The same look of the same template is logged once; of another template it is new.
  const std::size_t before = log.lines().size();
  // There is no profile for somebody, so every part is drawn, the same nodes as for post_7 on this
  // template: a different name alone does not make a new look.
  EXPECT_EQ(build_person_model(s, 1, "somebody"), (std::vector<std::uint8_t>{0, 1, 1, 1, 1}));
  build_person_model(s, 0, "Whoever");
  EXPECT_EQ(log.lines().size(), before);
  // Template 2 has the same model hash and nodes as template 1, so the template itself must be
  // part of what makes a look new.
  build_person_model(s, 2, "somebody");
  EXPECT_EQ(log.lines().back(),
            "look: somebody in 00000042, profile none (every part): parts 3; 3 looks so far");
  // No model, or no template: no look.
  EXPECT_TRUE(build_person_model(s, 3, "bare").empty());
  EXPECT_TRUE(build_person_model(s, 9, "gone").empty());
}

TEST(PeopleTemplates, TheVoiceIsFemaleByTheTemplateName) {
  PeopleState s;
  s.templates.push_back(kind("civ_Female_01"));
  s.templates.push_back(kind("civ_male_01"));
  s.people.resize(3);
  s.people[1].template_index = 1;
  // Template index 7 and, below, person 3 lie past the end of their vectors; both answer false.
  s.people[2].template_index = 7;
  EXPECT_TRUE(person_voice_gender(s, 0));
  EXPECT_FALSE(person_voice_gender(s, 1));
  EXPECT_FALSE(person_voice_gender(s, 2));
  EXPECT_FALSE(person_voice_gender(s, 3));
}

// gtest builds a new fixture for each case, so no orders or log lines carry over from one to the
// next.
struct Orders : ::testing::Test {
  PeopleState s = soldiers();
  ScopedLogCapture log;
};

TEST_F(Orders, AScriptedSpawnReadsThePendingOrdersFollowFirst) {
  // Both orders arrive before the person exists. The spawn then finds a path and a follow order
  // waiting, and the follow wins.
  set_person_path(s, 0x21, {Vec3(1, 0, 1), Vec3(2, 0, 2)});
  set_follower(s, 0x21, 3.0f);
  ASSERT_TRUE(spawn_scripted_person(s, 0x21, "vz soldier", std::nullopt, Vec3(1.26f, 2, 3)));
  ASSERT_EQ(s.people.size(), 1u);
  const PersonState& p = s.people[0];
  EXPECT_EQ(p.activity, Activity(activity::Follow{3.0f}));
  EXPECT_EQ(p.faction, "Vza");
  EXPECT_EQ(p.hostile, 1);
  EXPECT_EQ(p.landed, 0);
  // The seed is taken from the exact x and z and leaves the height out; 1.26 becomes 1.3 only in
  // the log line.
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
  // This reference stays valid because the calls below change record 0x30 in place; a push into
  // s.people could leave it dangling.
  PersonState& p = s.people[0];
  EXPECT_EQ(p.story, 1);
  EXPECT_EQ(p.hostile, 0);
  p.activity = activity::Patrol{0, 1, 0, {Vec3(5, 0, 0)}};
  EXPECT_TRUE(spawn_mission_person(s, 0x30, "vz soldier", std::nullopt, std::nullopt,
                                   Vec3(0.2f, 0, 0), 1.0f));
  // A shift of 0.2 is within the tolerance, so the patrol goes on. The next call, 0.3 from the
  // origin, is beyond it and puts the person back at a post with the yaw of 1.0.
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
  // Both riders end up alike. The first is 10 to the +x side of its point and flees 30 further, to
  // 40; the second is directly below its point, has no horizontal direction, and falls back on +x.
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
  // These two values show what the move keeps: the yaw carries over into the post, while landed is
  // cleared.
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

TEST_F(Orders, PointsThatAreNoPlaceAreRefusedAndLeaveTheFollowerWhereItStands) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  s.people.push_back(soldier(s, 0x40));
  s.people[0].position = Vec3(3, 0, 3);
  set_follower(s, 0x40, 4.0f);
  // Each bad point has a different flaw on a different axis, so a check of one coordinate, or of
  // NaN alone, would let one through.
  for (const Vec3& bad : {Vec3(kNan, 0, 0), Vec3(0, kInf, 0), Vec3(0, 0, -kInf)}) {
    put_person_at(s, 0x40, bad);
    EXPECT_TRUE(log.lines().back().ends_with(", not a place: refused")) << log.lines().back();
    // One bad point refuses the whole path, good first point included, and the message gives the
    // index of the bad one, 1.
    set_person_path(s, 0x40, {Vec3(1, 0, 1), bad});
    EXPECT_TRUE(log.lines().back().starts_with("people: 00000040 sent along 2 points, point 1 at "))
        << log.lines().back();
    EXPECT_TRUE(log.lines().back().ends_with(" not a place: refused")) << log.lines().back();
  }
  EXPECT_FALSE(s.put_at.contains(0x40));
  EXPECT_FALSE(s.script_paths.contains(0x40));
  EXPECT_EQ(s.people[0].position, Vec3(3, 0, 3));
  EXPECT_EQ(s.people[0].activity, Activity(activity::Follow{4.0f}));
}

}  // namespace
}  // namespace kq::alpha::npc
