#pragma once
// The movies the scripts ask for through their flow modules' `_PlayMovie`, held in the global
// `__kq_movies` for the game, which takes one at a time, plays it with its subtitle rows and
// reports it done so that the script's own callback runs.
#include <optional>
#include <string>
#include <vector>

#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/subtitle_track.hpp"

namespace kq::game {

// Runs the hold chunk: every `_PlayMovie` of the globals and of the global tables queues its
// movie instead of playing it. Gives its log line.
std::string hold_script_movies(ScriptHost& host);

// The next movie to play, or none while one plays or the queue is empty.
std::optional<std::string> take_next_script_movie(ScriptHost& host);
// The subtitle rows of the movie at the head of the queue when it wants subtitles.
std::optional<std::vector<SubtitleRow>> script_movie_subtitles(ScriptHost& host);
// The movie at the head of the queue has ended: it leaves the queue and its callback runs.
void finish_script_movie(ScriptHost& host);

}  // namespace kq::game
