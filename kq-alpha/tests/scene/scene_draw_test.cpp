// The scene draw on the recording renderer: the ground grid without a streamed world, ropes as
// stretched spheres, the people's reach, the item in her hand, the other hero, and the
// particles' order, cap and two draws.
#include "kq-alpha/scene/scene_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "kq-alpha/npc/person_transform.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/scene/particle_draw.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-alpha/traffic/delivery_draw.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/ragdoll.hpp"
#include "kq-render/math.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

// Looking from the origin along +z.
render::FrameDescription camera_at_origin() {
  // The last two arguments set the near and far planes at 0.1 and 10000, so the 200 m limits
  // tested below come from the scene draw and not from the view.
  return render::set_view_projection({0, 0, 0}, {0, 0, 1}, 1.0f, 1.0f, 0.1f, 10000.0f);
}

// A model of one part with one range, so that each instance drawn is one record.
std::shared_ptr<const engine::RenderModel> one_part_model(std::uint32_t material = 42) {
  // The material id serves as a label: the tests give models different numbers and read back from
  // the draw list which were drawn and in what order.
  auto m = std::make_shared<engine::RenderModel>();
  engine::MeshPart part;
  part.ranges = {{0, 3, render::MaterialId{material}, false}};
  m->parts = {part};
  return m;
}

TEST(DrawSceneObjects, WithoutAStreamedWorldTheGroundGridStandsIn) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  render::DrawList list;
  // The same call appends the ground, the people, the hero and the rest to the list. In this scene
  // nothing but the ground is there to draw, hence the single entry.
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
  // The limit is inclusive: from an eye at the origin the person at exactly 200 is drawn and the
  // one at 200.01 is not.
  for (float z : {200.0f, 200.01f}) {
    npc::PersonState p;
    p.position = {0, 0, z};
    scene.people.people.push_back(p);
  }
  npc::PersonState stray;
  stray.template_index = 3;  // no such template: not drawn, said once
  // The braces copy the first two people out before the assignment replaces the vector. The stray
  // is put in twice so that the single log line expected below proves the message isn't repeated
  // for each person.
  scene.people.people = {scene.people.people[0], scene.people.people[1], stray, stray};
  render::DrawList list;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  std::size_t people = 0;
  // Counting by material leaves the ground grid's entry out of the total.
  for (const auto& e : list.entries) people += e.record.material == render::MaterialId{42} ? 1 : 0;
  EXPECT_EQ(people, 1u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"draw: a person names template 3 of 1; not drawn"}));
}

TEST(SphereBetween, RopesShorterThanACentimetreAreNotDrawn) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  const auto rope = scene.sphere.material(SphereMaterial::Rope);
  // Five millimetres is under the one-centimetre limit, so no record comes back. Callers must test
  // the result before using it, as points that nearly coincide give no usable direction for the
  // stretch.
  EXPECT_FALSE(sphere_between(scene.sphere, rope, {0, 0, 0}, {0, 0, 0.005f}, kRopeThickness));
  const auto ten = sphere_between(scene.sphere, rope, {1, 2, 3}, {1, 2, 13}, kRopeThickness);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->material, rope);
  EXPECT_EQ(ten->count, 1536u);
  EXPECT_EQ(ten->sort_position, (render::Vec3{1, 2, 8}));
  // The matrix is stored by columns: elements 0, 5 and 10 are the scales here, and 12 to 14 the
  // position. The rope is 10 long and the sphere reaches one unit each way from its centre, so the
  // scale along it is half the length, 5.
  const auto& w = ten->world;  // scaled (0.03, 0.03, 5) along +z, at the midpoint
  EXPECT_NEAR(w[0], 0.03f, 1e-6f);
  EXPECT_NEAR(w[5], 0.03f, 1e-6f);
  EXPECT_NEAR(w[10], 5.0f, 1e-5f);
  EXPECT_EQ((std::array<float, 3>{w[12], w[13], w[14]}), (std::array<float, 3>{1, 2, 8}));
  // Straight down a rope turns +z onto -y.
  const auto down = sphere_between(scene.sphere, rope, {0, 10, 0}, {0, 0, 0}, kRopeThickness);
  ASSERT_TRUE(down);
  // Elements 8 to 10 are where the sphere's z axis ends up. Element 9 is its y part: half the
  // length of 10, pointing down, gives -5.
  EXPECT_NEAR(down->world[9], -5.0f, 1e-5f);
}

engine::ParticleDraw particle(float z, bool additive) {
  engine::ParticleDraw d;
  // Each particle sits on the z axis, so with the eye at the origin z is both its distance and the
  // mark by which the tests recognise it after sorting.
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
  // Two keys decide the order: plain before additive, then distance from the eye, falling. The
  // plain ones at 9 and 2 come first, then the additive ones at 7 and 5.
  order_particle_draws(draws, {0, 0, 0});
  std::vector<float> order;
  for (const auto& d : draws) order.push_back(d.position[2]);
  EXPECT_EQ(order, (std::vector<float>{9, 2, 7, 5}));

  // 12,001 entries: the nearest additive one is the one dropped.
  std::vector<engine::ParticleDraw> many;
  // Half of these are additive and all lie between z 10 and 16. The extra one at z 1 is additive
  // and nearest, so it sorts to the very end, and the cap cuts from the end.
  for (int i = 0; i < 12000; ++i) many.push_back(particle(10.0f + static_cast<float>(i % 7), i % 2 == 0));
  many.push_back(particle(1, true));
  order_particle_draws(many, {0, 0, 0});
  ASSERT_EQ(many.size(), 12000u);
  for (const auto& d : many) EXPECT_NE(d.position[2], 1.0f);
}

// A renderer and a particle system with a real vertex buffer but no quads; each test fills in
// draws itself. The gpu comes before the scene because fresh_scene takes it.
struct ParticleFrame {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  ParticleSystem particles;
  ParticleFrame() {
    // Three floats of position, two of texture coordinate and four of colour make the nine floats
    // a vertex that the tests index by. A change here moves those indices.
    const auto layout = scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                             {render::Semantic::tex_coord(0), render::VertexFormat::Float2},
                                             {render::Semantic::color(), render::VertexFormat::Float4}});
    particles.vertex_buffer = *gpu.create_vertex_buffer({layout, kParticleVertices, 0}, std::nullopt);
    // Two ids that differ are enough to tell the plain draw from the additive one in the list.
    particles.translucent = render::MaterialId{100};
    particles.additive = render::MaterialId{101};
  }
};

TEST(PushParticleDraws, TwoDrawsSplitAtTheFirstAdditiveQuad) {
  ParticleFrame f;
  // The additive quad is given first on purpose: the push has to sort before it can split. The
  // sorted order is 9, 2, then the additive 5, so the split falls after two quads.
  f.particles.draws = {particle(5, true), particle(9, false), particle(2, false)};
  render::DrawList list;
  ASSERT_TRUE(push_particle_draws(f.particles, f.gpu, list, camera_at_origin()));
  ASSERT_EQ(list.entries.size(), 2u);
  const auto& plain = list.entries[0].record;
  const auto& additive = list.entries[1].record;
  EXPECT_EQ(plain.material, f.particles.translucent);
  EXPECT_EQ(plain.first, 0u);
  // Six indices a quad: the two plain quads take indices 0 to 11, and the additive quad starts at
  // 12 and takes six.
  EXPECT_EQ(plain.count, 12u);
  // The sort position lies midway between the two plain quads: (9 + 2) / 2 = 5.5.
  EXPECT_EQ(plain.sort_position, (render::Vec3{0, 0, 5.5f}));
  EXPECT_EQ(additive.material, f.particles.additive);
  EXPECT_EQ(additive.first, 12u);
  EXPECT_EQ(additive.count, 6u);
  // The additive centre (z 5) lies nearer than the plain one moved half a metre toward the eye.
  EXPECT_EQ(additive.sort_position, (render::Vec3{0, 0, 5}));
  EXPECT_TRUE(plain.back_to_front && additive.back_to_front);
  // Nine floats a vertex; the plain quads' colours shaded to 0.85.
  ASSERT_EQ(f.particles.vertex_data.size(), 3u * 4 * 9);
  // Floats 0 to 2 of a vertex are position and 3 to 4 texture coordinate, so 5 is the first colour
  // value. A quad is 4 * 9 = 36 floats, which puts the third quad's first colour value at 2 * 36 +
  // 5; being additive, that one keeps its full 1.0.
  EXPECT_FLOAT_EQ(f.particles.vertex_data[5], 0.85f);
  EXPECT_FLOAT_EQ(f.particles.vertex_data[2 * 36 + 5], 1.0f);
  const auto* written = f.gpu.vertex_bytes(f.particles.vertex_buffer);
  ASSERT_NE(written, nullptr);
  float first = 0;
  // Copying the bytes reads a float out of a byte buffer without breaking aliasing or alignment
  // rules. The match shows that the vertices built on the CPU side were uploaded to the buffer the
  // draws use.
  std::memcpy(&first, written->data(), 4);
  EXPECT_EQ(first, f.particles.vertex_data[0]);
}

TEST(PushParticleDraws, OnlyAdditiveIsOneDrawFromIndexZero) {
  ParticleFrame f;
  f.particles.draws = {particle(5, true), particle(6, true)};
  render::DrawList list;
  ASSERT_TRUE(push_particle_draws(f.particles, f.gpu, list, camera_at_origin()));
  // With no plain quads there must be no empty plain draw ahead of this one. Two quads give 12
  // indices, starting at 0 as nothing comes before them.
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].record.material, f.particles.additive);
  EXPECT_EQ(list.entries[0].record.first, 0u);
  EXPECT_EQ(list.entries[0].record.count, 12u);
}

}  // namespace
}  // namespace kq::alpha::scene

namespace kq::alpha::scene {
namespace {

// Declared ahead because the next test uses it before its definition. Both lie in the same unnamed
// namespace of one source file, so they name one function.
std::vector<render::MaterialId> materials_of(const render::DrawList& list);

TEST(DrawSceneObjects, RunningEffectsAndProjectilesAfterThePeople) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  scene.combat.effects = {
      {combat::EffectKind::FireLight, {0, 0, 5}, {0, 0, 0}, 1, 0.5f, 1},
      {combat::EffectKind::Tracer, {0, 0, 5}, {0, 0, 9}, 0, 0.1f, 0.2f},
  };
  // The grenade slot is the fourth; a rocket without its model is not drawn.
  scene.weapon_models.slots[3] = traffic::WeaponModel{.model = one_part_model(), .key = 0};
  // The rocket comes first in the list, so its missing model must skip that projectile alone and
  // not end the loop before the grenade.
  scene.combat.projectiles = {combat::projectile::Rocket{}, combat::projectile::Grenade{.position = {1, 2, 3}}};
  render::DrawList list;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  std::vector<render::MaterialId> materials;
  for (const auto& e : list.entries) materials.push_back(e.record.material);
  EXPECT_EQ(materials, (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{42},
                                                        scene.sphere.material(SphereMaterial::Fire),
                                                        scene.sphere.material(SphereMaterial::Tracer)}));
  // Elements 12 to 14 are the position, so the record after the grid is the grenade at its own
  // place, ahead of both effects.
  EXPECT_EQ((std::array<float, 3>{list.entries[1].record.world[12], list.entries[1].record.world[13],
                                  list.entries[1].record.world[14]}),
            (std::array<float, 3>{1, 2, 3}));

  // With a particle system the fire is the particles' to show; the tracer stays.
  scene.particles.emplace();
  // The draw appends to the list and doesn't empty it, so a list used again must be cleared first.
  list.entries.clear();
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  materials.clear();
  for (const auto& e : list.entries) materials.push_back(e.record.material);
  EXPECT_EQ(materials, (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{42},
                                                        scene.sphere.material(SphereMaterial::Tracer)}));

  // With fire and smoke off, neither the particles nor the fire's spheres are drawn.
  scene.particles.reset();
  scene.fire_and_smoke = false;
  list.entries.clear();
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  EXPECT_EQ(materials_of(list), (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{42},
                                                                 scene.sphere.material(SphereMaterial::Tracer)}));
}

std::vector<render::MaterialId> materials_of(const render::DrawList& list) {
  std::vector<render::MaterialId> out;
  // Keeps the list's order, so comparing the result also checks what is drawn before what.
  for (const auto& e : list.entries) out.push_back(e.record.material);
  return out;
}

TEST(DrawSceneObjects, TheItemInHerHandFollowsHerHandBone) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  scene.hero.emplace();
  player::HeroCharacter& hero = *scene.hero;
  hero.placed = true;
  hero.figure = testing::gait_figure();
  hero.model = one_part_model();
  hero.body.position = {0, 0, 10};
  scene.item_grip_bones[0] = testing::kHand;
  scene.weapon_models.slots[0] = traffic::WeaponModel{.model = one_part_model(43), .key = 0};  // ak47
  scene.weapon_models.slots[3] = traffic::WeaponModel{.model = one_part_model(44), .key = 0};  // grenade
  // The kind held picks the slot: "ak47" leads to slot 0, material 43. Slot 3 is filled as well
  // but stays undrawn until she throws.
  scene.combat.held.kind = "ak47";
  const auto draw = [&] {
    // A new list for each call, so the sizes checked below count one draw: the ground, her body
    // and whatever is in her hand.
    render::DrawList list;
    EXPECT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
    return list;
  };
  const render::DrawList list = draw();
  ASSERT_EQ(materials_of(list), (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{42},
                                                                 render::MaterialId{43}}));
  // Her hand rests 1.3 m up and half a metre ahead of her.
  const auto& w = list.entries[2].record.world;
  EXPECT_NEAR(w[12], 0.0f, 1e-4f);
  EXPECT_NEAR(w[13], 1.3f, 1e-4f);
  EXPECT_NEAR(w[14], 10.5f, 1e-4f);
  // A bone index beyond the skeleton drops the item and leaves her body drawn, hence two entries.
  scene.item_grip_bones[0] = 99;  // no such bone: nothing in her hand
  EXPECT_EQ(materials_of(draw()).size(), 2u);
  scene.item_grip_bones[0] = testing::kHand;

  hero.throwing = true;  // the grenade, while she has one
  scene.combat.grenades = 2;
  EXPECT_EQ(materials_of(draw()).back(), render::MaterialId{44});
  // With no grenades left the hand is empty during the throw; the rifle does not come back in its
  // place.
  scene.combat.grenades = 0;
  EXPECT_EQ(materials_of(draw()).size(), 2u);
  // Throwing is cleared first, so that swimming alone is what empties her hand.
  hero.throwing = false;
  hero.swimming = true;
  EXPECT_EQ(materials_of(draw()).size(), 2u);
}

TEST(DrawSceneObjects, TheOtherHeroIsDrawnWhileShownAndCounted) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  scene.partner.emplace();
  PartnerHero& p = *scene.partner;
  p.model = one_part_model(45);
  p.figure = testing::gait_figure();
  p.position = {3, 0, 4};
  p.facing = 1.5707964f;
  render::DrawList list;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  ASSERT_EQ(materials_of(list), (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{45}}));
  const auto& w = list.entries[1].record.world;
  // Turned a quarter about y from her own facing along +z, at her position.
  EXPECT_NEAR(w[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w[2], -1.0f, 1e-6f);
  EXPECT_EQ((std::array<float, 3>{w[12], w[13], w[14]}), (std::array<float, 3>{3, 0, 4}));
  // The count goes up when the partner is drawn and not when the scene is, so the hidden pass
  // below leaves it at 1.
  EXPECT_EQ(p.frames_drawn, 1u);

  p.shown = false;
  list.entries.clear();
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  EXPECT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(p.frames_drawn, 1u);
}

// One person template holding a gun (weapon model 0x77), and a person of it standing at
// (0, 0, 5) on the gait figure.
npc::PersonState armed_person(SceneState& scene) {
  npc::PersonTemplate kind;
  kind.render = one_part_model();
  kind.gun.emplace();
  // The gun names its model by key, and the draw finds it in the keyed map under that same 0x77;
  // the two must agree or no gun is drawn.
  kind.gun->model = 0x77;
  scene.people.templates = {kind};
  scene.weapon_models.keyed[0x77] = traffic::WeaponModel{.model = one_part_model(46), .key = 0x77};
  npc::PersonState p;
  p.body.figure = testing::gait_figure();
  p.hand_bone = testing::kHand;
  p.position = {0, 0, 5};
  // The person is returned and not yet put into the scene, so a test can change it first. The
  // scene's templates, by contrast, have already been replaced.
  return p;
}

TEST(DrawSceneObjects, ALivingPersonHoldsItsGun) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  npc::PersonState p = armed_person(scene);
  scene.people.people = {p};
  const auto draw = [&] {
    render::DrawList list;
    EXPECT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
    return materials_of(list);
  };
  EXPECT_EQ(draw(), (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{42},
                                                     render::MaterialId{46}}));
  // Death takes away the gun but not the body: without a ragdoll the person is still drawn,
  // leaving the ground and material 42.
  scene.people.people[0].alive = 0;
  EXPECT_EQ(draw().size(), 2u);
}

TEST(DrawSceneObjects, WhatSheHoldsAndCarriesFollowsHerState) {
  render::RecordingGpu gpu;
  const auto rpg_key = assets::hash_name("global_weapon_rpg");
  const engine::Mat4 seat_matrix = glm::translate(engine::Mat4(1), engine::Vec3(7, 1, 3));
  struct Case {
    const char* what;
    std::function<void(player::HeroCharacter&, combat::HeroCombat&)> set;
    std::vector<std::uint32_t> drawn;  // the materials after the grid
  };
  // The drawn lists read body, item in hand, then what she carries: 43 is the rifle, 44 the
  // grenade, 47 the detonator and 48 the launcher. When the detonator or a grenade takes her hand,
  // the rifle moves to the carried place and the launcher is not drawn.
  const Case cases[] = {
      {"rifle in hand, launcher carried", [](auto&, auto&) {}, {42, 43, 48}},
      {"the detonator out", [](auto&, auto& c) { c.detonator = true; }, {42, 47, 43}},
      {"throwing a grenade", [](auto& h, auto& c) { h.throwing = true, c.grenades = 2; }, {42, 44, 43}},
      {"a hijack running", [](auto& h, auto&) { h.hijacking = true; }, {42, 43}},
      {"weapons put away", [](auto& h, auto&) { h.weapons_put_away = true; }, {42}},
      {"swimming", [](auto& h, auto&) { h.swimming = true; }, {42}},
      {"held in a hijack seat",
       [&](auto& h, auto&) {
         // A seat alone hides her, as the "seated" case shows. The hijack flag brings her body
         // back, placed by the seat's matrix and not by her own position.
         h.seat = player::SeatRef{0, 0};
         h.in_hijack = true;
         h.hijack_seat_matrix = seat_matrix;
       },
       {42}},
      {"seated", [](auto& h, auto&) { h.seat = player::SeatRef{0, 0}; }, {}},
      {"looking through a scope", [](auto& h, auto&) { h.aim_zoom = 2.0f; }, {}},
      {"binoculars up", [](auto& h, auto&) { h.binoculars = true; }, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new scene for each case, so the flags one case sets can't reach the next. The renderer is
    // shared, since the test looks at the list alone.
    SceneState scene = testing::fresh_scene(gpu);
    scene.hero.emplace();
    player::HeroCharacter& hero = *scene.hero;
    hero.placed = true;
    hero.figure = testing::gait_figure();
    hero.model = one_part_model();
    hero.body.position = {0, 0, 10};
    scene.item_grip_bones[0] = testing::kHand;
    scene.weapon_models.bones.hand = testing::kHand;
    scene.weapon_models.slots[0] = traffic::WeaponModel{.model = one_part_model(43), .key = 0};  // ak47
    scene.weapon_models.slots[3] = traffic::WeaponModel{.model = one_part_model(44), .key = 0};  // grenade
    scene.weapon_models.slots[7] = traffic::WeaponModel{.model = one_part_model(47), .key = 0};  // detonator
    // The launcher is looked up by the hash of its name, unlike the three weapons above, which
    // have fixed slots.
    scene.weapon_models.keyed[rpg_key] = traffic::WeaponModel{.model = one_part_model(48), .key = rpg_key};
    k.set(hero, scene.combat);
    render::DrawList list;
    ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
    std::vector<render::MaterialId> expected{scene.ground.material};
    for (const std::uint32_t m : k.drawn) expected.push_back(render::MaterialId{m});
    EXPECT_EQ(materials_of(list), expected);
    if (hero.in_hijack) {
      // Entry 0 is the grid, so entry 1 is her body. It stands at the seat matrix's (7, 1, 3),
      // although her own position is still (0, 0, 10).
      const auto& w = list.entries[1].record.world;
      EXPECT_EQ((std::array<float, 3>{w[12], w[13], w[14]}), (std::array<float, 3>{7, 1, 3}));
    }
  }
}

TEST(DrawSceneObjects, RidersWithinReachWithTheirTemplatesModel) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  npc::PersonTemplate kind;
  kind.render = one_part_model(49);
  scene.people.templates = {kind};
  const auto rider = [](float z, std::uint32_t template_index) {
    RiderFigure r;
    r.figure = testing::gait_figure();
    r.world = glm::translate(engine::Mat4(1), engine::Vec3(0, 0, z));
    r.template_index = template_index;
    return r;
  };
  // One rider just past the limit, one near, one whose template 3 doesn't exist and one exactly at
  // the limit. The second and fourth are drawn, in the order given; the z values below tell them
  // apart.
  scene.riders = {rider(200.01f, 0), rider(12, 0), rider(5, 3), rider(200, 0)};
  render::DrawList list;
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  ASSERT_EQ(materials_of(list), (std::vector<render::MaterialId>{scene.ground.material, render::MaterialId{49},
                                                                 render::MaterialId{49}}));
  EXPECT_EQ(list.entries[1].record.world[14], 12.0f);
  EXPECT_EQ(list.entries[2].record.world[14], 200.0f);
}

// A figure's model with a skinned body (material 42, on every bone), a helmet fixed in the
// model's frame 1.7 m up (43) and a part held by the hand bone (44).
std::shared_ptr<const engine::RenderModel> body_helmet_and_held_model() {
  auto m = std::make_shared<engine::RenderModel>();
  engine::MeshPart body;
  body.ranges = {{0, 3, render::MaterialId{42}, false}};
  // The palette maps each entry to the bone of the same number, so below, palette entry b can be
  // compared with bone b directly.
  for (std::uint16_t b = 0; b < testing::kBoneCount; ++b) body.palette.push_back(b);
  engine::MeshPart helmet;
  helmet.ranges = {{0, 3, render::MaterialId{43}, false}};
  // This part has neither a palette nor a bone, just a fixed place in the model, so for a fallen
  // person the draw must tie it to some bone: the root.
  helmet.node_transform = render::translation_matrix(0, 1.7f, 0);
  engine::MeshPart held;
  held.ranges = {{0, 3, render::MaterialId{44}, false}};
  held.attached = true;
  held.bone = testing::kHand;
  m->parts = {body, helmet, held};
  return m;
}

// Compares element by element within 1e-5, as the two sides multiply their matrices in different
// ways and may differ by rounding.
void expect_near(const render::Mat4& got, const render::Mat4& want, const char* what) {
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << ", element " << i;
}

TEST(DrawSceneObjects, AFallenPersonIsDrawnWhereItsRagdollLies) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  scene.stream_world.emplace();
  // The ragdoll lives in the streamed world's physics, and the draw looks it up there, so the
  // scene needs a streamed world even though this one is empty.
  scene.stream_world->world = std::make_shared<engine::World>();
  npc::PersonState p = armed_person(scene);
  // The template keeps its gun, so the absence of material 46 below is the draw's choice and not a
  // lack of anything to draw.
  scene.people.templates[0].render = body_helmet_and_held_model();
  p.position = {3, 0, 8};
  // The turn and the offset from the origin make the test notice a draw that leaves out the
  // person's own transform.
  p.yaw = 0.7f;
  // Made from the pose as the people's step makes it when a person dies.
  auto bones = figure_bone_matrices(p.body.figure);
  const engine::Mat4 standing = npc::person_world_transform(p);
  // The figure gives bones relative to the person; multiplying by the standing transform on the
  // left puts them in the world, where the ragdoll's bodies are.
  for (auto& m : bones) m = standing * m;
  p.character = engine::add_ragdoll(scene.stream_world->physics, p.body.figure.skeleton->parents, bones,
                                    engine::Vec3(0, 0, 0));
  // The scene gets a copy made after the ragdoll was added. The local p keeps the same handle and
  // is used below to ask the physics for the bones.
  scene.people.people = {p};
  const auto& physics = scene.stream_world->physics;
  const auto& binds = p.body.figure.skeleton->inverse_bind;

  // At once, and after falling for half a second: the body is skinned where its bodies lie,
  // the helmet rides the skeleton's root, the held part its bone; no gun.
  for (const int ticks : {0, 30}) {
    // Thirty steps of 1/60 s make the half second; with 0 ticks the loop does nothing and the pose
    // is the one the ragdoll was made from.
    for (int t = 0; t < ticks; ++t) engine::physics_step(scene.stream_world->physics, 1.0f / 60.0f);
    const auto lying = engine::ragdoll_bone_matrices(physics, *p.character);
    ASSERT_TRUE(lying);
    // The bone palette is read from the recorded frame, so the draw must lie between begin_frame
    // and end_frame, and the frame must be ended before frames().back() is taken.
    ASSERT_TRUE(gpu.begin_frame(camera_at_origin()));
    render::DrawList list;
    ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
    ASSERT_TRUE(gpu.end_frame());
    const auto& palette = gpu.frames().back().palette;
    // Read from the right: the helmet's place in the model, then the inverse bind into the root
    // bone's space, then the root bone as it lies in the world.
    const engine::Mat4 helmet = (*lying)[testing::kRoot] * binds[testing::kRoot] *
                                glm::translate(engine::Mat4(1), engine::Vec3(0, 1.7f, 0));
    std::vector<render::MaterialId> drawn;
    for (const auto& e : list.entries) {
      const auto& r = e.record;
      drawn.push_back(r.material);
      if (r.material == render::MaterialId{42}) {
        ASSERT_TRUE(r.skin);
        ASSERT_EQ(r.skin->count, testing::kBoneCount);
        for (std::uint32_t b = 0; b < testing::kBoneCount; ++b) {
          // Only the product is compared, so the draw may split the transform between the record's
          // matrix and the palette as it likes.
          expect_near(render::mul(r.world, palette[r.skin->first + b]),
                      traffic::draw_matrix((*lying)[b] * binds[b]), "skinned bone");
        }
      } else if (r.material == render::MaterialId{43}) {
        expect_near(r.world, traffic::draw_matrix(helmet), "helmet");
        // At once it sits where the living draw put it; then it falls with him.
        if (ticks == 0) {
          // Before any step the root is where the living pose had it, so going through the bone
          // and going through the standing transform must give the same matrix.
          expect_near(r.world, traffic::draw_matrix(standing * glm::translate(engine::Mat4(1), {0, 1.7f, 0})),
                      "helmet at death");
        } else {
          // It started 1.7 m up, so it must have dropped at least 0.7 m, and nearly straight down:
          // x and z stay within 0.2 of the person's place.
          EXPECT_LT(r.world[13], 1.0f);
          EXPECT_NEAR(r.world[12], 3.0f, 0.2f);
          EXPECT_NEAR(r.world[14], 8.0f, 0.2f);
        }
      } else if (r.material == render::MaterialId{44}) {
        expect_near(r.world, traffic::draw_matrix((*lying)[testing::kHand] * binds[testing::kHand]), "held part");
      }
    }
    // The loop above checks the records it finds and would pass on an empty list; these counts
    // make sure each of the three parts was drawn exactly once.
    for (const std::uint32_t m : {42u, 43u, 44u})
      EXPECT_EQ(std::count(drawn.begin(), drawn.end(), render::MaterialId{m}), 1) << m << ", " << ticks << " ticks";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), render::MaterialId{46}), 0);
  }

  // A person whose ragdoll the physics world no longer holds is drawn standing, gun in hand.
  engine::remove_ragdoll(scene.stream_world->physics, *scene.people.people[0].character);
  render::DrawList list;
  ASSERT_TRUE(gpu.begin_frame(camera_at_origin()));
  ASSERT_TRUE(draw_scene_objects(scene, gpu, list, camera_at_origin()));
  ASSERT_TRUE(gpu.end_frame());
  const auto standing_draws = materials_of(list);
  EXPECT_EQ(std::count(standing_draws.begin(), standing_draws.end(), render::MaterialId{46}), 1);
}

}  // namespace
}  // namespace kq::alpha::scene
