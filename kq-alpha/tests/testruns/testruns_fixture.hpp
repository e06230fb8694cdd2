#pragma once
// A game on a small Bullet world written in code for the scenario runs' tests: flat ground
// 500 m each way, her character on it, and cars and helicopters in play with real vehicle
// bodies; no install, no renderer beyond the recording one.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-alpha/tests/testruns/recording_frames.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::testruns::testing {

using engine::Quat;
using engine::Vec3;

struct FlatGame {
  // The scene's resources are made on the renderer its frames are drawn with.
  RecordingFrames frames;
  game::Game game = game::game_from_scene(scene::testing::fresh_scene(frames.gpu()));
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();

  FlatGame() {
    engine::StreamWorld stream;
    stream.world = world;
    stream.physics = engine::new_physics_world();
    engine::add_object_body(stream.physics, engine::testing::owner(0, 1),
                            engine::testing::flat_ground(0, 500), Vec3(0), Quat(1, 0, 0, 0));
    game.scene.stream_world = std::move(stream);
  }

  engine::PhysicsWorld& physics() { return game.scene.stream_world->physics; }

  player::HeroCharacter& her_at(Vec3 at) {
    game.scene.hero.emplace();
    game.scene.hero->body.position = at;
    game.scene.hero->placed = true;
    game.camera_follows_hero = true;
    return *game.scene.hero;
  }

  // A vehicle in play at `at` facing +z turned by yaw, its hull 2 m wide and 4 m long.
  traffic::VehicleInPlay& vehicle(std::string name, std::string kind, Vec3 at, float yaw = 0) {
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->template_name = name;
    rig->hull_box = {Vec3(-1, 0, -2), Vec3(1, 1.5f, 2)};
    rig->model_bounds = rig->hull_box;
    rig->mass = 1200;
    rig->drivable_kind = kind;
    traffic::VehicleInPlay v;
    v.name = std::move(name);
    v.kind = std::move(kind);
    v.body = engine::spawn_vehicle_body(physics(), engine::vehicle_rig_view(*rig), at, yaw);
    v.model_box = {{-1, 0, -2}, {1, 1.5f, 2}};
    traffic::enter_play(v);
    v.rig = std::move(rig);
    game.scene.vehicles.push_back(std::move(v));
    return game.scene.vehicles.back();
  }

  // A helicopter whose entrance is `seat` in its own frame.
  traffic::VehicleInPlay& helicopter(Vec3 at, Vec3 seat) {
    auto& v = vehicle("heli", "helicopter", at);
    v.seat_point = seat;
    return v;
  }

  // She sits in vehicle `index`.
  void seat_her(std::uint32_t index) {
    if (!game.scene.hero) her_at(Vec3(0));
    game.scene.hero->seat = player::SeatRef{index, 0};
  }
};

// A scenario run over a flat game: its inputs with a clock that moves 0.01 s a reading.
struct FlatScenario {
  FlatGame flat;
  LaunchOptions options;
  std::optional<engine::GameInstall> install;
  double now = 0;
  ScenarioInputs inputs() {
    return ScenarioInputs{flat.frames, flat.game, 60, 1, options, install, "a.ppm",
                          [this] { return now += 0.01; }};
  }
};

// The captured lines that start with `head`, in order.
inline std::vector<std::string> lines_starting(const kq::ScopedLogCapture& log, std::string_view head) {
  std::vector<std::string> out;
  for (const auto& l : log.lines())
    if (l.starts_with(head)) out.push_back(l);
  return out;
}

}  // namespace kq::alpha::testruns::testing
