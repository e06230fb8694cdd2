/*
 * Answers questions about placed objects and takes them out of play, using marks the stream world
 * keeps by object index. Removed, wrecked and bodiless objects lose their fixed bodies; a loose
 * one trades them for dynamic pieces made from its model's shared collider parts.
 * placed_object_attachment is the common gate, deciding both what the live search returns and
 * whether a knock takes effect.
 */
#include "kq-engine/stream/object_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-core/fatal.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/stream/world_open.hpp"

namespace kq::engine {

namespace {

// For callers that must have a valid index. Queries where a bad index is an ordinary case test the
// range themselves.
const PlacedObject& placed_or_stop(const StreamWorld& world, std::uint32_t index) {
  if (index >= world.world->placed.size()) kq::fatal_stop("placed-object index within the placed list");
  return world.world->placed[index];
}

// The sixteen floats are copied as they lie, so both matrix types must use the same element order.
Mat4 to_glm(const render::Mat4& m) {
  Mat4 out;
  std::memcpy(&out[0][0], m.data(), sizeof(float) * 16);
  return out;
}

}  // namespace

std::optional<float> placed_object_attachment(const StreamWorld& world, std::uint32_t index) {
  if (world.loose.contains(index) || world.removed.contains(index) || world.wrecked.contains(index)) return std::nullopt;
  if (index >= world.world->placed.size()) return std::nullopt;
  const auto it = world.model_shared.find(world.world->placed[index].model_key);
  if (it == world.model_shared.end()) return std::nullopt;
  return it->second->total_share;
}

std::vector<std::pair<std::uint32_t, float>> objects_in_radius(const StreamWorld& world, const std::array<float, 3>& p,
                                                               float r) {
  std::vector<std::pair<std::uint32_t, float>> out;
  // The walk goes 200 beyond the radius so that a large object centred outside it can still be
  // tested by its sphere.
  const float reach = r + 200.0f;
  for_each_object_in_tiles(world, p[0], p[2], reach, [&](std::uint32_t i) {
    const PlacedObject& o = placed_or_stop(world, i);
    const auto entry = world.models.find(o.model_key);
    if (entry == world.models.end()) return;
    const RenderModel* model = loaded_value(entry->second);
    // Without a loaded model there are no bounds to measure. Wrecked objects still pass here.
    if (!model || world.loose.contains(i) || world.removed.contains(i)) return;
    const auto& b = model->bounds;
    const Vec3f c = placed_bounds_centre(o, b);
    // Half the box diagonal is the sphere's radius: a 6 by 8 by 0 box gives 5, so a centre 12 away
    // is at distance 7 and one 3 away at 0.
    const float half = std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) +
                                 (b[5] - b[2]) * (b[5] - b[2])) / 2;
    const float d = std::max(0.0f, distance3(c, p) - half);
    if (d <= r) out.emplace_back(i, d);
  });
  return out;
}

std::vector<std::pair<std::uint32_t, float>> live_objects_in_radius(const StreamWorld& world,
                                                                    const std::array<float, 3>& point, float radius) {
  auto out = objects_in_radius(world, point, radius);
  // Besides wrecked objects, this drops those whose model has no shared collider parts.
  std::erase_if(out, [&](const auto& e) { return !placed_object_attachment(world, e.first); });
  return out;
}

std::optional<HitTarget> object_body_handle(const StreamWorld& world, std::uint32_t index) {
  const auto it = world.extra_bodies.find(index);
  if (it == world.extra_bodies.end()) return std::nullopt;
  return HitTarget{HitTarget::Member{it->second.first, it->second.second}};
}

// An object can have a body of its own and another as a member of some other object's model; both
// must go or the spot stays solid. The extra_bodies link is kept.
void drop_object_physics(StreamWorld& world, std::uint32_t index) {
  remove_object_body(world.physics, collider_owner_of(HitTarget{HitTarget::Object{index}}));
  if (const auto it = world.extra_bodies.find(index); it != world.extra_bodies.end()) {
    remove_object_body(world.physics,
                       collider_owner_of(HitTarget{HitTarget::Member{it->second.first, it->second.second}}));
  }
}

void remove_object(StreamWorld& world, std::uint32_t index) {
  // Keeps place_model_bodies from adding the member body again when the owning model loads later.
  world.bodiless.insert(index);
  drop_object_physics(world, index);
}

void restore_object(StreamWorld& world, std::uint32_t index) {
  if (world.wrecked.insert(index).second) drop_object_physics(world, index);
}

void mark_removed(StreamWorld& world, std::uint32_t index) {
  if (world.removed.insert(index).second) drop_object_physics(world, index);
}

const RenderModel* placed_object_stream_record(const StreamWorld& world, std::uint32_t index) {
  if (index >= world.world->placed.size()) return nullptr;
  const auto entry = world.models.find(world.world->placed[index].model_key);
  if (entry == world.models.end()) return nullptr;
  return loaded_value(entry->second);
}

// A loose object gives 0 both when its parts have no switched groups and when its model has no
// shared parts.
std::uint8_t object_collision_state(const StreamWorld& world, std::uint32_t index) {
  if (index >= world.world->placed.size() || !world.loose.contains(index)) return 2;
  const auto it = world.model_shared.find(world.world->placed[index].model_key);
  if (it == world.model_shared.end()) return 0;
  return it->second->has_switched_groups ? 1 : 0;
}

bool knock_object_loose(StreamWorld& world, std::uint32_t index, const std::array<float, 3>& v,
                        const std::array<float, 3>& w) {
  if (!placed_object_attachment(world, index)) {
    // Called for its range check alone: a bad index stops the run instead of passing for an
    // ordinary refusal.
    placed_or_stop(world, index);
    return false;
  }
  const PlacedObject& o = placed_or_stop(world, index);
  const auto shared = world.model_shared.find(o.model_key);
  if (shared == world.model_shared.end()) return false;
  const std::shared_ptr<const ColliderPartSet> set = shared->second;
  const render::Mat4 matrix = object_matrix(o);
  // The fixed bodies go first, as the pieces start in the same place and would overlap them.
  drop_object_physics(world, index);
  const std::vector<render::Mat4> parts = part_world_matrices(*set, matrix);
  std::vector<std::uint32_t> bodies;
  for (std::size_t k = 0; k < std::min(set->parts.size(), parts.size()); ++k) {
    const ColliderPart& part = set->parts[k];
    PieceShape piece;
    // Node 0 alone would be ambiguous, so kind tells whether the part has a node.
    piece.kind = part.node ? 1 : 0;
    piece.node = part.node.value_or(0);
    piece.shape = part.shape;
    piece.mass = part.share;
    bodies.push_back(spawn_dynamic_body(world.physics, piece, to_glm(parts[k]), Vec3(v[0], v[1], v[2]),
                                        Vec3(w[0], w[1], w[2]), kShardGroups));  // loose pieces fly as shards do
  }
  world.loose[index] = std::move(bodies);
  return true;
}

}  // namespace kq::engine
