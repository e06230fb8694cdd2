/*
 * Checks how a script library finds the one script behind an imported name when scripts are stored
 * under hash keys. Small chunks go in with made-up facts (assigned globals, string constants,
 * field reads, imports), and find_script weighs those facts. The cases run from a direct hash hit,
 * through scores for members that other scripts read, to a count of string constants. Lookups work
 * from an index kept in the library, so a script added after a lookup calls for an index reset.
 */
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/host/script_library.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::Facts;

// Returns 0 when no script is found, so 0 must not serve as a script key in these tests.
std::uint32_t found_key(ScriptLibrary& lib, std::string_view name) {
  auto f = find_script(lib, name);
  return f ? f->script->key : 0;
}

TEST(LibraryIndex, DirectHashMatchWithoutMemberReads) {
  ScriptLibrary lib;
  add_scripts_to_library(lib, 0x10, chunk("", {.assigned = {"X"}}));
  add_scripts_to_library(lib, assets::hash_name("zuvplayer"), chunk(""));
  EXPECT_EQ(found_key(lib, "ZuvPlayer"), assets::hash_name("zuvplayer"));
  EXPECT_EQ(found_key(lib, "ZUVPLAYER"), assets::hash_name("zuvplayer"));
}

TEST(LibraryIndex, MemberMatchesAndTieBreaks) {
  {
    // The method-name constant gives +10.
    ScriptLibrary lib;
    // Scripts 1 and 2 both assign the two members that script 3 reads from M. Script 1 has fewer
    // globals and would win a tie, so only the constant "M:Create" can put script 2 ahead.
    add_scripts_to_library(lib, 1, chunk("", {.assigned = {"Create", "Init"}}));
    add_scripts_to_library(lib, 2, chunk("", {.assigned = {"Create", "Init", "Other"}, .constants = {"M:Create"}}));
    add_scripts_to_library(lib, 3, chunk("", {.field_reads = {"M.Create", "M.Init"}}));
    EXPECT_EQ(found_key(lib, "m"), 2u);
  }
  {
    // Equal scores: fewer assigned globals wins; then the smaller key.
    ScriptLibrary lib;
    // Create is the one member read, so the three score alike. Key 9 drops out with three globals
    // against two, and 7 beats 8 as the smaller key.
    add_scripts_to_library(lib, 9, chunk("", {.assigned = {"Create", "A", "B"}}));
    add_scripts_to_library(lib, 8, chunk("", {.assigned = {"Create", "A"}}));
    add_scripts_to_library(lib, 7, chunk("", {.assigned = {"Create", "B"}}));
    add_scripts_to_library(lib, 1, chunk("", {.field_reads = {"M.Create"}}));
    EXPECT_EQ(found_key(lib, "M"), 7u);
  }
  {
    // A script taken by one module goes to no second module; an importer is never a candidate.
    ScriptLibrary lib;
    add_scripts_to_library(lib, 1, chunk("", {.assigned = {"Create", "Init"}}));
    add_scripts_to_library(lib, 2, chunk("", {.assigned = {"Create"}}));
    add_scripts_to_library(lib, 3, chunk("", {.assigned = {"Create", "Init"}, .imports = {"A"}}));
    add_scripts_to_library(lib, 4, chunk("", {.field_reads = {"A.Create", "A.Init", "B.Create", "B.Init"}}));
    EXPECT_EQ(found_key(lib, "a"), 1u);
    EXPECT_EQ(found_key(lib, "b"), 3u);  // 1 is taken; 3 imports A, not B
  }
}

TEST(LibraryIndex, DirectMatchesTakeTheirScriptsFirst) {
  // The imported name's own script is never handed to another module by member matches.
  ScriptLibrary lib;
  add_scripts_to_library(lib, assets::hash_name("zuvplayer"), chunk("", {.assigned = {"Create", "Init"}}));
  // Other reads two members of the ZuvPlayer script and ZuvPlayer only one, so on member scores
  // alone Other would take it.
  add_scripts_to_library(lib, 2, chunk("", {.field_reads = {"Other.Create", "Other.Init", "ZuvPlayer.Create"},
                                            .imports = {"ZuvPlayer"}}));
  auto player = find_script(lib, "zuvplayer");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->script->key, assets::hash_name("zuvplayer"));
  // Init is assigned but never read through ZuvPlayer, so it is neither counted nor listed.
  EXPECT_EQ(player->matched, 1u);
  ASSERT_NE(player->members, nullptr);
  EXPECT_EQ(*player->members, (std::set<std::string>{"Create"}));
  EXPECT_FALSE(find_script(lib, "Other"));
  // A name of the known table is matched directly the same way.
  ScriptLibrary known;
  // Nothing imports ZuvTask or reads its members here, so this entry alone reserves the script
  // before Other.Create is matched.
  known.known["zuvtask"] = assets::hash_name("ZuvTask");
  add_scripts_to_library(known, assets::hash_name("zuvtask"), chunk("", {.assigned = {"Create"}}));
  add_scripts_to_library(known, 2, chunk("", {.field_reads = {"Other.Create"}}));
  EXPECT_EQ(found_key(known, "ZuvTask"), assets::hash_name("zuvtask"));
  EXPECT_FALSE(find_script(known, "Other"));
}

TEST(LibraryIndex, StringConstantLastResort) {
  ScriptLibrary lib;
  // Without field reads the constants decide, ignoring case. Scripts 1 and 2 have two matching
  // constants each, and 2 wins with fewer globals. Were script 3's single constant counted twice,
  // it would tie and win with no globals.
  add_scripts_to_library(lib, 1, chunk("", {.assigned = {"A", "B"}, .constants = {"use Thing", "thing.x"}}));
  add_scripts_to_library(lib, 2, chunk("", {.assigned = {"A"}, .constants = {"thing here", "a thing"}}));
  add_scripts_to_library(lib, 3, chunk("", {.constants = {"thing thing"}}));  // counts once
  EXPECT_EQ(found_key(lib, "Thing"), 2u);
  // Three matching constants beat script 2's two, although script 4 assigns more globals.
  add_scripts_to_library(lib, 4, chunk("", {.assigned = {"A", "B", "C"}, .constants = {"thing", "thing!", "(thing)"}}));
  lib.index.reset();
  EXPECT_EQ(found_key(lib, "thing"), 4u);
  EXPECT_FALSE(find_script(lib, "nothing_at_all"));
}

}  // namespace
}  // namespace kq::game
