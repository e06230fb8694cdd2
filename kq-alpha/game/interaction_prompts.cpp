/*
 * Resolves ids and names to display texts and finds the vehicle she could enter. Text lookups try
 * the scripts' string table first and fall back step by step to recorded names, so they still give
 * a text when no scripts run. The vehicle search filters the list by wreck, seat and guid, then
 * measures each remaining candidate in that vehicle's own frame. These functions keep no state
 * between calls, apart from a process-wide set of vehicle names already logged.
 */
#include "kq-alpha/game/interaction_prompts.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "kq-alpha/props/prop_removal.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::game {

// The given text serves both when there is no table and when the table lacks the id.
std::string localized_prompt(ScriptStrings strings, std::uint32_t id, std::string_view text) {
  if (strings) {
    if (const auto it = strings->texts.find(id); it != strings->texts.end()) return it->second;
  }
  return std::string(text);
}

std::string fill_prompt_template(std::string_view pattern, std::string_view name) {
  std::string out;
  // With "Equip %s" and "Rifle" the marker is at 6: "Equip " and "Rifle" are appended, 8
  // characters are dropped from the pattern and nothing remains to add. Only the shrinking pattern
  // is searched, which is why inserted names are never expanded.
  for (std::size_t at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s")) {
    out.append(pattern.substr(0, at));
    out.append(name);
    pattern.remove_prefix(at + 2);
  }
  out.append(pattern);
  return out;
}

// Takes two lookups: the id gives a string key in the world tables, and that key gives the text in
// the scripts' table. A miss in either one gives none.
std::optional<std::string> localized_text_by_pair(const engine::WorldTables& tables, ScriptStrings strings,
                                                  std::uint32_t id) {
  if (!strings) return std::nullopt;
  const auto key = tables.localized_name_keys.find(id);
  if (key == tables.localized_name_keys.end()) return std::nullopt;
  const auto text = strings->texts.find(key->second);
  if (text == strings->texts.end()) return std::nullopt;
  return text->second;
}

std::string object_display_name(const engine::WorldTables& tables, ScriptStrings strings, std::uint32_t id,
                                std::optional<std::uint32_t> second) {
  auto text = localized_text_by_pair(tables, strings, id);
  // The second id helps only with the scripts' text; the recorded name and the hexadecimal
  // fallback below use the first id alone.
  if (!text && second) text = localized_text_by_pair(tables, strings, *second);
  if (text) return std::move(*text);
  if (const auto name = tables.name_by_id.find(id); name != tables.name_by_id.end()) return name->second;
  return kq::format("{:#x}", id);
}

bool vehicle_offers_seat(const std::unordered_set<std::uint32_t>& hidden_models,
                         const traffic::VehicleInPlay& vehicle) {
  // Models outside the hidden set pass without a look at their seats. For a hidden one, a single
  // seat whose name contains "driver" in any letter case is enough to refuse it, while one with
  // only a "Gunner" seat is still offered.
  if (!hidden_models.contains(vehicle_model_key(vehicle))) return true;
  return std::none_of(vehicle.crew.begin(), vehicle.crew.end(),
                      [](const auto& seat) { return ascii_lower(seat.first).find("driver") != std::string::npos; });
}

std::optional<std::pair<std::uint32_t, float>> vehicle_entry_distance(const traffic::VehicleInPlay& vehicle,
                                                                      std::uint32_t index,
                                                                      const engine::PhysicsWorld& physics,
                                                                      const engine::Vec3& hero, float reach) {
  if (!vehicle.body) return std::nullopt;
  const auto matrix = engine::vehicle_matrix(physics, *vehicle.body);
  if (!matrix) return std::nullopt;
  // Moving her into the vehicle's frame lets the seat point and the box be used as stored, however
  // the vehicle is turned.
  const engine::Vec3 local = engine::Vec3(glm::inverse(*matrix) * glm::vec4(hero, 1.0f));
  engine::Vec3 to = local;
  if (vehicle.seat_point) {
    to = *vehicle.seat_point;
  } else {
    const auto& box = vehicle.model_box;
    // Clamping each axis gives the box point nearest to her. With a box from -1 to 1 in x and her
    // at x = 3, the point has x = 1, 2 away; inside the box the point is her own position and the
    // distance 0.
    for (int i = 0; i < 3; ++i) to[i] = std::max(box.min[i], std::min(local[i], box.max[i]));
  }
  const float distance = glm::length(local - to);
  // Written as a negated test so that a NaN distance is rejected too.
  if (!(distance <= reach)) return std::nullopt;
  return std::pair{index, distance};
}

std::optional<std::uint32_t> nearest_vehicle_with_driver_seat(std::span<const traffic::VehicleInPlay> vehicles,
                                                              const std::unordered_set<std::uint32_t>& hidden_models,
                                                              const std::unordered_set<std::uint32_t>& blocked_guids,
                                                              const engine::PhysicsWorld& physics,
                                                              const engine::Vec3& hero, float reach) {
  std::optional<std::pair<std::uint32_t, float>> best;
  for (std::uint32_t i = 0; i < vehicles.size(); ++i) {
    const traffic::VehicleInPlay& v = vehicles[i];
    if (v.wrecked || !vehicle_offers_seat(hidden_models, v)) continue;
    // A vehicle without a guid cannot be blocked.
    if (v.guid && blocked_guids.contains(*v.guid)) continue;
    const auto found = vehicle_entry_distance(v, i, physics, hero, reach);
    if (found && (!best || total_cmp(found->second, best->second) < 0)) best = found;
  }
  if (!best) return std::nullopt;
  return best->first;
}

namespace {

// The vehicle names the get-in offer has logged, for the life of the process.
bool first_time_shown(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  // The set is shared by all callers, so testing and adding a name happen in one insert under the
  // lock.
  std::lock_guard lock(mutex);
  return seen.insert(name).second;
}

}  // namespace

std::string vehicle_display_name(const engine::WorldTables& tables, ScriptStrings strings,
                                 const traffic::VehicleInPlay& vehicle) {
  const std::uint32_t model = vehicle_model_key(vehicle);
  const auto linked = engine::localized_name_keys_for(tables, vehicle.name, model);
  std::optional<std::string> script_text;
  if (strings) {
    // Linked ids without a text are passed over; the first one that has a text decides.
    for (const std::uint32_t id : linked) {
      if (const auto t = strings->texts.find(id); t != strings->texts.end()) {
        script_text = t->second;
        break;
      }
    }
  }
  std::optional<std::string> template_name;
  const auto names = engine::names_for_model_or_name(tables, vehicle.name, model);
  if (!names.empty()) {
    if (const auto id = engine::entity_id_by_name(tables, names.front())) {
      if (const auto n = tables.name_by_id.find(*id); n != tables.name_by_id.end()) template_name = n->second;
    }
  }
  // The table is tested first so that a name met while no scripts run is not marked as seen, and
  // is still logged once the table is there.
  if (strings && first_time_shown(vehicle.name)) {
    const std::optional<std::uint32_t> first_id =
        linked.empty() ? std::nullopt : std::optional<std::uint32_t>(linked.front());
    log_line(kq::format("vehicle: {} (model {:08x}) is shown as {:?} (string {:08x?}), its template {:?}, to get in",
                        vehicle.name, model, script_text, first_id, template_name));
  }
  if (script_text) return std::move(*script_text);
  if (template_name) return std::move(*template_name);
  return vehicle.name;
}

void drop_taken_pickup_prop(std::map<std::uint32_t, destruct::PlacedEntry>& registry, std::uint32_t id,
                            props::PropsState& props, engine::PhysicsWorld& physics) {
  const auto entry = registry.find(id);
  if (entry == registry.end() || entry->second.kind != static_cast<std::uint8_t>(UsableKind::Pickup)) return;
  // Erasing the entry makes a second call for the same id do nothing, since the lookup above then
  // fails.
  registry.erase(entry);
  props::remove_prop(props, physics, id);
}

}  // namespace kq::alpha::game
