#pragma once
// A small humanoid skeleton and decoded clips built in code for the animation tests.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/testing/model_builder.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::engine::testing {

enum Bone : std::uint32_t {
  kRoot, kPelvis, kSpine, kChest, kHead, kArm, kHand, kLegL, kFootL, kLegR, kFootR, kBoneCount
};

inline std::uint32_t bone_hash(std::uint32_t bone) { return 0xB0000000u + bone; }

// Root on the ground, pelvis 1 m up, spine, chest and head above it, one arm off the chest,
// two legs down to the feet.
inline std::vector<assets::ModelNode> humanoid_nodes(float pelvis_height = 1.0f) {
  using assets::testing::fixture_node;
  return {
      fixture_node(bone_hash(kRoot), std::nullopt),
      fixture_node(bone_hash(kPelvis), 0, {0, pelvis_height, 0}),
      fixture_node(bone_hash(kSpine), 1, {0, 0.2f, 0}),
      fixture_node(bone_hash(kChest), 2, {0, 0.3f, 0}),
      fixture_node(bone_hash(kHead), 3, {0, 0.2f, 0}),
      fixture_node(bone_hash(kArm), 3, {0.2f, 0, 0}),
      fixture_node(bone_hash(kHand), 5, {0.5f, 0, 0}),
      fixture_node(bone_hash(kLegL), 1, {0.1f, -0.1f, 0}),
      fixture_node(bone_hash(kFootL), 7, {0, -0.85f, 0}),
      fixture_node(bone_hash(kLegR), 1, {-0.1f, -0.1f, 0}),
      fixture_node(bone_hash(kFootR), 9, {0, -0.85f, 0}),
  };
}

inline Skeleton humanoid(float pelvis_height = 1.0f) {
  return build_skeleton(humanoid_nodes(pelvis_height));
}

inline BoneTransform at(float x, float y, float z) {
  BoneTransform t;
  t.translation = {x, y, z};
  return t;
}

inline QuatXyzw about_y(float angle) {
  return {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
}

// A decoded clip of the given tracks; frames[f][k] is track k at frame f.
inline DecodedClip decoded_clip(std::vector<std::uint32_t> tracks,
                                const std::vector<std::vector<BoneTransform>>& frames,
                                float duration) {
  DecodedClip c;
  c.track_names = std::move(tracks);
  c.track_count = static_cast<std::uint32_t>(c.track_names.size());
  c.frame_count = static_cast<std::uint32_t>(frames.size());
  c.duration = duration;
  for (const auto& f : frames) c.transforms.insert(c.transforms.end(), f.begin(), f.end());
  return c;
}

// An event at a time, stored as the event word's float bits.
inline assets::ClipEvent event_at(float time, const char* name = "step") {
  assets::ClipEvent e;
  e.first = name;
  e.value = std::bit_cast<std::uint32_t>(time);
  return e;
}

// A clip whose root moves from `from` to `to` (x, z) over the duration, pelvis at rest height.
inline AnimClip travelling_clip(const Skeleton& s, float to_x, float to_z, float duration,
                                std::uint32_t id = 1) {
  auto d = decoded_clip({bone_hash(kRoot), bone_hash(kPelvis)},
                        {{at(0, 0, 0), at(0, 1, 0)}, {at(to_x, 0, to_z), at(0, 1, 0)}}, duration);
  return *bind_clip(std::move(d), s, id);
}

}  // namespace kq::engine::testing
