/*
 * Sets up a row of models and a camera view that takes it in. For each listed model the set-up
 * asks the loader for its render model, adds a figure when it has a skinned part, applies the clip
 * chosen for that position, and places it on the floor at a cursor that moves along +x. The final
 * cursor and the largest extent give the eye and look-at points. Stepping the gait later changes
 * the figures in place.
 */
#include "kq-alpha/scene/model_scene.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {

constexpr float kRowGap = 3.0f;

}  // namespace

std::expected<SceneModel, Error> ArchiveModelSceneLoader::load_scene_model(std::uint32_t model) {
  if (!archive_) return std::unexpected(Error::msg("no install open"));
  return load_model_(*archive_, model);
}

std::expected<Figure, Error> ArchiveModelSceneLoader::load_figure(std::uint32_t model, Gait start) {
  if (!archive_) return std::unexpected(Error::msg("no install open"));
  // The qualifier is needed: inside this member the bare name would find the member itself and not
  // the free function.
  return scene::load_figure(*archive_, model, start, std::nullopt);
}

ModelList model_list_from(const LaunchOptions& options) {
  ModelList list;
  list.models = options.models;
  list.clips = options.clips;
  list.turn_degrees = options.turn;
  if (options.gait) list.start_gait = static_cast<Gait>(*options.gait);
  return list;
}

std::expected<void, Error> set_up_model_scene(ModelScene& scene, ModelSceneLoader& loader,
                                              const ModelList& list) {
  // Tested before the loop, so a closed archive is an error even when the list is empty.
  if (!loader.archive_open()) return std::unexpected(Error::msg("no install open"));
  // A model listed twice loads its figure once; both entries share its skeleton and clips.
  std::map<std::uint32_t, Figure> figures;
  float cursor = 0.0f;
  // The floor of 2 keeps the eye back from a row of tiny models and gives an empty list a usable
  // view.
  float extent = 2.0f;
  for (std::size_t i = 0; i < list.models.size(); ++i) {
    const std::uint32_t hash = list.models[i];
    auto loaded = loader.load_scene_model(hash);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const engine::RenderModel& model = *loaded->model;

    std::optional<Figure> figure;
    if (engine::model_has_skinned_part(model)) {
      auto cached = figures.find(hash);
      if (cached == figures.end()) {
        auto made = loader.load_figure(hash, list.start_gait);
        if (!made) return std::unexpected(std::move(made.error()));
        cached = figures.emplace(hash, std::move(*made)).first;
      }
      // Copied and not moved, because the cached figure has to serve later entries with the same
      // hash.
      figure = cached->second;
    }

    bool held = false;
    // Clips pair with models by position, so a model without a figure uses up its clip choice
    // without effect.
    if (i < list.clips.size() && figure) {
      const ClipChoice& choice = list.clips[i];
      const std::optional<std::uint32_t> found = clip_by_id(*figure, choice.hash);
      if (!found) {
        log_line(kq::format("model {}: no clip {:08x} fits", i, choice.hash));
      } else if (!choice.seconds) {
        log_line(kq::format("model {}: clip {:08x}", i, choice.hash));
        engine::anim_play_loop(figure->player, *found);
      } else {
        const float t = *choice.seconds;
        log_line(kq::format("model {}: clip {:08x} held {:.2} s in (of {:.2})", i, choice.hash, t,
                            (*figure->clips)[*found].length));
        // The clip has to be started first, since that sets the current clip whose time is then
        // overwritten. Dropping the fade and setting full weight leaves the pose to this clip
        // alone.
        engine::anim_play_once(figure->player, *found);
        figure->player.current->time = t;
        figure->player.fading.reset();
        figure->player.weight = 1.0f;
        held = true;
      }
    }

    // The bounds hold the three minimums, then the three maximums, each in x, y, z order.
    const auto& b = model.bounds;
    const float sx = b[3] - b[0], sy = b[4] - b[1], sz = b[5] - b[2];
    std::string unsupported;
    if (loaded->unsupported_groups != 0) {
      unsupported =
          kq::format(", {} groups in unsupported vertex formats", loaded->unsupported_groups);
    }
    log_line(kq::format("model {:08x}: {} draws, {:.1} x {:.1} x {:.1} m{}", hash,
                        engine::total_part_elements(model), sx, sy, sz, unsupported));

    // Centred in x and z and standing on y = 0, turned, then moved along the row.
    const render::Mat4 centre =
        render::translation_matrix(-(b[0] + b[3]) / 2.0f, -b[1], -(b[2] + b[5]) / 2.0f);
    // The rightmost matrix acts first. Centring before the turn makes the model spin about its own
    // middle; turning first would swing an off-centre model round the origin.
    const render::Mat4 transform = render::mul(
        render::translation_matrix(cursor, 0.0f, 0.0f),
        render::mul(render::rotation_y_matrix(list.turn_degrees * kq::kRadiansPerDegree), centre));

    extent = nan_max(extent, nan_max(nan_max(sx, sz), sy));
    scene.entries.push_back(ModelSceneEntry{std::move(figure), transform, loaded->model, held});
    // A model takes up at least 1 of width: widths of 4 and 0.5 stand at 0 and 7 and leave the
    // cursor at 11.
    cursor = cursor + nan_max(sx, 1.0f) + kRowGap;
  }
  // The gap after the last model is taken off again: a cursor of 11 gives a middle of 4. With an
  // extent of 4 the eye is at (4, 3.2, 11.9) and looks at (4, 2, 0). An empty row would give -3,
  // which is held at 0.
  const float middle = nan_max(cursor - kRowGap, 0.0f) / 2.0f;
  scene.start_view.eye = {middle, 0.8f * extent, cursor / 2.0f + 1.6f * extent};
  scene.start_view.look_at = {middle, 0.5f * extent, 0.0f};
  return {};
}

void cycle_model_gait(ModelScene& scene) {
  for (ModelSceneEntry& entry : scene.entries) {
    if (!entry.figure) continue;
    Figure& f = *entry.figure;
    // Wraps from 3 back to 0. The gait is stored before the clip is started, because the call
    // below gets only the figure to work from.
    f.gait = static_cast<Gait>((f.gait + 1) % 4);
    start_gait_clip(f);
    log_line(kq::format("gait: {}", gait_name(f.gait)));
  }
}

}  // namespace kq::alpha::scene
