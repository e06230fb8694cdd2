/*
 * Checks column_is_for_hero against a table of column names, heroes and expected answers: in these
 * cases a column is refused only where the text after the CharacterNameAnimGroup_ marker begins
 * with another hero's name.
 */
#include "kq-alpha/hero/hero_columns.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::hero {
namespace {

TEST(HeroColumns, ColumnsNamedForOneHeroAreHersAlone) {
  struct Case {
    const char* name;
    Hero hero;
    bool hers;
  };
  // The marker counts in any letter case and after other text, as in Upper_. "dariox" still goes
  // to Dario, so only the start of the name matters.
  const Case cases[] = {
      {"CharacterNameAnimGroup_Rosalyn_Run", Hero::Rosalyn, true},
      {"CharacterNameAnimGroup_Rosalyn_Run", Hero::Torben, false},
      {"CharacterNameAnimGroup_Rosalyn_Run", Hero::Dario, false},
      {"characternameanimgroup_", Hero::Dario, true},
      {"AnimGroup_Rosalyn", Hero::Torben, true},
      {"characternameanimgroup_dariox", Hero::Dario, true},
      {"characternameanimgroup_dariox", Hero::Rosalyn, false},
      {"characternameanimgroup_someone_else", Hero::Torben, true},
      {"Upper_CHARACTERNAMEANIMGROUP_TORBEN", Hero::Torben, true},
      {"Upper_CHARACTERNAMEANIMGROUP_TORBEN", Hero::Rosalyn, false},
      {"Walk", Hero::Dario, true},
  };
  for (const Case& c : cases) EXPECT_EQ(column_is_for_hero(c.name, c.hero), c.hers) << c.name;
}

}  // namespace
}  // namespace kq::alpha::hero
