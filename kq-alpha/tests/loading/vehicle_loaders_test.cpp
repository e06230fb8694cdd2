/*
 * Starts the vehicle loaders on a small island install and checks the message that comes back or
 * the line that is logged. A loader walks its list of candidates in order, passes over those
 * without a rig, and sends the first usable one with its model. Launch owns the channel and lets a
 * test wait for the outcome, including the outcome that nothing is sent. Failures of parked
 * vehicles are only logged, while a mission vehicle's failure is also sent as a message.
 */
#include "kq-alpha/loading/vehicle_launch.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/osprey/osprey_asset.hpp"
#include "kq-engine/physics/rigid_engine.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

const VehicleCandidate kTruckAsCar{"car", "Truck", si::kTruckModel};  // no wheels: no rig
const VehicleCandidate kBoat{"boat", "Patrol Boat", si::kBoatModel};
const VehicleCandidate kOsprey{"helicopter", "Tilt Rotor", engine::kOspreyModelKey};
// No model in the small archive has this key. The log must name it as 0badf00d, which the failure
// test looks for.
const VehicleCandidate kMissing{"boat", "Ghost", 0x0BADF00D};

// One launch with its own channel. The sender is held in an optional so that result can let go of
// it before waiting.
struct Launch {
  std::optional<engine::GameInstall> install;
  std::optional<kq::Sender<SceneLoad>> tx;
  kq::Receiver<SceneLoad> rx{nullptr};
  explicit Launch(std::optional<engine::GameInstall> i) : install(std::move(i)) {
    auto [t, r] = kq::unbounded_channel<SceneLoad>();
    tx.emplace(std::move(t));
    rx = std::move(r);
  }
  // Must be called before result, which empties tx; reading *tx after that is undefined.
  VehicleLaunchContext game() const { return VehicleLaunchContext{install, *tx}; }
  // The launch's message, or none once its thread has ended without one.
  std::optional<SceneLoad> result() {
    // While this sender lives the channel stays open, and a loader that ends without a message
    // would leave the wait below with no end to notice.
    tx.reset();
    return testing::next_message(rx);
  }
};

// A candidate without a rig is skipped, not treated as a failure, and the order of the list
// decides between two good ones: the boat wins when it stands before the tilt-rotor.
TEST(VehicleLoaders, FirstCandidateWithARigWins) {
  testing::IslandInstall island;
  struct Case {
    const char* name;
    std::vector<VehicleCandidate> candidates;
    std::uint32_t model;
  };
  const Case cases[] = {
      {"boat after a rigless truck", {kTruckAsCar, kBoat}, si::kBoatModel},
      {"tilt-rotor after a rigless truck", {kTruckAsCar, kOsprey}, engine::kOspreyModelKey},
      {"boat before the tilt-rotor", {kBoat, kOsprey}, si::kBoatModel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh channel per case, so a message cannot be taken for that of the case before.
    Launch launch(island.install);
    start_parked_vehicle_load(launch.game(), c.candidates);
    auto got = launch.result();
    ASSERT_TRUE(got);
    const auto* v = std::get_if<VehicleLoaded>(&*got);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->spawn.model_key, c.model);
    // The model travels with the rig, the tilt-rotor's as well.
    EXPECT_FALSE(v->model.model.batches.empty());
    if (c.model == engine::kOspreyModelKey) EXPECT_TRUE(v->model.model.collision.has_value());
  }
}

// What the loader sends of the tilt-rotor is drawn exactly as the engine's own model of it.
TEST(VehicleLoaders, TiltRotorModelIsTheEnginesGeneratedAircraft) {
  // Needs no install: the model is generated by the engine, and both sides are turned into draw
  // sources before they are compared.
  const TexturedModel sent = osprey_loaded_model();
  const engine::DrawModelSource drawn = engine::draw_model_source(sent.model, engine::kOspreyModelKey);
  const engine::DrawModelSource own = engine::osprey_draw_source();
  ASSERT_EQ(drawn.geometries.size(), own.geometries.size());
  // With two empty lists the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(own.geometries.empty());
  for (std::size_t i = 0; i < own.geometries.size(); ++i) {
    SCOPED_TRACE(i);
    const engine::DrawGeometry& a = drawn.geometries[i];
    const engine::DrawGeometry& b = own.geometries[i];
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
      EXPECT_EQ(a.groups[g].first, b.groups[g].first);
      EXPECT_EQ(a.groups[g].count, b.groups[g].count);
      EXPECT_EQ(a.groups[g].material, b.groups[g].material);
    }
    EXPECT_EQ(a.node_transform, b.node_transform);
    EXPECT_EQ(a.centre, b.centre);
    EXPECT_EQ(a.node, b.node);
  }
  EXPECT_EQ(drawn.materials, own.materials);
  EXPECT_EQ(drawn.bounds, own.bounds);
  EXPECT_TRUE(sent.textures.empty());  // nothing read from an archive

  // It collides with its own triangles, placed where they are drawn.
  ASSERT_TRUE(sent.model.collision);
  EXPECT_EQ(sent.model.collision->source, 1);
  const auto [lo, hi] = engine::shape_local_bounds(*sent.model.collision->shape);
  const engine::RigBox& box = engine::build_osprey_data().bounds;
  for (int k = 0; k < 3; ++k) {
    // The shape must stay inside the aircraft's bounds on all three axes; the small margin allows
    // for rounding of floats.
    EXPECT_GE(lo[k], box.min[k] - 1e-3f);
    EXPECT_LE(hi[k], box.max[k] + 1e-3f);
  }
  EXPECT_LT(lo.y, box.min.y + 0.5f);  // the wheels touch the bottom of the bounds
}

// The kind and the name in the spawn are those of the candidate, and the texture arrives already
// decoded, so its width can be read without the archive.
TEST(VehicleLoaders, BoatArrivesWithItsTextureDecoded) {
  testing::IslandInstall island;
  Launch launch(island.install);
  start_parked_vehicle_load(launch.game(), {kBoat});
  auto got = launch.result();
  ASSERT_TRUE(got && std::holds_alternative<VehicleLoaded>(*got));
  const auto& v = std::get<VehicleLoaded>(*got);
  EXPECT_EQ(v.spawn.drivable_kind, "boat");
  EXPECT_EQ(v.spawn.template_name, "Patrol Boat");
  ASSERT_EQ(v.model.textures.size(), 1u);
  EXPECT_EQ(v.model.textures[0].key, si::kBoatTexture);
  ASSERT_TRUE(v.model.textures[0].texture);
  EXPECT_EQ(v.model.textures[0].texture->width, 4u);
}

// A parked vehicle that cannot be loaded sends no message; exactly one log line that starts with
// the label tells of it.
TEST(VehicleLoaders, FailuresLogTheLabelAndSendNothing) {
  testing::IslandInstall island;
  alpha::testing::TempDir empty;
  struct Case {
    const char* name;
    engine::GameInstall install;
    std::vector<VehicleCandidate> candidates;
    std::string line_start;
  };
  const Case cases[] = {
      {"empty list", island.install, {}, "parked vehicle: no drivable model"},
      {"no candidate with a rig", island.install, {kTruckAsCar}, "parked vehicle: no drivable model"},
      // A missing model ends the walk although the next candidate is sound.
      {"missing first model", island.install, {kMissing, kBoat}, "parked vehicle: "},
      // The tilt-rotor needs no model, but the job still needs the archive.
      {"no archive", testing::missing_install(empty), {kOsprey}, "parked vehicle: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::ScopedLogCapture log;
    Launch launch(c.install);
    start_parked_vehicle_load(launch.game(), c.candidates);
    // Waits until the channel has ended, so the log is read after the loader has given up its
    // sender, not while it is still working.
    EXPECT_FALSE(launch.result());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.line_start, 0), 0u) << lines[0];
    // Finding the key in the line shows that the walk stopped at the missing model and did not
    // just run out of candidates.
    if (std::string(c.name) == "missing first model") {
      EXPECT_NE(lines[0].find("0badf00d"), std::string::npos) << lines[0];
    }
  }
}

// The guid or slot given at the start comes back in the message, which is how the receiver can
// tell several loads apart.
TEST(VehicleLoaders, MissionAndSpawnedVehiclesCarryTheirIdsAndValues) {
  testing::IslandInstall island;
  {
    Launch launch(island.install);
    start_mission_vehicle_load(launch.game(), 42, {kBoat});
    auto got = launch.result();
    ASSERT_TRUE(got && std::holds_alternative<MissionVehicleLoaded>(*got));
    EXPECT_EQ(std::get<MissionVehicleLoaded>(*got).guid, 42u);
  }
  {
    Launch launch(island.install);
    // Crew, position and yaw have no part in loading the model; they must come out exactly as they
    // went in.
    const SpawnPassThrough values{{{"driver", "Villager"}}, {1.5f, -2, 300}, 0.25f};
    start_vehicle_model_load(launch.game(), 7, {kOsprey}, values);
    auto got = launch.result();
    ASSERT_TRUE(got && std::holds_alternative<ParkedVehicleLoaded>(*got));
    const auto& p = std::get<ParkedVehicleLoaded>(*got);
    EXPECT_EQ(p.slot, 7u);
    EXPECT_EQ(p.crew, values.crew);
    EXPECT_EQ(p.position, values.position);
    EXPECT_EQ(p.yaw, values.yaw);
  }
  // Capturing starts after the two successful launches, so the exact comparison below sees the
  // lines of the failing one alone.
  kq::ScopedLogCapture log;
  Launch launch(island.install);
  start_mission_vehicle_load(launch.game(), 42, {});
  // A mission vehicle's failure is told, so that its load holds no slot.
  auto failed = launch.result();
  ASSERT_TRUE(failed && std::holds_alternative<MissionVehicleFailed>(*failed));
  EXPECT_EQ(std::get<MissionVehicleFailed>(*failed).guid, 42u);
  // The id is written in hex without padding: 42 is 2 * 16 + 10, hence 0x2a.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"mission vehicle 0x2a: no drivable model"});
}

// Both starts share one channel, so the single wait at the end covers the two of them.
TEST(VehicleLoaders, WithoutAnInstallNothingStarts) {
  Launch launch(std::nullopt);
  start_parked_vehicle_load(launch.game(), {kOsprey});
  start_vehicle_model_load(launch.game(), 7, {kOsprey}, {});
  // No clone of the sender was made: dropping ours disconnects at once.
  EXPECT_FALSE(launch.result());
}

TEST(VehicleLoaders, DroppedReceiverStillFinishesTheJob) {
  testing::IslandInstall island;
  auto [tx, rx] = kq::unbounded_channel<SceneLoad>();
  { auto gone = std::move(rx); }
  kq::ScopedLogCapture log;
  // Runs the job on this thread, without a launcher, so it has finished when the call returns and
  // the log can be checked at once. A result nobody is listening for is dropped and counts as no
  // failure, so no line is logged.
  load_parked_vehicle(VehicleJob{std::move(tx), island.install, {kBoat}, "parked vehicle"});
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kq::alpha::scene
