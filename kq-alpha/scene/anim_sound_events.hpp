#pragma once
// The body sounds the step's animations fired: the hero's always, each person's within a radius
// of the listener, each event 1 m above the body, in firing order.
#include <array>
#include <string>
#include <vector>

#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::scene {

inline constexpr float kAnimSoundRadius = 35.0f;
inline constexpr float kAnimSoundHeight = 1.0f;

struct AnimSoundEvent {
  std::string sound;  // the event's first text: the foley sound it names
  std::string name;   // its second text, as the clip carries it
  std::array<float, 3> position{};
  bool hero = false;
  friend bool operator==(const AnimSoundEvent&, const AnimSoundEvent&) = default;
};

// Every figure's fired events are taken (and emptied), in range or not.
std::vector<AnimSoundEvent> collect_anim_sound_events(SceneState& scene, const std::array<float, 3>& listener,
                                                      float radius);

}  // namespace kq::alpha::scene
