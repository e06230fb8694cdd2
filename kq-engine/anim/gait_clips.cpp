#include "kq-engine/anim/gait_clips.hpp"

#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

constexpr float kFastClip = 4.0f;
constexpr float kAheadHips = 0.85f;
constexpr float kAheadDot = 0.95f;
constexpr float kIdleMinLength = 1.0f;
constexpr float kIdleMaxTravel = 0.001f;
constexpr float kIdleLowHips = 0.85f, kIdleHighHips = 1.3f;
constexpr float kIdleMaxTwist = 0.35f;

std::optional<std::uint32_t> first_moving_ahead(std::span<const AnimClip> clips, const ClipVec2& fwd,
                                                float lo, float hi) {
  for (std::uint32_t i = 0; i < clips.size(); ++i) {
    const AnimClip& c = clips[i];
    const float d = c.direction[0] * fwd[0] + c.direction[1] * fwd[1];
    if (c.hip_height > kAheadHips && d > kAheadDot && c.speed >= lo && c.speed < hi) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::reference_wrapper<const ClipVec2>> fast_clip_directions(std::span<const AnimClip> clips) {
  std::vector<std::reference_wrapper<const ClipVec2>> out;
  for (const AnimClip& c : clips) {
    if (c.speed > kFastClip) out.emplace_back(c.direction);
  }
  return out;
}

bool stands_for_idle(const AnimClip& c) {
  return c.length >= kIdleMinLength && c.length * c.speed < kIdleMaxTravel &&
         c.hip_height > kIdleLowHips && c.hip_height < kIdleHighHips && c.hip_twist < kIdleMaxTwist;
}

std::pair<std::uint32_t, float> closest_idle_clip(std::span<const AnimClip> remaining,
                                                  std::uint32_t first, const AnimClip& walk,
                                                  std::uint32_t best_index, float best_distance) {
  for (std::uint32_t k = 0; k < remaining.size(); ++k) {
    if (!stands_for_idle(remaining[k])) continue;
    const float d = pose_distance(remaining[k], walk);
    if (total_cmp(d, best_distance) < 0) {
      best_index = first + k;
      best_distance = d;
    }
  }
  return {best_index, best_distance};
}

std::optional<GaitClips> classify_gait_clips(std::span<const AnimClip> clips) {
  float sx = 0.0f, sz = 0.0f;
  for (const ClipVec2& d : fast_clip_directions(clips)) {
    sx += d[0];
    sz += d[1];
  }
  const float inv = 1.0f / std::sqrt(sx * sx + sz * sz);
  if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
  const ClipVec2 forward{sx * inv, sz * inv};

  const auto walk = first_moving_ahead(clips, forward, 0.9f, 1.9f);
  const auto run = first_moving_ahead(clips, forward, 4.5f, 5.6f);
  const auto sprint = first_moving_ahead(clips, forward, 5.6f, 7.5f);
  if (!walk || !run || !sprint) return std::nullopt;

  std::optional<std::uint32_t> idle;
  for (std::uint32_t i = 0; i < clips.size(); ++i) {
    if (!stands_for_idle(clips[i])) continue;
    idle = closest_idle_clip(clips.subspan(i + 1), i + 1, clips[*walk], i,
                             pose_distance(clips[i], clips[*walk]))
               .first;
    break;
  }
  if (!idle) return std::nullopt;

  GaitClips g;
  g.clips = {{kGaitIdle, *idle}, {kGaitWalk, *walk}, {kGaitRun, *run}, {kGaitSprint, *sprint}};
  g.forward = forward;
  return g;
}

}  // namespace kq::engine
