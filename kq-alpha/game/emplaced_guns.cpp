/*
 * Finds the emplaced gun the player can use and prepares what is needed to man it. The search over
 * the placed objects yields an offer that holds the weapon, its rounds, the mount point, the
 * heading and the turning and tilting limits. The prompt, the manned gun and the log line are then
 * all made from that offer, so they agree with one another without a second search. Angles stay in
 * radians until the log line.
 */
#include "kq-alpha/game/emplaced_guns.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kGunReach = 2.0f;
constexpr float kMountRise = 1.1f;
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2;
constexpr std::pair<float, float> kDefaultTurning{-kHalfTurn, kHalfTurn};
// About 20 degrees one way and 29 the other; used with the quarter turn to each side when the
// template has no turret.
constexpr std::pair<float, float> kDefaultTilting{-0.35f, 0.5f};
constexpr float kDegrees = 57.29578f;

// The first weapon of the gun template's list that has a weapon template.
const engine::WeaponTemplate* gun_weapon(const engine::WorldTables& tables,
                                         std::uint32_t template_key) {
  const auto links = tables.weapon_couplings.find(template_key);
  if (links == tables.weapon_couplings.end()) return nullptr;
  // Links whose weapon has no template are passed over, so the order of the list decides which
  // usable weapon is taken.
  for (const engine::PartLink& link : links->second.part_links) {
    const auto weapon = tables.weapon_templates.find(link.weapon);
    if (weapon != tables.weapon_templates.end()) return &weapon->second;
  }
  return nullptr;
}

}  // namespace

std::pair<std::pair<float, float>, std::pair<float, float>> emplaced_gun_ranges(
    const engine::WorldTables& tables, std::uint32_t template_key) {
  const auto entry = tables.vehicle_templates.find(template_key);
  if (entry == tables.vehicle_templates.end() || !entry->second.turret)
    return {kDefaultTurning, kDefaultTilting};
  const engine::TurretTemplate& t = *entry->second.turret;
  // Only the yaw limits are optional in a turret. One without them still tilts by its own pitch
  // limits, not by the default ones.
  const std::pair<float, float> turning =
      t.yaw_limits ? std::pair{t.yaw_limits->min, t.yaw_limits->max} : kDefaultTurning;
  return {turning, {t.min_pitch, t.max_pitch}};
}

std::optional<EmplacedOffer> emplaced_gun_in_reach(const destruct::PlacedCrates& placed,
                                                   const props::PropsState& props,
                                                   const engine::WorldTables& tables,
                                                   const engine::Vec3& position) {
  struct Nearest {
    std::uint32_t key = 0;
    std::uint32_t template_key = 0;
    props::PropPlacement at;
    float distance = 0;
  };
  std::optional<Nearest> nearest;
  // The registry walks in ascending key, so of equal distances the smaller key wins.
  for (const auto& [key, entry] : placed.registry) {
    if (static_cast<UsableKind>(entry.kind) != UsableKind::Emplaced) continue;
    const auto instance = props::find_prop_instance(props, key);
    // A registry entry may have no prop instance at present; without one there is no position to
    // measure from.
    if (!instance) continue;
    const auto& p = instance->placement.position;
    // Distance is measured on the ground plane only, so a difference in height does not count
    // against the reach.
    const float d = std::hypot(p[0] - position.x, p[2] - position.z);
    // A gun at exactly 2 m is still in reach. The negated test also drops a NaN distance, which
    // would otherwise become the nearest and never be replaced, since no comparison with it is
    // true.
    if (!(d <= kGunReach)) continue;
    if (!nearest || d < nearest->distance)
      nearest = Nearest{key, entry.template_key, instance->placement, d};
  }
  if (!nearest) return std::nullopt;
  // The weapon is looked up for the nearest gun alone; if it has none, no offer is made.
  const engine::WeaponTemplate* weapon = gun_weapon(tables, nearest->template_key);
  if (!weapon) return std::nullopt;
  EmplacedOffer out;
  out.weapon = *weapon;
  // Each offer starts with a full clip, as nothing here remembers rounds fired earlier.
  out.rounds = weapon->clip_size;
  out.prop = nearest->key;
  out.template_key = nearest->template_key;
  const auto& p = nearest->at.position;
  // The mount is raised 1.1 above the prop's origin and serves as the pivot when the gun is
  // manned.
  out.mount = engine::Vec3(p[0], p[1] + kMountRise, p[2]);
  out.heading = kq::game::yaw_from_rotation(nearest->at.rotation);
  const auto [turning, tilting] = emplaced_gun_ranges(tables, nearest->template_key);
  out.turning = turning;
  out.tilting = tilting;
  return out;
}

std::string use_prompt_text(const EmplacedOffer& gun, const engine::WorldTables& tables,
                            ScriptStrings strings) {
  // The text "Use %s" is handed over with the string key as the fallback wording, and the object's
  // display name goes into its %s.
  return fill_prompt_template(localized_prompt(strings, kUseText, "Use %s"),
                              object_display_name(tables, strings, gun.prop, std::nullopt));
}

combat::MannedGun manned_gun_of(const EmplacedOffer& gun) {
  combat::MannedGun out;
  out.gun = gun.weapon;
  out.pivot = gun.mount;
  out.base_yaw = gun.heading;
  out.yaw_min = gun.turning.first;
  out.yaw_max = gun.turning.second;
  out.pitch_min = gun.tilting.first;
  out.pitch_max = gun.tilting.second;
  // The ammunition is taken from the offer's rounds rather than read again from the weapon's clip
  // size.
  out.gun_ammo = gun.rounds;
  out.muzzle = combat::muzzle_record_of(gun.weapon);
  return out;
}

std::string mans_gun_line(const EmplacedOffer& gun, const engine::WorldTables& tables) {
  const auto name = tables.name_by_id.find(gun.prop);
  // A prop without a recorded name shows as "?", and the key printed beside it still identifies
  // it.
  const std::string shown = name != tables.name_by_id.end() ? name->second : std::string("?");
  return kq::format(
      "placed: she mans {} ({:#x}) at {:.1}: {} ({} rounds, {:.0} a minute), turning {:.0}..{:.0} "
      "and tilting {:.0}..{:.0} degrees",
      shown, gun.prop, std::array{gun.mount.x, gun.mount.y, gun.mount.z}, gun.weapon.name,
      gun.rounds, gun.weapon.rate_of_fire, gun.turning.first * kDegrees,
      gun.turning.second * kDegrees, gun.tilting.first * kDegrees, gun.tilting.second * kDegrees);
}

}  // namespace kq::alpha::game
