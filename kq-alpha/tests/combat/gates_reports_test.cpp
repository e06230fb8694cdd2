/*
 * Checks the reports about a gate: the top of its box, which props reach into that box, and where
 * its broken pieces lie. The fixture gives every gate test one placed prop with a box 4 wide, 4
 * high and 4 deep, and the tests add neighbours or debris bodies around it. The debris test relies
 * on the physics world and the props' debris list being filled together, since the report reads
 * both.
 */
#include "kq-alpha/combat/gates_reports.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"

namespace {

using namespace kq::alpha;
using combat::debris_report;
using combat::prop_top_point;
using combat::props_in_the_way;
using combat::resting_pieces;
namespace pt = kq::alpha::props::testing;

constexpr std::uint32_t kGate = 1;

struct Gates : ::testing::Test {
  props::PropsState props;
  kq::engine::PhysicsWorld physics = kq::engine::new_physics_world();
  void SetUp() override {
    pt::add_template(props, 0x10, pt::box_template({-2, 0, -2}, {2, 4, 2}));
    pt::add_placed(props, kGate, 0x10, {0, 0, 0});
  }
};

TEST_F(Gates, TopPointOfThePropsBox) {
  pt::add_placed(props, 2, 0x10, {10, 20, 30});
  // The point is the middle of the box in x and z at its upper face: 20 + 4 = 24. An id that was
  // never placed gives no point.
  EXPECT_EQ(prop_top_point(props, 2), kq::engine::Vec3(10, 24, 30));
  EXPECT_FALSE(prop_top_point(props, 9));
}

// The share is the part of a prop's own volume inside the gate. Prop 3 spans x from 1 to 3 and the
// gate ends at 2, so 2 of its 4 cubic metres are inside, 50%. Prop 5 measures 3 x 1.5 x 3 and
// comes first by size, although its id is higher.
TEST_F(Gates, WhatStandsInTheGatesBox) {
  pt::add_template(props, 0x20, pt::box_template({-1, 0, -1}, {1, 1, 1}));
  pt::add_template(props, 0x30, pt::box_template({-1, 0, -1}, {1, 0, 1}));
  pt::add_placed(props, 2, 0x20, {3, 0, 0});   // touches the gate's face at x = 2: not in the way
  pt::add_placed(props, 3, 0x20, {2, 0, 0});   // half inside
  pt::add_placed(props, 4, 0x30, {0, 1, 0});   // flat: its height never overlaps strictly
  props.names[3] = std::make_shared<const std::string>("gate_layer");
  pt::add_template(props, 0x40, pt::box_template({-1.5f, 0, -1.5f}, {1.5f, 1.5f, 1.5f}));
  pt::add_placed(props, 5, 0x40, {0, 1, 0});   // wholly inside, and larger
  const auto found = props_in_the_way(props, physics, kGate);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, 5u);  // the larger box first
  EXPECT_FLOAT_EQ(found[0].share, 1.0f);
  EXPECT_NE(found[0].text.find("of no layer noted"), std::string::npos);
  EXPECT_EQ(found[1].id, 3u);
  EXPECT_FLOAT_EQ(found[1].share, 0.5f);
  EXPECT_EQ(found[1].text, "0x3 (template 00000020) of gate_layer at [2.0, 0.0, 0.0], 2.0x1.0x2.0 m, 50% inside");
}

TEST_F(Gates, DebrisSummaryLeavesOutGoneBodies) {
  auto t = pt::box_template({-2, 0, -2}, {2, 4, 2});
  t.piece_colliders = pt::part_set({pt::box_part({0.5f, 0.5f, 0.5f}, 10, 3u, {0, 0.5f, 0}),
                                    pt::box_part({0.5f, 0.5f, 0.5f}, 10, std::nullopt, {0, 5, 0})});
  props.templates[0x10].built = t;
  EXPECT_FALSE(debris_report(props, physics, kGate));  // no debris yet
  std::vector<std::uint32_t> bodies;
  const auto starts = kq::engine::part_world_matrices(t.piece_colliders->parts, props::prop_transform(props.placed.at(kGate)));
  for (std::size_t i = 0; i < 2; ++i) {
    bodies.push_back(kq::engine::spawn_debris_body(physics, props::piece_shape_of(t.piece_colliders->parts.parts[i]),
                                                   props::to_glm(starts[i]), {0, 0, 0}, {0, 0, 0}));
  }
  props.debris[kGate] = bodies;
  // The id stays in the debris list while its body is gone. The report still says "of 2", but
  // measures only the first piece, whose top is 0.5 + 0.5 = 1.0; the lost one started above 4 m
  // and must not be counted there.
  kq::engine::remove_prop_body(physics, bodies[1]);
  const auto report = debris_report(props, physics, kGate);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report,
            "1 of 2 within 1 m of where they started, 1 turned under 15 deg, 0 with their tops over 4 m up: "
            "n3 0.0 m 0 deg top 1.0");
  // The piece's top at 1.0 is below the 2.5 limit, so it is listed under its node number, 3.
  const auto resting = resting_pieces(props, physics, kGate, 2.5f);
  ASSERT_EQ(resting.size(), 1u);
  EXPECT_EQ(resting[0].node, 3);
}

// 5 - 10 would be below zero, but this path stops at 1 and so raises no event for her going down.
TEST(HurtHeroFrom, NeverBelowOne) {
  combat::HeroCombat c = combat::new_combat_state();
  c.health = 5;
  combat::hurt_hero_from(c, 10, {0, 0, 0});
  EXPECT_EQ(c.health, 1.0f);
  EXPECT_TRUE(c.game_events.empty());
}

}  // namespace
