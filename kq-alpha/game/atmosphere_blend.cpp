#include "kq-alpha/game/atmosphere_blend.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/env.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kOverheadFocal = 3.090909f;
constexpr float kOverheadHeight = 170.0f;
constexpr float kOverheadFar = 8000.0f;

// The air's eight haze values: the two scattering colours and the two haze layers' densities.
void scale_haze(render::FrameDescription& f, float k) {
  for (float& v : f.rayleigh) v *= k;
  for (float& v : f.mie) v *= k;
  if (f.haze_layers) {
    (*f.haze_layers)[0] *= k;
    (*f.haze_layers)[2] *= k;
  }
}

render::Mat4 rotation_x(float a) {
  render::Mat4 m = render::identity_matrix();
  m[5] = std::cos(a), m[6] = std::sin(a), m[9] = -std::sin(a), m[10] = std::cos(a);
  return m;
}

}  // namespace

const FinishingSwitches& finishing_switches() {
  static const FinishingSwitches switches{env_switch("KQ_TONEMAP"), post_overrides(),
                                          env_switch("KQ_ATMO_TRACE") == std::optional<std::string>("on")};
  return switches;
}

void apply_post_override(render::FrameDescription& f, const PostOverride& e) {
  const auto& v = e.values;
  if (e.key == "grade") {
    if (v.size() == 3) f.grade = {v[0], v[1], v[2]};
    return;
  }
  if (v.size() != 1) return;
  const float x = v[0];
  if (e.key == "key") {
    if (f.fitted_exposure) f.fitted_exposure->key = x;
  } else if (e.key == "adapt") {
    if (f.fitted_exposure) f.fitted_exposure->strength = x;
  } else if (e.key == "haze") {
    scale_haze(f, x);
  } else if (e.key == "mono") {
    if (f.monochrome_ramp) (*f.monochrome_ramp)[3] *= x;
  } else if (e.key == "bloom") {
    f.bloom = x;
  } else if (e.key == "exposure") {
    f.exposure = x;
  } else if (e.key == "contrast") {
    f.contrast = x;
  } else if (e.key == "threshold") {
    f.bloom_threshold = x;
  } else if (e.key == "saturation") {
    f.saturation = x;
  } else if (e.key == "density") {
    f.ground_density = x;
  } else if (e.key == "inscatter") {
    f.in_scattering *= x;
  }
}

void finish_frame(render::FrameDescription& f, const FinishingSwitches& switches, const FinishingState& state) {
  const bool game_tone_map = switches.tonemap && tone_mapping_from(switches.tonemap) && f.tone_map;
  if (game_tone_map) {
    f.exposure = 1.0f;
  } else {
    f.tone_map.reset();
    f.saturation = 1.5f;
    f.contrast = 1.35f;
    f.grade = {f.grade[0] * 1.3f, f.grade[1] * 0.95f, f.grade[2] * 0.7f};
    f.exposure = 0.9f;
    f.fitted_exposure = kFittedExposure;
  }
  for (const PostOverride& e : switches.post) apply_post_override(f, e);
  if (state.designator_look) {
    f.monochrome_ramp = render::Rgba{0.46f, 0.46f, 0.44f, 0.9f};
    f.saturation *= 0.1f;
    f.grain = 0.07f;
  }
  const double b = std::clamp(state.brightness, 0.0, 100.0);
  const float scale = static_cast<float>(std::exp2((b - 50.0) / 50.0));
  for (float& g : f.grade) g *= scale;
  if (!state.shadows) f.shadow_distance = 0.0f;
}

void shake_view(render::Mat4& view, float amplitude, float remaining) {
  if (!(amplitude > 0.0f) || !(remaining > 0.0f)) return;
  const float k = amplitude * remaining / 1.7f;
  const float s = (1.7f - remaining) * 40.0f;
  const render::Mat4 turn = render::mul(rotation_x(k * std::sin(1.7f * s)), render::rotation_y_matrix(k * std::cos(2.3f * s + 1.0f)));
  view = render::mul(turn, view);
}

render::FrameDescription overhead_designator_view(float x, float z, float height, float aspect) {
  render::FrameDescription f;
  const render::Vec3 eye{x, height + kOverheadHeight, z};
  // Looking down -y with +z up on the screen: right = (-1, 0, 0), up = (0, 0, 1), back = +y.
  render::Mat4 v{};
  v[0] = -1.0f, v[4] = 0.0f, v[8] = 0.0f;   // row 0: right
  v[1] = 0.0f, v[5] = 0.0f, v[9] = 1.0f;    // row 1: up
  v[2] = 0.0f, v[6] = 1.0f, v[10] = 0.0f;   // row 2: back
  v[12] = eye[0];
  v[13] = -eye[2];
  v[14] = -eye[1];
  v[15] = 1.0f;
  f.view = v;
  f.far = kOverheadFar;
  f.projection = render::reversed_perspective(2.0f * std::atan(1.0f / kOverheadFocal), aspect, f.near, f.far);
  f.projection[5] = kOverheadFocal;
  f.projection[0] = kOverheadFocal / aspect;
  return f;
}

}  // namespace kq::alpha::game
