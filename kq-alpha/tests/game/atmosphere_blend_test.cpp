// The frame's finishing with injected switches: the tone-mapping choice, the overrides, the
// designator look and the brightness; the overhead view and the camera shake.
#include "kq-alpha/game/atmosphere_blend.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include <limits>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

// A frame that already carries the game's own tone map, which finish_frame may keep or drop.
render::FrameDescription with_tone_map() {
  render::FrameDescription f;
  f.tone_map = render::ToneMap{};
  return f;
}

TEST(FinishFrame, TheGameToneMapOnlyWhenTheSwitchIsSetAndNotFit) {
  struct Case {
    std::optional<std::string> tonemap;
    bool atmosphere_tone_map;
    bool kept;
  };
  // The tone map survives only if the switch is set to something other than "fit" and the frame
  // brought one. The comparison minds capitals, so "FIT" counts as any other value and keeps it.
  // In the last row the switch is on but there is nothing to keep, so the frame gets the fitted
  // look.
  const Case cases[] = {
      {std::nullopt, true, false}, {"on", true, true}, {"FIT", true, true}, {"fit", true, false}, {"on", false, false},
  };
  for (const Case& k : cases) {
    render::FrameDescription f = k.atmosphere_tone_map ? with_tone_map() : render::FrameDescription{};
    finish_frame(f, {k.tonemap, {}, false}, {});
    EXPECT_EQ(f.tone_map.has_value(), k.kept) << k.tonemap.value_or("(unset)");
    if (k.kept) {
      EXPECT_EQ(f.exposure, 1.0f);
      EXPECT_EQ(f.saturation, 1.0f);
      EXPECT_FALSE(f.fitted_exposure);
    } else {
      EXPECT_EQ(f.exposure, 0.9f);
      EXPECT_EQ(f.saturation, 1.5f);
      EXPECT_EQ(f.contrast, 1.35f);
      // The grade arrives unscaled, so the default look passed as the last argument has to carry
      // the neutral brightness.
      EXPECT_EQ(f.grade, (render::Rgb{1.3f, 0.95f, 0.7f}));
      EXPECT_EQ(f.fitted_exposure, kFittedExposure);
    }
  }
}

TEST(FinishFrame, OverridesInOrderWithTheirCountsAndSwitches) {
  struct Case {
    const char* post;
    std::optional<std::string> tonemap;
    void (*check)(const render::FrameDescription&);
  };
  // Entries act on top of the look that the tone-mapping choice has set. A grade needs three
  // numbers: "1/2" is ignored and the fitted 1.3 stays. An entry for mono creates no ramp where
  // the frame has none.
  const Case cases[] = {
      {"grade=1/2", std::nullopt, [](const render::FrameDescription& f) { EXPECT_EQ(f.grade[0], 1.3f); }},
      {"grade=1/2/3", std::nullopt,
       [](const render::FrameDescription& f) { EXPECT_EQ(f.grade, (render::Rgb{1, 2, 3})); }},
      {"key=0.4,adapt=0.8", std::nullopt,
       [](const render::FrameDescription& f) {
         // These two change the fitted exposure already in the frame. With the switch "on" there
         // is none, and the next row shows that key does not create one, so the game's tone map is
         // not joined by a second exposure control.
         EXPECT_EQ(f.fitted_exposure->key, 0.4f);
         EXPECT_EQ(f.fitted_exposure->strength, 0.8f);
       }},
      {"key=0.4", "on", [](const render::FrameDescription& f) { EXPECT_FALSE(f.fitted_exposure); }},
      {"haze=2,haze=2,inscatter=3,density=0.5", std::nullopt,
       [](const render::FrameDescription& f) {
         // Haze multiplies where exposure replaces, so repeating it adds up: from 1, two entries
         // of 2 give 2 and then 4, in both scattering terms.
         EXPECT_EQ(f.rayleigh[1], 4.0f);
         EXPECT_EQ(f.mie[2], 4.0f);
         EXPECT_EQ(f.in_scattering, 3.0f);
         EXPECT_EQ(f.ground_density, 0.5f);
       }},
      {"exposure=2,exposure=3,bloom=0.3,threshold=0.7,contrast=1.1,saturation=0.5,Bloom=9", std::nullopt,
       [](const render::FrameDescription& f) {
         EXPECT_EQ(f.exposure, 3.0f);  // the later entry wins
         EXPECT_EQ(f.bloom, 0.3f);     // a key with a capital matches nothing
         EXPECT_EQ(f.bloom_threshold, 0.7f);
         EXPECT_EQ(f.contrast, 1.1f);
         EXPECT_EQ(f.saturation, 0.5f);
       }},
      {"mono=0.5", std::nullopt, [](const render::FrameDescription& f) { EXPECT_FALSE(f.monochrome_ramp); }},
  };
  for (const Case& k : cases) {
    render::FrameDescription f = with_tone_map();
    // Starting from ones lets the checks read the multiplier directly.
    f.rayleigh = {1, 1, 1};
    f.mie = {1, 1, 1};
    finish_frame(f, {k.tonemap, parse_post_overrides(std::string(k.post)), false}, {});
    SCOPED_TRACE(k.post);
    k.check(f);
  }
}

TEST(FinishFrame, DesignatorLookBrightnessAndShadows) {
  struct Case {
    double brightness;
    float scale;
  };
  // The scale doubles for every 50 steps of brightness, 2^((b - 50) / 50): 75 gives 2^0.5, about
  // 1.414, and 0 gives 0.5. Values outside 0 to 100 are held at the ends, so 250 scales like 100,
  // by 2, and -9 like 0.
  for (const Case& k : {Case{50, 1.0f}, Case{75, std::sqrt(2.0f)}, Case{0, 0.5f}, Case{250, 2.0f}, Case{-9, 0.5f}}) {
    render::FrameDescription f;
    // The switch is "on" but the frame has no tone map, so the fitted grade of 1.3 and 0.7 is what
    // gets scaled.
    finish_frame(f, {"on", {}, false}, {false, k.brightness, true});
    EXPECT_NEAR(f.grade[0], 1.3f * k.scale, 1e-5f) << k.brightness;
    EXPECT_NEAR(f.grade[2], 0.7f * k.scale, 1e-5f) << k.brightness;
    EXPECT_EQ(f.shadow_distance, 200.0f);
  }
  render::FrameDescription f;
  // The override finds no ramp to act on because the designator look is put in later, so the ramp
  // keeps its own 0.9. Saturation likewise ends at 0.15 instead of the fitted 1.5.
  finish_frame(f, {std::nullopt, parse_post_overrides(std::string("mono=0.5")), false}, {true, 50, false});
  EXPECT_EQ(f.monochrome_ramp, (render::Rgba{0.46f, 0.46f, 0.44f, 0.9f}));  // after the overrides
  EXPECT_NEAR(f.saturation, 0.15f, 1e-6f);
  EXPECT_EQ(f.grain, 0.07f);
  EXPECT_EQ(f.shadow_distance, 0.0f);
}

TEST(OverheadView, StraightDownFrom170MetresAboveThePoint) {
  // The arguments are x, z, the height of the ground and the aspect ratio. The eye is 170 m above
  // that ground, 12 + 170 = 182.
  const render::FrameDescription f = overhead_designator_view(30, -40, 12, 2.0f);
  const render::Vec3 eye = render::eye_position(f);
  EXPECT_NEAR(eye[0], 30.0f, 1e-4f);
  EXPECT_NEAR(eye[1], 182.0f, 1e-4f);
  EXPECT_NEAR(eye[2], -40.0f, 1e-4f);
  // The eye's place says nothing about where it looks. A depth equal to the full height shows that
  // the point below lies straight along the view.
  EXPECT_NEAR(render::view_depth(f, {30, 12, -40}), 170.0f, 1e-3f);
  EXPECT_EQ(f.projection[5], 3.090909f);
  // The horizontal scale is the vertical one divided by the aspect ratio, so a wider window shows
  // more to the sides and the same from top to bottom.
  EXPECT_EQ(f.projection[0], 3.090909f / 2.0f);
  EXPECT_EQ(f.far, 8000.0f);
}

TEST(CameraShake, OnlyWithAmplitudeAndTimeLeft) {
  const render::Mat4 still = render::identity_matrix();
  struct Case {
    float amplitude, remaining;
    bool turned;
  };
  // Both numbers have to be above zero. A negative amplitude counts as no shake, and the matrix
  // then stays exactly as it was.
  for (const Case& k : {Case{0, 1, false}, Case{1, 0, false}, Case{-1, 1, false}, Case{0.5f, 1, true}}) {
    render::Mat4 view = still;
    shake_view(view, k.amplitude, k.remaining);
    EXPECT_EQ(view != still, k.turned) << k.amplitude << " " << k.remaining;
  }
}

struct Blend : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  FinishingSwitches switches;

  // Puts a hero at the given place and hands the camera to her. Without the second step the free
  // camera would win over the designator's view and the scripts' shot.
  void place_her(engine::Vec3 at) {
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.hero->body.position = at;
    game.camera_follows_hero = true;
  }
};

TEST_F(Blend, WithoutAWorldTheCameraAndFinishingAreStillSet) {
  // Nobody is followed here, so the eye has to come from the free camera. The exposure and
  // saturation below are the fitted ones, as the tone-mapping switch is unset.
  game.free_camera = {{1, 2, 3}, 0, 0};
  const render::FrameDescription f = blend_atmosphere(game, 60, 16.0f / 9.0f, switches);
  const render::Vec3 eye = render::eye_position(f);
  EXPECT_NEAR(eye[0], 1.0f, 1e-4f);
  EXPECT_NEAR(eye[2], 3.0f, 1e-4f);
  EXPECT_EQ(f.exposure, 0.9f);
  EXPECT_EQ(f.saturation, 1.5f);
}

TEST_F(Blend, TheDesignatorsMapViewLooksDownInMonochrome) {
  place_her({0, 7, 0});
  struct Case {
    player::DesignatorState state;
    bool overhead;
  };
  // Viewing the map and designating for the satellite look down from above, while the laser keeps
  // her own view. The pair is x and z, and the height comes from her own position: 7 + 170 = 177.
  const Case cases[] = {
      {player::designator::Idle{}, false},
      {player::designator::Viewing{{30, -40}}, true},
      {player::designator::Designating{player::DesignatorKind::Satellite, {30, -40}}, true},
      {player::designator::Designating{player::DesignatorKind::Laser, {30, -40}}, false},
  };
  for (const Case& k : cases) {
    game.designator.state = k.state;
    const render::FrameDescription f = blend_atmosphere(game, 60, 2.0f, switches);
    EXPECT_EQ(f.monochrome_ramp.has_value(), k.overhead) << k.state.index();
    if (k.overhead) {
      const render::Vec3 eye = render::eye_position(f);
      EXPECT_NEAR(eye[0], 30.0f, 1e-3f);
      EXPECT_NEAR(eye[1], 177.0f, 1e-3f);
      EXPECT_NEAR(eye[2], -40.0f, 1e-3f);
    }
  }
}

// The scripts' shot looks from its eye at its target, in place of the designator's map view; the
// free camera still wins, and a shot that is not finite keeps her own camera.
TEST_F(Blend, TheScriptsCameraShotLooksFromItsEyeAtItsTarget) {
  place_her({0, 7, 0});
  game.designator.state = player::designator::Viewing{{30, -40}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string name;
    CameraShot shot;
    bool free_camera;
    std::optional<render::Vec3> eye;  // none: not the shot's
  };
  // With the eye on the target there is no direction to look in, yet the camera must still stand
  // at the eye. The free camera row uses a good shot, so only the camera choice can turn it down.
  const Case cases[] = {
      {"shot", {{5, 10, 5}, {5, 10, 25}}, false, render::Vec3{5, 10, 5}},
      {"eye on the target", {{1, 2, 3}, {1, 2, 3}}, false, render::Vec3{1, 2, 3}},
      {"free camera", {{5, 10, 5}, {5, 10, 25}}, true, std::nullopt},
      {"NaN eye", {{nan, 10, 5}, {5, 10, 25}}, false, std::nullopt},
  };
  kq::ScopedLogCapture log;
  for (const Case& k : cases) {
    game.camera_shot = k.shot;
    game.camera_follows_hero = !k.free_camera;
    const render::FrameDescription f = blend_atmosphere(game, 60, 2.0f, switches);
    const render::Vec3 eye = render::eye_position(f);
    if (k.eye) {
      EXPECT_NEAR(eye[0], (*k.eye)[0], 1e-3f) << k.name;
      EXPECT_NEAR(eye[1], (*k.eye)[1], 1e-3f) << k.name;
      EXPECT_NEAR(eye[2], (*k.eye)[2], 1e-3f) << k.name;
      // The shot takes the place of her designator's map view; its monochrome look stays.
      EXPECT_TRUE(f.monochrome_ramp.has_value()) << k.name;
    } else {
      EXPECT_FALSE(std::abs(eye[0] - 5.0f) < 1e-3f && std::abs(eye[2] - 5.0f) < 1e-3f) << k.name;
    }
  }
  game.camera_follows_hero = true;
  (void)blend_atmosphere(game, 60, 2.0f, switches);
  // The NaN shot of the last row is still set, so it has now been turned down twice. It is logged
  // once and not on every frame.
  EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

TEST_F(Blend, TheTraceSpeaksOncePerHalfSecondOfTheChange) {
  engine::StreamWorld stream;
  stream.world = std::make_shared<engine::World>();
  game.scene.stream_world = std::move(stream);
  game.atmosphere_set = AtmosphereSet{};
  switches.atmosphere_trace = true;
  kq::ScopedLogCapture log;
  // The times fall into the half seconds 0, 0, 1, 1 and 2, and the first frame in each one speaks.
  // That gives three lines, the second of them at 0.6 s.
  for (float seconds : {0.2f, 0.3f, 0.6f, 0.7f, 1.2f}) {
    game.atmosphere.elapsed = seconds;
    blend_atmosphere(game, 60, 2.0f, switches);
  }
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[1].rfind("atmosphere trace 0.6 s into the change: light ", 0), 0u) << log.lines()[1];
  switches.atmosphere_trace = false;
  // At 5 s a new half second has begun, so only the switch can keep the trace silent.
  game.atmosphere.elapsed = 5;
  blend_atmosphere(game, 60, 2.0f, switches);
  EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
}  // namespace kq::alpha::game
