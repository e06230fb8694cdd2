/*
 * Checks what hits do to the world in three steps that are tested apart: which blasts a rocket
 * makes, whether an object's contents are explosive, and how placed crates break and leave
 * weapons. The first two are lookups in hand-filled world tables. The crate tests share a fixture
 * in which a crate is a placed prop plus a health and a registry entry under the same key.
 * break_props_by_hits takes shots and blast centres, reports broken crates in a list and adds
 * their weapons to the delivery state's pickups.
 */
#include "kq-alpha/destruct/world_hits.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::alpha::destruct {
namespace {

namespace pt = props::testing;
namespace et = engine::testing;

void name(engine::WorldTables& t, std::uint32_t id, const std::string& n) { t.name_by_id[id] = n; }

TEST(RpgBlastTemplates, NamesInOrderThenTheDefault) {
  engine::WorldTables t;
  const Vec3 at{1, 2, 3};
  auto blasts = rpg_blast_templates(t, at);
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_EQ(blasts[0].radius, 9.0f);
  EXPECT_EQ(blasts[0].centre_damage, 100.0f);
  EXPECT_EQ(blasts[0].edge_damage, 0.0f);
  EXPECT_EQ(blasts[0].damage_class, 0u);
  // Names known but without explosive templates still give the default.
  name(t, 0x10, "Explosion (RPG)");
  name(t, 0x11, "Explosion (AT Rocket)");
  name(t, 0x12, "Explosion (Handheld RPG Frag)");
  name(t, 0x13, "RPG Rocket");
  EXPECT_EQ(rpg_blast_templates(t, at).size(), 1u);
  t.explosive_templates[0x11] = {6, 80, 10, 0x51};  // the third name: the first one found
  t.explosive_templates[0x12] = {12, 20, 5, 0x52};
  // A projectile entry becomes a blast too, last in the list: 0.5 m in radius, with its 300 damage
  // at the centre and at the edge alike.
  t.projectile_physics_templates[0x13] = {300, 0x53};
  blasts = rpg_blast_templates(t, at);
  ASSERT_EQ(blasts.size(), 3u);
  EXPECT_EQ(blasts[0].radius, 6.0f);
  EXPECT_EQ(blasts[0].damage_class, 0x51u);
  EXPECT_EQ(blasts[1].radius, 12.0f);
  EXPECT_EQ(blasts[2].radius, 0.5f);
  EXPECT_EQ(blasts[2].centre_damage, 300.0f);
  EXPECT_EQ(blasts[2].edge_damage, 300.0f);
  EXPECT_EQ(blasts[2].centre, at);
  // Once the first name has an explosive template, it comes ahead of 0x11 at the front of the
  // list.
  t.explosive_templates[0x10] = {7, 90, 0, 0x50};
  EXPECT_EQ(rpg_blast_templates(t, at)[0].damage_class, 0x50u);
}

TEST(ObjectIsBroken, ExplosiveContents) {
  engine::WorldTables t;
  t.pickup_tables.spawn_lists[0x30] = {0x40, 0x41};
  t.pickup_tables.spawn_lists[0x31] = {};
  EXPECT_FALSE(object_is_broken(t, 0x30));  // no explosive templates at all
  t.explosive_templates[0x99] = {};
  EXPECT_FALSE(object_is_broken(t, 0x30));
  // 0x41 is the second item of the list, so one explosive item in any place is enough. The earlier
  // 0x99 changed nothing because the list does not hold it.
  t.explosive_templates[0x41] = {};
  EXPECT_TRUE(object_is_broken(t, 0x30));
  EXPECT_FALSE(object_is_broken(t, 0x31));
  EXPECT_FALSE(object_is_broken(t, 0x32));
}

constexpr std::uint32_t kRifleCrate = 0x30, kBigCrate = 0x31, kRifle = 0x50, kGun = 0x60;

struct CrateBreaking : ::testing::Test {
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  engine::StreamWorld stream = et::hand_world(world);
  props::PropsState props;
  traffic::DeliveryState pickups;
  PlacedCrates crates;
  std::vector<BrokenOpen> broken;
  kq::ScopedLogCapture log;
  // Rifles and other guns stand for the weapon template kGun.
  WeaponPickupFor weapon_for = [](const engine::WorldTables&, std::uint32_t id) -> std::optional<combat::Leaves> {
    // An item without a weapon leaves no pickup and takes no place in the row or in the key
    // numbering, so the rifle crate's four items give three evenly spaced pickups.
    if (id != kRifle) return std::nullopt;
    combat::Leaves l;
    l.template_key = kRifle;
    l.gun = kGun;
    return l;
  };

  void SetUp() override {
    stream.physics = engine::new_physics_world();
    auto& t = world->tables;
    t.name_by_id[kRifleCrate] = "Rifle Crate";
    t.name_by_id[kGun] = "AK";
    t.pickup_tables.spawn_lists[kRifleCrate] = {kRifle, 0x77, kRifle, kRifle};  // 0x77: no weapon
    t.pickup_tables.spawn_lists[kBigCrate] = std::vector<std::uint32_t>(5, kRifle);
    pt::add_template(props, 0x10, pt::box_template({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}));
  }
  // Enters a crate in all three places under one key. The prop gives its position and box, health
  // what its shots wear down, and the registry its template and kind.
  void crate(std::uint32_t key, std::uint32_t template_key, const Vec3& at, float health = 50,
             const props::Quat& rotation = {0, 0, 0, 1}) {
    pt::add_placed(props, key, 0x10, at, rotation, template_key);
    crates.health[key] = health;
    crates.registry[key] = {template_key, 1};
  }
  void run(std::span<const CrateHit> hits, std::span<const Vec3> blasts) {
    break_props_by_hits(crates, broken, props, stream, pickups, hits, blasts, weapon_for);
  }
};

TEST_F(CrateBreaking, ShotsAddUpAndBlastsBreakUnderSixMetres) {
  crate(7, kRifleCrate, {0, 0, 0});
  crate(8, kRifleCrate, {100, 0, 0});
  const engine::HitTarget seven{engine::HitTarget::Entity{7}};
  // The second hit names object 7, not entity 7, so its 90 must not count: 50 - 30 leaves 20.
  const CrateHit hits[] = {{seven, 30}, {engine::HitTarget{engine::HitTarget::Object{7}}, 90}};
  // The crate's centre is 0.5 m up: a blast 6.0 m from it leaves it to its shots.
  const Vec3 six[] = {{100, 6.5f, 0}};
  run(hits, six);
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(crates.health.at(7), 20.0f);
  // Two hits in one call add up: 20 - 10 - 10 reaches exactly 0, which already breaks the crate.
  // The blast below is 6.4 - 0.5 = 5.9 m from the other crate's centre, inside the limit.
  const CrateHit second[] = {{seven, 10}, {seven, 10}};
  const Vec3 near[] = {{100, 6.4f, 0}};
  run(second, near);
  EXPECT_EQ(broken, (std::vector<BrokenOpen>{{7, {0, 0, 0}}, {8, {100, 0, 0}}}));
  EXPECT_TRUE(crates.health.empty() && crates.registry.empty());
}

TEST_F(CrateBreaking, ThreeRiflesLieInARowWithTheirKeys) {
  const float s = std::sqrt(0.5f);
  crate(0x105, kRifleCrate, {10, 0, 20}, 50, {0, s, 0, s});  // turned a quarter: its x axis is -z
  const Vec3 blast[] = {{10, 0, 20}};
  run({}, blast);
  ASSERT_EQ(pickups.pickups.size(), 3u);
  // The pickup's number is put in the top three bits, counting up from 4: 4 << 29 is 0x80000000, 5
  // << 29 is 0xA0000000.
  const std::uint32_t keys[] = {0x80000105, 0xA0000105, 0xC0000105};
  // The row runs along the crate's own x axis at -0.7, 0 and 0.7 m. That axis points to -z here,
  // so the first pickup lies at 20 + 0.7.
  const float zs[] = {20.7f, 20.0f, 19.3f};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(pickups.pickups[j].source, keys[j]);
    EXPECT_NEAR(pickups.pickups[j].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(pickups.pickups[j].position.z, zs[j], 1e-5f);
    EXPECT_NEAR(pickups.pickups[j].yaw, 1.5707964f, 1e-6f);
  }
  EXPECT_EQ(log.lines().back(),
            "placed: crate Rifle Crate (0x105) at [10.0, 0.0, 20.0] broken open: leaves [AK, AK, AK]");
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{0x105}));
}

TEST_F(CrateBreaking, EveryPickupOfACrateKeepsItsOwnKey) {
  crate(0x9, kBigCrate, {0, 0, 0});  // five rifles: the fifth would repeat the first's key
  crate(0xA0000004, kBigCrate, {50, 0, 0});  // a key with bit 29 set repeats from the second
  // A key already taken is replaced by 0x70000000 plus the raised counter, so the first
  // replacement is 42, or 0x7000002A. The counter runs on from one crate to the next.
  crates.pickup_key_counter = 41;
  const Vec3 blasts[] = {{0, 0, 0}, {50, 0, 0}};
  run({}, blasts);
  ASSERT_EQ(pickups.pickups.size(), 10u);
  std::vector<std::uint32_t> sources;
  for (const auto& p : pickups.pickups) sources.push_back(p.source);
  // For 0xA0000004 the top bits are joined by OR: the first two pickups both give 0xA0000004 and
  // the next two both give 0xE0000004, so the second and fourth take counter keys, as does the
  // fifth.
  EXPECT_EQ(sources, (std::vector<std::uint32_t>{0x80000009, 0xA0000009, 0xC0000009, 0xE0000009,
                                                 0x7000002A, 0xA0000004, 0x7000002B, 0xE0000004,
                                                 0x7000002C, 0x7000002D}));
}

TEST_F(CrateBreaking, CratesWithoutKindOrInstanceOrBoxArePassedOver) {
  crate(1, kRifleCrate, {0, 0, 0});
  crates.registry[1].kind = 0xFF;
  crates.health[2] = 0;  // no instance, no box: untouched
  const Vec3 blast[] = {{0, 0, 0}};
  run({}, blast);
  EXPECT_EQ(broken.size(), 0u);
  // The blast still uses up the crate with kind 0xFF: its health entry goes, though it is not
  // reported as broken and leaves no pickup.
  EXPECT_FALSE(crates.health.contains(1));
  EXPECT_TRUE(crates.health.contains(2));
  EXPECT_TRUE(pickups.pickups.empty());
}

}  // namespace
}  // namespace kq::alpha::destruct
