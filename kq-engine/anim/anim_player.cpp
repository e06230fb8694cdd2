/*
 * Keeps one body's animation state and turns it into events and a local pose. The play calls put a
 * clip in the current slot and push the previous one into the fading slot, while the overlay calls
 * set a separate clip over masked bones. In each step the events are collected first, because
 * their window starts at the slot times that anim_advance then moves. The pose is read from the
 * resulting times and weight without changing them.
 */
#include "kq-engine/anim/anim_player.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/anim/animation_sample.hpp"

namespace kq::engine {

namespace {

// Clips shorter than this report events by their plain window even when looping.
constexpr float kShortClip = 0.001f;

// With two slots, a clip still fading is dropped: starting C while A fades into B leaves B fading
// into C from weight 0. With nothing to fade from, the new clip gets full weight at once.
void start_slot(AnimPlayer& p, ClipSlot slot) {
  p.fading = p.current;
  p.current = slot;
  p.weight = p.fading ? 0.0f : 1.0f;
}

void events_in_window(const AnimClip& clip, std::uint32_t index, float t, float dt,
                      std::vector<ClipEventRef>& out) {
  const auto& events = clip.decoded.events;
  for (std::uint32_t k = 0; k < events.size(); ++k) {
    const float e = clip_event_time(events[k]);
    // Half-open, so an event on the border of two steps is reported by one of them: with t = 0.5
    // and dt = 0.25 an event at 0.5 counts, one at 0.75 waits for the next step.
    if (t <= e && e < t + dt) out.emplace_back(index, k);
  }
}

}  // namespace

void anim_play_loop(AnimPlayer& p, std::uint32_t clip) {
  // The same loop is left running, so asking for it every step neither rewinds it nor restarts the
  // fade.
  if (p.current && !p.current->once && !p.current->hip_height && p.current->clip == clip) return;
  p.fade_time = kLoopFadeTime;
  start_slot(p, ClipSlot{std::nullopt, clip, 0.0f, false});
}

void anim_play_once(AnimPlayer& p, std::uint32_t clip) {
  if (!(p.current && p.current->once && !p.current->hip_height && p.current->clip == clip)) {
    start_slot(p, ClipSlot{std::nullopt, clip, 0.0f, true});
  }
  p.fade_time = kOnceFadeTime;
}

void anim_play_once_at_height(AnimPlayer& p, std::uint32_t clip, float height) {
  // The height is compared exactly; the same clip at another height starts anew and fades from its
  // former self.
  const bool same = p.current && p.current->once && p.current->hip_height &&
                    *p.current->hip_height == height && p.current->clip == clip;
  if (!same) start_slot(p, ClipSlot{height, clip, 0.0f, true});
  p.fade_time = kOnceFadeTime;
}

void anim_set_overlay(AnimPlayer& p, std::uint32_t clip, BoneMask mask) {
  if (!mask) {
    p.overlay_mask.reset();
    p.overlay_mode = OverlayMode::None;
    return;
  }
  // A one-shot overlay of the same clip does not match here, so it is replaced by a loop from time
  // 0.
  if (p.overlay_mode == OverlayMode::Loop && p.overlay_clip == clip) return;  // the new mask drops
  p.overlay_mask = std::move(mask);
  p.overlay_clip = clip;
  p.overlay_time = 0.0f;
  p.overlay_mode = OverlayMode::Loop;
}

void anim_set_overlay_at(AnimPlayer& p, std::uint32_t clip, BoneMask mask, float start_time) {
  p.overlay_mask = std::move(mask);
  p.overlay_clip = clip;
  p.overlay_time = start_time;
  p.overlay_mode = OverlayMode::Once;
}

void anim_advance(AnimPlayer& p, float dt) {
  if (p.overlay_mode != OverlayMode::None) p.overlay_time += dt;
  if (p.current) p.current->time += dt;
  if (p.fading) p.fading->time += dt;
  const float w = p.weight + dt / p.fade_time;
  // When dt and fade_time are both 0 the division gives NaN, which std::min would pass through and
  // leave the fading slot held; it counts as a finished fade instead.
  p.weight = std::isnan(w) ? 1.0f : std::min(w, 1.0f);
  if (p.weight >= 1.0f) p.fading.reset();
}

void anim_collect_events(const AnimPlayer& p, float dt, std::span<const AnimClip> clips,
                         std::vector<ClipEventRef>& out) {
  // Negated so that a NaN step is turned away with the zero and negative ones.
  if (!(dt > 0.0f)) return;
  if (p.current && p.current->clip < clips.size()) {
    const AnimClip& clip = clips[p.current->clip];
    const float t = p.current->time;
    const float len = clip.length;
    if (len <= kShortClip || p.current->once) {
      events_in_window(clip, p.current->clip, t, dt, out);
    } else {
      const auto& events = clip.decoded.events;
      for (std::uint32_t k = 0; k < events.size(); ++k) {
        float b = std::fmod(clip_event_time(events[k]), len);
        if (b < 0.0f) b += std::fabs(len);
        // The event's next occurrence at or after t: once per pass, also across the wrap.
        const float next = std::ceil((t - b) / len) * len + b;
        // With len 2, b 0.5 and t 1.9, next is ceil(0.7) * 2 + 0.5 = 2.5: a dt of 0.7 reports the
        // event, a dt of 0.5 does not.
        if (t + dt > next) out.emplace_back(p.current->clip, k);
      }
    }
  }
  if (p.overlay_mode == OverlayMode::Once && p.overlay_clip < clips.size()) {
    events_in_window(clips[p.overlay_clip], p.overlay_clip, p.overlay_time, dt, out);
  }
}

void blend_poses(std::vector<BoneTransform>& a, std::span<const BoneTransform> b, float w) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    BoneTransform& x = a[i];
    const BoneTransform& y = b[i];
    x.rotation = quat_normalised_or_identity(assets::quat_slerp(x.rotation, y.rotation, w));
    for (int c = 0; c < 3; ++c) {
      x.translation[c] = x.translation[c] * (1.0f - w) + y.translation[c] * w;
      x.scale[c] = x.scale[c] * (1.0f - w) + y.scale[c] * w;
    }
  }
}

std::vector<BoneTransform> anim_player_pose(const AnimPlayer& p, const Skeleton& skeleton,
                                            std::span<const AnimClip> clips) {
  if (!p.current || p.current->clip >= clips.size()) return skeleton.rest;
  std::vector<BoneTransform> pose;
  sample_slot_pose_into(clips[p.current->clip], skeleton, *p.current, pose);
  if (p.fading && p.fading->clip < clips.size()) {
    std::vector<BoneTransform> from;
    sample_slot_pose_into(clips[p.fading->clip], skeleton, *p.fading, from);
    // The blend runs in the older pose's buffer, since weight 0 must give the fading clip and
    // weight 1 the current one.
    blend_poses(from, pose, p.weight);
    pose = std::move(from);
  }
  if (p.overlay_mode != OverlayMode::None && p.overlay_mask && p.overlay_clip < clips.size()) {
    const AnimClip& clip = clips[p.overlay_clip];
    // A finished one-shot overlay holds its end: time 1.4 in a clip of length 1 samples at 1.
    const float t = p.overlay_mode == OverlayMode::Once ? std::min(p.overlay_time, clip.length)
                                                        : wrap_clip_time(p.overlay_time, clip.length);
    const std::vector<BoneTransform> over = sample_clip_at(clip, skeleton, t);
    const std::vector<std::uint8_t>& mask = *p.overlay_mask;
    const std::size_t n = std::min({pose.size(), over.size(), mask.size()});
    for (std::size_t i = 0; i < n; ++i) {
      // Masked bones are replaced after the cross-fade, so the overlay itself does not fade.
      if (mask[i]) pose[i] = over[i];
    }
  }
  return pose;
}

}  // namespace kq::engine
