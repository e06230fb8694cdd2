// The on-foot table laid over the hero's clips and her weapon sets from the two tables: which
// clip each move and gait ends with, what is logged, and what a rig without a clip gets.
#include <gtest/gtest.h>

#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/scene/hero_anim_table.hpp"
#include "kq-alpha/scene/hero_moves.hpp"
#include "kq-alpha/scene/hero_weapon_sets.hpp"
#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::scene {
namespace {

using assets::hash_name;
using assets::testing::TableBuilder;
// Fills the columns of a row that should match any value.
constexpr std::uint32_t W = assets::kWildcardHash;

// One number can serve as a table handle and as a clip id: kAim is both the handle of the aim rows
// and the id of the clip found by name. The 0xaa ids are reached through table rows alone, so
// ending with one of them proves the table was used.
constexpr std::uint32_t kAim = 0x0163f2aa, kReady = 0x178a5642, kRun = 0xe34014c3;
constexpr std::uint32_t kIdleHandle = 0x01ca8a69, kRunHandle = 0x10912665;
constexpr std::uint32_t kTableAim = 0xaa01, kSpeedIdle = 0x10, kTableIdle = 0xaa02,
                        kExcluded = 0xee;

// With the defaults a row fits any character and any weapon class; a test names just the fields
// that narrow it.
struct OnFootRow {
  std::uint32_t handle = 0, character = W, primary_class = W;
  std::vector<std::uint32_t> clips;
};

// Lays rows out in the column order handle, gender, character, primary class and name, in-use
// class and name, then the clip list. Without the animation column the last column is dropped, and
// the clips of the rows are ignored.
assets::TypedTable on_foot_table(const std::vector<OnFootRow>& rows, bool with_animation = true) {
  TableBuilder b;
  b.columns = assets::testing::character_animation_columns();
  if (!with_animation) b.columns.pop_back();
  // A row of zeros takes index 0, so the first row a test passes is "row 1" in descriptions, and
  // the logged row count is one higher than the rows given.
  b.rows.push_back(std::vector<std::uint32_t>(b.columns.size(), 0));
  for (const auto& r : rows) {
    std::vector<std::uint32_t> row{r.handle, W, r.character, r.primary_class, W, W, W};
    if (with_animation) row.push_back(b.add_list(r.clips));
    b.rows.push_back(row);
  }
  auto t = assets::read_typed_table(b.build());
  EXPECT_TRUE(t);
  return *t;
}

// Upright rows of the action table: (action, handle).
assets::TypedTable action_table(const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
  std::vector<std::vector<std::uint32_t>> upright;
  for (const auto& [action, handle] : rows)
    upright.push_back({hash_name("Upright"), hash_name(action), W, W, W, W, W, W, handle});
  // A row has nine cells: stance, action, six open ones and the handle, which in turn names rows
  // of the on-foot table.
  return hijack::testing::stance_table(upright);
}

// Clips: 0 her aim by name, 1 the table's aim, 2 the idle picked by speed, 3 the table's idle,
// 4 an excluded clip, 5 a run by name.
npc::PersonBody hero_rig() {
  npc::PersonBody rig = npc::testing::body_with(
      {{kAim}, {kTableAim}, {kSpeedIdle}, {kTableIdle}, {kExcluded}, {kRun}});
  // Clip 4 is on the rig but barred by its handle, so a row that leads to it must count as giving
  // nothing.
  rig.excluded_handles = std::make_shared<npc::HandleSet>(npc::HandleSet{kExcluded});
  // Of the gaits only idle (0) has a clip, number 2. That is why walk, run and sprint are logged
  // with "none".
  rig.figure.gait_table = engine::GaitClips{{{0, 2}}, {0, 1}};
  return rig;
}

// Row 1 gives the aim for rifles, row 2 the idle for anyone, and row 3 names a clip the rig does
// not have. The table is built once and shared, as the tests only read it.
const assets::TypedTable& aim_and_idle_table() {
  static const assets::TypedTable t =
      on_foot_table({{.handle = kAim, .primary_class = kRifleClass, .clips = {kTableAim}},
                     {.handle = kIdleHandle, .clips = {kTableIdle}},
                     {.handle = kReady, .clips = {0xbeef}}});
  return t;
}

TEST(HeroAnimTable, RowDescriptionsTellTheKindOfMatch) {
  // The pass can be read as two bits: the low one is set for anyone's row instead of the
  // character's own, the high one for a row without the rifle class.
  const std::vector<std::tuple<std::uint8_t, std::string_view, std::string>> cases = {
      {0, "her", "row 3 (handle 0163f2aa, her own rifle row)"},
      {1, "his", "row 3 (handle 0163f2aa, anyone's rifle row)"},
      {2, "his", "row 3 (handle 0163f2aa, his own row)"},
      {3, "her", "row 3 (handle 0163f2aa, anyone's row)"},
  };
  for (const auto& [pass, possessive, text] : cases) {
    EXPECT_EQ(describe_anim_row_choice({.animation = 1, .handle = kAim, .row = 3, .pass = pass},
                                       possessive),
              text);
  }
  EXPECT_EQ(hero_possessive(Hero::Rosalyn), "her");
  EXPECT_EQ(hero_possessive(Hero::Dario), "his");
}

TEST(HeroAnimTable, TorbenTakesEveryUsableRowAndLogsTheRest) {
  npc::PersonBody rig = hero_rig();
  npc::PersonAnims moves = npc::build_person_anims(rig);
  // Makes sure the aim starts as the clip found by name, so the 1 expected below must come from
  // the table.
  ASSERT_EQ(moves.aim, 0u);
  kq::ScopedLogCapture log;
  const HeroTablePicks picks =
      hero_animation_table(aim_and_idle_table(), std::nullopt, Hero::Torben, rig, moves);
  EXPECT_EQ(moves.aim, 1u);
  EXPECT_EQ(moves.run, 5u);  // no row: the pick by name stays
  // The idle also changes to a table clip, number 3, but gaits are not recorded here: the picks
  // and descriptions cover the moves.
  EXPECT_EQ(picks.table_picks, (std::set<std::uint32_t>{1}));
  EXPECT_EQ(
      picks.row_descriptions,
      (std::map<std::string, std::string>{{"aim", "row 1 (handle 0163f2aa, anyone's rifle row)"}}));
  EXPECT_EQ(rig.figure.gait_table->clips.at(0), 3u);

  // The whole log is compared, so order counts: the table's summary, the missing animation set,
  // the moves without a usable row, then the four gaits.
  std::vector<std::string> expected = {
      "hero clips: the on-foot table e00b080c: 4 rows (3 listing clips), columns Handle Other(5), "
      "Gender Other(5), "
      "CharacterName Other(5), PrimaryEquipmentClass Other(5), PrimaryEquipmentName Other(5), "
      "InUseEquipmentClass "
      "Other(5), InUseEquipmentName Other(5), Animation List",
      "hero clips: Torben: no HumanAnimationSet for the template: gender Hero, character Torben",
  };
  // The lines follow the order of kHeroMoves. Aim is skipped because a move that takes its clip
  // from the table logs nothing for Torben. A handle without a row and one whose clips are not on
  // the rig share the same text.
  for (const HeroMove& m : kHeroMoves) {
    if (m.handle == kAim) continue;
    expected.push_back(
        kq::format("hero clips: Torben: {}: the table gives nothing for {:08x} (no row, or none on "
                   "the rig)",
                   m.name, m.handle));
  }
  expected.push_back(
      "hero clips: Torben: idle 0000aa02 from row 2 (handle 01ca8a69, anyone's row)");
  expected.push_back(
      "hero clips: Torben: walk none from fallback (by speed; the table gives nothing for "
      "067ab57f)");
  expected.push_back(
      "hero clips: Torben: run none from fallback (by speed; the table gives nothing for "
      "10912665)");
  expected.push_back(
      "hero clips: Torben: sprint none from fallback (by speed; the table gives nothing for "
      "076a6136)");
  EXPECT_EQ(log.lines(), expected);
}

TEST(HeroAnimTable, RosalynKeepsHerFootageMatchedPicks) {
  npc::PersonBody rig = hero_rig();
  npc::PersonAnims moves = npc::build_person_anims(rig);
  kq::ScopedLogCapture log;
  const engine::HumanAnimationRecord names{hash_name("Female"), hash_name("Lyn")};
  const HeroTablePicks picks =
      hero_animation_table(aim_and_idle_table(), names, Hero::Rosalyn, rig, moves);
  // The same table that changed Torben's clips leaves hers alone: aim stays 0 and idle stays 2.
  // What the table would have given is logged only.
  EXPECT_EQ(moves.aim, 0u);
  EXPECT_TRUE(picks.table_picks.empty());
  EXPECT_EQ(rig.figure.gait_table->clips.at(0), 2u);
  const auto lines = log.lines();
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(
      has("hero clips: Rosalyn: aim: the table's row 1 (handle 0163f2aa, anyone's rifle row) gives "
          "0000aa01: "
          "her footage-matched pick stays"));
  EXPECT_TRUE(
      has("hero clips: Rosalyn: idle 00000010 from fallback (by speed; the table's row 2 (handle "
          "01ca8a69, "
          "anyone's row) gives 0000aa02: her footage-matched pick stays)"));
  // Her animation set names her: no line about a missing one.
  EXPECT_FALSE(
      has("hero clips: Rosalyn: no HumanAnimationSet for the template: gender Hero, character "
          "Rosalyn"));

  // A row naming the clip she already has is the table's pick.
  npc::PersonBody same = hero_rig();
  npc::PersonAnims own = npc::build_person_anims(same);
  const auto agreeing = on_foot_table(
      {{.handle = kAim, .clips = {kAim}}, {.handle = kIdleHandle, .clips = {kSpeedIdle}}});
  const HeroTablePicks agreed = hero_animation_table(agreeing, names, Hero::Rosalyn, same, own);
  EXPECT_EQ(agreed.table_picks, (std::set<std::uint32_t>{0}));
  EXPECT_EQ(agreed.row_descriptions.at("aim"), "row 1 (handle 0163f2aa, anyone's row)");
}

TEST(HeroAnimTable, ARigWithoutGaitsOrATableWithoutClipsKeepsItsPicks) {
  npc::PersonBody rig = hero_rig();
  rig.figure.gait_table.reset();
  npc::PersonAnims moves = npc::build_person_anims(rig);
  kq::ScopedLogCapture log;
  hero_animation_table(aim_and_idle_table(), std::nullopt, Hero::Dario, rig, moves);
  EXPECT_FALSE(rig.figure.gait_table);
  // The last four lines are idle, walk, run and sprint, so the fourth from the end is idle. It
  // names the table's clip even though the rig has no gait table to put it in, and none is
  // created.
  EXPECT_EQ(log.lines().at(log.lines().size() - 4),
            "hero clips: Dario: idle 0000aa02 from row 2 (handle 01ca8a69, anyone's row)");

  npc::PersonBody plain = hero_rig();
  npc::PersonAnims kept = npc::build_person_anims(plain);
  const npc::PersonAnims before = kept;
  kq::ScopedLogCapture bare;
  // The table has the zero row and an aim row but no clip column, so the count is 2 rows with 0
  // listing clips and no pick may change.
  const auto picks = hero_animation_table(on_foot_table({{.handle = kAim}}, false), std::nullopt,
                                          Hero::Dario, plain, kept);
  EXPECT_EQ(kept, before);
  EXPECT_TRUE(picks.table_picks.empty());
  EXPECT_NE(bare.lines().front().find(": 2 rows (0 listing clips), columns "), std::string::npos)
      << bare.text();
}

TEST(HeroWeaponSets, EachKindTakesItsRowsAndLeavesMissingOnesOut) {
  const npc::PersonBody rig = hero_rig();
  const npc::PersonAnims moves = npc::build_person_anims(rig);
  const std::uint32_t pistol = hash_name("pistol");
  // Reload, stow and pickup clips are found in two steps, from action to handle and from handle to
  // clip. For example ReloadIdle gives 0x5001, whose row lists kRun, which is clip 5 on the rig.
  constexpr std::uint32_t kReloadHandle = 0x5001, kStowHandle = 0x5002, kPickupHandle = 0x5003;
  const auto on_foot = on_foot_table({
      {.handle = kAim, .primary_class = pistol, .clips = {kTableAim}},
      {.handle = kRunHandle, .primary_class = pistol, .clips = {kTableIdle}},
      {.handle = kIdleHandle, .primary_class = pistol, .clips = {kExcluded}},
      {.handle = kReloadHandle, .clips = {kRun}},
      {.handle = kStowHandle, .primary_class = pistol, .clips = {kSpeedIdle}},
      {.handle = kPickupHandle, .clips = {kExcluded}},
  });
  const auto actions = action_table({{"ReloadIdle", kReloadHandle},
                                     {"StowLeftRun", kStowHandle},
                                     {"PickupWeapon", kPickupHandle}});
  // Pairs of gait and clip index. They differ from what the pistol's rows give, so a mix-up
  // between the kinds would show.
  const GaitClipList rifle_gaits{{0, 2}, {2, 5}};
  const WeaponAnimSets sets =
      hero_weapon_sets(on_foot, actions, hash_name("Hero"), hash_name("Torben"), rig, moves,
                       rifle_gaits, kGaitHandles);
  // The kinds come in a fixed order, rifle, pistol, rocket, and the indexing below relies on all
  // three being there.
  ASSERT_EQ(sets.sets.size(), 3u);
  const WeaponAnimSet& rifle = sets.sets[0];
  EXPECT_EQ(rifle.kind, kRifleClass);
  EXPECT_EQ(rifle.moves, moves);
  EXPECT_EQ(rifle.gaits, rifle_gaits);  // the caller's list, whatever the table says
  EXPECT_EQ(rifle.reload, (std::map<std::uint8_t, std::uint32_t>{{0, 5}}));
  // The stow row is for the pistol class, so the rifle gets none.
  EXPECT_TRUE(rifle.stow.empty());

  const WeaponAnimSet& p = sets.sets[1];
  EXPECT_EQ(p.kind, pistol);
  EXPECT_EQ(p.moves.aim, 1u);
  EXPECT_EQ(p.moves.run, 5u);  // no pistol row: the given clip stays
  // The idle gait's row names an excluded clip: left out.
  EXPECT_EQ(p.gaits, (GaitClipList{{2, 3}}));
  // The reload row names no kind: it serves every kind.
  EXPECT_EQ(p.reload, (std::map<std::uint8_t, std::uint32_t>{{0, 5}}));
  // The key is the hand and whether she runs: StowLeftRun becomes {1, 1}, and its row's kSpeedIdle
  // is clip 2.
  EXPECT_EQ(p.stow, (std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t>{{{1, 1}, 2}}));
  EXPECT_TRUE(p.take_up.empty());
  EXPECT_EQ(sets.sets[2].kind, hash_name("rocket"));
  EXPECT_FALSE(sets.pickup);  // only under an excluded name

  // The conversion turns the numeric keys into typed ones: {1, 1} becomes the left hand and
  // running, and reload key 0 becomes false, not running.
  const player::WeaponPoseSet pose = weapon_pose_set(p);
  EXPECT_EQ(pose.weapon, pistol);
  EXPECT_EQ(pose.stow, (player::SwitchClips{{{player::Hand::Left, true}, 2}}));
  EXPECT_EQ(pose.reload, (std::map<bool, std::uint32_t>{{false, 5}}));

  // With no action rows there is no handle to follow, so reload, stow, take-up and pickup stay
  // empty. The aim still comes from the on-foot table, which is searched by its own handles.
  const WeaponAnimSets none =
      hero_weapon_sets(on_foot, action_table({}), hash_name("Hero"), hash_name("Torben"), rig,
                       moves, rifle_gaits, kGaitHandles);
  for (const WeaponAnimSet& s : none.sets) {
    EXPECT_TRUE(s.reload.empty() && s.stow.empty() && s.take_up.empty());
  }
  EXPECT_FALSE(none.pickup);
  EXPECT_EQ(none.sets[1].moves.aim, 1u);
}

}  // namespace
}  // namespace kq::alpha::scene
