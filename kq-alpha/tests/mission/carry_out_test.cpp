/*
 * Runs script requests through `carry_out_request` against a running session and a fake world,
 * then compares what they left behind: her record, the session's queues and the log. The table
 * test gives each case its own session and world, so no case sees another's changes. The queue
 * test sends a run of requests, in order, to one session and checks the sum of their effects. The
 * last test calls the reserve arithmetic directly, without a session.
 */
#include "kq-alpha/mission/carry_out.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

namespace r = game::request;
using testing::FakeMissionWorld;

// One row of the table: `before` may stay empty and is then skipped, but `after` is called
// unconditionally, so a row without it would throw. `lines` is the whole log expected, so an empty
// list asserts silence.
struct Case {
  // Also a switch: a name containing "physics" runs its case with the physics world down, so
  // rewording a name can change the test.
  std::string name;
  std::function<void(HeroRecord&)> before;
  game::ScriptRequest request;
  std::function<void(const HeroRecord&)> after;
  std::vector<std::string> lines;
};

TEST(CarryOutRequest, HerOwnKindsChangeHerRecordAndSayWhat) {
  // The held gun is "carbine" and the request says "Carbine", so the case also covers matching
  // without regard to letter case. Ten clips of 30 would be 300 rounds, above the 270 cap.
  const auto carbine = [](HeroRecord& h) {
    h.weapon = WeaponRecord{"carbine", 0, 0, 30};
    h.clip_size = 30;
  };
  // With 12 rounds a clip, 4294967295 clips wrapped to 32 bits would leave 4294967284, so the
  // saturated 4294967295 expected below tells the two apart.
  const auto pistol = [](HeroRecord& h) {
    h.weapon = WeaponRecord{"Pistol", 0, 0, 12};
    h.clip_size = 12;
  };
  // Id 1 is hers and 7 is someone else. Where a value is clamped, the record holds the clamped
  // number while the log line keeps the one the script asked for, as with health 500 stored as
  // 100.
  const std::vector<Case> cases = {
      {"grenades stop at nine",
       {},
       r::Reserve{1, "Grenade", 12},
       [](auto& h) { EXPECT_EQ(h.grenades, 9u); },
       {"mission: scripts give her Grenade 12 in reserve"}},
      {"carbine clips stop at 270 rounds",
       carbine,
       r::Reserve{1, "Carbine", 10},
       [](auto& h) { EXPECT_EQ(h.reserve_rounds, 270u); },
       {"mission: scripts give her Carbine 10 in reserve"}},
      {"a huge carbine reserve does not wrap",
       {},
       r::Reserve{1, "carbine", 4294967295u},
       [](auto& h) { EXPECT_EQ(h.reserve_rounds, 270u); },
       {"mission: scripts give her carbine 4294967295 in reserve"}},
      {"a held gun takes clips times rounds, saturated",
       pistol,
       r::Reserve{1, "pistol", 4294967295u},
       [](auto& h) { EXPECT_EQ(h.reserve_rounds, 4294967295u); },
       {"mission: scripts give her pistol 4294967295 in reserve"}},
      {"another name changes nothing",
       pistol,
       r::Reserve{1, "Shotgun", 3},
       [](auto& h) {
         // The shotgun is not the gun she holds, so no rounds are added.
         EXPECT_EQ(h.reserve_rounds, 0u);
         // The flag is raised all the same, and the line is logged, even though no count moved.
         EXPECT_TRUE(h.loadout_changed);
       },
       {"mission: scripts give her Shotgun 3 in reserve"}},
      {"someone else's reserve",
       {},
       r::Reserve{7, "Grenade", 3},
       [](auto& h) { EXPECT_EQ(h.grenades, 0u); },
       {}},
      {"health is clamped to her maximum",
       {},
       r::SetHealth{1, 500},
       [](auto& h) { EXPECT_EQ(h.health, 100.0f); },
       {"mission: scripts set her health 100.0 -> 500.0"}},
      {"health does not go below 0",
       {},
       r::SetHealth{1, -5},
       [](auto& h) { EXPECT_EQ(h.health, 0.0f); },
       {"mission: scripts set her health 100.0 -> -5.0"}},
      {"controls off",
       {},
       r::InputEnabled{false},
       [](auto& h) { EXPECT_TRUE(h.controls_disabled); },
       {"mission: controls off"}},
      {"health clamp",
       {},
       r::HealthClamp{true},
       [](auto& h) { EXPECT_TRUE(h.health_clamp); },
       {"mission: health clamp true"}},
      {"a second bomb freebie keeps to its limit",
       [](HeroRecord& h) {
         h.free_bombs = {{2, false}};
       },
       r::Freebie{"SatBomb", 2, 3},
       [](auto& h) {
         // 2 held and 2 given make 4, cut to the limit of 3. The existing slot is updated, not
         // joined by a second one.
         EXPECT_EQ(h.free_bombs, (std::vector<FreeBombSlot>{{3, true}}));
       },
       {"mission: the scripts give her 2 Satellite Guided Bomb free (SatBomb, at most 3): she has "
        "3"}},
      {"a freebie of another item",
       {},
       r::Freebie{"medkit", 1, std::nullopt},
       [](auto& h) { EXPECT_TRUE(h.free_bombs.empty()); },
       {"mission: the scripts give her 1 \"medkit\", a support item not known here"}},
      {"taking back the bomb with no slot still says so",
       {},
       r::RemoveFreebie{"satbomb_free"},
       [](auto& h) { EXPECT_TRUE(h.free_bombs.empty()); },
       {"mission: the scripts take back her free \"satbomb_free\""}},
      {"a loadout without a physics world only resets her gun",
       pistol,
       r::Loadout{1, {"Rifle"}},
       [](auto& h) {
         EXPECT_FALSE(h.weapon);
         EXPECT_TRUE(h.loadout_changed);
       },
       {"mission: her loadout is now [Rifle]; her grenades, C4 and mines start at 0 until the "
        "scripts give them a "
        "reserve (the explosives box shows 0 till then)"}},
      {"a laser designator puts her in the aim mode",
       {},
       r::EquipDesignator{1, 0, "Laser Designator"},
       [](auto& h) { EXPECT_TRUE(h.designator_aim && h.designator_laser && !h.marker_in_hand); },
       {"mission: the scripts hand her a Laser Designator (thrown: false, aimed: true)"}},
      {"a smoke marker is thrown",
       {},
       r::EquipDesignator{1, 0, "Smoke Laser"},
       [](auto& h) { EXPECT_TRUE(h.marker_in_hand && !h.designator_aim); },
       {"mission: the scripts hand her a Smoke Laser (thrown: true, aimed: false)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = testing::running_session();
    FakeMissionWorld world;
    world.physics = c.name.find("physics") == std::string::npos;
    world.her.present = true;
    if (c.before) c.before(world.her);
    // Opened after the setup, so only lines logged from here on are compared.
    kq::ScopedLogCapture log;
    carry_out_request(session, testing::host_of(session), world, c.request);
    c.after(world.her);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

// Eleven requests share one session, so their order matters to the lists checked below.
TEST(CarryOutRequest, QueuesForTheTickAndTheContractNotice) {
  auto session = testing::running_session();
  FakeMissionWorld world;
  // Gives the first voice line a speaker to find, whose place must then be copied into the line.
  testing::add_object(session, 0x40000001, "Guard", {1, 2, 3});
  auto& host = testing::host_of(session);
  kq::ScopedLogCapture log;
  for (game::ScriptRequest q : std::vector<game::ScriptRequest>{
           r::Save{"autosave"}, r::Say{4, 0x40000001, "vo_a"}, r::Say{5, 1, "vo_b"}, r::Hush{4},
           r::CueSound{std::nullopt, "bell"}, r::CueSound{7, "placed"},
           r::StopSound{std::nullopt, "bell"}, r::FadeSound{"nonsense", 0.5f, 1},
           r::Music{"score_a"}, r::Notify{"Tq.ContractCompleted "},
           r::Notify{"Tq.ContractCompleted"}})
    carry_out_request(session, host, world, q);
  EXPECT_EQ(session.save_requests, std::vector<std::string>{"autosave"});
  // An assertion that stops the test, since the next lines index into the list.
  ASSERT_EQ(session.voice_lines.size(), 2u);
  EXPECT_TRUE(session.voice_lines[0].found);
  EXPECT_EQ(session.voice_lines[0].at, (Position{1, 2, 3}));
  EXPECT_FALSE(session.voice_lines[1].found);
  // The hush is queued beside the voice line with the same number, which stays in its own list.
  EXPECT_EQ(session.hushes, std::vector<std::uint32_t>{4});
  // Starting and stopping share one list, with true marking the stop. The cue for object 7 does
  // not appear here.
  EXPECT_EQ(session.sound_cues, (std::vector<SoundCue>{{"bell", false}, {"bell", true}}));
  EXPECT_EQ(session.current_music, "score_a");
  // Two notices were sent that differ only in a trailing space, and just one of them counts.
  EXPECT_EQ(session.contracts_completed, 1u);
  EXPECT_TRUE(session.contract_done);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"mission: the scripts ask for a save (autosave)",
                                      "mission: no sounds of category \"nonsense\" to fade"}));
}

TEST(CarryOutRequest, ReserveArithmeticSaturates) {
  EXPECT_EQ(carbine_reserve(0), 0u);
  // 9 clips of 30 reach the cap exactly.
  EXPECT_EQ(carbine_reserve(9), 270u);
  EXPECT_EQ(carbine_reserve(std::numeric_limits<std::uint32_t>::max()), 270u);
  EXPECT_EQ(clip_reserve(30, 3), 90u);
  // 30 times 200,000,000 is 6,000,000,000, which does not fit in 32 bits.
  EXPECT_EQ(clip_reserve(30, 200'000'000), std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace kq::alpha::mission
