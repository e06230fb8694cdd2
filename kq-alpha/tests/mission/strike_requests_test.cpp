/*
 * Checks how strike requests from the scripts become flying objects, in two stages.
 * `apply_strike_request` resolves a request against the world tables and queues it in a
 * StrikeState; `launch_strikes` then empties that queue into FlyingObjects as flyovers and rounds.
 * The first two tests read the queue after the first stage, and the last two fill it by hand and
 * look only at the second. Heading, speed and gravity scale are settled in the first stage, and
 * the second carries them over unchanged.
 */
#include "kq-alpha/mission/strike_requests.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

namespace r = game::request;

// The heading drops the height difference and has length one: from the origin to (3, 7, 4) the
// ground distance is 5, which gives (0.6, 0, 0.8). A target straight above the start leaves no
// ground distance to divide by, so the heading falls back to +z. Speeds of 0.5 and -3 are both
// flown at 1, while the log line keeps the speed that was asked for.
TEST(StrikeRequests, FlybysFlyOnTheGroundPlaneAtOneMetreASecondAtLeast) {
  struct Case {
    Position from, to;
    float speed;
    Position heading;
    float flown;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0},
       {3, 7, 4},
       20,
       {0.6f, 0, 0.8f},
       20,
       "strike: Jet flies from [0, 0, 0] over [3, 7, 4] at 20 m/s"},
      {{1, 0, 1},
       {1, 90, 1},
       12.5f,
       {0, 0, 1},
       12.5f,
       "strike: Jet flies from [1, 0, 1] over [1, 90, 1] at 12.5 m/s"},
      {{0, 0, 0},
       {10, 0, 0},
       0.5f,
       {1, 0, 0},
       1,
       "strike: Jet flies from [0, 0, 0] over [10, 0, 0] at 0.5 m/s"},
      {{0, 0, 0},
       {10, 0, 0},
       -3,
       {1, 0, 0},
       1,
       "strike: Jet flies from [0, 0, 0] over [10, 0, 0] at -3 m/s"},
  };
  for (const Case& c : cases) {
    StrikeState strikes;
    kq::ScopedLogCapture log;
    apply_strike_request(strikes, r::Flyby{7, "Jet", c.from, c.to, c.speed}, empty_world_tables());
    ASSERT_EQ(strikes.flybys.size(), 1u);
    EXPECT_EQ(strikes.flybys[0].heading, c.heading) << c.line;
    EXPECT_EQ(strikes.flybys[0].speed, c.flown);
    EXPECT_FALSE(strikes.flybys[0].klass);  // the empty tables know no name
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

// An Along launch takes only its direction from the request; its speed is the template's, or 80
// when there is no usable one. East (2, 0, 0) therefore becomes (80, 0, 0), and a direction of
// zero length becomes straight down, (0, -80, 0). A Velocity launch passes through as given.
TEST(StrikeRequests, OrdnanceTakesItsSpeedAndClassFromTheTemplate) {
  engine::WorldTables t;
  // The request carries only a name: "Bomb" is matched to id 0x40 for the projectile data, and in
  // lower case, as "bomb", for the model key.
  t.name_by_id[0x40] = "Bomb";
  engine::NameEntry bomb;
  bomb.model_present = 1;
  bomb.model_key = 0x77;
  t.entry_by_name["bomb"] = bomb;
  t.entry_by_name["shell"] = bomb;
  engine::ProjectileEntry slow;
  slow.velocity = -2;
  slow.gravity_scale = 0.5f;
  t.projectile_links[0x40] = slow;
  StrikeState strikes;
  const game::OrdnanceLaunch down{game::OrdnanceLaunch::Kind::Along, {0, 0, 0}};
  const game::OrdnanceLaunch given{game::OrdnanceLaunch::Kind::Velocity, {1, 2, 3}};
  const game::OrdnanceLaunch east{game::OrdnanceLaunch::Kind::Along, {2, 0, 0}};
  // A name the tables do not know is still queued: it gets the default speed, a scale of 1 and no
  // entity, and adds nothing to `classes`.
  apply_strike_request(strikes, r::Ordnance{1, "Nothing", {}, down, {}, std::nullopt, std::nullopt},
                       empty_world_tables());
  apply_strike_request(strikes, r::Ordnance{2, "Bomb", {}, given, {}, std::nullopt, std::nullopt},
                       t);
  apply_strike_request(
      strikes,
      r::Ordnance{3, "Bomb", {}, east, {}, game::OrdnanceTarget{std::nullopt, {4, 5, 6}}, 9}, t);
  ASSERT_EQ(strikes.ordnance.size(), 3u);
  EXPECT_EQ(strikes.ordnance[0].velocity, (Position{0, -80, 0}));
  EXPECT_FALSE(strikes.ordnance[0].entity);
  EXPECT_EQ(strikes.ordnance[0].scale, 1.0f);
  EXPECT_EQ(strikes.ordnance[1].velocity, (Position{1, 2, 3}));
  EXPECT_EQ(strikes.ordnance[1].entity, 0x40u);
  EXPECT_EQ(strikes.ordnance[1].klass, 0x77u);  // the template has none: the name table's
  EXPECT_EQ(strikes.ordnance[1].scale, 0.5f);
  EXPECT_EQ(strikes.ordnance[2].velocity, (Position{80, 0, 0}));  // a speed of -2 counts as none
  EXPECT_TRUE(strikes.ordnance[2].has_target);
  EXPECT_EQ(strikes.ordnance[2].target_at, (Position{4, 5, 6}));
  // Two bombs of the same class leave two entries: duplicates are kept, not merged.
  EXPECT_EQ(strikes.classes, (std::vector<std::uint32_t>{0x77, 0x77}));
}

TEST(StrikeRequests, LaunchedStrikesFlyByTheirGuid) {
  StrikeState strikes;
  PendingFlyby f;
  f.guid = 0x51;
  f.from = {0, 50, 0};
  f.heading = {0, 0, 1};
  f.speed = 60;
  f.to = {0, 0, 300};
  strikes.flybys.push_back(f);
  alpha::game::FlyingObjects flying;
  launch_strikes(strikes, flying);
  EXPECT_TRUE(strikes.flybys.empty());
  ASSERT_EQ(flying.flyovers.size(), 1u);
  const alpha::game::Flyover& o = flying.flyovers[0];
  EXPECT_EQ(o.id, 0x51u);
  EXPECT_EQ(o.position, engine::Vec3(0, 50, 0));
  EXPECT_EQ(o.heading, engine::Vec3(0, 0, 1));
  EXPECT_EQ(o.speed, 60.0f);
  EXPECT_EQ(o.target, engine::Vec3(0, 0, 300));
  EXPECT_FALSE(o.passed);
  launch_strikes(strikes, flying);  // taken once
  EXPECT_EQ(flying.flyovers.size(), 1u);
}

// The kind of fuse decides the round's kind and distance, while the fuse time is settled apart
// from it: a Distance fuse of 250 with a template time of 3 gives a range-limited round that also
// has a fuse time of 3.
TEST(StrikeRequests, LaunchedOrdnanceTakesItsFuseAndHoming) {
  using Fuse = game::OrdnanceFuse;
  struct Case {
    Fuse fuse;
    std::optional<float> template_fuse;
    bool target, template_turns;
    std::uint32_t kind;
    float distance;
    std::uint32_t has_fuse;
    float fuse_time;
    std::uint32_t homing;
  };
  const std::vector<Case> cases = {
      {{Fuse::Kind::Impact, 0, {}, std::nullopt}, std::nullopt, false, false, alpha::game::kRoundPlain, 0, 0, 0, 0},
      {{Fuse::Kind::Obstructed, 6, {}, std::nullopt}, std::nullopt, false, false, alpha::game::kRoundProximity, 6, 0,
       0, 0},
      {{Fuse::Kind::Distance, 250, {}, std::nullopt}, 3.0f, false, false, alpha::game::kRoundRangeLimited, 250, 1, 3,
       0},
      // A named fuse's own value times it only when the template has no fuse time.
      {{Fuse::Kind::Other, 0, "timer", 4.5f}, std::nullopt, false, false, 0, 0, 1, 4.5f, 0},
      {{Fuse::Kind::Other, 0, "timer", 4.5f}, 2.0f, false, false, 0, 0, 1, 2, 0},
      // Homing needs both a target and a template that can turn.
      {{Fuse::Kind::Impact, 0, {}, std::nullopt}, std::nullopt, true, true, alpha::game::kRoundPlain, 0, 0, 0, 1},
      {{Fuse::Kind::Impact, 0, {}, std::nullopt}, std::nullopt, true, false, alpha::game::kRoundPlain, 0, 0, 0, 0},
      {{Fuse::Kind::Impact, 0, {}, std::nullopt}, std::nullopt, false, true, alpha::game::kRoundPlain, 0, 0, 0, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    StrikeState strikes;
    PendingOrdnance o;
    // A different guid for each case shows that `impact_key` is the ordnance's own guid and not a
    // fixed value.
    o.guid = 0x90 + static_cast<Guid>(i);
    o.fuse = c.fuse;
    o.template_value = c.template_fuse;
    o.has_target = c.target;
    o.target_at = {1, 2, 3};
    // Left empty otherwise, which is how a template that cannot turn looks to the launch.
    if (c.template_turns) o.template_pair = engine::HomingTurn{0.5f, 30};
    o.at = {4, 5, 6};
    o.velocity = {0, -80, 0};
    o.scale = 0.25f;
    strikes.ordnance.push_back(o);
    alpha::game::FlyingObjects flying;
    launch_strikes(strikes, flying);
    EXPECT_TRUE(strikes.ordnance.empty());
    ASSERT_EQ(flying.rounds.size(), 1u) << i;
    const alpha::game::Round& r = flying.rounds[0];
    EXPECT_EQ(r.impact_key, o.guid) << i;
    EXPECT_EQ(r.kind, c.kind) << i;
    EXPECT_EQ(r.distance, c.distance) << i;
    EXPECT_EQ(r.fuse, c.has_fuse) << i;
    EXPECT_EQ(r.fuse_time, c.fuse_time) << i;
    EXPECT_EQ(r.homing, c.homing) << i;
    EXPECT_EQ(r.homing_active, c.homing == 1) << i;
    EXPECT_EQ(r.position, engine::Vec3(4, 5, 6));
    EXPECT_EQ(r.velocity, engine::Vec3(0, -80, 0));
    EXPECT_EQ(r.gravity_scale, 0.25f);
    if (c.homing) {
      EXPECT_EQ(r.homing_target, engine::Vec3(1, 2, 3));
      EXPECT_EQ(r.turn_limits, (std::array<float, 2>{0.5f, 30}));
    }
  }
}

}  // namespace
}  // namespace kq::alpha::mission
