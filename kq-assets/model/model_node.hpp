#pragma once
// A model's node records and the small matrix types they carry. Matrices are stored row by
// row with the translation in the fourth row; points are row vectors (p' = p x M).
#include <array>
#include <cstdint>
#include <optional>

#include "kq-core/text.hpp"

namespace kq::assets {

using Vec3 = std::array<float, 3>;
using Mat4 = std::array<std::array<float, 4>, 4>;

inline constexpr Mat4 kIdentity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct ModelNode {
  std::optional<std::uint16_t> first_link;
  std::optional<std::uint16_t> parent;
  std::optional<std::uint16_t> second_link;
  std::uint32_t name_hash = 0;
  std::uint32_t value12 = 0;  // carried
  Mat4 local = kIdentity4;
  Mat4 second = kIdentity4;  // carried
  Vec3 box_min{};
  std::uint32_t box_min_w = 0;  // carried, as its bits
  Vec3 box_max{};
  std::uint32_t box_max_w = 0;  // carried, as its bits
  std::uint16_t value4 = 0;     // carried

  friend bool operator==(const ModelNode&, const ModelNode&) = default;
};
void debug_fmt(DebugFormatter& f, const ModelNode& n);

// A x B in f32, each element summed over k in order (row r of A times B).
Mat4 mat4_mul(const Mat4& a, const Mat4& b);
// The point p (w = 1) times M: the fourth row adds the translation.
Vec3 transform_point(const Vec3& p, const Mat4& m);

}  // namespace kq::assets
