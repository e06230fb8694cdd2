#pragma once
// The scripts' music: cue names bound to state names per music source, and the transitions
// that turn a change of the cue to play into a `Music` request.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-game/host/script_request.hpp"

namespace kq::game {

struct MusicState {
  std::optional<std::uint32_t> region;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> sources;
  std::map<std::uint32_t, std::vector<std::string>> playlists;
  std::string source;
  std::string root_source;
  std::string state;
  std::optional<std::string> cue;
  std::uint32_t rotation = 0;
  bool locked = false;
  bool active = false;
  bool dynamic = false;
};

std::optional<request::Music> transition_music(MusicState& m, std::string_view name);
void add_music_playlist(MusicState& m, std::string_view name);
void clear_music_playlist(MusicState& m, std::string_view name);
void add_cue_to_playlist(MusicState& m, std::string_view name, std::string_view cue);
void bind_music_cue(MusicState& m, std::string_view cue, std::string_view state);
void clear_music_cues(MusicState& m, std::string_view state);
std::optional<request::Music> select_faction_music(MusicState& m);

}  // namespace kq::game
