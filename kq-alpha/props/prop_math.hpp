#pragma once
// The few pieces of arithmetic every prop operation shares: a prop's world transform from its
// rotation and position, points carried by it, and the forms the physics world takes.
#include <cmath>
#include <cstdint>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::props {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
inline float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float length3(const Vec3& a) { return std::sqrt(dot3(a, a)); }
inline Vec3 midpoint(const Vec3& a, const Vec3& b) {
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}
inline Vec3 rotate(const Quat& q, const Vec3& v) { return engine::rotate_point(q, v); }

// The rotation matrix of the quaternion in the upper 3x3, the position as translation.
Mat4 prop_transform(const Quat& q, const Vec3& position);
inline Mat4 prop_transform(const PropPlacement& p) {
  return prop_transform(p.rotation, p.position);
}
Vec3 transform_point(const Mat4& m, const Vec3& p);
inline Vec3 translation_of(const Mat4& m) { return {m[12], m[13], m[14]}; }

inline engine::Vec3 to_glm(const Vec3& v) { return engine::Vec3(v[0], v[1], v[2]); }
inline Vec3 from_glm(const engine::Vec3& v) { return {v.x, v.y, v.z}; }
inline engine::Quat to_glm(const Quat& q) { return engine::Quat(q[3], q[0], q[1], q[2]); }
Mat4 from_glm(const engine::Mat4& m);
engine::Mat4 to_glm(const Mat4& m);

inline engine::ColliderOwner prop_owner(std::uint32_t id) {
  return engine::ColliderOwner{kPropOwnerKind, id, 0};
}

// A part of a part set as the physics world spawns it.
engine::PieceShape piece_shape_of(const engine::ColliderPart& part);

// 1/x is a finite normal number.
inline bool usable_length(float x) { return std::isnormal(1.0f / x); }

}  // namespace kq::alpha::props
