#include "kq-alpha/testruns/placed_check.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/game/prompt_checks.hpp"
#include "kq-alpha/game/step_pickups.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/walk_over_pickups.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

constexpr std::uint32_t kCratePickupBit = 0x80000000u, kCrateIdBits = 0x1FFFFFFFu;

// What the check puts back at its end.
struct Kept {
  Vec3 at{0, 0, 0};
  float health = 0;
  combat::Rounds rifle;
  std::uint8_t second_slot = combat::kNoSecond;
  std::optional<combat::Rounds> second;
  std::uint32_t grenades = 0;
};

Kept keep(const game::Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  return Kept{game.scene.hero->body.position, c.health, c.rifle_rounds, c.second_slot, c.launcher_rounds,
              c.grenades};
}

void put_back(game::Game& game, const Kept& k) {
  combat::HeroCombat& c = game.scene.combat;
  c.health = k.health;
  c.rifle_rounds = k.rifle;
  c.second_slot = k.second_slot;
  c.launcher_rounds = k.second;
  c.grenades = k.grenades;
}

void tick(game::Game& game, float step, bool use = false, bool fire = false) {
  player::HeroControls controls = game::neutral_controls();
  controls.use = use;
  controls.fire = fire;
  testruns::tick(game, controls, step);
}

const traffic::LoosePickup* lying(const game::Game& game, std::uint32_t key, std::uint32_t class_key) {
  for (const traffic::LoosePickup& p : game.scene.flights.pickups)
    if (p.source == key && p.leaves.template_key == class_key) return &p;
  return nullptr;
}

struct PickupTry {
  game::PickupMode mode = game::PickupMode::Walk;
  game::PickupCheck check;
};

std::optional<PickupTry> try_pickup(game::Game& game, std::uint32_t key, std::uint32_t class_key, float step) {
  const traffic::LoosePickup* p = lying(game, key, class_key);
  if (!p) return std::nullopt;
  const game::PickupRules rules = game::mission_pickup_rules(game);
  const game::PickupMode mode = rules.classify(*p);
  auto check = game::check_placed_pickup(game, key, class_key, step, &rules);
  if (!check) return std::nullopt;
  return PickupTry{mode, std::move(*check)};
}

void try_placed_pickup(game::Game& game, const engine::WorldTables& tables, std::uint32_t id,
                       std::uint32_t class_key, float step) {
  const std::string name = placed_name(tables, class_key);
  const auto tried = try_pickup(game, id, class_key, step);
  if (!tried) {
    log_line(kq::format("placed-check: pickup {} ({:#x}): not lying", name, id));
    return;
  }
  const bool prop_down = !props::find_prop_instance(game.scene.props, id).has_value();
  log_line(kq::format("placed-check: pickup {} ({:#x}) {:?} prompt {:?}: taken {}, prop down {}", name, id,
                      tried->mode, tried->check.prompt, tried->check.taken, prop_down));
}

void try_crate(game::Game& game, const engine::WorldTables& tables, std::uint32_t id, std::uint32_t class_key,
               float step) {
  const auto centre = props::prop_centre(game.scene.props, id);
  if (!centre) return;
  bool broken = false;
  if (game.scene.stream_world) {
    std::vector<destruct::BrokenOpen> opened;
    const destruct::CrateHit hit{engine::HitTarget{engine::HitTarget::Entity{id}}, kCrateHit};
    destruct::break_props_by_hits(game.placed, opened, game.scene.props, *game.scene.stream_world,
                                  game.scene.flights, {&hit, 1}, {}, game::placed_weapon_pickup());
    for (const destruct::BrokenOpen& o : opened) broken = broken || o.key == id;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> left;
  for (const traffic::LoosePickup& p : game.scene.flights.pickups)
    if (left_by_crate(p.source, id)) left.emplace_back(p.source, p.leaves.template_key);
  std::vector<std::string> texts;
  for (const auto& [key, pickup_class] : left) {
    const auto tried = try_pickup(game, key, pickup_class, step);
    if (!tried) continue;
    texts.push_back(kq::format("{} {:?} {:?} taken {}", placed_name(tables, pickup_class), tried->mode,
                               tried->check.prompt, tried->check.taken));
  }
  log_line(kq::format("placed-check: crate {} ({:#x}) broken {}: {} left: [{}]", placed_name(tables, class_key), id,
                      broken, left.size(), kq::join_texts(texts, "; ")));
}

std::optional<std::uint32_t> manned_rounds(const game::Game& game) {
  const auto& manned = game.scene.combat.manned;
  return manned ? std::optional(manned->gun_ammo) : std::nullopt;
}

std::uint32_t hits_so_far(const game::Game& game) {
  const combat::ShotTallies& t = game.scene.combat.shot_tallies;
  return kq::wrapping_add(t.impacts_known, t.impacts_unknown);
}

void try_emplaced(game::Game& game, const engine::WorldTables& tables, std::uint32_t id, std::uint32_t class_key,
                  float step) {
  const auto instance = props::find_prop_instance(game.scene.props, id);
  if (!instance) return;
  const props::PropPlacement& p = instance->placement;
  const props::Vec3 axis = props::rotate(p.rotation, {0, 0, 1});
  const float h = std::atan2(axis[0], axis[2]);
  const Vec3 gun(p.position[0], p.position[1], p.position[2]);
  if (game.scene.hero) game::put_down_to_land(*game.scene.hero, gun - Vec3(std::sin(h), 0, std::cos(h)));
  settle_her(game, step);
  const std::string prompt = game::wait_for_prompt(game, step);
  float off = std::numeric_limits<float>::quiet_NaN();
  if (game.scene.hero) {
    const Vec3 d = game.scene.hero->body.position - gun;
    off = std::sqrt(d.x * d.x + d.z * d.z);
  }
  tick(game, step, true);
  tick(game, step);
  const bool manned = game.scene.combat.manned.has_value();
  const std::optional<std::uint32_t> before = manned_rounds(game);
  const std::uint32_t hits_before = hits_so_far(game);
  const auto firing = kq::sat_cast<std::uint32_t>(std::trunc(kGunFireSeconds / step));
  for (std::uint32_t i = 0; i < firing; ++i) tick(game, step, false, true);
  const std::optional<std::uint32_t> after = manned_rounds(game);
  log_line(kq::format("placed-check: emplaced {} ({:#x}) prompt {:?} {:.1} m off: manned {}, rounds {:?} -> {:?}, "
                      "hits {}",
                      placed_name(tables, class_key), id, prompt, off, manned, before, after,
                      hits_so_far(game) - hits_before));
  if (game.scene.combat.manned) {
    game.scene.combat.manned.reset();
    game.manned_gun_prop.reset();
  }
}

}  // namespace

void settle_her(game::Game& game, float step) {
  const auto most = kq::sat_cast<std::uint32_t>(std::trunc(kSettleSecondsAtMost / step));
  for (std::uint32_t n = 1; n <= most; ++n) {
    tick(game, step);
    if (n >= kSettleTicksAtLeast && game.scene.hero && game.scene.hero->body.grounded) return;
  }
}

bool left_by_crate(std::uint32_t pickup_key, std::uint32_t crate) {
  return (pickup_key & kCratePickupBit) != 0 && (pickup_key & kCrateIdBits) == crate;
}

std::string placed_name(const engine::WorldTables& tables, std::uint32_t key) {
  const auto it = tables.name_by_id.find(key);
  return it != tables.name_by_id.end() ? it->second : kq::format("{:#x}", key);
}

void run_placed_check(game::Game& game, PlacedTried& tried, float step) {
  if (!game.scene.hero || !game.scene.stream_world || !game.scene.stream_world->world) return;
  const Kept kept = keep(game);
  const engine::WorldTables& tables = game.scene.stream_world->world->tables;

  // The registry is keyed by id, so the candidates come in ascending order.
  std::vector<std::pair<std::uint32_t, destruct::PlacedEntry>> candidates;
  for (const auto& [id, entry] : game.placed.registry) {
    if (tried.contains(id)) continue;
    const auto instance = props::find_prop_instance(game.scene.props, id);
    if (!instance) continue;
    const props::Vec3& at = instance->placement.position;
    if (!(glm::length(Vec3(at[0], at[1], at[2]) - kept.at) < kPlacedReach)) continue;
    candidates.emplace_back(id, entry);
  }
  for (const auto& [id, entry] : candidates) {
    tried.insert(id);
    switch (static_cast<game::UsableKind>(entry.kind)) {
      case game::UsableKind::Pickup:
        try_placed_pickup(game, tables, id, entry.template_key, step);
        break;
      case game::UsableKind::Crate:
        try_crate(game, tables, id, entry.template_key, step);
        break;
      case game::UsableKind::Emplaced:
        try_emplaced(game, tables, id, entry.template_key, step);
        break;
      case game::UsableKind::Nothing:
        break;
    }
  }

  if (game.scene.hero) game::put_down_to_land(*game.scene.hero, kept.at);
  settle_her(game, step);
  put_back(game, kept);
}

}  // namespace kq::alpha::testruns
