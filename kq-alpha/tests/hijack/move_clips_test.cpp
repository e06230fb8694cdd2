/*
 * Checks the functions that sort an animation clip into a run, a take-off or a landing by its
 * event name, travel, length, direction and pelvis height. Each ClipSpec row goes through clip_of
 * to become a bare AnimClip, and one table puts that clip to six of the functions, so a row states
 * the answer wanted and also the ones that must stay false. The last test covers the name matching
 * alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::hijack {
namespace {

struct ClipSpec {
  std::string name;  // the clip's one event name
  float travel = 0;  // metres over the whole clip
  float length = 1;
  engine::ClipVec2 direction{0, 1};
  float pelvis = 1.0f;
};

engine::AnimClip clip_of(const ClipSpec& c) {
  engine::AnimClip clip;
  clip.length = c.length;
  // Speed is derived so that speed times length gives back the row's travel: 2.5 m over 0.5 s is
  // stored as 5 m/s. A length of zero gives speed 0 instead of a division by zero.
  clip.speed = c.length > 0 ? c.travel / c.length : 0;
  clip.direction = c.direction;
  clip.hip_height = c.pelvis;
  // The last field is an integer, so the float 0.1 goes in as its raw bits; a plain conversion
  // would store 0.
  clip.decoded.events.push_back({c.name, "", std::bit_cast<std::uint32_t>(0.1f)});
  return clip;
}

TEST(MoveClips, EachTestLooksAtTheNameTheTravelTheLengthAndTheWay) {
  const engine::ClipVec2 ahead{0, 1};
  struct Case {
    const char* what;
    ClipSpec clip;
    bool run, run_toward, take_off, standing_off, landing, standing_land;
  };
  // Several limits are pinned from both sides: a standing take-off passes at 0.4 m and fails at
  // 0.5 m, and a standing landing passes at 1 s and fails at 1.01 s.
  const std::vector<Case> cases = {
      {"a run of 4 m is a run", {"Footstep_Run_L", 4.0f}, true, true, false, false, false, false},
      {"a run of 6 m is not", {"footstep_run", 6.0f}, false, false, false, false, false, false},
      // Travel, not speed: 5 m/s over 0.5 s goes 2.5 m.
      {"a short fast run is not", {"footstep_run", 2.5f, 0.5f}, false, false, false, false, false,
       false},
      {"a run sideways", {"footstep_run", 5.0f, 1, {1, 0}}, true, false, false, false, false, false},
      {"a crouched run", {"footstep_run", 5.0f, 1, {0, 1}, 0.85f}, true, false, false, false, false,
       false},
      {"a running take-off", {"JumpTakeOff", 1.0f}, false, false, true, false, false, false},
      {"a standing take-off", {"jumptakeoff", 0.4f}, false, false, false, true, false, false},
      {"a take-off of 0.5 m is neither", {"jumptakeoff", 0.5f}, false, false, false, false, false,
       false},
      {"a running landing of 3 m", {"jumpland", 3.0f, 0.5f}, false, false, false, false, true,
       false},
      {"a running landing", {"jumpland", 4.0f, 0.3f}, false, false, false, false, true, false},
      {"a landing too short", {"jumpland", 3.0f, 0.25f}, false, false, false, false, false, false},
      {"a landing of 0.5 m is neither", {"jumpland", 0.5f}, false, false, false, false, false,
       false},
      {"a standing landing of 1 s", {"JumpLand", 0.0f, 1.0f}, false, false, false, false, false,
       true},
      {"a standing landing too long", {"jumpland", 0.0f, 1.01f}, false, false, false, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::AnimClip clip = clip_of(c.clip);
    EXPECT_EQ(footstep_run(clip), c.run);
    EXPECT_EQ(footstep_run_toward(clip, ahead), c.run_toward);
    EXPECT_EQ(jump_take_off_toward(clip, ahead), c.take_off);
    EXPECT_EQ(standing_take_off(clip), c.standing_off);
    EXPECT_EQ(jump_landing_toward(clip, ahead), c.landing);
    EXPECT_EQ(standing_landing(clip), c.standing_land);
  }
}

TEST(MoveClips, NamesAreMatchedAsPartsWithLetterCaseIgnored) {
  const engine::AnimClip clip = clip_of({"Hero_JumpLand_Rifle"});
  EXPECT_TRUE(names_contain(clip, "jumpland"));
  EXPECT_FALSE(names_contain(clip, "jumptakeoff"));
  EXPECT_FALSE(names_contain(engine::AnimClip{}, "jumpland"));
}

}  // namespace
}  // namespace kq::alpha::hijack
