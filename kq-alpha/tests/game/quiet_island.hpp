#pragma once
// The island's world opened by the engine with no switches set (the people templates and the
// catalogue left out), and a car in play over a rig; shared by the game's tests and its
// benchmark, so without the test framework.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"

namespace kq::alpha::game::testing {

class QuietIslandServices final : public scene::StreamIslandServices {
 public:
  explicit QuietIslandServices(render::Gpu& gpu)
      : scene::StreamIslandServices(gpu, engine::StreamSettings{}, quiet_options()) {}
  static engine::WorldOpenOptions quiet_options() {
    engine::WorldOpenOptions o;
    o.switches = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return o;
  }
  void load_people_templates(scene::SceneState&, Hero) override {}
  scene::CatalogueBody catalogue_body() override {
    return [](Sender<scene::SceneLoad>, scene::CatalogueJob) {};
  }
};

// A car in play without a body, its box the rig's hull.
inline traffic::VehicleInPlay car_in_play(std::shared_ptr<const engine::DrivableRig> rig,
                                          std::string name) {
  traffic::VehicleInPlay v;
  v.name = std::move(name);
  v.kind = "car";
  v.mass = rig->mass;
  const auto& box = rig->hull_box;
  v.model_box = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
  v.rig = std::move(rig);
  return v;
}

}  // namespace kq::alpha::game::testing
