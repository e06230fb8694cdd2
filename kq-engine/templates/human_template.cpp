/*
 * Builds per-entity tables from the component database: movement speeds, animation records and AI
 * settings. Each table reader opens its classes as views, walks the entities of one main class and
 * emits an entry for those that qualify. The speed and animation readers leave out an entity with
 * a missing value, while the AI reader joins several classes by entity id and falls back to
 * defaults. It also follows equipment links to entity names to learn whether grenades are carried.
 */
#include "kq-engine/templates/human_template.hpp"

#include <bit>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/templates/chunk_template.hpp"

namespace kq::engine {

using assets::hash_name;

// The entity's first row must supply all three fields; one missing or rejected value leaves the
// entity out of the table, with no default put in its place.
EntityMap<HumanPhysicsTemplate> read_human_physics_templates(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "_HumanPhysics");
  static constexpr std::array<std::uint32_t, 3> kFields{0xB5353104, 0x5CC8C4D9, 0x6167D5FC};
  EntityMap<HumanPhysicsTemplate> out;
  for (const auto& [id, rows] : view.rows) {
    if (rows.empty()) continue;
    std::array<float, 3> speeds{};
    bool ok = true;
    for (std::size_t i = 0; i < 3 && ok; ++i) {
      auto bits = view_read_u32(view, rows.front(), kFields[i]);
      if (!bits) {
        ok = false;
        break;
      }
      const float f = std::bit_cast<float>(*bits);
      // Only positive normal speeds: a zero, subnormal or non-finite speed drops the entry.
      ok = std::isnormal(f) && f > 0.0f;
      speeds[i] = f;
    }
    if (ok) out.emplace(id, HumanPhysicsTemplate{speeds[0], speeds[1], speeds[2]});
  }
  return out;
}

EntityMap<HumanAnimationRecord> read_human_animation_sets(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "HumanAnimationSet");
  EntityMap<HumanAnimationRecord> out;
  for (const auto& [id, rows] : view.rows) {
    auto gender = view_first_u32(view, id, hash_name("Gender"));
    auto character = view_first_u32(view, id, hash_name("CharacterName"));
    // Both fields must be readable, but a stored 0 counts as present here.
    if (gender && character) out.emplace(id, HumanAnimationRecord{*gender, *character});
  }
  return out;
}

AiBehaviorFlags read_ai_behavior_flags(const FieldMap& fields, Row row) {
  // False covers both a stored 0 and a field that can't be read, so a row lacking these fields
  // yields all flags clear.
  auto flag = [&](const char* name) {
    auto v = view_read_u32(fields, row, hash_name(name));
    return v && *v != 0;
  };
  AiBehaviorFlags f;
  f.no_crouch = flag("NoCrouch");
  f.no_prone = flag("NoProne");
  f.no_alarm = flag("NoAlarm");
  f.no_capture = flag("NoCapture");
  f.no_vehicle = flag("NoVehicle");
  f.no_turret = flag("NoTurret");
  f.no_grenades = flag("NoGrenades");
  f.no_follow = flag("NoFollow");
  f.no_exit_vehicle = flag("NoExitVehicle");
  f.pacifist = flag("Pacifist");
  return f;
}

namespace {

// Takes each equipment row's link as an entity id and looks up that entity's name; one containing
// "grenade" in any letter case, such as "Smoke_Grenade", ends the search. Rows with no readable
// link or an unnamed target are skipped.
bool links_grenade(const ClassView& equipment, const EntityMap<std::string>& names,
                   std::uint32_t entity) {
  for (Row row : view_rows(equipment, entity)) {
    auto linked = view_read_u32(equipment, row, kLinkField);
    if (!linked) continue;
    auto name = names.find(*linked);
    if (name == names.end()) continue;
    if (ascii_icontains(name->second, "grenade")) return true;
  }
  return false;
}

}  // namespace

EntityMap<AiTemplate> read_ai_templates(const assets::ComponentDb& db) {
  const ClassView ai = class_view_by_name(db, "Ai");
  const ClassView behavior = class_view_by_name(db, "AiBehavior");
  const ClassView skill = class_view_by_name(db, "AiSkill");
  const ClassView perception = class_view_by_name(db, "Perception");
  const ClassView health = class_view_by_name(db, "Health");
  const ClassView equipment = class_view_by_name(db, "EquipmentLink");
  const ClassView modifier = class_view_by_name(db, "ModifierKey");
  const auto names = assets::read_name_component(db);

  EntityMap<AiTemplate> out;
  out.reserve(ai.rows.size());
  // The "Ai" class decides who gets an entry: an entity found only in the other classes is left
  // out, and one missing from them still gets a template.
  for (const auto& [id, rows] : ai.rows) {
    if (rows.empty()) continue;
    AiTemplate t;
    // A zero, negative or non-finite health is not stored, so the template keeps its initial
    // value.
    if (auto h = view_first_f32(health, id, 0xD122919D); h && *h > 0.0f) t.health = *h;
    // These defaults replace only absent or non-finite values. A stored 0 is kept: an accuracy of
    // 0.0 stays 0.0 and does not become 0.4.
    t.rifle_skill = view_first_f32(skill, id, 0xA5D8FEA0).value_or(60.0f);
    t.aggressive = view_first_f32(ai, id, hash_name("Aggressive")).value_or(0.3f);
    t.offensive = view_first_f32(ai, id, hash_name("Offensive")).value_or(0.5f);
    t.accuracy = view_first_f32(ai, id, hash_name("Accuracy")).value_or(0.4f);
    t.combat_speed = view_first_f32(ai, id, hash_name("CombatSpeed")).value_or(0.3f);
    t.pursue_speed = view_first_f32(ai, id, hash_name("PursueSpeed")).value_or(0.6f);
    t.sprint_speed = view_first_f32(ai, id, hash_name("SprintSpeed")).value_or(1.0f);
    t.vision = view_first_f32(perception, id, hash_name("Vision")).value_or(1.0f);
    t.hearing = view_first_f32(perception, id, hash_name("Hearing")).value_or(1.0f);
    t.vision_fov = view_first_f32(perception, id, hash_name("VisionFOV")).value_or(180.0f);
    // Only the first behavior row is read; without one the flags stay as the template initializes
    // them.
    if (auto b = view_rows(behavior, id); !b.empty()) {
      t.behavior = read_ai_behavior_flags(behavior.fields, b.front());
    }
    t.has_grenades = links_grenade(equipment, names, id);
    // A key of 0 means none and leaves the field as it was initialized.
    if (auto k = view_first_u32(modifier, id, hash_name("ModifierKey")); k && *k != 0) {
      t.modifier_key = k;
    }
    out.emplace(id, t);
  }
  return out;
}

}  // namespace kq::engine
