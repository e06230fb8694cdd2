/*
 * Turns component rows of placed objects into per-entity tables of mass, health, collapse settings
 * and debris. Each reader builds its own class views from the database and returns a fresh map, so
 * the readers share no state and can run in any order. Most walk the entities of one driving class
 * and look up the remaining values by entity id. The debris reader instead gathers ids from three
 * classes and leaves the row parsing to the shared folds.
 */
#include "kq-engine/templates/prop_template.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

using assets::hash_name;

// Mass is found in hops: the prop's parameter row gives a name hash, `by_name` turns that into an
// entity, and that entity's "_DebrisPhysics" data gives the mass. If a hop fails, the prop gets no
// entry.
EntityMap<float> read_prop_templates(const assets::ComponentDb& db,
                                     const EntityMap<std::string>& names) {
  const ClassView params = class_view_by_name(db, "OSMParameter");
  const ClassView debris_physics = class_view_by_name(db, "_DebrisPhysics");
  const std::uint32_t name_field = hash_name("Name");
  const std::uint32_t prop_template = hash_name("PropTemplate");
  const std::uint32_t mass_field = hash_name("Mass");

  // Name hash to entity; of two objects sharing a name hash the smallest id is kept, so a
  // prop's mass is the same every run.
  std::unordered_map<std::uint32_t, std::uint32_t> by_name;
  by_name.reserve(names.size());
  for (const auto& [id, name] : names) {
    auto [it, inserted] = by_name.try_emplace(hash_name(name), id);
    if (!inserted && id < it->second) it->second = id;
  }

  EntityMap<float> out;
  for (const auto& [id, rows] : params.rows) {
    for (Row row : rows) {
      auto n = view_read_u32(params, row, name_field);
      if (!n || *n != prop_template) continue;
      // Only the first "PropTemplate" row counts, whether or not it resolves.
      auto target_name = view_read_u32(params, row, 0x255F12C0);
      if (target_name) {
        if (auto t = by_name.find(*target_name); t != by_name.end()) {
          auto mass = view_first_f32(debris_physics, t->second, mass_field);
          // NaN fails this comparison as well, so every mass in the result is greater than 0.
          if (mass && *mass > 0.0f) out.emplace(id, *mass);
        }
      }
      break;
    }
  }
  return out;
}

EntityMap<PropPhysicsTemplate> read_prop_physics_templates(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "_PropPhysics");
  EntityMap<PropPhysicsTemplate> out;
  for (const auto& [id, rows] : view.rows) {
    if (rows.empty()) continue;
    PropPhysicsTemplate t;
    // Unlike in `read_prop_templates`, an unusable mass does not drop the entity: it keeps its
    // entry with `mass` empty.
    if (auto m = view_first_f32(view, id, hash_name("Mass")); m && *m > 0.0f) t.mass = m;
    auto flag = view_first_u32(view, id, 0xECA7C282);
    // Only a stored 1 sets the flag; an absent field or a value such as 2 gives 0.
    t.flag = (flag && *flag == 1) ? 1 : 0;
    out.emplace(id, t);
  }
  return out;
}

EntityMap<HealthTemplate> read_health_templates(const assets::ComponentDb& db) {
  const ClassView health = class_view_by_name(db, "Health");
  const ClassView collapse = class_view_by_name(db, "BuildingCollapseAnim");
  EntityMap<HealthTemplate> out;
  for (const auto& [id, rows] : health.rows) {
    if (rows.empty()) continue;
    HealthTemplate t;
    // A collapse row is what makes `collapse` present. Fields missing from it fall back to the
    // same numbers as the initialisers of `CollapseAnim`, so the two sets have to change together.
    if (!view_rows(collapse, id).empty()) {
      CollapseAnim c;
      c.lean_angle_min = view_first_f32(collapse, id, 0xEA7F5612).value_or(8.0f);
      c.lean_angle_max = view_first_f32(collapse, id, 0x23E35ADC).value_or(10.0f);
      c.type = view_first_u32(collapse, id, hash_name("Type")).value_or(0);
      c.sink_accel = view_first_f32(collapse, id, hash_name("SinkAccel")).value_or(2.5f);
      c.sink_speed_max = view_first_f32(collapse, id, 0xBDD8D049).value_or(-1.0f);
      t.collapse = c;
    }
    t.health = view_first_f32(health, id, 0xD122919D).value_or(0.0f);
    auto inv = view_first_u32(health, id, hash_name("Invincible"));
    t.invincible = (inv && *inv == 1) ? 1 : 0;
    out.emplace(id, t);
  }
  return out;
}

EntityMap<float> read_health_rows(const assets::ComponentDb& db) {
  const ClassView health = class_view_by_name(db, "Health");
  EntityMap<float> out;
  for (const auto& [id, rows] : health.rows) {
    // An entity without a readable number is left out here, while `read_health_templates` gives it
    // a health of 0.
    if (auto v = view_read_number(health, id, 0xD122919D)) out.emplace(id, *v);
  }
  return out;
}

EntityMap<DebrisTemplate> read_debris_templates(const assets::ComponentDb& db) {
  const ClassView node_health = class_view_by_name(db, "NodeHealth");
  const ClassView tick_damage = class_view_by_name(db, "TickDamage");
  const ClassView modifier_key = class_view_by_name(db, "ModifierKey");
  const ClassView debris_effect = class_view_by_name(db, "DebrisEffect");
  const ClassView debris_physics = class_view_by_name(db, "_DebrisPhysics");
  const auto models = assets::read_component_map(db, "ModelName");
  const std::uint32_t name = hash_name("Name");
  const std::uint32_t health = hash_name("Health");
  const std::uint32_t modifier = hash_name("ModifierKey");

  auto ids = debris_rows_fold(node_health, debris_effect, modifier_key);
  // An entity can come back from several of the three classes. `std::unique` removes only
  // neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  EntityMap<DebrisTemplate> out;
  out.reserve(ids.size());
  for (std::uint32_t id : ids) {
    DebrisTemplate t;
    // A node hash of 0 counts as none, so a present `tick_node` is never 0.
    if (auto tick = view_first_u32(tick_damage, id, hash_name("NodeName")); tick && *tick != 0) {
      t.tick_node = tick;
    }
    t.nodes = chunk_count_fold(node_health, view_rows(node_health, id), name, health);
    // An id can qualify through a modifier row that has a name but no key. This step drops such a
    // row, so the entity may end up with an empty modifier list.
    for (const FieldPair& p :
         vehicle_chunk_field_step(modifier_key, view_rows(modifier_key, id), name, modifier)) {
      t.modifiers.push_back({p.a, p.b});
    }
    t.chunks = chunk_template_fold(debris_effect, models, debris_physics,
                                   view_rows(debris_effect, id));
    out.emplace(id, std::move(t));
  }
  return out;
}

}  // namespace kq::engine
