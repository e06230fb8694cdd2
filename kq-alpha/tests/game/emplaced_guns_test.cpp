// The emplaced guns she can man: the reach on the ground plane, the weapon from the template's
// list, the turning and tilting ranges from its turret row or the defaults, the prompt that
// offers it, and a use press that puts her behind it.
#include "kq-alpha/game/emplaced_guns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "kq-alpha/game/interaction_prompts_hud.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kGun = 0x7001, kGunTemplate = 0x7100, kWeapon = 0x7200;
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2;

// A gun template with its weapon list (the first entry has no weapon template), and the gun
// placed at (x, y, z) facing +x.
struct GunTables {
  engine::WorldTables tables;
  destruct::PlacedCrates placed;
  props::PropsState props;

  GunTables() {
    engine::WeaponTemplate weapon;
    weapon.entity = kWeapon;
    weapon.name = "Nest MG";
    weapon.clip_size = 200;
    weapon.rate_of_fire = 450;
    tables.weapon_templates[kWeapon] = weapon;
    engine::VehiclePartRecord links;
    links.part_links = {{1, 0x7999, 0}, {2, kWeapon, 0}};
    tables.weapon_couplings[kGunTemplate] = links;
    tables.name_by_id[kGun] = "Gun Nest";
    placed.registry[kGun] = {kGunTemplate, static_cast<std::uint8_t>(UsableKind::Emplaced)};
  }
  void place(float x, float y, float z) {
    props::PropPlacement at;
    // A quarter turn about the vertical axis: its forward axis is +x.
    at.rotation = {0, std::sin(kHalfTurn / 2), 0, std::cos(kHalfTurn / 2)};
    at.template_key = kGunTemplate;
    at.position = {x, y, z};
    props.placed[kGun] = at;
  }
  void turret(std::optional<engine::YawLimits> yaw, float min_pitch, float max_pitch) {
    engine::TurretTemplate t;
    t.yaw_limits = yaw;
    t.min_pitch = min_pitch;
    t.max_pitch = max_pitch;
    tables.vehicle_templates[kGunTemplate].turret = t;
  }
};

TEST(EmplacedGuns, OfferedWithinTwoMetresOnTheGroundWhateverTheHeight) {
  struct Case {
    const char* what;
    float x, y;
    bool offered;
  };
  const Case cases[] = {
      {"2.0 m away", 12.0f, 0.0f, true},
      {"2.01 m away", 12.01f, 0.0f, false},
      {"2.0 m away, far above her", 12.0f, 30.0f, true},
      {"right beside her", 10.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GunTables t;
    t.place(c.x, c.y, 5);
    const auto gun = emplaced_gun_in_reach(t.placed, t.props, t.tables, engine::Vec3(10, 0, 5));
    ASSERT_EQ(gun.has_value(), c.offered);
    if (!gun) continue;
    EXPECT_EQ(gun->prop, kGun);
    EXPECT_EQ(gun->weapon.name, "Nest MG");  // the first of the list with a weapon template
    EXPECT_EQ(gun->rounds, 200u);
    EXPECT_FLOAT_EQ(gun->mount.y, c.y + 1.1f);
    EXPECT_NEAR(gun->heading, kHalfTurn, 1e-5f);
  }

  // Not registered as a gun, gone from the props, or without a weapon: nothing is offered.
  GunTables unknown;
  unknown.place(10, 0, 5);
  unknown.placed.registry.clear();
  EXPECT_FALSE(emplaced_gun_in_reach(unknown.placed, unknown.props, unknown.tables, {10, 0, 5}));
  GunTables gone;
  EXPECT_FALSE(emplaced_gun_in_reach(gone.placed, gone.props, gone.tables, {10, 0, 5}));
  GunTables unarmed;
  unarmed.place(10, 0, 5);
  unarmed.tables.weapon_templates.clear();
  EXPECT_FALSE(emplaced_gun_in_reach(unarmed.placed, unarmed.props, unarmed.tables, {10, 0, 5}));
}

TEST(EmplacedGuns, TurnAndTiltByTheirTurretRowElseByTheDefaults) {
  using Range = std::pair<float, float>;
  struct Case {
    const char* what;
    bool row;
    std::optional<engine::YawLimits> yaw;
    Range turning, tilting;
  };
  const Case cases[] = {
      {"no turret row", false, std::nullopt, {-kHalfTurn, kHalfTurn}, {-0.35f, 0.5f}},
      {"a row with yaw limits",
       true,
       engine::YawLimits{-1.0f, 0.75f},
       {-1.0f, 0.75f},
       {-0.2f, 0.9f}},
      {"a row without yaw limits", true, std::nullopt, {-kHalfTurn, kHalfTurn}, {-0.2f, 0.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GunTables t;
    if (c.row) t.turret(c.yaw, -0.2f, 0.9f);
    const auto [turning, tilting] = emplaced_gun_ranges(t.tables, kGunTemplate);
    EXPECT_EQ(turning, c.turning);
    EXPECT_EQ(tilting, c.tilting);
  }
}

TEST(EmplacedGuns, ThePromptAndTheLineNameTheGun) {
  GunTables t;
  t.place(10, 0, 5);
  t.turret(engine::YawLimits{-1.0f, 1.0f}, -0.5f, 0.5f);
  const auto gun = emplaced_gun_in_reach(t.placed, t.props, t.tables, {10, 0, 5});
  ASSERT_TRUE(gun);
  EXPECT_EQ(use_prompt_text(*gun, t.tables, nullptr), "Use Gun Nest");
  EXPECT_EQ(mans_gun_line(*gun, t.tables),
            "placed: she mans Gun Nest (0x7001) at [10.0, 1.1, 5.0]: Nest MG (200 rounds, 450 a "
            "minute), turning -57..57 and tilting -29..29 degrees");
  t.tables.name_by_id.clear();
  EXPECT_EQ(use_prompt_text(*gun, t.tables, nullptr), "Use 0x7001");
  EXPECT_TRUE(mans_gun_line(*gun, t.tables).starts_with("placed: she mans ? (0x7001)"));

  const combat::MannedGun manned = manned_gun_of(*gun);
  EXPECT_EQ(manned.gun_ammo, 200u);
  EXPECT_EQ(manned.yaw_min, -1.0f);
  EXPECT_EQ(manned.pitch_max, 0.5f);
  EXPECT_NEAR(manned.base_yaw, kHalfTurn, 1e-5f);
}

// On the island: the HUD offers the gun beside her and a use press puts her behind it.
TEST(EmplacedGuns, AUsePressPutsHerBehindTheGunTheHudOffers) {
  testing::IslandGame island;
  Game& game = island.game;
  // The first world stays alive: what the island set up may still point into it.
  const std::shared_ptr<const engine::World> first = game.scene.stream_world->world;
  auto world = std::make_shared<engine::World>(*first);
  GunTables t;
  world->tables.weapon_templates[kWeapon] = t.tables.weapon_templates[kWeapon];
  world->tables.weapon_couplings[kGunTemplate] = t.tables.weapon_couplings[kGunTemplate];
  world->tables.name_by_id[kGun] = "Gun Nest";
  game.scene.stream_world->world = world;
  game.placed.registry = t.placed.registry;
  t.place(201, 7, 200);
  game.scene.props.placed[kGun] = t.props.placed[kGun];
  game.scene.hero->placed = true;
  game.scene.hero->body.grounded = true;
  game.scene.hero->body.position = engine::Vec3(200, 7, 200);
  game.camera_follows_hero = true;

  HudFrame frame;
  offer_interaction_prompts(frame, game, nullptr);
  EXPECT_EQ(frame.prompt, "Use Gun Nest");

  player::HeroControls controls;
  controls.use = true;
  kq::ScopedLogCapture log;
  use_action(game, controls);
  ASSERT_TRUE(game.scene.combat.manned);
  EXPECT_EQ(game.manned_gun_prop, kGun);
  EXPECT_EQ(game.scene.combat.manned->gun_ammo, 200u);
  EXPECT_NEAR(game.scene.hero->facing, kHalfTurn, 1e-5f);
  // 0.8 m behind the mount along its heading, at her own height.
  EXPECT_NEAR(game.scene.hero->body.position.x, 200.2f, 1e-4f);
  EXPECT_FLOAT_EQ(game.scene.hero->body.position.y, 7);
  EXPECT_NEAR(game.scene.hero->body.position.z, 200, 1e-4f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(
      log.lines()[0].starts_with("placed: she mans Gun Nest (0x7001) at [201.0, 8.1, 200.0]"))
      << log.lines()[0];

  // While she mans it nothing more is offered; the next press leaves it.
  frame = HudFrame{};
  offer_interaction_prompts(frame, game, nullptr);
  EXPECT_EQ(frame.prompt, std::nullopt);
  use_action(game, controls);
  EXPECT_FALSE(game.scene.combat.manned);
}

}  // namespace
}  // namespace kq::alpha::game
