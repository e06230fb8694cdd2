/*
 * Checks how separate per-entity tables are merged into one object kind, how a model key is
 * resolved against the set of known keys, and how stored transforms become poses with a usable
 * rotation. The tables are written out directly, so no component database is involved. Absent
 * models and sounds stay empty optionals, while a missing vehicle kind becomes kNoVehicleKind.
 */
#include "kq-engine/templates/object_kind.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kq::engine {
namespace {

TEST(ObjectKinds, VehicleCharacterModelAndSound) {
  const EntityMap<std::string> names{{1, "tank"}, {2, "soldier"}, {3, "hero"}, {4, "crate"},
                                     {5, "bomb"}, {6, "jeep"}};
  const EntityMap<std::uint8_t> kinds{{1, kVehicleKindTank}, {6, kVehicleKindCar}};
  // Entity 4's key resolves to 0xBB034506, which is in the known set. Entity 5's key is accepted
  // though the set lacks it, and 555 is neither known nor replaced, so the jeep has no model.
  const EntityMap<std::uint32_t> models{{1, 100}, {4, 0x9221AC1C}, {5, 0x2E7CB0B5}, {6, 555}};
  const std::unordered_set<std::uint32_t> known{100, 0xBB034506};
  const EntityMap<std::uint32_t> sounds{{4, 9}};
  const std::unordered_set<std::uint32_t> humans{3};
  const std::unordered_set<std::uint32_t> ai{1, 2};
  auto k = build_object_kinds({names, kinds, models, known, sounds, humans, ai});
  ASSERT_EQ(k.size(), 6u);
  // An AI tank is a vehicle and no character; AI without vehicle physics is one.
  EXPECT_EQ(k.at(1), (ObjectKind{100, std::nullopt, 0, 0, kVehicleKindTank}));
  EXPECT_EQ(k.at(2), (ObjectKind{std::nullopt, std::nullopt, 1, 0, kNoVehicleKind}));
  EXPECT_EQ(k.at(3), (ObjectKind{std::nullopt, std::nullopt, 1, 1, kNoVehicleKind}));
  EXPECT_EQ(k.at(4), (ObjectKind{0xBB034506, 9, 0, 0, kNoVehicleKind}));
  EXPECT_EQ(k.at(5).model, 0x2E7CB0B5u);  // needs no model of its own
  EXPECT_FALSE(k.at(6).model);           // unknown key
}

TEST(ObjectKinds, LookupPairKey) {
  // Only one of the two replacement keys is present, so 0x7EE94B4E resolves and 0x9221AC1C does
  // not.
  const std::unordered_set<std::uint32_t> known{1, 0xCE77D4CB};
  EXPECT_EQ(lookup_pair_key(1, known), 1u);
  EXPECT_EQ(lookup_pair_key(0x7EE94B4E, known), 0xCE77D4CBu);
  EXPECT_FALSE(lookup_pair_key(0x9221AC1C, known));  // stand-in not known
  EXPECT_EQ(lookup_pair_key(0x2E7CB0B5, known), 0x2E7CB0B5u);
  EXPECT_FALSE(lookup_pair_key(2, known));
}

TEST(ObjectPoses, RotationsMadeSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 4> stored, expected;
  };
  // A rotation long enough is scaled to unit length, so (0, 2, 0, 0) is divided by 2. One that is
  // too short or has a component that is not finite becomes the identity, and the position is kept
  // either way.
  const Case cases[] = {
      {{0, 0, 0, 0.4f}, {0, 0, 0, 1}},
      {{0, 0, 0, 0.6f}, {0, 0, 0, 1}},
      {{0, 0, 0, 0.5f}, {0, 0, 0, 1}},  // exactly 0.5 is not above it
      {{0, 2, 0, 0}, {0, 1, 0, 0}},
      {{nan, 0, 0, 1}, {0, 0, 0, 1}},
      {{0, 0, std::numeric_limits<float>::infinity(), 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EntityMap<assets::TransformRecord> t{{1, {{1, 2, 3}, c.stored, 0, 0}}};
    const ObjectPose p = build_object_poses(t).at(1);
    EXPECT_EQ(p.rotation, c.expected);
    EXPECT_EQ(p.position, (std::array<float, 3>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace kq::engine
