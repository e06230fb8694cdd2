#pragma once
// Names the front end, the cheat menu and the command line read in the same way.
#include <optional>
#include <string_view>

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

enum class CheatTab : uint8_t { Weapons, Vehicles, Support, Player };
std::string_view cheat_tab_name(CheatTab t);

// "player", "vehicles", "weapons" or "support", ignoring ASCII case.
std::optional<CheatTab> parse_cheat_tab(std::string_view text);

// Trimmed and lower-cased: a hero's name or a prefix of it of at least three letters, tried
// in the order torben, rosalyn, dario.
std::optional<Hero> parse_hero_name(std::string_view text);

}  // namespace kq::alpha
