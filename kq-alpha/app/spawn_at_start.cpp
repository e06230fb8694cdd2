/*
 * Builds the `Game` a run starts with. A fresh scene state is made first, then, when there is an
 * install, the scene choice decides whether a row of models or the indexed island fills it. The
 * start camera is derived from the view the scene then holds, and the scene is moved into the hero
 * set-up. After that move the island's extras are attached to the game itself, so the steps cannot
 * be swapped freely.
 */
#include "kq-alpha/app/spawn_at_start.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <variant>

#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/game/island_atmosphere.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/scene/model_jobs.hpp"
#include "kq-alpha/scene/wad_loaders.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::alpha {

namespace {

// The island's services at spawn: the streamed world opened over the renderer with the spawn's
// stream settings, the people templates for her and the catalogue thread's body the launch
// gives; without one the island starts with none, as it does when the data holds no catalogue.
class SpawnIslandServices final : public scene::StreamIslandServices {
 public:
  SpawnIslandServices(render::Gpu& gpu, float sea_level, scene::CatalogueBody catalogue)
      : scene::StreamIslandServices(gpu, spawn_stream_settings(sea_level)),
        catalogue_(std::move(catalogue)) {}
  // Hands out a copy, so the member stays filled and a further call gets the same body.
  scene::CatalogueBody catalogue_body() override {
    if (catalogue_) return catalogue_;
    return [](Sender<scene::SceneLoad>, scene::CatalogueJob) {};
  }

 private:
  scene::CatalogueBody catalogue_;
};

// The model row of --model over the opened archive; an error leaves what was set up.
void set_up_model_row(scene::SceneState& scene, render::Gpu& gpu,
                      const SceneChoice::Models& models) {
  // The loader's callback holds references to the renderer and the scene, which is sound because
  // the loader does not outlive this function. It ignores the store passed to it and uses the
  // scene's own, together with the scene's render cache.
  scene::ArchiveModelSceneLoader loader(
      scene.asset_store,
      [&gpu, &scene](engine::AssetStore&,
                     std::uint32_t key) -> std::expected<scene::SceneModel, Error> {
        auto loaded = scene::load_scene_model(gpu, scene.asset_store, scene.render_cache, key, 0);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        return scene::SceneModel{std::make_shared<const engine::RenderModel>(std::move(*loaded)),
                                 0};
      });
  scene::ModelList list;
  list.models = models.models;
  list.clips = models.clips;
  list.turn_degrees = models.turn;
  list.start_gait = static_cast<scene::Gait>(models.gait);
  // The row starts from the scene's current view, so that view survives unless the set-up replaces
  // it.
  scene::ModelScene row{{}, scene.view};
  auto done = scene::set_up_model_scene(row, loader, list);
  // Figures and view are taken over before the result is looked at. Entries the set-up made before
  // an error therefore still reach the scene.
  scene.model_figures = std::move(row.entries);
  scene.view = row.start_view;
  if (!done) log_line(kq::format("could not load models: {:#}", done.error()));
}

}  // namespace

engine::StreamSettings spawn_stream_settings(float sea_level) {
  return engine::StreamSettings{1000.0f, 2000.0f, 0x01800000u, 6u, sea_level, 150.0f, 800.0f};
}

std::string_view start_record_name(bool mission) {
  return mission ? scene::kVzaStartRecord : scene::kPmcStartRecord;
}

std::array<float, 2> start_view_angles(const scene::StartView& view) {
  const float dx = view.look_at[0] - view.eye[0];
  const float dy = view.look_at[1] - view.eye[1];
  const float dz = view.look_at[2] - view.eye[2];
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Written as a negated comparison so that a NaN length is caught along with zero; the second
  // test catches an infinite one.
  if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f};
  const float x = dx / length, y = dy / length, z = dz / length;
  // Yaw is 0 along +z and grows towards +x. With the eye at the origin and the look point at (0,
  // 3, 4), the length is 5 and the direction (0, 0.6, 0.8), giving yaw 0 and pitch asin(0.6),
  // about 0.64. The clamp keeps a rounding error just past 1 from making the arcsine NaN.
  return {std::atan2(x, z), std::asin(std::clamp(y, -1.0f, 1.0f))};
}

std::expected<game::Game, Error> spawn_at_start(render::Gpu& gpu, float sea_level,
                                                const std::optional<engine::GameInstall>& install,
                                                const SceneChoice& choice, bool double_sided,
                                                bool mission, Hero hero,
                                                scene::CatalogueBody catalogue) {
  auto made = scene::new_scene_state(gpu);
  if (!made) return std::unexpected(std::move(made.error()));
  scene::SceneState scene = std::move(*made);
  scene.hero_choice = hero;
  scene.parking = !mission;

  if (double_sided) {
    if (auto r = engine::recreate_materials(scene.render_cache, gpu, true); !r)
      return std::unexpected(Error::from(r.error()).context("making the materials double-sided"));
  }

  // Null for a model row. The island branch below dereferences it unchecked, so it relies on the
  // choice being an island whenever it is not a model row.
  const auto* island = std::get_if<SceneChoice::Island>(&choice.v);
  if (install) {
    if (const auto* models = std::get_if<SceneChoice::Models>(&choice.v)) {
      if (auto opened = scene::open_install_archive(scene, *install); !opened)
        return std::unexpected(std::move(opened.error()));
      set_up_model_row(scene, gpu, *models);
    } else {
      SpawnIslandServices services(gpu, sea_level, std::move(catalogue));
      auto indexed = scene::index_island(scene, gpu, services, *install, island->spawn,
                                         start_record_name(mission));
      if (!indexed) return std::unexpected(std::move(indexed.error()));
    }
  }

  // The view must be read here, after the set-up that may change it and before the scene is moved
  // away on the way into the game.
  const auto [yaw, pitch] = start_view_angles(scene.view);
  const engine::Vec3 eye{scene.view.eye[0], scene.view.eye[1], scene.view.eye[2]};
  game::Game game = game::set_up_hero_combat(std::move(scene), game::FreeCamera{eye, yaw, pitch});

  if (install && island) {
    // The island's props come from its archive: the prop worker opens its own view of it.
    game.prop_source = props::PropWorkerConfig{*install};
    game.startup_layers = std::set<std::uint32_t>{};
    if (!mission) game.startup_probe = scene::start_spawn_loader(*install, hero);
    // The island's atmosphere regions, which the world step blends and the scripts set.
    if (game.scene.stream_world && game.scene.stream_world->world)
      game.atmosphere_set = game::island_atmosphere_of(*game.scene.stream_world->world);
  }
  return game;
}

}  // namespace kq::alpha
