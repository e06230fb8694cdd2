#pragma once
// One atmosphere setting of the island (sun and ambient light, rim, haze and scattering,
// clouds and wind, water colours, bloom and tone mapping), read from one "AtmosphereBase" row.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq-assets/archive/layer.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::render {
// The game's adaptive exposure settings, by field name.
void debug_fmt(DebugFormatter& f, const ToneMap& t);
}  // namespace kq::render

namespace kq::engine {

using render::ToneMap;
using AtmoRgb = std::array<float, 3>;
using AtmoRgba = std::array<float, 4>;

struct Atmosphere {
  std::array<AtmoRgb, 6> ambient_cube{{{0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f},
                                        {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}}};
  float light_intensity = 1.0f;
  AtmoRgb rim{0, 0, 0};
  float rim_threshold = 0.0f;
  float inscattering = 0.0f;
  float extinction = 0.0f;
  float mie = 0.0f;
  float hg_g = 0.0f;
  std::optional<std::array<float, 4>> haze_layers;
  AtmoRgb tone{1, 1, 1};
  float cloud_darkness = 0.0f;
  std::array<float, 4> bloom{0, 0, 0, 0};
  std::array<float, 2> light_time{0, 0};
  float coverage = 0.0f;
  std::array<float, 3> cloud_scales{1, 1, 1};
  std::array<float, 2> wind{0, 0};
  std::array<float, 3> light_color{1, 1, 1};
  float interpolate_time = 0.0f;
  std::optional<std::array<AtmoRgba, 4>> water_ramp;
  std::optional<ToneMap> tone_map;
  std::optional<AtmoRgba> monochrome;
  float night = 0.0f;
  friend bool operator==(const Atmosphere&, const Atmosphere&) = default;
};
void debug_fmt(DebugFormatter& f, const Atmosphere& a);
// "None" or the tone map's ten fields.
std::string tone_map_text(const std::optional<ToneMap>& t);

// The switches a row read looks at: KQ_COLOURS (read once), KQ_MONO, KQ_LUMINANCE and
// KQ_ATMO_DUMP (read at every row).
struct AtmosphereSwitches {
  std::string colours;
  SwitchValue mono;
  SwitchValue luminance;
  bool dump = false;
};
AtmosphereSwitches current_atmosphere_switches();

using AtmosphereRow = std::span<const std::uint8_t>;

Atmosphere read_atmosphere_params(const assets::Component& cls, AtmosphereRow row);
Atmosphere read_atmosphere_params(const assets::Component& cls, AtmosphereRow row,
                                  const AtmosphereSwitches& switches);
// The setting called `name`: the row of entity 0x900000cf among several, else the first.
std::optional<Atmosphere> read_region_atmosphere(const assets::ComponentDb& db,
                                                 std::string_view name);
std::optional<Atmosphere> read_region_atmosphere(const assets::ComponentDb& db,
                                                 std::string_view name,
                                                 const AtmosphereSwitches& switches);

// The colour decoders; `colours` is the KQ_COLOURS value.
AtmoRgb multiplied_colour(std::uint32_t word, float multiplier, std::string_view colours);
AtmoRgba srgb_colour(std::uint32_t word, std::string_view colours);
AtmoRgba monochrome_colour(std::uint32_t word, std::string_view colours);
float srgb_to_linear(float c);

inline constexpr std::uint32_t kPreferredAtmosphereEntity = 0x900000cf;

}  // namespace kq::engine
