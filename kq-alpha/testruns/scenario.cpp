#include "kq-alpha/testruns/scenario.hpp"

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/testruns/drive_run.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

void tick(game::Game& game, player::HeroControls controls) {
  game::step_world(game, controls, kScenarioStep);
}

void ticks(game::Game& game, std::uint32_t n, const player::HeroControls& controls) {
  for (std::uint32_t i = 0; i < n; ++i) tick(game, controls);
}

std::optional<Error> frame(ScenarioInputs& in) {
  return stream_draw_present(in.renderer, in.game, in.fov, in.aspect);
}

engine::Vec3 view_point(const game::Game& game) {
  if (game.scene.hero && game.camera_follows_hero) return game.scene.hero->body.position;
  return game.free_camera.position;
}

engine::PhysicsWorld* physics_of(game::Game& game) {
  return game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
}

std::optional<Driven> her_driven_vehicle(game::Game& game) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !game.scene.hero || !game.scene.hero->seat) return std::nullopt;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size() || !game.scene.vehicles[index].body) return std::nullopt;
  const std::uint32_t body = *game.scene.vehicles[index].body;
  const auto m = engine::vehicle_matrix(*physics, body);
  if (!m) return std::nullopt;
  return Driven{index, body, *m};
}

bool scenario_is_built(Scenario scenario) { return scenario == Scenario::Drive; }

std::expected<void, Error> run_scenario(Scenario scenario, ScenarioInputs& in) {
  switch (scenario) {
    case Scenario::Drive:
      return run_drive_shot(in);
    default:
      break;
  }
  // The picture run asks `scenario_is_built` first.
  kq::fatal_stop(kq::format("scenario {} run without being built", scenario_option(scenario)));
}

}  // namespace kq::alpha::testruns
