/*
 * Applies one loose pickup to her, either as supplies or as a weapon to equip. Supplies are
 * counted per weapon slot and added to what she has, with caps on stored rounds, grenades and
 * health. Equipping exchanges the weapon in a slot, and whatever she gives up for it is placed at
 * her side as a new pickup that keeps its remaining rounds. The pickup being taken is only read
 * here, so taking it out of the world is left to the caller.
 */
#include "kq-alpha/game/take_pickup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::game {

namespace {

using combat::add_rounds;

// The cap applies after adding: 7 grenades and 4 found leave her with 9, and the other 2 are lost.
constexpr std::uint32_t kMostGrenades = 9;
// Reach of a laid-down weapon for which no pickup template, and so no radius, is found.
constexpr float kLayDownReach = 1.0f;

// Serves the log lines only, so an unknown key gives "?" and does not stop the taking.
std::string name_of(const engine::WorldTables& t, std::uint32_t key) {
  const auto it = t.name_by_id.find(key);
  return it == t.name_by_id.end() ? std::string("?") : it->second;
}

std::array<float, 3> shown(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

void take_for_what_it_gives(TakingContext& c, const traffic::LoosePickup& pickup) {
  combat::HeroCombat& h = c.combat;
  const auto items = pickup_items(c.tables, pickup);
  const combat::PickupRounds r = combat::count_pickup_rounds(h, items, c.matches);
  // `h.held.stored` is the most the weapon may store, `rifle_rounds.stored` what she has now. With
  // a limit of 120, 100 stored and 30 found end at 120.
  h.rifle_rounds.stored = std::min(add_rounds(h.rifle_rounds.stored, r.rifle), h.held.stored);
  const bool has_launcher = h.second_slot != combat::kNoSecond;
  if (has_launcher && r.second != 0) {
    // A rifle in the second slot draws on the same count as the first, so its rounds go there
    // under the same limit; any other weapon with a count of its own fills that one.
    if (h.second_slot == static_cast<std::uint8_t>(GunKind::Rifle)) {
      h.rifle_rounds.stored = std::min(add_rounds(h.rifle_rounds.stored, r.second), h.held.stored);
    } else if (h.launcher_rounds) {
      h.launcher_rounds->stored = std::min(add_rounds(h.launcher_rounds->stored, r.second), h.second.stored);
    } else if (h.second_slot != static_cast<std::uint8_t>(GunKind::GrenadeLauncher)) {
      // Reached when the second weapon has no count and is not a rifle. These rounds go to the
      // caller's spare count, which has no cap here.
      c.extra_launcher_rounds = add_rounds(c.extra_launcher_rounds, r.second);
    }
  }
  h.grenades = std::min(add_rounds(h.grenades, r.grenades), kMostGrenades);
  h.health = std::min(h.health + pickup.leaves.health, h.health_max);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> launcher;
  if (h.launcher_rounds) launcher.emplace(h.launcher_rounds->clip, h.launcher_rounds->stored);
  log_line(kq::format(
      "pickup: she takes {} ({:#x}) at {:.1}: {} rounds for her {}, {} for her {}, {} grenades, {} "
      "health; she has {}+{}, {:?}, {} grenades",
      name_of(c.tables, pickup.leaves.template_key), pickup.leaves.template_key,
      shown(pickup.position), r.rifle, h.held.name, r.second,
      has_launcher ? h.second.name : std::string("nothing"), r.grenades, pickup.leaves.health,
      h.rifle_rounds.clip, h.rifle_rounds.stored, launcher, h.grenades));
}

// The pickup template a laid-down weapon takes: the lowest id whose name entry carries the key.
std::optional<std::pair<std::uint32_t, float>> lay_down_template(const engine::WorldTables& t,
                                                                 std::uint32_t key) {
  // Ids come in ascending order, so the first match can be returned at once and the choice does
  // not depend on the map's own order.
  for (const std::uint32_t id : engine::sorted_keys(t.pickup_tables.pickups)) {
    const auto entry = t.entry_by_id.find(id);
    if (entry != t.entry_by_id.end() && entry->second.model_present != 0 &&
        entry->second.model_key == key) {
      return std::pair{id, t.pickup_tables.pickups.at(id).radius};
    }
  }
  return std::nullopt;
}

// The key a given-up weapon is laid down under: its template id when it has one, else the hash of
// a fixed name for its kind. A slot value that matches no case also ends at the last name.
std::uint32_t drop_key(const combat::HeroWeapon& w) {
  if (w.template_id) return *w.template_id;
  switch (static_cast<GunKind>(combat::slot_of(w.fire_kind))) {
    case GunKind::Rifle: return assets::hash_name("global_weapon_ak47");
    case GunKind::Rpg: return assets::hash_name("global_weapon_rpg");
    case GunKind::GrenadeLauncher: break;
  }
  return assets::hash_name("global_weapon_mgl");
}

void take_to_equip(TakingContext& c, const traffic::LoosePickup& pickup) {
  combat::HeroCombat& h = c.combat;
  const combat::WeaponSlot slot = pickup.leaves.weapon.value_or(combat::WeaponSlot::Rifle);
  // The end iterator stands for both cases without a template, no gun named and a gun the table
  // does not know, so one test below covers them.
  const auto t = pickup.leaves.gun ? c.tables.weapon_templates.find(*pickup.leaves.gun)
                                   : c.tables.weapon_templates.end();
  const bool templated = t != c.tables.weapon_templates.end();
  combat::HeroWeapon weapon = templated ? combat::carried_weapon_or_new(h, t->second)
                                        : h.carried[static_cast<std::size_t>(slot)];
  const std::uint32_t rounds = pickup.leaves.gives ? pickup.leaves.gives->rounds : 0;
  const std::string name = templated ? name_of(c.tables, t->first)
                                     : kq::debug(static_cast<GunKind>(slot));
  // The result holds the weapon she gives up and its rounds, and is empty when there is nothing to
  // lay down. `weapon` is moved from and must not be read afterwards.
  const auto given = combat::equip_hero_weapon(h, std::move(weapon), rounds);
  player::start_pickup_anim(c.hero);
  h.sounds.push_back(combat::sound_at(combat::sound::kPickup, c.hero.body.position));

  std::string tail;
  if (given) {
    tail = given->second > 0 ? kq::format(", leaving her {} with {} rounds", given->first.name, given->second)
                             : kq::format(", leaving her {}", given->first.name);
  }
  log_line(kq::format("pickup: she takes up the {} ({:#x}) at {:.1} with {} rounds{}", name,
                      pickup.leaves.template_key, shown(pickup.position), rounds, tail));
  if (!given) return;

  const combat::HeroWeapon& old = given->first;
  const std::uint32_t key = drop_key(old);
  const auto found = lay_down_template(c.tables, key);
  traffic::LoosePickup down;
  down.leaves.template_key = found ? found->first : key;
  down.leaves.reach = found ? found->second : kLayDownReach;
  down.leaves.weapon = static_cast<combat::WeaponSlot>(combat::slot_of(old.fire_kind));
  down.leaves.gun = old.template_id;
  // The slot is set two lines above and must be, since it is dereferenced here. Taking the weapon
  // up again reads these rounds back through `leaves.gives`.
  down.leaves.gives = combat::SlotRounds{*down.leaves.weapon, given->second};
  down.source = key;
  const engine::Vec3 at = c.hero.body.position;
  const float f = c.hero.facing;
  // Forward is (sin f, cos f), so (-cos f, sin f) is at a right angle to it and the weapon lands
  // 0.6 to her side. Facing 0 puts it at x - 0.6 with z unchanged.
  down.position = engine::Vec3(at.x - 0.6f * std::cos(f), at.y, at.z + 0.6f * std::sin(f));
  down.yaw = f;
  // Kept last because this changes the pickup list: a `pickup` that refers into that list is no
  // longer read by then.
  traffic::place_weapon_pickup(c.pickups, std::move(down));
}

}  // namespace

void take_pickup(TakingContext& c, const traffic::LoosePickup& pickup, bool for_what_it_gives) {
  if (for_what_it_gives || !pickup.leaves.weapon) take_for_what_it_gives(c, pickup);
  else take_to_equip(c, pickup);
}

}  // namespace kq::alpha::game
