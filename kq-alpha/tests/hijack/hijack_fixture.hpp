#pragma once
// A small hijack scene written in code: a streamed world on flat Bullet ground whose tables
// name a car class with two entrances, and cars in play with real vehicle bodies.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::hijack::testing {

inline constexpr std::uint32_t kCarClass = 0x70;
inline constexpr std::uint32_t kCarModel = 0x1234;

inline engine::VehicleEntrance entrance(std::uint32_t script, float radius,
                                        std::optional<std::uint32_t> node = std::nullopt) {
  engine::VehicleEntrance e;
  e.hardpoint = node;
  e.hijack_script = script;
  e.use_distance = radius;
  return e;
}

inline void name_class(engine::WorldTables& t, std::uint32_t id, const std::string& name,
                       std::optional<std::uint32_t> model) {
  engine::NameEntry e;
  e.model_present = model ? 1 : 0;
  e.model_key = model.value_or(0);
  t.name_by_id[id] = name;
  t.entry_by_id[id] = e;
  t.entry_by_name[ascii_lower(name)] = e;
}

struct HijackScene {
  render::RecordingGpu gpu;
  // The recording renderer makes every built-in resource; the benchmarks share this scene.
  scene::SceneState scene = scene::new_scene_state(gpu).value();
  HijackState state;
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();

  HijackScene() {
    name_class(world->tables, kCarClass, "Car", kCarModel);
    world->tables.vehicle_entrances[kCarClass] = {entrance(0x5c1, 0), entrance(0x5c2, 1)};
    engine::StreamWorld stream;
    stream.world = world;
    stream.physics = engine::new_physics_world();
    engine::add_object_body(stream.physics, engine::testing::owner(0, 9),
                            engine::testing::flat_ground(0, 500), engine::Vec3(0, 0, 0),
                            engine::Quat(1, 0, 0, 0));
    scene.stream_world = std::move(stream);
  }

  // A car in play standing at (x, 1, z), facing +z turned by yaw; its box 2 m wide, 4 m long.
  traffic::VehicleInPlay& car(float x, float z,
                              std::vector<std::pair<std::string, std::string>> crew, float yaw = 0,
                              std::uint32_t model = kCarModel) {
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->template_name = "civ_car";
    rig->model_key = model;
    rig->hull_box = {engine::Vec3(-1, 0, -2), engine::Vec3(1, 1, 2)};
    rig->model_bounds = rig->hull_box;
    rig->mass = 1000;
    traffic::VehicleInPlay v;
    v.body = engine::spawn_vehicle_body(scene.stream_world->physics, engine::vehicle_rig_view(*rig),
                                        engine::Vec3(x, 1, z), yaw);
    v.model_box = {{-1, 0, -2}, {1, 1, 2}};
    v.rig = std::move(rig);
    v.crew = std::move(crew);
    scene.vehicles.push_back(std::move(v));
    return scene.vehicles.back();
  }

  player::HeroCharacter& hero_at(Vec3 at) {
    scene.hero.emplace();
    scene.hero->body.position = at;
    scene.hero->placed = true;
    return *scene.hero;
  }
};

}  // namespace kq::alpha::hijack::testing
