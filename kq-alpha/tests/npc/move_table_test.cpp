#include "kq-alpha/npc/move_table.hpp"

#include <gtest/gtest.h>

#include <map>

#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/tests/npc/people_fixture.hpp"

namespace kq::alpha::npc {
namespace {

using testing::body_with;

TEST(MoveNames, TheGameTablesNamesAndNothingElse) {
  const std::vector<std::pair<std::string_view, std::optional<MoveKind>>> cases = {
      {"ready", MoveKind::Ready}, {"run", MoveKind::Run},          {"take-off", MoveKind::TakeOff},
      {"jump", MoveKind::Jump},   {"land", MoveKind::Land},        {"throw", MoveKind::Throw},
      {"bash", MoveKind::Bash},   {"low bash", MoveKind::LowBash}, {"die", MoveKind::Die},
      {"aim", std::nullopt},      {"low-bash", std::nullopt},      {"takeoff", std::nullopt},
      {"", std::nullopt},         {"run ", std::nullopt},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(parse_move_name(name), kind) << name;
}

TEST(MoveNames, TheFirstRowNamingTheMoveGivesItsClip) {
  const MoveAnimTable table{{{"sprint", 0x1}, {"bash", 0x2}, {"low bash", 0x3}, {"bash", 0x4}}};
  EXPECT_EQ(move_clip_hash(table, MoveKind::Bash), 0x2u);
  EXPECT_EQ(move_clip_hash(table, MoveKind::LowBash), 0x3u);
  EXPECT_FALSE(move_clip_hash(table, MoveKind::Ready));
}

// Groups: 0 own ready, 1 table's ready, 2 table's run, 3 table's die (excluded), 4 throw without
// its event, 5 bash with its blow, 6 jump.
PersonBody figure() {
  PersonBody b = body_with({{0x178A5642},
                            {0xA1},
                            {0xB2},
                            {0xC3},
                            {0xD4, {{"footstep", 0.1f}}},
                            {0xE5, {{"MeleeBash", 0.4f}}},
                            {0xF6}});
  b.excluded_handles = std::make_shared<HandleSet>(HandleSet{0xC3});
  return b;
}

TEST(MoveTable, TheGameTableOverwritesTheSlotsItResolves) {
  const PersonBody b = figure();
  PersonAnims own = build_person_anims(b);
  own.die = 6;  // a value the table cannot resolve must stay
  const MoveAnimTable game{
      {{"ready", 0xA1}, {"throw", 0xD4}, {"bash", 0xE5}, {"jump", 0xF6}, {"land", 0x999}}};
  const std::map<std::uint32_t, std::uint32_t> rows{
      {0xE34014C3, 0xB2}, {0x479C4A51, 0xC3}, {0x0163F2AA, 0x777}};
  const auto lookup = [&](std::uint32_t key) -> std::optional<std::uint32_t> {
    const auto it = rows.find(key);
    return it == rows.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
  };
  const MoveAnimBuild built = build_move_anim_table(own, b, game, lookup);
  const PersonAnims& t = built.table;
  EXPECT_EQ(t.ready, 1u);  // by move name
  EXPECT_EQ(t.run, 2u);    // by key handle
  EXPECT_EQ(t.jump, 6u);
  EXPECT_EQ(t.die, 6u);  // the row's group is excluded: the slot keeps its value
  EXPECT_FALSE(t.aim);   // the row names a group the body lacks
  EXPECT_FALSE(t.land);
  EXPECT_FALSE(t.throw_);  // its group has no release event
  EXPECT_EQ(t.bash, (TimedGroup{5, 0.4f}));
  EXPECT_EQ(built.used, (std::set<std::uint32_t>{1, 2, 5, 6}));

  // Without a lookup or rows the table comes back as it was.
  const MoveAnimBuild bare = build_move_anim_table(own, b, {}, nullptr);
  EXPECT_EQ(bare.table, own);
  EXPECT_TRUE(bare.used.empty());
}

}  // namespace
}  // namespace kq::alpha::npc
