/*
 * Picks the cue to play from lists keyed by source and lower-cased state, and gives a request only
 * when the cue changes. select_faction_music changes the source and then runs transition_music
 * again for the current state, so both share one cue and one rotation counter. Playlists are
 * stored apart under hashed names, and the transitions do not read them.
 */
#include "kq-game/mission/music_state.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

// No result means nothing changes. A request without a cue is given once, when a cue was set and
// the new state has none bound.
std::optional<request::Music> transition_music(MusicState& m, std::string_view name) {
  m.state = kq::ascii_lower(name);
  std::vector<std::string> empty;
  const std::vector<std::string>* list = &empty;
  if (auto src = m.sources.find(m.source); src != m.sources.end()) {
    if (auto it = src->second.find(m.state); it != src->second.end()) list = &it->second;
  }
  // A cue that is also bound to the new state plays on, and the rotation does not move.
  if (m.cue && std::find(list->begin(), list->end(), *m.cue) != list->end()) return std::nullopt;
  if (!list->empty()) {
    m.rotation += 1;  // wraps
    // The counter moves before it is used: with three cues, 0 becomes 1 and picks the second,
    // while 2 becomes 3 and picks the first.
    const std::string& pick = (*list)[m.rotation % list->size()];
    m.cue = pick;
    return request::Music{pick};
  }
  if (m.cue) {
    m.cue.reset();
    return request::Music{std::nullopt};
  }
  return std::nullopt;
}

void add_music_playlist(MusicState& m, std::string_view name) {
  // Also empties a playlist that already exists under this name.
  m.playlists[assets::hash_name(name)] = {};
}

void clear_music_playlist(MusicState& m, std::string_view name) {
  if (auto it = m.playlists.find(assets::hash_name(name)); it != m.playlists.end()) it->second.clear();
}

void add_cue_to_playlist(MusicState& m, std::string_view name, std::string_view cue) {
  m.playlists[assets::hash_name(name)].emplace_back(cue);
}

void bind_music_cue(MusicState& m, std::string_view cue, std::string_view state) {
  // Duplicates are kept, so a cue bound twice takes two places in the rotation.
  m.sources[m.source][kq::ascii_lower(state)].emplace_back(cue);
}

void clear_music_cues(MusicState& m, std::string_view state) {
  if (auto it = m.sources.find(m.source); it != m.sources.end()) it->second.erase(kq::ascii_lower(state));
}

std::optional<request::Music> select_faction_music(MusicState& m) {
  if (!m.active || m.locked) return std::nullopt;
  std::optional<std::string> candidate;
  if (m.region) {
    // The sources are kept in ascending name order, so the first match is the smallest name.
    for (const auto& [name, _] : m.sources) {
      if (assets::hash_name(name) == *m.region) {
        candidate = name;
        break;
      }
    }
  }
  if (!candidate) {
    if (m.root_source.empty()) return std::nullopt;
    candidate = m.root_source;
  }
  if (*candidate == m.source) return std::nullopt;
  m.source = *candidate;
  if (!m.state.empty()) return transition_music(m, m.state);
  return std::nullopt;
}

}  // namespace kq::game
