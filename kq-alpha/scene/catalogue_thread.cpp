/*
 * Runs the loader's job as one straight line of steps. The archive is opened, the kept catalogue
 * read or a new one scanned, and the lists sent; then Job sends people, weapons and vehicles,
 * taking each model through read_model and prepare. A step has three outcomes: go on, stop quietly
 * because the receiver is gone, or stop with a JobEnd, whose text build_catalogue_at logs. What
 * was sent before a stop stays sent.
 */
#include "kq-alpha/scene/catalogue_thread.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "kq-alpha/props/sort_orders.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-assets/model/model_queries.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::alpha::catalogue {
namespace {

using scene::SceneLoad;
using scene::TexturedModel;

constexpr std::string_view kSoldierRoles[] = {"vz_hum_soldier", "vz_hum_soldierelite",
                                              "vz_hum_deathsquad"};

// A failure that ends the job, with its chain of causes.
struct JobEnd {
  std::string text;
};

// What a model read gives: its bytes and its parsed form.
struct ReadModel {
  engine::ModelBytes bytes;
  assets::Model model;
};

// The bytes are kept beside the parsed model because prepare loads from the bytes, while the steps
// read nodes and extents from the parsed form.
std::expected<ReadModel, JobEnd> read_model(engine::AssetStore& store, std::uint32_t key) {
  auto bytes = engine::read_model_bytes(store, key);
  if (!bytes) return std::unexpected(JobEnd{kq::display_chain(bytes.error())});
  auto model = engine::load_model_asset(*bytes);
  if (!model) return std::unexpected(JobEnd{kq::display_chain(model.error())});
  return ReadModel{std::move(*bytes), std::move(*model)};
}

// The model with its collision and its texture slots.
std::expected<TexturedModel, JobEnd> prepare(const ReadModel& read,
                                             const std::shared_ptr<engine::AssetStore>& store) {
  auto loaded = engine::load_model_with_collision(read.bytes, store, 0);
  if (!loaded) return std::unexpected(JobEnd{kq::display_chain(loaded.error())});
  TexturedModel model{std::move(*loaded), {}};
  scene::attach_model_textures(model, *store, scene::kLoaderTextureWidth);
  return model;
}

// Entry i is the position of the node with key kWeaponNodeKeys[i], so the two must keep the same
// order and length.
scene::WeaponNodeTranslations weapon_nodes(const assets::Model& model) {
  scene::WeaponNodeTranslations out;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = assets::node_position_by_hash(model, scene::kWeaponNodeKeys[i]);
  return out;
}

// Holds what the steps share. The channel and the job are references and must outlive this object;
// the store is shared because the collision loader takes it as a shared pointer.
class Job {
 public:
  Job(Sender<SceneLoad>& tx, const scene::CatalogueJob& job,
      std::shared_ptr<engine::AssetStore> store)
      : tx_(tx), job_(job), store_(std::move(store)) {}

  // False when the game's end of the channel is gone: the job then ends at once.
  bool send(SceneLoad message) { return tx_.send(std::move(message)).has_value(); }

  // Each step answers whether the job goes on; a failure that ends it comes as its text.
  std::expected<bool, JobEnd> soldiers(const Catalogue& c) {
    std::vector<const Person*> chosen;
    for (const Person& p : c.people)
      if (std::find(std::begin(kSoldierRoles), std::end(kSoldierRoles), p.role) !=
          std::end(kSoldierRoles))
        chosen.push_back(&p);
    std::vector<std::string> roles;
    for (const Person* p : chosen) roles.push_back(p->role);
    // Logged before the first read, so the roles are on record even if a model then ends the job.
    kq::log_line(
        kq::format("people: {} roles; loading {}", c.people.size(), join_texts(roles, ", ")));
    for (const Person* p : chosen) {
      auto read = read_model(*store_, p->model);
      if (!read) return std::unexpected(std::move(read.error()));
      auto model = prepare(*read, store_);
      if (!model) return std::unexpected(std::move(model.error()));
      // prepare only borrows the read model, so its nodes are still there to build the skeleton
      // from.
      scene::PersonRig rig{engine::build_skeleton(read->model.nodes), {}};
      if (!send(scene::PersonLoaded{p->role, p->model, std::move(*model), std::move(rig), false}))
        return false;
    }
    return true;
  }

  std::expected<bool, JobEnd> catalogue_weapons(const Catalogue& c) {
    std::vector<std::string> lines;
    for (const auto& [weapon, key] : c.weapons) {
      auto read = read_model(*store_, key);
      if (!read) return std::unexpected(std::move(read.error()));
      const auto& info = read->model.info;
      // The size is the box's far corner minus its near one: from -0.05 to 0.10 on an axis gives
      // 0.15 m.
      lines.push_back(kq::format("{} {:08x} ({:.2} x {:.2} x {:.2} m)", hand_weapon_name(weapon),
                                 key, info.box_max[0] - info.box_min[0],
                                 info.box_max[1] - info.box_min[1],
                                 info.box_max[2] - info.box_min[2]));
      const auto nodes = weapon_nodes(read->model);
      auto model = prepare(*read, store_);
      if (!model) return std::unexpected(std::move(model.error()));
      scene::HandWeaponLoaded message{std::move(*model), std::string(hand_weapon_name(weapon))};
      message.node_translations = nodes;
      message.key = key;
      if (!send(std::move(message))) return false;
    }
    kq::log_line("weapons: " + join_texts(lines, ", "));
    return true;
  }

  // Answers a plain bool because no failure here ends the job: a model that can't be read or
  // prepared is left out of the count, and false means only that the channel is closed.
  bool template_weapons(const Catalogue& c) {
    std::size_t count = 0;
    for (std::uint32_t key : job_.record_ids) {
      // The step before has already sent the catalogue's weapons, so their keys are passed over
      // rather than loaded twice.
      const bool in_catalogue = std::any_of(c.weapons.begin(), c.weapons.end(),
                                            [&](const auto& w) { return w.second == key; });
      if (in_catalogue) continue;
      // Any of the templates' models may be missing from an install: passed over quietly.
      auto read = read_model(*store_, key);
      if (!read) continue;
      const auto nodes = weapon_nodes(read->model);
      auto model = prepare(*read, store_);
      if (!model) continue;
      scene::WeaponModelLoaded message{std::move(*model), key};
      message.node_translations = nodes;
      if (!send(std::move(message))) return false;
      ++count;
    }
    kq::log_line(kq::format("hand weapons from the templates: {} more models", count));
    return true;
  }

  std::expected<bool, JobEnd> park(const std::vector<Vehicle>& candidates) {
    std::set<std::string> labels;
    std::size_t parked = 0;
    for (std::size_t i : parking_order(candidates)) {
      const Vehicle& v = candidates[i];
      // One vehicle for each label. This also absorbs the repeats in the parking order: with 1, 3,
      // 0, 1, 2, 3, 0 the second 1, 3 and 0 stop here without another read, provided their rigs
      // were built the first time.
      if (!labels.insert(v.label).second) continue;
      auto read = read_model(*store_, v.model);
      // A model that can't be read ends the job, while one that gives no rig is only skipped.
      if (!read) return std::unexpected(std::move(read.error()));
      auto rig = engine::build_drivable(v.kind, v.label, v.model, read->model);
      if (!rig) {
        // Another model with the same label may still be parked.
        labels.erase(v.label);
        continue;
      }
      kq::log_line(kq::format("vehicle {:08x}: {} ({}, {} wheels)", v.model, v.label, v.kind,
                              rig->wheels.size()));
      auto model = prepare(*read, store_);
      if (!model) return std::unexpected(std::move(model.error()));
      if (!send(scene::VehicleLoaded{std::move(*rig), std::move(*model)})) return false;
      // Counted after the send, so skipped models use up none of the places.
      if (++parked == kMostParkedVehicles) break;
    }
    return true;
  }

 private:
  Sender<SceneLoad>& tx_;
  const scene::CatalogueJob& job_;
  std::shared_ptr<engine::AssetStore> store_;
};

std::expected<void, JobEnd> run(Sender<SceneLoad>& tx, const scene::CatalogueJob& job,
                                const std::filesystem::path& catalogue_file) {
  const auto start = std::chrono::steady_clock::now();
  auto opened = engine::open_game_archive(job.install);
  if (!opened) return std::unexpected(JobEnd{kq::display_chain(opened.error())});
  auto store = std::make_shared<engine::AssetStore>(std::move(*opened));

  const std::optional<ArchiveStamp> stamp = archive_stamp(engine::archive_path(job.install));
  // Without a stamp there is nothing to match a kept catalogue against, so it is neither read nor
  // written and the install is scanned.
  std::optional<Catalogue> kept = stamp ? read_catalogue(catalogue_file, *stamp) : std::nullopt;
  if (!kept) {
    // No catalogue that fits this archive: the install is scanned again and the result kept.
    auto scanned = scan_install_catalogue(*store);
    if (!scanned) return std::unexpected(JobEnd{kq::display_chain(scanned.error())});
    kept = std::move(*scanned);
    if (stamp) {
      // A failed write is only logged: the scanned catalogue is in memory and the job can go on
      // with it.
      if (auto written = write_catalogue(catalogue_file, *stamp, *kept); !written)
        kq::log_line(kq::format("could not keep the catalogue in {}: {}", catalogue_file.string(),
                                written.error()));
    }
  }
  const Catalogue& c = *kept;

  // Sent ahead of the models, so the game gets the names even if a later load ends the job.
  scene::CatalogueLists lists{c.vehicles, c.people, {}};
  for (const auto& [weapon, key] : c.weapons)
    lists.weapons.emplace_back(std::string(hand_weapon_name(weapon)), key);
  Job work(tx, job, store);
  if (!work.send(std::move(lists))) return {};

  // These two steps share a signature and run through member pointers: an error is passed up,
  // false ends the job without one, and true moves on to the next.
  for (auto step : {&Job::soldiers, &Job::catalogue_weapons}) {
    auto go_on = (work.*step)(c);
    if (!go_on) return std::unexpected(std::move(go_on.error()));
    if (!*go_on) return {};
  }
  if (!work.template_weapons(c)) return {};

  std::vector<Vehicle> candidates;
  std::copy_if(c.vehicles.begin(), c.vehicles.end(), std::back_inserter(candidates),
               catalogue_kind_filter);
  // The time covers everything up to here, people and weapons included, but not the parking.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kq::log_line(kq::format("vehicles: {} models by texture name, {} drivable kinds ({:.1} s)",
                          c.vehicles.size(), candidates.size(), seconds));
  // People and weapons have been sent by now; without parking the candidates serve only the log
  // line above.
  if (!job.parking) {
    kq::log_line(
        "vehicles: none of the catalogue's parked (a mission: only those the layers and scripts "
        "place)");
    return {};
  }
  auto parked = work.park(candidates);
  if (!parked) return std::unexpected(std::move(parked.error()));
  return {};
}

}  // namespace

bool catalogue_kind_filter(const Vehicle& v) {
  static constexpr std::string_view kDrivable[] = {"car",   "apc",  "bus", "van",
                                                   "truck", "tank", "semi"};
  static constexpr std::string_view kNever[] = {
      "boat",  "plane",     "airstrike", "vtol",       "tower",      "trailer", "outboardmotor",
      "winch", "transport", "jetski",    "motorcycle", "helicopter", "gunboat"};
  const auto in = [&](const auto& list) {
    return std::find(std::begin(list), std::end(list), v.kind) != std::end(list);
  };
  // A drivable kind passes whatever its label. A "jetski" labelled "global_x" is refused below,
  // while a kind in neither list passes with that label.
  if (in(kDrivable)) return true;
  return v.label.size() >= 7 && v.label.starts_with("global_") && !in(kNever);
}

// For kinds tank, car, car, apc the ranks are 3, 0, 0, 2, so the ranked indices are 1, 2, 3, 0.
// The first of each kind gives 1, 3, 0, and the whole ranking follows: 1, 3, 0, 1, 2, 3, 0. The
// caller has to cope with the repeats.
std::vector<std::size_t> parking_order(const std::vector<Vehicle>& candidates) {
  std::vector<std::size_t> ranked(candidates.size());
  for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
  std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
    return props::vehicle_class_rank(candidates[a].kind) <
           props::vehicle_class_rank(candidates[b].kind);
  });
  std::vector<std::size_t> order;
  // Kinds are told apart by text, not rank: unlisted kinds all share rank 7, yet each still gets a
  // place in the first round. The views point into the candidates.
  std::set<std::string_view> kinds;
  for (std::size_t i : ranked)
    if (kinds.insert(candidates[i].kind).second) order.push_back(i);
  order.insert(order.end(), ranked.begin(), ranked.end());
  return order;
}

// The sender is taken by value, so this end of the channel is released when the job returns,
// however it ended.
void build_catalogue_at(Sender<scene::SceneLoad> results, scene::CatalogueJob job,
                        const std::filesystem::path& catalogue_file) {
  if (auto done = run(results, job, catalogue_file); !done)
    kq::log_line("vehicles and people: " + done.error().text);
}

void build_catalogue(Sender<scene::SceneLoad> results, scene::CatalogueJob job) {
  build_catalogue_at(std::move(results), std::move(job), data_file_path("kq-alpha-catalogue.toml"));
}

}  // namespace kq::alpha::catalogue
