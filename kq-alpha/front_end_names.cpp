/*
 * Converts cheat tabs to their names and typed text back to tabs and heroes, folding the text to
 * lower case first.
 */
#include "kq-alpha/front_end_names.hpp"

#include <string>

namespace kq::alpha {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view cheat_tab_name(CheatTab t) {
  switch (t) {
    case CheatTab::Weapons: return "weapons";
    case CheatTab::Vehicles: return "vehicles";
    case CheatTab::Support: return "support";
    case CheatTab::Player: return "player";
  }
  // Reached only by a value outside the four enumerators.
  return "weapons";
}

std::optional<CheatTab> parse_cheat_tab(std::string_view text) {
  std::string lower = ascii_lower(text);
  // Matching against cheat_tab_name keeps one spelling for both directions. Blanks are not trimmed
  // here, so " player" finds nothing.
  for (CheatTab t : {CheatTab::Player, CheatTab::Vehicles, CheatTab::Weapons, CheatTab::Support})
    if (lower == cheat_tab_name(t)) return t;
  return std::nullopt;
}

std::optional<Hero> parse_hero_name(std::string_view text) {
  std::string name = ascii_lower(trim_blanks(text));
  for (Hero h : {Hero::Torben, Hero::Rosalyn, Hero::Dario}) {
    std::string_view full = hero_name(h);
    // Only the typed text is folded, so hero_name must return lower case. The three-letter minimum
    // keeps an empty text, a prefix of every name, from matching.
    if (name == full || (name.size() >= 3 && full.starts_with(name))) return h;
  }
  return std::nullopt;
}

}  // namespace kq::alpha
