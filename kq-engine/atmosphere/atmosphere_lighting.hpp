#pragma once
// The frame's lighting from the look to show: the air's scattering, haze layers, clouds, water
// and monochrome ramps, tone map, sun, ambient cube, rim, bloom and the beam alpha. The
// developer switches are read at every call.
#include <array>
#include <optional>

#include "kq-engine/atmosphere/atmosphere.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::engine {

struct AtmosphereScattering {
  std::optional<std::array<float, 4>> haze_layers;
  std::optional<AtmoRgb> deck_tint;
  AtmoRgb rayleigh{0, 0, 0};
  AtmoRgb mie{0, 0, 0};
  float hg_g = 0.0f;
  float inscattering = 1.0f;
  float extinction = 1.0f;
  float ground_density = 1.0f;
  float rayleigh_height = 8000.0f;
  float mie_height = 1200.0f;
  bool sun_without_hue = false;
};

std::array<float, 3> sun_direction(const Atmosphere& a);
AtmosphereScattering atmosphere_scattering(const Atmosphere& a);
AtmosphereScattering atmosphere_scattering(const Atmosphere& a, const SwitchReader& get);
void apply_atmosphere_overrides(const Atmosphere& a, render::FrameDescription& frame);
// `lighting` is the KQ_LIGHTING value of the render switches; `cloud_mass` KQ_CLOUD_MASS.
void apply_atmosphere_overrides(const Atmosphere& a, render::FrameDescription& frame,
                                const SwitchReader& get, bool lighting, float cloud_mass);

}  // namespace kq::engine
