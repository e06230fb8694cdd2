/*
 * Turns component rows into weapon, thrown weapon and vehicle part records keyed by entity id.
 * read_weapon_templates opens the component views once, reads the weapons and thrown weapons
 * through them, and then builds the vehicle records, which need the finished weapon map. Most
 * optional fields fall back to a default, while a missing ammunition reference drops the whole
 * weapon. read_weapon_projectile_templates is a separate, stricter pass that builds the compact
 * table and drops a weapon when a required field is absent. Both passes share read_ai_weapon_use,
 * and neither keeps state between calls.
 */
#include "kq-engine/templates/weapon_template.hpp"

#include <algorithm>
#include <bit>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

using assets::hash_name;

// Under this rule 0.0 and -0.0 differ, while a NaN equals another with the same bits. The
// defaulted comparisons of WeaponTemplate and WeaponStats go through this operator for their
// ai_use.
bool operator==(const AiWeaponUse& a, const AiWeaponUse& b) {
  auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
  for (std::size_t i = 0; i < 4; ++i) {
    if (!same(a.armor[i], b.armor[i])) return false;
  }
  return same(a.min_fire_range, b.min_fire_range) && same(a.fire_range, b.fire_range) &&
         same(a.fire_angle, b.fire_angle) && same(a.burst_on, b.burst_on) &&
         same(a.burst_off, b.burst_off) && same(a.burst_on_close, b.burst_on_close) &&
         same(a.burst_off_close, b.burst_off_close);
}

namespace {

// A stored model of 0 counts as no model, the same as a missing entry.
std::optional<std::uint32_t> model_of(const EntityMap<std::uint32_t>& models, std::uint32_t id) {
  auto it = models.find(id);
  if (it == models.end() || it->second == 0) return std::nullopt;
  return it->second;
}

std::string name_of(const EntityMap<std::string>& names, std::uint32_t id) {
  auto it = names.find(id);
  return it == names.end() ? std::string() : it->second;
}

// The data's counts are kept to their low bits: the game's own tables rely on the cut.
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFFu); }
// Keeps the value modulo 256: 300 becomes 44 and 256 becomes 0. Callers that need at least 1 must
// clamp after the cut.
std::uint8_t low8(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFFu); }

// The views shared by read_weapon and read_thrown. read_weapon_templates fills them by position
// and they all have one type, so a changed order here would still compile but read the wrong
// components.
struct WeaponViews {
  ClassView weapon_projectile_base;
  ClassView weapon_thrown;
  ClassView equipment;
  ClassView homing_weapon;
  ClassView pickup;
  ClassView weapon_scatter;
  ClassView weapon_hint;
  ClassView weapon_effects;
  ClassView sound_effect;
  ClassView weapon_ui;
  ClassView human_camera_modifier;
  ClassView weapon_scope;
};

// The lock time decides whether the weapon homes at all; a missing distance only becomes 0.
std::optional<HomingLock> read_homing_lock(const ClassView& v, std::uint32_t id) {
  auto time = view_first_f32(v, id, hash_name("LockOnTime"));
  if (!time) return std::nullopt;
  return HomingLock{*time, view_first_f32(v, id, 0x1A0969D2).value_or(0.0f)};
}

// Finds the first pickup row of type 1 that names this ammunition and holds a value. A matching
// row without a value does not end the search, so a later row can still supply it.
std::optional<std::uint32_t> read_pickup_rounds(const ClassView& pickup, std::uint32_t id,
                                                std::uint32_t ammo_template) {
  const std::uint32_t type = hash_name("Type");
  for (Row row : view_rows(pickup, id)) {
    auto t = view_read_u32(pickup, row, type);
    if (!t || *t != 1) continue;
    auto guid = view_read_u32(pickup, row, kAmmoGuidField);
    if (!guid || *guid != ammo_template) continue;
    if (auto value = view_read_u32(pickup, row, kAmmoValueField)) return value;
  }
  return std::nullopt;
}

// All five fields must be present. An enabled word of 0 still gives a record, so callers must test
// the stored flag and not just the presence of the record.
std::optional<AimAssist> read_aim_assist(const ClassView& v, std::uint32_t id) {
  auto enabled = view_first_u32(v, id, hash_name("AimAssist"));
  if (!enabled) return std::nullopt;
  auto hc = view_first_f32(v, id, hash_name("HorizontalAimAssistClose"));
  auto vc = view_first_f32(v, id, hash_name("VerticalAimAssistClose"));
  auto hf = view_first_f32(v, id, hash_name("HorizontalAimAssistFar"));
  auto vf = view_first_f32(v, id, hash_name("VerticalAimAssistFar"));
  if (!hc || !vc || !hf || !vf) return std::nullopt;
  return AimAssist{*hc, *vc, *hf, *vf, *enabled};
}

std::optional<CameraModifier> read_camera_modifier(const ClassView& v, std::uint32_t id) {
  // The order must follow the members of CameraModifier, because the values are passed on by
  // position.
  static const std::array<std::uint32_t, 6> kFields{
      hash_name("FOV"),     hash_name("CrouchFov"),      hash_name("YawSpeed"),
      hash_name("PitchSpeed"), hash_name("CrouchYawSpeed"), hash_name("CrouchPitchSpeed")};
  std::array<float, 6> values{};
  for (std::size_t i = 0; i < 6; ++i) {
    auto f = view_first_f32(v, id, kFields[i]);
    // One missing or non-positive value discards the whole modifier. Writing the test as a negated
    // comparison also rejects NaN, which *f <= 0.0f would let through.
    if (!f || !(*f > 0.0f)) return std::nullopt;
    values[i] = *f;
  }
  return CameraModifier{values[0], values[1], values[2], values[3], values[4], values[5]};
}

std::optional<ScopeZoom> read_scope(const ClassView& v, std::uint32_t id) {
  auto lo = view_first_f32(v, id, hash_name("MinZoomLevel"));
  auto hi = view_first_f32(v, id, hash_name("MaxZoomLevel"));
  // Both zoom levels must be present and above zero; NaN fails the test too.
  if (!lo || !hi || !(*lo > 0.0f) || !(*hi > 0.0f)) return std::nullopt;
  return ScopeZoom{*lo, *hi};
}

std::optional<WeaponUi> read_weapon_ui(const ClassView& v, std::uint32_t id) {
  auto texture = nonzero_u32(view_first_u32(v, id, hash_name("texture")));
  auto reticle = nonzero_u32(view_first_u32(v, id, hash_name("ReticleTexture")));
  if (!texture || !reticle) return std::nullopt;
  auto crosshair = view_first_u32(v, id, hash_name("bReticleCrosshair"));
  // Only the low byte of the flag counts: 0x100 reads as false and 0x101 as true. A missing flag
  // is false.
  return WeaponUi{*texture, *reticle, crosshair && (*crosshair & 0xFFu) != 0};
}

// Gathers one weapon from the views, using the weapon's own id except for the projectile, which is
// read under the ammunition's id. Without an ammunition reference there is no weapon; the other
// gaps leave defaults or empty optionals.
std::optional<WeaponTemplate> read_weapon(const WeaponViews& v, const ProjectileContext& ctx,
                                          const EntityMap<std::string>& names,
                                          std::uint32_t id) {
  const ClassView& base = v.weapon_projectile_base;
  auto ammo = nonzero_u32(view_first_u32(base, id, hash_name("AmmoTemplate")));
  if (!ammo) return std::nullopt;
  WeaponTemplate w;
  w.entity = id;
  w.homing = read_homing_lock(v.homing_weapon, id);
  w.name = name_of(names, id);
  w.model = model_of(ctx.models, id);
  w.equipment_class = nonzero_u32(view_first_u32(v.equipment, id, hash_name("EquipmentClass")));
  auto fire_type = view_first_u32(base, id, hash_name("FireType"));
  // Only a fire type of exactly 1 is automatic; a missing field is not.
  w.automatic = fire_type && *fire_type == 1;
  w.rate_of_fire = view_first_f32(base, id, hash_name("RateOfFire")).value_or(60.0f);
  if (auto clip = view_first_u32(base, id, hash_name("iClipSize"))) {
    // The cut comes before the clamp, so a stored 65536 becomes 0 and then 1. Clamping first would
    // let that 0 through. A missing field keeps the default of 1.
    w.clip_size = std::max<std::uint16_t>(low16(*clip), 1);
  }
  // No lower limit here: a stored 256 is cut to 0 and stays 0.
  w.max_ammo_reserve = low8(view_first_u32(base, id, hash_name("MaxAmmoReserve")).value_or(0));
  if (auto bullets = view_first_u32(base, id, hash_name("iBulletsPerShot"))) {
    w.bullets_per_shot = std::max<std::uint8_t>(low8(*bullets), 1);
  }
  w.rounds_per_reload = low8(view_first_u32(base, id, hash_name("iRoundsPerReload")).value_or(0));
  // The same field also fills scatter[0] below, so the two values agree.
  w.spread = view_first_f32(v.weapon_scatter, id, 0x00065D26).value_or(0.0f);
  w.projectile = read_projectile_template(ctx, *ammo);
  // Matched by the ammunition's id, since the pickup rows of one weapon may name other ammunition.
  w.pickup_ammo = read_pickup_rounds(v.pickup, id, *ammo);
  w.sound_effect = nonzero_u32(view_first_u32(v.sound_effect, id, 0x14A67FA6));
  w.sound_set = nonzero_u32(view_first_u32(v.sound_effect, id, hash_name("SoundSet")));
  w.muzzle_flash = nonzero_u32(view_first_u32(v.weapon_effects, id, hash_name("MuzzleFlashTemplate")));
  w.shell_eject = nonzero_u32(view_first_u32(v.weapon_effects, id, 0x1EFECDEA));
  w.shell_eject_hardpoint = nonzero_u32(view_first_u32(v.weapon_effects, id, 0xD62DAB7B));
  // The position of a field here is its slot in the scatter array, so reordering the list changes
  // what readers of scatter[i] get.
  static constexpr std::array<std::uint32_t, 7> kScatter{
      0x00065D26, 0xA2F3CAD9, 0x3A4EAF3B, 0x0BBDCC45, 0x2DE4F3C3, 0x2F0E093D, 0x931844BE};
  for (std::size_t i = 0; i < 7; ++i) {
    w.scatter[i] = view_first_f32(v.weapon_scatter, id, kScatter[i]).value_or(0.0f);
  }
  w.ai_use = read_ai_weapon_use(v.weapon_hint, id);
  w.ui = read_weapon_ui(v.weapon_ui, id);
  w.aim_assist = read_aim_assist(v.human_camera_modifier, id);
  w.camera = read_camera_modifier(v.human_camera_modifier, id);
  w.scope = read_scope(v.weapon_scope, id);
  return w;
}

// Gathers one thrown weapon. As with read_weapon, the ammunition reference is required and the
// projectile is read under the ammunition's id.
std::optional<ThrownTemplate> read_thrown(const WeaponViews& v, const ProjectileContext& ctx,
                                          const EntityMap<std::string>& names,
                                          std::uint32_t id) {
  const ClassView& thrown = v.weapon_thrown;
  auto ammo = nonzero_u32(view_first_u32(thrown, id, hash_name("AmmoTemplate")));
  if (!ammo) return std::nullopt;
  ThrownTemplate t;
  t.entity = id;
  t.projectile = read_projectile_template(ctx, *ammo);
  // The response is kept as a projectile of its own only when its entity has neither a plain nor a
  // combined blast. Otherwise response_projectile stays empty and the visibility stays 0.
  if (t.projectile.fuse_state == kFuseWithResponse) {
    const std::uint32_t response = t.projectile.fuse_response;
    if (read_blast(ctx, response).state == kNoBlast &&
        read_combined_blast(ctx, response).state == kNoBlast) {
      t.response_visibility = view_first_f32(ctx.stimulus, response, 0x1417F4DD).value_or(0.0f);
      t.response_projectile = read_projectile_template(ctx, response);
    }
  }
  t.name = name_of(names, id);
  t.model = model_of(ctx.models, id);
  t.max_ammo_reserve = low8(view_first_u32(thrown, id, hash_name("MaxAmmoReserve")).value_or(0));
  // Each pair holds the pitch field and then the speed field of one curve point. A missing field
  // becomes 0 without dropping the point, so the curve keeps three entries.
  static constexpr std::array<std::array<std::uint32_t, 2>, 3> kCurve{
      {{0x0C14CA3D, 0xD4C52205}, {0x73496C4C, 0x26667136}, {0xEE873859, 0x6CEF3429}}};
  for (std::size_t i = 0; i < 3; ++i) {
    t.throw_curve[i].pitch = view_first_f32(thrown, id, kCurve[i][0]).value_or(0.0f);
    t.throw_curve[i].speed = view_first_f32(thrown, id, kCurve[i][1]).value_or(0.0f);
  }
  t.throw_angle = view_first_f32(thrown, id, hash_name("ThrowAngle")).value_or(0.0f);
  auto cook = view_first_u32(thrown, id, hash_name("bCook"));
  // Exactly 1 is required; other non-zero words leave cook false.
  t.cook = cook && *cook == 1;
  t.trigger_template = nonzero_u32(view_first_u32(thrown, id, hash_name("TriggerTemplate")));
  return t;
}

// Builds one group per seat name from the seat link rows: each row's controller id leads to the
// weapon list, which is sorted by priority. Rows lacking the controller or the name are passed
// over.
std::vector<PartGroup> read_part_groups(const ClassView& seat_link,
                                        const ClassView& controller_weapon, std::uint32_t id) {
  const std::uint32_t name_field = hash_name("Name");
  std::vector<PartGroup> groups;
  for (Row row : view_rows(seat_link, id)) {
    auto controller = view_read_u32(seat_link, row, kLinkField);
    auto name = view_read_u32(seat_link, row, name_field);
    if (!controller || !name) continue;
    // The first row that produced a group owns the name; later rows with the same name are
    // dropped.
    const bool taken = std::any_of(groups.begin(), groups.end(),
                                   [&](const PartGroup& g) { return g.group == *name; });
    if (taken) continue;
    auto pairs = weapon_priority_step(controller_weapon, view_rows(controller_weapon, *controller));
    // The sort must be stable so that equal priorities keep the order in which they were listed:
    // A, B, C with priorities 2, 1, 1 become B, C, A.
    std::stable_sort(pairs.begin(), pairs.end(), [](const PriorityName& a, const PriorityName& b) {
      return a.priority < b.priority;
    });
    // An empty list adds no group, so the name stays free for a later row whose controller does
    // list weapons.
    if (pairs.empty()) continue;
    PartGroup g;
    g.group = *name;
    for (const auto& p : pairs) g.parts.push_back(p.weapon_name);
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace

// Reads the entity's first row only. The two ranges and four burst lengths are required, and one
// missing value gives no result; the fire angle and the armour words cannot cause a failure here.
std::optional<AiWeaponUse> read_ai_weapon_use(const ClassView& weapon_hint, std::uint32_t entity) {
  auto it = weapon_hint.rows.find(entity);
  if (it == weapon_hint.rows.end() || it->second.empty()) return std::nullopt;
  const Row row = it->second.front();
  auto required = [&](const char* name) { return view_read_row_f32(weapon_hint, row, hash_name(name)); };
  AiWeaponUse u;
  auto min_range = required("MinFireRange");
  if (!min_range) return std::nullopt;
  auto range = required("FireRange");
  if (!range) return std::nullopt;
  // Read as a raw word and reinterpreted, so the bits survive unchanged: 0x42340000 becomes 45.0f.
  // A missing field gives 0.0f.
  u.fire_angle = std::bit_cast<float>(view_read_u32(weapon_hint, row, hash_name("FireAngle")).value_or(0));
  auto on = required("BurstOnLength");
  if (!on) return std::nullopt;
  auto off = required("BurstOffLength");
  if (!off) return std::nullopt;
  auto on_close = required("BurstOnCloseLength");
  if (!on_close) return std::nullopt;
  auto off_close = required("BurstOffCloseLength");
  if (!off_close) return std::nullopt;
  u.min_fire_range = *min_range;
  u.fire_range = *range;
  u.burst_on = *on;
  u.burst_off = *off;
  u.burst_on_close = *on_close;
  u.burst_off_close = *off_close;
  const ArmorWords armor = ai_weapon_use_field(weapon_hint, row);
  // Reinterprets the bits, as for the fire angle; a numeric conversion would turn the stored words
  // into huge floats.
  for (std::size_t i = 0; i < 4; ++i) u.armor[i] = std::bit_cast<float>(armor.words[i]);
  return u;
}

// The order of the passes matters: the vehicle links at the end are built against out.weapons, so
// the weapon loop must have finished first.
WeaponTemplates read_weapon_templates(const assets::ComponentDb& db) {
  const auto names = assets::read_name_component(db);
  const ProjectileContext ctx = projectile_context(db);
  // Listed in the member order of WeaponViews; a new view must be added at the same place in both.
  const WeaponViews v{
      class_view_by_name(db, "WeaponProjectileBase"), class_view_by_name(db, "WeaponThrown"),
      class_view_by_name(db, "Equipment"),            class_view_by_name(db, "HomingWeapon"),
      class_view_by_name(db, "Pickup"),               class_view_by_name(db, "WeaponScatter"),
      class_view_by_name(db, "WeaponHint"),           class_view_by_name(db, "WeaponEffects"),
      class_view_by_name(db, "SoundEffect"),          class_view_by_name(db, "WeaponUI"),
      class_view_by_name(db, "HumanCameraModifier"),  class_view_by_name(db, "WeaponScope")};

  WeaponTemplates out;
  for (const auto& [id, rows] : v.weapon_projectile_base.rows) {
    if (rows.empty()) continue;
    if (auto w = read_weapon(v, ctx, names, id)) out.weapons.emplace(id, std::move(*w));
  }
  for (const auto& [id, rows] : v.weapon_thrown.rows) {
    if (rows.empty()) continue;
    if (auto t = read_thrown(v, ctx, names, id)) out.thrown.emplace(id, std::move(*t));
  }

  const ClassView& physical_link = ctx.physical_link;
  const ClassView coupling = class_view_by_name(db, "WeaponCoupling");
  const ClassView seat_link = class_view_by_name(db, "SeatLink");
  const ClassView controller_weapon = class_view_by_name(db, "ControllerWeapon");
  for (const auto& [id, rows] : physical_link.rows) {
    VehiclePartRecord r;
    // Uses the weapons read above; running it before that loop would hand it an empty map.
    r.part_links = chunk_hardpoint_fold(physical_link, out.weapons, rows);
    // Entities without a weapon part get no record, which keeps part_links non-empty in every
    // stored record and spares the seat lookups.
    if (r.part_links.empty()) continue;
    for (const auto& p : weapon_name_field_step(coupling, view_rows(coupling, id))) {
      r.parent_links.push_back({p.primary, p.slave});
    }
    r.groups = read_part_groups(seat_link, controller_weapon, id);
    out.links.emplace(id, std::move(r));
  }
  return out;
}

// Builds the compact table. Unlike read_weapon, which fills gaps with defaults, it skips a weapon
// that lacks its fire type, ammunition, rate, clip, reserve or damage.
EntityMap<WeaponStats> read_weapon_projectile_templates(const assets::ComponentDb& db) {
  auto view_of = [&db](std::string_view name) {
    const assets::Component* c = assets::find_component(db, name);
    // A missing component gives an empty view. Without the base component the loop below has no
    // rows and the result is empty.
    return c == nullptr ? ClassView{} : class_view(*c);
  };
  const ClassView base = view_of("WeaponProjectileBase");
  const ClassView physics = view_of("ProjectilePhysics");
  const ClassView damage_key = view_of("DamageKey");
  const ClassView hint = view_of("WeaponHint");
  const auto models = assets::read_component_map(db, "ModelName");

  EntityMap<WeaponStats> out;
  for (const auto& [id, rows] : base.rows) {
    if (rows.empty()) continue;
    auto fire_type = view_first_u32(base, id, hash_name("FireType"));
    // A missing fire type is not taken as 0; the weapon is skipped.
    if (!fire_type || *fire_type != 0) continue;
    auto ammo = view_first_u32(base, id, hash_name("AmmoTemplate"));
    if (!ammo) continue;
    auto rate = view_first_f32(base, id, hash_name("RateOfFire"));
    // The negated comparison also rejects NaN, so a stored rate is above zero.
    if (!rate || !(*rate > 0.0f)) continue;
    auto clip = view_first_u32(base, id, hash_name("iClipSize"));
    if (!clip) continue;
    auto reserve = view_first_u32(base, id, hash_name("MaxAmmoReserve"));
    if (!reserve) continue;
    // Damage belongs to the ammunition entity, so it is looked up under the ammunition's id and
    // not the weapon's.
    auto damage = view_first_f32(physics, *ammo, hash_name("Damage"));
    if (!damage) continue;
    WeaponStats s;
    s.entity = id;
    s.rate_of_fire = *rate;
    // Cut without the clamp that read_weapon applies: a stored 65536 gives 0 here and 1 there.
    s.clip_size = low16(*clip);
    s.max_ammo_reserve = low8(*reserve);
    s.damage = *damage;
    s.model = model_of(models, id);
    // Also read under the ammunition's id, and optional: a missing key does not drop the weapon.
    s.damage_key = view_first_u32(damage_key, *ammo, hash_name("DamageKey"));
    s.ai_use = read_ai_weapon_use(hint, id);
    if (auto bullets = view_first_u32(base, id, hash_name("iBulletsPerShot"))) {
      // Cut first, then raised to at least 1, so a stored 256 gives 1 bullet; a missing field
      // keeps the default of 1.
      s.bullets_per_shot = std::max<std::uint8_t>(low8(*bullets), 1);
    }
    out.emplace(id, s);
  }
  return out;
}

}  // namespace kq::engine
