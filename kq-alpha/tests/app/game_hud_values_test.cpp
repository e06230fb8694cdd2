// The HUD's game values gathered from a small game: health, the person under the reticle, the
// hits' directions (taken once), the scope and binoculars, the weapon's and the vehicle gun's
// counts. Where each value lands in the request: health -> values.health, position ->
// values.minimap, target -> values.reticle_target (mark, health, maximum), hits ->
// values.damage (amount, direction), scope -> binoculars (state = sniper flag, zoom, heading,
// pitch), the vehicle gun's shots left -> values.ammo.e.
#include "kq-alpha/app/game_hud_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {
namespace {

// Checks how a small game is turned into the HUD's request. The first tests call the pure
// conversions for the reticle target, the hit direction and the signed heading. The GameValues
// tests set fields on the fixture's game, call gather_hud_values and read the request it returns.
// A gather reads the game as it stands, so a test can change a field and gather again, but it also
// empties the game's hit markers, so the order of calls matters there.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The game is built from a scene that was given gpu, and members are constructed in declaration
// order, so gpu has to stay above game.
struct GameValues : ::testing::Test {
  render::RecordingGpu gpu;
  alpha::game::Game game = alpha::game::game_from_scene(alpha::game::testing::scene_without_world(gpu));

  // emplace builds a new hero, dropping one set earlier, so a second call in the same test would
  // lose her pose and seat.
  player::HeroCharacter& place_hero() {
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    return *game.scene.hero;
  }
  // Replaces the whole vehicle list, so index 0 is this vehicle. Call place_hero first, because
  // the hero is dereferenced. The scene holds its own copy; later changes to the caller's vehicle
  // don't reach it.
  void seat_in(traffic::VehicleInPlay vehicle) {
    game.scene.vehicles = {std::move(vehicle)};
    game.scene.hero->seat = player::SeatRef{0, 0};
  }
};

TEST(ReticleTarget, HealthRoundedAndClampedWithTheMark) {
  struct Case {
    float health, most;
    std::uint8_t hostile, fighting;
    std::array<std::int32_t, 3> want;
  };
  // The mark turns -1 with both hostile and fighting set; hostile alone leaves it 0. The maximum
  // is kept at 1 or more and health between 0 and it: 120.6 of 100 gives 100, 0.4 of 0.2 gives 0
  // of 1, and 50.5 rounds up to 51. NaN gives 0 of 1, and 3e9 stops at the largest 32-bit integer.
  const Case cases[] = {
      {120.6f, 100, 0, 0, {0, 100, 100}},
      {0.4f, 0.2f, 0, 0, {0, 0, 1}},
      {-5, 80, 1, 0, {0, 0, 80}},
      {50.5f, 80, 1, 1, {-1, 51, 80}},
      {kNaN, kNaN, 0, 0, {0, 0, 1}},
      {3e9f, 3e9f, 0, 0, {0, 2147483647, 2147483647}},
  };
  for (const Case& c : cases) {
    npc::PersonState p;
    p.health = c.health, p.max_health = c.most, p.hostile = c.hostile, p.fighting = c.fighting;
    EXPECT_EQ(reticle_target_of(p), c.want) << c.health << " of " << c.most;
  }
}

// She stands at x 1, z 1; height plays no part. The angles agree with atan2(-dx, dz) wrapped into
// 0 to 360: a source at x 4 has dx 3 and dz 0, so -90 becomes 270. A source almost on top of her,
// or none, gives 0.
TEST(HitDirection, DegreesFromHerTowardsTheSource) {
  struct Case {
    std::optional<engine::Vec3> source;
    float want;
  };
  const Case cases[] = {
      {engine::Vec3{1, 0, 6}, 0},    // +z
      {engine::Vec3{4, 0, 1}, 270},  // +x
      {engine::Vec3{-2, 0, 1}, 90},  // -x
      {engine::Vec3{1, 0, -3}, 180},
      {engine::Vec3{1.0002f, 9, 1.0002f}, 0},  // at her feet
      {std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const float d = hit_direction(1, 1, c.source);
    EXPECT_NEAR(d, c.want, 1e-3) << (c.source ? c.source->x : -1);
    // A negative zero would pass the check above, so the sign bit is tested as well.
    EXPECT_FALSE(std::signbit(d));
  }
}

// The range includes -180 and leaves out 180, so 180 comes out as -180. More than one turn can
// come off: 725 less 720 is 5.
TEST(SignedHeading, IntoMinus180To180) {
  for (const auto& [in, want] : {std::pair{190.0f, -170.0f}, {180.0f, -180.0f}, {-180.0f, -180.0f}, {-190.0f, 170.0f},
                                 {725.0f, 5.0f}, {0.0f, 0.0f}}) {
    EXPECT_FLOAT_EQ(signed_heading(in), want) << in;
  }
}

TEST_F(GameValues, WithoutAHeroOnlyTheNoneValues) {
  const HudRequest r = gather_hud_values(game);
  EXPECT_FALSE(r.values.minimap);
  EXPECT_FALSE(r.values.reticle_target);
  EXPECT_EQ(r.binoculars.state, 2);
  EXPECT_EQ(r.binoculars.zoom, 2);
  EXPECT_FALSE(r.in_vehicle);
  EXPECT_EQ(r.hero, static_cast<std::uint8_t>(game.scene.hero_choice));
  EXPECT_EQ(r.settings, default_video_settings());
  EXPECT_EQ(r.frame_time, 0);
  EXPECT_EQ(r.screen_width, 0u);
}

TEST_F(GameValues, HealthOnFootAndInAVehicle) {
  place_hero();
  // A maximum of 0 counts as 1, so 30 gives 100 * 30 / 1 = 3000. These figures stay set below,
  // where the vehicle's health must be reported instead.
  game.scene.combat.health = 30, game.scene.combat.health_max = 0;
  EXPECT_EQ(gather_hud_values(game).values.health, 3000.0f);  // not clamped on foot

  struct Case {
    std::optional<float> hit_points;
    float damage;
    bool wrecked;
    float want;
  };
  // The result is the percentage of hit points left, held at 0 or above, and a wreck reads 0 even
  // undamaged. With none given, 250 damage leaves 50, which fits a default of 500. Hit points
  // under 1 are raised to 1 before the damage comes off: 0.5 with 0.25 damage is (1 - 0.25) / 1,
  // so 75 and not 50.
  for (const Case& c : {Case{std::nullopt, 250, false, 50}, Case{200, 50, false, 75}, Case{200, 900, false, 0},
                        Case{200, 0, true, 0}, Case{0.5f, 0.25f, false, 75}}) {
    traffic::VehicleInPlay car;
    car.health = c.hit_points, car.damage = c.damage, car.wrecked = c.wrecked;
    seat_in(car);
    const HudRequest r = gather_hud_values(game);
    EXPECT_EQ(r.values.health, c.want) << c.damage;
    EXPECT_TRUE(r.in_vehicle);
  }
}

// The vehicle she sits in is named to the HUD's kind table by the world's objects that link to
// it: those on its model, sorted, then those under its own name. On foot, or without a world,
// the list is empty.
TEST_F(GameValues, TheVehicleSheSitsInIsNamedByTheObjectsThatLinkToIt) {
  place_hero();
  traffic::VehicleInPlay jeep;
  jeep.name = "Jeep";
  jeep.kind = "car";
  auto rig = std::make_shared<engine::DrivableRig>();
  rig->model_key = 0x77;
  jeep.rig = rig;
  seat_in(jeep);
  EXPECT_TRUE(gather_hud_values(game).values.vehicle_kinds.empty());  // no world yet

  auto world = std::make_shared<engine::World>();
  auto& tables = world->tables;
  tables.entry_by_name["pmc_veh_jeep"] = engine::NameEntry{.model_present = 1, .model_key = 0x77};
  tables.entry_by_name["civ_veh_jeep"] = engine::NameEntry{.model_present = 1, .model_key = 0x77};
  tables.entry_by_name["civ_veh_truck"] = engine::NameEntry{.model_present = 1, .model_key = 0x78};
  tables.name_by_id[9] = "Jeep";
  engine::StreamWorld stream;
  stream.world = world;
  game.scene.stream_world = std::move(stream);
  struct Case {
    std::string name;
    std::uint32_t model;
    std::vector<std::string> want;
  };
  for (const Case& c : {Case{"Jeep", 0x77, {"civ_veh_jeep", "pmc_veh_jeep", "Jeep"}},
                        Case{"Jeep", 0x99, {"Jeep"}}, Case{"Boat", 0x78, {"civ_veh_truck"}},
                        Case{"Boat", 0x99, {}}}) {
    // The name must be changed on the scene's copy, while the rig is held through a shared
    // pointer, so writing its model key reaches the seated vehicle too.
    game.scene.vehicles[0].name = c.name;
    rig->model_key = c.model;
    EXPECT_EQ(gather_hud_values(game).values.vehicle_kinds, c.want) << c.name << "/" << c.model;
  }
  game.scene.hero->seat.reset();
  EXPECT_TRUE(gather_hud_values(game).values.vehicle_kinds.empty());
}

TEST_F(GameValues, HitsAreTakenOnce) {
  auto& hero = place_hero();
  hero.body.position = {10, 0, 10};
  game.scene.combat.hit_markers = {{12.5f, engine::Vec3{10, 0, 20}}, {3, engine::Vec3{20, 5, 10}}, {7, std::nullopt}};
  const HudRequest first = gather_hud_values(game);
  ASSERT_EQ(first.values.damage.size(), 3u);
  EXPECT_EQ(first.values.damage[0], (std::pair{12.5f, 0.0f}));
  EXPECT_NEAR(first.values.damage[1].second, 270, 1e-3);
  EXPECT_EQ(first.values.damage[2], (std::pair{7.0f, 0.0f}));
  EXPECT_TRUE(game.scene.combat.hit_markers.empty());
  EXPECT_TRUE(gather_hud_values(game).values.damage.empty());
}

TEST_F(GameValues, ScopeAndBinoculars) {
  auto& hero = place_hero();
  hero.yaw = 190.0f * kq::kRadiansPerDegree;
  hero.pitch = -0.5f;
  struct Case {
    std::optional<float> aim_zoom;
    bool binoculars;
    bool seated;
    std::uint8_t state, zoom;
  };
  // Binoculars win over a scope and take their zoom from binocular_level. A scope's zoom is
  // rounded and held to 1 to 255: 3.5 becomes 4, 0.2 becomes 1 and 900 becomes 255. In a seat
  // neither counts, which gives state 2 and zoom 2.
  const Case cases[] = {
      {std::nullopt, false, false, 2, 2}, {3.5f, false, false, 1, 4}, {0.2f, false, false, 1, 1},
      {900.0f, false, false, 1, 255},     {3.5f, true, false, 0, 6},  {std::nullopt, true, false, 0, 6},
      {3.5f, true, true, 2, 2},
  };
  for (const Case& c : cases) {
    hero.aim_zoom = c.aim_zoom;
    hero.binoculars = c.binoculars;
    hero.binocular_level = 6;
    game.scene.vehicles = {traffic::VehicleInPlay{}};
    hero.seat = c.seated ? std::optional(player::SeatRef{0, 0}) : std::nullopt;
    const HudRequest r = gather_hud_values(game);
    EXPECT_EQ(r.binoculars.state, c.state) << c.aim_zoom.value_or(-1) << c.binoculars << c.seated;
    EXPECT_EQ(r.binoculars.zoom, c.zoom) << c.aim_zoom.value_or(-1) << c.binoculars << c.seated;
    // With either raised, the yaw of 190 degrees is reported as -170 in both headings; otherwise
    // the camera heading stays 190.
    if (c.state != 2) {
      EXPECT_NEAR(r.binoculars.heading, -170, 1e-3);
      EXPECT_NEAR(r.binoculars.pitch, -0.5f * kq::kDegreesPerRadian, 1e-4);
      EXPECT_NEAR(r.values.camera_heading, -170, 1e-3);
    } else {
      EXPECT_NEAR(r.values.camera_heading, 190, 1e-3);
    }
  }
}

TEST_F(GameValues, ThePersonUnderTheReticle) {
  auto& hero = place_hero();
  hero.pitch = -0.149f;  // the aim ray runs level, 2.19 m up, along +z
  engine::StreamWorld stream;
  game.scene.stream_world = std::move(stream);
  npc::PersonState p;
  p.position = {0, 0.5f, 10};
  p.landed = 1;
  p.health = 40, p.max_health = 80;
  game.scene.people.people = {p};

  EXPECT_FALSE(gather_hud_values(game).values.reticle_target);  // no figure yet
  hero.figure.emplace();
  EXPECT_EQ(gather_hud_values(game).values.reticle_target, (std::array<std::int32_t, 3>{0, 40, 80}));
  game.scene.people.people[0].alive = 0;
  EXPECT_FALSE(gather_hud_values(game).values.reticle_target);
  // Bringing the person back to life leaves the 3 m sideways step as the one reason for no target.
  game.scene.people.people[0].alive = 1;
  game.scene.people.people[0].position.x = 3;  // off the ray
  EXPECT_FALSE(gather_hud_values(game).values.reticle_target);
}

TEST_F(GameValues, TheVehicleGunsShotsLeft) {
  place_hero();
  struct Case {
    const char* kind;
    std::optional<float> drive_state;
    bool own_gun;
    std::uint32_t fired;
    std::int64_t want_left;  // -1: not shown
  };
  // Shots left are capacity less rounds fired, held at 0: 10 - 3 = 7, and 30 fired gives 0. A
  // car's gun is hidden once drive_state reaches 120, while the tank's still shows at 500. The
  // launcher is filled in for the last case too, so own_gun alone hides it there.
  const Case cases[] = {
      {"car", std::nullopt, true, 3, 7},
      {"car", 119.0f, true, 30, 0},
      {"car", 120.0f, true, 3, -1},
      {"tank", 500.0f, true, 3, 7},
      {"tank", std::nullopt, false, 3, -1},
  };
  for (const Case& c : cases) {
    traffic::VehicleInPlay v;
    v.name = "pmc_veh_jeep";
    v.kind = c.kind;
    v.drive_state = c.drive_state;
    v.own_gun = c.own_gun;
    v.own_launcher = traffic::OwnLauncher{};
    v.own_launcher->clip_capacity = 10;
    v.rounds_fired = c.fired;
    seat_in(v);
    const HudRequest r = gather_hud_values(game);
    EXPECT_EQ(r.values.vehicle_name, (VehicleName{"pmc_veh_jeep", {}}));
    // A count of 0 can mean an empty gun or a hidden one; the clip size checked next tells them
    // apart, 10 against 0.
    EXPECT_EQ(r.values.ammo.e, c.want_left < 0 ? 0 : c.want_left) << c.kind << c.fired;
    EXPECT_EQ(r.values.ammo.seat.clip_size, c.want_left < 0 ? 0 : 10) << c.kind << c.fired;
  }
}

TEST_F(GameValues, TheWeaponInHerHands) {
  place_hero();
  combat::HeroCombat& c = game.scene.combat;
  auto world = std::make_shared<engine::World>();
  engine::WeaponTemplate t;
  t.ui = engine::WeaponUi{0x1234, 0x5678, true};
  world->tables.weapon_templates[77] = t;
  engine::StreamWorld stream;
  stream.world = world;
  game.scene.stream_world = std::move(stream);
  c.held.template_id = 77;
  c.held.name = "Carbine";
  c.held.clip_size = 30;
  c.rifle_rounds = {12, 90};
  c.slot = 1, c.c4 = 4;

  HudRequest r = gather_hud_values(game);
  EXPECT_EQ(r.values.gun_box.display_name, "Carbine");
  EXPECT_EQ(r.values.gun_box.icon, 0x1234u);
  EXPECT_EQ(r.values.gun_box.reticle, 0x5678u);
  EXPECT_EQ(r.values.gun_box.weapon_class, 0);
  EXPECT_EQ(r.values.ammo.hand.current, 12);
  EXPECT_EQ(r.values.ammo.hand.stored, 90);
  EXPECT_EQ(r.values.ammo.hand.clip_size, 30);
  EXPECT_EQ(r.values.ammo.explosives, 4);

  // The held Carbine stays set, yet its name must no longer show once the second weapon is in use.
  // A Lobbed weapon goes with class 2 and kind 2, and its counts come from launcher_rounds.
  c.weapon = 1;
  c.second.fire_kind = combat::FireKind::Lobbed;  // no template: the box keeps its own pictures
  c.launcher_rounds = combat::Rounds{1, 5};
  r = gather_hud_values(game);
  EXPECT_FALSE(r.values.gun_box.display_name);
  EXPECT_EQ(r.values.gun_box.weapon_class, 2);
  EXPECT_EQ(r.values.ammo.hand.kind, 2u);
  EXPECT_EQ(r.values.ammo.hand.launcher, (std::pair<std::int64_t, std::int64_t>{1, 5}));
}

}  // namespace
}  // namespace kq::alpha::gamehud
