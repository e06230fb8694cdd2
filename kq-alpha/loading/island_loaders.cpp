/*
 * Reads the mission side of the island archive on loader threads and turns each outcome into one
 * channel message. Both thread bodies open the archive by path and hand it to the supplied objects
 * reader; the probe body then passes the objects to a script host, whose loaded layers become the
 * answer. The first step that fails ends the chain, and its text is sent in place of a result.
 */
#include "kq-alpha/loading/island_loaders.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/world_tables.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::scene {

std::expected<StartUpLayersAnswer, std::string> probe_start_up_layers(const MissionObjects& objects,
                                                                      Hero hero) {
  auto host = game::setup_host(game::mission_scripts_of(objects), hero_first_name(hero), game::Position{});
  if (!host) return std::unexpected(kq::display(host.error()));
  game::boot_scripts(**host);
  // Scripts may load layers some time after boot, so the host is run on for 51 × 0.1 = 5.1 seconds
  // of script time before the list is read.
  for (int i = 0; i < 51; ++i) game::update_host(**host, 0.1);
  StartUpLayersAnswer answer;
  const auto& names = (*host)->context->loaded_layers;
  answer.layers.reserve(names.size());
  for (const std::string& name : names) answer.layers.insert(assets::hash_name(name));
  // Static layers, and names the host has no layer for, add no entities, though their hashes are
  // already in the answer.
  for (const std::string& name : names) {
    if (game::is_static_layer_name(name)) continue;
    const auto layer = game::guid_by_exact_name((*host)->layers, name);
    if (!layer) continue;
    for (const game::LayerObject& o : *layer) {
      answer.entities.push_back(StateLayerEntity{std::string(engine::object_base_name(o.name)), name, o.id,
                                                 o.position, o.yaw});
    }
  }
  return answer;
}

std::expected<MissionObjects, std::string> read_mission_objects(assets::WadArchive archive) {
  auto objects = game::load_mission_objects(archive);
  if (!objects) return std::unexpected("archive: " + kq::display(objects.error()));
  return std::move(*objects);
}

void load_mission_archive(kq::Sender<std::expected<MissionObjects, std::string>> tx, std::filesystem::path path,
                          MissionObjectsLoader load_objects) {
  // The empty error is only a placeholder: both branches below overwrite it before the send.
  std::expected<MissionObjects, std::string> message = std::unexpected(std::string());
  if (auto archive = open_wad_with_message(path)) {
    message = load_objects(std::move(*archive));
  } else {
    message = std::unexpected(std::move(archive.error()));
  }
  send_or_drop(tx, std::move(message));
}

void probe_startup_layers(kq::Sender<std::expected<StartUpLayersAnswer, std::string>> tx,
                          std::filesystem::path path, Hero hero, MissionObjectsLoader load_objects,
                          LayersProbe probe) {
  // Running the steps in a lambda lets each failure return early while the single send below still
  // happens.
  auto message = [&]() -> std::expected<StartUpLayersAnswer, std::string> {
    auto archive = open_wad_with_message(path);
    if (!archive) return std::unexpected(std::move(archive.error()));
    auto objects = load_objects(std::move(*archive));
    if (!objects) return std::unexpected(std::move(objects.error()));
    return probe(*objects, hero);
  }();
  send_or_drop(tx, std::move(message));
}

}  // namespace kq::alpha::scene
