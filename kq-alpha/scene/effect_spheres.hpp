#pragma once
// Running effects drawn as unit spheres: a tracer stretched along its path, a muzzle flash,
// smoke, fire, dark smoke, spray and foam, each growing or fading with its progress.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-alpha/scene/scene_resources.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

enum class SphereEffect : std::uint8_t { Tracer, Flash, Smoke, Fire, DarkSmoke, Spray, Foam };

// What the sphere draw reads of a running effect: its origin (a tracer's start), the four
// values whose meaning depends on the kind (a tracer's end in the first three; a flash's
// direction and size; the size of smoke, fire, dark smoke and foam; spray's displacement and
// size), and its progress, 0 when new and 1 when done.
struct EffectShape {
  SphereEffect kind = SphereEffect::Smoke;
  std::array<float, 3> origin{0, 0, 0};
  std::array<float, 4> values{0, 0, 0, 0};
  float progress = 0;
};

// Whether the particles show this kind when there is a particle system.
constexpr bool particles_show(SphereEffect k) {
  return k == SphereEffect::Smoke || k == SphereEffect::Fire || k == SphereEffect::DarkSmoke;
}

// The sphere draws of one effect, in drawing order; none for a tracer shorter than 0.01 m.
std::vector<render::DrawRecord> effect_spheres(const UnitSphere& sphere, const EffectShape& effect);

}  // namespace kq::alpha::scene
