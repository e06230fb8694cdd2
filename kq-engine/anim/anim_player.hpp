#pragma once
// The per-body animation player: one clip of the body's animation set at a time, a cross-fade
// from the previous clip, an optional overlay clip over a subset of the bones, the clip events
// inside each step, and the body's local pose. It stores clip indices only; the caller passes
// the set's clip list and the skeleton to each call that needs them.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-engine/anim/anim_clip.hpp"

namespace kq::engine {

inline constexpr float kLoopFadeTime = 0.25f;
inline constexpr float kOnceFadeTime = 0.1f;

enum class OverlayMode : std::uint8_t { Loop = 0, Once = 1, None = 2 };

struct AnimPlayer {
  std::optional<ClipSlot> current;
  std::optional<ClipSlot> fading;
  BoneMask overlay_mask;  // held only while an overlay is set
  std::uint32_t overlay_clip = 0;
  float overlay_time = 0;
  OverlayMode overlay_mode = OverlayMode::None;
  float weight = 1.0f;  // 0: all fading slot, 1: all current slot
  float fade_time = kLoopFadeTime;
};

// (clip index, event index within the clip's events).
using ClipEventRef = std::pair<std::uint32_t, std::uint32_t>;

void anim_play_loop(AnimPlayer& player, std::uint32_t clip);
void anim_play_once(AnimPlayer& player, std::uint32_t clip);
void anim_play_once_at_height(AnimPlayer& player, std::uint32_t clip, float height);
// With a mask: a looping overlay of the same clip is kept; without one the overlay is cleared.
void anim_set_overlay(AnimPlayer& player, std::uint32_t clip, BoneMask mask);
void anim_set_overlay_at(AnimPlayer& player, std::uint32_t clip, BoneMask mask, float start_time);
void anim_advance(AnimPlayer& player, float dt);
// The events inside the next dt; call before advancing.
void anim_collect_events(const AnimPlayer& player, float dt, std::span<const AnimClip> clips,
                         std::vector<ClipEventRef>& out);
// The rest pose when nothing plays or the current clip index is out of range.
std::vector<BoneTransform> anim_player_pose(const AnimPlayer& player, const Skeleton& skeleton,
                                            std::span<const AnimClip> clips);

// In place in a over the common length: rotations slerped along the shorter arc and
// renormalised, translations and scales linear.
void blend_poses(std::vector<BoneTransform>& a, std::span<const BoneTransform> b, float w);

}  // namespace kq::engine
