#pragma once
// The record of the running world that the scene set-up, the world step, the streaming update
// and the draw share. `Game` holds it as its first member. The members the player, people,
// props and vehicles in play own join it as their records land.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/scene/figure.hpp"
#include "kq-alpha/scene/scene_load.hpp"
#include "kq-alpha/scene/scene_resources.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/templates/weapon_template.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// Where the camera starts: the island set-up and the model scene set it.
struct SceneView {
  std::array<float, 3> eye{0, 2, 6};
  std::array<float, 3> target{0, 1, 0};
};

// One falling chunk of a wreck.
struct WreckChunk {
  std::uint32_t model = 0;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> velocity{0, 0, 0};
  std::array<float, 3> spin_axis{0, 1, 0};
  float spin_angle = 0;
  float spin_rate = 5.0f;
  float age = 0;
  float lifetime = 0;
};

struct SceneState {
  std::array<std::optional<std::uint32_t>, 2> item_grip_bones = {};
  std::array<std::optional<std::uint32_t>, 4> hand_grip_bones = {};
  std::map<std::uint32_t, engine::WeaponTemplate> weapons_by_guid = {};
  std::optional<engine::StreamWorld> stream_world = {};
  // The scene keeps its own sending end, so the channel never reports disconnection.
  Sender<SceneLoad> scene_tx;
  Receiver<SceneLoad> scene_rx;
  std::optional<engine::GameInstall> loader_context = {};
  std::shared_ptr<engine::AssetStore> asset_store = {};
  // A key without a model is loading; it is not asked for again.
  std::map<std::uint32_t, std::optional<engine::RenderModel>> chunk_models = {};
  std::optional<std::uint32_t> model_override = {};
  std::vector<std::uint32_t> destroyed = {};
  std::optional<Receiver<SceneLoad>> island_loads = {};
  engine::RenderCache render_cache = {};
  SceneView view = {};
  std::vector<std::pair<std::uint32_t, std::string>> pending_person_loads = {};
  std::vector<WreckChunk> chunks = {};
  std::optional<CatalogueLists> catalogue_tables = {};
  GroundGrid ground = {};
  UnitSphere sphere = {};
  Hero hero_choice = Hero::Rosalyn;
};

// The empty record with its ground grid, unit sphere and their nine materials made on the
// renderer, in that order; a renderer error is returned and no record is kept.
std::expected<SceneState, Error> new_scene_state(render::Gpu& gpu);

// Opens the install's main archive into the record, replacing any store it held; on failure
// the record is unchanged and the error says "opening " and the archive's path.
std::expected<void, Error> open_install_archive(SceneState& scene,
                                                const engine::GameInstall& install);

}  // namespace kq::alpha::scene
