/*
 * Decides which clip a person in a vehicle seat plays, at which point of the vehicle, and whether
 * the person is drawn at all. resolve_seat goes from the vehicle's model to the world objects that
 * share it, takes the best of them as the template, and reads the seat link, animation set and
 * entrances by that object's name or id. The link leads to a hardpoint and narrows the choice of
 * clip. Missing data ends the search with a log line that names the gap; only hardpoints are
 * cached here, so callers should keep the pose themselves.
 */
#include "kq-alpha/hijack/seat_resolution.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/model/model_queries.hpp"
#include "kq-assets/table/animation_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::hijack {

namespace {

// Used by object_name for ids whose name is stored with this bit set.
constexpr std::uint32_t kTopBit = 0x80000000u;

// One world object that could stand as the model's template; linked means it has at least one seat
// link, which ranks it higher in the sort.
struct Candidate {
  std::string name;  // lower case
  std::uint32_t id = 0;
  bool linked = false;
};

std::string point_text(const std::optional<Vec3>& p) {
  if (!p) return "none";
  return kq::format("{:.2}", std::array<float, 3>{p->x, p->y, p->z});
}

std::string link_text(const std::optional<engine::SeatLinkEntry>& l) {
  if (!l) return "none";
  return kq::format("({:08x}, {:x}, {:08x})", l->name, l->hardpoint ? 1 : 0,
                    l->hardpoint.value_or(0));
}

// Serves the log only: "-" means the column or row is not there, "any" a wildcard cell.
std::string cell_text(const assets::TypedTable& table, std::uint32_t row, std::string_view column) {
  const auto c = assets::find_column(table, column);
  if (!c || row >= table.rows) return "-";
  const std::uint32_t v = assets::cell_value(table, row, *c);
  return v == assets::kWildcardHash ? "any" : kq::format("{:08x}", v);
}

// Tries the id as given and then with the top bit set; the pointer refers into the world's table,
// and null means no name under either.
const std::string* object_name(const engine::WorldTables& t, std::uint32_t id) {
  if (auto it = t.name_by_id.find(id); it != t.name_by_id.end()) return &it->second;
  if (auto it = t.name_by_id.find(id | kTopBit); it != t.name_by_id.end()) return &it->second;
  return nullptr;
}

// The world's objects that use the model and have an animation set, in the order that makes
// the one named like the model the template.
std::vector<Candidate> seat_candidates(const engine::WorldTables& t, std::uint32_t key,
                                       const std::string& model_name, const HijackAnimData& data) {
  std::vector<Candidate> out;
  // Objects are walked in order of id, so the result does not hang on how the map orders its
  // entries.
  for (const std::uint32_t id : engine::sorted_keys(t.entry_by_id)) {
    const engine::NameEntry& e = t.entry_by_id.at(id);
    if (!e.model_present || e.model_key != key) continue;
    const std::string* name = object_name(t, id);
    if (!name) continue;
    std::string lower = ascii_lower(*name);
    if (!data.animation_sets.contains(lower)) continue;
    // Looked up before the name is moved into the candidate on the next line.
    const auto links = data.seat_links.find(lower);
    out.push_back({std::move(lower), id, links != data.seat_links.end() && !links->second.empty()});
  }
  // For model "van" an object "van" comes first even without links; then those with links, then by
  // name, then by id. The id settles equal names, so the choice is the same each run.
  std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
    const bool an = a.name == model_name, bn = b.name == model_name;
    if (an != bn) return an;
    if (a.linked != b.linked) return a.linked;
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  return out;
}

}  // namespace

// Reading a whole model for one point is costly, so the answer is kept per model and hardpoint, an
// absent point included. Without a store nothing is kept, and a later call can still succeed.
std::optional<Vec3> hardpoint_point(HardpointCache& cache, engine::AssetStore* store,
                                    std::uint32_t model, std::uint32_t hardpoint) {
  if (auto it = cache.find({model, hardpoint}); it != cache.end()) return it->second;
  if (!store) return std::nullopt;
  std::optional<Vec3> point;
  if (auto bytes = engine::read_model_bytes(*store, model)) {
    if (auto m = engine::load_model_asset(*bytes)) {
      if (auto p = assets::node_position_by_hash(*m, hardpoint))
        point = Vec3((*p)[0], (*p)[1], (*p)[2]);
    }
  }
  cache[{model, hardpoint}] = point;
  return point;
}

// Serves two cases: with a rider seat it resolves exactly that seat, without one it resolves the
// driver's place for her. An answer needs both a clip and a point; a seat that hides its occupant
// still has an answer, with drawn set to false.
std::optional<SeatPose> resolve_seat(const scene::SceneState& scene, std::uint32_t vehicle,
                                     SeatFor who, HardpointCache& cache,
                                     const HijackAnimData& data) {
  static const std::uint32_t driver_seat = assets::hash_name("seat_driver");
  static const std::uint32_t driver_hatch = assets::hash_name("DriverHatch");
  if (vehicle >= scene.vehicles.size() || !scene.stream_world || !scene.stream_world->world) {
    return std::nullopt;
  }
  const traffic::VehicleInPlay& v = scene.vehicles[vehicle];
  const engine::WorldTables& tables = scene.stream_world->world->tables;
  const std::string n = ascii_lower(vehicle_model_name(v));
  const std::uint32_t key = vehicle_model_key(v);

  const std::vector<Candidate> candidates = seat_candidates(tables, key, n, data);
  if (candidates.empty()) {
    log_line(
        kq::format("seat: {}: no template of its model has a VehicleAnimationSet: not drawn", n));
    return std::nullopt;
  }
  const Candidate& c = candidates.front();
  // The lookup cannot fail, since seat_candidates admits only names that have an animation set.
  const engine::VehicleAnimationRecord set = data.animation_sets.at(c.name);
  static const std::vector<engine::SeatLinkEntry> no_links;
  const auto found_links = data.seat_links.find(c.name);
  const auto& links = found_links == data.seat_links.end() ? no_links : found_links->second;

  std::optional<engine::SeatLinkEntry> link;
  for (const auto& l : links) {
    const bool wanted = who.rider_seat ? l.name == *who.rider_seat : l.name == driver_seat;
    if (wanted) {
      link = l;
      break;
    }
  }
  if (who.rider_seat && !link) {
    log_line(kq::format("seat: {}: no SeatLink for seat {:08x}: its rider is not drawn", n,
                        *who.rider_seat));
    return std::nullopt;
  }
  // Reached without a link only when no rider seat was asked for: the first link then stands in
  // for a driver's seat that has none.
  if (!link && !links.empty()) link = links.front();

  // The vehicle's seat marker belongs to the driver, so other seats must not fall back to it; they
  // would be placed on the driver's spot.
  const bool driver = !who.rider_seat || *who.rider_seat == driver_seat;
  const std::optional<Vec3> marker = driver ? v.seat_point : std::nullopt;
  std::optional<Vec3> hardpoint;
  if (link && link->hardpoint) {
    hardpoint = hardpoint_point(cache, scene.asset_store.get(), key, *link->hardpoint);
  }
  log_line(kq::format("seat: {} link {} hardpoint {} marker {}", n, link_text(link),
                      point_text(hardpoint), point_text(marker)));
  // This block only writes the template's seat fields to the log and has no effect on the answer.
  if (const auto groups = data.seats.find(c.name); groups != data.seats.end()) {
    for (std::size_t g = 0; g < groups->second.size(); ++g) {
      std::string pairs;
      for (const engine::SeatField& f : groups->second[g]) {
        if (!pairs.empty()) pairs += ", ";
        pairs += kq::format("{:08x}={:08x}", f.field, f.value);
        if (const auto name = data.seat_entity_names.find(f.value);
            name != data.seat_entity_names.end())
          pairs += kq::format(" ({})", name->second);
      }
      log_line(kq::format("seat: {}: SeatLink {}: {}", n, g, pairs));
    }
  }

  std::optional<assets::VehicleAnimation> row;
  if (data.tables) {
    const auto& [stances, seats] = *data.tables;
    const auto seat = link ? std::optional<std::uint32_t>(link->name) : std::nullopt;
    row = assets::select_vehicle_animation(stances, seats, "InVehicle", "Idle", set.vehicle_class,
                                           set.vehicle_name, seat);
    // A second query without the seat makes sense only if the first had one; otherwise it would
    // ask the same again.
    if (!row && seat) {
      row = assets::select_vehicle_animation(stances, seats, "InVehicle", "Idle", set.vehicle_class,
                                             set.vehicle_name, std::nullopt);
    }
  }
  if (!row) {
    log_line(kq::format("seat: {}: the tables give its seat no InVehicle Idle clip: not drawn", n));
    return std::nullopt;
  }
  // The tables are present here, because a row can come from nowhere else.
  const assets::TypedTable& seats = data.tables->second;
  log_line(
      kq::format("seat: {}: clip {:08x} from the vehicle table's row {} (class {}, vehicle {}, "
                 "seat {}; set {:08x} {:08x})",
                 n, row->clip, row->seat_row, cell_text(seats, row->seat_row, "VehicleClass"),
                 cell_text(seats, row->seat_row, "VehicleName"),
                 cell_text(seats, row->seat_row, "SeatName"), set.vehicle_class, set.vehicle_name));

  // The model's hardpoint wins over the marker, which is used only when the hardpoint is absent.
  const std::optional<Vec3> point = hardpoint ? hardpoint : marker;
  if (!point) {
    log_line(kq::format("seat: {}: no hardpoint or seat marker for the seat: not drawn", n));
    return std::nullopt;
  }

  // The entrances of the model, else of the first candidate that has some.
  const std::vector<std::uint32_t>* entrances = nullptr;
  std::string entrances_of = n;
  // Entrances are sought under the model's key first and then under each candidate's id in sorted
  // order, so the best-ranked object with an entry decides.
  if (auto it = tables.entrance_templates.find(key); it != tables.entrance_templates.end()) {
    entrances = &it->second;
  } else {
    for (const Candidate& k : candidates) {
      if (auto e = tables.entrance_templates.find(k.id); e != tables.entrance_templates.end()) {
        entrances = &e->second;
        entrances_of = k.name;
        break;
      }
    }
  }
  const bool hatch = entrances && std::find(entrances->begin(), entrances->end(), driver_hatch) !=
                                      entrances->end();
  // A hatch hides only the driver's seat, or a seat without a link. In a model with a hatch, a
  // rider linked to another seat is therefore still drawn.
  const bool inside = hatch && (!link || link->name == driver_seat);
  std::string listed = "none";
  if (entrances) {
    std::string hashes;
    for (const std::uint32_t h : *entrances)
      hashes += (hashes.empty() ? "" : ", ") + kq::format("{:08x}", h);
    listed = kq::format("[{}] (of {})", hashes, entrances_of);
  }
  log_line(kq::format("seat: {}: entrances {}: {}", n, listed,
                      inside ? "a DriverHatch: inside, she is not drawn while seated"
                             : "no DriverHatch: she is drawn there"));
  // With inside true, drawn is false, and step_vehicle_riders counts such a seat as hidden and
  // makes no figure for it.
  return SeatPose{row->clip, *point, !inside};
}

}  // namespace kq::alpha::hijack
