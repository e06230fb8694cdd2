/*
 * Checks how animation slots are filled from a body's groups and how a rider's clip is tied to a
 * skeleton. build_person_anims goes by preferred handles and, for the bash, falls back on event
 * names and pose distance; complete_move_table refills slots by such tests when the body has kept
 * handles. Slot values are indices into the list given to body_with, so reordering a list changes
 * the numbers expected.
 */
#include "kq-alpha/npc/person_anims.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::npc {
namespace {

using testing::body_with;

TEST(PersonAnims, SlotsTakeTheFirstUsableHandle) {
  PersonBody b = body_with({{0xE34014C3}, {0x2105C540}, {0x479C4A51}, {0xC846E6FD}});
  auto excluded = std::make_shared<HandleSet>(HandleSet{0xE34014C3});
  // Nothing is excluded yet, so the first of the two run handles wins; the same body is built
  // again below with that handle excluded.
  EXPECT_EQ(build_person_anims(b).run, 0u);
  b.excluded_handles = excluded;
  const PersonAnims a = build_person_anims(b);
  EXPECT_EQ(a.run, 1u);  // the excluded handle counts as missing
  EXPECT_EQ(a.die, 2u);
  EXPECT_EQ(a.jump, 3u);
  // One group may fill several slots: the last handle serves both jump and swim.
  EXPECT_EQ(a.swim, 3u);
  EXPECT_FALSE(a.aim);
  EXPECT_FALSE(a.ambient_loop);
}

TEST(PersonAnims, TheThrowNeedsItsReleaseEvent) {
  // The first handle's group lacks the event: the next handle gives the slot.
  const PersonBody b =
      body_with({{0xEC6FFA31, {{"footstep", 0.1f}}}, {0xB2E6ACF6, {{"ReleaseGrenade", 0.42f}}}});
  const PersonAnims a = build_person_anims(b);
  ASSERT_TRUE(a.throw_);
  EXPECT_EQ(a.throw_->group, 1u);
  EXPECT_FLOAT_EQ(a.throw_->time, 0.42f);
}

TEST(PersonAnims, ABashOutsideThePreferredHandlesIsTheNearestInPoseToReady) {
  const PersonBody b = body_with({{0x11, {{"meleebash", 0.3f}}, 1.0f},
                                  {0x178A5642, {}, 0.0f},
                                  {0x22, {{"MeleeBash", 0.5f}}, 0.2f},
                                  {0x33, {{"meleebashlow", 0.6f}}, 0.1f}});
  // Ready has pose 0.0, so the bashes lie at 1.0 (group 0) and 0.2 (group 2), and group 2 wins.
  // Group 3 is nearer still at 0.1, but its event is the low bash and fills the other slot.
  const PersonAnims a = build_person_anims(b);
  EXPECT_EQ(a.ready, 1u);
  ASSERT_TRUE(a.bash);
  EXPECT_EQ(a.bash->group, 2u);
  EXPECT_FLOAT_EQ(a.bash->time, 0.5f);
  ASSERT_TRUE(a.low_bash);
  EXPECT_EQ(a.low_bash->group, 3u);

  // Without a ready group every distance is 0 and the list's first wins.
  const PersonBody no_ready =
      body_with({{0x11, {{"meleebash", 0.3f}}, 1.0f}, {0x22, {{"meleebash", 0.5f}}, 0.2f}});
  EXPECT_EQ(build_person_anims(no_ready).bash->group, 0u);
}

TEST(PersonAnims, APreferredBashHandleWinsOverNearerGroups) {
  const PersonBody b = body_with(
      {{0x178A5642}, {0x22, {{"meleebash", 0.5f}}}, {0x0EFE2B64, {{"meleebash", 0.7f}}, 2.0f}});
  // Group 1 has the same pose as ready, a distance of 0, and still loses to group 2: distance does
  // not count once a preferred handle fits.
  EXPECT_EQ(build_person_anims(b).bash, (TimedGroup{2, 0.7f}));
}

TEST(MoveTable, WithoutKeptHandlesTheTableStaysAsItIsEmptySlotsIncluded) {
  const PersonBody b = body_with({{0x1, {{"JumpTakeOff", 0.1f}}, 0, 1.0f, 0.0f}});
  PersonAnims table;
  EXPECT_EQ(complete_move_table(table, b, {}), table);
}

TEST(MoveTable, SlotsNotKeptAreRefilledByTheirTestsNearestToReady) {
  PersonBody b = body_with({{0x178A5642},
                            {0x2, {{"jumptakeoff_l", 0.1f}}, 0.9f, 1.0f, 0.2f},
                            {0x3, {{"JumpTakeOff", 0.1f}}, 0.1f, 1.0f, 0.3f},
                            {0x4, {{"jumpland", 0.1f}, {"jump", 0.0f}}, 0.0f, 0.5f, 0.1f},
                            {0x5, {{"releasegrenade", 0.35f}}}});
  b.kept_handles = std::make_shared<HandleSet>(HandleSet{0x999});
  PersonAnims table;
  table.ready = 0;
  const PersonAnims done = complete_move_table(table, b, {});
  EXPECT_EQ(done.standing_take_off, 2u);  // the nearer pose of the two that pass
  // A landing in place, though its group also names the jump.
  EXPECT_EQ(done.standing_land, 3u);
  EXPECT_EQ(done.throw_, (TimedGroup{4, 0.35f}));
  // A slot the keep set holds stays.
  table.standing_take_off = 1;
  // The third argument lists the groups to keep. Group 1 is the farther take-off and would lose to
  // group 2 if it were not listed.
  EXPECT_EQ(complete_move_table(table, b, {1}).standing_take_off, 1u);
}

}  // namespace
}  // namespace kq::alpha::npc

namespace kq::alpha::npc {
namespace {

TEST(RiderClips, BindStrictlyThenLenientlyAndLogTheBonesMissing) {
  engine::Skeleton skeleton;
  // Bone ids 1 to 8 match the track names the clip helper counts up from 1. The four skeleton
  // arrays run in parallel, which is why the shortening further down pops from each.
  for (std::uint32_t i = 1; i <= 8; ++i) skeleton.bone_ids.push_back(i);
  skeleton.parents.assign(8, std::nullopt);
  skeleton.rest.assign(8, engine::kIdentityBone);
  skeleton.inverse_bind.assign(8, engine::Mat4(1.0f));
  const auto clip = [](std::uint32_t tracks) {
    engine::DecodedClip d;
    for (std::uint32_t i = 1; i <= tracks; ++i) d.track_names.push_back(i);
    d.track_count = tracks;
    d.frame_count = 1;
    d.duration = 1;
    d.transforms.assign(tracks, assets::TrackTransform{});
    return d;
  };
  ScopedLogCapture log;
  EXPECT_TRUE(bind_rider_skeleton(0x5EA7, clip(8), skeleton, "driver"));
  EXPECT_TRUE(log.lines().empty());
  // Tracks 9 and 10 have no bone. 8 of 10 still binds and 7 of 10 does not, so the limit lies
  // between those two.
  EXPECT_TRUE(bind_rider_skeleton(0x5EA7, clip(10), skeleton, "driver"));
  EXPECT_EQ(log.lines().back(),
            "rider: clip 00005ea7 on driver: 8 of 10 tracks on a bone: bound without the rest");
  skeleton.bone_ids.pop_back();
  skeleton.parents.pop_back();
  skeleton.rest.pop_back();
  skeleton.inverse_bind.pop_back();
  EXPECT_FALSE(bind_rider_skeleton(0x5EA7, clip(10), skeleton, "driver"));
  EXPECT_EQ(log.lines().back(),
            "rider: clip 00005ea7 on driver: 7 of 10 tracks on a bone: not bound");
}

}  // namespace
}  // namespace kq::alpha::npc
