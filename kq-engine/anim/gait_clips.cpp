/*
 * Chooses the gait clips by measured motion and pose. The fast clips first vote for a forward
 * direction, and the three moving gaits are then the clips heading that way within their speed
 * bands. The idle comes last because its pose is compared with the chosen walk's. The public
 * classifiers run this one search with different filters and twist limits.
 */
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

// Travel is length times speed, so a longer clip must be slower: at speed 0.0004 a clip of length
// 2 travels 0.0008 and passes, one of length 3 travels 0.0012 and fails. A NaN in any of these
// fields rules the clip out.
bool idle_within(const AnimClip& c, float turn_limit) {
  return c.length >= kIdleMinLength && c.length * c.speed < kIdleMaxTravel &&
         c.hip_height > kIdleLowHips && c.hip_height < kIdleHighHips && c.hip_twist < turn_limit;
}

// The gait choice over the admitted clips only; indices stay those of the whole list.
template <class Admit>
std::optional<GaitClips> classify_among(std::span<const AnimClip> clips, float turn_limit,
                                        const Admit& admit) {
  float sx = 0.0f, sz = 0.0f;
  for (const AnimClip& c : clips) {
    if (admit(c) && c.speed > kFastClip) {
      sx += c.direction[0];
      sz += c.direction[1];
    }
  }
  const float inv = 1.0f / std::sqrt(sx * sx + sz * sz);
  // Without fast clips, or when their directions cancel out, the sum is zero and its inverse
  // infinite, so there is no forward direction to judge by.
  if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
  const ClipVec2 forward{sx * inv, sz * inv};

  // The first match in list order wins, not the straightest or fastest, so reordering the clips
  // can change the result. The lower bound is included and the upper is not: a clip at exactly 5.6
  // is a sprint, while one at 3 fits no band.
  const auto ahead = [&](float lo, float hi) -> std::optional<std::uint32_t> {
    for (std::uint32_t i = 0; i < clips.size(); ++i) {
      const AnimClip& c = clips[i];
      if (!admit(c)) continue;
      const float d = c.direction[0] * forward[0] + c.direction[1] * forward[1];
      if (c.hip_height > kAheadHips && d > kAheadDot && c.speed >= lo && c.speed < hi) return i;
    }
    return std::nullopt;
  };
  const auto walk = ahead(0.9f, 1.9f);
  const auto run = ahead(4.5f, 5.6f);
  const auto sprint = ahead(5.6f, 7.5f);
  if (!walk || !run || !sprint) return std::nullopt;

  std::optional<std::uint32_t> idle;
  float best = 0.0f;
  for (std::uint32_t i = 0; i < clips.size(); ++i) {
    if (!admit(clips[i]) || !idle_within(clips[i], turn_limit)) continue;
    const float d = pose_distance(clips[i], clips[*walk]);
    // The first candidate is taken whatever its distance, so the starting 0 in `best` is never
    // compared; on a tie the earlier clip stays.
    if (!idle || total_cmp(d, best) < 0) {
      idle = i;
      best = d;
    }
  }
  if (!idle) return std::nullopt;

  GaitClips g;
  g.clips = {{kGaitIdle, *idle}, {kGaitWalk, *walk}, {kGaitRun, *run}, {kGaitSprint, *sprint}};
  g.forward = forward;
  return g;
}

}  // namespace

// The references point into the caller's clips, so the result must not outlive them.
std::vector<std::reference_wrapper<const ClipVec2>> fast_clip_directions(std::span<const AnimClip> clips) {
  std::vector<std::reference_wrapper<const ClipVec2>> out;
  for (const AnimClip& c : clips) {
    if (c.speed > kFastClip) out.emplace_back(c.direction);
  }
  return out;
}

bool stands_for_idle(const AnimClip& c) { return idle_within(c, kIdleMaxTwist); }

std::pair<std::uint32_t, float> closest_idle_clip(std::span<const AnimClip> remaining,
                                                  std::uint32_t first, const AnimClip& walk,
                                                  std::uint32_t best_index, float best_distance) {
  for (std::uint32_t k = 0; k < remaining.size(); ++k) {
    if (!stands_for_idle(remaining[k])) continue;
    const float d = pose_distance(remaining[k], walk);
    if (total_cmp(d, best_distance) < 0) {
      // Position 2 with `first` 3 is clip 5 of the whole list. The best pair is passed in and
      // handed back, so a search can go on from an earlier candidate; with no closer clip it
      // returns unchanged.
      best_index = first + k;
      best_distance = d;
    }
  }
  return {best_index, best_distance};
}

std::optional<GaitClips> classify_gait_clips(std::span<const AnimClip> clips) {
  return classify_clip_gaits(clips, kIdleMaxTwist);
}

std::optional<GaitClips> classify_clip_gaits(std::span<const AnimClip> clips, float turn_limit) {
  return classify_among(clips, turn_limit, [](const AnimClip&) { return true; });
}

std::optional<GaitClips> classify_figure_gaits(std::span<const AnimClip> clips,
                                               const std::set<std::uint32_t>& allowed,
                                               float turn_limit) {
  return classify_among(clips, turn_limit,
                        [&](const AnimClip& c) { return allowed.contains(c.clip_id); });
}

void collect_excluded_clip_names(std::span<const AnimClip> clips, const std::set<std::uint32_t>& keep_out,
                                 std::set<std::uint32_t>& target) {
  for (const AnimClip& clip : clips) {
    // Ids already in `target` stay, so calls over several lists add up.
    if (!keep_out.contains(clip.clip_id)) target.insert(clip.clip_id);
  }
}

}  // namespace kq::engine
