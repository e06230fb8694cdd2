/*
 * Fits four shadow cascades to the camera's view for one directional light, and tests spheres
 * against them. Each cascade covers a depth slice of the view frustum: its corners are
 * unprojected, enclosed in a sphere, and boxed in light space. All four share one rotation-only
 * light view, so their boxes are in the same coordinates and sphere_in_cascade can test against
 * them directly.
 */
#include "kq-render/shadow.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/fatal.hpp"

namespace kq::render {

namespace {
// Slice ends as fractions of the shadow distance: a distance of 200 gives 10, 30, 80 and 200,
// unless the minimum slice length pushes one further.
constexpr std::array<float, 4> kSplitFractions{0.05f, 0.15f, 0.4f, 1.0f};
constexpr float kRadiusMargin = 1.05f;
constexpr float kRadiusQuantum = 16.0f;
// Extends each box towards the light, so that casters in front of the slice still land in its map.
constexpr float kDepthReach = 400.0f;
constexpr float kLowestSun = -0.02f;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The clip-space depth of view depth t through the projection p.
float clip_depth(const Mat4& p, float t) {
  return (-t * at(p, 2, 2) + at(p, 3, 2)) / (-t * at(p, 2, 3) + at(p, 3, 3));
}
}  // namespace

std::uint32_t shadow_map_side(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t wanted = 2 * static_cast<std::uint64_t>(std::max(width, height));
  // Doubles from 256 until it reaches twice the longer side: 600x400 wants 1200 and gets 2048,
  // unless kLargestShadowSide stops it sooner.
  std::uint32_t side = 256;
  while (side < kLargestShadowSide && side < wanted) side *= 2;
  return side;
}

Mat4 light_view_matrix(const Vec3& d) {
  // A nearly vertical light is almost parallel to the y axis, where the cross product would shrink
  // towards zero, so z takes over as up.
  Vec3 up = std::fabs(d[1]) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  Vec3 s = normalize(cross(d, up)).value_or(Vec3{1, 0, 0});
  Vec3 u = cross(s, d);
  Mat4 m = identity_matrix();
  for (int c = 0; c < 3; ++c) {
    m[c * 4 + 0] = s[c];
    m[c * 4 + 1] = u[c];
    m[c * 4 + 2] = -d[c];
  }
  return m;
}

std::optional<ShadowCascades> shadow_cascades(const FrameDescription& frame,
                                              const Vec3& sun_direction, float distance,
                                              std::uint32_t side) {
  auto dn = normalize(sun_direction);
  // Written as a negated comparison so that a NaN distance is refused too. The light must also
  // point downwards by at least the kLowestSun slope.
  if (!dn || !(distance > 0.0f) || (*dn)[1] > kLowestSun) return std::nullopt;
  const Vec3 d = *dn;
  ShadowCascades out;
  out.light_view = light_view_matrix(d);
  const Vec3 s{at(out.light_view, 0, 0), at(out.light_view, 1, 0), at(out.light_view, 2, 0)};
  const Vec3 u{at(out.light_view, 0, 1), at(out.light_view, 1, 1), at(out.light_view, 2, 1)};
  // A camera whose projection times view has no inverse gives no slices to fit.
  auto inv = inverse(mul(frame.projection, frame.view));
  if (!inv) return std::nullopt;

  float start = frame.near;
  for (std::size_t i = 0; i < 4; ++i) {
    // Keeps every slice at least 1 unit deep: with near 0.1 and distance 10, the first two ends
    // are 1.1 and 2.1 instead of 0.5 and 1.5.
    float end = std::fmax(kSplitFractions[i] * distance, start + 1.0f);
    std::array<Vec3, 8> corners;
    std::size_t n = 0;
    for (float t : {start, end}) {
      float z = clip_depth(frame.projection, t);
      for (float y : {-1.0f, 1.0f})
        for (float x : {-1.0f, 1.0f}) {
          Vec4 w = mul(*inv, Vec4{x, y, z, 1.0f});
          corners[n++] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
        }
    }
    Vec3 c{0, 0, 0};
    for (const Vec3& p : corners)
      for (int k = 0; k < 3; ++k) c[k] += p[k];
    for (int k = 0; k < 3; ++k) c[k] /= 8.0f;
    float radius = 0.0f;
    for (const Vec3& p : corners) radius = std::fmax(radius, length(sub(p, c)));
    // A sphere's size does not change as the camera turns, and rounding up to sixteenths hides
    // small float differences, so the texel size stays steady. A radius of 9 becomes 9.45, then
    // 9.5.
    float r = std::ceil(radius * kRadiusMargin * kRadiusQuantum) / kRadiusQuantum;
    float texel = 2.0f * r / static_cast<float>(side);
    // Moves the centre in whole texels only, which keeps shadow edges from shimmering as the
    // camera moves.
    float cx = std::floor(dot(s, c) / texel) * texel;
    float cy = std::floor(dot(u, c) / texel) * texel;
    float cz = -dot(d, c);
    CascadeBox box{cx - r, cx + r, cy - r, cy + r, -cz - r - kDepthReach, r - cz};
    Mat4 ortho{};
    ortho[0] = 2.0f / (box.x_max - box.x_min);
    ortho[12] = -(box.x_min + box.x_max) / (box.x_max - box.x_min);
    ortho[5] = 2.0f / (box.y_max - box.y_min);
    ortho[13] = -(box.y_min + box.y_max) / (box.y_max - box.y_min);
    // Light space looks down negative z; these two terms map z = -near to depth 0 and z = -far to
    // depth 1.
    ortho[10] = 1.0f / (box.near - box.far);
    ortho[14] = box.near / (box.near - box.far);
    ortho[15] = 1.0f;
    out.cascades[i] = mul(ortho, out.light_view);
    out.splits[i] = end;
    out.texels[i] = texel;
    out.boxes[i] = box;
    start = end;
  }
  return out;
}

bool sphere_in_cascade(const ShadowCascades& c, int index, const Vec3& center, float radius) {
  if (index < 0 || index > 3) fatal_stop("shadow cascade index out of range");
  const CascadeBox& box = c.boxes[static_cast<std::size_t>(index)];
  Vec4 p = mul(c.light_view, Vec4{center[0], center[1], center[2], 1.0f});
  // Each axis is tested separately, so a sphere just outside a corner may still pass, but one that
  // touches the box is not rejected.
  return box.x_min <= p[0] + radius && box.x_max >= p[0] - radius && box.y_min <= p[1] + radius &&
         box.y_max >= p[1] - radius && box.near <= radius - p[2] && box.far >= -p[2] - radius;
}

}  // namespace kq::render
