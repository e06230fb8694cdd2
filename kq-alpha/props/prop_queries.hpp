#pragma once
// Read-only questions about one placed prop: where it and its box are, whether it still
// stands, how much of it is left, whether a point lies inside it, where its fires burn, and
// which props a blast or a hit reaches.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::props {

struct PropInstance {
  PropPlacement placement;
  bool built = false;
};

struct PropBox {
  Mat4 matrix = render::identity_matrix();
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};

std::optional<PropInstance> find_prop_instance(const PropsState& props, std::uint32_t id);
std::optional<Vec3> prop_centre(const PropsState& props, std::uint32_t id);
std::optional<PropBox> prop_oriented_box(const PropsState& props, std::uint32_t id);
std::pair<Vec3, Vec3> oriented_box_bounds(const Mat4& matrix, const Vec3& min, const Vec3& max);
// The total mass of the prop's collision shape while it stands as a solid body.
std::optional<float> live_prop_body(const PropsState& props, const engine::PhysicsWorld& physics,
                                    std::uint32_t id);
std::uint32_t prop_parts_left(const PropsState& props, std::uint32_t id, std::uint32_t total);
// 1 inside, 0 outside, 2 when the prop or its built template is missing.
std::uint8_t point_in_prop_box(const PropsState& props, std::uint32_t id, const Vec3& point,
                               float margin);
std::vector<Vec3> prop_world_points(const PropsState& props, std::uint32_t id);

// The distance from `centre` to the prop's box centre less half the box diagonal.
float prop_box_distance(const PropPlacement& placement, const BuiltTemplate& built,
                        const Vec3& centre);
// The ids of the props a blast at `centre` may hit, in ascending id.
std::vector<std::uint32_t> props_in_blast(const PropsState& props, const Vec3& centre,
                                          float outer_radius, float radius);
bool prop_hit_allowed(const PropsState& props, std::uint32_t id);
std::optional<std::pair<std::uint32_t, float>> prop_within_reach(
    const std::unordered_map<std::uint32_t, PropTemplate>& templates, const Vec3& centre,
    float radius, std::uint32_t id, const PropPlacement& placement);

}  // namespace kq::alpha::props
