/*
 * Starts background reads of vz.wad and returns without waiting for them. Each start opens a
 * channel, gives the sending end to the job and returns a record holding the receiving end,
 * through which the result arrives.
 */
#include "kq-alpha/scene/wad_loaders.hpp"

#include <utility>

#include "kq-alpha/loading/loader_threads.hpp"

namespace kq::alpha::scene {

namespace {

std::filesystem::path main_archive(const engine::GameInstall& install) {
  return install.data / "vz.wad";
}

}  // namespace

void hijack_data_loader(Sender<HijackDataMessage> tx, std::filesystem::path path) {
  // The mission objects and the animation groups come from one opened archive; a failure to load
  // the groups is passed on as an error string.
  load_island_archive<VehicleAnimGroups>(
      std::move(tx), std::move(path), read_mission_objects,
      [](assets::WadArchive archive) -> std::expected<VehicleAnimGroups, std::string> {
        return load_vehicle_anim_groups(archive);
      });
}

HijackLoad start_wad_loader(const engine::GameInstall& install, std::optional<std::string> name) {
  auto [tx, rx] = unbounded_channel<HijackDataMessage>();
  // The job owns its sender and path, so it needs nothing from this call's locals; mutable lets it
  // move them on.
  spawn_loader("hijack data", [tx = std::move(tx), path = main_archive(install)]() mutable {
    hijack_data_loader(std::move(tx), std::move(path));
  });
  HijackLoad load;
  load.rx.emplace(std::move(rx));
  load.name = std::move(name);
  return load;
}

StartUpProbe start_spawn_loader(const engine::GameInstall& install, Hero hero) {
  auto [tx, rx] = unbounded_channel<StartUpLayersMessage>();
  spawn_loader("start-up layers",
               [tx = std::move(tx), path = main_archive(install), hero]() mutable {
                 probe_startup_layers(std::move(tx), std::move(path), hero);
               });
  StartUpProbe probe;
  probe.rx.emplace(std::move(rx));
  return probe;
}

}  // namespace kq::alpha::scene
