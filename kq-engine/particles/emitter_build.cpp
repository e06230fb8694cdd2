/*
 * Flattens one effect entry into an emitter record. The entry's transform curves give the
 * placement, each read at time 0, and its particle curves give the emission curves, variations and
 * forces. Textures are looked up in the caller's atlas, and the result is what emitter_def later
 * reads by position, so array order matters here.
 */
#include "kq-engine/particles/emitter_build.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "kq-core/numeric.hpp"

namespace kq::engine {
namespace {

// A missing curve and a curve that samples to 0 give the same answer.
float value_at_0(std::span<const assets::Curve> curves, std::uint32_t key) {
  const assets::Curve* c = assets::find_curve(curves, key);
  return c ? assets::sample_curve(*c, 0.0f) : 0.0f;
}

}  // namespace

std::array<float, 3> emission_direction(float x_deg, float y_deg, float z_deg) {
  const float a = y_deg * kRadiansPerDegree, b = x_deg * kRadiansPerDegree, c = z_deg * kRadiansPerDegree;
  // Rz first, then Rx, then Ry, applied to +y.
  const float x0 = -std::sin(c), y0 = std::cos(c);
  // With x = 90 and the others 0, y0 = 1 gives y1 = 0 and z1 = 1, so the result is (0, 0, 1).
  const float y1 = y0 * std::cos(b), z1 = y0 * std::sin(b);
  return {x0 * std::cos(a) + z1 * std::sin(a), y1, -x0 * std::sin(a) + z1 * std::cos(a)};
}

EmitterRecord build_emitter(const assets::Emitter& entry, const AtlasTable& atlas) {
  EmitterRecord r;
  const std::span<const assets::Curve> first(entry.transform);
  const std::span<const assets::Curve> second(entry.particle);
  r.direction = emission_direction(value_at_0(first, kAngleKeys[0]), value_at_0(first, kAngleKeys[1]),
                                   value_at_0(first, kAngleKeys[2]));
  for (int i = 0; i < 3; ++i) r.origin[i] = value_at_0(first, kOriginKeys[i]);
  for (int i = 0; i < 5; ++i) {
    if (const assets::Curve* c = assets::find_curve(second, kEmissionCurveKeys[i])) {
      r.curves[i] = *c;
    } else {
      // A missing curve is a constant 0 under its own key.
      r.curves[i] = assets::Curve{true, kEmissionCurveKeys[i], {}, 0.0f, 1, 0};
    }
    r.variations[i] = value_at_0(second, kVariationKeys[i]);
  }
  for (int i = 0; i < 4; ++i) r.forces[i] = value_at_0(second, kForceKeys[i]);
  for (std::uint32_t id : entry.textures) {
    auto it = atlas.find(id);
    if (it == atlas.end()) continue;
    const auto [u, v, w, h] = it->second;
    // The v axis is flipped here: v = 0 with height 0.25 becomes 0.75.
    r.frames.push_back({u, 1.0f - v - h, w, h});
  }
  // Counts the textures missing from the atlas too, so it can exceed frames.size().
  r.frame_count = static_cast<std::uint32_t>(entry.textures.size());
  for (const auto& k : entry.colour_keys) {
    std::array<std::uint8_t, 12> bytes;
    std::memcpy(bytes.data(), k.data(), 12);
    r.particles.push_back(bytes);
  }
  return r;
}

}  // namespace kq::engine
