/*
 * Checks how typed text becomes a hero or a cheat tab, through tables of input and expected
 * result, with nullopt for text that must be refused. Hero names may carry whitespace around them,
 * tab names may not.
 */
#include "kq-alpha/settings/front_end_names.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::alpha;

// Only whole names and accepted short forms match: `ro` is too short, `rosalynn` too long, and
// spaces inside a name are not dropped.
TEST(FrontEndNames, HeroNamesAndTheirPrefixes) {
  const struct {
    const char* text;
    std::optional<Hero> hero;
  } cases[] = {
      {"torben", Hero::Torben},   {"TOR", Hero::Torben},      {" \tRosa\n", Hero::Rosalyn},
      {"rosalyn", Hero::Rosalyn}, {"dar", Hero::Dario},       {"Dario", Hero::Dario},
      {"ro", std::nullopt},       {"", std::nullopt},         {"rosalynn", std::nullopt},
      {"t o r", std::nullopt},    {"dariox", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hero_name(c.text), c.hero) << c.text;
}

TEST(FrontEndNames, CheatTabsIgnoreCase) {
  const struct {
    const char* text;
    std::optional<CheatTab> tab;
  } cases[] = {
      {"weapons", CheatTab::Weapons}, {"VEHICLES", CheatTab::Vehicles}, {"Support", CheatTab::Support},
      {"player", CheatTab::Player},   {"weapon", std::nullopt},         {" player", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cheat_tab(c.text), c.tab) << c.text;
}

}  // namespace
