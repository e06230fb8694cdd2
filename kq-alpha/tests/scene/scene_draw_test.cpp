// The scene draw on the recording renderer: the ground grid without a streamed world, ropes as
// stretched spheres, the people's reach, and the particles' order, cap and two draws.
#include "kq-alpha/scene/scene_draw.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/scene/particle_draw.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

// Looking from the origin along +z.
render::FrameDescription camera_at_origin() {
  return render::set_view_projection({0, 0, 0}, {0, 0, 1}, 1.0f, 1.0f, 0.1f, 10000.0f);
}

// A model of one part with one range, so that each instance drawn is one record.
std::shared_ptr<const engine::RenderModel> one_part_model() {
  auto m = std::make_shared<engine::RenderModel>();
  engine::MeshPart part;
  part.ranges = {{0, 3, render::MaterialId{42}, false}};
  m->parts = {part};
  return m;
}

TEST(DrawSceneObjects, WithoutAStreamedWorldTheGroundGridStandsIn) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  render::DrawList list;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  ASSERT_EQ(list.entries.size(), 1u);
  const auto& grid = list.entries[0].record;
  EXPECT_EQ(grid.material, scene.ground.material);
  EXPECT_EQ(grid.vertex_buffer, scene.ground.vertex_buffer);
  EXPECT_EQ(grid.count, 6u);
  EXPECT_EQ(grid.world, render::identity_matrix());
  EXPECT_FALSE(grid.back_to_front);
}

TEST(DrawSceneObjects, PeopleAreDrawnOutTo200Metres) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  npc::PersonTemplate kind;
  kind.render = one_part_model();
  scene.people.templates = {kind};
  for (float z : {200.0f, 200.01f}) {
    npc::PersonState p;
    p.position = {0, 0, z};
    scene.people.people.push_back(p);
  }
  npc::PersonState stray;
  stray.template_index = 3;  // no such template: not drawn, said once
  scene.people.people = {scene.people.people[0], scene.people.people[1], stray, stray};
  render::DrawList list;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  std::size_t people = 0;
  for (const auto& e : list.entries) people += e.record.material == render::MaterialId{42} ? 1 : 0;
  EXPECT_EQ(people, 1u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"draw: a person names template 3 of 1; not drawn"}));
}

TEST(SphereBetween, RopesShorterThanACentimetreAreNotDrawn) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  const auto rope = scene.sphere.material(SphereMaterial::Rope);
  EXPECT_FALSE(sphere_between(scene.sphere, rope, {0, 0, 0}, {0, 0, 0.005f}, kRopeThickness));
  const auto ten = sphere_between(scene.sphere, rope, {1, 2, 3}, {1, 2, 13}, kRopeThickness);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->material, rope);
  EXPECT_EQ(ten->count, 1536u);
  EXPECT_EQ(ten->sort_position, (render::Vec3{1, 2, 8}));
  const auto& w = ten->world;  // scaled (0.03, 0.03, 5) along +z, at the midpoint
  EXPECT_NEAR(w[0], 0.03f, 1e-6f);
  EXPECT_NEAR(w[5], 0.03f, 1e-6f);
  EXPECT_NEAR(w[10], 5.0f, 1e-5f);
  EXPECT_EQ((std::array<float, 3>{w[12], w[13], w[14]}), (std::array<float, 3>{1, 2, 8}));
  // Straight down a rope turns +z onto -y.
  const auto down = sphere_between(scene.sphere, rope, {0, 10, 0}, {0, 0, 0}, kRopeThickness);
  ASSERT_TRUE(down);
  EXPECT_NEAR(down->world[9], -5.0f, 1e-5f);
}

engine::ParticleDraw particle(float z, bool additive) {
  engine::ParticleDraw d;
  d.position = {0, 0, z};
  d.size = 1;
  d.frame = {0, 0, 0.5f, 0.5f};
  d.colour = {1, 1, 1};
  d.alpha = 1;
  d.additive = additive;
  return d;
}

TEST(OrderParticleDraws, PlainFirstFarthestFirstAndCapped) {
  std::vector<engine::ParticleDraw> draws{particle(5, true), particle(9, false), particle(2, false),
                                          particle(7, true)};
  order_particle_draws(draws, {0, 0, 0});
  std::vector<float> order;
  for (const auto& d : draws) order.push_back(d.position[2]);
  EXPECT_EQ(order, (std::vector<float>{9, 2, 7, 5}));

  // 12,001 entries: the nearest additive one is the one dropped.
  std::vector<engine::ParticleDraw> many;
  for (int i = 0; i < 12000; ++i) many.push_back(particle(10.0f + static_cast<float>(i % 7), i % 2 == 0));
  many.push_back(particle(1, true));
  order_particle_draws(many, {0, 0, 0});
  ASSERT_EQ(many.size(), 12000u);
  for (const auto& d : many) EXPECT_NE(d.position[2], 1.0f);
}

struct ParticleFrame {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  ParticleSystem particles;
  ParticleFrame() {
    const auto layout = scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                             {render::Semantic::tex_coord(0), render::VertexFormat::Float2},
                                             {render::Semantic::color(), render::VertexFormat::Float4}});
    particles.vertex_buffer = *gpu.create_vertex_buffer({layout, kParticleVertices, 0}, std::nullopt);
    particles.translucent = render::MaterialId{100};
    particles.additive = render::MaterialId{101};
  }
};

TEST(PushParticleDraws, TwoDrawsSplitAtTheFirstAdditiveQuad) {
  ParticleFrame f;
  f.particles.draws = {particle(5, true), particle(9, false), particle(2, false)};
  render::DrawList list;
  ASSERT_TRUE(push_particle_draws(f.particles, f.gpu, list, camera_at_origin()));
  ASSERT_EQ(list.entries.size(), 2u);
  const auto& plain = list.entries[0].record;
  const auto& additive = list.entries[1].record;
  EXPECT_EQ(plain.material, f.particles.translucent);
  EXPECT_EQ(plain.first, 0u);
  EXPECT_EQ(plain.count, 12u);
  EXPECT_EQ(plain.sort_position, (render::Vec3{0, 0, 5.5f}));
  EXPECT_EQ(additive.material, f.particles.additive);
  EXPECT_EQ(additive.first, 12u);
  EXPECT_EQ(additive.count, 6u);
  // The additive centre (z 5) lies nearer than the plain one moved half a metre toward the eye.
  EXPECT_EQ(additive.sort_position, (render::Vec3{0, 0, 5}));
  EXPECT_TRUE(plain.back_to_front && additive.back_to_front);
  // Nine floats a vertex; the plain quads' colours shaded to 0.85.
  ASSERT_EQ(f.particles.vertex_data.size(), 3u * 4 * 9);
  EXPECT_FLOAT_EQ(f.particles.vertex_data[5], 0.85f);
  EXPECT_FLOAT_EQ(f.particles.vertex_data[2 * 36 + 5], 1.0f);
  const auto* written = f.gpu.vertex_bytes(f.particles.vertex_buffer);
  ASSERT_NE(written, nullptr);
  float first = 0;
  std::memcpy(&first, written->data(), 4);
  EXPECT_EQ(first, f.particles.vertex_data[0]);
}

TEST(PushParticleDraws, OnlyAdditiveIsOneDrawFromIndexZero) {
  ParticleFrame f;
  f.particles.draws = {particle(5, true), particle(6, true)};
  render::DrawList list;
  ASSERT_TRUE(push_particle_draws(f.particles, f.gpu, list, camera_at_origin()));
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].record.material, f.particles.additive);
  EXPECT_EQ(list.entries[0].record.first, 0u);
  EXPECT_EQ(list.entries[0].record.count, 12u);
}

}  // namespace
}  // namespace kq::alpha::scene
