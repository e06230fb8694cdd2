/*
 * Checks how props enter PropsState and how their templates get queued for building. Placing an id
 * looks up its object in the world, records it once, raises both generation counters and either
 * marks the prop ready, if its template is built, or puts the template key in pending and starts
 * the worker. A fake worker counts the starts, so no template is really built here. The last tests
 * cover the questions asked of that queue: whether anything within range is still waiting, and how
 * much.
 */
#include "kq-alpha/props/placement.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

using testing::FakeWorker;

// Ids 1 and 2 share template 0x100, while id 3 uses 0x200, lies 300 m out and is on the wrecked
// list. Only 0x500, the number carried by ids 1 and 2, has a piece mass.
struct Placing : ::testing::Test {
  engine::World world;
  PropsState props;
  PropWorkerConfig config;
  FakeWorker worker;
  // The starter ignores the config it is given; a test sees a start only through worker.started.
  WorkerStarter start = [this](const PropWorkerConfig&) { return worker.start(); };

  void SetUp() override {
    world.placed_by_id[1] = testing::layer_object(0x100, {1, 0, 0}, 0x500);
    world.placed_by_id[2] = testing::layer_object(0x100, {2, 0, 0}, 0x500, true);
    world.placed_by_id[3] = testing::layer_object(0x200, {300, 0, 0}, 0x600);
    auto& t = world.props;
    t.wrecked.insert(3);
    t.piece_masses[0x500] = 50.0f;
  }
};

TEST_F(Placing, SecondPlacementOfAnIdChangesNothing) {
  EXPECT_TRUE(place_prop(props, config, world, 1, start));
  EXPECT_EQ(props.generation, 1u);
  EXPECT_FALSE(place_prop(props, config, world, 1, start));
  EXPECT_EQ(props.placed.size(), 1u);
  EXPECT_EQ(props.generation, 1u);
  EXPECT_EQ(props.generation2, 1u);
  // The 50 comes from the world's piece_masses, found through the object's 0x500.
  EXPECT_EQ(props.part_values.at(1), 50.0f);
}

TEST_F(Placing, OneUnbuiltTemplateIsPendingOnceAndStartsTheWorkerOnce) {
  // Id 99 is not in the world and is skipped without stopping the batch, so two of three are
  // counted. The two placed share 0x100, which is why pending holds one key.
  EXPECT_EQ(place_props(props, config, world, {1, 2, 99}, start), 2u);
  EXPECT_EQ(props.pending, (std::unordered_set<std::uint32_t>{0x100}));
  EXPECT_FALSE(props.templates.at(0x100).built);
  EXPECT_EQ(worker.started, 1);
  // The flag is the true given to id 2's layer object in SetUp.
  EXPECT_EQ(props.placed.at(2).flag, 1);
  EXPECT_TRUE(props.ready.empty());
}

TEST_F(Placing, UnknownIdPlacesNothingAndStartsNoWorker) {
  EXPECT_FALSE(place_prop(props, config, world, 77, start));
  EXPECT_EQ(worker.started, 0);
  EXPECT_EQ(props.generation, 0u);
}

TEST_F(Placing, BuiltTemplateMakesThePropReadyButNotItsWreckStandIn) {
  testing::add_template(props, 0x100, testing::box_template({-1, 0, -1}, {1, 2, 1}));
  EXPECT_TRUE(place_prop(props, config, world, 1, start));
  EXPECT_EQ(props.ready, (std::unordered_set<std::uint32_t>{1}));
  EXPECT_EQ(worker.started, 0);  // nothing to build
  // ensure_prop_placed takes the object itself and no world, so 0x500 cannot lead to a piece mass
  // here and part_values gets no entry, although id 1 with the same number has one.
  EXPECT_TRUE(ensure_prop_placed(props, config, 0xA0000005,
                                 engine::PropObject{0x100, {}, {0, 0, 0, 1}, 0x500, 0}, start));
  EXPECT_EQ(props.ready.size(), 1u);
  EXPECT_FALSE(props.placed.at(0xA0000005).wrecked);
  EXPECT_FALSE(props.part_values.contains(0xA0000005));
  // The stand-in starts the worker even with nothing pending.
  EXPECT_EQ(worker.started, 1);
  // The id is already placed, so the call returns false even though the object differs.
  EXPECT_FALSE(ensure_prop_placed(props, config, 0xA0000005, engine::PropObject{}, start));
}

TEST_F(Placing, PropListedAsWreckedIsPlacedWreckedAndHasNoModel) {
  testing::add_template(props, 0x200, testing::box_template({-1, 0, -1}, {1, 2, 1}));
  // The template is given a model so that the null result below can only come from the prop being
  // wrecked.
  props.templates.at(0x200).built->model = std::make_shared<const PropModelParts>();
  EXPECT_TRUE(place_prop(props, config, world, 3, start));
  EXPECT_TRUE(props.placed.at(3).wrecked);
  EXPECT_EQ(prop_template_model(props, 3), nullptr);
}

TEST_F(Placing, GameFormsNeedAConfigAndAStreamedWorld) {
  engine::StreamWorld stream;
  stream.world = std::make_shared<const engine::World>(world);
  EXPECT_FALSE(spawn_game_prop(props, std::nullopt, &stream, 1, start));
  EXPECT_FALSE(spawn_game_prop(props, config, nullptr, 1, start));
  // Both ids are still unplaced after the refused calls, as the successful spawn of id 1 shows. In
  // the last batch id 1 is already there, so only id 2 counts.
  EXPECT_EQ(place_props_by_ids(props, std::nullopt, &stream, {1, 2}, start), 0u);
  EXPECT_TRUE(spawn_game_prop(props, config, &stream, 1, start));
  EXPECT_EQ(place_props_by_ids(props, config, &stream, {1, 2}, start), 1u);
}

TEST_F(Placing, NamesAreSharedAndReplaced) {
  const std::vector<std::uint32_t> ids{1, 2};
  name_props(props, ids, "crates");
  // This compares the stored pointers, not the text: one string serves the whole group. Renaming
  // id 1 therefore has to give it a new string, since writing through the shared one would rename
  // id 2 as well.
  EXPECT_EQ(props.names.at(1), props.names.at(2));
  set_prop_name(props, 1, "lone crate");
  EXPECT_EQ(*props.names.at(1), "lone crate");
  EXPECT_EQ(*props.names.at(2), "crates");
}

TEST_F(Placing, SettledWhileNothingMattersIsPending) {
  EXPECT_TRUE(props_settled(props));
  place_props(props, config, world, {1, 3}, start);
  EXPECT_FALSE(props_settled(props));  // no snapshot yet
  props.range = 100;
  // Distances are squared, so range 100 is compared as 10000. They are used although the
  // snapshot's generations (0, 0) are behind the props': measured from its focus at the origin,
  // prop 1 would be 1 m away and the answer would be false.
  props.snapshot =
      PropDistanceSnapshot{{{0x100, 200.0f * 200.0f}, {0x200, 300.0f * 300.0f}}, 0, 0, {}};
  EXPECT_TRUE(props_settled(props));  // every pending key beyond range
  props.snapshot->distances[0x100] = 100.0f * 100.0f;
  EXPECT_FALSE(props_settled(props));  // exactly at range counts
  props.pending.clear();
  // A template being built counts like a pending one: 0x100 is still at exactly 100 m in the
  // snapshot.
  props.in_flight.insert(0x100);
  EXPECT_FALSE(props_settled(props));
}

TEST_F(Placing, StatusCountsInRangeFromTheSnapshotOrTheCache) {
  place_props(props, config, world, {1, 3}, start);
  props.range = 100;
  props.failed.insert(0x999);
  props.in_flight.insert(0x998);
  EXPECT_EQ(props_status(props), (PropsStatus{2, 0, 1, 0, 2, 1}));
  // While the generations match, the snapshot's own distances are used. The focus is put at x =
  // 1000 to prove it: measured from there, the props would be 999 m and 700 m away and neither
  // would count.
  props.snapshot = PropDistanceSnapshot{
      {{0x100, 1.0f}, {0x200, 4.0f}}, props.generation, props.generation2, {1000, 0, 0}};
  EXPECT_EQ(props_status(props).pending_in_range, 2u);
  // Once the props have changed, distances come from the snapshot's focus, cached.
  props.generation2 += 1;
  EXPECT_EQ(props_status(props).pending_in_range, 0u);  // both beyond 100 m of (1000, 0, 0)
  EXPECT_EQ(props.in_range_cache.generation2, props.generation2);
  // Moving the focus alone does not refresh the cached count; only a change of generation2 does.
  // Code that needs a new count after a move cannot rely on the focus.
  props.snapshot->focus = {0, 0, 0};
  EXPECT_EQ(props_status(props).pending_in_range, 0u);  // the cache holds at this generation
  props.generation2 += 1;
  EXPECT_EQ(props_status(props).pending_in_range, 1u);  // 0x100 at 1-2 m; 0x200 at 300 m
}

}  // namespace
}  // namespace kq::alpha::props
