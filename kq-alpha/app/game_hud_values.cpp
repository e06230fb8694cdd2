/*
 * Collects one frame's HUD values from the game into a fresh request. `gather_hud_values` fills
 * the weapon first, then, only with a hero placed, her position, scope and heading, and after that
 * either the vehicle she sits in or the person she aims at. Last it turns the recorded hits into
 * directions from her position and empties the game's list, which makes it a call for once a
 * frame. Angles in the game are radians and leave here as degrees.
 */
#include "kq-alpha/app/game_hud_values.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/game/interaction_prompts_hud.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha {

using gamehud::HudRequest;
using gamehud::AmmoWeapon;
using gamehud::BinocularsInput;
using gamehud::GunBox;
using gamehud::HudValuesRequest;
using gamehud::SeatGun;
using gamehud::VehicleName;

namespace {

constexpr float kReticleReach = 400.0f;
// A vehicle gun at or past this drive state is not shown, unless the vehicle is a tank.
constexpr float kGunShownBelow = 120.0f;

std::int32_t rounded(float v) { return kq::sat_cast<std::int32_t>(kq::round_half_away(v)); }

// Null when there is no id, no streamed world or no such template. The pointer leads into the
// world's own table, so it must not be kept beyond the frame.
const engine::WeaponTemplate* template_of(const game::Game& game, const std::optional<std::uint32_t>& id) {
  const auto& stream = game.scene.stream_world;
  if (!id || !stream || !stream->world) return nullptr;
  const auto& templates = stream->world->tables.weapon_templates;
  const auto t = templates.find(*id);
  return t == templates.end() ? nullptr : &t->second;
}

// The weapon in her hands: the rifle, or the second weapon when that is in use.
const combat::HeroWeapon* weapon_in_use(const combat::HeroCombat& c) {
  if (c.weapon == 0) return &c.held;
  // With null `fill_weapon` leaves the gun box and the hand's counts at their defaults and fills
  // in only the explosives.
  return c.second_slot == combat::kNoSecond ? nullptr : &c.second;
}

void fill_weapon(HudValuesRequest& v, const game::Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  const combat::HeroWeapon* w = weapon_in_use(c);
  GunBox& box = v.gun_box;
  AmmoWeapon& hand = v.ammo.hand;
  if (w && c.weapon != 0) {
    box.weapon_class = combat::slot_of(w->fire_kind);
    hand.kind = box.weapon_class;
    if (c.launcher_rounds) hand.launcher = std::pair<std::int64_t, std::int64_t>{c.launcher_rounds->clip, c.launcher_rounds->stored};
  } else if (w) {
    hand.current = c.rifle_rounds.clip;
    hand.stored = c.rifle_rounds.stored;
    hand.clip_size = w->clip_size;
  }
  // The box names the weapon only with the pictures its template gives it.
  if (const auto* t = w ? template_of(game, w->template_id) : nullptr; t && t->ui) {
    box.display_name = w->name;
    // The id can be dereferenced because `template_of` returns a template only when one is
    // present.
    box.weapon_id = *w->template_id;
    box.icon = t->ui->texture;
    box.reticle = t->ui->reticle_texture;
    box.crosshair = t->ui->reticle_crosshair;
  }
  // Slot 0 counts grenades, slot 1 C4 and any other value mines, whatever weapon is in her hands.
  v.ammo.explosives = c.slot == 0 ? c.grenades : c.slot == 1 ? c.c4 : c.mines;
}

void fill_vehicle(HudValuesRequest& v, const game::Game& game, const traffic::VehicleInPlay& vehicle) {
  v.vehicle_name = VehicleName{vehicle.name, {}};
  // The HUD's kind table knows a vehicle by the names of the world's objects that link to it:
  // those on its model, sorted, then those under its own name.
  const auto& stream = game.scene.stream_world;
  if (stream && stream->world)
    v.vehicle_kinds = engine::names_for_model_or_name(stream->world->tables, vehicle.name,
                                                      traffic::vehicle_model_key(vehicle));
  const bool has_gun = vehicle.own_gun && vehicle.own_launcher.has_value();
  // A missing drive state counts as 0 and so shows the gun. At 119.5 a car's gun is shown and at
  // 120 it is not, while a tank's is shown at both. The name and kinds set above stay either way.
  if (!has_gun || !(vehicle.kind == "tank" || vehicle.drive_state.value_or(0.0f) < kGunShownBelow)) return;
  const std::uint32_t capacity = vehicle.own_launcher->clip_capacity;
  // The counts are unsigned, so 60 rounds fired from a capacity of 50 must give 0 here instead of
  // wrapping to a huge number.
  const std::uint32_t left = capacity > vehicle.rounds_fired ? capacity - vehicle.rounds_fired : 0;
  v.ammo.e = left;
  v.ammo.seat.current = left;
  v.ammo.seat.clip_size = capacity;
  // The seat gun the box shows is the free mount's weapon, with its pictures.
  const auto found = scene::find_free_mount(vehicle.mounts);
  const auto* mount = std::get_if<scene::MountFound>(&found);
  // From here on an early return drops only the pictures; the rounds are already written.
  if (!mount || mount->seats == 0) return;
  const traffic::MountPlace& place = vehicle.mounts[mount->mount];
  if (!place.weapon || !place.weapon->ui) return;
  v.gun_box.seat_gun = SeatGun{place.weapon->ui->texture, place.weapon->ui->reticle_texture,
                               place.weapon->ui->reticle_crosshair};
}

std::optional<std::array<std::int32_t, 3>> aim_target(const game::Game& game) {
  // Relies on the caller having checked that a hero is placed, as `gather_hud_values` does.
  const auto& hero = *game.scene.hero;
  const auto& stream = game.scene.stream_world;
  if (hero.seat || !hero.figure || !stream) return std::nullopt;
  const auto& people = game.scene.people.people;
  const combat::PersonHit hit = combat::fight_target_under_crosshair(stream->physics, people, hero);
  if (hit.kind != combat::HitKind::Person || hit.index >= people.size()) return std::nullopt;
  const npc::PersonState& person = people[hit.index];
  if (person.alive == 0) return std::nullopt;
  return reticle_target_of(person);
}

void fill_scope(HudRequest& request, const player::HeroCharacter& hero) {
  BinocularsInput& scope = request.binoculars;
  const bool zoomed = !hero.seat && (hero.aim_zoom || hero.binoculars);
  // State 2 means neither, 1 the weapon's zoom and 0 the binoculars, which win when both are set.
  // Heading and pitch are written only in the last two.
  scope.state = 2;
  scope.zoom = 2;
  if (!zoomed) return;
  if (hero.aim_zoom && !hero.binoculars) {
    // Clamped before the narrowing to eight bits: a zoom of 300 becomes 255, where a bare cast
    // would give 44.
    scope.zoom = static_cast<std::uint8_t>(std::clamp(rounded(*hero.aim_zoom), 1, 255));
    scope.state = 1;
  } else {
    scope.zoom = hero.binocular_level;
    scope.state = 0;
  }
  scope.heading = signed_heading(hero.yaw * kq::kDegreesPerRadian);
  scope.pitch = hero.pitch * kq::kDegreesPerRadian;
}

}  // namespace

std::array<std::int32_t, 3> reticle_target_of(const npc::PersonState& person) {
  // The floor of 1 also keeps the clamp below valid, as its upper bound may not lie under 0. A
  // hostile, fighting person with 55.5 of 100 health gives {-1, 56, 100}.
  const std::int32_t most = std::max(rounded(person.max_health), 1);
  const std::int32_t health = std::clamp(rounded(person.health), 0, most);
  const std::int32_t mark = person.hostile != 0 && person.fighting != 0 ? -1 : 0;
  return {mark, health, most};
}

float hit_direction(float x0, float z0, const std::optional<engine::Vec3>& source) {
  if (!source) return 0;
  const float dx = source->x - x0, dz = source->z - z0;
  // Written as a negated comparison so that a NaN distance also returns 0.
  if (!(std::fabs(dx) + std::fabs(dz) >= 0.001f)) return 0;
  // A source on +x has an `atan2` of 90 degrees, negated to -90 and lifted to 270 below.
  float d = std::fmod(std::atan2(dx, dz) * -kq::kDegreesPerRadian, 360.0f);
  if (d < 0) d += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360 in a float, which has to read as 0.
  return d >= 360.0f ? 0.0f : d + 0.0f;  // never -0
}

float signed_heading(float degrees) {
  // 270 becomes 450, wraps to 90 and ends as -90; 180 wraps to 0 and ends as -180, so the upper
  // end is left out.
  float h = std::fmod(degrees + 180.0f, 360.0f);
  if (h < 0) h += 360.0f;
  h -= 180.0f;
  if (h < -180.0f) h += 360.0f;
  return h;
}

HudRequest gather_hud_values(game::Game& game) {
  HudRequest request;
  request.settings = default_video_settings();
  request.hero = static_cast<std::uint8_t>(game.scene.hero_choice);
  request.binoculars.zoom = 2;  // neither scope nor binoculars
  HudValuesRequest& v = request.values;
  const bool present = game::hero_mode(game) != game::kNoHeroPlaced;
  const combat::HeroCombat& c = game.scene.combat;
  request.hero_health = c.health_max;
  v.health = game::hud_health_percent(game);
  // The free camera's heading stands only while no hero is placed; otherwise it is replaced
  // further down.
  v.camera_heading = game.free_camera.yaw * kq::kDegreesPerRadian;
  fill_weapon(v, game);

  std::optional<engine::Vec3> at;
  if (present) {
    const player::HeroCharacter& hero = *game.scene.hero;
    at = hero.body.position;
    v.minimap = std::array<float, 3>{at->x, at->y, at->z};
    fill_scope(request, hero);
    // `fill_scope` must have run by now, as its state decides whether the scope's wrapped heading
    // or her plain yaw is used.
    v.camera_heading = request.binoculars.state != 2 ? request.binoculars.heading : hero.yaw * kq::kDegreesPerRadian;
    if (const traffic::VehicleInPlay* vehicle = game::seated_vehicle(game)) {
      request.in_vehicle = true;
      fill_vehicle(v, game, *vehicle);
    } else {
      v.reticle_target = aim_target(game);
    }
  }

  auto& markers = game.scene.combat.hit_markers;
  v.damage.reserve(markers.size());
  for (const combat::HitMarker& m : markers) {
    // Without a placed hero there is no point to measure from, so each hit keeps its amount with
    // direction 0.
    v.damage.emplace_back(m.amount, at ? hit_direction(at->x, at->z, m.source) : 0.0f);
  }
  markers.clear();
  return request;
}

}  // namespace kq::alpha
