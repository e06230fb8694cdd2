// Running effects as spheres: the radii by progress, the materials by kind and the tracer's
// shortest length.
#include "kq-alpha/scene/effect_spheres.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

// Keeps the GPU and the scene together. The GPU must be declared first, since members are
// initialized in order and the scene is built from it. Effects are placed at (0, 10, 0), so a
// height other than 10 is the effect's own movement.
struct Spheres {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  std::vector<render::DrawRecord> of(SphereEffect kind, std::array<float, 4> values, float progress) {
    return effect_spheres(scene.sphere, {kind, {0, 10, 0}, values, progress});
  }
};

// (radius across, height, centre y) of each sphere.
std::vector<std::array<float, 3>> shapes(const std::vector<render::DrawRecord>& draws) {
  // Reads the x and y scale from the diagonal and the height from the translation, which gives
  // true sizes only for spheres that are not rotated.
  std::vector<std::array<float, 3>> out;
  for (const auto& d : draws) out.push_back({d.world[0], d.world[5], d.world[13]});
  return out;
}

void expect_near(const std::vector<std::array<float, 3>>& got, const std::vector<std::array<float, 3>>& want) {
  // A failed ASSERT leaves this helper but not the test; it keeps the loop from reading past the
  // shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-5f) << i << " " << k;
}

TEST(EffectSpheres, SmokeGrowsAndRisesWithItsProgress) {
  Spheres s;
  const auto fresh = s.of(SphereEffect::Smoke, {2, 0, 0, 0}, 0);
  expect_near(shapes(fresh), {{0.55f, 0.55f, 10}, {0.8f, 0.8f, 10}, {1, 1, 10}});  // 0.275 s, 0.4 s, 0.5 s
  const auto done = s.of(SphereEffect::Smoke, {2, 0, 0, 0}, 1);
  // The radii triple over the whole progress: 0.55 becomes 1.65, 0.8 becomes 2.4 and 1 becomes 3.
  expect_near(shapes(done), {{1.65f, 1.65f, 13}, {2.4f, 2.4f, 13}, {3, 3, 13}});  // raised by 1.5 s
  for (const auto& d : done) {
    EXPECT_EQ(d.material, s.scene.sphere.material(SphereMaterial::Smoke));
    EXPECT_TRUE(d.back_to_front);
  }
}

TEST(EffectSpheres, EachKindItsSpheres) {
  Spheres s;
  // Dark smoke keeps smoke's proportions: at half progress and size 1 its radii are 2.6 times
  // 0.275, 0.4 and 0.5.
  expect_near(shapes(s.of(SphereEffect::Fire, {1, 0, 0, 0}, 0.5f)), {{0.9f, 0.9f, 10}});
  expect_near(shapes(s.of(SphereEffect::DarkSmoke, {1, 0, 0, 0}, 0.5f)),
              {{0.715f, 0.715f, 12}, {1.04f, 1.04f, 12}, {1.3f, 1.3f, 12}});
  // Spray: moved by half its displacement, dropped by 2 p squared; flattened to 0.6.
  expect_near(shapes(s.of(SphereEffect::Spray, {0, 4, 0, 1}, 0.5f)),
              {{0.405f, 0.243f, 11.5f}, {0.675f, 0.405f, 11.5f}});
  // Foam of size 2 starts at half that across and nearly flat, 0.04 high.
  expect_near(shapes(s.of(SphereEffect::Foam, {2, 0, 0, 0}, 0)), {{1, 0.04f, 10}});
  const auto flash = s.of(SphereEffect::Flash, {0, 0, 1, 1}, 0);
  ASSERT_EQ(flash.size(), 2u);
  EXPECT_EQ(flash[0].sort_position, (render::Vec3{0, 10, 0.5f}));  // 0.5 g ahead
  EXPECT_NEAR(flash[1].world[0], 0.14f, 1e-6f);
  EXPECT_EQ(flash[1].sort_position, (render::Vec3{0, 10, 0.08f}));
}

TEST(EffectSpheres, ATracerIsOneOpaqueStretchedSphereUnlessTooShort) {
  Spheres s;
  const auto tracer = s.of(SphereEffect::Tracer, {0, 10, 4, 0}, 0.3f);
  ASSERT_EQ(tracer.size(), 1u);
  EXPECT_EQ(tracer[0].material, s.scene.sphere.material(SphereMaterial::Tracer));
  EXPECT_FALSE(tracer[0].back_to_front);
  // The first three values are the tracer's far end. From (0, 10, 0) to (0, 10, 4) is 4 m, so the
  // sphere is scaled by half, 2, along z. With the end 0.005 m away nothing is drawn.
  EXPECT_NEAR(tracer[0].world[10], 2.0f, 1e-6f);
  EXPECT_TRUE(s.of(SphereEffect::Tracer, {0, 10, 0.005f, 0}, 0).empty());
  EXPECT_TRUE(particles_show(SphereEffect::Fire));
  EXPECT_FALSE(particles_show(SphereEffect::Tracer));
}

}  // namespace
}  // namespace kq::alpha::scene
