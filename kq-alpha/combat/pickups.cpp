/*
 * Chooses the pickup to take from where she stands and works out what its contents are worth to
 * her. pickup_in_reach picks one by use rank and distance, count_pickup_rounds turns contents into
 * rounds, and hero_can_take weighs those against her room for more. describe_pickups_in_reach puts
 * the same facts into words. Nothing here changes her rounds or the pickup.
 */
#include "kq-alpha/combat/pickups.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/text.hpp"

namespace kq::alpha::combat {

namespace {

std::optional<std::uint32_t> ammo_of(const HeroWeapon& w) {
  if (w.data.projectile) return w.data.projectile->entity;
  return std::nullopt;
}

bool serves(const SlotMatches& matches, std::uint32_t t, const HeroWeapon& w) {
  return w.template_id && matches(t, *w.template_id, ammo_of(w));
}

bool is_grenade(const HeroCombat& c, std::uint32_t t) { return c.explosives[0] && c.explosives[0]->template_id == t; }

std::string name_of(const std::map<std::uint32_t, std::string>& names, std::optional<std::uint32_t> id) {
  if (!id) return "none";
  if (auto it = names.find(*id); it != names.end()) return it->second;
  return kq::format("{:#x}", *id);
}

}  // namespace

std::optional<PickupInReach> pickup_in_reach(std::span<const traffic::LoosePickup> pickups, const Vec3& point,
                                             const UseRank& rank) {
  std::optional<PickupInReach> best;
  for (std::size_t i = 0; i < pickups.size(); ++i) {
    const traffic::LoosePickup& p = pickups[i];
    const float dx = p.position.x - point.x, dz = p.position.z - point.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Reach is measured on the ground plane, with less than 2 m of height between them. The tests
    // are negated so that a NaN distance is skipped too.
    if (!(d <= p.leaves.reach) || !(std::fabs(p.position.y - point.y) < 2.0f)) continue;
    const std::uint32_t r = rank(p);
    // Only the low byte ranks; distance breaks ties, and the earlier pickup wins an exact one.
    // Rank 0x100 at 1.5 m beats 0x01 at 0.5 m, since 0 is below 1.
    if (!best || (r & 0xFF) < (best->rank & 0xFF) || ((r & 0xFF) == (best->rank & 0xFF) && d < best->distance)) {
      best = PickupInReach{i, r, d};
    }
  }
  return best;
}

PickupRounds count_pickup_rounds(const HeroCombat& c, PickupContents contents, const SlotMatches& matches) {
  PickupRounds r;
  // A record goes to the first weapon it serves, rifle before second weapon before grenades.
  // Counts are clips for the two weapons, so 2 with a clip of 30 gives 60 rounds, while grenades
  // are counted singly.
  for (const auto& [t, n] : contents) {
    if (serves(matches, t, c.held)) {
      r.rifle = add_rounds(r.rifle, n * std::max<std::uint32_t>(c.held.clip_size, 1));
    } else if (c.second_slot != kNoSecond && serves(matches, t, c.second)) {
      r.second = add_rounds(r.second, n * std::max<std::uint32_t>(c.second.clip_size, 1));
    } else if (is_grenade(c, t)) {
      r.grenades = add_rounds(r.grenades, n);
    }
  }
  return r;
}

bool hero_can_take(const HeroCombat& c, const PickupRounds& r, float health) {
  // Only spare rounds are compared, so a half-empty clip with full spares gives no reason to take
  // it.
  if (r.rifle > 0 && c.rifle_rounds.stored < c.held.stored) return true;
  if (r.second > 0 && c.second_slot != kNoSecond && c.launcher_rounds && c.launcher_rounds->stored < c.second.stored) {
    return true;
  }
  if (r.grenades > 0 && c.grenades < kFullGrenades) return true;
  return health > 0 && c.health < c.health_max;
}

std::string describe_pickups_in_reach(const HeroCombat& c, PickupContents contents, float health,
                                      const std::map<std::uint32_t, std::string>& names, const SlotMatches& matches) {
  std::vector<std::string> parts;
  std::int64_t unserved = 0;
  // The branches follow the order of count_pickup_rounds; change both together, or the text names
  // a weapon that does not get the rounds.
  for (const auto& [t, n] : contents) {
    const std::string name = name_of(names, t);
    if (serves(matches, t, c.held)) {
      parts.push_back(kq::format("{} {} to her {}, full at {}+{} of {} spare", name, n, c.held.name, c.rifle_rounds.clip,
                                 c.rifle_rounds.stored, c.held.stored));
    } else if (c.second_slot != kNoSecond && serves(matches, t, c.second)) {
      const Rounds r = c.launcher_rounds.value_or(Rounds{});
      parts.push_back(
          kq::format("{} {} to her {}, full at {}+{} of {} spare", name, n, c.second.name, r.clip, r.stored, c.second.stored));
    } else if (is_grenade(c, t)) {
      parts.push_back(kq::format("{} {} to her grenades, full at {} of {}", name, n, c.grenades, kFullGrenades));
    } else {
      unserved += 1;
    }
  }
  if (unserved > 0) {
    std::string weapons = kq::format("her {} fires {}", c.held.name, name_of(names, ammo_of(c.held)));
    if (c.second_slot != kNoSecond) weapons += kq::format(", her {} fires {}", c.second.name, name_of(names, ammo_of(c.second)));
    if (c.explosives[0]) weapons += kq::format(", her grenades are {}", c.explosives[0]->name);
    parts.push_back(kq::format("{} of {} records for no weapon of hers ({})", unserved,
                               static_cast<std::int64_t>(contents.size()), weapons));
  }
  if (health > 0) parts.push_back(kq::format("{} health, she has {:.0} of {:.0}", health, c.health, c.health_max));
  // True only with no records and no health, as a record that serves nothing still adds to a part
  // of its own.
  if (parts.empty()) return "it gives nothing walked over";
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "; ";
    out += parts[i];
  }
  return out;
}

}  // namespace kq::alpha::combat
