#pragma once
// Which columns of the character animation table belong to which playable hero.
#include <string_view>

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::hero {

// Whether a column of the character animation table applies to the hero: a column named for
// one hero's animation group ("CharacterNameAnimGroup_<name>...", any letter case) is hers
// alone; every other column is shared by all.
bool column_is_for_hero(std::string_view column_name, Hero hero);

}  // namespace kq::alpha::hero
