/*
 * Checks how a standing prop comes apart, wholly or part by part. shatter_prop swaps the prop's
 * one body for a shard body per part and lists the shards under its id; break_prop_if_standing
 * guards that call; break_prop_parts marks single parts broken and rebuilds the body from the rest
 * until the last load-bearing part goes, when the prop is destroyed with a toppling shove. Props,
 * templates and the physics world must agree throughout, so most tests look at both sides after a
 * call.
 */
#include "kq-alpha/props/prop_breaking.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

using testing::box_part;

// A prop of three parts (the first two load-bearing) with collision geometry per part.
std::shared_ptr<const PropModelParts> three_part_model() {
  auto pieces = std::make_shared<engine::ModelPieces>();
  // Node 0 is the root and the other three hang from it, one for each part.
  pieces->node_parents = {std::nullopt, 0, 0, 0};
  pieces->node_hashes = {1, 2, 3, 4};
  for (std::uint32_t g = 0; g < 3; ++g) {
    engine::PieceMesh m;
    m.group = g;
    const float x = static_cast<float>(g) * 2;
    m.vertices = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x, 0, 1}};
    // The four faces close a tetrahedron, so each part has real volume. It is shifted 2 m along x
    // from the part before.
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    pieces->piece_meshes.push_back(std::move(m));
  }
  auto model = std::make_shared<PropModelParts>();
  model->pieces = std::move(pieces);
  model->part_kinds = {kLoadBearingPart, kLoadBearingPart, 0};
  return model;
}

struct Breaking : ::testing::Test {
  PropsState props;
  engine::PhysicsWorld physics = engine::new_physics_world();
  void SetUp() override {
    BuiltTemplate t = testing::box_template({-3, 0, -1}, {3, 2, 1});
    // The part boxes sit at x = -2, 0 and 2, so a shard can be told from the others by its
    // position.
    t.collision->part_shape = testing::part_set({box_part({1, 1, 1}, 10, std::nullopt, {-2, 1, 0}),
                                                 box_part({1, 1, 1}, 10, std::nullopt, {0, 1, 0}),
                                                 box_part({1, 1, 1}, 10, std::nullopt, {2, 1, 0})});
    t.model = three_part_model();
    testing::add_template(props, 0x10, std::move(t));
    testing::add_placed(props, 1, 0x10, {0, 0, 0});
    // The template has to be added first, because the body borrows its shape. The body is
    // registered under prop_owner(1), the key by which the tests look for it.
    engine::add_object_body(physics, prop_owner(1),
                            props.templates.at(0x10).built->collision->body_shape,
                            engine::Vec3(0, 0, 0), engine::Quat(1, 0, 0, 0));
  }
};

TEST_F(Breaking, ShatteringSpawnsOneShardPerPartAndListsThem) {
  EXPECT_TRUE(shatter_prop(props, physics, 1, {0, 2, 0}, {0, 0, 0}));
  ASSERT_EQ(props.pieces.at(1).size(), 3u);
  EXPECT_EQ(props.shattered, (std::vector<std::uint32_t>{1}));
  EXPECT_FALSE(engine::find_object_body(physics, prop_owner(1)));
  for (std::uint32_t b : props.pieces.at(1)) EXPECT_TRUE(engine::prop_body_matrix(physics, b));
  // Column 3 of the matrix is the translation, so this is the x of the third part, 2 m from the
  // prop's origin.
  const auto m = engine::prop_body_matrix(physics, props.pieces.at(1)[2]);
  EXPECT_NEAR((*m)[3][0], 2.0f, 1e-5);
  // Shattering leaves the prop in placed; whoever needs to know that it is broken must look at
  // pieces or shattered.
  EXPECT_TRUE(props.placed.contains(1));
}

TEST_F(Breaking, ASecondShatteringTakesTheEarlierShardsOut) {
  ASSERT_TRUE(shatter_prop(props, physics, 1, {0, 0, 0}, {0, 0, 0}));
  const auto first = props.pieces.at(1);
  ASSERT_TRUE(shatter_prop(props, physics, 1, {0, 0, 0}, {0, 0, 0}));
  // The earlier shards must leave the physics world too: once pieces is overwritten their ids are
  // gone from the list, and nothing there could remove them later.
  for (std::uint32_t b : first) EXPECT_FALSE(engine::prop_body_matrix(physics, b));
  EXPECT_EQ(props.pieces.at(1).size(), 3u);
  // The id is listed once per shattering, so readers of shattered must accept duplicates.
  EXPECT_EQ(props.shattered.size(), 2u);
}

TEST_F(Breaking, ShatterRefusesWithoutAShape) {
  EXPECT_FALSE(shatter_prop(props, physics, 9, {}, {}));
  // Without a part shape there is nothing to make shards from. The refusal has to come before the
  // standing body is removed, or the prop would be left with neither.
  props.templates.at(0x10).built->collision->part_shape.reset();
  EXPECT_FALSE(shatter_prop(props, physics, 1, {}, {}));
  EXPECT_TRUE(engine::find_object_body(physics, prop_owner(1)));
}

TEST_F(Breaking, BreakIfStandingHonoursUnbreakableUnlessForced) {
  props.unbreakable.insert(1);
  EXPECT_FALSE(break_prop_if_standing(props, physics, 1, {}, {}, false));
  EXPECT_TRUE(break_prop_if_standing(props, physics, 1, {}, {}, true));
  // Shattered, it no longer stands.
  EXPECT_FALSE(break_prop_if_standing(props, physics, 1, {}, {}, true));
}

// The shove is linear = 1.1 x r x d plus 1 upwards, and angular = 0.3 x (d.z, 0, -d.x), which r
// does not scale. Here r = force / (mass + force): with no colliders the mass is 0 and 5 / 5 = 1,
// while 50 kg x 4 parts and force 100 give 100 / 300. With force and mass both 0 the quotient is
// undefined, and r has to come out as 0.
TEST_F(Breaking, ToppleShoveTable) {
  struct Case {
    const char* what;
    float part_value;  // < 0: none
    bool colliders;
    Vec3 d;
    float force;
    Vec3 linear;
    Vec3 angular;
  };
  const float r200 = 100.0f / 300.0f;
  const Case cases[] = {
      {"no colliders: r = 1", -1, false, {1, 2, 3}, 5, {1.1f, 1 + 2.2f, 3.3f}, {0.9f, 0, -0.3f}},
      {"straight down", -1, false, {0, -2, 0}, 5, {0, 1 - 2.2f, 0}, {0, 0, 0}},
      {"50 kg x 4 parts", 50, true, {1, 0, 0}, 100, {1.1f * r200, 1, 0}, {0, 0, -0.3f}},
      {"no force on no mass", -1, false, {1, 0, 0}, 0, {0, 1, 0}, {0, 0, -0.3f}},
  };
  for (const Case& c : cases) {
    // Both inputs are reset because the cases share one prop, and a mass left from the case before
    // would change r.
    props.part_values.erase(1);
    props.templates.at(0x10).built->piece_colliders.reset();
    if (c.part_value >= 0) props.part_values[1] = c.part_value;
    if (c.colliders) {
      // The boxes' own 7 kg must not count: 28 kg would give r = 100 / 128 instead of 100 / 300.
      props.templates.at(0x10).built->piece_colliders =
          testing::part_set({box_part({1, 1, 1}, 7), box_part({1, 1, 1}, 7), box_part({1, 1, 1}, 7),
                             box_part({1, 1, 1}, 7)});
    }
    const auto shove = std::get<PropShove::Push>(toppling_shove(props, 1, c.d, c.force).v);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(shove.linear[a], c.linear[a], 1e-5) << c.what;
      EXPECT_NEAR(shove.angular[a], c.angular[a], 1e-5) << c.what;
    }
  }
}

TEST_F(Breaking, PiecesWithPartMassWeighEveryPartAlike) {
  // The input masses differ, 3 and 9, so equal shares in the result show that they are replaced
  // and not scaled. The total must follow, 2 x 50 = 100, while shapes and burn points are kept.
  const auto set = testing::part_set({box_part({1, 1, 1}, 3), box_part({1, 1, 1}, 9)}, {{1, 2, 3}});
  const PropPartSet out = pieces_with_part_mass(*set, 50);
  EXPECT_EQ(out.parts.parts[0].share, 50);
  EXPECT_EQ(out.parts.parts[1].share, 50);
  EXPECT_EQ(out.parts.total_share, 100);
  EXPECT_EQ(out.burn_points, set->burn_points);
  EXPECT_EQ(out.parts.parts[0].shape, set->parts.parts[0].shape);
}

TEST_F(Breaking, PartsBreakOnceAndTheBodyIsRebuiltFromWhatStands) {
  EXPECT_FALSE(break_prop_parts(props, physics, 1, 3, {1, 0, 0}, 1));  // part == count
  const auto before = props.generation;
  EXPECT_TRUE(break_prop_parts(props, physics, 1, 0, {1, 0, 0}, 1));
  EXPECT_EQ(props.part_states.at(1).broken_parts, (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(props.generation, before + 1);
  // Both counters stand at the same value before the break, so one saved number serves for both.
  EXPECT_EQ(props.generation2, before + 1);
  EXPECT_TRUE(engine::find_object_body(physics, prop_owner(1)));
  EXPECT_FALSE(break_prop_parts(props, physics, 1, 0, {1, 0, 0}, 1));  // already broken
  EXPECT_EQ(props.generation, before + 1);
  EXPECT_EQ(prop_parts_left(props, 1, 3), 2u);
}

TEST_F(Breaking, TheLastLoadBearingPartToppleTheProp) {
  // Part 2 does not bear load and part 0 leaves part 1 holding, so neither break destroys the
  // prop.
  ASSERT_TRUE(break_prop_parts(props, physics, 1, 2, {1, 0, 0}, 1));  // not load-bearing
  ASSERT_TRUE(break_prop_parts(props, physics, 1, 0, {1, 0, 0}, 1));
  EXPECT_TRUE(props.destroyed.empty());
  EXPECT_TRUE(break_prop_parts(props, physics, 1, 1, {1, 0, 0}, 1));
  EXPECT_FALSE(props.part_states.contains(1));
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{1}));
  // No wrecked look: it shattered with the toppling shove.
  EXPECT_EQ(props.pieces.at(1).size(), 3u);
}

}  // namespace
}  // namespace kq::alpha::props
