/*
 * Deliveries are flown here from start to removal by ticking one shared DeliveryState. A flight
 * approaches in phase 0, hovers and lets go of its loads in phase 1, and leaves in phase 2.
 * Released crates then live in the state on their own, fall, land, take damage and break into
 * pickups, while carried vehicles get a physics body. Models are looked up in the supply by key,
 * so a test that needs a crate's body or its drawing inserts the model first.
 */
#include "kq-alpha/traffic/flights.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-alpha/traffic/delivery_draw.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::traffic {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;
constexpr std::uint32_t kCrateModel = 0xc1;
constexpr std::uint32_t kAircraft = 0xa1;

// Each part gets its own node index and one three-index range, so the number of drawn entries
// tells how many parts were visible.
DeliveryModel box_entry(ModelBox bounds, std::uint32_t parts = 1) {
  auto m = std::make_shared<engine::RenderModel>();
  for (std::uint32_t i = 0; i < parts; ++i) {
    engine::MeshPart part;
    part.node = static_cast<std::uint16_t>(i);
    part.ranges.push_back(engine::DrawRange{0, 3, render::MaterialId{7}, false});
    m->parts.push_back(part);
  }
  DeliveryModel e;
  e.model = m;
  e.bounds = bounds;
  return e;
}

combat::Leaves leaves(std::uint32_t t) {
  combat::Leaves l;
  l.template_key = t;
  l.reach = 2;
  return l;
}

class FlightsTest : public ::testing::Test {
 protected:
  // Ticks until the flight reaches the phase, or the time runs out; the reports of every tick.
  std::vector<DropReport> fly_until(std::uint8_t phase, float seconds = 200) {
    // The loop also ends when the list of flights is empty or the time is up, so a caller has to
    // check the phase or the list before relying on flights[0]. The default of 200 s is 12000
    // ticks.
    std::vector<DropReport> all;
    for (int i = 0; i < seconds * 60 && !state.flights.empty() && state.flights[0].phase < phase; ++i) tick(all);
    return all;
  }
  // Appends to the caller's list, so reports add up over several ticks and a release that happens
  // twice would show as a second entry.
  void tick(std::vector<DropReport>& all) {
    auto r = run_delivery(state, kDt, island.physics, island.vehicles, hero);
    all.insert(all.end(), r.begin(), r.end());
  }
  TrafficIsland island;
  DeliveryState state;
  engine::Vec3 hero{0, 0, 0};
};

TEST_F(FlightsTest, WithoutLoadsItHoversEightMetresUpAndLetsGoOnce) {
  // The third number is the id that decides whether a flight is replaced; the fourth is the guid
  // that appears in reports and log lines. Coming from z = -300 toward the origin, the heading is
  // +z, which is yaw 0.
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {}, {0, 50, -300}, {0, 0, 0});
  EXPECT_EQ(state.flights[0].yaw, 0);
  auto reports = fly_until(1);
  ASSERT_EQ(state.flights[0].phase, 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_NEAR(state.flights[0].position.y, 8, 0.4f);
  EXPECT_NEAR(state.flights[0].position.z, 0, 0.6f);
  for (int i = 0; i < 89; ++i) tick(reports);
  EXPECT_TRUE(reports.empty());
  // 1.5 s over the point, as the f32 timer sums it: the 90th or the 91st tick.
  tick(reports);
  tick(reports);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].guid, 9u);
  EXPECT_EQ(reports[0].point, engine::Vec3(0, 0, 0));
  EXPECT_TRUE(reports[0].vehicles.empty());
  reports = fly_until(2);
  EXPECT_TRUE(reports.empty());  // once only
  // It leaves along its heading, climbing, and is gone 60 s later.
  for (int i = 0; i < 600; ++i) tick(reports);
  EXPECT_GT(state.flights[0].position.z, 50);
  EXPECT_GT(state.flights[0].position.y, 20);
  for (int i = 0; i < 3000 && !state.flights.empty(); ++i) tick(reports);
  EXPECT_TRUE(state.flights.empty());
  // This flight was never redirected and its removal leaves no departure record, unlike the
  // redirected one in ARedirectWithinThirtyMetresIsIgnored.
  EXPECT_TRUE(state.departures.empty());
}

TEST_F(FlightsTest, AStartAtTheHoverPointArrivesOnTheFirstTick) {
  // The start is 0.3 m beside the hover point (0, 8, 0), which is close enough to count as
  // arrived, so the phase changes without any travel.
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {}, {0.3f, 8, 0}, {0, 0, 0});
  std::vector<DropReport> r;
  tick(r);
  EXPECT_EQ(state.flights[0].phase, 1);
}

TEST_F(FlightsTest, TheSameIdReplacesTheFlightAndRefusesPointsThatAreNotFinite) {
  start_delivery(state, {kAircraft, 3, 1, 9}, {{100, kCrateModel, {}}}, {0, 50, -300}, {0, 0, 0});
  start_delivery(state, {std::nullopt, std::nullopt, 1, 10}, {}, {0, 50, 300}, {0, 0, 0});
  ASSERT_EQ(state.flights.size(), 1u);
  EXPECT_EQ(state.flights[0].guid, 10u);
  // Models asked for by the first flight stay wanted after it is replaced: the request belongs to
  // the supply, not to the flight. The second flight has no model and adds none.
  EXPECT_EQ(state.supply.wanted, (std::vector<std::uint32_t>{kAircraft, kCrateModel}));
  ScopedLogCapture log;
  // Id 2 is new, so an unchanged count of one shows that the refused flight was not stored at all.
  EXPECT_FALSE(start_delivery(state, {std::nullopt, std::nullopt, 2, 11}, {}, {NAN, 50, 300}, {0, 0, 0}));
  EXPECT_EQ(state.flights.size(), 1u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"delivery: 11 refused: its start or drop point is not finite"}));
}

TEST_F(FlightsTest, TheDropPointFollowsGroundNearItButNotARoofAbove) {
  // The ground is at y = 0. The first drop point is 10 m above it and is pulled down to 0. The
  // second is 16 m below it, so that surface counts as a roof and the height stays at -16.
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {}, {0, 50, -300}, {0, 10, 0});
  start_delivery(state, {std::nullopt, std::nullopt, 2, 9}, {}, {0, 50, -300}, {50, -16, 0});
  std::vector<DropReport> r;
  tick(r);
  EXPECT_EQ(state.flights[0].drop_point.y, 0);
  EXPECT_EQ(state.flights[1].drop_point.y, -16);
}

TEST_F(FlightsTest, ACrateFallsLandsAndBreaksIntoARow) {
  // A cube of 1 m with its base at y = 0, so a landed crate has its centre at 0.5 and a radius of
  // 0.5.
  insert_supply_entry(state.supply, kCrateModel, box_entry({{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}));
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {{100, kCrateModel, {leaves(1), leaves(2), leaves(3)}}},
                 {0, 50, -300}, {0, 0, 0});
  ScopedLogCapture log;
  auto reports = fly_until(1);
  // The flight is already hovering, so 120 ticks, or 2 s, leave room for the 1.5 s wait before the
  // release.
  for (int i = 0; i < 120 && reports.empty(); ++i) tick(reports);
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(state.crates.size(), 1u);
  const std::string line = log.lines().back();
  EXPECT_TRUE(line.starts_with("delivery: 9 lets go of 100 (a crate) at [0.0, ")) << line;
  EXPECT_TRUE(line.ends_with(" m over the drop point [0.0, 0.0, 0.0]")) << line;
  // The crate exists from the release on, but it has no landed bounds while it is still falling.
  EXPECT_FALSE(landed_crate_bounds(state, 100));
  for (int i = 0; i < 240 && state.crates[0].falling; ++i) tick(reports);
  const Crate& c = state.crates[0];
  ASSERT_FALSE(c.falling);
  EXPECT_NEAR(c.position.y, 0, 1e-4f);
  // Its body stands on the ground, registered under the crate's id.
  const auto hit = engine::ray_cast_with_owner(island.physics, c.position + engine::Vec3{0, 5, 0}, {0, -1, 0}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->owner, engine::collider_owner_of(crate_target(100)));
  const auto bounds = landed_crate_bounds(state, 100);
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->centre.y, 0.5f, 1e-4f);
  EXPECT_EQ(bounds->radius, 0.5f);
  // A hit of 60 does not break it; a second of 60 does.
  const OwnerHit hits[] = {{crate_target(100), 60}, {crate_target(7), 500}};
  // Damage adds up over calls: 60 is not enough, 120 is. The hit of 500 is aimed at id 7, which no
  // crate has, and must not count for crate 100.
  EXPECT_TRUE(break_crates(state, island.physics, hits, {}).empty());
  const auto broken = break_crates(state, island.physics, std::span(hits).first(1), {});
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(state.broken, broken);
  EXPECT_FALSE(landed_crate_bounds(state, 100));
  ASSERT_EQ(state.pickups.size(), 3u);
  // The broken crate stays in state.crates with its position and yaw, so the reference c can still
  // be read here.
  const float yaw = c.yaw;
  for (int k = 0; k < 3; ++k) {
    // Three leaves lie 0.7 m apart at -0.7, 0 and 0.7 along the crate's own x axis, which yaw
    // turns to (cos, 0, -sin). The middle one lands on the crate's position.
    const float along = (k - 1) * 0.7f;
    EXPECT_NEAR(state.pickups[k].position.x, c.position.x + std::cos(yaw) * along, 1e-4f);
    EXPECT_NEAR(state.pickups[k].position.z, c.position.z - std::sin(yaw) * along, 1e-4f);
    EXPECT_EQ(state.pickups[k].leaves.template_key, k + 1u);
    EXPECT_EQ(state.pickups[k].source, 100u);
  }
  // From 5 m up, a ray of 4.5 m ends at y = 0.5, inside where the crate stood but above the
  // ground, so a miss proves that the body is gone.
  EXPECT_FALSE(engine::ray_cast_with_owner(island.physics, c.position + engine::Vec3{0, 5, 0}, {0, -1, 0}, 4.5f));
  // A broken crate is never hit again.
  EXPECT_TRUE(break_crates(state, island.physics, hits, std::vector<engine::Vec3>{c.position}).empty());
}

TEST_F(FlightsTest, TwoBlastsBreakACrateOnceAndAPendingModelLandsWithoutABody) {
  Crate c;
  c.id = 5;
  // Landing does not wait for the model. Without one there are no bounds to build a body from, yet
  // the crate must still come to rest and be breakable.
  c.model = kCrateModel;  // never loaded
  c.position = {0, 3, 0};
  c.leaves = {leaves(4)};
  state.crates.push_back(c);
  for (int i = 0; i < 60; ++i) step_crates(state, kDt, island.physics);
  ASSERT_FALSE(state.crates[0].falling);
  // The ray stops at y = 0.1, short of the ground, so only a crate body could be hit.
  EXPECT_FALSE(engine::ray_cast_with_owner(island.physics, {0, 5, 0}, {0, -1, 0}, 4.9f));
  // Two blasts 3 m and 5.9 m from the crate in one call must give one broken crate and one set of
  // pickups. The same blasts in a second call find it already broken.
  const std::vector<engine::Vec3> blasts{{3, 0, 0}, {-5.9f, 0, 0}};
  EXPECT_EQ(break_crates(state, island.physics, {}, blasts).size(), 1u);
  ASSERT_EQ(state.pickups.size(), 1u);
  EXPECT_EQ(state.pickups[0].position, state.crates[0].position);  // one leaf: at its centre
  EXPECT_TRUE(break_crates(state, island.physics, {}, blasts).empty());
}

TEST_F(FlightsTest, ACarriedVehicleGetsItsBodyAtTheRelease) {
  // The vehicle starts without a body, and its pose comes from the flight that carries it until
  // the release.
  auto& v = island.vehicles.emplace_back();
  v.guid = 55;
  v.rig = car_rig();
  v.model_box = {{-1, 0, -2}, {1, 1.5f, 2}};
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {{55, std::nullopt, {}}}, {0, 50, -300}, {0, 0, 0});
  auto poses = delivery_object_poses(state, island.vehicles);
  ASSERT_EQ(poses.size(), 3u);
  EXPECT_EQ(poses[0].id, 1u);
  EXPECT_EQ(poses[1].id, 9u);
  EXPECT_EQ(poses[2].id, 55u);
  // Hung by the top of its box, 5 m under the aircraft.
  EXPECT_NEAR(poses[2].position.y, 50 - 5 - 1.5f, 1e-4f);
  ScopedLogCapture log;
  fly_until(1);
  std::vector<DropReport> reports;
  for (int i = 0; i < 120 && reports.empty(); ++i) tick(reports);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].vehicles, (std::vector<std::uint32_t>{55}));
  ASSERT_TRUE(island.vehicles[0].body);
  EXPECT_TRUE(log.lines().back().starts_with("delivery: 9 lets go of 55 (a vehicle) at [0.0, ")) << log.lines().back();
  // Hover = 0 + 3 + 1.5 + 5: the vehicle hangs with its bottom 3 m over the point.
  const auto m = engine::vehicle_matrix(island.physics, *island.vehicles[0].body);
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[3].y, 3, 0.2f);
  fly_until(2);
  EXPECT_EQ(delivery_object_poses(state, island.vehicles).size(), 0u);  // leaving, released
}

TEST_F(FlightsTest, ARedirectWithinThirtyMetresIsIgnored) {
  start_delivery(state, {std::nullopt, std::nullopt, 1, 9}, {}, {0, 8, 0}, {0, 0, 0});
  // The redirect is written straight into the flight before it leaves. At 10 m it is too near to
  // steer by, so the sideways speed must stay exactly 0.
  state.flights[0].redirect = engine::Vec3{10, 0, 0};
  fly_until(2);
  std::vector<DropReport> r;
  tick(r);  // the first tick of leaving: along its heading, not toward the point 10 m off
  EXPECT_EQ(state.flights[0].velocity.x, 0);
  EXPECT_GT(state.flights[0].velocity.z, 0);
  // Using the flight's current z puts the new target straight along -x, however far it has already
  // flown along its heading.
  state.flights[0].redirect = engine::Vec3{-500, 0, state.flights[0].position.z};
  for (int i = 0; i < 600; ++i) tick(r);
  EXPECT_LT(state.flights[0].position.x, -50);
  // With the hero moved 5000 m away, the next tick removes the flight and records its guid as a
  // departure.
  hero = {5000, 0, 0};
  tick(r);
  EXPECT_TRUE(state.flights.empty());
  ASSERT_EQ(state.departures.size(), 1u);
  EXPECT_EQ(state.departures[0].guid, 9u);
}

TEST_F(FlightsTest, DrawsTheAircraftItsLoadsCratesAndPickups) {
  // The base of the aircraft's box is at -1, which moves the start of the sling to 50 - 1 = 49.
  // The hanging crate's top is then 5 m lower, at 44.
  auto aircraft = box_entry({{-3, -1, -5}, {3, 2, 5}}, 2);
  aircraft.spinners.push_back({{1}, {0, 2, 0}, {0, 1, 0}, 6});
  insert_supply_entry(state.supply, kAircraft, aircraft);
  auto crate = box_entry({{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}, 2);
  // The model is shared as const, so the cast is needed to add the state masks. It is sound
  // because box_entry created the object as non-const.
  auto& masks = const_cast<engine::RenderModel&>(*crate.model).state_masks;
  masks[0] = {0, 1};  // whole: part 1 hidden
  masks[1] = {1, 0};  // broken: part 0 hidden
  crate.switch_states = {"whole", "broken"};
  insert_supply_entry(state.supply, kCrateModel, crate);
  insert_supply_entry(state.supply, 0x99, box_entry({{-0.05f, 0, -0.1f}, {0.05f, 1.2f, 0.1f}}));
  start_delivery(state, {kAircraft, std::nullopt, 1, 9}, {{100, kCrateModel, {}}}, {0, 50, -300}, {0, 0, 0});
  // The clock is set by hand so the spinner's angle is known without ticking: 30 × 0.1 = 3 rad.
  state.flights[0].clock = 0.1f;
  engine::DrawList list;
  auto draws = draw_deliveries(state, list, island.vehicles);
  ASSERT_EQ(list.entries.size(), 3u);  // two aircraft parts and the hanging crate (state 0 masks nothing here)
  // The spinning part turns 30 rad/s × 0.1 s about its pivot.
  const auto& spun = list.entries[1].record.world;
  EXPECT_NEAR(spun[0], std::cos(3.0f), 1e-5f);
  ASSERT_EQ(draws.slings.size(), 1u);
  EXPECT_NEAR(draws.slings[0].from.y, 49, 1e-4f);
  EXPECT_NEAR(draws.slings[0].to.y, 44, 1e-4f);
  // A crate on the ground, whole then broken, and a rifle lying flat.
  state.flights.clear();
  Crate c;
  c.model = kCrateModel;
  c.falling = false;
  state.crates.push_back(c);
  LoosePickup p;
  p.leaves.model = 0x99;
  p.position = {4, 0, 0};
  place_weapon_pickup(state, p);
  list.entries.clear();
  draw_deliveries(state, list, island.vehicles);
  // One visible crate part and the rifle. Breaking swaps which part of the crate is hidden, so the
  // count stays at two.
  ASSERT_EQ(list.entries.size(), 2u);
  state.crates[0].broken = true;
  list.entries.clear();
  draw_deliveries(state, list, island.vehicles);
  ASSERT_EQ(list.entries.size(), 2u);
  // With two equal state names the model has no separate broken look. A broken crate is then not
  // drawn, which leaves only the rifle.
  state.supply.models.at(kCrateModel)->switch_states = {"same", "same"};
  list.entries.clear();
  draw_deliveries(state, list, island.vehicles);
  ASSERT_EQ(list.entries.size(), 1u);
  const auto& rifle = list.entries[0].record.world;
  // Taller than wide and deep, narrower in x than z: turned about x, its length now along z,
  // resting on the ground.
  EXPECT_NEAR(rifle[6], 1, 1e-6f);  // the model's y axis points along world z
  // Lying down, the 0.2 m depth becomes the height. The box reaches 0.1 below the model's origin,
  // so the origin is lifted by 0.1 to rest on the ground.
  EXPECT_NEAR(rifle[13], 0.1f, 1e-5f);
}

TEST(LoosePickups, APairIsPlacedOnceAndTakenOnce) {
  DeliveryState state;
  LoosePickup a;
  a.source = 3;
  a.leaves.template_key = 8;
  a.leaves.model = 0x42;
  LoosePickup b = a;
  b.position = {1, 0, 0};
  LoosePickup other = a;
  other.leaves.template_key = 9;
  // Source and template key together identify a pickup. Placing b removes a and appends b, so the
  // other one moves to index 0 and b is at index 1. Their common model is wanted only once.
  place_weapon_pickup(state, a);
  place_weapon_pickup(state, other);
  place_weapon_pickup(state, b);
  ASSERT_EQ(state.pickups.size(), 2u);
  EXPECT_EQ(state.pickups[1].position, engine::Vec3(1, 0, 0));
  EXPECT_EQ(state.supply.wanted, (std::vector<std::uint32_t>{0x42}));
  EXPECT_TRUE(take_pickup_at(state, 3, 8));
  EXPECT_FALSE(take_pickup_at(state, 3, 8));
  EXPECT_EQ(state.pickups.size(), 1u);
  std::vector<std::uint32_t> streamed{0x42, 0x43, 0x43};
  // The caller's list is emptied as it is handed over, and keys already wanted are not added
  // again: 0x42 was there before, and 0x43 is added once although listed twice.
  request_models(streamed, state.supply);
  EXPECT_TRUE(streamed.empty());
  EXPECT_EQ(state.supply.wanted, (std::vector<std::uint32_t>{0x42, 0x43}));
}

TEST(Crates, RemovingACrateTakesItsBodyAndEveryCrateOfThatId) {
  DeliveryState state;
  auto physics = engine::new_physics_world();
  Crate c;
  c.id = 4;
  c.falling = false;
  state.crates = {c, c};
  // Two crates share id 4 but differ in model, which shows that removal goes by id alone and does
  // not stop at the first match.
  state.crates[1].model = 1;
  Crate other = c;
  other.id = 5;
  state.crates.push_back(other);
  // The crates are made by hand, without a landing step, so the body is registered here under the
  // owner that remove_crate looks up.
  engine::add_object_body(physics, engine::collider_owner_of(crate_target(4)),
                          std::make_shared<engine::ModelCollision>(engine::box_shape({1, 1, 1})), {0, 0, 0},
                          engine::Quat(1, 0, 0, 0));
  remove_crate(state, 9, &physics);
  EXPECT_EQ(state.crates.size(), 3u);
  remove_crate(state, 4, &physics);
  ASSERT_EQ(state.crates.size(), 1u);
  EXPECT_EQ(state.crates[0].id, 5u);
  EXPECT_FALSE(engine::find_object_body(physics, engine::collider_owner_of(crate_target(4))));
}

}  // namespace
}  // namespace kq::alpha::traffic
