/*
 * Packs frame and material descriptions into the flat float records the shaders read, and settles
 * which shadow cascades are redrawn. A planned cascade set has the form that the frame record
 * takes in, so planning comes before packing. Since the records have no optional fields, a missing
 * input becomes a zero, a separate 0/1 flag or -1, and shader code has to follow the same
 * convention.
 */
#include "kq-render/uniforms.hpp"

#include <bit>
#include <cmath>

namespace kq::render {

CascadePlan plan_cascades(std::optional<ShadowCascades> current,
                          const std::optional<ShadowCascades>& previous,
                          std::uint64_t frame_number) {
  CascadePlan plan;
  if (!current) return plan;
  plan.rendered = {true, true, true, true};
  if (previous) {
    // Staggered so that cascades 2 and 3 never fall in the same frame: frame 4 renders 2, frame 5
    // renders 3, frames 6 and 8 render 2, frame 7 neither.
    plan.rendered[2] = frame_number % 2 == 0;
    plan.rendered[3] = frame_number % 4 == 1;
    for (int i = 2; i < 4; ++i)
      if (!plan.rendered[i]) {
        // A layer that is not redrawn needs the matrix and texel size it was last rendered with,
        // so both are carried over together; the splits stay those of the current frame.
        current->cascades[i] = previous->cascades[i];
        current->texels[i] = previous->texels[i];
      }
  }
  plan.set = std::move(current);
  return plan;
}

namespace {
Vec4 v4(const Rgb& c, float w) { return {c[0], c[1], c[2], w}; }
float b(bool v) { return v ? 1.0f : 0.0f; }
}  // namespace

FrameUniforms build_frame_uniforms(const FrameDescription& d, const FrameSettings& s,
                                   const std::optional<ShadowCascades>& cascades, float seconds) {
  FrameUniforms u{};
  if (cascades) {
    u.shadow = cascades->cascades;
    u.shadow_splits = cascades->splits;
    u.shadow_texels = cascades->texels;
  }
  u.view_proj = mul(d.projection, d.view);
  u.inv_view_proj = inverse(u.view_proj).value_or(Mat4{});
  Mat4 inv_view = inverse(d.view).value_or(Mat4{});
  // Elements 12 to 14 of the inverse view matrix are its translation, which is the eye position in
  // world space.
  u.eye = {inv_view[12], inv_view[13], inv_view[14], 1.0f};
  Vec3 third{inv_view[8], inv_view[9], inv_view[10]};
  Vec3 dir = normalize(third).value_or(Vec3{0, 0, 0});
  // The view looks along its negative third axis. Adding 0.0f turns a -0 from the negation into
  // +0, and an axis that cannot be normalized leaves a zero direction.
  u.view_dir = {-dir[0] + 0.0f, -dir[1] + 0.0f, -dir[2] + 0.0f, seconds};
  u.sun_dir = v4(d.sun_direction, 0.0f);
  u.sun_color = v4(d.sun_color, b(d.display_light));
  u.sky = d.sky;
  for (int i = 0; i < 6; ++i) u.ambient_cube[i] = v4(d.ambient_cube[i], 0.0f);
  u.rim = d.rim;
  u.rayleigh = v4(d.rayleigh, d.phase_g);
  u.mie = v4(d.mie, d.in_scattering);
  u.scatter = {d.extinction, d.rayleigh_height, d.mie_height, d.ground_density};
  u.clouds = {d.cloud_scales[0], d.cloud_scales[1], d.cloud_scales[2], d.coverage};
  float cloud_mode = 0.0f;
  // Mode 0 means no clouds, from a missing texture or no coverage; 1 is fading clouds, 2 the rest.
  if (d.cloud_texture && d.coverage > 0.0f) cloud_mode = d.clouds_fade ? 1.0f : 2.0f;
  u.wind = {d.wind[0], d.wind[1], cloud_mode, d.cloud_darkness.value_or(-1.0f)};
  if (d.water_ramp) u.water_ramp = *d.water_ramp;
  u.water_depth = {b(d.water_ramp.has_value()), 20.0f, 0.0f, 0.0f};
  u.cloud_tone = d.cloud_tone;
  if (d.haze_layers) u.haze_layers = *d.haze_layers;
  Rgb tint = d.deck_tint.value_or(Rgb{-1.0f, -1.0f, -1.0f});
  u.deck = {d.deck_reach.value_or(0.0f), tint[0], tint[1], tint[2]};
  u.surface = {b(d.sun_without_hue), d.beam_alpha, s.ground_space, s.cloud_air};
  u.sky_fit = {s.cloud_fill, s.sky_debug, s.sea_sky, s.glint_hue};
  u.glint_fit = {s.glint_gain, s.glint_power, s.wave_keep,
                 d.monochrome_ramp ? (*d.monochrome_ramp)[3] : 0.0f};
  u.deck_fit = {s.deck[0], s.deck[1], s.sky_quad, s.sky_quad_clouds};
  u.mirror = {s.sea_mirror, s.sea_mirror_scale, s.sea_mirror_reach, 0.0f};
  return u;
}

MaterialUniforms build_material_uniforms(const MaterialDesc& m, const GroundFit& fit) {
  MaterialUniforms u{};
  u.color = m.color;
  u.params = {m.blend.kind == BlendMode::Kind::Masked ? m.blend.cutoff : 0.0f, b(m.lit),
              b(m.vertex_color), b(m.fog)};
  float layers = 0.0f;
  // Counts only the unbroken run from slot 0: with slots 0, 1 and 3 filled the result is 2,
  // although the loop below still writes the coordinates of slot 3.
  for (int i = 0; i < 4 && m.layers[i]; ++i) layers = static_cast<float>(i + 1);
  u.detail = {m.detail && m.detail->tile > 0.0f ? 1.0f / m.detail->tile : 0.0f, 80.0f,
              b(m.soft_edge), layers};
  if (m.specular) u.specular = v4(m.specular->color, m.specular->power);
  u.maps = {b(m.specular && m.specular->map), b(m.normal_map.has_value()),
            b(m.normal_map && m.normal_map->alpha_x), b(m.ground)};
  u.direct = v4(m.direct, b(m.beam));
  u.ambient = v4(m.ambient, fit.detail_strength);
  // Lengths go in as reciprocals, 4 becoming 0.25, so both must be nonzero to stay finite.
  u.ground = {fit.takeover_start, 1.0f / fit.takeover_length, fit.detail_fade_start,
              1.0f / fit.detail_fade_length};
  for (int i = 0; i < 4; ++i)
    if (m.layers[i]) {
      u.layer_uv[2 * i] = m.layers[i]->uv[0];
      u.layer_uv[2 * i + 1] = m.layers[i]->uv[1];
    }
  if (m.emissive) u.emissive = v4(m.emissive->color, b(m.emissive->map.has_value()));
  if (m.reflection)
    u.reflection = {m.reflection->strength, m.reflection->fresnel.value_or(-1.0f), b(m.rim), 0.0f};
  else
    u.reflection = {0.0f, -1.0f, b(m.rim), 0.0f};
  u.water = {b(m.water), m.water_sky, m.water_waves, m.water_fade};
  return u;
}

MaterialDesc default_material() {
  MaterialDesc m;
  m.color = {1, 1, 1, 1};
  m.blend = BlendMode::opaque();
  m.lit = true;
  m.fog = true;
  m.direct = {1, 1, 1};
  m.ambient = {1, 1, 1};
  m.water_sky = 1.0f;
  m.water_waves = 1.0f;
  m.water_fade = 8.0f;
  return m;
}

std::uint64_t grown_buffer_size(std::uint64_t current, std::uint64_t count, std::uint64_t stride) {
  // The size never shrinks. With a current size of 64, 5 items of 16 bytes need 80, so 8 slots or
  // 128 bytes are returned, leaving room for 3 more before the next growth.
  if (count * stride <= current) return current;
  std::uint64_t slots = std::bit_ceil(count == 0 ? 1 : count);
  return std::max<std::uint64_t>(slots * stride, stride);
}

}  // namespace kq::render
