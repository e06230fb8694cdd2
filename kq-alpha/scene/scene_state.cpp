/*
 * Creates the scene record and, as a separate step, opens the game archive into it. The grid and
 * sphere are made against a local render cache, which then moves into the record together with
 * them, so their material ids stay with the cache that registered them.
 */
#include "kq-alpha/scene/scene_state.hpp"

#include "kq-core/text.hpp"

namespace kq::alpha::scene {

std::expected<SceneState, Error> new_scene_state(render::Gpu& gpu) {
  engine::RenderCache cache = engine::new_render_cache();
  auto ground = make_ground_grid(gpu, cache);
  if (!ground) return std::unexpected(Error::from(ground.error()));
  auto sphere = make_unit_sphere(gpu, cache);
  if (!sphere) return std::unexpected(Error::from(sphere.error()));
  auto [tx, rx] = kq::unbounded_channel<SceneLoad>();
  return SceneState{.scene_tx = std::move(tx),
                    .scene_rx = std::move(rx),
                    .render_cache = std::move(cache),
                    .ground = *ground,
                    .sphere = *sphere};
}

std::expected<void, Error> open_install_archive(SceneState& scene,
                                                const engine::GameInstall& install) {
  auto store = engine::open_game_archive(install);
  if (!store) {
    return std::unexpected(
        Error::from(store.error())
            .context(kq::format("opening {}", engine::archive_path(install).string())));
  }
  // Shared ownership: a holder of the former store keeps it alive after this replacement.
  scene.asset_store = std::make_shared<engine::AssetStore>(std::move(*store));
  return {};
}

}  // namespace kq::alpha::scene
