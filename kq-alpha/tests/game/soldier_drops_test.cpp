// What a dead soldier leaves: his template's pickups, the weapons he carried and the extra
// pickup, laid where he fell under the drops' keys, with the lines that report them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/game/step_pickups.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

using testruns::testing::FlatGame;

// The class, the three pickups and the spawner are separate entities; the drops find some of them
// by key and some by the names given below.
constexpr std::uint32_t kSoldierClass = 0x100, kBullets = 0x200, kRpg = 0x300, kSmall = 0x400,
                        kSpawner = 0xF1000007;

// A world whose spawner 0xF1000007 is recorded as "vz_heavy": a heavy soldier whose template
// leaves an RPG and who carries one.
struct DropWorld {
  FlatGame flat;
  DropWorld() {
    engine::WorldTables& t = flat.world->tables;
    t.name_by_id[kSoldierClass] = "vz_heavy";
    // The extra pickup of the heavy soldier. The ordinary soldier's is "Ammo Pickup (Small)", so
    // both names have to match the game's spelling exactly.
    t.name_by_id[kBullets] = "Ammo Pickup (Bullet)";
    t.name_by_id[kRpg] = "global_weapon_rpg";
    t.entry_by_id[kRpg] = {};  // a named entity without a weapon template: the RPG by its name
    t.name_by_id[kSmall] = "Ammo Pickup (Small)";
    t.pickup_tables.labels[kSoldierClass] = {assets::hash_name("HeavySoldier")};
    // The RPG is listed for the class both in its spawn list and in its pickup's ammo. That is why
    // the first test expects two RPG pickups, one left by the template and one carried.
    t.pickup_tables.spawn_lists[kSoldierClass] = {kRpg};
    engine::PickupTemplate leaves;
    leaves.ammo = {{kRpg, 1}};
    t.pickup_tables.pickups[kSoldierClass] = leaves;
    engine::PickupTemplate rpg;
    // The reach the log reports as 2.0.
    rpg.radius = 2;
    t.pickup_tables.pickups[kRpg] = rpg;
    engine::PickupTemplate bullets;
    bullets.radius = 1.5f;
    t.pickup_tables.pickups[kBullets] = bullets;
    t.pickup_tables.pickups[kSmall] = bullets;
    engine::Walker spawner;
    spawner.name = "vz_heavy";
    // The same id dead() writes into spawner_id. The way from a body to its tables runs through
    // this walker: id to spawner, its name "vz_heavy" to the class.
    spawner.entity = kSpawner;
    flat.world->walkers.push_back(spawner);
    flat.her_at(engine::Vec3(0, 0, 0));
    // Her grenades full and her health whole: the draws never turn the extra pickup.
    flat.game.scene.combat.grenades = 9;
    flat.game.scene.combat.health = 100;
  }
  // Adds a person who died this tick and hasn't been handled yet. The reference points into the
  // people vector, so another call may leave it dangling.
  npc::PersonState& dead(std::uint32_t tag, std::uint8_t soldier = 1) {
    npc::PersonState p;
    // About 14.1 m from her at the origin, well outside the pickups' reaches of 2 and 1.5, so a
    // whole world step can run with her standing apart from them.
    p.position = engine::Vec3(10, 0, 10);
    p.alive = 0;
    p.just_died = 1;
    p.soldier = soldier;
    p.spawner_tag = tag;
    // Set whatever the tag is, so in WhoLeavesWhat it is the tag that decides: with kNoSpawner the
    // man is a plain "soldier" although this id names a heavy one's spawner.
    p.spawner_id = kSpawner;
    flat.game.scene.people.people.push_back(p);
    return flat.game.scene.people.people.back();
  }
  const std::vector<traffic::LoosePickup>& pickups() const {
    return flat.game.scene.flights.pickups;
  }
};

// Keeps the lines with the prefix in the order they were logged, so other lines in the capture
// don't disturb the comparisons.
std::vector<std::string> starting(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&](const std::string& l) { return l.starts_with(prefix); });
  return out;
}

TEST(SoldierDrops, AHeavySoldierFromASpawnerLeavesHisTemplatesCarriedAndExtraPickups) {
  DropWorld w;
  w.dead(npc::kFromSpawner);
  // Has to exist before the drop runs, as the test reads the lines logged during the call.
  kq::ScopedLogCapture log;
  drop_soldier_pickups(w.flat.game);
  const auto lines = log.lines();
  EXPECT_EQ(
      starting(lines, "drop: a vz_heavy dies"),
      std::vector<std::string>{"drop: a vz_heavy dies at [10.0, 0.0, 10.0]; its template "
                               "leaves [global_weapon_rpg] and carries [global_weapon_rpg []]"});
  EXPECT_EQ(starting(lines, "drop: its "),
            std::vector<std::string>{
                "drop: its global_weapon_rpg (0x300, model None) falls with it, a pickup of reach "
                "2.0: taken up with Some(SlotRounds { slot: Rpg, rounds: 1 }), walked over for "});
  const auto left = starting(lines, "drop: a soldier leaves ");
  // Stops the test here if the count is off, since left[0] and left[2] are read next.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(
      left[0].starts_with("drop: a soldier leaves global_weapon_rpg [] at [10.0, 0.0, "
                          "10.0]; for her now Refill { rifle: 0, launcher: 0, grenades: 0 }"))
      << left[0];
  EXPECT_TRUE(left[2].starts_with("drop: a soldier leaves Ammo Pickup (Bullet) [] at")) << left[2];

  // Laid where he fell, a little up, under the drops' keys: the template's, the carried, the
  // extra one.
  ASSERT_EQ(w.pickups().size(), 3u);
  // The keys count up from 0x70000001 in the order the pickups are laid, so after three the last
  // is 0x70000003 and pickup_key_counter stands at 3.
  const std::uint32_t keys[] = {0x70000001, 0x70000002, 0x70000003};
  const std::uint32_t templates[] = {kRpg, kRpg, kBullets};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w.pickups()[i].source, keys[i]);
    EXPECT_EQ(w.pickups()[i].leaves.template_key, templates[i]);
    EXPECT_EQ(w.pickups()[i].position, engine::Vec3(10, 0.1f, 10));
  }
  // Counts soldiers, not pickups: one death here, though three pickups were laid.
  EXPECT_EQ(w.flat.game.drop_counter, 1u);
  EXPECT_EQ(w.flat.game.placed.pickup_key_counter, 3u);
  // Clearing the flag marks the death as handled; left set, a later pass would take the same body
  // for a new death.
  EXPECT_EQ(w.flat.game.scene.people.people[0].just_died, 0);
}

TEST(SoldierDrops, WhoLeavesWhat) {
  struct Case {
    const char* what;
    std::uint32_t tag;
    std::uint8_t soldier;
    std::size_t lines;  // "drop: a ... dies" lines
    std::string name;   // the name the line gives him
  };
  const Case cases[] = {
      {"a soldier of no spawner is a plain soldier", npc::kNoSpawner, 1, 1, "soldier"},
      {"the scripts' people leave nothing", npc::kNoSoldierDrop, 1, 0, ""},
      {"who is no soldier leaves nothing", npc::kFromSpawner, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropWorld w;
    w.dead(c.tag, c.soldier);
    kq::ScopedLogCapture log;
    drop_soldier_pickups(w.flat.game);
    // This prefix also matches the "drop: a soldier leaves" lines, so the count below looks for "
    // dies at " as well.
    const auto dies = starting(log.lines(), "drop: a ");
    const auto died = std::count_if(dies.begin(), dies.end(), [](const std::string& l) {
      return l.find(" dies at ") != std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(died), c.lines);
    // Cases that expect no line have no dies[0] to read.
    if (c.lines) EXPECT_TRUE(dies[0].starts_with("drop: a " + c.name + " dies at")) << dies[0];
    EXPECT_TRUE(w.pickups().empty());  // the first ordinary soldier leaves no extra pickup
    // Holds for every case: people who leave nothing have their death taken too.
    EXPECT_EQ(w.flat.game.scene.people.people[0].just_died, 0);
  }
}

TEST(SoldierDrops, TheThirdOrdinarySoldierLeavesTheExtraPickupOrSaysItIsNone) {
  DropWorld w;
  // Only the name goes; the pickup record under kSmall stays. The extra pickup is looked up by
  // name, so this is enough to make it none.
  w.flat.world->tables.name_by_id.erase(kSmall);  // "Ammo Pickup (Small)" is no entity here
  kq::ScopedLogCapture log;
  // One new body and one pass each round. Earlier bodies have their flag cleared by then, so each
  // death counts once and the third round brings the extra pickup's turn.
  for (int i = 0; i < 3; ++i) {
    w.dead(npc::kNoSpawner);
    drop_soldier_pickups(w.flat.game);
  }
  // Exactly one line for three deaths: the first two never come to look for the extra pickup.
  EXPECT_EQ(starting(log.lines(), "drop: Ammo Pickup (Small) isn't a pickup"),
            std::vector<std::string>{"drop: Ammo Pickup (Small) isn't a pickup"});
  EXPECT_TRUE(w.pickups().empty());
  // The count goes on even when nothing could be laid.
  EXPECT_EQ(w.flat.game.drop_counter, 3u);
}

TEST(SoldierDrops, WithoutAWorldTheDeathsAreTakenAndDropNothing) {
  DropWorld w;
  w.dead(npc::kFromSpawner);
  // The body was added while the world was there; only the drop itself runs without one.
  w.flat.game.scene.stream_world.reset();
  kq::ScopedLogCapture log;
  drop_soldier_pickups(w.flat.game);
  EXPECT_TRUE(starting(log.lines(), "drop: ").empty());
  EXPECT_EQ(w.flat.game.scene.people.people[0].just_died, 0);
  // Unlike the flag, the counter is left alone, so deaths without a world don't bring the next
  // extra pickup closer.
  EXPECT_EQ(w.flat.game.drop_counter, 0u);
}

TEST(SoldierDrops, TheWorldStepDropsInItsPickupsPhase) {
  DropWorld w;
  w.dead(npc::kFromSpawner);
  kq::ScopedLogCapture quiet;
  player::HeroControls controls = neutral_controls();
  // The last argument is called with a name and a duration, which this test has no use for. The
  // step has to reach the drops by itself, as drop_soldier_pickups isn't called here.
  step_world(w.flat.game, controls, 1.0f / 60, [](std::string_view, std::chrono::nanoseconds) {});
  EXPECT_EQ(w.pickups().size(), 3u);
  EXPECT_EQ(w.flat.game.scene.people.people[0].just_died, 0);
}

}  // namespace
}  // namespace kq::alpha::game
