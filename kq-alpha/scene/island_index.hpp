#pragma once
// Island indexing at start: turns an empty scene into one standing on the island. It opens the
// streamed world, reports what the island holds, fixes the start point and view, takes the
// main archive, the particle effects, the player's character at her start and the people
// templates, and starts the catalogue thread.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/loading/scene_load.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/props/explosive_props.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::scene {

inline constexpr std::string_view kPmcStartRecord = "PmcCon001_Start1";
inline constexpr std::string_view kVzaStartRecord = "VzaCon001_Start1";
// Where the player starts when the layers hold no start record: the first town.
inline constexpr float kFallbackStartX = 450.0f, kFallbackStartZ = -1950.0f;

// What the catalogue thread is started with: its own copies of the install's folders and the
// record ids, and whether it parks vehicles.
struct CatalogueJob {
  engine::GameInstall install;
  std::vector<std::uint32_t> record_ids;  // the hand-weapon model keys: ascending, no repeats
  bool parking = true;
};

// The steps of other parts of the game that island indexing runs in its order.
class IslandServices {
 public:
  virtual ~IslandServices() = default;
  // The streamed world over the install's data folder, its textures and materials in `cache`.
  virtual std::expected<engine::StreamWorld, Error> open_world(const engine::GameInstall& install,
                                                               engine::RenderCache& cache) = 0;
  virtual std::vector<ExplosiveProp> explosive_barrel_table(const engine::World& world) = 0;
  // Builds the island's people templates and the hero's animation set; may set her speeds.
  virtual void load_people_templates(SceneState& scene, Hero hero) = 0;
  // What the catalogue thread runs; it owns everything it is given.
  virtual std::function<void(Sender<SceneLoad>, CatalogueJob)> catalogue_body() = 0;
};

// The streamed world opened by the engine over the renderer with the game's stream settings,
// the explosive props of its placed objects and the hero and people templates on the same
// renderer; the catalogue body is left to the part of the game that owns it.
class StreamIslandServices : public IslandServices {
 public:
  StreamIslandServices(render::Gpu& gpu, engine::StreamSettings settings,
                       engine::WorldOpenOptions options = {})
      : gpu_(gpu), settings_(settings), options_(std::move(options)) {}
  std::expected<engine::StreamWorld, Error> open_world(const engine::GameInstall& install,
                                                       engine::RenderCache& cache) override;
  std::vector<ExplosiveProp> explosive_barrel_table(const engine::World& world) override;
  void load_people_templates(SceneState& scene, Hero hero) override;

 private:
  render::Gpu& gpu_;
  engine::StreamSettings settings_;
  engine::WorldOpenOptions options_;
};

// The spawn position (x, z), given by a save or the command line.
using SpawnPoint = std::array<float, 2>;

struct StartPose {
  float x = 0, z = 0, yaw = 0;
};
// The start point and yaw: the spawn point, else the named start record, else the first town.
StartPose find_start(const engine::World& world, std::optional<SpawnPoint> spawn,
                     std::string_view start_record);

// The player's character at her start point, at height 0, facing the start yaw.
void reset_player_character(player::HeroCharacter& hero, const StartPose& start);

// The catalogue body: it sends its lists as `SceneLoad` messages and ends.
using CatalogueBody = std::function<void(Sender<SceneLoad>, CatalogueJob)>;

// On success the scene stands on the island and its catalogue receiver waits. The particle
// system is set up on `gpu` in the scene's render cache; when it cannot be, fire and smoke are
// drawn as spheres.
std::expected<void, Error> index_island(SceneState& scene, render::Gpu& gpu, IslandServices& services,
                                        const engine::GameInstall& install,
                                        std::optional<SpawnPoint> spawn,
                                        std::string_view start_record);

// Starts the catalogue body on a thread of its own, kept in `thread`, and the receiving end of
// an unbounded channel in `slot`. The receiver and thread held before are let go first: the
// old body ends at its next send and is joined.
void start_catalogue(std::optional<Receiver<SceneLoad>>& slot, JoinedLoader& thread, CatalogueBody body,
                     CatalogueJob job);

}  // namespace kq::alpha::scene
