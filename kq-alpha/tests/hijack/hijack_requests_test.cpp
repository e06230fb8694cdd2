/*
 * Feeds queues of script requests to run_hijack_requests() and checks what they do to the hijack
 * state, the scene and the game. RunnerScene sets up a hijack in stage 0 with a crewed car; each
 * test adjusts that scene, runs one or more batches and reads the results from the state, the
 * scene or the captured log. Requests within a batch act in order and share the state, so an
 * earlier one can change what a later one does. The return value tells whether the hijack is still
 * going on. The last test also checks moving_bone() directly, which picks the bone used to find
 * the hatch's roof.
 */
#include "kq-alpha/hijack/hijack_requests.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-alpha/hijack/hijack_model_data.hpp"
#include "kq-alpha/tests/hijack/rider_scene.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::hijack {
namespace {

namespace kg = ::kq::game;
namespace hr = ::kq::game::hijack;
using assets::hash_name;
using testing::count_lines;

// The guids stored in the state as hers and the crewman's. Tests use other numbers, such as 99,
// for requests that must not touch her.
constexpr std::uint32_t kHer = 1, kCrewman = 40;

kg::ScriptRequest hijack(kg::HijackRequest r) { return kg::request::Hijack{std::move(r)}; }

// A hijack in stage 0 of the first car, with its animation group, and the hijack scripts' own
// host (a real Lua state).
struct RunnerScene : testing::RiderScene {
  // The host is owned here and passed to the runner by reference, while the animation data lives
  // inside the state's ScriptsRunning. A test that changes script_host to another alternative
  // would make data() throw.
  std::unique_ptr<kg::ScriptHost> host =
      std::move(*kg::setup_host(kg::MissionScripts{}, "Rosalyn", {}));
  RunnerScene() {
    // The crewman sits in seat_driver. The gunner is there so that a test can see that only the
    // driver's place is emptied when she takes the car.
    car(0, 0, {{"seat_driver", "VZ Soldier"}, {"Gunner", "VZ Soldier"}});
    state.stage = HijackStage::Zero;
    state.vehicle = 0;
    state.hero_guid = kHer;
    state.crewman_guid = kCrewman;
    state.crew_name = "VZ Soldier";
    state.anim_group = engine::VehicleAnimationRecord{hash_name("CarClass"), 0};
  }
  HijackAnimData& data() { return std::get<ScriptsRunning>(state.script_host).data; }
  // True means the hijack goes on after the batch. False means that there was none or that a
  // request in the batch ended it.
  bool run(std::vector<kg::ScriptRequest> queue) {
    return run_hijack_requests(state, data(), *host, std::move(queue), scene, game);
  }
};

TEST(HijackRequests, NoHijackDropsTheQueue) {
  RunnerScene s;
  // Without a stage no hijack is running, so even a request naming her guid is dropped and her
  // visibility stays unset.
  s.state.stage.reset();
  EXPECT_FALSE(s.run({hijack(hr::Visible{kHer, true})}));
  EXPECT_FALSE(s.state.hero_shown);
}

TEST(HijackRequests, CompletedEndsTheHijackButTheRestOfTheBatchStillRuns) {
  RunnerScene s;
  s.hero_in_car(0);
  // She starts on foot beside the car's data, so the seat checked below can only have come from
  // Completed.
  s.scene.hero->seat.reset();
  s.state.vehicle_pose = {{0, engine::Mat4(1.0f)}};
  ScopedLogCapture log;
  // The batch returns false because Completed ended the hijack, even though the Visible after it
  // was still carried out.
  EXPECT_FALSE(s.run({hijack(hr::Completed{kHer}), hijack(hr::Visible{kHer, false})}));
  EXPECT_EQ(count_lines(log, "hijack: done"), 1u);
  // Visible came after Completed: it still runs, but the seat's guess stands.
  EXPECT_EQ(s.state.hero_shown, Shown::Hidden);
  EXPECT_TRUE(s.state.seat_overrides.empty());
  ASSERT_EQ(s.scene.vehicles[0].crew.size(), 1u);
  // The crew shrinks from two to one: the driver's entry is gone and the gunner keeps his.
  EXPECT_EQ(s.scene.vehicles[0].crew[0].first, "Gunner");
  ASSERT_TRUE(s.scene.hero->seat);
  EXPECT_EQ(s.scene.hero->seat->vehicle, 0u);
  EXPECT_TRUE(s.scene.hero->body.grounded);
  EXPECT_TRUE(s.state.vehicle_pose.empty());

  // With her visibility set first it overrides her seat's drawn flag for the model.
  RunnerScene t;
  // Same two requests in the other order. Visible now runs before she is seated, so its false is
  // stored as an override under the car's model and name.
  EXPECT_FALSE(t.run({hijack(hr::Visible{kHer, false}), hijack(hr::Completed{kHer})}));
  EXPECT_EQ(t.state.seat_overrides.at({testing::kCarModel, "civ_car"}), false);
}

TEST(HijackRequests, AbortDoneAndRequestsForOthersOrDropped) {
  RunnerScene s;
  s.hero_in_car(0);
  // Both flags start at the opposite of what AbortDone must leave, so the checks at the end can't
  // pass by default.
  s.game.view_follows_her = false;
  s.game.hero_busy = true;
  // None of these five ends the hijack or sets her visibility: three name a stranger, and the
  // knockdown and the "upper" animation are hers but are no end request.
  EXPECT_TRUE(s.run({hijack(hr::Completed{99}), hijack(hr::AbortDone{99}),
                     hijack(hr::Visible{99, false}), hijack(hr::Knockdown{kHer, 1}),
                     hijack(hr::PlayAnimation{kHer, "wave", "upper", false, 0})}));
  EXPECT_FALSE(s.state.hero_shown);
  ScopedLogCapture log;
  EXPECT_FALSE(s.run({hijack(hr::AbortDone{kHer})}));
  EXPECT_EQ(count_lines(log, "hijack: failed"), 1u);
  EXPECT_TRUE(s.game.view_follows_her);
  EXPECT_FALSE(s.game.hero_busy);
}

TEST(HijackRequests, StateTimers) {
  // Each case gives a queue and the exact list of timers it must leave, as pairs of guid and due
  // time, in order. In the third case the crewman's second state replaces his first timer and is
  // put at the end, so guid 7 comes first.
  const struct {
    const char* name;
    std::vector<kg::ScriptRequest> queue;
    std::vector<std::pair<std::uint32_t, double>> timers;
  } cases[] = {
      {"idle in any case arms none", {hijack(hr::State{kCrewman, "IDLE", "Wait"})}, {}},
      {"no clip length: 2.0 s", {hijack(hr::State{kCrewman, "Fight", "Shove"})}, {{kCrewman, 2.0}}},
      {"the second of one guid's",
       {hijack(hr::State{kCrewman, "Fight", "Shove"}), hijack(hr::State{7, "Run", "Off"}),
        hijack(hr::State{kCrewman, "Fight", "Duck"})},
       {{7, 2.0}, {kCrewman, 2.0}}},
      {"the first hijack clip with a length",
       {hijack(hr::PlayAnimation{kHer, "clip_a", "hijack", false, 0}),
        hijack(hr::PlayAnimation{kHer, "clip_b", "hijack", false, 0}),
        hijack(hr::State{kCrewman, "Fight", "Shove"})},
       {{kCrewman, 1.25}}},
  };
  for (const auto& c : cases) {
    RunnerScene s;
    // Only clip_b has a known length. In the last case clip_a is passed over and the crewman's
    // timer takes 1.25 s instead of the 2.0 s used when no length is known.
    s.data().durations[hash_name("clip_b")] = 1.25f;
    EXPECT_TRUE(s.run(c.queue)) << c.name;
    EXPECT_EQ(s.state.ready_timers, c.timers) << c.name;
  }

  // A due timer is taken out once the scripts' clock reaches it.
  RunnerScene s;
  s.run({hijack(hr::State{kCrewman, "Fight", "Shove"})});
  // The timer is due at 2.0, so a clock of exactly 2.0 already counts as reached.
  s.host->clock = 2.0;
  // Due timers are looked at on each run while a hijack is on, even when the queue is empty.
  s.run({});
  EXPECT_TRUE(s.state.ready_timers.empty());
}

// The crewman's state clip loops when its name, as the lookup knows it, holds "loop" in any
// case; a name without it, or none known, plays it once.
TEST(HijackRequests, TheCrewmansClipLoopsByItsName) {
  // An empty lookup is one of the cases: the runner has to test it before calling, since calling
  // an empty std::function throws.
  const struct {
    const char* name;
    scene::ClipNameLookup names;
    bool once;
  } cases[] = {
      {"a loop", [](std::uint32_t) { return std::optional<std::string>("Crew_Sit_LOOP_a"); }, false},
      {"no loop in its name", [](std::uint32_t) { return std::optional<std::string>("crew_sit"); }, true},
      {"no name known", [](std::uint32_t) { return std::optional<std::string>(); }, true},
      {"no lookup", {}, true},
  };
  for (const auto& c : cases) {
    RunnerScene s;
    // Called directly because RunnerScene::run() passes no name lookup.
    EXPECT_TRUE(run_hijack_requests(s.state, s.data(), *s.host,
                                    {hijack(hr::State{kCrewman, "InVehicle", "Idle"})}, s.scene,
                                    s.game, c.names))
        << c.name;
    ASSERT_TRUE(s.state.crewman) << c.name;
    ASSERT_TRUE(s.state.crewman->player.current) << c.name;
    EXPECT_EQ(s.state.crewman->player.current->once, c.once) << c.name;
  }
}

TEST(HijackRequests, HerStateStartsHerClipAndPutsTheHijackInStageOne) {
  RunnerScene s;
  s.hero_in_car(0);
  // Her figure comes from hero_in_car(); the seat is cleared because she has not taken the car
  // yet.
  s.scene.hero->seat.reset();
  s.run({hijack(hr::State{kHer, "InVehicle", "Idle"})});
  ASSERT_EQ(s.state.stage, HijackStage::One);
  const auto& her = *s.scene.hero->figure;
  // hero_clip is an index into her figure's clip list, not a clip id, so it is checked through the
  // list. The player and lift_clip must hold the same index.
  EXPECT_EQ((*her.clips)[s.state.hero_clip].clip_id, testing::kSitClip);
  EXPECT_EQ(her.player.current->clip, s.state.hero_clip);
  EXPECT_EQ(s.state.lift_clip, s.state.hero_clip);
  EXPECT_EQ(s.state.ready_timers.size(), 1u);
}

// Her skeleton with both hands, the right one 1 m over her root, and a vehicle clip of `length`
// holding the pistol 2.5 m up and 0.3 m ahead, placed by its parent.
void hands_and_pistol(RunnerScene& s, float length) {
  auto skeleton = testing::rider_skeleton();
  // The three parallel arrays grow together, and inverse_bind is brought to the same four entries
  // below. A new bone must be added to all of them.
  skeleton->bone_ids.insert(skeleton->bone_ids.end(), {kRightHand, kLeftHand});
  skeleton->parents.insert(skeleton->parents.end(), {0u, 0u});
  skeleton->rest.insert(skeleton->rest.end(), {engine::kIdentityBone, engine::kIdentityBone});
  // Index 2 is the right hand: the two bones added here follow the two that rider_skeleton()
  // brings.
  skeleton->rest[2].translation = {0, 1, 0};
  skeleton->inverse_bind.resize(4, engine::Mat4(1.0f));
  // The figure is rebuilt on the new skeleton with an empty clip list, so this has to come after
  // hero_in_car(), and her clip is added when her state request runs.
  s.scene.hero->figure =
      scene::make_figure(skeleton, std::make_shared<const std::vector<engine::AnimClip>>(), 0);
  engine::DecodedClip pistol = testing::root_clip(length, false);
  pistol.track_names = {kPistolNode};
  // Both frames hold the same place, so the distance to her hand doesn't change over the clip and
  // the logged spread is 0.00.
  pistol.transforms[0].translation = pistol.transforms[1].translation = {0, 2.5f, 0.3f};
  s.state.vehicle_clip = std::make_shared<const engine::DecodedClip>(pistol);
  // With an identity parent the pistol's track values are already in the model's space.
  s.state.pistol_parent = assets::kIdentity4;
}

TEST(HijackRequests, HerLiftFromHerHandToThePistolOnHerFirstClip) {
  RunnerScene s;
  s.hero_in_car(0);
  s.scene.hero->seat.reset();
  hands_and_pistol(s, 1);
  ScopedLogCapture log;
  s.run({hijack(hr::State{kHer, "InVehicle", "Idle"})});
  ASSERT_EQ(s.state.stage, HijackStage::One);
  // The pistol at 2.5 m less the hand at 1 m gives 1.50 m, and its 0.3 m ahead is the distance
  // across.
  EXPECT_EQ(count_lines(log, "hijack: hand to pistol 1.50 m, spread 0.00, across 0.30 m"), 1u);
  ASSERT_TRUE(s.state.lift);
  // The lift itself is 0.4 m, well short of the 1.50 m measured between hand and pistol.
  EXPECT_NEAR(*s.state.lift, 0.4f, 1e-5f);
  EXPECT_EQ(count_lines(log, "hijack: her clips 0.40 m up"), 1u);
  // A batch of visibility and rumble alone measures nothing again.
  const std::size_t lines = log.lines().size();
  // Comparing the count of all log lines catches a repeated measurement whatever it would print.
  s.run({hijack(hr::Visible{kCrewman, true}), hijack(hr::Rumble{kCrewman, 1})});
  EXPECT_EQ(log.lines().size(), lines);
}

// Clips of a million seconds and more (past 2^21 s an f32 time stops growing by 0.1) are
// measured in a bounded number of samples, with the same answer.
TEST(HijackRequests, HerLiftOverClipsOfEndlessLengthEnds) {
  for (const float length : {1e6f, 3e6f}) {
    RunnerScene s;
    s.hero_in_car(0);
    s.scene.hero->seat.reset();
    // Her own clip gets the same length as the vehicle's, so neither of the two keeps the sampling
    // short.
    s.state.clips[testing::kSitClip] =
        std::make_shared<const engine::DecodedClip>(testing::root_clip(length, false));
    hands_and_pistol(s, length);
    ScopedLogCapture log;
    s.run({hijack(hr::State{kHer, "InVehicle", "Idle"})});
    EXPECT_EQ(count_lines(log, "hijack: hand to pistol 1.50 m, spread 0.00, across 0.30 m"), 1u)
        << length;
    EXPECT_EQ(count_lines(log, "hijack: her clips 0.40 m up"), 1u) << length;
  }
}

TEST(HijackRequests, RumbleKeepsTheLongerTime) {
  // Starting from 1.2 s left, 0.5 is shorter and changes nothing, 3.0 replaces it, and NaN must
  // not get in.
  const struct {
    float seconds;
    double after;
  } cases[] = {{0.5f, 1.2}, {3.0f, 3.0}, {std::numeric_limits<float>::quiet_NaN(), 1.2}};
  for (const auto& c : cases) {
    RunnerScene s;
    s.game.rumble = 1.2;
    // The crewman's 9 s would win over every case here, so the expected values also show that only
    // her rumble reaches the pad.
    s.run({hijack(hr::Rumble{kHer, c.seconds}), hijack(hr::Rumble{kCrewman, 9})});
    EXPECT_EQ(s.game.rumble, c.after) << c.seconds;
  }
  RunnerScene s;
  ScopedLogCapture log;
  s.run({hijack(hr::Rumble{kHer, 0.5f})});
  EXPECT_EQ(count_lines(log, "hijack: pad shakes 0.5 s"), 1u);
}

TEST(HijackRequests, AnExplosionSpawnIsAFireLight) {
  RunnerScene s;
  ScopedLogCapture log;
  // The crate is the counterexample: with two spawns in the batch there must still be one effect.
  s.run({kg::request::Spawn{0, "Big_Explosion", {1, 2, 3}},
         kg::request::Spawn{0, "Crate", {0, 0, 0}}});
  EXPECT_EQ(count_lines(log, "hijack: Big_Explosion"), 1u);
  ASSERT_EQ(s.scene.combat.effects.size(), 1u);
  const combat::TimedEffect& e = s.scene.combat.effects[0];
  EXPECT_EQ(e.kind, combat::EffectKind::FireLight);
  EXPECT_EQ(e.point, Vec3(1, 2, 3));
  EXPECT_EQ(e.size, 2.0f);
  EXPECT_EQ(e.left, 0.6f);
}

// Tracks turning by the given angles (radians, about y) from the first frame to the last.
engine::DecodedClip turning_clip(const std::vector<std::pair<std::uint32_t, float>>& turns) {
  // Transforms are stored frame by frame, with all tracks of a frame together, so track k of the
  // last frame is at turns.size() + k. The first frame keeps its default rotation.
  engine::DecodedClip c;
  c.track_count = static_cast<std::uint32_t>(turns.size());
  c.frame_count = 2;
  c.duration = 1;
  c.transforms.resize(2 * turns.size());
  for (std::size_t k = 0; k < turns.size(); ++k) {
    c.track_names.push_back(turns[k].first);
    // A quaternion holds half the angle: a turn of 0.5 rad about y is stored as (0, sin 0.25, 0,
    // cos 0.25).
    const float h = turns[k].second / 2;
    c.transforms[turns.size() + k].rotation = {0, std::sin(h), 0, std::cos(h)};
  }
  return c;
}

TEST(HijackHatch, TheMovingBoneAndTheHatchsRoof) {
  // The pistol's node and bone_grenade turn the furthest here and are still passed over. In the
  // last case 0xB1 is left with 0.2 rad, too little to count as moving, so there is no bone.
  const struct {
    std::vector<std::pair<std::uint32_t, float>> turns;
    std::optional<std::uint32_t> bone;
  } cases[] = {
      {{{0xB1, 0.1f}, {0xB2, 0.5f}, {kPistolNode, 1.0f}}, 0xB2},
      {{{0xB1, 0.5f}, {0xB2, 0.5f}}, 0xB2},  // the later of equal turns
      {{{0xB1, 0.2f}, {hash_name("bone_grenade"), 1.0f}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(moving_bone(turning_clip(c.turns)), c.bone);

  RunnerScene s;
  assets::ModelNode root, hatch;
  root.name_hash = 0xB0;
  hatch.name_hash = 0xB2;
  hatch.parent = 0;
  // The root keeps its default transform, so this offset is also the point expected for the hatch
  // in the model, with its y as the roof's height.
  hatch.local[3] = {0.5f, 2.0f, -1.0f, 1.0f};
  s.state.vehicle_skeleton = VehicleSkeleton{root, hatch};
  // The clips are stored under lower-case names and requested in mixed case, so finding them
  // depends on hash_name() ignoring case.
  s.state.clips[hash_name("hj_car_still")] =
      std::make_shared<const engine::DecodedClip>(turning_clip({{0xB2, 0.1f}}));
  s.state.clips[hash_name("hj_car_open")] =
      std::make_shared<const engine::DecodedClip>(turning_clip({{0xB2, 0.5f}}));
  ScopedLogCapture log;
  // The still clip turns 0xB2 by only 0.1 rad, so no moving bone is found and hatch_point stays
  // empty, which leaves the search open for the next clip.
  s.run({hijack(hr::PlayAnimation{kHer, "HJ_Car_Still", "hijack", false, 0})});
  EXPECT_EQ(count_lines(log, "hijack: the hatch's roof None m up"), 1u);
  EXPECT_FALSE(s.state.hatch_point);
  // The next hijack clip tries again.
  s.run({hijack(hr::PlayAnimation{kHer, "HJ_Car_Open", "hijack", false, 0})});
  EXPECT_EQ(count_lines(log, "hijack: the hatch's roof Some(2.00) m up"), 1u);
  EXPECT_EQ(s.state.hatch_point, Vec3(0.5f, 2.0f, -1.0f));
  // Compares shared pointers: the state must hold the very clip from its own map, not a copy.
  EXPECT_EQ(s.state.vehicle_clip, s.state.clips[hash_name("hj_car_open")]);
}

}  // namespace
}  // namespace kq::alpha::hijack
