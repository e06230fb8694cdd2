// Figures: making one from clips at set speeds, gait switching by stance, the newest events,
// the drawn pose, rebinding onto another skeleton and the people's rig description.
#include "kq-alpha/figure/figure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::scene {
namespace {

using namespace testing;
using engine::kGaitIdle;
using engine::kGaitRun;
using engine::kGaitSprint;
using engine::kGaitWalk;

TEST(MakeFigure, SortsClipsIntoGaitsAndStartsTheStartGait) {
  Figure f = gait_figure(kGaitWalk);
  ASSERT_TRUE(f.gait_table);
  const std::map<std::uint8_t, std::uint32_t> expected{
      {kGaitIdle, 0}, {kGaitWalk, 1}, {kGaitRun, 2}, {kGaitSprint, 3}};
  EXPECT_EQ(f.gait_table->clips, expected);
  EXPECT_FLOAT_EQ(f.gait_table->forward[1], 1.0f);
  ASSERT_TRUE(f.player.current);
  EXPECT_EQ(f.player.current->clip, 1u);
  EXPECT_EQ(f.gait, kGaitWalk);
  EXPECT_TRUE(f.aim_enabled);
  EXPECT_FALSE(f.gait_override_active);
  ASSERT_TRUE(f.aim_mask);
  // The mask is the branch from the first aim bone down: spine and hand.
  EXPECT_EQ(**f.aim_mask, (std::vector<std::uint8_t>{0, 0, 1, 1, 0}));
}

TEST(MakeFigure, NeedsBothAimBonesForAnAimMask) {
  const engine::Skeleton s = figure_skeleton(/*with_hand=*/false);
  Figure f = make_figure(s, gait_set(s), kGaitIdle);
  EXPECT_FALSE(f.aim_mask);
}

TEST(ClipForMove, AnswersTheBoundClipsMeasuredSpeed) {
  Figure f = gait_figure();
  const auto walk = clip_for_move(f, kGaitWalk);
  ASSERT_TRUE(walk);
  EXPECT_NEAR(*walk, 1.4f, 1e-5f);
  EXPECT_EQ(clip_index_for_move(f, kGaitSprint), 3u);

  // Without the idle there is no gait table: the figure keeps what it plays.
  const engine::Skeleton s = figure_skeleton();
  std::vector<engine::AnimClip> clips = gait_set(s);
  clips.erase(clips.begin());
  Figure none = make_figure(s, clips, kGaitIdle);
  EXPECT_FALSE(none.gait_table);
  EXPECT_FALSE(clip_for_move(none, kGaitWalk));
  engine::anim_play_loop(none.player, 2);
  set_figure_gait(none, kGaitWalk, {}, kStanceOnFoot);
  EXPECT_EQ(none.player.current->clip, 2u);
  EXPECT_EQ(none.gait, kGaitWalk);
}

TEST(SetFigureGait, PicksClipOverlayAndOverrideByStance) {
  constexpr std::uint32_t kAim = 4, kReady = 5, kRunOverride = 6;
  const GaitClips all{kAim, kReady, kRunOverride, std::nullopt};
  struct Case {
    std::uint8_t stance;
    Gait gait;
    GaitClips clips;
    std::uint32_t playing;
    std::optional<std::uint32_t> overlay;  // the overlay clip, none when cleared
    bool upper_body;                       // the overlay's mask is the upper body, else the aim mask
    bool override_active;
  };
  const Case cases[] = {
      {kStanceOnFoot, kGaitWalk, {}, 1, 0, true, false},    // idle arms over the walk
      {kStanceOnFoot, kGaitIdle, {}, 0, std::nullopt, false, false},
      {kStanceOnFoot, kGaitRun, all, kRunOverride, std::nullopt, false, true},
      {kStanceOnFoot, kGaitWalk, all, 1, 0, true, false},   // walk has no override slot
      {kStanceReady, kGaitIdle, all, kReady, std::nullopt, false, true},
      {kStanceReady, kGaitWalk, all, 1, std::nullopt, false, false},
      {kStanceAiming, kGaitIdle, all, kAim, std::nullopt, false, true},
      {kStanceAiming, kGaitWalk, all, 1, kAim, false, true},
      {kStanceAiming, kGaitRun, all, 2, kAim, false, true},  // overrides are off while aiming
      {kStanceAiming, kGaitWalk, {}, 1, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stance " << int(c.stance) << " gait " << int(c.gait));
    Figure f = gait_figure();
    f.aim = engine::Vec3{0, 0, 1};
    set_figure_gait(f, c.gait, c.clips, c.stance);
    ASSERT_TRUE(f.player.current);
    EXPECT_EQ(f.player.current->clip, c.playing);
    EXPECT_EQ(f.gait, c.gait);
    EXPECT_EQ(f.gait_override_active, c.override_active);
    if (c.overlay) {
      ASSERT_NE(f.player.overlay_mode, engine::OverlayMode::None);
      EXPECT_EQ(f.player.overlay_clip, *c.overlay);
      const engine::BoneMask expected =
          c.upper_body ? *figure_upper_body_mask(f) : *f.aim_mask;
      EXPECT_EQ(f.player.overlay_mask, expected);
    } else {
      EXPECT_EQ(f.player.overlay_mode, engine::OverlayMode::None);
    }
    // Only the aiming stance keeps the aim.
    EXPECT_EQ(f.aim.has_value(), c.stance == kStanceAiming);
  }
}

TEST(AdvanceFigureAnimation, KeepsTheSixteenNewestEvents) {
  const engine::Skeleton s = figure_skeleton();
  std::vector<assets::ClipEvent> events;
  for (int i = 0; i < 20; ++i) events.push_back(event_at(0.01f * static_cast<float>(i + 1)));
  std::vector<engine::AnimClip> clips = gait_set(s);
  clips.push_back(moving_clip(s, 0x20, 0.0f, 1.0f, events));
  Figure f = make_figure(s, clips, kGaitIdle);
  f.events = {{9, 9}};  // an older event goes first
  engine::anim_play_loop(f.player, 4);
  advance_figure_animation(f, 0.5f);
  ASSERT_EQ(f.events.size(), kKeptFigureEvents);
  for (std::uint32_t k = 0; k < kKeptFigureEvents; ++k) {
    EXPECT_EQ(f.events[k], (engine::ClipEventRef{4, k + 4}));
  }
  EXPECT_FLOAT_EQ(f.player.current->time, 0.5f);
}

TEST(SampleFigurePose, HeldClipBeyondItsLengthShowsItsLastPoseInPlace) {
  const engine::Skeleton s = figure_skeleton();
  Figure f = make_figure(s, gait_set(s), kGaitIdle);
  // A clip that raises the pelvis from 1 m to 1.2 m while the root walks off.
  engine::DecodedClip d;
  d.track_names = {kRootId, kPelvisId};
  d.track_count = 2;
  d.frame_count = 2;
  d.duration = 1.0f;
  d.transforms = {at(0, 0, 0), at(0, 1, 0), at(0.5f, 0, 3.0f), at(0, 1.2f, 0)};
  f.held_clip = std::make_shared<const engine::AnimClip>(*engine::bind_clip(d, s, 0x30));
  f.held_time = 5.0f;
  const std::vector<engine::Mat4> palette = sample_figure_pose(f);
  ASSERT_EQ(palette.size(), kBoneCount);
  // The fixture's inverse binds are identities: the palette is the model-space pose.
  EXPECT_NEAR(palette[kPelvis][3][1], 1.2f, 1e-5f);
  EXPECT_NEAR(palette[kRoot][3][0], f.held_clip->pinned_root[0], 1e-6f);
  EXPECT_NEAR(palette[kRoot][3][2], f.held_clip->pinned_root[1], 1e-6f);
}

// With binds that are not identities the bones stay where the pose puts them (a held item, a
// muzzle and a ragdoll's bodies go there) and only the skinning palette takes the binds.
TEST(SampleFigurePose, BonesStayInModelSpaceAndOnlyThePaletteTakesTheBinds) {
  engine::Skeleton s = figure_skeleton();
  Figure standing = make_figure(s, gait_set(s), kGaitIdle);
  const std::vector<engine::Mat4> rest = figure_bone_matrices(standing);
  ASSERT_EQ(rest.size(), kBoneCount);
  for (std::size_t i = 0; i < kBoneCount; ++i) s.inverse_bind[i] = glm::inverse(rest[i]);
  Figure f = make_figure(s, gait_set(s), kGaitIdle);
  const std::vector<engine::Mat4> bones = figure_bone_matrices(f);
  const std::vector<engine::Mat4> palette = sample_figure_pose(f);
  ASSERT_EQ(bones.size(), kBoneCount);
  ASSERT_EQ(palette.size(), kBoneCount);
  EXPECT_NEAR(bones[kPelvis][3][1], rest[kPelvis][3][1], 1e-5f);
  EXPECT_GT(bones[kPelvis][3][1], 0.5f);  // the pelvis stands above the feet
  for (std::size_t i = 0; i < kBoneCount; ++i) {
    const engine::Mat4 want = bones[i] * s.inverse_bind[i];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(palette[i][c][r], want[c][r], 1e-5f) << i;
  }
  // In its rest pose each skin matrix is the identity: the palette is no place to put things.
  EXPECT_NEAR(palette[kPelvis][3][1], 0.0f, 1e-5f);
}

TEST(SampleFigurePose, PaletteIsAsLongAsTheShorterOfPoseAndInverseBinds) {
  engine::Skeleton s = figure_skeleton();
  s.inverse_bind.resize(3);
  Figure f = make_figure(s, gait_set(s), kGaitIdle);
  EXPECT_EQ(sample_figure_pose(f).size(), 3u);
}

TEST(RebindFigure, IdenticalSkeletonSharesEverything) {
  Figure f = gait_figure(kGaitRun);
  f.aim_enabled = false;
  f.gait_override_active = true;
  f.events = {{1, 1}};
  auto same = std::make_shared<const engine::Skeleton>(figure_skeleton());
  const auto r = rebind_figure(f, same);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->clips, f.clips);
  EXPECT_EQ(r->skeleton, same);
  EXPECT_EQ(r->gait, kGaitRun);
  EXPECT_FALSE(r->aim_enabled);
  EXPECT_TRUE(r->gait_override_active);
  EXPECT_TRUE(r->events.empty());
  EXPECT_FALSE(r->player.current);
}

TEST(RebindFigure, OtherSkeletonKeepsTheGaitClipsOrGivesNone) {
  Figure f = gait_figure(kGaitRun);
  // Same bones with an extra one: every gait clip binds, renumbered from 0.
  std::vector<assets::ModelNode> nodes = figure_nodes();
  nodes.push_back(assets::testing::fixture_node(0xA9, 0, {0, 0.5f, 0}));
  const auto r = rebind_figure(f, std::make_shared<const engine::Skeleton>(
                                      engine::build_skeleton(nodes)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->clips->size(), 4u);
  EXPECT_EQ(r->gait_table->clips, f.gait_table->clips);
  EXPECT_EQ(r->gait, kGaitIdle);
  EXPECT_TRUE(r->aim_mask);

  // Without the pelvis the gait clips (root and pelvis tracks) no longer bind.
  nodes = figure_nodes();
  nodes[kPelvis] = assets::testing::fixture_node(0xAF, 0, {0, 1.0f, 0});
  EXPECT_FALSE(rebind_figure(f, std::make_shared<const engine::Skeleton>(
                                    engine::build_skeleton(nodes))));
}

TEST(DescribeRig, NamesTheIdleTheTurningIdleAndTheReferenceClips) {
  Figure f = gait_figure();
  EXPECT_EQ(describe_rig(f),
            "idle 00000010 (turns 0 deg); with turning clips allowed, 00000010 (turns 0 deg); "
            "rifle ready and aimed ; aiming turns the body ? deg with her ahead");

  // A short ready-and-aimed clip with the hand straight ahead: no yaw to turn.
  const engine::Skeleton s = figure_skeleton();
  std::vector<engine::AnimClip> clips = gait_set(s);
  clips.push_back(moving_clip(s, kReadyAimedClip, 0.0f, 0.5f));
  Figure aimed = make_figure(s, clips, kGaitIdle);
  kq::ScopedLogCapture log;
  Figure rig = build_people_rig(aimed);
  EXPECT_EQ(rig.clips, aimed.clips);
  ASSERT_TRUE(rig.player.current);
  EXPECT_EQ(rig.player.current->clip, 0u);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "people's rig: idle 00000010 (turns 0 deg); with turning clips allowed, 00000010 "
                "(turns 0 deg); rifle ready and aimed 0163f2aa (turns 0 deg); aiming turns the "
                "body 0 deg with her ahead"});

  Figure no_idle = make_figure(s, {clips[1]}, kGaitIdle);
  EXPECT_EQ(describe_rig(no_idle), "no idle clip");
}

TEST(DescribeRig, ReportsTheAimedClipsTurn) {
  const engine::Skeleton s = figure_skeleton();
  std::vector<engine::AnimClip> clips = gait_set(s);
  clips.push_back(moving_clip(s, kReadyClip, 0.0f, 0.5f));
  // Ready and aimed with the spine turned half a radian to the right of the forward.
  engine::DecodedClip d;
  d.track_names = {kRootId, kPelvisId, kAimBoneA};
  d.track_count = 3;
  d.frame_count = 1;
  d.duration = 0.5f;
  engine::BoneTransform spine = at(0, 0.3f, 0);
  spine.rotation = {0, std::sin(-0.25f), 0, std::cos(-0.25f)};
  d.transforms = {at(0, 0, 0), at(0, 1, 0), spine};
  clips.push_back(*engine::bind_clip(d, s, kReadyAimedClip));
  Figure f = make_figure(s, clips, kGaitIdle);
  const std::string text = describe_rig(f);
  EXPECT_NE(text.find("rifle ready and aimed 178a5642 (turns 0 deg), 0163f2aa (turns 0 deg); "),
            std::string::npos)
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("aiming turns the body 28\\.6\\d* deg with her ahead$")))
      << text;
}

TEST(AnimGroups, GroupNames) {
  EXPECT_EQ(anim_group_name(Hero::Torben), "characternameanimgroup_torben");
  EXPECT_EQ(anim_group_name(Hero::Dario), "characternameanimgroup_dario");
}

}  // namespace
}  // namespace kq::alpha::scene
