/*
 * Pins the debug text of hit targets, with the hex format reaching the id inside, and shows that
 * both the kind and a member's second number count when targets are compared.
 */
#include "kq-engine/stream/hit_target.hpp"

#include <gtest/gtest.h>

namespace kq::engine {
namespace {

TEST(HitTarget, DebugTextsAndEquality) {
  const HitTarget member{HitTarget::Member{12, 3}};
  EXPECT_EQ(kq::debug(HitTarget{HitTarget::Cell{4}}), "Cell(4)");
  EXPECT_EQ(kq::debug(HitTarget{HitTarget::Object{5}}), "Object(5)");
  EXPECT_EQ(kq::debug(member), "Member(12, 3)");
  EXPECT_EQ(kq::format("{:x?}", HitTarget{HitTarget::Entity{0xA0000005}}), "Entity(a0000005)");
  EXPECT_NE((HitTarget{HitTarget::Member{5, 0}}), (HitTarget{HitTarget::Object{5}}));
  EXPECT_NE(member, (HitTarget{HitTarget::Member{12, 4}}));
}

}  // namespace
}  // namespace kq::engine
