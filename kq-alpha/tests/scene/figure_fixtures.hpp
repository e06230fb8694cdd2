#pragma once
// A tiny skeleton with the two aim bones and clips at set speeds, built in code for the figure
// tests.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::alpha::scene::testing {

enum Bone : std::uint32_t { kRoot, kPelvis, kSpine, kHand, kLeg, kBoneCount };

inline constexpr std::uint32_t kRootId = 0xA0, kPelvisId = 0xA1, kLegId = 0xA4;
inline constexpr std::uint32_t kIdleId = 0x10, kWalkId = 0x11, kRunId = 0x12, kSprintId = 0x13;

// Root on the ground, pelvis 1 m up, the spine (first aim bone) above it, the hand (second aim
// bone) half a metre ahead of the spine along +z, one leg down to near the ground.
inline std::vector<assets::ModelNode> figure_nodes(bool with_hand = true) {
  using assets::testing::fixture_node;
  std::vector<assets::ModelNode> nodes = {
      fixture_node(kRootId, std::nullopt),
      fixture_node(kPelvisId, 0, {0, 1.0f, 0}),
      fixture_node(kAimBoneA, 1, {0, 0.3f, 0}),
      fixture_node(with_hand ? kAimBoneB : 0xA3, 2, {0, 0, 0.5f}),
      fixture_node(kLegId, 1, {0, -0.9f, 0}),
  };
  return nodes;
}

inline engine::Skeleton figure_skeleton(bool with_hand = true) {
  return engine::build_skeleton(figure_nodes(with_hand));
}

inline engine::BoneTransform at(float x, float y, float z) {
  engine::BoneTransform t;
  t.translation = {x, y, z};
  return t;
}

inline assets::ClipEvent event_at(float time) {
  assets::ClipEvent e;
  e.first = "step";
  e.value = std::bit_cast<std::uint32_t>(time);
  return e;
}

// The root travels (0, 0) -> (0, speed x length) along +z, the pelvis at its rest height.
inline engine::AnimClip moving_clip(const engine::Skeleton& s, std::uint32_t id, float speed,
                                    float length, std::vector<assets::ClipEvent> events = {}) {
  engine::DecodedClip d;
  d.track_names = {kRootId, kPelvisId};
  d.track_count = 2;
  d.frame_count = 2;
  d.duration = length;
  d.transforms = {at(0, 0, 0), at(0, 1, 0), at(0, 0, speed * length), at(0, 1, 0)};
  d.events = std::move(events);
  return *engine::bind_clip(std::move(d), s, id);
}

// Walk 1.4, run 5.0 and sprint 7.0 m/s, and a standing idle of 2 s; the idle comes first.
inline std::vector<engine::AnimClip> gait_set(const engine::Skeleton& s) {
  return {moving_clip(s, kIdleId, 0.0f, 2.0f), moving_clip(s, kWalkId, 1.4f, 1.0f),
          moving_clip(s, kRunId, 5.0f, 1.0f), moving_clip(s, kSprintId, 7.0f, 1.0f)};
}

inline Figure gait_figure(Gait start = engine::kGaitIdle) {
  const engine::Skeleton s = figure_skeleton();
  return make_figure(s, gait_set(s), start);
}

}  // namespace kq::alpha::scene::testing
