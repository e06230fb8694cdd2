/*
 * Binds archive animation clips to drawn characters and turns the events inside them into a list
 * of fired ones. Loading writes the clip into the character's figure and a track for its owner
 * into the shared list; each tick then advances the track's clock, copies it to the figure and
 * appends the events that have come due. Tracks hold a guid and not a pointer, and the character
 * is looked up again at each use, so one that has gone just ends its track. Fired events are only
 * appended here, never cleared.
 */
#include "kq-alpha/player/raw_clips.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-assets/anim/animation.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::player {
scene::Figure* find_drawn_character(const RawClipCast& cast, Guid owner) {
  if (owner == kHeroGuid) {
    return cast.hero && cast.hero->figure ? &*cast.hero->figure : nullptr;
  }
  if (cast.people) {
    // Taken by reference because the address of the element's own figure is returned; a copy would
    // leave the caller a dangling pointer.
    for (auto& p : cast.people->people) {
      if (p.object_id == owner && p.alive != 0) return &p.body.figure;
    }
  }
  return cast.vehicle ? cast.vehicle(owner) : nullptr;
}

std::optional<std::string> load_raw_clip(RawClipTracks& tracks, const RawClipCast& cast,
                                         engine::AssetStore* archive, Guid owner,
                                         std::string_view clip_name) {
  const scene::Figure* figure = find_drawn_character(cast, owner);
  if (!figure || !figure->skeleton) return "no such character drawn";
  const std::uint32_t name = assets::hash_name(clip_name);
  if (!archive) return "no archive";
  auto bytes = engine::read_asset_bytes(*archive, name, scene::kAnimationType);
  if (!bytes) return kq::format("not in the archive ({})", bytes.error());
  auto decoded = assets::read_animation_file(*bytes);
  if (!decoded) return kq::format("does not parse ({})", decoded.error());

  const engine::Skeleton& skeleton = *figure->skeleton;
  auto bound = engine::bind_clip(*decoded, skeleton, name);
  // The lenient bind is tried only when the strict one fails, and the clip is refused only when
  // both do.
  if (!bound) bound = engine::bind_clip_lenient(*decoded, skeleton, name);
  if (!bound) {
    const auto [matched, total] = engine::count_bound_bones(*decoded, skeleton);
    return kq::format("{} of {} tracks on a bone", matched, total);
  }

  std::vector<RawClipEvent> events;
  for (const auto& e : decoded->events) {
    if (e.first == "camera") continue;
    events.push_back({e.first, engine::clip_event_time(e), e.first == "vo"});
  }
  // Firing stops at the first event not yet due, so the list must be in time order; the stable
  // sort keeps events of equal time in file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const RawClipEvent& a, const RawClipEvent& b) { return a.time < b.time; });

  // The last step that can fail; the figure and the tracks are written only after it.
  scene::Figure* again = find_drawn_character(cast, owner);
  if (!again) return "no such character drawn";
  again->held_clip = std::make_shared<const engine::AnimClip>(std::move(*bound));
  again->held_time = 0.0f;
  // One track per owner: a second would overwrite the same held_time and fire events of the
  // replaced clip.
  std::erase_if(tracks.tracks, [&](const RawClipTrack& t) { return t.owner == owner; });
  tracks.tracks.push_back({std::move(events), owner, 0.0f, 0});
  return std::nullopt;
}

void fire_timed_events(RawClipTracks& tracks, const RawClipCast& cast, float dt) {
  std::vector<Guid> ended;
  for (RawClipTrack& t : tracks.tracks) {
    scene::Figure* figure = find_drawn_character(cast, t.owner);
    if (!figure || !figure->held_clip) {
      ended.push_back(t.owner);
      continue;
    }
    t.clock += dt;
    figure->held_time = t.clock;
    // One long tick can pass several events: with events at 0.5 and 0.6, a clock going from 0.45
    // to 0.65 fires both, in order.
    while (t.cursor < t.events.size() && t.events[t.cursor].time <= t.clock) {
      const RawClipEvent& e = t.events[t.cursor];
      tracks.fired.push_back({t.owner, e.voice, e.name});
      ++t.cursor;
    }
  }
  std::erase_if(tracks.tracks, [&](const RawClipTrack& t) {
    return std::find(ended.begin(), ended.end(), t.owner) != ended.end();
  });
}

void release_raw_clips(RawClipTracks& tracks, const RawClipCast& cast) {
  const auto taken = std::exchange(tracks.tracks, {});
  log_line(kq::format("raw-clip: the scene ends; {} let go of their clips", taken.size()));
  for (const RawClipTrack& t : taken) {
    if (scene::Figure* figure = find_drawn_character(cast, t.owner)) figure->held_clip.reset();
  }
}

}  // namespace kq::alpha::player
