/*
 * Finds the group prefix anywhere in the lower-cased column name and compares the text right after
 * it with the hero names.
 */
#include "kq-alpha/hero/hero_columns.hpp"

#include <string>

#include "kq-core/ascii.hpp"

namespace kq::alpha::hero {

namespace {
constexpr std::string_view kGroupPrefix = "characternameanimgroup_";
}  // namespace

bool column_is_for_hero(std::string_view column_name, Hero hero) {
  const std::string lower = ascii_lower(column_name);
  const auto at = lower.find(kGroupPrefix);
  if (at == std::string::npos) return true;
  const std::string_view suffix = std::string_view(lower).substr(at + kGroupPrefix.size());
  // A suffix that starts with none of the three names falls through to true, so the column stays
  // shared.
  for (Hero h : {Hero::Torben, Hero::Rosalyn, Hero::Dario}) {
    if (suffix.starts_with(hero_name(h))) return suffix.starts_with(hero_name(hero));
  }
  return true;
}

}  // namespace kq::alpha::hero
