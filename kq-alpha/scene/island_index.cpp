/*
 * Fills a scene in a fixed order, each step leaning on the ones before it: the world is opened,
 * the start point and view come from it, then the archive is opened, and particles, hero and
 * people templates follow. The catalogue thread starts last and reports back through a channel
 * whose receiver the scene keeps. Only a world or an archive that fails to open ends the work with
 * an error. The service class at the end passes three of the steps on to the engine and to free
 * functions.
 */
#include "kq-alpha/scene/island_index.hpp"

#include <chrono>
#include <cmath>

#include "kq-alpha/figure/elapsed.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/scene/hand_weapon_keys.hpp"
#include "kq-alpha/scene/particle_setup.hpp"
#include "kq-alpha/scene/people_templates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

namespace {

constexpr float kEyeRise = 40.0f, kLookRise = 20.0f, kLookAhead = 60.0f;

}  // namespace

StartPose find_start(const engine::World& world, std::optional<SpawnPoint> spawn,
                     std::string_view start_record) {
  // A given spawn point wins over any record and carries no direction, so the yaw is 0.
  if (spawn) return {(*spawn)[0], (*spawn)[1], 0.0f};
  if (const engine::StartPoint* r = engine::find_named_record(world.starts, start_record)) {
    const auto& q = r->rotation;  // x, y, z, w
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    // The record's +z axis turned by its rotation.
    const float fx = 2.0f * (qx * qz + qw * qy);
    // No rotation gives fx 0 and fz 1, hence yaw 0 along +z. A quarter turn about y, (0, 0.707, 0,
    // 0.707), gives fx 1 and fz 0, hence a yaw of pi/2.
    const float fz = qw * qw - qx * qx - qy * qy + qz * qz;
    log_line(kq::format("start: {} at {:.1}, {:.1}, {:.1}", r->name, r->position[0], r->position[1],
                        r->position[2]));
    // The record's height is dropped: a StartPose holds only x, z and yaw.
    return {r->position[0], r->position[2], std::atan2(fx, fz)};
  }
  log_line(kq::format("start: no {} in the layers; the first town instead", start_record));
  return {kFallbackStartX, kFallbackStartZ, 0.0f};
}

void reset_player_character(player::HeroCharacter& hero, const StartPose& start) {
  // The whole character is replaced, so whatever must survive has to be set after this call.
  hero = player::HeroCharacter{};  // her old figure and animation go first
  hero.body.position = {start.x, 0.0f, start.z};
  hero.spawn = hero.body.position;  // put down on the first floor under her start
  hero.facing = start.yaw;
  hero.yaw = start.yaw;
}

std::expected<void, Error> index_island(SceneState& scene, render::Gpu& gpu, IslandServices& services,
                                        const engine::GameInstall& install,
                                        std::optional<SpawnPoint> spawn,
                                        std::string_view start_record) {
  const auto started = std::chrono::steady_clock::now();
  auto opened = services.open_world(install, scene.render_cache);
  if (!opened) return std::unexpected(std::move(opened.error()).context("indexing the island"));
  // Shared by handle: it stays where it is when the streamed world moves into the game.
  const engine::World& world = *opened->world;

  std::uint32_t by_name = 0;
  for (const auto& p : world.placed) by_name += p.model_from_name ? 1 : 0;
  log_line(kq::format(
      "island: {} cells, {} tiles, {} placed objects ({} by name), {} template placements "
      "(indexed in {:.1} s)",
      world.terrain_objects.size(), world.low_res_terrain_objects.size(), world.placed.size(),
      by_name, world.named.size(), seconds_since(started)));

  scene.explosives = services.explosive_barrel_table(world);
  log_line(kq::format("explosives: {}", scene.explosives.size()));

  const StartPose start = find_start(world, spawn, start_record);
  const float h = engine::nearest_square_value(world.terrain_objects, start.x, start.z);
  // With h at 10 the eye is at height 50 and looks at a point at height 30, 60 units further along
  // +z; the start yaw plays no part.
  scene.view.eye = {start.x, h + kEyeRise, start.z};
  scene.view.look_at = {start.x, h + kLookRise, start.z + kLookAhead};

  scene.placed_copy = world.placed_by_id;
  scene.names_copy = world.tables.name_by_id;
  // After this move `opened` must not be read again; `world` stays good because the scene now
  // holds the handle to it.
  scene.stream_world = std::move(*opened);

  // An error from here on returns with the view, the copies and the streamed world already in the
  // scene.
  auto archive = engine::open_game_archive(install);
  if (!archive) {
    return std::unexpected(
        Error::from(archive.error())
            .context(kq::format("opening {}", engine::archive_path(install).string())));
  }
  // Has to be in place before the particle set-up, which reads from it.
  scene.asset_store = std::make_shared<engine::AssetStore>(std::move(*archive));

  auto particles = set_up_particles(gpu, scene.render_cache, *scene.asset_store,
                                    world.tables.red_effect_components);
  if (particles) {
    scene.particles.reset();
    scene.particles.emplace(std::move(*particles));
  } else {
    log_line(kq::format("particles: {:#}; fire and smoke drawn as spheres", particles.error()));
  }

  if (!scene.hero) scene.hero.emplace();
  // The reset comes before the templates are loaded, since loading may set her speeds and a later
  // reset would wipe them.
  reset_player_character(*scene.hero, start);
  services.load_people_templates(scene, scene.hero_choice);

  // The thread gets its own copies of the folders and ids; the scene keeps the receiver.
  start_catalogue(scene.island_loads, scene.catalogue_thread, services.catalogue_body(),
                  CatalogueJob{install, hand_weapon_model_keys(world), scene.parking});
  scene.loader_context = install;
  return {};
}

std::expected<engine::StreamWorld, Error> StreamIslandServices::open_world(
    const engine::GameInstall& install, engine::RenderCache& cache) {
  auto opened = engine::open_world(install, gpu_, cache, settings_, options_);
  if (!opened) return std::unexpected(Error::from(opened.error()));
  return std::move(*opened);
}

std::vector<ExplosiveProp> StreamIslandServices::explosive_barrel_table(
    const engine::World& world) {
  // The scene:: prefix is needed: without it the name would find this member and call itself
  // without end.
  return scene::explosive_barrel_table(world);
}

void StreamIslandServices::load_people_templates(SceneState& scene, Hero hero) {
  scene::load_people_templates(scene, gpu_, hero);
}

void start_catalogue(std::optional<Receiver<SceneLoad>>& slot, JoinedLoader& thread, CatalogueBody body,
                     CatalogueJob job) {
  // Dropping the receiver before the join lets the old body stop at its next send; the other way
  // round, the join could wait for all of its work.
  slot.reset();
  thread.join();
  auto [tx, rx] = unbounded_channel<SceneLoad>();
  // The lambda is mutable so that it can move the sender and the job out of its captures and hand
  // them over to the body.
  thread = JoinedLoader("catalogue", [body = std::move(body), tx = std::move(tx), job = std::move(job)]() mutable {
    body(std::move(tx), std::move(job));
  });
  // The body may already be sending by now; its messages wait in the channel until the receiver is
  // read.
  slot.emplace(std::move(rx));
}

}  // namespace kq::alpha::scene
