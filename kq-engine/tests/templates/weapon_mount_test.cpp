/*
 * Checks the grapple parameters and the route from a vehicle's part records to its weapon mounts.
 * Part links are collected along the parents, the groups' members become mounts whose hardpoints
 * are looked up among the rig's node hashes, and the result replaces the mounts of a copied rig.
 * The record tests build their input directly; the grapple tests read a small database.
 */
#include "kq-engine/templates/weapon_mount.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

TEST(GrappleTemplates, DefaultsWithNoFields) {
  TestDb db({{"GrappleParameters", {}, {{1, {}}}}});
  EXPECT_EQ(read_grapple_templates(db),
            (EntityMap<GrappleTemplate>{{1, {3.0f, 65.0f, 10.0f, 55.0f, 10.0f, true}}}));
}

TEST(GrappleTemplates, FieldsAndTheHookObject) {
  // Entity 1's infinite distance falls back to 65, while entity 2's reel speed of 0 is finite and
  // stays. Any nonzero Enabled, such as 5, reads as true. The hook's 40 and 6 replace the defaults
  // 55 and 10 for both entities.
  TestDb db({{"GrappleParameters", {"Enabled", "MaxDistance", "ReelSpeed"},
              {{1, {0, f(std::numeric_limits<float>::infinity()), f(12.0f)}}, {2, {5, f(80.0f), 0}}}},
             {"ControllerVelocity", {0xDE4B900Eu}, {{7, {f(70.0f)}}, {4, {f(40.0f)}}, {9, {f(99.0f)}}}},
             {"TriggerOnTimer", {"Time"}, {{4, {f(6.0f)}}}}},
            {{7, "Grapple Hook"}, {4, "GRAPPLE HOOK"}, {9, "grapple hooks"}});
  const auto t = read_grapple_templates(db);
  // Of the two hooks the smallest id, 4, gives the values; "grapple hooks" is 13 bytes.
  EXPECT_EQ(t.at(1), (GrappleTemplate{3.0f, 65.0f, 12.0f, 40.0f, 6.0f, false}));
  EXPECT_EQ(t.at(2), (GrappleTemplate{3.0f, 80.0f, 0.0f, 40.0f, 6.0f, true}));
}

// A default template with just an id, enough to tell which weapon a mount received.
WeaponTemplate weapon(std::uint32_t id) {
  WeaponTemplate w;
  w.entity = id;
  return w;
}

TEST(WeaponMounts, AncestryStopsAtACycleAndLinksAreUnique) {
  VehiclePartRecord r;
  r.part_links = {{1, 10, 100}, {2, 20, 200}, {1, 10, 100}, {3, 30, 300}};
  // Parts 1 and 2 are each other's parent, so a walk without a visited check would not end. Part 3
  // enters the cycle from outside.
  r.parent_links = {{1, 2}, {2, 1}, {3, 1}};
  EXPECT_EQ(collect_part_links(r, 1), (std::vector<PartLink>{{1, 10, 100}, {2, 20, 200}}));
  // Links come in walking order, the part's own first and then its ancestors'. The repeated link
  // of part 1 appears once.
  EXPECT_EQ(collect_part_links(r, 3),
            (std::vector<PartLink>{{3, 30, 300}, {1, 10, 100}, {2, 20, 200}}));
  EXPECT_TRUE(collect_part_links(r, 9).empty());
}

TEST(WeaponMounts, MountsByGroupWithNodeMatches) {
  VehiclePartRecord r;
  r.part_links = {{1, 10, 100}, {1, 10, 555}, {2, 99, 200}, {2, 20, 200}, {3, 20, 300}};
  r.groups = {{h("seat_gunner"), {1, 2, 3}}, {h("seat_driver"), {4, 3}}};
  const EntityMap<WeaponTemplate> weapons{{10, weapon(10)}, {20, weapon(20)}};
  const std::uint32_t nodes[] = {7, 300, 100, 100};
  const auto m = vehicle_spawn_parts(r, weapons, nodes);
  // Part 2's first link names an unknown weapon, part 4 has no links.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].weapon.entity, 10u);
  // Each link of the part gives one match, a found flag and a node index. Hardpoint 100 is found
  // at 2, the first of its two nodes; 555 is not found and carries the node count, 4.
  EXPECT_EQ(m[0].node_matches, (std::vector<NodeMatch>{{1, 2}, {0, 4}}));
  EXPECT_EQ(m[0].group_id, h("seat_gunner"));
  EXPECT_EQ(m[0].member_index, 0u);
  // Part 2 gives no mount, although its second link names the known weapon 20. Part 3 still keeps
  // its own position in the group, so the index does not count mounts.
  EXPECT_EQ(m[1].member_index, 2u);
  EXPECT_EQ(m[1].node_matches, (std::vector<NodeMatch>{{1, 1}}));
  // Part 3 belongs to both groups and is mounted once for each.
  EXPECT_EQ(m[2].group_id, h("seat_driver"));
  EXPECT_EQ(m[2].member_index, 1u);
  EXPECT_TRUE(vehicle_spawn_parts(r, {}, nodes).empty());
}

TEST(WeaponMounts, FirstPlainGun) {
  std::vector<WeaponMount> mounts(4);
  // A blast on the projectile or a homing lock rules a mount out, so the first two are passed
  // over.
  mounts[0].weapon.projectile.on_death.state = kBlastWithoutKey;  // a rocket launcher
  mounts[1].weapon.homing = HomingLock{1, 2};
  mounts[2].weapon.entity = 3;  // the machine gun
  mounts[3].weapon.entity = 4;
  EXPECT_EQ(first_gun_mount(mounts), &mounts[2]);
  // Turning homing and a timed blast rule out the two that were left.
  mounts[2].weapon.projectile.homing = HomingTurn{1, 1};
  mounts[3].weapon.projectile.on_timer.state = kBlastWithKey;
  EXPECT_EQ(first_gun_mount(mounts), nullptr);
  EXPECT_EQ(first_gun_mount({}), nullptr);
}

TEST(WeaponMounts, SpawnCopyOfTheRigGetsItsMountsReplaced) {
  // The call works with this local type, which offers just node hashes and mounts.
  struct Rig {
    std::vector<std::uint32_t> node_hashes{100};
    std::vector<WeaponMount> mounts;
  };
  VehiclePartRecord r;
  r.part_links = {{1, 10, 100}};
  r.groups = {{5, {1}}};
  const EntityMap<WeaponTemplate> weapons{{10, weapon(10)}};
  Rig rig;
  // Three stale mounts, to show that the result replaces them and does not append.
  rig.mounts.resize(3);
  const Rig filled = vehicle_spawn_parts_or_default(rig, &r, weapons);
  ASSERT_EQ(filled.mounts.size(), 1u);
  EXPECT_EQ(filled.mounts[0].node_matches, (std::vector<NodeMatch>{{1, 0}}));
  // Without a record the copy loses its mounts and does not keep those it came with.
  EXPECT_TRUE(vehicle_spawn_parts_or_default(filled, nullptr, weapons).mounts.empty());
}

}  // namespace
}  // namespace kq::engine
