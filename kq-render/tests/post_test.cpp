// The post chain as pure data and arithmetic: which passes run and in what order, how the
// records are filled from the frame description and the switches, the targets' sizes, and the
// CPU forms of the passes' formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "kq-render/post_math.hpp"
#include "kq-render/post_plan.hpp"

namespace kq::render {
namespace {

// Checks how a frame description, the switches, the time since the last frame and the frame's
// number become a post chain, without a device. plan_post_frame returns the indices of the passes
// to run, in order, with a common record and records looked up by pass index. settings_of feeds
// parse_post_settings from a map in place of the process environment, and a name not in the map
// reads as unset. The PostMath tests call the formulas on the CPU, several with uniforms filled by
// hand, so the meaning of a slot must agree between the planning and the formulas.
PostSettings settings_of(std::map<std::string, std::string> env) {
  return parse_post_settings([&](std::string_view name) -> EnvValue {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

// The values differ from one another, except that min and contrast_limit are both 0.1, so most
// mix-ups of fields show in the records compared below.
ToneMap tone_map() {
  ToneMap t;
  t.target = 0.5f;
  t.min = 0.1f;
  t.max = 2.0f;
  t.min_key = 0.2f;
  t.max_key = 0.6f;
  t.retention = 0.9f;
  t.contrast_limit = 0.1f;
  t.contrast = 1.5f;
  return t;
}

// Both ends are included: range(4, 9) is the six passes 4 to 9.
std::vector<std::size_t> range(std::size_t a, std::size_t b) {
  std::vector<std::size_t> v;
  for (std::size_t i = a; i <= b; ++i) v.push_back(i);
  return v;
}
std::vector<std::size_t> join(std::initializer_list<std::vector<std::size_t>> parts) {
  std::vector<std::size_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST(PostPlan, PassOrderByMode) {
  FrameDescription plain;
  FrameDescription bloom;
  bloom.bloom = 0.5f;
  // Built on bloom, as game is below, so the modes ask for the same bloom and differ in how they
  // expose.
  FrameDescription fitted = bloom;
  fitted.fitted_exposure = FittedExposure{0.5f, 2.0f, 0.18f, 1.0f, 2.0f};
  FrameDescription game = bloom;
  game.tone_map = tone_map();
  struct Case {
    const char* name;
    const FrameDescription* d;
    std::map<std::string, std::string> env;
    std::vector<std::size_t> passes;
  };
  // The numbers are pass indices in running order. Pass 3 closes the chain in each case, and 4 to
  // 9 come first when there is a fitted exposure or a tone map. The bloom is passes 0 to 2 in the
  // simple form and 10 to 23 in the game's, which goes back to the simple form when its blur is
  // off.
  const Case cases[] = {
      {"nothing", &plain, {}, {3}},
      {"simple bloom", &bloom, {}, {0, 1, 2, 3}},
      {"fitted exposure", &fitted, {}, join({range(4, 9), {0, 1, 2}, {3}})},
      {"game", &game, {}, join({range(4, 9), range(10, 23), {3}})},
      {"game, blur off", &game, {{"KQ_GRADE_BLUR", "off"}}, join({range(4, 9), {0, 1, 2}, {3}})},
  };
  for (const Case& c : cases) {
    PostFrame f = plan_post_frame(*c.d, settings_of(c.env), std::nullopt, 0, 64, 32);
    EXPECT_EQ(f.passes, c.passes) << c.name;
  }
  // The bloom amount of 0.5 has two places. With the blur off it goes to params[2], behind the
  // threshold of 1. With it on it goes to blur[1] and both params slots are 0, so the two forms
  // are not in force together.
  PostFrame off = plan_post_frame(game, settings_of({{"KQ_GRADE_BLUR", "off"}}), 0.1f, 0, 64, 32);
  EXPECT_EQ(off.common.blur[0], 0.0f);
  EXPECT_EQ(off.common.params[1], 1.0f);  // the simple bloom's threshold and amount
  EXPECT_EQ(off.common.params[2], 0.5f);
  PostFrame on = plan_post_frame(game, {}, 0.1f, 0, 64, 32);
  EXPECT_EQ(on.common.blur, (Vec4{1.0f, 0.5f, 0, 0}));
  EXPECT_EQ(on.common.params[1], 0.0f);
  EXPECT_EQ(on.common.params[2], 0.0f);
}

TEST(PostPlan, FittedRecords) {
  FrameDescription d;
  d.exposure = 1.5f;
  d.grade = {1.2f, 1.0f, 0.8f};
  d.contrast = 1.3f;
  d.saturation = 0.7f;
  d.grain = 0.05f;
  // Without a fitted exposure adapt is zero and both limits are 1. The frame number, 41, is stored
  // as a float beside the grain.
  PostFrame none = plan_post_frame(d, {}, std::nullopt, 41, 64, 32);
  EXPECT_EQ(none.common.params, (Vec4{1.5f, 0, 0, 1}));
  EXPECT_EQ(none.common.grade, (Vec4{1.2f, 1.0f, 0.8f, 1}));
  EXPECT_EQ(none.common.tone, (Vec4{1.3f, 0.7f, 0.18f, 0}));
  EXPECT_EQ(none.common.adapt, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(none.common.limits, (Vec4{1, 1, 0, 0}));
  EXPECT_EQ(none.common.mono, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(none.common.step[2], 0.05f);
  EXPECT_EQ(none.common.step[3], 41.0f);

  d.fitted_exposure = FittedExposure{0.5f, 2.0f, 0.18f, 0.8f, 3.0f};
  d.monochrome_ramp = Rgba{1, 0, 0, 0.5f};
  // Without a time since the last frame the follow share, adapt[2], is 1, so the measured value is
  // taken at once. A quarter of a second at speed 3 gives 1 - exp(-0.75), about 0.53.
  PostFrame first = plan_post_frame(d, {}, std::nullopt, 0, 64, 32);
  EXPECT_EQ(first.common.adapt, (Vec4{0.18f, 0.8f, 1.0f, 0}));
  EXPECT_EQ(first.common.limits, (Vec4{0.5f, 2.0f, 0, 0}));
  EXPECT_EQ(first.common.mono, (Vec4{0, 0, 0, 0}));  // only the game mode uses the ramp
  PostFrame later = plan_post_frame(d, {}, 0.25f, 1, 64, 32);
  EXPECT_FLOAT_EQ(later.common.adapt[2], 1.0f - std::exp(-0.25f * 3.0f));
  // KQ_POST_RAW exactly "1" only.
  EXPECT_EQ(plan_post_frame(d, settings_of({{"KQ_POST_RAW", "1"}}), 0.1f, 0, 4, 4).common.grade[3], 0.0f);
  EXPECT_EQ(plan_post_frame(d, settings_of({{"KQ_POST_RAW", " 1"}}), 0.1f, 0, 4, 4).common.grade[3], 1.0f);
}

TEST(PostPlan, GameRecordsAndContrastSwitches) {
  FrameDescription d;
  d.tone_map = tone_map();
  // In this mode adapt holds target, min_key, the follow share and max_key, and limits holds min,
  // max, contrast_limit and contrast. tone[3] tells the modes apart: 0 for fitted, 1 for the tone
  // map, 2 for the tone map with log_average.
  PostFrame first = plan_post_frame(d, {}, std::nullopt, 0, 64, 32);
  EXPECT_EQ(first.common.adapt, (Vec4{0.5f, 0.2f, 1.0f, 0.6f}));
  EXPECT_EQ(first.common.limits, (Vec4{0.1f, 2.0f, 0.1f, 1.5f}));
  EXPECT_EQ(first.common.tone[3], 1.0f);
  EXPECT_EQ(first.common.params[3], -1.0f);
  // After a one-second stall (dt held at 1) the frame is followed 1 - 0.9^30 of the way.
  PostFrame stall = plan_post_frame(d, {}, 1.0f, 1, 64, 32);
  EXPECT_FLOAT_EQ(stall.common.adapt[2], 1.0f - std::pow(0.9f, 30.0f));
  d.tone_map->log_average = true;
  EXPECT_EQ(plan_post_frame(d, {}, 0.1f, 0, 4, 4).common.tone[3], 2.0f);

  struct Case {
    std::map<std::string, std::string> env;
    std::optional<Rgba> ramp;
    float limit, contrast;
  };
  // KQ_TONE_CONTRAST is limit/contrast. A part that is empty, absent or not a number keeps the
  // tone map's value, and a third part is ignored. "night", in lower case, scales the contrast by
  // the ramp's alpha: 1 without a ramp, 1.25 at 0.15, which is halfway to 1.5, and the full 1.5 at
  // 0.9.
  const Case cases[] = {
      {{{"KQ_TONE_CONTRAST", "0.5/2"}}, std::nullopt, 0.5f, 2.0f},
      {{{"KQ_TONE_CONTRAST", "/2"}}, std::nullopt, 0.1f, 2.0f},
      {{{"KQ_TONE_CONTRAST", "0.3"}}, std::nullopt, 0.3f, 1.5f},
      {{{"KQ_TONE_CONTRAST", "x/3/9"}}, std::nullopt, 0.1f, 3.0f},
      {{{"KQ_CONTRAST", "night"}}, std::nullopt, 0.1f, 1.0f},
      {{{"KQ_CONTRAST", "night"}}, Rgba{0.2f, 0.3f, 0.4f, 0.15f}, 0.1f, 1.25f},
      {{{"KQ_CONTRAST", "night"}}, Rgba{0.2f, 0.3f, 0.4f, 0.9f}, 0.1f, 1.5f},
      {{{"KQ_CONTRAST", "Night"}}, std::nullopt, 0.1f, 1.5f},
  };
  d.tone_map->log_average = false;
  for (const Case& c : cases) {
    // Assigned in each round, nullopt included, so the ramp of the case before does not linger.
    d.monochrome_ramp = c.ramp;
    PostFrame f = plan_post_frame(d, settings_of(c.env), 0.1f, 0, 64, 32);
    EXPECT_FLOAT_EQ(f.common.limits[2], c.limit) << c.env.begin()->second;
    EXPECT_FLOAT_EQ(f.common.limits[3], c.contrast) << c.env.begin()->second;
    EXPECT_EQ(f.common.mono, c.ramp.value_or(Rgba{0, 0, 0, 0}));
  }
}

TEST(PostPlan, TargetSizesAndSteps) {
  // Sizes round down and are then held to at least 1: 360 / 32 gives 11, and a 0 x 0 frame still
  // gets a 1 x 1 target. Lum16 is 16 x 16 here whatever the frame's shape.
  EXPECT_EQ(post_target_size(PostTarget::Glow1, 3, 3), (PostTargetSize{1, 1}));
  EXPECT_EQ(post_target_size(PostTarget::BlurHalf, 3, 3), (PostTargetSize{1, 1}));
  EXPECT_EQ(post_target_size(PostTarget::Level32A, 640, 360), (PostTargetSize{20, 11}));
  EXPECT_EQ(post_target_size(PostTarget::Lum16, 640, 360), (PostTargetSize{16, 16}));
  EXPECT_EQ(post_target_size(PostTarget::World, 0, 0), (PostTargetSize{1, 1}));
  EXPECT_EQ(post_target_label(PostTarget::Level8B), "blur level");

  auto s = settings_of({{"KQ_BLUR_STEP", "2"}});
  EXPECT_EQ(s.blur_step, 2.0f);
  EXPECT_EQ(settings_of({{"KQ_BLUR_STEP", "wide"}}).blur_step, 1.0f);
  // Pass 0 steps by one texel of the 640 x 320 frame, and blur passes step along one axis with 0
  // in the other. KQ_BLUR_STEP of 2 widens the game's blur, as in 2 / 160 for pass 12 and 2 / 10
  // for pass 22, but not the simple bloom's passes 1 and 2, nor passes such as 11 and 20 that step
  // on both axes.
  PostFrame f = plan_post_frame({}, s, std::nullopt, 0, 640, 320);
  auto step = [&](std::size_t i) { return std::array<float, 2>{f.records[i].step[0], f.records[i].step[1]}; };
  EXPECT_EQ(step(0), (std::array<float, 2>{1 / 640.0f, 1 / 320.0f}));
  EXPECT_EQ(step(1), (std::array<float, 2>{1 / 160.0f, 0}));
  EXPECT_EQ(step(2), (std::array<float, 2>{0, 1 / 80.0f}));
  EXPECT_EQ(step(3), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(step(4), (std::array<float, 2>{1 / 1024.0f, 1 / 1024.0f}));
  EXPECT_EQ(step(8), (std::array<float, 2>{0.25f, 0.25f}));
  EXPECT_EQ(step(11), (std::array<float, 2>{1 / 320.0f, 1 / 160.0f}));
  EXPECT_EQ(step(12), (std::array<float, 2>{2 / 160.0f, 0}));
  EXPECT_EQ(step(22), (std::array<float, 2>{0, 2 / 10.0f}));
  EXPECT_EQ(step(20), (std::array<float, 2>{1 / 40.0f, 1 / 20.0f}));
  // Every pass writes a target no binding of its own reads.
  for (const PostPass& p : post_passes())
    for (PostTarget r : {p.source, p.glow, p.extra, p.extra2}) EXPECT_NE(r, p.writes) << p.entry;
}

TEST(PostMath, WeightsAndCodec) {
  // The centre weight counts once and the other four twice, as they serve both sides of the blur.
  // A sum of 1 keeps a flat area at its brightness.
  float game = kGameBlurWeights[0], bloom = kBloomBlurWeights[0];
  for (int i = 1; i < 5; ++i) {
    game += 2 * kGameBlurWeights[i];
    bloom += 2 * kBloomBlurWeights[i];
  }
  EXPECT_FLOAT_EQ(game, 1.0f);
  EXPECT_NEAR(bloom, 1.0f, 1e-5f);
  // packed() inverts the game's decode min(v, 0.375) x 2.6667 + (clamp(v - 0.375) x 255)^1.85.
  auto decode = [](float v) {
    // The first term reaches 1 at v = 0.375, and the power term adds what lies above. So 3 packs
    // to 0.375 + 2^(1 / 1.85) / 255, about 0.381.
    return std::min(v, 0.375f) * 2.6667f + std::pow(std::clamp(v - 0.375f, 0.0f, 0.625f) * 255.0f, 1.85f);
  };
  for (float l : {0.0f, 0.5f, 1.0f, 3.0f, 40.0f}) EXPECT_NEAR(decode(packed_luminance(l)), l, 1e-3f * std::max(l, 1.0f)) << l;
  EXPECT_EQ(packed_luminance(-1.0f), 0.0f);
  // v = 1 decodes to roughly 11,900, so anything brighter is held there.
  EXPECT_EQ(packed_luminance(1e12f), 1.0f);
}

TEST(PostMath, GrainIsBoundedAndBlocky) {
  EXPECT_EQ(grain_at(10, 10, 0.0f, 3), 0.0f);
  EXPECT_EQ(grain_hash(0, 0, 0), 0.0f);
  float s = 0.1f;
  for (float y = 0.5f; y < 16; y += 2)
    for (float x = 0.5f; x < 16; x += 2) {
      // The samples sit at pixel centres two apart, so x + 1 and y + 1 stay within one 2 x 2 block
      // and must give exactly the same grain.
      float g = grain_at(x, y, s, 7);
      EXPECT_LE(std::fabs(g), s);
      EXPECT_EQ(grain_at(x + 1, y, s, 7), g);
      EXPECT_EQ(grain_at(x, y + 1, s, 7), g);
      EXPECT_EQ(grain_at(x + 1, y + 1, s, 7), g);
    }
  EXPECT_NE(grain_at(0.5f, 0.5f, s, 7), grain_at(0.5f, 0.5f, s, 8));
}

TEST(PostMath, GrainHashAtChosenPoints) {
  // Worked out by hand in 32-bit wrapping arithmetic; the points make every product wrap.
  struct Case {
    std::uint32_t x, y, seed;
    float want;
  };
  // The wanted value is the 32-bit hash divided by 2^32: 482767353 / 4294967296 is about 0.1124.
  const Case cases[] = {
      {1, 2, 3, 0.112403035f},           // hash 482767353
      {1, 0, 0, 0.372186124f},           // hash 1598527246
      {7, 0, 0, 0.373557299f},           // hash 1604416436
      {0xffffffffu, 0, 0, 0.0273902267f},  // hash 117640124
      {0, 0, 0xffffffffu, 0.864407897f},   // hash 3712603617
  };
  for (const Case& c : cases) EXPECT_EQ(grain_hash(c.x, c.y, c.seed), c.want) << c.x << " " << c.y << " " << c.seed;
  // Over a block of pixels the values spread across 0..1 with a mean near a half.
  double sum = 0;
  float lo = 1, hi = 0;
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      float v = grain_hash(x, y, 11);
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // For 4096 evenly spread random values the mean would typically stray by about 0.0045, so 0.02
  // leaves room. hi may equal 1 because a hash just below 2^32 rounds up to 1 as a float.
  EXPECT_NEAR(sum / (64 * 64), 0.5, 0.02);
  EXPECT_GE(lo, 0.0f);
  EXPECT_LT(lo, 0.01f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_GT(hi, 0.99f);
}

TEST(PostMath, ToneMapCurvesAndKeys) {
  // The top is 0.8 times the luminance, the bottom 0.7 plus the blur's term: 0.8 / (0.7 + 1), then
  // 1.6 / (0.7 + 10), then 0.2 / (0.7 + 0.25).
  EXPECT_NEAR(local_tone_map(1.0f, 1.0f), 0.8f / 1.7f, 1e-6f);
  EXPECT_NEAR(local_tone_map(2.0f, 100.0f), 1.6f / 10.7f, 1e-6f);  // the blur's term held at 10
  EXPECT_NEAR(local_tone_map(0.25f, 0.25f), 0.2f / 0.95f, 1e-6f);  // below 1, lb itself
  // The key runs from min_key at the lower limit to max_key at the upper, on a log scale.
  EXPECT_FLOAT_EQ(adaptation_key(0.1f, 0.1f, 10.0f, 0.2f, 0.6f), 0.2f);
  EXPECT_FLOAT_EQ(adaptation_key(10.0f, 0.1f, 10.0f, 0.2f, 0.6f), 0.6f);
  // 1 is halfway from 0.1 to 10 on a log scale, so the key is halfway from 0.2 to 0.6.
  EXPECT_NEAR(adaptation_key(1.0f, 0.1f, 10.0f, 0.2f, 0.6f), 0.4f, 1e-6f);
  // A lower limit of 0 or below, or limits that meet, still give finite keys.
  for (float low : {0.0f, -1.0f})
    for (float l : {0.0f, 0.5f, 2.0f}) {
      float k = adaptation_key(l, low, 2.0f, 0.2f, 0.6f);
      EXPECT_TRUE(std::isfinite(k)) << low << " " << l;
      EXPECT_GE(k, 0.2f);
      EXPECT_LE(k, 0.6f);
    }
  PostUniforms u;
  u.adapt = {0.5f, 0.2f, 1.0f, 0.6f};
  for (Vec4 limits : {Vec4{0, 0, 0, 0}, Vec4{1, 1, 0, 0}, Vec4{0.1f, 2, 0, 0}, Vec4{-3, 40, 0, 0}})
    for (float l : {0.0f, 0.05f, 1.0f, 100.0f}) {
      u.limits = limits;
      float a = game_adapt(0.5f, l, u);
      // A NaN fails both comparisons, so this also shows that zero, equal or negative limits give
      // a number.
      EXPECT_TRUE(a >= 0.0f && a <= 1.0f) << l;
    }
  u.limits = {0.1f, 10.0f, 0, 0};
  // With a follow share of 1 the previous value, 0, is dropped and the key for luminance 1 comes
  // back whole.
  EXPECT_NEAR(game_adapt(0.0f, 1.0f, u), 0.4f, 1e-6f);
}

TEST(PostMath, BrightPassAndExposure) {
  PostUniforms u;
  // Exposure 1 and threshold 0.5. A luminance at the threshold passes nothing, and white keeps 1 -
  // 0.5.
  u.params = {1, 0.5f, 0, 1};
  u.grade = {1, 1, 1, 1};
  Rgb at_threshold{0.5f, 0.5f, 0.5f};
  EXPECT_EQ(bright_pass(at_threshold, u, 0), (Rgb{0, 0, 0}));
  Rgb twice = bright_pass({1, 1, 1}, u, 0);
  for (float v : twice) EXPECT_NEAR(v, 0.5f, 1e-6f);
  // Luminance decides, not the brightest channel: 2 x 0.2126 stays under 0.5 though red is far
  // above it.
  Rgb hue = bright_pass({2, 0, 0}, u, 0);  // luminance 0.4252: below the threshold
  EXPECT_EQ(hue, (Rgb{0, 0, 0}));
  EXPECT_EQ(bright_pass({0, 0, 0}, u, 0), (Rgb{0, 0, 0}));

  // Fitted adaptation: key / exp(adapted) to the strength, held to the limits.
  u.params[0] = 2;
  u.adapt = {0.18f, 1.0f, 1.0f, 0};
  u.limits = {0.5f, 4.0f, 0, 0};
  // The adapted luminance is passed as a natural log. The factor 0.18 / 0.18 is 1 and leaves the
  // exposure of 2, while 0.18 / 0.09 doubles it to 4. 0.18 / 10 is raised to the limit 0.5, giving
  // 1, and 0.18 / 0.001 is cut to 4, giving 8.
  EXPECT_NEAR(post_exposure(u, std::log(0.18f)), 2.0f, 1e-5f);
  EXPECT_NEAR(post_exposure(u, std::log(0.09f)), 4.0f, 1e-5f);
  EXPECT_NEAR(post_exposure(u, std::log(10.0f)), 1.0f, 1e-5f);   // held at the lower limit
  EXPECT_NEAR(post_exposure(u, std::log(0.001f)), 8.0f, 1e-5f);  // held at the upper limit
  u.adapt[1] = 0;
  EXPECT_EQ(post_exposure(u, 5.0f), 2.0f);  // no adaptation
  // The strength is put back to 1 so that tone[3] alone accounts for the plain exposure below.
  u.adapt[1] = 1;
  u.tone[3] = 1;
  EXPECT_EQ(post_exposure(u, 5.0f), 2.0f);  // the game's tone map exposes plainly
}

TEST(PostMath, Composites) {
  PostUniforms identity;
  identity.params = {1, 0, 0, 1};
  identity.grade = {1, 1, 1, 1};
  identity.tone = {1, 1, 0.18f, 0};
  // The 3 has to come back as 3, so the fitted form does not clamp at 1.
  for (Rgb c : {Rgb{0.2f, 0.5f, 0.9f}, Rgb{0, 0, 0}, Rgb{3, 0.1f, 0}}) {
    Rgb out = fitted_composite(c, identity);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c[i], 1e-6f);
  }
  // grade[3] is 0 when KQ_POST_RAW is "1". The colour then comes back exactly, and the exposure of
  // 4 has no effect.
  PostUniforms raw = identity;
  raw.grade[3] = 0;
  raw.params[0] = 4;
  EXPECT_EQ(fitted_composite({0.3f, 0.2f, 0.1f}, raw), (Rgb{0.3f, 0.2f, 0.1f}));
  // Saturation 0 leaves the toned grey.
  PostUniforms grey = identity;
  // Contrast 2 works around the pivot 0.18: 0.36 is twice the pivot, so it becomes 0.18 x 2^2 =
  // 0.72.
  grey.tone = {2.0f, 0.0f, 0.18f, 0};
  Rgb g = fitted_composite({0.36f, 0.36f, 0.36f}, grey);
  EXPECT_NEAR(g[0], 0.18f * 4.0f, 1e-5f);
  EXPECT_NEAR(g[2], 0.18f * 4.0f, 1e-5f);

  // The game composite of a display value whose scaled luminance is 1 lands at 0.8 / 1.7 of it.
  PostUniforms game = identity;
  game.tone[3] = 1;
  game.adapt = {0.5f, 0, 1, 0};
  game.limits = {0, 1, 0, 1};
  float a = 0.5f - 0.001f;  // makes ls = y x 0.5 / 0.5 = y
  Rgb out = game_composite({1, 1, 1}, a, {}, game);
  // The curve's result, about 0.47, is a display value, while the composite returns linear light,
  // so the expected colour is converted first.
  Rgb want = display_to_linear({0.8f / 1.7f, 0.8f / 1.7f, 0.8f / 1.7f});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], want[i], 1e-5f);
}

}  // namespace
}  // namespace kq::render
