/*
 * Builds the description that one frame is drawn from, starting with the camera. One source
 * supplies the view, and its result replaces the whole description, so the atmosphere's values and
 * the finishing have to come after it. The shake then turns the view, the transition state of the
 * atmosphere is written in, and the finishing picks a tone mapping, applies the developer
 * overrides, adds the designator's look and scales by brightness. Shared state is small: the
 * switches are read once and kept, and two atomics hold back repeated log lines.
 */
#include "kq-alpha/game/atmosphere_blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <atomic>
#include <variant>

#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/atmosphere/atmosphere_lighting.hpp"

namespace kq::alpha::game {

namespace {

// The focal length is the cotangent of half the vertical field of view, about 35.9 degrees in
// full. From 170 m up, the view reaches 170 / 3.090909 = 55 m from its centre to the top and
// bottom edges.
constexpr float kOverheadFocal = 3.090909f;
constexpr float kOverheadHeight = 170.0f;
constexpr float kOverheadFar = 8000.0f;

// The air's eight haze values: the two scattering colours and the two haze layers' densities.
void scale_haze(render::FrameDescription& f, float k) {
  for (float& v : f.rayleigh) v *= k;
  for (float& v : f.mie) v *= k;
  // The haze layers are optional. Only elements 0 and 2 are scaled, and the other elements keep
  // the atmosphere's values.
  if (f.haze_layers) {
    (*f.haze_layers)[0] *= k;
    (*f.haze_layers)[2] *= k;
  }
}

// Matrices are stored column by column, so m[6] is row 2 of column 1. Swapping the two sine terms
// would turn the view the other way.
render::Mat4 rotation_x(float a) {
  render::Mat4 m = render::identity_matrix();
  m[5] = std::cos(a), m[6] = std::sin(a), m[9] = -std::sin(a), m[10] = std::cos(a);
  return m;
}

constexpr float kNear = 0.1f, kFar = 10000.0f;
constexpr float kDegrees = 3.14159265f / 180.0f;

// The last whole half second into the atmosphere change that the trace reported.
std::atomic<std::int64_t> last_traced_half_second{-1};

// The point the designator's map view looks down on: its views and the satellite's aim.
std::optional<player::GroundPoint> overhead_point(const player::DesignatorState& s) {
  // The first three states give their point whatever is being aimed; while designating, only the
  // satellite does. Any other state gives nothing, which leaves the ordinary cameras in charge.
  if (const auto* v = std::get_if<player::designator::Viewing>(&s)) return v->at;
  if (const auto* v = std::get_if<player::designator::Timing>(&s)) return v->at;
  if (const auto* v = std::get_if<player::designator::Confirmed>(&s)) return v->at;
  if (const auto* v = std::get_if<player::designator::Designating>(&s)) {
    if (v->aim == player::DesignatorKind::Satellite) return v->at;
  }
  return std::nullopt;
}

void trace_atmosphere(const engine::Atmosphere& a, float seconds, const render::FrameDescription& f) {
  // Time is counted in half seconds, so 3.7 s gives floor(7.4) = 7. The exchange stores the new
  // count and returns the old one in a single step, so a frame within the same half second logs
  // nothing. The starting value of -1 lets count 0 through.
  const std::int64_t half = sat_cast<std::int64_t>(std::floor(2.0 * seconds));
  if (last_traced_half_second.exchange(half) == half) return;
  log_line(kq::format("atmosphere trace {:.1} s into the change: light {:?} li {:.3} tone {:?} darkness {:.1} "
                      "coverage {:.3} time {:.3} inscatter {:.2} mono {:?} sun {:?} eye {:?}",
                      seconds, a.light_color, a.light_intensity, a.tone, a.cloud_darkness, a.coverage,
                      a.light_time[0], a.inscattering, a.monochrome, engine::sun_direction(a),
                      render::eye_position(f)));
}

bool finite(const engine::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The scripts' shot looks from its eye at its target, the direction rebuilt from its yaw and
// pitch as every camera's is; a shot at a point that is not finite keeps her camera.
std::optional<View> camera_shot_view(const std::optional<CameraShot>& shot) {
  if (!shot) return std::nullopt;
  if (!finite(shot->eye) || !finite(shot->target)) {
    // The flag lasts for the whole process, so a script that holds a bad shot over many frames
    // logs it once.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      log_line(kq::format(
          "camera: the scripts' shot from {:.1} at {:.1} is not finite; her camera stays",
          std::array{shot->eye.x, shot->eye.y, shot->eye.z},
          std::array{shot->target.x, shot->target.y, shot->target.z}));
    return std::nullopt;
  }
  engine::Vec3 d = shot->target - shot->eye;
  const float length = glm::length(d);
  // With the eye on the target there is no direction to normalise, and dividing by zero would
  // spread NaN into the view, so +z stands in.
  d = length > 0 ? d / length : engine::Vec3(0, 0, 1);
  // Yaw is measured from +z towards +x. The clamp matters because rounding can leave d.y just
  // beyond 1, where asin returns NaN.
  const float yaw = std::atan2(d.x, d.z), pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
  return View{shot->eye, engine::Vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                      std::cos(yaw) * std::cos(pitch))};
}

}  // namespace

render::FrameDescription blend_atmosphere(const Game& game, float fov, float aspect,
                                          const FinishingSwitches& switches) {
  render::FrameDescription f;
  const auto overhead = overhead_point(game.designator.state);
  // Tested ahead of the other cameras because the overhead and follow branches dereference the
  // hero. A free view also leaves the scripts' shot unread.
  const bool free_view = hero_mode(game) == kNoHeroPlaced || !game.camera_follows_hero;
  const std::optional<View> shot = free_view ? std::nullopt : camera_shot_view(game.camera_shot);
  if (free_view) {
    const View v = camera_view(game);
    f = render::set_view_projection({v.eye.x, v.eye.y, v.eye.z}, {v.direction.x, v.direction.y, v.direction.z},
                                    fov * kDegrees, aspect, kNear, kFar);
  } else if (shot) {
    const View& v = *shot;
    f = render::set_view_projection({v.eye.x, v.eye.y, v.eye.z},
                                    {v.direction.x, v.direction.y, v.direction.z}, fov * kDegrees,
                                    aspect, kNear, kFar);
  } else if (overhead) {
    // The height is taken from the hero's body rather than from the ground at the point, so the
    // view stays level with her while the point moves.
    f = overhead_designator_view(overhead->x, overhead->z, game.scene.hero->body.position.y, aspect);
  } else if (const auto held = hijack_view(game)) {
    // The hijack holds the camera on its scene; the field of view is the settings' own.
    f = render::set_view_projection({held->eye.x, held->eye.y, held->eye.z},
                                    {held->direction.x, held->direction.y, held->direction.z},
                                    fov * kDegrees, aspect, kNear, kFar);
  } else {
    f = player::set_hero_camera_view(*game.scene.hero, fov, aspect);
  }
  const bool designator_look = overhead.has_value();
  // The shake changes the finished view matrix, so it works the same for whichever camera was
  // chosen. It is left out while the designator has an overhead point.
  if (!designator_look) shake_view(f.view, game.camera_shake.amplitude, game.camera_shake.remaining);

  const auto& stream = game.scene.stream_world;
  if (stream && game.atmosphere_set) {
    // The state is worked out afresh each frame from the running transition and the island's
    // default. It must be applied before the finishing, which tests the tone map and multiplies
    // the grade set by then.
    const engine::Atmosphere a = engine::atmosphere_transition_state(game.atmosphere, game.atmosphere_set->island_default);
    engine::apply_atmosphere_overrides(a, f);
    if (switches.atmosphere_trace) trace_atmosphere(a, game.atmosphere.elapsed, f);
  }
  finish_frame(f, switches, {designator_look, game.brightness, game.shadows});
  f.seconds = game_seconds(game);
  return f;
}

const FinishingSwitches& finishing_switches() {
  static const FinishingSwitches switches{env_switch("KQ_TONEMAP"), post_overrides(),
                                          env_switch("KQ_ATMO_TRACE") == std::optional<std::string>("on")};
  return switches;
}

void apply_post_override(render::FrameDescription& f, const PostOverride& e) {
  const auto& v = e.values;
  // The grade is the one key that takes three values, so it is handled before the single-value
  // check below would reject it.
  if (e.key == "grade") {
    if (v.size() == 3) f.grade = {v[0], v[1], v[2]};
    return;
  }
  if (v.size() != 1) return;
  const float x = v[0];
  if (e.key == "key") {
    // Exposure fitting is optional; without it this key and the next have nothing to change.
    if (f.fitted_exposure) f.fitted_exposure->key = x;
  } else if (e.key == "adapt") {
    if (f.fitted_exposure) f.fitted_exposure->strength = x;
  } else if (e.key == "haze") {
    // Haze, mono and inscatter multiply what is there, while the other keys replace it. Two haze
    // entries of 0.5 therefore leave a quarter, but of two bloom entries the last one wins.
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
  // All three conditions are needed: the switch is set, its text yields a tone mapping, and the
  // frame still carries one from the atmosphere.
  const bool game_tone_map = switches.tonemap && tone_mapping_from(switches.tonemap) && f.tone_map;
  if (game_tone_map) {
    f.exposure = 1.0f;
  } else {
    f.tone_map.reset();
    f.saturation = 1.5f;
    f.contrast = 1.35f;
    // The grade is multiplied, not replaced, so the atmosphere's own tint survives under the
    // warmer one. A neutral 1, 1, 1 becomes 1.3, 0.95, 0.7.
    f.grade = {f.grade[0] * 1.3f, f.grade[1] * 0.95f, f.grade[2] * 0.7f};
    f.exposure = 0.9f;
    f.fitted_exposure = kFittedExposure;
  }
  // The overrides run after either look has been set, since both assign the exposure and would
  // otherwise undo an override of it.
  for (const PostOverride& e : switches.post) apply_post_override(f, e);
  if (state.designator_look) {
    // This replaces the atmosphere's ramp, including any mono override made just before.
    // Saturation is scaled instead, so the fitted look's 1.5 drops to 0.15.
    f.monochrome_ramp = render::Rgba{0.46f, 0.46f, 0.44f, 0.9f};
    f.saturation *= 0.1f;
    f.grain = 0.07f;
  }
  const double b = std::clamp(state.brightness, 0.0, 100.0);
  // Each 50 steps double or halve the picture: 100 gives a factor of 2, 50 gives 1 and 0 gives
  // 0.5.
  const float scale = static_cast<float>(std::exp2((b - 50.0) / 50.0));
  for (float& g : f.grade) g *= scale;
  if (!state.shadows) f.shadow_distance = 0.0f;
}

void shake_view(render::Mat4& view, float amplitude, float remaining) {
  // Written as negated comparisons so that a NaN in either value also leaves the view alone.
  if (!(amplitude > 0.0f) || !(remaining > 0.0f)) return;
  // The strength falls in a straight line with the time left, from the full amplitude at 1.7 s to
  // nothing at 0. The phase s runs the other way, from 0 up to 68, and the differing factors 1.7
  // and 2.3 keep pitch and yaw from swinging in step.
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
  // The translation is minus the rotation applied to the eye, row by row. For x = 10, z = 30 and
  // height 20 the eye is (10, 190, 30) and these three become 10, -30 and -190.
  v[12] = eye[0];
  v[13] = -eye[2];
  v[14] = -eye[1];
  v[15] = 1.0f;
  f.view = v;
  // The far distance has to be set before the projection below reads it.
  f.far = kOverheadFar;
  f.projection = render::reversed_perspective(2.0f * std::atan(1.0f / kOverheadFocal), aspect, f.near, f.far);
  // Both scales are written again from the constant, so they hold the exact focal length and not
  // one that has passed through atan and back.
  f.projection[5] = kOverheadFocal;
  f.projection[0] = kOverheadFocal / aspect;
  return f;
}

}  // namespace kq::alpha::game
