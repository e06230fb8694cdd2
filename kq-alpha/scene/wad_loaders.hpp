#pragma once
// The two loader threads started on the main archive outside the streaming update: the hijack
// data (the mission layer objects with the vehicle animation groups), started when the window
// is made and by the test runs, and the start-up layers probe, started at world spawn. Each is
// one thread with one job and one channel back; nothing joins it.
#include <expected>
#include <optional>
#include <string>

#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/loading/vehicle_anim_groups.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::scene {

using HijackData = IslandArchive<VehicleAnimGroups>;
using HijackDataMessage = std::expected<HijackData, std::string>;

// The hijack loading record: the thread's receiving end and the name it was started for; the
// loaded parts are absent until the hijack side takes the thread's result.
struct HijackLoad {
  std::optional<Receiver<HijackDataMessage>> rx;
  std::optional<std::string> name;
  std::optional<HijackData> loaded;
};

// The hijack data loader's body: the objects and the groups read from the archive at `path`.
void hijack_data_loader(Sender<HijackDataMessage> tx, std::filesystem::path path);

HijackLoad start_wad_loader(const engine::GameInstall& install, std::optional<std::string> name);

// The start-up layers record waiting on its probe for the hero.
StartUpProbe start_spawn_loader(const engine::GameInstall& install, Hero hero);

}  // namespace kq::alpha::scene
