/*
 * Drains the fired events of the hero's figure and then of each person's into one list. The local
 * helper takes them for a single figure; the caller only decides whether that figure is in range.
 */
#include "kq-alpha/scene/anim_sound_events.hpp"

#include <cmath>

#include "kq-alpha/scene/spawn_records.hpp"

namespace kq::alpha::scene {

namespace {

void collect(Figure& figure, const engine::Vec3& body, bool hero, bool in_range, std::vector<AnimSoundEvent>& out) {
  const std::array<float, 3> at{body.x, body.y + kAnimSoundHeight, body.z};
  std::vector<SoundEventEntry> entries;
  collect_anim_event_names(figure, entries, at, hero ? 1 : 0, in_range);
  for (auto& e : entries) out.push_back({std::move(e.first), std::move(e.second), e.position, hero});
}

}  // namespace

std::vector<AnimSoundEvent> collect_anim_sound_events(SceneState& scene, const std::array<float, 3>& listener,
                                                      float radius) {
  std::vector<AnimSoundEvent> out;
  if (scene.hero && scene.hero->figure) collect(*scene.hero->figure, scene.hero->body.position, true, true, out);
  for (auto& p : scene.people.people) {
    // Measured from the raised sound point, not the feet: with a body at y 0 and the listener at y
    // 1, dy is 0.
    const float dx = p.position.x - listener[0], dy = p.position.y + kAnimSoundHeight - listener[1],
                dz = p.position.z - listener[2];
    // The dead count as out of range.
    const bool in_range = p.alive != 0 && std::sqrt(dx * dx + dy * dy + dz * dz) <= radius;
    collect(p.body.figure, p.position, false, in_range, out);
  }
  return out;
}

}  // namespace kq::alpha::scene
