/*
 * Decides what of the streamed world is in view and turns terrain entries into draw records. The
 * side planes come from a view-projection matrix, and the sphere test and the scatter predicate
 * measure against them. Draw reach combines an object's own distance, its model bounds and the
 * settings; the batch-member filter and the search for objects at a point both rely on it. Models
 * and terrain entries pass through loaded_value first, so one that is not loaded gives no draw and
 * no match. Nothing is kept between calls.
 */
#include "kq-engine/stream/visibility.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/fatal.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::engine {

namespace {

// Bounds are min x, y, z then max x, y, z, so a box of 3 by 4 by 12 gives 13.
float diagonal(const std::array<float, 6>& b) {
  const float dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The NaN-aware smaller of the two: a product that is not a number gives the cap, and a cap
// that is not a number gives the product.
float reach_min(float product, float cap) {
  // Comparisons with a NaN are false, so std::min would hand back its first argument, the NaN
  // product itself.
  if (std::isnan(product)) return cap;
  if (std::isnan(cap)) return product;
  return std::min(product, cap);
}

}  // namespace

Frustum frustum_side_planes(const render::Mat4& m) {
  // Matrices are column-major with the translation in m[12] to m[14], so row j is gathered from
  // every fourth element starting at j.
  auto row = [&](int j) { return std::array<float, 4>{m[0 * 4 + j], m[1 * 4 + j], m[2 * 4 + j], m[3 * 4 + j]}; };
  const auto r0 = row(0), r1 = row(1), r3 = row(3);
  Frustum f;
  for (int k = 0; k < 4; ++k) {
    std::array<float, 4> p{};
    for (int i = 0; i < 4; ++i) {
      const float a = (k < 2 ? r0 : r1)[i];
      // Inside the view -w <= x <= w and -w <= y <= w, so w + x, w - x, w + y and w - y are the
      // left, right, bottom and top planes, for k from 0 to 3.
      p[i] = (k % 2 == 0) ? r3[i] + a : r3[i] - a;
    }
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The floor avoids a division by zero for a degenerate matrix. NaN needs its own test because
    // std::max would return it. Dividing d along with the normal makes the plane value a true
    // distance, which can be compared with a radius.
    len = std::isnan(len) ? 1e-6f : std::max(len, 1e-6f);
    for (float& v : p) v /= len;
    f.planes[k] = p;
  }
  return f;
}

bool sphere_in_front_of_plane(const Frustum& frustum, const std::array<float, 3>& c, float r) {
  for (const auto& p : frustum.planes) {
    const float s = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
    // A sphere fails only when it lies wholly behind a plane: with r = 2, s = -1.5 passes and s =
    // -3 does not. The negated test also rejects a NaN.
    if (!(s >= -r)) return false;
  }
  return true;
}

bool global_distance_flag(const PlacedObject& object) { return object.model_from_name; }

float draw_reach(std::optional<float> own, bool global, const std::array<float, 6>& bounds,
                 const StreamSettings& settings) {
  // The object's own distance wins outright and is not capped. Under the global flag a bounds
  // diagonal of 5 gives 400, or the cap if that is smaller.
  if (own) return *own;
  if (global) return reach_min(80.0f * diagonal(bounds), settings.object_distance_cap);
  return settings.object_distance;
}

float draw_reach(const PlacedObject& object, const std::array<float, 6>& bounds, const StreamSettings& settings) {
  return draw_reach(object.draw_distance, global_distance_flag(object), bounds, settings);
}

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool in_draw_reach(const PlacedObject& object, const std::array<float, 6>& bounds, const StreamSettings& settings,
                   const std::array<float, 3>& viewer) {
  // The distance is taken to the object's origin, not to the centre of its bounds, and an object
  // exactly at its reach counts as inside.
  return distance3(object.position, viewer) <= draw_reach(object, bounds, settings);
}

std::function<bool(std::uint16_t)> member_drawn_separately(const StreamWorld& world, const RenderModel& drawn,
                                                           std::uint32_t index, const std::array<float, 3>& camera) {
  // The closure holds world and drawn by reference, so it must not outlive either; index and
  // camera are copied.
  return [&world, &drawn, index, camera](std::uint16_t k) {
    if (k >= drawn.ids.size()) return false;
    const auto sep = world.separately_placed.find(drawn.ids[k]);
    if (sep == world.separately_placed.end()) return false;
    const std::uint32_t j = sep->second;
    // The batch object cannot stand in for itself: skipping the range here would leave the member
    // drawn by nobody.
    if (j == index) return false;
    const PlacedObject& object = world.world->placed[j];
    const auto entry = world.models.find(object.model_key);
    if (entry == world.models.end()) return false;
    const RenderModel* model = loaded_value(entry->second);
    // A model with ids is a batch, not a single model, so it does not count as drawing the member.
    if (!model || !model->ids.empty()) return false;
    return in_draw_reach(object, model->bounds, world.settings, camera);
  };
}

std::function<bool(const render::Mat4&)> object_visible_pred(float radius_squared, const std::array<float, 3>& camera,
                                                             const Frustum& frustum) {
  // Everything is captured by value, so the predicate may outlive its arguments.
  return [radius_squared, camera, frustum](const render::Mat4& m) {
    const std::array<float, 3> t = {m[12], m[13], m[14]};
    const float dx = t[0] - camera[0], dy = t[1] - camera[1], dz = t[2] - camera[2];
    if (!(dx * dx + dy * dy + dz * dz <= radius_squared)) return false;
    for (const auto& p : frustum.planes) {
      // Only the instance's origin is tested, so the slack of 4 units keeps an instance whose
      // origin lies just outside the view but whose body may still reach into it.
      if (!(p[0] * t[0] + p[1] * t[1] + p[2] * t[2] + p[3] >= -4.0f)) return false;
    }
    return true;
  };
}

void collect_visible_objects(std::span<const render::Mat4> candidates,
                             const std::function<bool(const render::Mat4&)>& visible, std::vector<render::Mat4>& out) {
  for (const auto& c : candidates) {
    if (visible(c)) out.push_back(c);
  }
}

std::optional<std::array<float, 3>> push_instance_draws(render::DrawList& list, const StreamEntry<TerrainEntry>& entry) {
  const TerrainEntry* e = loaded_value(entry);
  if (!e) return std::nullopt;
  render::Mat4 world = render::identity_matrix();
  world[12] = e->origin[0];
  world[13] = e->origin[1];
  world[14] = e->origin[2];
  for (const DrawRange& r : e->ranges) {
    render::DrawRecord d;
    d.indexed = 1;
    d.first = r.first;
    d.count = r.count;
    d.index_buffer = e->index_buffer;
    d.vertex_buffer = e->vertex_buffer;
    d.world = world;
    d.material = r.material;
    d.topology = render::Topology::Triangles;
    // All ranges of one entry share its origin as their sort position.
    d.sort_position = e->origin;
    d.back_to_front = r.translucent;
    d.pass = kModelPass;
    render::push_draw(list, d);
  }
  return e->origin;
}

std::vector<std::array<float, 3>> push_visible_instances(
    const std::unordered_map<std::uint32_t, StreamEntry<TerrainEntry>>& entries, render::DrawList& list) {
  std::vector<std::array<float, 3>> out;
  // The map is unordered, so neither the draws nor the returned origins come in a fixed order.
  for (const auto& [key, entry] : entries) {
    if (auto origin = push_instance_draws(list, entry)) out.push_back(*origin);
  }
  return out;
}

bool is_object_removed(const StreamWorld& world, std::uint32_t index) { return world.removed.contains(index); }

HitTarget layer_object_step_query(const StreamWorld& world, const HitTarget& target) {
  if (const auto* m = std::get_if<HitTarget::Member>(&target.v)) {
    if (auto it = world.layer_pairs.find({m->object, m->member}); it != world.layer_pairs.end()) {
      return HitTarget{HitTarget::Object{it->second}};
    }
  }
  return target;
}

// Equal masks mean that the wrecked state hides the same nodes as the whole one. Callers then
// leave a wrecked object out instead of showing it as if it were whole.
bool same_masks(const RenderModel& model) { return model.state_masks[0] == model.state_masks[1]; }

Vec3f placed_bounds_centre(const PlacedObject& o, const std::array<float, 6>& b) {
  const Vec3f local = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
  // The rotation acts about the model's origin, so the centre is turned first and moved to the
  // object's position afterwards.
  const Vec3f turned = rotate_point(o.rotation, local);
  return {o.position[0] + turned[0], o.position[1] + turned[1], o.position[2] + turned[2]};
}

render::Mat4 object_matrix(const PlacedObject& object) {
  const auto [x, y, z, w] = object.rotation;
  // The stored quaternion (x, y, z, w) is used without normalising, so it has to be of unit length
  // for a pure rotation. A quarter turn about y, (0, 0.707, 0, 0.707), sends local x to world -z.
  render::Mat4 m = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
                    2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
                    2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
                    object.position[0],      object.position[1],      object.position[2],      1};
  return m;
}

std::vector<ObjectAtPoint> scan_objects_near(const StreamWorld& world, const std::array<float, 3>& a,
                                             const std::array<float, 3>& eye, float t) {
  std::vector<ObjectAtPoint> out;
  if (world.world->placed.empty() || world.models.empty()) return out;
  for (std::uint32_t i = 0; i < world.world->placed.size(); ++i) {
    const PlacedObject& o = world.world->placed[i];
    const auto entry = world.models.find(o.model_key);
    if (entry == world.models.end()) continue;
    const RenderModel* model = loaded_value(entry->second);
    if (!model) continue;
    if (!in_draw_reach(o, model->bounds, world.settings, eye)) continue;
    // A loose object is posed by its bodies, so its placed position no longer tells where it
    // stands.
    if (world.loose.contains(i) || world.removed.contains(i)) continue;
    if (world.wrecked.contains(i) && same_masks(*model)) continue;
    // The point in the object's frame: the conjugate rotation as stored, not normalised.
    const float ux = o.rotation[0], uy = o.rotation[1], uz = o.rotation[2], w = o.rotation[3];
    const float vx = a[0] - o.position[0], vy = a[1] - o.position[1], vz = a[2] - o.position[2];
    const float uu = ux * ux + uy * uy + uz * uz, uv = ux * vx + uy * vy + uz * vz;
    const float cx = uy * vz - uz * vy, cz = ux * vy - uy * vx;
    // This is (w*w - u.u)v + 2(u.v)u - 2w(u x v), the inverse of the turn in object_matrix for a
    // unit quaternion. The y result is not worked out because only the footprint is tested.
    const float lx = (w * w - uu) * vx + 2 * uv * ux - 2 * w * cx;
    const float lz = (w * w - uu) * vz + 2 * uv * uz - 2 * w * cz;
    const auto& b = model->bounds;
    // Height is ignored, so a point far above the object still matches. With x bounds of -1 to 3
    // and t = 0.5, lx may run from -1.5 to 3.5.
    if (b[0] - t <= lx && lx <= b[3] + t && b[2] - t <= lz && lz <= b[5] + t) {
      out.push_back({o.model_key, o.position, {b[3] - b[0], b[4] - b[1], b[5] - b[2]}});
    }
  }
  return out;
}

}  // namespace kq::engine
