#pragma once
// What every scenario run of the picture run is given and how it advances the game: ticks of
// the one constant step, frames drawn offscreen, pictures beside the out path, and the table
// of the scenarios that are built, by which the picture run calls them in their order.
#include <bit>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "kq-alpha/app/frame_draw.hpp"
#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::mission {
struct MissionPlay;
}

namespace kq::alpha::testruns {

// Every tick of a scenario: one unit below the float nearest 1/60 s, so quotients by it come
// out a little above whole numbers.
inline constexpr float kScenarioStep = std::bit_cast<float>(0x3C888888u);
inline constexpr std::uint32_t kTicksPerSecond = 60;

struct ScenarioInputs {
  FrameRenderer& renderer;
  game::Game& game;
  float fov = 60;    // degrees, handed unchanged to every draw
  float aspect = 1;  // picture width over height
  const LaunchOptions& options;
  const std::optional<engine::GameInstall>& install;
  std::filesystem::path out;      // the main picture; further ones go beside it
  // Wall-clock seconds: for the seconds the waits report, and the caps of the waits that step
  // no tick (the scripts' start); the waits that tick cap the game's time.
  std::function<double()> clock;
  // The mission run's session, kept for the runs and the save after it.
  std::shared_ptr<mission::MissionPlay> mission = {};
};

// One tick of the world step with the given controls and step (the runs' constant one unless
// a run keeps its own). The picture run's game waits, before each, for the loads started
// before it (`Game::ticks_wait_for_loads`).
void tick(game::Game& game, player::HeroControls controls, float step = kScenarioStep);
void ticks(game::Game& game, std::uint32_t n, const player::HeroControls& controls);
// One frame with the run's field of view and aspect and no HUD paint.
std::optional<Error> frame(ScenarioInputs& in);

// Her place in the runs: her position when she is present and the camera follows her, else
// the free camera's.
engine::Vec3 view_point(const game::Game& game);
// The physics world, when the game has one.
engine::PhysicsWorld* physics_of(game::Game& game);
// Her vehicle with a body and a known matrix.
struct Driven {
  std::uint32_t index = 0;
  std::uint32_t body = 0;
  engine::Mat4 matrix{1.0f};
};
std::optional<Driven> her_driven_vehicle(game::Game& game);

// Whether the picture run can play the scenario; one that cannot ends the run naming its option.
bool scenario_is_built(Scenario scenario);
// Plays a built scenario; the error of a failed draw or picture write ends the whole run.
std::expected<void, Error> run_scenario(Scenario scenario, ScenarioInputs& in);

}  // namespace kq::alpha::testruns
