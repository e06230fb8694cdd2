#include "kq-alpha/scene/streaming_update.hpp"

#include <utility>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/props/prop_streaming.hpp"
#include "kq-alpha/scene/model_loaders.hpp"
#include "kq-alpha/scene/scene_objects.hpp"
#include "kq-engine/stream/stream_update.hpp"

namespace kq::alpha::scene {

ModelLoaderStarter loader_thread_starter() {
  return {
      [](Sender<SceneLoad> tx, engine::GameInstall install, std::string name, std::uint32_t key) {
        spawn_loader("person model", [job = ModelJob{std::move(tx), std::move(install), key},
                                      name = std::move(name)]() mutable {
          load_person_model(std::move(job), std::move(name));
        });
      },
      [](Sender<SceneLoad> tx, engine::GameInstall install, std::uint32_t key) {
        spawn_loader("delivery model", [job = ModelJob{std::move(tx), std::move(install), key}]() mutable {
          load_delivery_model(std::move(job));
        });
      },
  };
}

std::expected<void, Error> update_streaming(SceneState& scene, render::Gpu& gpu,
                                            const std::array<float, 3>& focus,
                                            const ModelLoaderStarter& start) {
  if (scene.stream_world) {
    if (auto streamed = engine::stream_update(*scene.stream_world, gpu, scene.render_cache, focus); !streamed)
      return std::unexpected(Error::from(streamed.error()));
  }

  // One result a frame from each end: a burst of finished loads spreads over as many frames.
  if (scene.island_loads) {
    auto got = scene.island_loads->try_recv();
    if (got) {
      if (auto handled = handle_scene_load(scene, gpu, std::move(*got)); !handled) return handled;
    } else if (got.error() == TryRecvError::Disconnected) {
      scene.island_loads.reset();
    }
  }
  if (auto got = scene.scene_rx.try_recv()) {
    if (auto handled = handle_scene_load(scene, gpu, std::move(*got)); !handled) return handled;
  }

  // The people code's asks for story templates (a rider, a scripted or placed character in a
  // model of its own) are loaded as person models; each is asked for once.
  queue_story_requests(scene);
  for (auto& [key, name] : std::exchange(scene.pending_person_loads, {})) {
    if (scene.loader_context) start.person(scene.scene_tx, *scene.loader_context, std::move(name), key);
  }
  // The flights' requests are already in the supply store's queue, each key once and marked
  // loading; without a loader context the marks stay and the keys are not asked for again.
  for (std::uint32_t key : std::exchange(scene.flights.supply.wanted, {})) {
    if (scene.loader_context) start.delivery(scene.scene_tx, *scene.loader_context, key);
  }

  if (scene.stream_world && scene.asset_store) {
    if (auto streamed = props::stream_props(scene.props, gpu, scene.render_cache, *scene.stream_world, focus,
                                            scene.props.range + kPropsReachMargin);
        !streamed)
      return std::unexpected(Error::from(streamed.error()));
  }
  return {};
}

}  // namespace kq::alpha::scene
