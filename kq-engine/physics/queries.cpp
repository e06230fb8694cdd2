/*
 * Answers the game's spatial questions by running the rigid engine's casts, overlaps and contact
 * lists, then translating the engine handles they return. A handle becomes an owner through
 * collider_owners, a material through collider_surfaces, or a vehicle id through a scan of the
 * vehicle slots. Vehicle ids go the other way, to a chassis handle, before the engine is asked.
 * The world is taken as const throughout, and a query with nothing to report gives none or an
 * empty list.
 */
#include "kq-engine/physics/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-engine/physics/collision_steps.hpp"

namespace kq::engine {

namespace {

// No id and an id with no live vehicle both give none. The casts then leave nothing out, while the
// contact lists come back empty.
std::optional<EngineHandle> chassis_of(const PhysicsWorld& world, std::optional<std::uint32_t> id) {
  if (!id) return std::nullopt;
  const VehicleBody* v = find_vehicle(world, *id);
  return v ? std::optional(v->chassis) : std::nullopt;
}

// The index found is the vehicle's id. Freed slots stay in the list, so the live test keeps an old
// chassis handle in one from matching.
std::optional<std::uint32_t> vehicle_of_body(const PhysicsWorld& world, EngineHandle body) {
  for (std::uint32_t i = 0; i < world.vehicles.size(); ++i) {
    if (world.vehicles[i].live && world.vehicles[i].chassis == body) return i;
  }
  return std::nullopt;
}

// Keeps first-seen order. Equality ignores sub_id except for kind 2, so two kind 0 owners with the
// same id count as one.
void add_owner(std::vector<ColliderOwner>& list, const ColliderOwner& o) {
  if (std::find(list.begin(), list.end(), o) == list.end()) list.push_back(o);
}

// Colliders without an owner entry, such as another vehicle's chassis, are dropped here;
// vehicle_touching_owners reports them with no owner instead.
std::vector<ColliderOwner> owners_touching(const PhysicsWorld& world, EngineHandle body) {
  std::vector<ColliderOwner> out;
  for (const ContactPair& pair : world.engine->contacts(body)) {
    const auto it = world.collider_owners.find(pair.other);
    if (it != world.collider_owners.end()) add_owner(out, it->second);
  }
  return out;
}

constexpr ContactPoint kNoPoint{Vec3(0), std::numeric_limits<float>::infinity()};

}  // namespace

// The runs must be sorted by first_triangle for the binary search. With runs starting at 0, 10 and
// 25, triangle 12 finds the run at 25 as the first one past it and steps back to the run at 10. A
// triangle before the first run gives 0.
std::uint32_t surface_material(const ModelCollision& surface, std::uint32_t triangle) {
  if (!surface.material_runs || surface.material_runs->empty()) return 0;
  // Indices past the end wrap round: with 12 triangles, index 14 reads as 2. The floor of 1 avoids
  // a division by zero on an empty surface.
  const std::uint32_t t = triangle % std::max(surface.triangle_count, 1u);
  const auto& runs = *surface.material_runs;
  const auto it = std::upper_bound(runs.begin(), runs.end(), t,
                                   [](std::uint32_t v, const MaterialRun& r) {
                                     return v < r.first_triangle;
                                   });
  return it == runs.begin() ? 0 : std::prev(it)->material;
}

// The direction may have any length, because it is normalised first; the distance is therefore a
// length and not a multiple of the vector passed in.
std::optional<RayHit> ray_cast(const PhysicsWorld& world, const Vec3& origin, const Vec3& direction,
                               float max_distance) {
  const auto r = world.engine->ray_cast(origin, normalize_or_zero(direction), max_distance,
                                        kQueryGroups);
  if (!r) return std::nullopt;
  return RayHit{r->distance, r->normal};
}

std::optional<OwnedRayHit> ray_cast_with_owner(const PhysicsWorld& world, const Vec3& origin,
                                               const Vec3& direction, float max_distance) {
  const auto r = world.engine->ray_cast(origin, normalize_or_zero(direction), max_distance,
                                        kQueryGroups);
  if (!r) return std::nullopt;
  return OwnedRayHit{RayHit{r->distance, r->normal}, collider_owner(world, r->object)};
}

std::optional<RayHit> ray_cast_excluding_vehicle(const PhysicsWorld& world, const Vec3& origin,
                                                 const Vec3& direction, float max_distance,
                                                 std::uint32_t vehicle) {
  const auto r = world.engine->ray_cast(origin, normalize_or_zero(direction), max_distance,
                                        kQueryGroups, chassis_of(world, vehicle));
  if (!r) return std::nullopt;
  return RayHit{r->distance, r->normal};
}

// The two optionals differ in meaning: an outer none is a miss, while an inner none is a hit on
// something that is not a live vehicle.
std::optional<std::pair<float, std::optional<std::uint32_t>>> ray_cast_vehicle(
    const PhysicsWorld& world, const Vec3& origin, const Vec3& direction, float max_distance,
    std::optional<std::uint32_t> leave_out) {
  const auto r = world.engine->ray_cast(origin, normalize_or_zero(direction), max_distance,
                                        kQueryGroups, chassis_of(world, leave_out));
  if (!r) return std::nullopt;
  std::optional<std::uint32_t> vehicle;
  // The hit object may also be a static collider, which cannot be a chassis, so the scan is run
  // for bodies only.
  if (world.engine->is_body(r->object)) vehicle = vehicle_of_body(world, r->object);
  return std::pair{r->distance, vehicle};
}

std::optional<ShotHit> shot_ray_cast(const PhysicsWorld& world, const Vec3& origin,
                                     const Vec3& direction, float max_distance) {
  const auto r = world.engine->ray_cast(origin, normalize_or_zero(direction), max_distance,
                                        kQueryGroups);
  if (!r) return std::nullopt;
  ShotHit hit{collider_owner(world, r->object), r->distance, r->normal, 0};
  const auto it = world.collider_surfaces.find(r->object);
  // Material stays 0 when the collider has no stored surface or the hit names no triangle.
  if (it != world.collider_surfaces.end() && r->triangle) {
    hit.material = surface_material(*it->second, *r->triangle);
  }
  return hit;
}

std::optional<float> ground_height_below(const PhysicsWorld& world, const Vec3& point,
                                         float max_distance) {
  // Only placed ground counts: props, vehicles, loose bodies and unowned colliders do not.
  const auto accept = [&](EngineHandle h) {
    const auto it = world.collider_owners.find(h);
    return it != world.collider_owners.end() && it->second.kind != 3;
  };
  // The filter works during the cast, so a rejected prop or vehicle does not hide the ground
  // beneath it. From y = 12 with a hit at 2.5, the answer is 9.5.
  const auto r = world.engine->ray_cast(point, Vec3(0, -1, 0), max_distance, kQueryGroups,
                                        std::nullopt, accept);
  if (!r) return std::nullopt;
  return point.y - r->distance;
}

std::optional<float> sphere_cast(const PhysicsWorld& world, const Vec3& origin,
                                 const Vec3& direction, float max_distance, float radius,
                                 std::optional<std::uint32_t> leave_out) {
  // The radius is held to at least 0.001, and fmax also turns a NaN radius into that value.
  return world.engine->ball_cast(origin, normalize_or_zero(direction), max_distance,
                                 std::fmax(radius, 0.001f), kQueryGroups,
                                 chassis_of(world, leave_out));
}

std::vector<ColliderOwner> overlapping_owners(const PhysicsWorld& world, const Mat4& object_matrix,
                                              const Vec3& box_min, const Vec3& box_max) {
  // Each side is at least 0.02 long, so a flat box, or one with min above max, still has a half
  // extent of 0.01 on that axis.
  const Vec3 half = glm::max(box_max - box_min, Vec3(0.02f)) / 2.0f;
  const MatrixParts parts = decompose_matrix(object_matrix);  // the scale is not used
  const Quat rotation = glm::normalize(parts.rotation);
  // The box is given in the object's space and need not be centred on its origin, so its midpoint
  // is rotated before the translation is added.
  const Vec3 centre = rotation * ((box_min + box_max) * 0.5f) + parts.translation;
  std::vector<ColliderOwner> out;
  for (EngineHandle h : world.engine->box_overlap(Isometry{rotation, centre}, half)) {
    const auto it = world.collider_owners.find(h);
    if (it != world.collider_owners.end()) add_owner(out, it->second);
  }
  return out;
}

std::vector<ColliderOwner> vehicle_contacts(const PhysicsWorld& world, std::uint32_t vehicle) {
  const auto body = chassis_of(world, vehicle);
  return body ? owners_touching(world, *body) : std::vector<ColliderOwner>{};
}

std::vector<ColliderOwner> prop_body_contacts(const PhysicsWorld& world, std::uint32_t index) {
  const auto body = prop_body_handle(world, index);
  return body ? owners_touching(world, *body) : std::vector<ColliderOwner>{};
}

// Gives one entry per contact pair without merging, so an owner can appear more than once. The
// point is searched across all of the pair's manifolds, and the bounds are those of the other
// collider.
std::vector<TouchContact> vehicle_touching_owners(const PhysicsWorld& world, std::uint32_t vehicle) {
  std::vector<TouchContact> out;
  const auto body = chassis_of(world, vehicle);
  if (!body) return out;
  for (const ContactPair& pair : world.engine->contacts(*body)) {
    const ContactPoint deepest = body_entry_search(pair.manifolds, kNoPoint);
    const auto [lo, hi] = world.engine->world_bounds(pair.other);
    out.push_back({collider_owner(world, pair.other), deepest.point_on_self, lo, hi});
  }
  return out;
}

std::vector<VehicleContact> vehicle_contacts_for_damage(const PhysicsWorld& world,
                                                        std::uint32_t vehicle) {
  std::vector<VehicleContact> out;
  const auto body = chassis_of(world, vehicle);
  if (!body) return out;
  for (const ContactPair& pair : world.engine->contacts(*body)) {
    const auto other = vehicle_of_body(world, pair.other);
    // Drops contacts with anything that is not a live vehicle, and with the vehicle itself.
    if (!other || *other == vehicle) continue;
    // A vehicle met in several pairs is listed once, with the point from the first pair that had
    // one.
    if (std::any_of(out.begin(), out.end(),
                    [&](const VehicleContact& c) { return c.vehicle == *other; })) {
      continue;
    }
    // Only the first manifold with points is searched, unlike in vehicle_touching_owners. A pair
    // whose manifolds are all empty adds nothing, so a later pair can still report that vehicle.
    for (const auto& manifold : pair.manifolds) {
      if (manifold.empty()) continue;
      const ContactPoint deepest = body_entry_search(std::span(&manifold, 1), kNoPoint);
      out.push_back({*other, deepest.point_on_self});
      break;
    }
  }
  return out;
}

}  // namespace kq::engine
