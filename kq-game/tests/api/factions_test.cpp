/*
 * Checks how a faction is recognised from a single word and from an object record, and how a
 * library name is searched for in script text. The three tests are independent tables of inputs
 * and expected answers, and no script host is needed.
 */
#include "kq-game/api/factions.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {
namespace {

// Case and surrounding blanks do not matter, but the whole word must match: "Guerrilla" with two
// r's is no faction word.
TEST(Factions, FromWords) {
  struct Case {
    const char* word;
    std::optional<std::string_view> faction;
  };
  const Case cases[] = {
      {" pmc ", "PMC"},
      {"Guerilla", "Guerilla"},
      {"Guerrilla", std::nullopt},
      {"Chinese", std::nullopt},
      {"\t\xC2\xA0"
       "oc\xE3\x80\x80",
       "OC"},  // Unicode blanks
      {"vz", "VZ"},
      {"POLICE", "Police"},
      {"", std::nullopt},
      {"civ x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(faction_from_word(c.word), c.faction) << c.word;
}

// A faction hash outranks the name, so "VZ Tank" with an unknown hash has no faction. Without a
// hash the name's beginning decides, and "oc" needs something after it.
TEST(Factions, FromRecords) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> hash;
    std::optional<std::string_view> faction;
  };
  const Case cases[] = {
      {"Guerrilla Rifleman", std::nullopt, "Guerilla"},
      {"VZ Tank", std::nullopt, "VZ"},
      {"Police Car", std::nullopt, std::nullopt},
      {"Anything", assets::hash_name("Police"), "Police"},
      {"VZ Tank", assets::hash_name("nobody"), std::nullopt},
      {"oc", std::nullopt, std::nullopt},
      {"oc x", std::nullopt, "OC"},
      {"CHINA jeep", std::nullopt, "China"},
      {"chinese boat", std::nullopt, "China"},
      {"Allied HQ", std::nullopt, "Allied"},
      {"pirate", std::nullopt, std::nullopt},
      {"PMC Heli", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ObjectRecord r = new_object_record(c.name, {});
    r.faction_hash = c.hash;
    EXPECT_EQ(record_faction(r), c.faction) << c.name;
  }
}

TEST(LibrarySearch, WholeIdentifiers) {
  struct Case {
    const char* text;
    bool found;
  };
  // A rejected match does not end the search, as "Foo1 Foo" shows. The last literal is split
  // because F would otherwise be read as part of the hex escape.
  const Case cases[] = {{"local Foo = 1", true},
                        {"FooBar", false},
                        {"_Foo", false},
                        {"x.Foo(", true},
                        {"Foo1 Foo", true},
                        {"\xC3\xA9"
                         "Foo",
                         true}};
  for (const auto& c : cases) EXPECT_EQ(matches_identifier(c.text, "Foo"), c.found) << c.text;
}

}  // namespace
}  // namespace kq::game
