// What the game's music plays: the music region the focus point is in, told to the scripts,
// and the playlist of a radio she stands near in place of the scripts' score.
#include <limits>

#include "kq-alpha/mission/world_updates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::mission {

// The session's region slot has three states: never looked, looked and found none, or a region's
// id. The scripts hear only of a change between them, so standing in one region tick after tick
// sends nothing. The first look reports even when it finds no region.
void music_region_update(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  if (!world.world_up()) return;
  const Position at = focus_point(world);
  const auto region = world.music_region_at(at[0], at[2]);
  const auto* held = std::get_if<std::uint32_t>(&s.music_region);
  const bool changed = std::holds_alternative<MusicRegionNeverLooked>(s.music_region) ||
                       (region && (!held || *held != region->id)) || (!region && held);
  if (!changed) return;
  if (region) {
    s.music_region = region->id;
    game::set_music_region(host, assets::hash_name(region->name));
  } else {
    s.music_region = MusicRegionNone{};
    game::set_music_region(host, std::nullopt);
  }
  log_line(kq::format("music: region {} at ({:.0}, {:.0}), score {}",
                      region ? region->name : std::string("none"), at[0], at[2],
                      game::current_score_name(host)));
}

void radio_update(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  const Position at = focus_point(world);
  std::optional<Radio> reach;
  float nearest = std::numeric_limits<float>::infinity();
  for (const Radio& r : world.radios()) {
    const float d = distance(r.position, at);
    // Each radio is tested against its own reach, then the nearest wins: one at distance 30 with
    // reach 50 beats one at 10 with reach 5. Of two equally near, the earlier in the list stays.
    if (r.reach >= d && d < nearest) {
      nearest = d;
      reach = r;
    }
  }
  if (reach && (!s.radio_track || reach->id != s.radio_guid)) {
    const auto playlist = game::radio_playlist(host, reach->id);
    // Leaves the current music as it is, and keeps the modulo below from dividing by zero.
    if (playlist.empty()) return;
    // The turn count is shared by all radios: with 4 turns taken and 3 tracks, index 1 plays.
    const std::string track = playlist[s.radio_turns % playlist.size()];
    ++s.radio_turns;
    log_line(kq::format("mission: radio {:#x} at {:.0} plays {} ({} in its playlist)", reach->id,
                        reach->position, track, playlist.size()));
    s.radio_guid = reach->id;
    s.radio_track = track;
    s.current_music = track;
  } else if (!reach && s.radio_track) {
    log_line("mission: out of the radio's reach, the score again");
    s.radio_track.reset();
    s.current_music = s.scripts_score;
  }
}

}  // namespace kq::alpha::mission
