/*
 * Takes a crate from its fall through landing and breaking to the pickups it leaves, and keeps the
 * list of loose pickups and the requests for models. All of it works on state the caller passes
 * in. A crate goes from falling to landed to broken, and a broken one stays in the list until
 * remove_crate takes it out. Hits and blasts count for landed crates alone, so step_crates has to
 * bring a crate down before break_crates can open it.
 */
#include "kq-alpha/traffic/crates.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/traffic/flights.hpp"
#include "kq-alpha/traffic/yaw_turn.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kGravity = 9.81f;
// The ray starts this far above the crate so that it still finds ground the crate has sunk beneath
// during a step. It ends 598 m below the crate.
constexpr float kProbeAbove = 302.0f;
constexpr float kProbeLength = 900.0f;
constexpr float kBlastReach = 6.0f;
constexpr float kPickupSpacing = 0.7f;
const ModelBox kUnitBox{{-0.5f, 0, -0.5f}, {0.5f, 0.5f, 0.5f}};

engine::Vec3 box_centre(const ModelBox& b) {
  return {(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2};
}

}  // namespace

engine::HitTarget crate_target(std::uint32_t crate) { return {engine::HitTarget::Entity{crate}}; }

void step_crates(DeliveryState& state, float dt, engine::PhysicsWorld& physics) {
  for (auto& c : state.crates) {
    if (!c.falling) continue;
    c.fall_speed += kGravity * dt;
    c.position.y -= c.fall_speed * dt;
    const engine::Vec3 top{c.position.x, c.position.y + kProbeAbove, c.position.z};
    const auto hit = engine::ray_cast(physics, top, {0, -1, 0}, kProbeLength);
    if (!hit) continue;  // over a hole it keeps falling
    const float ground = top.y - hit->distance;
    // Ground level with the crate or above it ends the fall. A crate that has sunk to 4.8 casts
    // from 306.8, hits after 301.8 and is put back up at 5.
    if (ground < c.position.y) continue;
    c.position.y = ground;
    c.falling = false;
    const auto* box = loaded_bounds(state.supply, c.model);
    if (!box) continue;  // still loading: it lands without a body
    const engine::Vec3 half{(box->max[0] - box->min[0]) / 2, (box->max[1] - box->min[1]) / 2,
                            (box->max[2] - box->min[2]) / 2};
    const engine::Quat turn = yaw_turn(c.yaw);
    // The shape is built from half sizes, so the body goes to the middle of the model's box,
    // turned with the crate. A box from y 0 to 1 puts it 0.5 above the crate's position.
    engine::add_object_body(physics, engine::collider_owner_of(crate_target(c.id)),
                            std::make_shared<engine::ModelCollision>(engine::box_shape(half)),
                            c.position + turn * box_centre(*box), turn);
  }
}

std::vector<BrokenCrate> break_crates(DeliveryState& state, engine::PhysicsWorld& physics,
                                      std::span<const OwnerHit> hits, std::span<const engine::Vec3> blasts) {
  std::vector<BrokenCrate> out;
  for (auto& c : state.crates) {
    if (c.falling || c.broken) continue;
    const engine::HitTarget target = crate_target(c.id);
    for (const auto& h : hits) {
      if (h.target == target) c.health -= h.amount;
    }
    const bool blasted = std::any_of(blasts.begin(), blasts.end(),
                                     [&](const engine::Vec3& b) { return glm::distance(b, c.position) <= kBlastReach; });
    if (blasted) c.health = 0;
    // Written as a negation so that a health that is not a number leaves the crate whole.
    if (!(c.health <= 0)) continue;
    c.broken = true;
    engine::remove_object_body(physics, engine::collider_owner_of(target));
    out.push_back({c.id, c.position});
    state.broken.push_back({c.id, c.position});
    const engine::Vec3 along = yaw_turn(c.yaw) * engine::Vec3{1, 0, 0};
    const float n = static_cast<float>(c.leaves.size());
    for (std::size_t k = 0; k < c.leaves.size(); ++k) {
      LoosePickup p;
      p.leaves = c.leaves[k];
      p.source = c.id;
      // Centres the row on the crate along its own x axis: three pickups lie at -0.7, 0 and 0.7 m,
      // two at -0.35 and 0.35, and a single one at the crate's position.
      p.position = c.position + along * ((static_cast<float>(k) - (n - 1) / 2) * kPickupSpacing);
      p.yaw = c.yaw;
      state.pickups.push_back(std::move(p));
    }
  }
  return out;
}

// Takes the crate out in whatever state it is. With a null physics the list alone changes, and no
// body is touched when the id is not in the list.
void remove_crate(DeliveryState& state, std::uint32_t crate, engine::PhysicsWorld* physics) {
  if (physics) {
    const bool any = std::any_of(state.crates.begin(), state.crates.end(), [&](const Crate& c) { return c.id == crate; });
    if (any) engine::remove_object_body(*physics, engine::collider_owner_of(crate_target(crate)));
  }
  std::erase_if(state.crates, [&](const Crate& c) { return c.id == crate; });
}

std::optional<CrateBounds> landed_crate_bounds(const DeliveryState& state, std::uint32_t crate) {
  const auto it = std::find_if(state.crates.begin(), state.crates.end(),
                               [&](const Crate& c) { return c.id == crate && !c.falling && !c.broken; });
  if (it == state.crates.end()) return std::nullopt;
  const ModelBox* loaded = loaded_bounds(state.supply, it->model);
  // Until the model is loaded a one-metre-wide, half-metre-high box stands in, which gives a
  // radius of 0.5 and a centre 0.25 above the crate.
  const ModelBox& box = loaded ? *loaded : kUnitBox;
  return CrateBounds{it->position + yaw_turn(it->yaw) * box_centre(box),
                     std::max((box.max[0] - box.min[0]) / 2, (box.max[2] - box.min[2]) / 2)};
}

void place_weapon_pickup(DeliveryState& state, LoosePickup pickup) {
  if (pickup.leaves.model) request_model(state.supply, *pickup.leaves.model);
  // A source holds one pickup per template key through this path, so placing the same weapon again
  // replaces the earlier one and its position.
  std::erase_if(state.pickups, [&](const LoosePickup& p) {
    return p.source == pickup.source && p.leaves.template_key == pickup.leaves.template_key;
  });
  state.pickups.push_back(std::move(pickup));
}

// Removes the first match and hands it over. A broken crate can leave several pickups with the
// same key, and the others then stay for later calls.
std::optional<LoosePickup> take_pickup_at(DeliveryState& state, std::uint32_t source, std::uint32_t template_key) {
  const auto it = std::find_if(state.pickups.begin(), state.pickups.end(), [&](const LoosePickup& p) {
    return p.source == source && p.leaves.template_key == template_key;
  });
  if (it == state.pickups.end()) return std::nullopt;
  LoosePickup taken = std::move(*it);
  state.pickups.erase(it);
  return taken;
}

void insert_supply_entry(SupplyStore& supply, std::uint32_t key, DeliveryModel entry) {
  // Overwrites the empty entry that request_model made, which is what turns the key from asked for
  // to loaded. The wanted list is left as it is.
  supply.models.insert_or_assign(key, std::optional<DeliveryModel>(std::move(entry)));
}

void request_models(std::vector<std::uint32_t>& keys, SupplyStore& supply) {
  for (std::uint32_t key : keys) {
    if (std::find(supply.wanted.begin(), supply.wanted.end(), key) != supply.wanted.end()) continue;
    request_model(supply, key);
  }
  keys.clear();
}

}  // namespace kq::alpha::traffic
