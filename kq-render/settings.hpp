#pragma once
// The renderer core's developer switches (KQ_* environment variables) as pure parsers over the
// variable's value (none: unset or not valid text), and their readers.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kq-render/gpu.hpp"

namespace kq::render {

using EnvValue = std::optional<std::string>;
// Reads one variable afresh: unset, or not valid UTF-8, gives none.
EnvValue read_env_now(std::string_view name);

// KQ_WRAP: exactly "mirror" selects mirror-repeat.
bool parse_wrap_mirror(const EnvValue& v);

// KQ_SKIP_DRAWS: which blend modes (by number) are dropped.
using SkipDraws = std::array<bool, 4>;
SkipDraws parse_skip_draws(const EnvValue& v);
// The process-wide value, read on first use.
const SkipDraws& skip_draws();
bool draw_blend_skipped(BlendMode blend);

// KQ_GROUND_FIT: colour-map takeover start and length, detail fade start and length, ground
// detail strength.
struct GroundFit {
  float takeover_start = 80.0f;
  float takeover_length = 170.0f;
  float detail_fade_start = 15.0f;
  float detail_fade_length = 35.0f;
  float detail_strength = 1.0f;
  friend bool operator==(const GroundFit&, const GroundFit&) = default;
};
GroundFit parse_ground_fit(const EnvValue& v);
const GroundFit& ground_fit();

// The switches read at every frame's end, as the Frame uniform members they fill.
struct FrameSettings {
  float ground_space = 0.0f;   // surface.z
  float cloud_air = 0.25f;     // surface.w
  float cloud_fill = 0.0f;     // sky_fit.x
  float sky_debug = 0.0f;      // sky_fit.y
  float sea_sky = 0.0f;        // sky_fit.z
  float glint_hue = 1.0f;      // sky_fit.w
  float glint_gain = 1.0f;     // glint_fit.x
  float glint_power = 0.0f;    // glint_fit.y
  float wave_keep = 0.0f;      // glint_fit.z
  std::array<float, 2> deck{1.0f, 0.0f};  // deck_fit.xy
  float sky_quad = 64000.0f;   // deck_fit.z
  float sky_quad_clouds = 1.0f;  // deck_fit.w
  float sea_mirror = 1.0f;     // mirror.x
  float sea_mirror_scale = 1.0f;  // mirror.y
  float sea_mirror_reach = 600.0f;  // mirror.z
  friend bool operator==(const FrameSettings&, const FrameSettings&) = default;
};
FrameSettings parse_frame_settings(const std::function<EnvValue(std::string_view)>& get);
FrameSettings read_frame_settings();

}  // namespace kq::render
