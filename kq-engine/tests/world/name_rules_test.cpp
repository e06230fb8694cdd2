/*
 * Derives facts from names alone: the bullet impact effect of a surface, the width of a road and
 * whether an object is an AI collision shape. Surfaces are looked up by hash, the other two by
 * scanning the text. Unknown surfaces and unusable widths fall back to a default.
 */
#include "kq-engine/world/name_rules.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;

TEST(NameRules, ImpactEffects) {
  struct Case {
    const char* surface;
    const char* effect;
    bool known;
  };
  const Case cases[] = {
      {"metal", "global_particle_impact_bullet_metal", true},  // any case
      {"Generic", "global_particle_impact_bullet_wood", true},
      {"BRICK_PLASTER", "global_particle_impact_bullet_brick", true},
      {"terrain_grass", "global_particle_impact_bullet_dirt", true},
      {"CERAMIC", "global_particle_impact_bullet_stone", true},
      {"VEGETATION", "global_particle_impact_bullet_leaves", true},
      {"WATER", "global_particle_impact_bullet_water", true},
      {"Glass", "global_particle_impact_generic_nodamage", false},
  };
  for (const auto& c : cases) {
    const auto got = impact_effect_for_surface(hash_name(c.surface));
    // The effect is checked for unknown surfaces too, because they still receive the generic one.
    EXPECT_EQ(got.effect, c.effect) << c.surface;
    EXPECT_EQ(got.known_surface, c.known) << c.surface;
  }
}

TEST(NameRules, RoadWidths) {
  struct Case {
    const char* name;
    float width;
  };
  // Widths 3 and 40 are accepted while 2, 45 and 50 are not; a name that yields no accepted width
  // gives 8.
  const Case cases[] = {
      {"Road12", 12.0f},
      {"road2", 8.0f},
      {"road50", 8.0f},
      {"road40", 40.0f},
      {"road3", 3.0f},
      {"road 7", 8.0f},           // the digits after "road" are empty
      {"12m road", 12.0f},        // the digits before "m road"
      {"road9 15m road", 9.0f},   // the rule after "road" wins
      {"road1 15m road", 15.0f},  // out of range after "road": the other rule
      {"3.5m road", 5.0f},        // only the digits right before "m road"
      {"45M ROAD", 8.0f},
      {"m road", 8.0f},
      {"road99999999999999999999", 8.0f},  // too long to parse
      {"", 8.0f},
      {"Coast", 8.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(road_width_from_name(c.name), c.width) << c.name;
}

TEST(NameRules, AiCollisionNames) {
  // The word may stand anywhere in the name and in any case, but it must be whole and unbroken:
  // one letter short or a space inside fails.
  EXPECT_TRUE(is_ai_collision_name("Wall_AICollision_01"));
  EXPECT_TRUE(is_ai_collision_name("aicollision"));
  EXPECT_FALSE(is_ai_collision_name("aicollisio"));
  EXPECT_FALSE(is_ai_collision_name("ai collision"));
}

}  // namespace
