#pragma once
// Her state as the scripts see it: her position (and that of what she rides) before each
// script step, and which hero plays.
#include <cstddef>
#include <string_view>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

// Moves guid 1's record and, when it has one, its parent's record to the position.
void sync_hero_state(ScriptHost& host, Position position);
// Names her record, gives it the template's labels and the health; logs the change and gives
// the number of label hashes her record now carries.
std::size_t set_script_hero(ScriptHost& host, std::string_view name, std::string_view template_name,
                            float health);

}  // namespace kq::game
