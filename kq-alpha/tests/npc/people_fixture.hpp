#pragma once
// Small people built in code: a body whose groups carry the given handles and events, and a
// state with one template of it.
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::npc::testing {

struct GroupSpec {
  std::uint32_t handle = 0;
  std::vector<std::pair<std::string, float>> events = {};  // name, time
  float turn = 0;  // the pose's one bone turned by this (radians) about y
  float length = 1.0f;
  float speed = 0.0f;
};

inline engine::AnimClip group(const GroupSpec& g) {
  engine::AnimClip c;
  c.clip_id = g.handle;
  c.length = g.length;
  c.speed = g.speed;
  c.first_rotations = {{0.0f, std::sin(g.turn / 2), 0.0f, std::cos(g.turn / 2)}};
  for (const auto& [name, time] : g.events) {
    c.decoded.events.push_back({name, "", std::bit_cast<std::uint32_t>(time)});
  }
  return c;
}

inline PersonBody body_with(const std::vector<GroupSpec>& groups,
                            std::vector<std::uint32_t> bones = {}) {
  PersonBody b;
  std::vector<engine::AnimClip> clips;
  for (const auto& g : groups) clips.push_back(group(g));
  b.figure.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(clips));
  auto skeleton = std::make_shared<engine::Skeleton>();
  skeleton->bone_ids = std::move(bones);
  skeleton->parents.assign(skeleton->bone_ids.size(), std::nullopt);
  b.figure.skeleton = std::move(skeleton);
  return b;
}

inline PersonTemplate kind(std::string name, bool story = false, PersonBody body = {}) {
  PersonTemplate t;
  t.name = std::move(name);
  t.story = story;
  t.body = std::move(body);
  return t;
}

}  // namespace kq::alpha::npc::testing
