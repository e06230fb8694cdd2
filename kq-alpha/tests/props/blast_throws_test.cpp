/*
 * Checks how blasts push loose objects and shatter props, from the bare arithmetic up to a small
 * world. `blast_push` gives the speeds, `blast_moves_kind` tells which kinds an ordinary blast
 * leaves alone, and `throw_from_blasts` applies both to streamed objects and placed props. The
 * Throws fixture puts everything but one far object within 5 m of the origin, so the kind rules
 * and the bomb flag decide the outcome.
 */
#include "kq-alpha/props/blast_throws.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::alpha::game {
namespace {

namespace pt = props::testing;
namespace et = engine::testing;

TEST(BlastPush, WeightFallsFromTheCentreToTheEdge) {
  struct Case {
    // `dx` and `dz` give only the direction, while `d` sets the strength: the first case has an
    // offset of length 5 but a distance of 9.
    float dx, dz, d, radius;
    Vec3 linear, angular;
  };
  // The expected values fit a weight w = 1 - d / radius, not below 0: 1 + 9w along the ground, 1 +
  // 6w upwards and 2.7w of spin. Half way w is 0.5, giving 5.5, 4 and 1.35.
  const Case cases[] = {
      {3, 4, 9, 9, {0.6f, 1, 0.8f}, {0, 0, 0}},           // at the radius: 1 m/s, no spin
      {0, 0, 0, 9, {10, 7, 0}, {0, 0, -2.7f}},            // at the blast itself: +x
      {0, -2, 4.5f, 9, {0, 4, -5.5f}, {-1.35f, 0, 0}},    // half way
      {1, 0, 12, 9, {1, 1, 0}, {0, 0, 0}},                // beyond: never below the edge push
      {1, 0, 0, 0, {1, 1, 0}, {0, 0, 0}},                 // no radius: no weight
  };
  for (const Case& c : cases) {
    const auto [linear, angular] = blast_push(c.dx, c.dz, c.d, c.radius);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(linear[k], c.linear[k]) << c.d << " " << k;
      EXPECT_FLOAT_EQ(angular[k], c.angular[k]) << c.d << " " << k;
    }
  }
}

TEST(BlastMovesKind, FlagThenDamageRow) {
  engine::WorldTables t;
  t.prop_physics_templates[1] = engine::PropPhysicsTemplate{10.0f, 1};
  t.prop_physics_templates[2] = engine::PropPhysicsTemplate{10.0f, 0};
  t.modifier_keys[1] = 0x50;  // the flag has the say
  t.modifier_keys[3] = 0x50;
  t.modifier_keys[4] = 0x51;
  t.modifier_keys[5] = 0x52;
  EXPECT_TRUE(blast_moves_kind(t, 3));  // a row but no table
  const std::uint32_t explosion = assets::hash_name("Explosion"), bullet = assets::hash_name("Bullet");
  // Read as two values for each key, 0x50 has only zeros and holds its kind still, while 0x51 (0
  // and 0.5) and 0x52 (2 and 0) each have one above 0, which is enough to move.
  t.modifiers = engine::ModifierTable{{0x50, 0x51, 0x52}, {explosion, bullet}, {0, 0, 0, 0.5f, 2, 0}};
  // Kind 2 has a template without the flag and no key, and kind 6 is in no table at all; both move
  // by default.
  const std::pair<std::uint32_t, bool> cases[] = {
      {1, false}, {2, true}, {3, false}, {4, true}, {5, true}, {6, true}};
  for (const auto& [kind, moves] : cases) EXPECT_EQ(blast_moves_kind(t, kind), moves) << kind;
}

struct Throws : ::testing::Test {
  // `kMoved` has no rule against it, `kFixed` carries the template flag and `kTough` has an
  // Explosion modifier of 0.
  static constexpr std::uint32_t kMoved = 0xA, kFixed = 0xB, kTough = 0xC;
  engine::StreamWorld stream = et::hand_world(make_world());
  props::PropsState props;

  static std::shared_ptr<engine::World> make_world() {
    auto w = et::placed_world({et::placed_at(1, kMoved, {4, 0, 0}), et::placed_at(2, kFixed, {0, 0, 4}),
                               et::placed_at(3, kMoved, {40, 0, 0})});
    w->tables.prop_physics_templates[kFixed] = engine::PropPhysicsTemplate{5.0f, 1};
    w->tables.modifier_keys[kTough] = 0x50;
    w->tables.modifiers = engine::ModifierTable{{0x50}, {assets::hash_name("Explosion")}, {0}};
    return w;
  }
  void SetUp() override {
    // The physics world must exist before the props' bodies are added at the end of this set-up.
    stream.physics = engine::new_physics_world();
    for (std::uint32_t model : {kMoved, kFixed}) {
      stream.models[model] = et::box_model({-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f});
      engine::ColliderPartSet set;
      set.parts.push_back(pt::box_part({0.5f, 0.5f, 0.5f}, 20));
      set.total_share = 20;
      stream.model_shared[model] = std::make_shared<const engine::ColliderPartSet>(set);
    }
    props::BuiltTemplate t = pt::box_template({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
    t.collision->part_shape = pt::part_set({pt::box_part({0.5f, 0.5f, 0.5f}, 10)});
    pt::add_template(props, 0x10, std::move(t));
    pt::add_placed(props, 7, 0x10, {-3, 0, 0}, {0, 0, 0, 1}, kMoved);
    pt::add_placed(props, 8, 0x10, {0, 0, -3}, {0, 0, 0, 1}, kTough);
    pt::add_placed(props, 9, 0x10, {3, 0, 3}, {0, 0, 0, 1}, kMoved);
    // Prop 9 is of a kind that moves, so only this entry can spare it from a shot.
    props.unbreakable.insert(9);
    for (std::uint32_t id : {7u, 8u, 9u}) {
      engine::add_object_body(stream.physics, props::prop_owner(id),
                              props.templates.at(0x10).built->collision->body_shape,
                              props::to_glm(props.placed.at(id).position), engine::Quat(1, 0, 0, 0));
    }
  }
};

TEST_F(Throws, ShotBlastsSkipKindsTheyDoNotMove) {
  const Vec3 at[] = {{0, 0, 0}};
  throw_from_blasts(props, stream, 9.0f, at, false);
  // `loose` is keyed by the order of placement from 0, not by the ids 1 to 3 given in
  // `make_world`.
  EXPECT_TRUE(stream.loose.contains(0));
  EXPECT_FALSE(stream.loose.contains(1));  // flagged kind
  EXPECT_FALSE(stream.loose.contains(2));  // out of reach
  EXPECT_EQ(props.shattered, (std::vector<std::uint32_t>{7}));  // 8 is unharmed by blasts, 9 exempt
  const auto v = engine::prop_body_velocity(stream.physics, stream.loose.at(0)[0]);
  ASSERT_TRUE(v);
  // The object's bounding sphere reaches 4 - sqrt(0.75) m from the blast.
  const auto [linear, angular] = blast_push(4, 0, 4 - std::sqrt(0.75f), 9);
  // The distance is about 3.13 m, so w is about 0.652 and the object leaves at roughly 6.87 m/s
  // along x and 4.91 m/s up, spinning at -1.76 about z.
  EXPECT_FLOAT_EQ(v->first.x, linear[0]);
  EXPECT_FLOAT_EQ(v->first.y, linear[1]);
  EXPECT_FLOAT_EQ(v->second.z, angular[2]);
}

// The last argument lifts the flag, the modifier and the unbreakable entry alike. The wider radius
// is not the cause, as all that is checked here lies within 9 m too.
TEST_F(Throws, ABombThrowsEverythingInRange) {
  const Vec3 at[] = {{0, 0, 0}};
  throw_from_blasts(props, stream, 20.0f, at, true);
  EXPECT_TRUE(stream.loose.contains(0) && stream.loose.contains(1));
  EXPECT_EQ(props.shattered, (std::vector<std::uint32_t>{7, 8, 9}));
}

// With no blast points even the bomb setting must leave objects and props as they were.
TEST_F(Throws, NoBlastsThrowNothing) {
  throw_from_blasts(props, stream, 20.0f, {}, true);
  EXPECT_TRUE(stream.loose.empty());
  EXPECT_TRUE(props.shattered.empty());
}

}  // namespace
}  // namespace kq::alpha::game
