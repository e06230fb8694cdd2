// The hero's start weapon from her object in the layers: its template when it has one, else its
// weapon record; none without a world, an object of her name or a weapon on it.
#include "kq-alpha/scene/hero_start.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

TEST(HeroStartWeapon, FromHerObjectsTemplateElseItsRecord) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  EXPECT_FALSE(hero_start_weapon(scene));  // no world
  auto world = std::make_shared<engine::World>();
  engine::Walker lyn, dario;
  lyn.name = "Lyn";
  lyn.weapon_template = engine::WeaponTemplate{};
  lyn.weapon_template->name = "Carbine";
  dario.name = "Dario";
  dario.weapon_record = engine::WeaponRecord{{}, "Pistol"};
  world->walkers = {lyn, dario};
  engine::StreamWorld stream;
  stream.world = world;
  scene.stream_world = std::move(stream);

  scene.hero_choice = Hero::Rosalyn;
  EXPECT_EQ(hero_start_weapon(scene), combat::make_hero_weapon(*lyn.weapon_template));
  scene.hero_choice = Hero::Dario;
  EXPECT_EQ(hero_start_weapon(scene), combat::make_person_rifle("Pistol", dario.weapon_record->weapon));
  scene.hero_choice = Hero::Torben;  // no object of her name
  EXPECT_FALSE(hero_start_weapon(scene));
}

}  // namespace
}  // namespace kq::alpha::scene
