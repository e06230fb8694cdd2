/*
 * Parses the renderer's environment switches into plain values, falling back to defaults for unset
 * or unusable text. The skip list and ground fit are read once and kept for the life of the
 * process, while read_frame_settings reads its variables again on each call. The parsers take
 * their values as arguments, so they can run without touching the environment.
 */
#include "kq-render/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "kq-core/ascii.hpp"
#include "kq-core/env.hpp"
#include "kq-core/numeric.hpp"

namespace kq::render {

namespace {
// The match is exact, including case and spaces; an unset variable matches no word.
bool is(const EnvValue& v, std::string_view word) { return v && *v == word; }
float number_or(const EnvValue& v, float fallback) {
  if (!v) return fallback;
  return kq::parse_f32(*v).value_or(fallback);
}
}  // namespace

EnvValue read_env_now(std::string_view name) { return kq::env_switch_now(name); }

bool parse_wrap_mirror(const EnvValue& v) { return is(v, "mirror"); }

SkipDraws parse_skip_draws(const EnvValue& v) {
  SkipDraws out{false, false, false, false};
  if (!v) return out;
  // The order must agree with BlendMode::number(), which indexes the result. "masked, additive"
  // gives {false, true, false, true}, and unknown names are ignored.
  static constexpr std::string_view names[4] = {"opaque", "masked", "translucent", "additive"};
  for (std::string_view item : kq::split_at(*v, ',')) {
    item = kq::trim_ascii_space(item);
    for (int i = 0; i < 4; ++i)
      if (item == names[i]) out[i] = true;
  }
  return out;
}

const SkipDraws& skip_draws() {
  // Initialised once, even with several threads calling, so later changes to the variable have no
  // effect.
  static const SkipDraws skip = parse_skip_draws(kq::env_switch("KQ_SKIP_DRAWS"));
  return skip;
}

bool draw_blend_skipped(BlendMode blend) { return skip_draws()[blend.number()]; }

GroundFit parse_ground_fit(const EnvValue& v) {
  GroundFit g;
  if (!v) return g;
  float* fields[5] = {&g.takeover_start, &g.takeover_length, &g.detail_fade_start,
                      &g.detail_fade_length, &g.detail_strength};
  auto parts = kq::split_at(*v, '/');
  // Fields go by position, and a part that is not a number keeps its default: "90/x/20" sets
  // takeover_start to 90 and detail_fade_start to 20, leaving takeover_length at 170. Parts after
  // the fifth are ignored.
  for (std::size_t i = 0; i < parts.size() && i < 5; ++i)
    if (auto n = kq::parse_f32(kq::trim_ascii_space(parts[i]))) *fields[i] = *n;
  return g;
}

const GroundFit& ground_fit() {
  static const GroundFit g = parse_ground_fit(kq::env_switch("KQ_GROUND_FIT"));
  return g;
}

FrameSettings parse_frame_settings(const std::function<EnvValue(std::string_view)>& get) {
  FrameSettings s;
  s.ground_space = is(get("KQ_GROUND_SPACE"), "linear") ? 1.0f : 0.0f;
  s.cloud_air = number_or(get("KQ_CLOUD_AIR"), 0.25f);
  s.cloud_fill = number_or(get("KQ_CLOUD_FILL"), 0.0f);
  s.sky_debug = number_or(get("KQ_SKY_DEBUG"), 0.0f);
  s.sea_sky = is(get("KQ_SEA_SKY"), "deck") ? 1.0f : 0.0f;
  s.glint_hue = is(get("KQ_GLINT_HUE"), "off") ? 0.0f : 1.0f;
  s.glint_gain = number_or(get("KQ_GLINT_GAIN"), 1.0f);
  s.glint_power = number_or(get("KQ_GLINT_POWER"), 0.0f);
  s.wave_keep = number_or(get("KQ_WAVE_KEEP"), 0.0f);
  EnvValue deck = get("KQ_DECK");
  // Any other value, or none, keeps the default pair {1, 0}.
  if (is(deck, "old")) s.deck = {0.0f, 0.0f};
  else if (is(deck, "full")) s.deck = {1.0f, 1.0f};
  EnvValue quad = get("KQ_SKY_QUAD");
  if (is(quad, "off")) s.sky_quad = 0.0f;
  else if (quad)
    if (auto n = kq::parse_f32(*quad)) s.sky_quad = kq::nan_max(*n, 0.0f);
  s.sky_quad_clouds = is(get("KQ_SKY_QUAD_CLOUDS"), "off") ? 0.0f : 1.0f;
  EnvValue mirror = get("KQ_SEA_MIRROR");
  if (is(mirror, "off")) s.sea_mirror = 0.0f;
  if (mirror)
    if (auto n = kq::parse_f32(*mirror)) s.sea_mirror_scale = *n;
  s.sea_mirror_reach = number_or(get("KQ_SEA_MIRROR_REACH"), 600.0f);
  return s;
}

FrameSettings read_frame_settings() { return parse_frame_settings(read_env_now); }

}  // namespace kq::render
