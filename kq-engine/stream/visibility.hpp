#pragma once
// The small tests and queries over the streamed world that the world draw and the game's other
// steps share: the draw reach of a placed object, the batch-member filter, scatter instance
// visibility, the view's four side planes, a terrain entry's draw records, and the lookups of
// removed objects, member hits and the objects standing at a point.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-render/buffer.hpp"

namespace kq::engine {

// Four planes (n.x, n.y, n.z, d), in the order left, right, bottom, top; inside: n.p + d >= 0.
struct Frustum {
  std::array<std::array<float, 4>, 4> planes{};
};

Frustum frustum_side_planes(const render::Mat4& view_projection);
bool sphere_in_front_of_plane(const Frustum& frustum, const std::array<float, 3>& centre, float radius);

// The global-distance flag of a placed object: the record's byte that is set when its model
// came from its name (trees and objects placed by name), clear for a "ModelName" model.
bool global_distance_flag(const PlacedObject& object);
// The distance up to which an object is drawn (its own, the bounds-scaled one under the
// global-distance flag, else the settings' object distance).
float draw_reach(const PlacedObject& object, const std::array<float, 6>& bounds, const StreamSettings& settings);
float draw_reach(std::optional<float> own, bool global, const std::array<float, 6>& bounds,
                 const StreamSettings& settings);
bool in_draw_reach(const PlacedObject& object, const std::array<float, 6>& bounds, const StreamSettings& settings,
                   const std::array<float, 3>& viewer);
float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b);

// True skips a range of the drawn batch model: its member stands in the world as object j,
// whose own single model is loaded and within its reach, so j draws it.
std::function<bool(std::uint16_t)> member_drawn_separately(const StreamWorld& world, const RenderModel& drawn,
                                                           std::uint32_t index, const std::array<float, 3>& camera);
std::function<bool(const render::Mat4&)> object_visible_pred(float radius_squared, const std::array<float, 3>& camera,
                                                             const Frustum& frustum);

// Pushes the entry's ranges; none for a pending or failed entry, else its origin.
std::optional<std::array<float, 3>> push_instance_draws(render::DrawList& list, const StreamEntry<TerrainEntry>& entry);

bool is_object_removed(const StreamWorld& world, std::uint32_t index);
// A member hit that stands for a placed object becomes that object; anything else is kept.
HitTarget layer_object_step_query(const StreamWorld& world, const HitTarget& target);

struct ObjectAtPoint {
  std::uint32_t model = 0;
  std::array<float, 3> position{};
  std::array<float, 3> size{};
  friend bool operator==(const ObjectAtPoint&, const ObjectAtPoint&) = default;
};
std::vector<ObjectAtPoint> scan_objects_near(const StreamWorld& world, const std::array<float, 3>& point,
                                             const std::array<float, 3>& eye, float tolerance);

// The instance matrices that the view test accepts, appended in order.
void collect_visible_objects(std::span<const render::Mat4> candidates,
                             const std::function<bool(const render::Mat4&)>& visible, std::vector<render::Mat4>& out);
// `push_instance_draws` over every entry of the map; the origins of the entries drawn.
std::vector<std::array<float, 3>> push_visible_instances(
    const std::unordered_map<std::uint32_t, StreamEntry<TerrainEntry>>& entries, render::DrawList& list);

// The world matrix of a placed object: its rotation and position.
render::Mat4 object_matrix(const PlacedObject& object);
// The centre of a model's bounds (min x, y, z, max x, y, z) as the placed object puts it.
Vec3f placed_bounds_centre(const PlacedObject& object, const std::array<float, 6>& bounds);
// Whether two state masks hold the same bytes.
bool same_masks(const RenderModel& model);

}  // namespace kq::engine
