#pragma once
// The --model launch: a row of the game's models along +x instead of the island, each skinned
// one with its figure, for looking at one model, its skeleton and its clips.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::alpha::scene {

// An eye point and a look-at point; the caller turns them into the camera's first yaw and pitch.
struct StartView {
  std::array<float, 3> eye{0, 0, 0};
  std::array<float, 3> look_at{0, 0, 0};
  friend bool operator==(const StartView&, const StartView&) = default;
};

struct ModelList {
  std::vector<std::uint32_t> models;
  std::vector<ClipChoice> clips;  // by model position
  float turn_degrees = 0;
  Gait start_gait = engine::kGaitIdle;
};
ModelList model_list_from(const LaunchOptions& options);

// A model as the scene loads it: its render model with collision, textures and bounds.
struct SceneModel {
  std::shared_ptr<const engine::RenderModel> model;
  std::uint32_t unsupported_groups = 0;  // groups in vertex formats the renderer cannot draw
};

// What the model scene loads through: the game's main archive, the renderer and its cache.
class ModelSceneLoader {
 public:
  virtual ~ModelSceneLoader() = default;
  virtual bool archive_open() const = 0;
  virtual std::expected<SceneModel, Error> load_scene_model(std::uint32_t model) = 0;
  virtual std::expected<Figure, Error> load_figure(std::uint32_t model, Gait start) = 0;
};

// Figures from the game's main archive (no hero group); the scene model itself comes through
// the given load, which needs the renderer and its cache.
class ArchiveModelSceneLoader final : public ModelSceneLoader {
 public:
  using SceneModelLoad =
      std::function<std::expected<SceneModel, Error>(engine::AssetStore&, std::uint32_t)>;
  ArchiveModelSceneLoader(std::shared_ptr<engine::AssetStore> archive, SceneModelLoad load_model)
      : archive_(std::move(archive)), load_model_(std::move(load_model)) {}

  bool archive_open() const override { return archive_ != nullptr; }
  std::expected<SceneModel, Error> load_scene_model(std::uint32_t model) override;
  std::expected<Figure, Error> load_figure(std::uint32_t model, Gait start) override;

 private:
  std::shared_ptr<engine::AssetStore> archive_;
  SceneModelLoad load_model_;
};

struct ModelSceneEntry {
  std::optional<Figure> figure;  // present for a skinned model
  render::Mat4 transform = render::identity_matrix();
  std::shared_ptr<const engine::RenderModel> model;
  bool held = false;  // its clip is held still
};

struct ModelScene {
  std::vector<ModelSceneEntry> entries;
  StartView start_view;
};

// Fills the row and the start view; on an error the entries appended before it stay and the
// start view is left as it was.
std::expected<void, Error> set_up_model_scene(ModelScene& scene, ModelSceneLoader& loader,
                                              const ModelList& list);

// Every figure of the row moves to its next gait (Idle, Walk, Run, Sprint, Idle, ...).
void cycle_model_gait(ModelScene& scene);

}  // namespace kq::alpha::scene
