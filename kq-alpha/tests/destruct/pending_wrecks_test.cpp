/*
 * Checks how a destroyed object is settled once its wreck prop has had time to be built. Each test
 * puts a wreck prop in place, or leaves it out, then passes a WreckEntry with the object's index
 * and the hit to settle_pending_wrecks. The return value tells whether the entry must be kept for
 * another call: true while the wreck's template is loading, false once the object is settled or
 * has no wreck. The outcome is read from the stream's wrecked and removed sets, the props'
 * collapsing set and the recorded effects.
 */
#include "kq-alpha/destruct/pending_wrecks.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/tests/destruct/recording_lists.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::alpha::destruct {
namespace {

namespace pt = props::testing;
namespace et = engine::testing;

constexpr std::uint32_t kBuilding = 0x300;  // collapses as a building
constexpr std::uint32_t kShed = 0x301;      // has a break sound
// Joined by OR to an object's index to make its wreck prop's key, so object 1 has its wreck under
// 0xA0000001.
constexpr std::uint32_t kWreck = 0xA0000000;

struct PendingWrecks : ::testing::Test {
  std::shared_ptr<engine::World> world = make_world();
  engine::StreamWorld stream = et::hand_world(world);
  props::PropsState props;
  testing::RecordingLists lists;

  static std::shared_ptr<engine::World> make_world() {
    auto w = et::placed_world(
        {et::placed_at(1, kBuilding, {10, 0, 0}), et::placed_at(2, kShed, {20, 0, 0})});
    // Of the two templates, the building's alone has a health entry with a CollapseAnim. The shed
    // has none, and its tests expect no dust.
    w->tables.health_templates[kBuilding] = engine::HealthTemplate{engine::CollapseAnim{}, 50, 0};
    w->tables.sound_keys[kBuilding] = 0x77;  // a collapse plays no break sound
    w->tables.sound_keys[kShed] = 0x55;
    return w;
  }
  void SetUp() override {
    stream.physics = engine::new_physics_world();
    // The offsets (1, 0, 1) and (-1, 0, -1) given below decide where dust rises: with the building
    // at x = 10 they become the points (11, 0, 1) and (9, 0, -1) expected of a collapse.
    props::BuiltTemplate t = pt::wreck_look_template({-1, 0, -1}, {1, 2, 1}, true);
    t.piece_colliders = pt::part_set({pt::box_part({1, 1, 1}, 50, std::nullopt, {0, 1, 0})},
                                     {{1, 0, 1}, {-1, 0, -1}});
    pt::add_template(props, 0x10, std::move(t));
    pt::add_template(props, 0x11, std::nullopt);  // still loading
  }
  // The index serves both as the low bits of the key and as the place in world->placed that gives
  // the position, so it must be 0 or 1 here.
  void place_wreck(std::uint32_t index, std::uint32_t template_key) {
    pt::add_placed(props, index | kWreck, template_key, world->placed[index].position);
  }
};

TEST_F(PendingWrecks, WaitsWhileTheWreckIsBuilt) {
  place_wreck(0, 0x11);
  const WreckEntry wreck{0, DestructHit{kPointHit, {10, 1, 0}, 0}};
  EXPECT_TRUE(settle_pending_wrecks(wreck, props, stream, lists));
  // A second call with nothing changed must wait again, and neither call may mark the object or
  // emit an effect.
  EXPECT_TRUE(settle_pending_wrecks(wreck, props, stream, lists));
  EXPECT_TRUE(lists.seen.empty());
  EXPECT_FALSE(stream.wrecked.contains(0) || stream.removed.contains(0));
}

TEST_F(PendingWrecks, AWreckNeverBuiltLeavesTheObjectGone) {
  EXPECT_FALSE(settle_pending_wrecks(WreckEntry{1, DestructHit{kPointHit, {}, 0}}, props, stream,
                                     lists));
  EXPECT_TRUE(stream.removed.contains(1));
  EXPECT_FALSE(stream.wrecked.contains(1));
  EXPECT_TRUE(lists.seen.empty());
}

TEST_F(PendingWrecks, AHitBuildingCollapsesWithDust) {
  place_wreck(0, 0x10);
  EXPECT_FALSE(settle_pending_wrecks(WreckEntry{0, DestructHit{kPointHit, {10, 1, 3}, 0}}, props,
                                     stream, lists));
  EXPECT_TRUE(stream.wrecked.contains(0));
  EXPECT_TRUE(props.collapsing.contains(kWreck));
  // The whole list is compared, so order counts. The event lies at z = 0 although the hit was at z
  // = 3: its point does not follow the hit point.
  EXPECT_EQ(lists.seen, (std::vector<std::string>{
                            "event 9 at [10.0, 1.0, 0.0]: 0x0",
                            "effect 2 at [11.0, 0.0, 1.0]: 4 (6.0, 6.0)",
                            "particle fx_CollapseCoverDust at [11.0, 0.0, 1.0]",
                            "effect 2 at [9.0, 0.0, -1.0]: 4 (6.0, 6.0)",
                            "particle fx_CollapseCoverDust at [9.0, 0.0, -1.0]",
                        }));
}

TEST_F(PendingWrecks, AShedGetsOnlyItsBreakSound) {
  place_wreck(1, 0x10);
  settle_pending_wrecks(WreckEntry{1, DestructHit{kPointHit, {20, 1, 3}, 0}}, props, stream, lists);
  EXPECT_EQ(lists.seen, (std::vector<std::string>{"event 10 at [20.0, 1.0, 0.0]: 0x55"}));
}

TEST_F(PendingWrecks, AWreckRunIntoIsToppledWithoutDust) {
  place_wreck(0, 0x10);
  place_wreck(1, 0x10);
  settle_pending_wrecks(WreckEntry{0, DestructHit{kPushHit, {5, 0, 0}, 1500}}, props, stream, lists);
  // The list is not cleared between the two calls, so it must be empty here for the later
  // comparison to show the shed's sound alone.
  EXPECT_TRUE(lists.seen.empty());
  settle_pending_wrecks(WreckEntry{1, DestructHit{kPushHit, {5, 0, 0}, 1500}}, props, stream, lists);
  EXPECT_EQ(lists.seen, (std::vector<std::string>{"event 10 at [20.0, 1.0, 0.0]: 0x55"}));
  EXPECT_TRUE(stream.wrecked.contains(0) && stream.wrecked.contains(1));
}

}  // namespace
}  // namespace kq::alpha::destruct
