// The props check: its tick lengths from the single-precision step, the cell order, what the data
// expects of each hit, the summary, and whole runs over a flat Bullet world with props on it.
#include "kq-alpha/testruns/props_check_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using R = PropReaction;
using testing::lines_starting;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first three counts return in the tick sum of the blast test below. An exact quotient is not
// rounded further: 0.5 / 0.25 is 2.
TEST(PropsCheckRun, TickLengthsComeFromTheSinglePrecisionQuotient) {
  struct Case {
    float seconds, step;
    std::uint32_t ticks;
  };
  // Converting a float that does not fit an integer is undefined in C++, so the odd inputs need
  // fixed answers: a negative or NaN quotient gives 0, and 1 / 1e-30 stops at the largest 32-bit
  // value.
  const Case cases[] = {
      {kSliceSeconds, kScenarioStep, 31},   {kSettleSeconds, kScenarioStep, 16},
      {kClosingSeconds, kScenarioStep, 61}, {0.5f, 0.25f, 2},
      {-1.0f, kScenarioStep, 0},            {1.0f, kNaN, 0},
      {1.0f, 1e-30f, 4294967295u},          {0.0f, kScenarioStep, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(check_ticks(c.seconds, c.step), c.ticks) << c.seconds << " / " << c.step;
}

// The area is given as x, z, x, z and its edges belong to it: x = 10, z = 0 is inside, x = 10.5 is
// not. One reversed pair, in x or in z, is enough to leave it empty.
TEST(PropsCheckRun, AreaAndCells) {
  EXPECT_TRUE(inside_props_area({0, 0, 10, 10}, 10, 0));
  EXPECT_FALSE(inside_props_area({0, 0, 10, 10}, 10.5f, 5));
  // Kept as given: a reversed pair holds no point.
  EXPECT_FALSE(inside_props_area({10, 0, 0, 10}, 5, 5));
  EXPECT_FALSE(inside_props_area({0, 10, 10, 0}, 5, 5));
  // Cells are 60 m wide and rounded down, not toward zero: -0.1 lands in cell -1, so cell 0 is not
  // twice as wide as the rest. NaN goes to cell 0 and huge values stop at the integer limit.
  EXPECT_EQ(props_cell(59.9f), 0);
  EXPECT_EQ(props_cell(60.0f), 1);
  EXPECT_EQ(props_cell(-0.1f), -1);
  EXPECT_EQ(props_cell(kNaN), 0);
  EXPECT_EQ(props_cell(1e30f), std::numeric_limits<std::int32_t>::max());
}

// The cell outranks the distance, so she finishes one cell before going to the next. Id 5 is 200 m
// away but leads, being in cell x -1; id 1 is about 70 m away but comes last, being in cell x 1,
// after id 4 at about 78 m.
TEST(PropsCheckRun, TargetsGoCellByCellThenNearestFirst) {
  const auto at = [](std::uint32_t id, Vec3 p) {
    return PropTarget{engine::HitTarget{engine::HitTarget::Entity{id}}, 0, p};
  };
  std::vector<PropTarget> targets = {at(1, {70, 0, 5}), at(2, {50, 0, 65}), at(3, {10, 0, 10}),
                                     at(4, {55, 0, 55}), at(5, {-5, 0, 200}), at(6, {10, 0, 10})};
  // Ids 3 and 6 share one place, so their order is settled only by the sort keeping equals as they
  // were.
  sort_props_targets(targets, Vec3(0));
  std::vector<std::uint32_t> order;
  for (const PropTarget& t : targets) order.push_back(std::get<engine::HitTarget::Entity>(t.target.v).key);
  // Cell x -1 first; in cell (0, 0) the nearer, equals kept in order; then z; then x 1.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 3, 6, 4, 2, 1}));
}

// The lists are compared whole, so the order of the reactions counts as well as which ones are
// there.
TEST(PropsCheckRun, TheDataSaysWhatEachHitShouldDo) {
  // The first number of vehicle and tank is held against a crash threshold or a prop's mass; the
  // second is multiplied by the prop's Car factor. For the gun both numbers and the Bullet factor
  // are multiplied together.
  Hits hits;
  hits.vehicle = {1000, 10};
  hits.tank = {32000, 8};
  hits.rounds = {30, 10};
  using Physics = engine::PropPhysicsTemplate;
  const auto crash = [](std::uint8_t kind, float at) { return engine::CrashableValue{at, kind}; };
  struct Case {
    const char* what;
    PropsCheckHit hit;
    TargetData data;
    std::vector<R> expected;
  };
  // Many rows come in pairs on either side of a limit. A car does 10 * 5 = 50, which breaks health
  // 50 but not 51. The gun does 30 * 10 * 1 = 300, against 300 and 301. A mass of 1000 equals the
  // car's and still blocks, while 999 moves. A blast of 40 breaks health 40 but not 41. A mass at
  // the float maximum is treated as immovable.
  const Case cases[] = {
      {"knocked over", PropsCheckHit::Vehicle, {.crashable = crash(1, 0)}, {R::Break, R::Move}},
      {"flattened by a tank", PropsCheckHit::Tank, {.crashable = crash(2, 0)}, {R::Break, R::Move}},
      {"too heavy for a car", PropsCheckHit::Vehicle, {.crashable = crash(0, 1500)}, {R::Block}},
      {"a tank breaks it", PropsCheckHit::Tank, {.crashable = crash(0, 1500)}, {R::Break}},
      {"no physics, car strong enough", PropsCheckHit::Vehicle, {.health = 50, .car = 5}, {R::Break}},
      {"no physics, car too weak", PropsCheckHit::Vehicle, {.health = 51, .car = 5}, {R::Block}},
      {"no physics, no health", PropsCheckHit::Vehicle, {.car = 5}, {R::Block}},
      {"physics flag, breakable", PropsCheckHit::Vehicle,
       {.health = 10, .physics = Physics{std::nullopt, 1}, .car = 1}, {R::Block, R::Move, R::Break}},
      {"physics flag, no Car", PropsCheckHit::Vehicle, {.health = 10, .physics = Physics{std::nullopt, 1}},
       {R::Block, R::Move}},
      {"heavier than the car", PropsCheckHit::Vehicle, {.physics = Physics{1000.0f, 0}}, {R::Block, R::Move}},
      {"lighter, breakable", PropsCheckHit::Vehicle, {.health = 5, .physics = Physics{999.0f, 0}, .car = 1},
       {R::Break, R::Move}},
      {"lighter", PropsCheckHit::Tank, {.physics = Physics{999.0f, 0}}, {R::Move}},
      {"rounds enough", PropsCheckHit::Gun, {.health = 300, .bullet = 1}, {R::Break}},
      {"rounds short", PropsCheckHit::Gun, {.health = 301, .bullet = 1}, {R::Block, R::Move}},
      {"no Bullet factor", PropsCheckHit::Gun, {.health = 1}, {R::Block, R::Move}},
      {"blast enough", PropsCheckHit::Blast, {.health = 40, .blast = 40}, {R::Break}},
      {"blast, no physics", PropsCheckHit::Blast, {.health = 41, .blast = 40}, {R::Block}},
      {"blast, flag", PropsCheckHit::Blast, {.physics = Physics{std::nullopt, 2}}, {R::Block, R::Move}},
      {"blast, immovable mass", PropsCheckHit::Blast,
       {.physics = Physics{std::numeric_limits<float>::max(), 0}}, {R::Block, R::Move}},
      {"blast, movable", PropsCheckHit::Blast, {.physics = Physics{20.0f, 0}}, {R::Move, R::Break}},
  };
  for (const Case& c : cases) EXPECT_EQ(expected_reactions(c.hit, hits, c.data), c.expected) << c.what;
}

// Each blast is weighed by the cell where the class's row meets the blast's key: 40 * 0.5 = 20.
// The blast with key 0 counts in full, 10, and the one whose cell is absent adds nothing, so the
// total is 30.
TEST(PropsCheckRun, TheClassDataWeighsTheBlastsByItsRow) {
  engine::WorldTables tables;
  const std::uint32_t kFence = assets::hash_name("Fence"), kRocket = 0x77, kOther = 0x78;
  // The table takes its row keys, then its column keys, then the cells. Two columns with a single
  // cell leave the second column without a value, and the lookup must cope with that.
  tables.modifiers = engine::ModifierTable{{kFence}, {kRocket, kOther}, {0.5f}};  // no cell for kOther
  tables.modifier_keys[1] = kFence;
  tables.health_values[1] = 30;
  tables.crashable_set[1] = engine::CrashableValue{100, 3};
  Hits hits;
  hits.blast = {{40, kRocket}, {10, 0}, {7, kOther}};
  const TargetData d = props_target_data(tables, 1, hits);
  EXPECT_EQ(d.health, 30.0f);
  EXPECT_EQ(d.blast, 40 * 0.5f + 10);
  EXPECT_FALSE(d.crashable) << "a kind of 3 or more counts as none";
  // Without a row only the keyless blast counts; health 0 is no health.
  tables.health_values[2] = 0;
  // Class 2 has no modifier key, so both keyed blasts drop out and 10 is left.
  const TargetData bare = props_target_data(tables, 2, hits);
  EXPECT_EQ(bare.blast, 10.0f);
  EXPECT_FALSE(bare.health);
}

// A radius below 1 gives 0, and NaN must do so too although every ordered comparison with it is
// false. At radius 1 the full 100 comes back; at radius 9 with a middle argument of 0, 90 / 9 =
// 10.
TEST(PropsCheckRun, BlastDamageAtItsRadius) {
  EXPECT_EQ(blast_damage_at_radius(0.5f, 10, 100), 0.0f);
  EXPECT_EQ(blast_damage_at_radius(kNaN, 10, 100), 0.0f);
  EXPECT_EQ(blast_damage_at_radius(1.0f, 10, 100), 100.0f);
  EXPECT_EQ(blast_damage_at_radius(9.0f, 0, 90), 10.0f);
}

// A row key is a hash, so a name can be shown only for the rows the check knows. The hash of
// "Boat" gives "-", just like a class with no key.
TEST(PropsCheckRun, RowNamesAndTheSummary) {
  engine::WorldTables tables;
  tables.modifier_keys[1] = assets::hash_name("Fence");
  tables.modifier_keys[2] = assets::hash_name("Boat");
  EXPECT_EQ(damage_row_name(tables, 1), "Fence");
  EXPECT_EQ(damage_row_name(tables, 2), "-");
  EXPECT_EQ(damage_row_name(tables, 3), "-");

  PropsCounts counts;
  // With nothing tried the percentages must print as 0.0, not as the result of dividing by zero.
  EXPECT_EQ(props_summary_line(PropsCheckHit::Gun, counts),
            "props-check summary: Gun: 0 props tried, 0 as the data says (0.0%), 0 reacted (0.0%), 0 not loaded; {}");
  // Each tally key pairs the reaction seen with whether the data expected it. In all 1 + 2 + 1 + 3
  // = 7 were tried and 2 + 3 = 5 agree, 71.4%. Block counts as a reaction and Vanish does not, so
  // 6 reacted, 85.7%. The 4 not loaded stay outside the 7. The entries print in key order, not in
  // the order given here.
  counts.tally = {{{R::Vanish, false}, 1}, {{R::Break, true}, 2}, {{R::Block, false}, 1}, {{R::Block, true}, 3}};
  counts.not_loaded = 4;
  EXPECT_EQ(props_summary_line(PropsCheckHit::Tank, counts),
            "props-check summary: Tank: 7 props tried, 5 as the data says (71.4%), 6 reacted (85.7%), 4 not "
            "loaded; {(Block, false): 1, (Block, true): 3, (Vanish, false): 1, (Break, true): 2}");
}

// Props on the flat world: boxes 2 m high with a physics record, one template that breaks.
struct PropsGame : ::testing::Test {
  testing::FlatGame flat;
  static constexpr std::uint32_t kCrate = 0x500, kSturdy = 0x501;

  // The crate has a mass of 50 and no flag, so a blast should move or break it; the sturdy one has
  // a flag and no mass, so it should block or move. Only the crate gets a name, which is why the
  // other is logged as 00000501.
  PropsGame() {
    flat.her_at(Vec3(0, 0, 0));
    flat.game.scene.hero->placed = true;
    flat.game.scene.hero->body.grounded = true;
    auto& tables = flat.world->tables;
    tables.prop_physics_templates[kCrate] = engine::PropPhysicsTemplate{50.0f, 0};
    tables.prop_physics_templates[kSturdy] = engine::PropPhysicsTemplate{std::nullopt, 1};
    tables.name_by_id[kCrate] = "Crate";
    props::testing::add_template(flat.game.scene.props, kCrate, props::testing::box_template({-1, 0, -1}, {1, 2, 1}));
    props::testing::add_template(flat.game.scene.props, kSturdy, props::testing::box_template({-1, 0, -1}, {1, 2, 1}));
  }
  // Adds the prop to the scene's list without a physics body, so blasts and rounds have nothing to
  // push or hit.
  void prop(std::uint32_t id, std::uint32_t key, Vec3 at) {
    props::testing::add_placed(flat.game.scene.props, id, key, {at.x, at.y, at.z});
  }
  // Returns the number of props tried. The callback stands for drawing a frame: it counts the
  // calls and reports no error, so the run goes on to its end. The count is reset first, so each
  // run is counted alone.
  std::uint32_t run(PropsCheckHit hit, std::optional<PropsArea> area = std::nullopt) {
    frames = 0;
    return run_props_check(flat.game, hit, area, kScenarioStep, [this]() -> std::optional<Error> {
      ++frames;
      return std::nullopt;
    });
  }
  int frames = 0;
};

// Not even the header is logged, unlike a run that has her but finds no targets.
TEST_F(PropsGame, WithoutHerNothingIsDone) {
  prop(7, kCrate, Vec3(10, 0, 10));
  flat.game.scene.hero.reset();
  kq::ScopedLogCapture log;
  EXPECT_EQ(run(PropsCheckHit::Blast), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PropsGame, NoTargetsLogsTheHeaderAlone) {
  prop(7, kCrate, Vec3(10, 0, 10));
  // A health other than a round full value, so that putting it back can be told from filling it
  // up.
  flat.game.scene.combat.health = 80;
  kq::ScopedLogCapture log;
  // Outside the area, and props standing in for placed objects or flagged are left out.
  prop(0xA0000003, kCrate, Vec3(5, 0, 5));
  // When an area is given it decides alone: the prop at (10, 10) is well within 1500 m of her but
  // outside 100 to 200, so it is left out.
  EXPECT_EQ(run(PropsCheckHit::Gun, PropsArea{100, 100, 200, 200}), 0u);
  const auto lines = lines_starting(log, "props-check");
  ASSERT_EQ(lines.size(), 1u) << kq::join_texts(log.lines(), "\n");
  EXPECT_TRUE(lines[0].starts_with("props-check: Gun over 0 props in Some((100.0, 100.0, 200.0, 200.0)) (else "
                                   "within 1500 m of [0, 0, 0]); Hits { vehicle: (1000.0, 10.0), tank: (32000.0, "
                                   "8.0), rounds: (30, "))
      << lines[0];
  // The closing second: her health back, and frames every sixth tick.
  EXPECT_EQ(flat.game.scene.combat.health, 80.0f);
  // The closing second is 61 ticks, and a frame falls on ticks 0, 6 and so on up to 60, which
  // makes 11.
  EXPECT_EQ(frames, 11);
}

TEST_F(PropsGame, ABlastOverTwoPropsOfOneCell) {
  prop(7, kCrate, Vec3(10, 0, 10));
  prop(8, kSturdy, Vec3(14, 0, 10));
  flat.game.scene.combat.health = 80;
  kq::ScopedLogCapture log;
  // Both props lie in cell (0, 0), so she is set down once for the two.
  EXPECT_EQ(run(PropsCheckHit::Blast), 2u);
  const auto lines = lines_starting(log, "props-check");
  ASSERT_EQ(lines.size(), 4u) << kq::join_texts(log.lines(), "\n");
  EXPECT_TRUE(lines[0].starts_with("props-check: Blast over 2 props in None (else within 1500 m of [0, 0, 0]); "));
  // No body stands for either: the blast leaves them as they are, recorded as Block.
  EXPECT_EQ(lines[1],
            "props-check: Blast Entity(7) Crate row - health None physics Some((Some(50.0), 0)) crash None: Block, "
            "data [Move, Break] -> MISS");
  // The same Block is right here, because the flag of 1 puts it on the expected list; matching one
  // entry of the list is enough.
  EXPECT_EQ(lines[2],
            "props-check: Blast Entity(8) 00000501 row - health None physics Some((None, 1)) crash None: Block, data "
            "[Block, Move] -> ok");
  EXPECT_EQ(lines[3],
            "props-check summary: Blast: 2 props tried, 1 as the data says (50.0%), 2 reacted (100.0%), 0 not loaded; "
            "{(Block, false): 1, (Block, true): 1}");
  // One arrival for the cell (a slice after the wait), a settle each, the closing second.
  EXPECT_EQ(flat.game.ticks, 31u + 16u + 16u + 61u);
  EXPECT_EQ(flat.game.scene.combat.health, 80.0f);
  // She was moved to the props for the blasts, so this shows that she is brought back to where she
  // began.
  const Vec3 her = flat.game.scene.hero->body.position;
  EXPECT_NEAR(her.x, 0, 1e-4f);
  EXPECT_NEAR(her.z, 0, 1e-4f);
}

TEST_F(PropsGame, ARoundThatReachesNothingAndAModelNotIn) {
  prop(7, kSturdy, Vec3(10, 0, 10));
  prop(9, 0x777, Vec3(20, 0, 10));  // no template built: never loaded
  // The physics record makes this prop a target at all: the gun skips props without any data, and
  // then the missing model would not be reported.
  flat.world->tables.prop_physics_templates[0x777] = engine::PropPhysicsTemplate{std::nullopt, 1};
  kq::ScopedLogCapture log;
  // Two props are targets but only one counts as tried; the one whose model is not in gets a line
  // of its own and goes to the "not loaded" count.
  EXPECT_EQ(run(PropsCheckHit::Gun), 1u);
  const auto lines = lines_starting(log, "props-check");
  ASSERT_EQ(lines.size(), 4u) << kq::join_texts(log.lines(), "\n");
  // None is recorded when no round arrives, and it is on no expected list here, so it is a miss
  // with its reason added in brackets.
  EXPECT_EQ(lines[1],
            "props-check: Gun Entity(7) 00000501 row - health None physics Some((None, 1)) crash None: None, data "
            "[Block, Move] -> MISS (no round reaches it)");
  EXPECT_TRUE(lines[2].starts_with("props-check: Gun Entity(9) 00000777 at [20, 0, 10]: its model is not in; she is "
                                   "at Some(["))
      << lines[2];
  EXPECT_NE(lines[2].find("the world's focus ["), std::string::npos) << lines[2];
  EXPECT_TRUE(lines[3].ends_with("1 not loaded; {(None, false): 1}")) << lines[3];
}

// Neither template has health, physics or crash data, so the number of parts is all that can make
// one a target. The gun takes neither; the vehicle takes the one with two parts and leaves the one
// with a single part.
TEST_F(PropsGame, WithoutDataOnlyAVehicleTriesAPropOfTwoPartsOrMore) {
  constexpr std::uint32_t kTwoParts = 0x510, kOnePart = 0x511;
  for (const auto& [key, kinds] : {std::pair{kTwoParts, std::vector<std::uint32_t>{1, 0}},
                                   std::pair{kOnePart, std::vector<std::uint32_t>{1}}}) {
    // The box keeps its shape but gets a model with the listed part kinds; it is the length of
    // that list, 2 or 1, that the check goes by.
    props::BuiltTemplate built = props::testing::box_template({-1, 0, -1}, {1, 2, 1});
    auto parts = std::make_shared<props::PropModelParts>();
    parts->part_kinds = kinds;
    built.model = parts;
    props::testing::add_template(flat.game.scene.props, key, built);
  }
  prop(7, kTwoParts, Vec3(10, 0, 10));
  prop(8, kOnePart, Vec3(12, 0, 10));
  kq::ScopedLogCapture log;
  // Both runs write to one capture. The gun's run leaves its header at index 0, so the vehicle's
  // lines start at index 1.
  EXPECT_EQ(run(PropsCheckHit::Gun), 0u);
  EXPECT_EQ(run(PropsCheckHit::Vehicle), 1u);
  const auto lines = lines_starting(log, "props-check");
  ASSERT_GE(lines.size(), 4u) << kq::join_texts(log.lines(), "\n");
  EXPECT_TRUE(lines[0].starts_with("props-check: Gun over 0 props ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("props-check: Vehicle over 1 props ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("props-check: Vehicle Entity(7) 00000510 row - health None physics None crash "
                                   "None: "))
      << lines[2];
  EXPECT_TRUE(lines[2].ends_with("; parts standing 2 of 2")) << lines[2];
  // Props tried for their parts get a further line that sums up the parts still standing.
  EXPECT_EQ(lines[3], "props-check parts: Vehicle: 1 props broken a part at a time hit; parts standing after the "
                      "hit 2 of 2");
}

// Getting out comes before the search for targets can matter: no prop is placed here, and her seat
// is still empty after the run.
TEST_F(PropsGame, SheGetsOutOfHerVehicleFirst) {
  flat.vehicle("jeep", "car", Vec3(30, 1, 30));
  flat.seat_her(0);
  kq::ScopedLogCapture log;
  run(PropsCheckHit::Vehicle);
  EXPECT_EQ(lines_starting(log, "props-check: she gets out").size(), 1u);
  EXPECT_FALSE(flat.game.scene.hero->seat);
}

}  // namespace
}  // namespace kq::alpha::testruns
