#pragma once
// Clips the scripts play on a drawn character by file name: loaded from the archive, bound to
// the character's skeleton, kept in its figure with their own clock, their named events fired
// at their times.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::player {

using Guid = std::uint32_t;
inline constexpr Guid kHeroGuid = 1;

struct RawClipEvent {
  std::string name;
  float time = 0;
  bool voice = false;  // named "vo"
  friend bool operator==(const RawClipEvent&, const RawClipEvent&) = default;
};

struct RawClipTrack {
  std::vector<RawClipEvent> events;  // by time
  Guid owner = 0;
  float clock = 0;
  std::uint32_t cursor = 0;  // the next event to fire
  friend bool operator==(const RawClipTrack&, const RawClipTrack&) = default;
};

struct FiredEvent {
  Guid owner = 0;
  bool voice = false;
  std::string name;
  friend bool operator==(const FiredEvent&, const FiredEvent&) = default;
};

// The game's tracks in the order their clips started, and the events fired this tick.
struct RawClipTracks {
  std::vector<RawClipTrack> tracks;
  std::vector<FiredEvent> fired;
};

// The drawn characters a guid can name: guid 1 is her while she has a figure; another guid is
// the first living person in play with that object id, else the first vehicle in play with
// that guid (the vehicles' own lookup).
struct RawClipCast {
  HeroCharacter* hero = nullptr;
  npc::PeopleState* people = nullptr;
  std::function<scene::Figure*(Guid)> vehicle;
};
scene::Figure* find_drawn_character(const RawClipCast& cast, Guid owner);

// Loads the clip by file name onto the character; the error text for the mission driver to
// log leaves the character and the tracks as they were.
std::optional<std::string> load_raw_clip(RawClipTracks& tracks, const RawClipCast& cast,
                                         engine::AssetStore* archive, Guid owner,
                                         std::string_view clip_name);
// Each track's clock advances by dt and fires its events that are due; tracks whose owner
// is gone or has let go of its clip end.
void fire_timed_events(RawClipTracks& tracks, const RawClipCast& cast, float dt);
// The scene has ended: every owner lets go of its raw clip and the tracks are dropped. Logs
// the one line of the scene's end.
void release_raw_clips(RawClipTracks& tracks, const RawClipCast& cast);

}  // namespace kq::alpha::player
