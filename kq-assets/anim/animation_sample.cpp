/*
 * Turns a time into two neighbouring frame indices and a weight, then blends the two frames track
 * by track. Rotations are brought to unit length before the slerp, which depends on that because
 * it takes their dot product as the cosine of the angle between them. Nothing is kept between
 * calls.
 */
#include "kq-assets/anim/animation_sample.hpp"

#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

using Quat = std::array<float, 4>;

float dot(const Quat& a, const Quat& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Nearly equal rotations: the arc's sine is too small to divide by.
constexpr float kNlerpThreshold = 0.9999999f;

}  // namespace

Quat quat_normalised_or_identity(const Quat& q) {
  const float sq = dot(q, q);
  const float len = std::sqrt(sq);
  // The negated test also catches a NaN sum, for which `sq <= 0` would be false.
  if (!(sq > 0.0f) || !std::isfinite(len)) return {0, 0, 0, 1};
  return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

Quat quat_slerp(const Quat& a, const Quat& b_in, float w) {
  Quat b = b_in;
  float d = dot(a, b);
  // q and -q are the same rotation, so flipping one input selects the shorter arc and makes d
  // non-negative.
  if (d < 0.0f) {
    b = {-b[0], -b[1], -b[2], -b[3]};
    d = -d;
  }
  Quat out;
  if (d > kNlerpThreshold) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * w;
    const float len = std::sqrt(dot(out, out));
    for (float& x : out) x /= len;
    return out;
  }
  const float theta = std::acos(d);
  const float s1 = std::sin(theta * (1.0f - w));
  const float s2 = std::sin(theta * w);
  const float inv = 1.0f / std::sin(theta);
  for (int i = 0; i < 4; ++i) out[i] = (a[i] * s1 + b[i] * s2) * inv;
  return out;
}

TrackTransform blend_transforms(const TrackTransform& a, const TrackTransform& b, float w) {
  TrackTransform r;
  r.rotation = quat_slerp(quat_normalised_or_identity(a.rotation), quat_normalised_or_identity(b.rotation), w);
  for (int i = 0; i < 3; ++i) {
    r.translation[i] = a.translation[i] * (1.0f - w) + b.translation[i] * w;
    r.scale[i] = a.scale[i] * (1.0f - w) + b.scale[i] * w;
  }
  return r;
}

std::vector<TrackTransform> sample_decoded_clip(const AnimationClip& clip, float time) {
  const uint32_t frames = clip.frame_count;
  const uint64_t tracks = clip.track_count;
  if (frames == 0) return {};
  float c = 0.0f;
  // A non-finite time, a single frame or a duration not above zero leaves c at 0, the first frame.
  if (std::isfinite(time) && frames != 1 && clip.duration > 0.0f) {
    float x = time / clip.duration;
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    c = static_cast<float>(frames - 1) * x;
  }
  uint32_t i0 = sat_cast<uint32_t>(std::floor(c));
  if (i0 > frames - 1) i0 = frames - 1;
  // With 5 frames and x = 0.625, c = 2.5 blends frames 2 and 3 at w = 0.5; at x = 1 both indices
  // are 4 and w is 0.
  const uint32_t i1 = std::min(i0 + 1, frames - 1);
  const float w = c - static_cast<float>(i0);
  const uint64_t end0 = tracks * i0 + tracks;
  const uint64_t end1 = tracks * i1 + tracks;
  if (end0 > clip.transforms.size() || end1 > clip.transforms.size()) return {};
  std::vector<TrackTransform> out;
  out.reserve(tracks);
  for (uint64_t k = 0; k < tracks; ++k) {
    out.push_back(blend_transforms(clip.transforms[tracks * i0 + k],
                                   clip.transforms[tracks * i1 + k], w));
  }
  return out;
}

}  // namespace kq::assets
