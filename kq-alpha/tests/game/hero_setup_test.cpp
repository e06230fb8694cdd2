// The hero's combat record at spawn and on a change of hero, her explosives from the items
// her objects carry, and weapons given by name.
#include "kq-alpha/game/hero_setup.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/world.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::game {
namespace {

// Two ids share the name Lyn, so whatever is gathered by her name has to take in more than one
// object.
constexpr std::uint32_t kLyn = 10, kLynAgain = 11, kDario = 12;
constexpr std::uint32_t kGrenade = 40, kC4 = 41, kMine = 42, kRifle = 50;

// The reserve given here is the number she ends up carrying of that explosive, so 3 for the C4
// means three charges.
engine::ThrownTemplate thrown(std::uint32_t id, std::string name, std::uint8_t reserve) {
  engine::ThrownTemplate t;
  t.entity = id;
  t.name = std::move(name);
  t.max_ammo_reserve = reserve;
  return t;
}

combat::ExplosiveSlot explosive(std::uint32_t id, std::string name) {
  combat::ExplosiveSlot s;
  s.template_id = id;
  s.name = std::move(name);
  return s;
}

// The tests share a world that the scene does not hold at first. Because the log capture is
// declared after the scene, it starts once the scene is built, and the lines the tests compare
// come from the calls under test.
struct HeroSetup : ::testing::Test {
  render::RecordingGpu gpu;
  scene::SceneState scene = scene::testing::fresh_scene(gpu);
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  kq::ScopedLogCapture log;

  engine::WorldTables& tables() { return world->tables; }
  // Puts the world into the scene by shared pointer, so tables() and the scene reach the same
  // tables. Until this is called the scene has no world, however full the tables are.
  void with_world() {
    engine::StreamWorld stream;
    stream.world = world;
    scene.stream_world = std::move(stream);
  }
  void SetUp() override {
    auto& t = tables();
    t.name_by_id = {{kLyn, "Lyn"}, {kLynAgain, "Lyn"}, {kDario, "Dario"}, {kGrenade, "Grenade"},
                    {kC4, "C4"}, {kMine, "Proximity Mine"}};
    t.thrown_templates[kGrenade] = thrown(kGrenade, "Grenade", 5);
    t.thrown_templates[kC4] = thrown(kC4, "C4", 3);
    t.thrown_templates[kMine] = thrown(kMine, "Proximity Mine", 4);
  }
};

TEST_F(HeroSetup, WithoutAWorldSheStartsWithTheStartValues) {
  set_up_hero_combat_record(scene);
  const combat::HeroCombat& c = scene.combat;
  EXPECT_EQ(c.health, 100.0f);
  EXPECT_EQ(c.health_max, 100.0f);
  EXPECT_EQ(c.damage_scales, (combat::HeroDamage{0.2f, 0.5f, 0.4f}));
  EXPECT_EQ((std::array{c.grenades, c.c4, c.mines}), (std::array<std::uint32_t, 3>{9, 0, 0}));
  // The whole list is compared, so the order counts too: the explosives and launcher come first,
  // then the rifle with the damage scales.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "hero: carries 9 grenades, 0 C4, 0 mines; launcher RPG (Some((1, 3)))",
                "hero: Rosalyn rifle Carbine (m4), 562 a minute, clip 30, spare 270, round 6; blasts on her "
                "HeroDamage { explosion: 0.2, explosion_large: 0.5, bullet_large: 0.4 }"}));
}

TEST_F(HeroSetup, HealthComesFromHerNamedValueOnlyAboveZero) {
  struct Case {
    float value;
    float health;
  };
  // The scene is kept between rounds. The first leaves 150 in the record, so the 100 expected for
  // 0 and for -3 shows that the setup starts again from the start values instead of keeping what
  // was there.
  for (const Case& k : {Case{150, 150}, Case{0, 100}, Case{-3, 100}}) {
    tables().health_values[kLyn] = k.value;
    with_world();
    set_up_hero_combat_record(scene);
    EXPECT_EQ(scene.combat.health, k.health) << k.value;
    EXPECT_EQ(scene.combat.health_max, k.health) << k.value;
  }
}

TEST_F(HeroSetup, DamageScalesFromTheHeroRowEachMissingOneAtItsStartValue) {
  // One row for the hero and two columns, with one value for each. There is no column for the
  // large explosion, so that scale stays at 0.5 while 0.7 and 0.9 replace the 0.2 and 0.4 on
  // either side of it.
  tables().modifiers = engine::ModifierTable{{assets::hash_name("Hero")},
                                             {assets::hash_name("Explosion"), assets::hash_name("BulletLarge")},
                                             {0.7f, 0.9f}};
  with_world();
  set_up_hero_combat_record(scene);
  EXPECT_EQ(scene.combat.damage_scales, (combat::HeroDamage{0.7f, 0.5f, 0.9f}));
}

TEST_F(HeroSetup, ExplosivesFromTheItemsOfEveryObjectNamedAfterHer) {
  tables().equipment_links[kLyn] = {kC4, 999};  // an unnamed link gives nothing
  tables().equipment_links[kLynAgain] = {kGrenade};
  tables().equipment_links[kDario] = {kMine};
  // The items come in the order of the ids passed in, C4 through kLyn and then grenades through
  // kLynAgain. The id 77 has no links and adds nothing, and the mine linked to Dario stays out.
  EXPECT_EQ(hero_loadout_items(tables(), std::vector<std::uint32_t>{kLyn, kLynAgain, 77}),
            (std::vector<LoadoutItem>{{"C4", 3}, {"Grenade", 5}}));
  with_world();
  // No ids are passed here: the setup finds both objects by her name. The 5 grenades hang on the
  // second one, so stopping at the first match would leave her with the default 9.
  set_up_hero_combat_record(scene);
  EXPECT_EQ((std::array{scene.combat.grenades, scene.combat.c4, scene.combat.mines}),
            (std::array<std::uint32_t, 3>{5, 3, 0}));
}

TEST(CarriedExplosives, ByLowerCasedNameTheLaterPairWinning) {
  struct Case {
    std::vector<LoadoutItem> items;
    std::array<std::uint32_t, 3> counts;
  };
  const Case cases[] = {
      {{}, {9, 0, 0}},
      {{{"Grenade", 4}, {"grenade", 2}}, {2, 0, 0}},
      {{{"C4 ", 3}}, {9, 0, 0}},  // the trailing blank makes it another name
      {{{"c4", 3}, {"PROXIMITY MINE", 6}, {"Rope", 1}}, {9, 3, 6}},
  };
  for (const Case& k : cases) {
    combat::HeroCombat c = combat::new_combat_state();
    // Starting from 1 everywhere shows that the call overwrites the three counts, even for a kind
    // that is not in the list: without a grenade item the count goes to 9, and without C4 or mines
    // to 0.
    c.grenades = 1, c.c4 = 1, c.mines = 1;
    set_carried_explosives(c, k.items);
    EXPECT_EQ((std::array{c.grenades, c.c4, c.mines}), k.counts) << k.items.size();
  }
}

TEST_F(HeroSetup, EquipByNameGivesAWeaponOrSelectsAnExplosive) {
  // The mine's template is already in the tables, but the scene has no world to look it up in, so
  // the call fails without crashing.
  EXPECT_FALSE(equip_weapon_by_name(scene, "Proximity Mine"));  // no world
  engine::WeaponTemplate rifle;
  rifle.entity = kRifle;
  rifle.name = "Assault Rifle";
  rifle.rate_of_fire = 600;
  rifle.clip_size = 25;
  rifle.max_ammo_reserve = 100;
  tables().weapon_templates[kRifle] = rifle;
  with_world();
  // An explosive can be selected when its kind's slot is filled. The thrown template in the tables
  // is not enough, which is why C4 is refused further down although the tables list it.
  scene.combat.explosives[2] = explosive(kMine, "Proximity Mine");

  EXPECT_TRUE(equip_weapon_by_name(scene, "PROXIMITY MINE"));
  EXPECT_EQ(scene.combat.slot, 2u);
  // Selecting the mines also fills the count, to the reserve of 4 in their thrown template.
  EXPECT_EQ(scene.combat.mines, 4u);
  // Selecting an explosive logs nothing, so the single line counted at the end belongs to the
  // rifle.
  EXPECT_TRUE(log.lines().empty());

  EXPECT_FALSE(equip_weapon_by_name(scene, "C4"));  // she has no C4 template
  EXPECT_FALSE(equip_weapon_by_name(scene, "Bazooka"));

  EXPECT_TRUE(equip_weapon_by_name(scene, "assault rifle"));
  EXPECT_EQ(scene.combat.held.template_id, kRifle);
  ASSERT_EQ(log.lines().size(), 1u);
  // The template's reserve counts clips, not rounds: 100 clips of 25 make 2500 spare. Searching
  // with rfind from position 0 tests for a prefix, so the round number that ends the line is left
  // open.
  EXPECT_EQ(log.lines()[0].rfind("gun: assault rifle (Rifle), 600 a minute, clip 25, spare 2500, 1 a shot, round ", 0),
            0u)
      << log.lines()[0];
}

// Stands in for the island's services and notes which hero the people templates were built for.
// The other overrides return an error or something empty, as a change of hero in this test has no
// need of them.
struct RecordingTemplates : scene::IslandServices {
  std::vector<Hero> built;
  std::expected<engine::StreamWorld, Error> open_world(const engine::GameInstall&, engine::RenderCache&) override {
    return std::unexpected(Error::msg("unused"));
  }
  std::vector<scene::ExplosiveProp> explosive_barrel_table(const engine::World&) override { return {}; }
  void load_people_templates(scene::SceneState&, Hero hero) override { built.push_back(hero); }
  std::function<void(Sender<scene::SceneLoad>, scene::CatalogueJob)> catalogue_body() override { return {}; }
};

TEST_F(HeroSetup, AChangeOfHeroRebuildsWhatDependsOnHer) {
  tables().health_values[kDario] = 80;
  tables().equipment_links[kDario] = {kMine};
  with_world();
  RecordingTemplates templates;
  // A count that differs from the default, so that the 9 in the log line below can come only from
  // a refill and not from a value left alone.
  scene.combat.grenades = 1;

  // The last argument says whether the scripts have set her loadout. With false, and no such flag
  // in her record, the explosives are worked out anew from Dario's links: no grenade item gives 9,
  // and his mine template gives 4.
  apply_hero_choice(scene, templates, Hero::Dario, false);
  EXPECT_EQ(templates.built, std::vector<Hero>{Hero::Dario});
  EXPECT_EQ(scene.hero_choice, Hero::Dario);
  EXPECT_EQ(scene.combat.health_max, 80.0f);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"hero: Dario carries 9 grenades, 0 C4, 4 mines"});

  // A loadout the scripts gave stays, and the change says what she keeps.
  scene.combat.mines = 1;
  apply_hero_choice(scene, templates, Hero::Rosalyn, true);
  EXPECT_EQ(scene.combat.mines, 1u);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], "hero: Rosalyn keeps the explosives the scripts set: 9 grenades, 0 C4, 1 mines");

  // So does one whose flag her record carries, though the window asks without it.
  scene.combat.loadout_set = true;
  apply_hero_choice(scene, templates, Hero::Dario, false);
  EXPECT_EQ(scene.combat.mines, 1u);
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[2], "hero: Dario keeps the explosives the scripts set: 9 grenades, 0 C4, 1 mines");
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

// The text has to be a number from its first character on: a leading blank is refused just like
// letters, and then there is no census at all instead of one with a default interval.
TEST(LifeCensus, OnOnlyWhenTheSwitchReadsAsANumber) {
  EXPECT_EQ(census_from(std::nullopt), std::nullopt);
  EXPECT_EQ(census_from("abc"), std::nullopt);
  EXPECT_EQ(census_from(" 5"), std::nullopt);
  EXPECT_EQ(census_from("2.5"), Census{.interval = 2.5f});
}

TEST(HeroCombatSetUp, TheGameStartsAroundTheSceneWithHerRecord) {
  render::RecordingGpu gpu;
  kq::ScopedLogCapture log;
  scene::SceneState scene = scene::testing::fresh_scene(gpu);
  // The setup has to run inside the call for this 0 to become 9. The camera handed in must come
  // through unchanged.
  scene.combat.grenades = 0;
  const Game game = set_up_hero_combat(std::move(scene), FreeCamera{{1, 2, 3}, 0.5f, -0.1f});
  EXPECT_EQ(game.scene.combat.grenades, 9u);
  EXPECT_EQ(game.free_camera, (FreeCamera{{1, 2, 3}, 0.5f, -0.1f}));
  EXPECT_FALSE(game.camera_follows_hero);  // no hero placed
  // The same two lines as for a scene without a world. Here the capture opens before the scene is
  // built, so a line logged while building it would count as well.
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace kq::alpha::game
