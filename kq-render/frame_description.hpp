#pragma once
// What the game hands the renderer for one frame: camera, sun, sky and fog, haze, clouds,
// water and the post chain's settings; and the camera helpers that fill it.
#include <array>
#include <optional>

#include "kq-render/math.hpp"
#include "kq-render/render_error.hpp"

namespace kq::render {

using Rgb = std::array<float, 3>;
using Rgba = std::array<float, 4>;

// The post chain's adaptive exposure record.
struct FittedExposure {
  float min_scale = 1.0f;
  float max_scale = 1.0f;
  float key = 0.0f;
  float strength = 0.0f;
  float rate = 0.0f;
  friend bool operator==(const FittedExposure&, const FittedExposure&) = default;
};

// The game's adaptive exposure settings of an atmosphere.
struct ToneMap {
  float target = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  float min_key = 0.0f;
  float max_key = 0.0f;
  float retention = 0.0f;
  float contrast_limit = 0.0f;
  float contrast = 0.0f;
  bool log_average = false;
  float average_power = -1.0f;
  friend bool operator==(const ToneMap&, const ToneMap&) = default;
};

struct FrameDescription {
  std::optional<Vec4> haze_layers;
  std::optional<Rgb> deck_tint;
  Rgb rayleigh{0, 0, 0};
  Rgb mie{0, 0, 0};
  float phase_g = 0.0f;
  float in_scattering = 1.0f;
  float extinction = 1.0f;
  float ground_density = 1.0f;
  float rayleigh_height = 8000.0f;
  float mie_height = 1200.0f;
  bool sun_without_hue = false;
  std::optional<TextureHandle> cloud_texture;
  std::optional<float> cloud_darkness;
  std::optional<float> deck_reach;
  float coverage = 0.0f;
  Vec3 cloud_scales{1, 1, 1};
  std::array<float, 2> wind{1, 0};
  Rgba cloud_tone{1, 1, 1, 0.6f};
  bool clouds_fade = true;
  std::optional<std::array<Rgba, 4>> water_ramp;
  std::optional<FittedExposure> fitted_exposure;
  std::optional<Rgba> monochrome_ramp;
  std::optional<ToneMap> tone_map;
  Vec3 sun_direction{-0.4f, -1.0f, 0.3f};
  Rgb sun_color{1.0f, 0.95f, 0.85f};
  // +x, -x, +y, -y, +z, -z
  std::array<Rgb, 6> ambient_cube{{{0.35f, 0.38f, 0.45f},
                                   {0.35f, 0.38f, 0.45f},
                                   {0.42f, 0.48f, 0.60f},
                                   {0.24f, 0.22f, 0.18f},
                                   {0.35f, 0.38f, 0.45f},
                                   {0.35f, 0.38f, 0.45f}}};
  Rgba sky{0.45f, 0.62f, 0.85f, 0.0f};
  Rgba rim{0, 0, 0, 0};
  float shadow_distance = 200.0f;
  float exposure = 1.0f;
  float bloom = 0.0f;
  float bloom_threshold = 1.0f;
  Rgb grade{1, 1, 1};
  float contrast = 1.0f;
  float saturation = 1.0f;
  float beam_alpha = 1.0f;
  float grain = 0.0f;
  bool display_light = false;
  Mat4 view = identity_matrix();
  Mat4 projection = identity_matrix();
  float near = 0.1f;
  float far = 10000.0f;
  // The game's time in seconds: the shaders' time and the exposure's adaptation step follow
  // it, so that a frame depends on the game and not on how fast it was drawn. None: the
  // renderer's own clock since it was made.
  std::optional<double> seconds;
};

// A description looking from `eye` along `forward` (not normalised here) with a reversed-depth
// perspective; every other field keeps its default.
FrameDescription set_view_projection(const Vec3& eye, const Vec3& forward, float fov_y,
                                     float aspect, float near, float far);
Mat4 look_along(const Vec3& eye, const Vec3& forward);
Mat4 reversed_perspective(float fov_y, float aspect, float near, float far);

// The translation of the inverse view matrix (the origin when it has no inverse).
Vec3 eye_position(const FrameDescription& d);

// The negated view-space z of a world point.
float view_depth(const FrameDescription& d, const Vec3& p);
// (depth - near) / (far - near), not clamped.
float view_depth01(const FrameDescription& d, const Vec3& p);

}  // namespace kq::render
