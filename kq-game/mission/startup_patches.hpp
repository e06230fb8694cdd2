#pragma once
// Three patches of the scripts' own modules right after their boot: the hero teleport runs
// with the developer skip mode off, the skip mode forced on for the start is switched off
// again, and the support data's free items are followed so the host hears of each.
#include "kq-game/host/script_host.hpp"

namespace kq::game {

// Holds the scripts' movies for the game, then patches the teleport; the teleport's line (if
// any) is logged before the movies' line.
void install_movie_hold_and_teleports(ScriptHost& host);
void end_skip_mode(ScriptHost& host);
void follow_freebies(ScriptHost& host);

}  // namespace kq::game
