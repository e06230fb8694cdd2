/*
 * Converts cheat tabs to and from text and reads hero names; both parsers compare lower-cased
 * input with the name the enum value itself gives, and unmatched text gives nullopt.
 */
#include "kq-alpha/settings/front_end_names.hpp"

#include <string>

#include "kq-core/ascii.hpp"

namespace kq::alpha {

std::string_view cheat_tab_name(CheatTab t) {
  switch (t) {
    case CheatTab::Weapons: return "weapons";
    case CheatTab::Vehicles: return "vehicles";
    case CheatTab::Support: return "support";
    case CheatTab::Player: return "player";
  }
  return "weapons";
}

std::optional<CheatTab> parse_cheat_tab(std::string_view text) {
  std::string lower = kq::ascii_lower(text);
  for (CheatTab t : {CheatTab::Player, CheatTab::Vehicles, CheatTab::Weapons, CheatTab::Support})
    if (lower == cheat_tab_name(t)) return t;
  return std::nullopt;
}

std::optional<Hero> parse_hero_name(std::string_view text) {
  std::string name = kq::ascii_lower(kq::trim_ascii_space(text));
  for (Hero h : {Hero::Torben, Hero::Rosalyn, Hero::Dario}) {
    std::string_view full = hero_name(h);
    // The length test comes before the prefix test: "ros" gives Rosalyn, while "ro" or empty text
    // gives nothing.
    if (name == full || (name.size() >= 3 && full.starts_with(name))) return h;
  }
  return std::nullopt;
}

}  // namespace kq::alpha
