/*
 * Steps whole scenes through update_scene at a fixed time step and checks what moves, ages and is
 * thrown. Chunks, wrecks and detached parts are tested on a streamed world whose physics holds a
 * flat ground body, while model figures play without one. Each test sets the state up by hand,
 * calls the update, and reads the result from the scene's own lists and from the captured log.
 */
#include "kq-alpha/scene/scene_update.hpp"

#include "kq-engine/physics/vehicle_body.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

TEST(UpdateScene, ChunksFallOntoTheIslandsPhysicsAndAskForTheirModels) {
  render::RecordingGpu gpu;
  auto scene = new_scene_state(gpu);
  ASSERT_TRUE(scene);
  // The chunk starts 2 cm up and moves down at 1 m/s, so that a single step is enough to bring it
  // to the ground.
  const WreckChunk falling{
      .model = 0x51, .position = {5000, 0.02f, 5000}, .velocity = {0, -1, 0}, .lifetime = 30};
  scene->chunks = {falling};
  update_scene(*scene, 1.0f / 60.0f);  // no streamed world: nothing moves
  EXPECT_EQ(scene->chunks[0].position, falling.position);
  EXPECT_TRUE(scene->chunk_models.empty());

  testing::IslandInstall island;
  engine::WorldOpenOptions quiet;
  // Answers every switch lookup with nothing, so the world opens without any switch set.
  quiet.switches = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  kq::ScopedLogCapture log;
  auto world =
      engine::open_world(island.install, gpu, scene->render_cache, engine::StreamSettings{}, quiet);
  ASSERT_TRUE(world);
  scene->stream_world = std::move(*world);
  // Added once the world has been moved into the scene, so the ground lies in the physics that
  // update_scene steps, right under the chunk at (5000, 5000).
  engine::add_object_body(scene->stream_world->physics, engine::testing::owner(0, 9),
                          engine::testing::flat_ground(0, 20), engine::Vec3(5000, 0, 5000),
                          engine::Quat(1, 0, 0, 0));
  update_scene(*scene, 1.0f / 60.0f);
  ASSERT_EQ(scene->chunks.size(), 1u);
  EXPECT_NEAR(scene->chunks[0].position[1], 0.0f, 1e-4f);  // landed within its step
  EXPECT_EQ(scene->chunks[0].velocity, (std::array<float, 3>{0, 0, 0}));
  EXPECT_TRUE(scene->chunk_models.contains(0x51));  // marked; no loader context, no thread
  // 1800 steps of 1/60 s make 30 s, and the landing step above comes on top, so rounding in the
  // summed time cannot keep the chunk alive.
  for (int i = 0; i < 1800; ++i) update_scene(*scene, 1.0f / 60.0f);
  EXPECT_TRUE(scene->chunks.empty());  // its 30 s are up
}

}  // namespace
}  // namespace kq::alpha::scene

namespace kq::alpha::scene {
namespace {

// A scene on a bare streamed world: flat ground under the origin, a World whose tables name
// a jeep (entity 0x70) with a destruction description throwing three chunks of model 0x99.
struct VehicleScene {
  // The GPU is declared before the scene because members are initialised in this order and
  // fresh_scene draws on it.
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  VehicleScene() {
    auto world = std::make_shared<engine::World>();
    world->tables.name_by_id[0x70] = "jeep";
    engine::DebrisTemplate destruction;
    engine::ChunkTemplate row;
    row.physics_model = 0x99;
    // Equal lower and upper bounds leave nothing to chance: always three chunks, at speed 4,
    // lasting 10 s.
    row.min_chunks = row.max_chunks = 3;
    row.min_chunk_vel = row.max_chunk_vel = 4;
    row.min_chunk_time = row.max_chunk_time = 10;
    destruction.chunks = {row};
    world->tables.debris_templates[0x70] = destruction;
    engine::StreamWorld stream;
    // The tables have to be filled before this line, since the move leaves the local pointer
    // empty.
    stream.world = std::move(world);
    stream.physics = engine::new_physics_world();
    engine::add_object_body(stream.physics, engine::testing::owner(0, 9), engine::testing::flat_ground(0, 100),
                            engine::Vec3(0, 0, 0), engine::Quat(1, 0, 0, 0));
    scene.stream_world = std::move(stream);
  }
  // A jeep in play; with a body it stands at (x, 1, 0).
  traffic::VehicleInPlay& jeep(bool body, float x = 0) {
    // Builds the rig, optionally spawns a body from it, and puts the vehicle at the end of the
    // scene's list. The tests finish with the returned reference before they add another jeep, so
    // it does not matter whether the list moves its elements as it grows.
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->template_name = "jeep";
    rig->model_key = 0x1234;
    rig->hull_box = {engine::Vec3(-1, 0, -2), engine::Vec3(1, 1, 2)};
    rig->model_bounds = rig->hull_box;
    rig->mass = 1000;
    traffic::VehicleInPlay v;
    // The body is made from the rig, so this has to come before the rig is moved into the vehicle.
    if (body) {
      v.body = engine::spawn_vehicle_body(scene.stream_world->physics, engine::vehicle_rig_view(*rig),
                                          engine::Vec3(x, 1, 0), 0.0f);
    }
    v.rig = std::move(rig);
    scene.vehicles.push_back(std::move(v));
    return scene.vehicles.back();
  }
};

TEST(UpdateSceneVehicles, AWreckThrowsItsChunksOnceAndOnlyWithABody) {
  VehicleScene s;
  s.jeep(false).wrecked = true;
  s.jeep(true, 10).wrecked = true;
  kq::ScopedLogCapture log;
  update_scene(s.scene, 1.0f / 60.0f);
  // The flag stays down for a wreck without a body, so the wreck is not marked as having thrown
  // anything.
  EXPECT_FALSE(s.scene.vehicles[0].debris_thrown);  // no body: nothing thrown, nothing fired
  EXPECT_TRUE(s.scene.vehicles[1].debris_thrown);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"wreck debris: jeep throws 3 chunks (1 records)"}));
  ASSERT_EQ(s.scene.chunks.size(), 3u);
  for (const auto& c : s.scene.chunks) EXPECT_EQ(c.model, 0x99u);
  EXPECT_TRUE(s.scene.chunk_models.contains(0x99));
  // The first three chunks last 10 s and are still there, so a second throw would show as six.
  update_scene(s.scene, 1.0f / 60.0f);
  EXPECT_EQ(s.scene.chunks.size(), 3u);  // thrown once
}

TEST(UpdateSceneVehicles, DetachedPartsFlyAsDebrisThatAgesOut) {
  VehicleScene s;
  auto& v = s.jeep(true);
  // Nodes 0 <- 1 <- 2: the part under node 1 comes off.
  auto source = std::make_shared<engine::DamageSource>();
  source->nodes.resize(3);
  source->nodes[1].parent = 0;
  source->nodes[2].parent = 1;
  // The vehicle's rig is replaced by a changed copy that carries the damage source, rather than
  // edited in place.
  auto rig = std::make_shared<engine::DrivableRig>(*v.rig);
  rig->damage_source = source;
  v.rig = rig;
  v.damage_model = engine::DamageModel{};
  v.damage_model->detach_events.push_back({7, engine::Vec3(0, 0.5f, 0), 1});
  update_scene(s.scene, 1.0f / 60.0f);
  ASSERT_EQ(v.debris.size(), 1u);
  // The update uses up the event as it makes the debris, so the same part cannot come off again in
  // the next step.
  EXPECT_TRUE(v.damage_model->detach_events.empty());
  // Node 2 hangs under node 1 and goes with it, so both have 0. Node 0 is not in the detached part
  // and has 1.
  EXPECT_EQ(v.debris[0].node_mask, (std::vector<std::uint8_t>{1, 0, 0}));
  // A new piece is already aged in the update that made it.
  EXPECT_GT(v.debris[0].age, 0.0f);
  // It flies along +x from above the box centre, and lies still after two minutes are up.
  EXPECT_GT(v.debris[0].velocity.x, 0.0f);
  // 121 * 60 steps are 121 s, one second past the two-minute limit.
  for (int i = 0; i < 121 * 60; ++i) update_scene(s.scene, 1.0f / 60.0f);
  EXPECT_TRUE(v.debris.empty());
}

TEST(UpdateSceneVehicles, ModelFiguresPlayUnlessHeld) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  ModelSceneEntry moving, held;
  moving.figure = Figure{};
  engine::anim_play_loop(moving.figure->player, 0);
  // Copied after the loop was started, so both entries begin at time 0 on the same clip and differ
  // only in the held flag.
  held.figure = moving.figure;
  held.held = true;
  scene.model_figures = {moving, held};
  update_scene(scene, 0.5f);  // no streamed world: the figures still play
  EXPECT_FLOAT_EQ(scene.model_figures[0].figure->player.current->time, 0.5f);
  EXPECT_FLOAT_EQ(scene.model_figures[1].figure->player.current->time, 0.0f);
}

}  // namespace
}  // namespace kq::alpha::scene
