/*
 * Turns the component tables for seats, entrances, doors and vehicle animations into maps keyed by
 * entity id. Each reader takes the whole database, finds its class by name and drops records that
 * lack a required field. Most go through a class view, while the two door readers decode component
 * entries directly. The readers share no state and can be called in any order; read_door_responses
 * runs read_door itself.
 */
#include "kq-engine/templates/vehicle_seat.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/templates/chunk_template.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

using assets::hash_name;

namespace {

// Fields addressed directly by hash. The first four belong to "EntranceParameters", the next two
// to "Door" and the last to "AnimationResponse".
constexpr std::uint32_t kDoorNameField = 0xA8413DF8;
constexpr std::uint32_t kHijackOnlyField = 0x292051F3;
constexpr std::uint32_t kHijackScriptField = 0x2C5D34DC;
constexpr std::uint32_t kUseDistanceField = 0xFFC54ECF;
constexpr std::uint32_t kDoorBoneNameField = 0x2CC93C3E;
constexpr std::uint32_t kOpenAngleField = 0x1D5EF36A;
constexpr std::uint32_t kResponseField = 0x1567C45A;

}  // namespace

// A row needs a non-zero name. The map is touched only after that test, so an entity whose rows
// all fail has no entry at all, not an empty list.
EntityMap<std::vector<SeatLinkEntry>> read_seat_links(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "SeatLink");
  const std::uint32_t name = hash_name("Name");
  const std::uint32_t hardpoint = hash_name("Hardpoint");
  EntityMap<std::vector<SeatLinkEntry>> out;
  for (const auto& [id, rows] : view.rows) {
    for (Row row : rows) {
      auto n = nonzero_u32(view_read_u32(view, row, name));
      if (!n) continue;
      out[id].push_back({*n, nonzero_u32(view_read_u32(view, row, hardpoint))});
    }
  }
  return out;
}

EntityMap<std::vector<OsmStateParam>> read_osm_state_params(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "OSMStateParameter");
  const std::uint32_t name = hash_name("Name");
  EntityMap<std::vector<OsmStateParam>> out;
  for (const auto& [id, rows] : view.rows) {
    for (Row row : rows) {
      auto n = view_read_u32(view, row, name);
      auto s = view_read_u32(view, row, 0x934A57ED);
      // Both fields must be present, but zero is accepted here, unlike the names in
      // read_seat_links.
      if (n && s) out[id].push_back({*n, *s});
    }
  }
  return out;
}

EntityMap<VehicleAnimationRecord> read_vehicle_animation_set(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "VehicleAnimationSet");
  EntityMap<VehicleAnimationRecord> out;
  for (const auto& [id, rows] : view.rows) {
    auto cls = view_first_u32(view, id, hash_name("VehicleClass"));
    auto name = view_first_u32(view, id, hash_name("VehicleName"));
    // An entity with only one of the two values gets no record.
    if (cls && name) out.emplace(id, VehicleAnimationRecord{*cls, *name});
  }
  return out;
}

// Keeps each row whole, whatever its fields hold. A seat's index therefore equals its row index,
// which is not so in read_seat_links, where unnamed rows are skipped; do not match the two lists
// by position.
EntityMap<std::vector<SeatFields>> read_vehicle_seats(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "SeatLink");
  auto hashes = seat_link_field_hashes(view);
  // Sorted once, ahead of the loop, so that rows are read in the ascending hash order SeatFields
  // promises.
  std::sort(hashes.begin(), hashes.end());
  EntityMap<std::vector<SeatFields>> out;
  for (const auto& [id, rows] : view.rows) {
    if (rows.empty()) continue;
    auto& list = out[id];
    for (Row row : rows) list.push_back(seat_row_step(view, row, hashes));
  }
  return out;
}

// Gives at most one value per link row: the door name from the linked parameters if it is
// non-zero, else the row's own hardpoint. A row with neither adds nothing.
EntityMap<std::vector<std::uint32_t>> read_entrance_templates(const assets::ComponentDb& db) {
  const ClassView link = class_view_by_name(db, "EntranceLink");
  const ClassView params = class_view_by_name(db, "EntranceParameters");
  const std::uint32_t hardpoint = hash_name("Hardpoint");
  EntityMap<std::vector<std::uint32_t>> out;
  for (const auto& [id, rows] : link.rows) {
    for (Row row : rows) {
      if (auto p = view_read_u32(link, row, kLinkField)) {
        if (auto door = nonzero_u32(view_first_u32(params, *p, kDoorNameField))) {
          out[id].push_back(*door);
          // Stops the hardpoint from being added as well once a door name is found.
          continue;
        }
      }
      if (auto hp = nonzero_u32(view_read_u32(link, row, hardpoint))) out[id].push_back(*hp);
    }
  }
  return out;
}

// Stricter than read_entrance_templates: a row counts only if it links to parameters that hold a
// non-zero hijack script. Hardpoint and name come from the link row, the rest from the first
// parameters row.
EntityMap<std::vector<VehicleEntrance>> read_vehicle_entrances(const assets::ComponentDb& db) {
  const ClassView link = class_view_by_name(db, "EntranceLink");
  const ClassView params = class_view_by_name(db, "EntranceParameters");
  const std::uint32_t hardpoint = hash_name("Hardpoint");
  const std::uint32_t name = hash_name("Name");
  EntityMap<std::vector<VehicleEntrance>> out;
  for (const auto& [id, rows] : link.rows) {
    for (Row row : rows) {
      auto p = view_read_u32(link, row, kLinkField);
      if (!p) continue;
      auto prow = view_rows(params, *p);
      if (prow.empty()) continue;
      const Row pr = prow.front();
      auto script = nonzero_u32(view_read_u32(params, pr, kHijackScriptField));
      if (!script) continue;
      VehicleEntrance e;
      e.door_name = nonzero_u32(view_read_u32(params, pr, kDoorNameField));
      // A missing distance becomes 0, so the two cases look the same to callers.
      e.use_distance = view_read_row_f32(params, pr, kUseDistanceField).value_or(0.0f);
      e.hardpoint = nonzero_u32(view_read_u32(link, row, hardpoint));
      e.name = nonzero_u32(view_read_u32(link, row, name));
      // Not passed through nonzero_u32, so a stored 0 stays distinct from a missing field.
      e.hijack_only = view_read_u32(params, pr, kHijackOnlyField);
      e.parameters_id = *p;
      e.hijack_script = *script;
      out[id].push_back(e);
    }
  }
  return out;
}

// A missing component or unreadable entries give an empty map. An entry needs both a bone name and
// a finite angle.
EntityMap<DoorTemplate> read_door(const assets::ComponentDb& db) {
  EntityMap<DoorTemplate> out;
  const assets::Component* door = assets::find_component(db, "Door");
  if (door == nullptr) return out;
  auto entries = assets::read_component_entries(*door);
  if (!entries) return out;
  for (const auto& e : *entries) {
    auto bone = schema_read_u32(*door, e.data, kDoorBoneNameField);
    if (!bone) continue;
    auto angle = finite_f32(schema_read_u32(*door, e.data, kOpenAngleField));
    if (!angle) continue;
    // If an entity has several valid entries, the last one wins.
    out.insert_or_assign(e.entity, DoorTemplate{*bone, *angle});
  }
  return out;
}

EntityMap<DoorResponse> read_door_responses(const assets::ComponentDb& db) {
  EntityMap<DoorResponse> out;
  const assets::Component* response = assets::find_component(db, "AnimationResponse");
  if (response == nullptr) return out;
  // Read once before the loop, then looked up per entity.
  const auto doors = read_door(db);
  auto entries = assets::read_component_entries(*response);
  if (!entries) return out;
  const std::uint32_t loop = hash_name("Loop");
  for (const auto& e : *entries) {
    // Entries whose "Loop" is zero or missing are left out.
    if (!nonzero_u32(schema_read_u32(*response, e.data, loop))) continue;
    auto value = nonzero_u32(schema_read_u32(*response, e.data, kResponseField));
    if (!value) continue;
    DoorResponse r;
    r.response = *value;
    // At most one door is added, the one on the same entity. Without it the response is still
    // kept, with an empty list.
    if (auto d = doors.find(e.entity); d != doors.end()) r.doors.push_back(d->second);
    out.insert_or_assign(e.entity, std::move(r));
  }
  return out;
}

}  // namespace kq::engine
