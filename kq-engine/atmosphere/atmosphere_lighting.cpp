/*
 * Turns an Atmosphere into the lighting values of a render frame. apply_atmosphere_overrides fills
 * the FrameDescription, calling sun_direction for the light's direction and atmosphere_scattering
 * for the air, then adjusts those results by intensity and switches. Switch values come through a
 * SwitchReader argument, so a caller can supply its own source; the shorter overloads pass
 * read_switch_now. Steps that scale in_scattering or cloud_tone rely on the plain values having
 * been written earlier in the same call.
 */
#include "kq-engine/atmosphere/atmosphere_lighting.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>

#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {
namespace {

// An unset switch matches no word, so callers need no separate check for it.
bool is(const SwitchValue& v, std::string_view word) { return v && *v == word; }

// Unset and unparsable both give none, so one value_or at the call covers the two cases.
std::optional<float> number(const SwitchValue& v) {
  if (!v) return std::nullopt;
  return parse_f32(*v);
}

// Negative input is raised to 0 first, because pow of a negative base with a fractional exponent
// is NaN. This is a plain 2.2 power, not the piecewise srgb_to_linear: 0.5 gives about 0.218.
float to_linear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }

}  // namespace

// Maps light time 0 to 1 onto a half circle: 0.5 gives about (0, -1, 0), and 0 gives about
// (-0.871, -0.05, -0.491). The floor on the sine keeps y below zero, so the direction points
// downwards at both ends too.
std::array<float, 3> sun_direction(const Atmosphere& a) {
  const float t = std::clamp(a.light_time[0], 0.0f, 1.0f) * std::numbers::pi_v<float>;
  return {-(0.8713079f * std::cos(t)), -std::max(std::sin(t), 0.04997917f), -(0.4907367f * std::cos(t))};
}

AtmosphereScattering atmosphere_scattering(const Atmosphere& a) {
  return atmosphere_scattering(a, read_switch_now);
}

AtmosphereScattering atmosphere_scattering(const Atmosphere& a, const SwitchReader& get) {
  AtmosphereScattering s;
  // The early return hands back the struct's defaults: zero rayleigh and mie, inscattering and
  // extinction of 1, no haze layers and no tint.
  if (a.inscattering <= 0.0f) return s;  // plain fog
  const float m = number(get("KQ_MIE")).value_or(1.0f);
  if (a.haze_layers && !is(get("KQ_HAZE"), "old")) {
    const auto& h = *a.haze_layers;
    // Each limit is stored as its reciprocal, with 0 standing in for a limit that is not positive,
    // which avoids dividing by zero.
    s.haze_layers = std::array<float, 4>{h[0], h[1] > 0 ? 1.0f / h[1] : 0.0f, h[2], h[3] > 0 ? 1.0f / h[3] : 0.0f};
  }
  AtmoRgb l{std::max(a.light_color[0], 0.0f), std::max(a.light_color[1], 0.0f), std::max(a.light_color[2], 0.0f)};
  // For light (2, 1, 0.5), "norm" divides by the largest channel and gives (1, 0.5, 0.25); "luma"
  // divides by the weighted brightness, about 1.18. A number blends from white towards the light,
  // and the default 0.5 gives (1.5, 1, 0.75). "off" leaves the tint empty. The 0.001 floors keep a
  // black light from dividing by zero.
  const SwitchValue ext = get("KQ_EXT_SUN");
  if (is(ext, "norm")) {
    const float d = std::max({l[0], l[1], l[2], 0.001f});
    for (float& c : l) c /= d;
    s.deck_tint = l;
  } else if (is(ext, "luma")) {
    const float d = std::max(0.2126f * l[0] + 0.7152f * l[1] + 0.0722f * l[2], 0.001f);
    for (float& c : l) c /= d;
    s.deck_tint = l;
  } else if (!is(ext, "off")) {
    const float t = number(ext).value_or(0.5f);
    for (float& c : l) c = (1.0f - t) + t * c;
    s.deck_tint = l;
  }
  s.rayleigh = {6.95e-6f, 1.18e-5f, 2.44e-5f};
  s.mie = {a.mie * 0.00575f * m, a.mie * 0.00739f * m, a.mie * 0.01045f * m};
  s.hg_g = a.hg_g;
  s.inscattering = a.inscattering;
  s.extinction = a.extinction;
  s.ground_density = 4.0f;
  s.rayleigh_height = 8000.0f;
  s.mie_height = 1200.0f;
  s.sun_without_hue = !is(get("KQ_SUN_HUE"), "colour");
  return s;
}

void apply_atmosphere_overrides(const Atmosphere& a, render::FrameDescription& frame) {
  const auto& s = render_switches();
  apply_atmosphere_overrides(a, frame, read_switch_now, s.lighting, s.cloud_mass);
}

void apply_atmosphere_overrides(const Atmosphere& a, render::FrameDescription& f,
                                const SwitchReader& get, bool lighting, float cloud_mass) {
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) f.ambient_cube[i][c] = to_linear(a.ambient_cube[i][c]);
  }
  f.rim = {to_linear(a.rim[0]), to_linear(a.rim[1]), to_linear(a.rim[2]), a.rim_threshold};
  const auto dir = sun_direction(a);
  f.sun_direction = {dir[0], dir[1], dir[2]};
  f.display_light = lighting;
  const SwitchValue sun = get("KQ_SUN");
  const float si = is(sun, "li") ? a.light_intensity : 1.0f;
  for (int c = 0; c < 3; ++c) {
    const float v = a.light_color[c] * si;
    f.sun_color[c] = lighting ? to_linear(v) : v;
  }

  const AtmosphereScattering sc = atmosphere_scattering(a, get);
  f.haze_layers = sc.haze_layers ? std::optional<render::Vec4>(*sc.haze_layers) : std::nullopt;
  f.deck_tint = sc.deck_tint;
  f.rayleigh = sc.rayleigh;
  f.mie = sc.mie;
  f.phase_g = sc.hg_g;
  f.in_scattering = sc.inscattering;
  f.extinction = sc.extinction;
  f.ground_density = sc.ground_density;
  f.rayleigh_height = sc.rayleigh_height;
  f.mie_height = sc.mie_height;
  f.sun_without_hue = sc.sun_without_hue;
  // The fourth component is carried over here and set from KQ_CLOUD_OPACITY further down.
  f.cloud_tone = {a.tone[0], a.tone[1], a.tone[2], f.cloud_tone[3]};

  // With haze layers, intensity scales the scattering just when KQ_HAZE_LI is "on". Without them
  // it does so by default, unless KQ_SUN is "li" or "full". Under `lighting` the factor is curved
  // as well: intensity 2 becomes about 4.59, or stays 2 with KQ_SKY_LI "linear".
  if (f.haze_layers) {
    if (is(get("KQ_HAZE_LI"), "on")) f.in_scattering *= std::max(a.light_intensity, 0.0f);
  } else if (!is(sun, "li") && !is(sun, "full")) {
    float k = std::max(a.light_intensity, 0.0f);
    if (lighting && !is(get("KQ_SKY_LI"), "linear")) k = std::pow(k, 2.2f);
    f.in_scattering *= k;
    if (is(get("KQ_CLOUD_LI"), "on")) {
      for (int c = 0; c < 3; ++c) f.cloud_tone[c] *= k;
    }
  }

  f.bloom = a.bloom[0] * a.bloom[1];
  f.bloom_threshold = a.bloom[2];

  const SwitchValue clouds = get("KQ_CLOUDS");
  if (is(clouds, "old")) {
    f.cloud_darkness.reset();
  } else {
    // By default a darkness of 10 gives 10 * 0.04 = 0.4, and a number in KQ_CLOUDK replaces the
    // 0.04. "inverse" divides cloud_mass by the darkness, which is held at 1 or more.
    const SwitchValue ck = get("KQ_CLOUDK");
    if (is(ck, "inverse")) f.cloud_darkness = cloud_mass / std::max(a.cloud_darkness, 1.0f);
    else f.cloud_darkness = std::max(a.cloud_darkness, 0.0f) * number(ck).value_or(0.04f);
  }
  f.coverage = is(clouds, "off") ? 0.0f : a.coverage;
  f.cloud_scales = a.cloud_scales;
  f.clouds_fade = is(get("KQ_CLOUD_FADE"), "on");
  const float reach = number(get("KQ_CLOUD_REACH")).value_or(4000.0f);
  // Unset means 4000; zero or a negative number removes the reach.
  f.deck_reach = reach > 0 ? std::optional<float>(reach) : std::nullopt;
  if (auto op = number(get("KQ_CLOUD_OPACITY"))) f.cloud_tone[3] = std::clamp(*op, 0.0f, 1.0f);
  else f.cloud_tone[3] = 1.0f;

  f.wind = a.wind;
  // The optionals are assigned even when empty, so nothing from an earlier look stays in a reused
  // frame.
  f.water_ramp = a.water_ramp;
  f.monochrome_ramp = a.monochrome;
  f.tone_map = a.tone_map;

  if (is(get("KQ_ATMO_DUMP"), "on")) {
    const std::string line = kq::format("atmosphere light {} li {:.3} tone {} cube {:?} tone_map {}",
                                        a.light_color, a.light_intensity, a.tone, a.ambient_cube,
                                        tone_map_text(a.tone_map));
    // The last line is shared by all callers, and the lock makes comparing, logging and storing
    // one step. An unchanged look is therefore logged once, not on every call.
    static std::mutex mutex;
    static std::string last;
    std::lock_guard lock(mutex);
    if (line != last) {
      log_line(line);
      last = line;
    }
  }

  // Both the monochrome alpha and the night value must be above zero for a beam. Alpha 0.15 at
  // night 1 gives 0.15 / 0.3 * 0.5 = 0.25; from alpha 0.3 at full night the result stays at its
  // 0.5 maximum.
  f.beam_alpha = a.monochrome ? std::clamp((*a.monochrome)[3] * a.night / 0.3f, 0.0f, 1.0f) * 0.5f : 0.0f;
}

}  // namespace kq::engine
