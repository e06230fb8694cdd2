// The step's animation sound events: the hero's always, a person's only within the radius
// (35 m counts, 35.01 m does not), only events whose name begins with "sound" in any case.
#include "kq-alpha/scene/anim_sound_events.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

assets::ClipEvent named(std::string sound, std::string name) {
  assets::ClipEvent e;
  e.first = std::move(sound);
  e.second = std::move(name);
  return e;
}

// A figure whose one clip carries three events, all three fired this step.
Figure firing_figure() {
  const engine::Skeleton s = testing::figure_skeleton();
  std::vector<engine::AnimClip> clips{testing::moving_clip(
      s, testing::kIdleId, 0, 1, {named("step", "Sound_Step"), named("foot", "soundfoot"), named("x", "footsound")})};
  Figure f = make_figure(s, std::move(clips), engine::kGaitIdle);
  f.events = {{0, 0}, {0, 1}, {0, 2}, {5, 0}};  // the last names no clip
  return f;
}

TEST(CollectAnimSoundEvents, TheHerosAlwaysAndPeoplesWithinTheRadius) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  scene.hero.emplace();
  scene.hero->figure = firing_figure();
  scene.hero->body.position = {500, 0, 0};  // far from the listener: hers count anyway
  for (float z : {34.0f, 34.01f}) {  // 35 and 35.01 m from the listener, 1 m up
    npc::PersonState p;
    p.position = {0, -1, z + 1};
    p.body.figure = firing_figure();
    scene.people.people.push_back(std::move(p));
  }
  const auto events = collect_anim_sound_events(scene, {0, 0, 0}, kAnimSoundRadius);
  EXPECT_EQ(events, (std::vector<AnimSoundEvent>{
                        {"step", "Sound_Step", {500, 1, 0}, true},
                        {"foot", "soundfoot", {500, 1, 0}, true},
                        {"step", "Sound_Step", {0, 0, 35}, false},
                        {"foot", "soundfoot", {0, 0, 35}, false},
                    }));
  // Every figure's events were taken, in range or not.
  EXPECT_TRUE(scene.hero->figure->events.empty());
  for (const auto& p : scene.people.people) EXPECT_TRUE(p.body.figure.events.empty());
  EXPECT_TRUE(collect_anim_sound_events(scene, {0, 0, 0}, kAnimSoundRadius).empty());
}

}  // namespace
}  // namespace kq::alpha::scene
