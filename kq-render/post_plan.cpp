/*
 * Decides what one run of the post chain does: the switches are parsed from the environment, then
 * combined with the frame description into uniform records and a list of pass numbers. Pass
 * numbers are indices into the table of post_passes, and both post_pass_step and plan_post_frame
 * rely on them literally. Adding or moving a pass therefore means changing all three together.
 * Target sizes follow the output size, except for the luminance chain, whose sizes are fixed.
 */
#include "kq-render/post_plan.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::render {

PostSettings parse_post_settings(const std::function<EnvValue(std::string_view)>& get) {
  PostSettings s;
  // An unset variable never matches, and the comparison is exact, so "1 " does not switch raw on.
  auto is = [&](std::string_view name, std::string_view word) {
    EnvValue v = get(name);
    return v && *v == word;
  };
  s.raw = is("KQ_POST_RAW", "1");
  s.night_contrast = is("KQ_CONTRAST", "night");
  s.grade_blur_off = is("KQ_GRADE_BLUR", "off");
  if (EnvValue v = get("KQ_TONE_CONTRAST")) {
    std::string_view t = *v;
    auto slash = t.find('/');
    // Without a slash find returns npos and substr takes the whole text, so "0.3" sets only the
    // limit. "0.3/1.2" sets the limit to 0.3 and the contrast to 1.2; text after a second slash is
    // ignored.
    s.contrast_limit = kq::parse_f32(t.substr(0, slash));
    if (slash != std::string_view::npos) {
      std::string_view rest = t.substr(slash + 1);
      s.contrast = kq::parse_f32(rest.substr(0, rest.find('/')));
    }
  }
  // Text that yields no number falls back to 1, the unscaled step.
  if (EnvValue v = get("KQ_BLUR_STEP")) s.blur_step = kq::parse_f32(*v).value_or(1.0f);
  return s;
}

PostSettings read_post_settings() { return parse_post_settings(read_env_now); }

namespace {
// Integer division with a floor of 1, so a tiny window still gets valid textures and the steps
// never divide by zero: 3 / 16 becomes 1.
std::uint32_t part(std::uint32_t v, std::uint32_t d) { return std::max<std::uint32_t>(v / d, 1); }
}  // namespace

PostTargetSize post_target_size(PostTarget t, std::uint32_t w, std::uint32_t h) {
  switch (t) {
    case PostTarget::World:
    case PostTarget::Output: return {std::max(w, 1u), std::max(h, 1u)};
    case PostTarget::Glow1:
    case PostTarget::Glow2:
    case PostTarget::Blur:
    case PostTarget::Level4A:
    case PostTarget::Level4B: return {part(w, 4), part(h, 4)};
    case PostTarget::BlurHalf: return {part(w, 2), part(h, 2)};
    case PostTarget::Level8A:
    case PostTarget::Level8B: return {part(w, 8), part(h, 8)};
    case PostTarget::Level16A:
    case PostTarget::Level16B: return {part(w, 16), part(h, 16)};
    case PostTarget::Level32A:
    case PostTarget::Level32B: return {part(w, 32), part(h, 32)};
    case PostTarget::Lum256: return {256, 256};
    case PostTarget::Lum64: return {64, 64};
    case PostTarget::Lum16: return {16, 16};
    case PostTarget::Lum4: return {4, 4};
    // The last luminance level and both adapted textures hold a single texel.
    default: return {1, 1};
  }
}

std::string_view post_target_label(PostTarget t) {
  switch (t) {
    case PostTarget::World: return "world";
    case PostTarget::Glow1:
    case PostTarget::Glow2: return "glow";
    case PostTarget::BlurHalf: return "blur half";
    case PostTarget::Blur: return "blur";
    case PostTarget::Lum256:
    case PostTarget::Lum64:
    case PostTarget::Lum16:
    case PostTarget::Lum4:
    case PostTarget::Lum1: return "luminance";
    case PostTarget::Adapted:
    case PostTarget::AdaptedNext: return "adapted";
    case PostTarget::Output: return "output";
    case PostTarget::None: return "none";
    default: return "blur level";
  }
}

const std::array<PostPass, kPostPasses>& post_passes() {
  using T = PostTarget;
  // Grouped by purpose, not by running order: 0 to 2 are the simple bloom, 3 the composite, 4 to 9
  // the luminance and adaptation, 10 to 23 the game blur. Each blur pair goes from one texture to
  // its partner and back, because a pass cannot read the texture it writes. The result thus ends
  // in the A texture (or Glow1), which the next downsample, the combine pass or the composite
  // reads.
  static const std::array<PostPass, kPostPasses> passes{{
      {"fs_bright", T::World, T::None, T::None, T::None, T::Glow1},
      {"fs_blur", T::Glow1, T::None, T::None, T::None, T::Glow2},
      {"fs_blur", T::Glow2, T::None, T::None, T::None, T::Glow1},
      {"fs_composite", T::World, T::Glow1, T::Blur, T::None, T::Output},
      {"fs_log_luminance", T::World, T::None, T::None, T::None, T::Lum256},
      {"fs_reduce", T::Lum256, T::None, T::None, T::None, T::Lum64},
      {"fs_reduce", T::Lum64, T::None, T::None, T::None, T::Lum16},
      {"fs_reduce", T::Lum16, T::None, T::None, T::None, T::Lum4},
      {"fs_reduce", T::Lum4, T::None, T::None, T::None, T::Lum1},
      {"fs_adapt", T::Lum1, T::None, T::None, T::None, T::AdaptedNext},
      {"fs_game_down0", T::World, T::None, T::None, T::None, T::BlurHalf},
      {"fs_game_down", T::BlurHalf, T::None, T::None, T::None, T::Level4A},
      {"fs_game_blur", T::Level4A, T::None, T::None, T::None, T::Level4B},
      {"fs_game_blur", T::Level4B, T::None, T::None, T::None, T::Level4A},
      {"fs_game_down", T::Level4A, T::None, T::None, T::None, T::Level8A},
      {"fs_game_blur", T::Level8A, T::None, T::None, T::None, T::Level8B},
      {"fs_game_blur", T::Level8B, T::None, T::None, T::None, T::Level8A},
      {"fs_game_down", T::Level8A, T::None, T::None, T::None, T::Level16A},
      {"fs_game_blur", T::Level16A, T::None, T::None, T::None, T::Level16B},
      {"fs_game_blur", T::Level16B, T::None, T::None, T::None, T::Level16A},
      {"fs_game_down", T::Level16A, T::None, T::None, T::None, T::Level32A},
      {"fs_game_blur", T::Level32A, T::None, T::None, T::None, T::Level32B},
      {"fs_game_blur", T::Level32B, T::None, T::None, T::None, T::Level32A},
      {"fs_game_combine", T::Level4A, T::Level8A, T::Level16A, T::Level32A, T::Blur},
  }};
  return passes;
}

std::array<float, 2> post_pass_step(std::size_t pass, std::uint32_t w, std::uint32_t h, float s) {
  auto inv = [](std::uint32_t v) { return 1.0f / static_cast<float>(v); };
  switch (pass) {
    case 0:
    // One texel of the source, here the full-size world picture; the other downsampling steps
    // below likewise use the size of the texture they read.
    case 10: return {inv(std::max(w, 1u)), inv(std::max(h, 1u))};
    case 1: return {inv(part(w, 4)), 0.0f};
    case 2: return {0.0f, inv(part(h, 4))};
    // A quarter of a texel of the 256 x 256 target, independent of the world picture's size.
    case 4: return {1.0f / 1024.0f, 1.0f / 1024.0f};
    case 5: return {1.0f / 256.0f, 1.0f / 256.0f};
    case 6: return {1.0f / 64.0f, 1.0f / 64.0f};
    case 7: return {1.0f / 16.0f, 1.0f / 16.0f};
    case 8: return {1.0f / 4.0f, 1.0f / 4.0f};
    case 11: return {inv(part(w, 2)), inv(part(h, 2))};
    case 14: return {inv(part(w, 4)), inv(part(h, 4))};
    case 17: return {inv(part(w, 8)), inv(part(h, 8))};
    case 20: return {inv(part(w, 16)), inv(part(h, 16))};
    // The first pass of each blur pair samples along x and the second along y. Only these pairs
    // are scaled by s: at a width of 1920, pass 12 with s = 1 steps by 1/480.
    case 12: case 15: case 18: case 21: {
      std::uint32_t d = pass == 12 ? 4 : pass == 15 ? 8 : pass == 18 ? 16 : 32;
      return {s * inv(part(w, d)), 0.0f};
    }
    case 13: case 16: case 19: case 22: {
      std::uint32_t d = pass == 13 ? 4 : pass == 16 ? 8 : pass == 19 ? 16 : 32;
      return {0.0f, s * inv(part(h, d))};
    }
    default: return {0.0f, 0.0f};
  }
}

PostFrame plan_post_frame(const FrameDescription& d, const PostSettings& s, std::optional<float> dt,
                          std::uint16_t frame, std::uint32_t w, std::uint32_t h) {
  PostFrame out;
  PostUniforms& u = out.common;
  const bool game = d.tone_map.has_value();
  if (game) {
    const ToneMap& t = *d.tone_map;
    // retention is the share kept per thirtieth of a second, so the speed does not depend on the
    // frame rate. With 0.9, a run of 1/30 s moves 0.1 of the way and one of 1/15 s moves 0.19. The
    // first run has no dt and takes the new value at once.
    float a = dt ? 1.0f - std::pow(t.retention, *dt * 30.0f) : 1.0f;
    u.adapt = {t.target, t.min_key, a, t.max_key};
    float k = 1.0f;
    // In night mode the contrast fades in with the ramp's weight, reaching full at 0.3. A weight
    // of 0.15 turns contrast 1.4 into 1.2, and no ramp gives 1. A contrast from the environment
    // bypasses this scaling.
    if (s.night_contrast)
      k = d.monochrome_ramp ? std::clamp((*d.monochrome_ramp)[3] / 0.3f, 0.0f, 1.0f) : 0.0f;
    float limit = s.contrast_limit.value_or(t.contrast_limit);
    float contrast = s.contrast.value_or(1.0f + (t.contrast - 1.0f) * k);
    u.limits = {t.min, t.max, limit, contrast};
    out.game_blur = !s.grade_blur_off;
    // In game mode the simple bloom only stands in when the game blur is switched off; the two
    // never run together.
    out.simple_bloom = s.grade_blur_off && d.bloom > 0.0f;
    if (d.monochrome_ramp) u.mono = *d.monochrome_ramp;
    // Any value above 0.5 marks game mode for post_exposure; 2 also selects the logarithmic
    // average.
    u.tone[3] = t.log_average ? 2.0f : 1.0f;
    u.params[3] = t.average_power;
  } else {
    out.simple_bloom = d.bloom > 0.0f;
    if (d.fitted_exposure) {
      const FittedExposure& f = *d.fitted_exposure;
      // The same frame-rate independence by exponential decay, with a rate per second.
      float a = dt ? 1.0f - std::exp(-*dt * f.rate) : 1.0f;
      u.adapt = {f.key, f.strength, a, 0.0f};
      u.limits = {f.min_scale, f.max_scale, 0.0f, 0.0f};
    } else {
      // adapt stays all zero here, so post_exposure sees no strength and returns the plain
      // setting.
      u.limits = {1.0f, 1.0f, 0.0f, 0.0f};
    }
    u.params[3] = 1.0f;
  }
  out.luminance = game || d.fitted_exposure.has_value();
  u.params[0] = d.exposure;
  if (out.simple_bloom) {
    u.params[1] = d.bloom_threshold;
    u.params[2] = d.bloom;
  }
  // A last component of 0 makes both composites return their source unchanged; the passes are
  // still planned.
  u.grade = {d.grade[0], d.grade[1], d.grade[2], s.raw ? 0.0f : 1.0f};
  u.step = {0.0f, 0.0f, d.grain, static_cast<float>(frame)};
  u.tone[0] = d.contrast;
  u.tone[1] = d.saturation;
  u.tone[2] = 0.18f;
  u.blur = {out.game_blur ? 1.0f : 0.0f, d.bloom, 0.0f, 0.0f};

  // Records are filled for all the passes, including those not run, so a record can be indexed by
  // pass number. Only the first two step components differ between them.
  for (std::size_t i = 0; i < kPostPasses; ++i) {
    out.records[i] = u;
    auto st = post_pass_step(i, w, h, s.blur_step);
    out.records[i].step[0] = st[0];
    out.records[i].step[1] = st[1];
  }
  // The luminance passes come first because exposure depends on the adapted value, and the
  // composite comes last because it reads the glow and the blur. A game frame with its blur runs 4
  // to 9, 10 to 23, then 3: 21 passes.
  if (out.luminance)
    for (std::size_t i = 4; i <= 9; ++i) out.passes.push_back(i);
  if (out.simple_bloom)
    for (std::size_t i = 0; i <= 2; ++i) out.passes.push_back(i);
  if (out.game_blur)
    for (std::size_t i = 10; i <= 23; ++i) out.passes.push_back(i);
  out.passes.push_back(3);
  return out;
}

}  // namespace kq::render
