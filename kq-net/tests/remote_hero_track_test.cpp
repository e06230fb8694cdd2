#include "kq-net/remote_hero_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace kq::net;

HeroState at(uint32_t seq, double time, float x, float vx = 0, float facing = 0,
             Gait gait = Gait::Idle, uint8_t flags = 0) {
  HeroState s;
  s.seq = seq;
  s.time = time;
  s.position = {x, 1, 0};
  s.velocity = {vx, 0, 0};
  s.facing = facing;
  s.gait = gait;
  s.flags = flags;
  return s;
}

TEST(RemoteHeroTrack, StaleSnapshotsAreCountedAndKeptOut) {
  RemoteHeroTrack t;
  push_remote_hero(t, at(5, 1.0, 0), 2.0);
  push_remote_hero(t, at(5, 1.1, 1), 2.1);
  push_remote_hero(t, at(3, 1.2, 2), 2.2);
  EXPECT_EQ(t.ring.size(), 1u);
  EXPECT_EQ(t.stale, 2u);
  EXPECT_EQ(t.last_seq, 5u);
}

TEST(RemoteHeroTrack, ASnapshotNotNewerThanTheNewestIsStale) {
  RemoteHeroTrack t;
  push_remote_hero(t, at(1, 5.0, 0), 6.0);
  push_remote_hero(t, at(2, 4.0, 1), 6.1);  // an earlier time under a later number
  push_remote_hero(t, at(3, 5.0, 2), 6.2);  // the clock held still
  push_remote_hero(t, at(4, 5.5, 3), 6.3);
  EXPECT_EQ(t.ring.size(), 2u);
  EXPECT_EQ(t.stale, 2u);
  EXPECT_EQ(t.last_seq, 4u);
  // A sender stepping its clock by a hair keeps at most the ring's bound.
  for (uint32_t i = 0; i < 10'000; ++i) push_remote_hero(t, at(5 + i, 6.0 + i * 1e-6, 0), 7.0);
  EXPECT_EQ(t.ring.size(), kTrackRing);
  EXPECT_TRUE(std::is_sorted(t.ring.begin(), t.ring.end(),
                             [](const HeroState& a, const HeroState& b) { return a.time < b.time; }));
}

TEST(RemoteHeroTrack, OffsetDropsAtOnceAndCreepsUp) {
  RemoteHeroTrack t;
  push_remote_hero(t, at(1, 10.0, 0), 15.0);
  EXPECT_EQ(t.offset, 5.0);
  push_remote_hero(t, at(2, 10.1, 0), 15.3);  // 0.2 s later than expected
  EXPECT_NEAR(*t.offset, 5.002, 1e-12);
  push_remote_hero(t, at(3, 10.2, 0), 15.1);  // quicker than any so far
  EXPECT_NEAR(*t.offset, 4.9, 1e-12);
}

TEST(RemoteHeroTrack, Sampling) {
  RemoteHeroTrack t;
  EXPECT_FALSE(sample_remote_hero_now(t, 3.0));
  push_remote_hero(t, at(1, 10.0, 0, 0, 3.0f, Gait::Walk, 0x01), 20.0);
  push_remote_hero(t, at(2, 10.1, 2, 4, -3.0f, Gait::Run, 0x04), 20.1);

  auto half = sample_remote_hero(t, 10.05);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->position[0], 1.0f, 1e-5);
  EXPECT_NEAR(half->velocity[0], 2.0f, 1e-5);
  EXPECT_EQ(half->gait, Gait::Run);  // u = 0.5 is not below 0.5
  EXPECT_EQ(half->flags, 0x04);
  // 3.0 to -3.0 turns through pi: about 0.28 rad the short way, halfway is about 3.14.
  EXPECT_NEAR(half->facing, 3.0f + 0.1415927f, 1e-4);

  auto early = sample_remote_hero(t, 10.02);
  EXPECT_EQ(early->gait, Gait::Walk);
  auto before = sample_remote_hero(t, 9.0);
  EXPECT_EQ(before->position[0], 0.0f);
  EXPECT_EQ(before->facing, 3.0f);

  // 1 s past the newest goes only 0.25 s along its velocity.
  auto ahead = sample_remote_hero(t, 11.1);
  EXPECT_NEAR(ahead->position[0], 3.0f, 1e-5);
  EXPECT_EQ(ahead->gait, Gait::Run);

  // On this side's clock: 0.1 s behind, through the offset of 10 s.
  auto now = sample_remote_hero_now(t, 20.15);
  EXPECT_NEAR(now->position[0], 1.0f, 1e-4);
}

TEST(RemoteHeroTrack, KeepsOneSecond) {
  RemoteHeroTrack t;
  for (uint32_t i = 1; i <= 4; ++i) {
    push_remote_hero(t, at(i, 1.5 * i, 0), 1.5 * i);
    EXPECT_EQ(t.ring.size(), 1u);
  }
  for (uint32_t i = 0; i < 60; ++i)
    push_remote_hero(t, at(10 + i, 10 + i / 30.0, 0), 10 + i / 30.0);
  EXPECT_LE(t.ring.size(), 31u);
  EXPECT_LE(t.ring.back().time - t.ring.front().time, 1.0);
  reset_remote_hero(t);
  EXPECT_FALSE(t.offset);
  EXPECT_TRUE(t.ring.empty());
}

}  // namespace
