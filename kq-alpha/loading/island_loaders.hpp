#pragma once
// The loader bodies that read the island archive by path for the mission side: the mission
// layer objects with the vehicle animation groups, the mission layer objects alone, and the
// start-up layers probe, which boots the scripts in a script host of its own. Each sends
// exactly one message: its result or the text of the first failure.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-core/channel.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::scene {

using MissionObjects = game::MissionObjects;

struct StateLayerEntity {
  std::string name;   // the object's base name
  std::string layer;  // as the scripts gave it
  std::uint32_t entity = 0;
  std::array<float, 3> position{};
  float yaw = 0;
  friend bool operator==(const StateLayerEntity&, const StateLayerEntity&) = default;
};
struct StartUpLayersAnswer {
  std::unordered_set<std::uint32_t> layers;  // name hashes of the layers the scripts loaded
  std::vector<StateLayerEntity> entities;    // the objects of those that are not static
};

// The start-up layers probe: its receiving end while it runs, then its answer or its end.
using StartUpLayersMessage = std::expected<StartUpLayersAnswer, std::string>;
struct StartUpProbe {
  std::optional<Receiver<StartUpLayersMessage>> rx;
  std::optional<StartUpLayersAnswer> answer;
  bool ended = false;  // it stopped without an answer
};

// Boots the scripts for the hero in a host of its own, runs 51 steps of 0.1 s and reports
// the layers they loaded; the host is dropped before it returns.
std::expected<StartUpLayersAnswer, std::string> probe_start_up_layers(const MissionObjects& objects,
                                                                      Hero hero);

// The services the bodies read the archive with; each error is already its display text.
using MissionObjectsLoader = std::function<std::expected<MissionObjects, std::string>(assets::WadArchive)>;

// The product's objects reader: `load_mission_objects`, its error as "archive: " and the text.
std::expected<MissionObjects, std::string> read_mission_objects(assets::WadArchive archive);
template <class Groups>
using AnimGroupsLoader = std::function<std::expected<Groups, std::string>(assets::WadArchive)>;
using LayersProbe =
    std::function<std::expected<StartUpLayersAnswer, std::string>(const MissionObjects&, Hero)>;

template <class Groups>
struct IslandArchive {
  MissionObjects objects;
  Groups vehicle_anim_groups;
};

template <class Groups>
void load_island_archive(kq::Sender<std::expected<IslandArchive<Groups>, std::string>> tx,
                         std::filesystem::path path, MissionObjectsLoader load_objects,
                         AnimGroupsLoader<Groups> load_groups) {
  using Message = std::expected<IslandArchive<Groups>, std::string>;
  auto message = [&]() -> Message {
    auto first = open_wad_with_message(path);
    if (!first) return std::unexpected(std::move(first.error()));
    auto objects = load_objects(std::move(*first));
    if (!objects) return std::unexpected(std::move(objects.error()));
    // The groups reader takes an archive of its own: the first went to the objects reader.
    auto second = open_wad_with_message(path);
    if (!second) return std::unexpected(std::move(second.error()));
    auto groups = load_groups(std::move(*second));
    if (!groups) return std::unexpected(std::move(groups.error()));
    return IslandArchive<Groups>{std::move(*objects), std::move(*groups)};
  }();
  send_or_drop(tx, std::move(message));
}

void load_mission_archive(kq::Sender<std::expected<MissionObjects, std::string>> tx, std::filesystem::path path,
                          MissionObjectsLoader load_objects = read_mission_objects);

void probe_startup_layers(kq::Sender<std::expected<StartUpLayersAnswer, std::string>> tx,
                          std::filesystem::path path, Hero hero, MissionObjectsLoader load_objects = read_mission_objects,
                          LayersProbe probe = probe_start_up_layers);

}  // namespace kq::alpha::scene
