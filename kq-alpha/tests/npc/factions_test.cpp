/*
 * Covers how names become faction codes and how those codes decide who is hostile to her. Unit
 * names and script words go through separate lookups with different strictness. Hostility is then
 * drawn from shared state: the set of hostile factions, the running pursuits, the targets and each
 * person's provoked flag. The people's own flags are only a result of these, refreshed by an
 * update or by the calls that change a faction's standing.
 */
#include "kq-alpha/npc/factions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kq-core/log.hpp"

namespace kq::alpha::npc {
namespace {

// Letter case doesn't matter, but the blank after the word does: "vz soldier" matches while
// "vzsoldier" and a bare "vz" don't.
TEST(Factions, UnitNamesGiveCodesByTheirBeginningWithItsBlank) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"VZ Sergeant", "Vza"},      {"vz soldier", "Vza"},     {"vz_hum_soldier", std::nullopt},
      {"vzsoldier", std::nullopt}, {"Allied Medic", "All"},   {"chinese officer", "Chi"},
      {"China Guard", "Chi"},      {"guerilla scout", "Gur"}, {"GUERRILLA scout", "Gur"},
      {"oc worker", "Oil"},        {"pirate captain", "Pir"}, {"pmc contractor", std::nullopt},
      {"vz", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(faction_code_of_unit_name(name), code) << name;
}

// Stricter than the unit names: a trailing blank fails, and "guerrilla" with two r's is refused
// here though it is accepted at the start of a unit name.
TEST(Factions, ScriptWordsMustMatchWhole) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"oc", "Oil"},
      {"VZ", "Vza"},
      {"China", "Chi"},
      {"allied", "All"},
      {"pirate", "Pir"},
      {"guerilla", "Gur"},
      {"guerrilla", std::nullopt},
      {"pmc", std::nullopt},
      {"", std::nullopt},
      {"vz ", std::nullopt},
  };
  for (const auto& [word, code] : cases) EXPECT_EQ(faction_code_for_script(word), code) << word;
}

PersonState person(std::optional<std::string> faction, std::optional<std::uint32_t> id = {}) {
  PersonState p;
  p.faction = std::move(faction);
  p.object_id = id;
  return p;
}

TEST(Factions, TheHostilityRule) {
  PeopleState s;
  s.people.push_back(person("Vza"));
  s.people.push_back(person("Chi"));
  s.people.push_back(person(std::nullopt));
  s.people.push_back(person("Gur", 7));
  s.people[1].fighting = 1;
  s.people[2].hostile = 1;  // no code: keeps its flag
  // Matches the object id of the fourth person, whose faction alone would not make him hostile.
  s.targets = {7};
  update_hostile_flags(s);
  EXPECT_EQ(s.people[0].hostile, 1);  // with no set, "Vza" alone
  EXPECT_EQ(s.people[1].hostile, 0);
  EXPECT_EQ(s.people[2].hostile, 1);
  EXPECT_EQ(s.people[3].hostile, 1);  // a mission's target

  // Being provoked outweighs the faction's standing, but only while it is set: the next update
  // after it is cleared makes him peaceful again.
  s.people[1].provoked = 1;
  update_hostile_flags(s);
  EXPECT_EQ(s.people[1].hostile, 1);
  s.people[1].provoked = 0;
  s.people[1].fighting = 1;
  update_hostile_flags(s);
  EXPECT_EQ(s.people[1].hostile, 0);
  EXPECT_EQ(s.people[1].fighting, 0);  // no longer hostile: no longer fighting
}

TEST(Factions, TheSameHostileSetTwiceLogsOnce) {
  ScopedLogCapture log;
  PeopleState s;
  s.people.push_back(person("Chi"));
  set_hostile_factions(s, {"Vza", "Chi"});
  // The same two codes in another order are the same set, so nothing changes and no second line is
  // logged.
  set_hostile_factions(s, {"Chi", "Vza"});
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{R"(people: factions hostile to her now {"Chi", "Vza"})"}));
  EXPECT_EQ(s.people[0].hostile, 1);
  set_hostile_factions(s, {"Vza"});
  EXPECT_EQ(s.people[0].hostile, 0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Factions, PursuitsTakeTheLargerTimeAndAClearEndsOnlyThoseForGood) {
  ScopedLogCapture log;
  PeopleState s;
  s.people.push_back(person("Chi"));
  make_faction_hostile(s, "Chi", 30.0f);
  EXPECT_EQ(s.people[0].hostile, 1);
  // No time given means a pursuit without end, held as infinity. The 10 s and the NaN that follow
  // must not replace it.
  make_faction_hostile(s, "Chi", std::nullopt);
  make_faction_hostile(s, "Chi", 10.0f);
  make_faction_hostile(s, "Chi", std::nanf(""));
  EXPECT_TRUE(std::isinf(s.pursuits.at("Chi")));
  EXPECT_EQ(log.lines()[0], "people: the scripts set Chi pursuing her for 30 s");
  EXPECT_EQ(log.lines()[1], "people: the scripts set Chi pursuing her for inf s");
  expire_faction_hostility(s);
  EXPECT_FALSE(s.pursuits.contains("Chi"));
  EXPECT_EQ(s.people[0].hostile, 0);

  make_faction_hostile(s, "Pir", -5.0f);  // kept at 0, ends on the next tick
  EXPECT_EQ(s.pursuits.at("Pir"), 0.0f);
  // Only the endless pursuit of "Chi" was ended by the first call; one with a finite time, even 0,
  // is left for the tick to run out.
  expire_faction_hostility(s);
  EXPECT_TRUE(s.pursuits.contains("Pir"));
}

TEST(Factions, APursuedFactionIsHostileWhateverTheSet) {
  PeopleState s;
  EXPECT_TRUE(faction_is_hostile(s, "Vza"));
  EXPECT_FALSE(faction_is_hostile(s, "Chi"));
  s.pursuits["Chi"] = 10;
  EXPECT_TRUE(faction_is_hostile(s, "Chi"));
  // A given set replaces the default instead of adding to it, so "Vza" is no longer hostile.
  s.hostile_factions = std::set<FactionCode>{"All"};
  EXPECT_FALSE(faction_is_hostile(s, "Vza"));
  EXPECT_TRUE(faction_is_hostile(s, "All"));
}

}  // namespace
}  // namespace kq::alpha::npc
