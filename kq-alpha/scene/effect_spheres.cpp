/*
 * Turns one effect into draw records, each a scaled and placed copy of the shared unit sphere. The
 * kind picks the material and the formula, and progress drives size and offset. Nothing is kept
 * between calls.
 */
#include "kq-alpha/scene/effect_spheres.hpp"

#include <cmath>

#include "kq-alpha/scene/scene_draw.hpp"

namespace kq::alpha::scene {

namespace {

using V = render::Vec3;

V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V scaled(const V& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

SphereMaterial material_of(SphereEffect k) {
  switch (k) {
    case SphereEffect::Tracer: return SphereMaterial::Tracer;
    case SphereEffect::Flash: return SphereMaterial::Flash;
    case SphereEffect::Smoke: return SphereMaterial::Smoke;
    case SphereEffect::Fire: return SphereMaterial::Fire;
    case SphereEffect::DarkSmoke: return SphereMaterial::DarkSmoke;
    case SphereEffect::Spray: return SphereMaterial::Spray;
    case SphereEffect::Foam: return SphereMaterial::Foam;
  }
  // Reached only by a value outside the enum.
  return SphereMaterial::Smoke;
}

// A sphere of radii (across, high, across) centred on `at`, not turned.
render::DrawRecord ellipsoid(const UnitSphere& sphere, render::MaterialId material, const V& at, float across,
                             float high) {
  // The matrix runs by column: radii on the diagonal, position in the last four numbers.
  return sphere_draw(sphere, material, {across, 0, 0, 0, 0, high, 0, 0, 0, 0, across, 0, at[0], at[1], at[2], 1}, at,
                     true);
}

}  // namespace

std::vector<render::DrawRecord> effect_spheres(const UnitSphere& sphere, const EffectShape& e) {
  const render::MaterialId material = sphere.material(material_of(e.kind));
  const float p = e.progress;
  const auto [a, b, c, d] = e.values;
  const V origin = e.origin;
  std::vector<render::DrawRecord> out;
  switch (e.kind) {
    case SphereEffect::Tracer: {
      // Progress is not read here, so a tracer keeps its shape while it lasts.
      if (auto r = sphere_between(sphere, material, origin, {a, b, c}, 0.02f)) out.push_back(*r);
      break;
    }
    case SphereEffect::Flash: {
      // Shrinks to half over the effect's life: with d at 0.4, g goes from 0.4 to 0.2 and the
      // round core's radius from 0.056 to 0.028.
      const float g = d * (1.0f - 0.5f * p);
      const V dir{a, b, c};
      const V far = add(origin, scaled(dir, g));  // the stretched sphere spans origin to 1 g ahead
      if (auto r = sphere_between(sphere, material, origin, far, 0.16f * g)) {
        r->back_to_front = true;
        out.push_back(*r);
      }
      out.push_back(ellipsoid(sphere, material, add(origin, scaled(dir, 0.08f * g)), 0.14f * g, 0.14f * g));
      break;
    }
    case SphereEffect::Smoke:
    case SphereEffect::DarkSmoke: {
      const bool dark = e.kind == SphereEffect::DarkSmoke;
      // With a = 2 and p = 0.5, plain smoke has radius 2 and has risen 1.5; dark smoke has radius
      // 2.6 and has risen 4.
      const float r = (dark ? 0.6f + 1.4f * p : 0.5f + p) * a;
      const V at = add(origin, {0, (dark ? 4.0f : 1.5f) * p * a, 0});
      for (float k : {0.55f, 0.8f, 1.0f}) out.push_back(ellipsoid(sphere, material, at, k * r, k * r));
      break;
    }
    case SphereEffect::Fire: {
      const float r = (0.4f + p) * a;
      out.push_back(ellipsoid(sphere, material, origin, r, r));
      break;
    }
    case SphereEffect::Spray: {
      // The squared term bends the path down: a rise of 3 gives height 1 at p = 0.5 and still 1 at
      // p = 1.
      const V at = add(add(origin, scaled({a, b, c}, p)), {0, -2.0f * p * p, 0});
      // The last factor brings the radius to 0 at the end: for d = 1 it runs 0.4, 0.675, 0 at p =
      // 0, 0.5, 1.
      const float r = d * (0.4f + p) * (1.0f - p * p);
      for (float k : {0.6f, 1.0f}) out.push_back(ellipsoid(sphere, material, at, k * r, k * 0.6f * r));
      break;
    }
    case SphereEffect::Foam: {
      // The cube holds the size longer than spray's square does, 0.875 a at half way, then closes
      // to 0.
      const float r = a * (0.5f + p) * (1.0f - p * p * p);
      out.push_back(ellipsoid(sphere, material, origin, r, 0.04f * r));
      break;
    }
  }
  return out;
}

}  // namespace kq::alpha::scene
