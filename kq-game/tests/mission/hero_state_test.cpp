/*
 * Checks the two host calls that keep the scripts' record of the hero, guid 1, up to date. One
 * writes a position into her record and into that of the object she rides; the other rewrites her
 * name, labels and health. The steps within each test build on the table left by the steps before,
 * so their order matters.
 */
#include "kq-game/mission/hero_state.hpp"

#include <gtest/gtest.h>

#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::make_host;

TEST(HeroState, HerPositionAndWhatSheRides) {
  auto host = make_host();
  auto& c = *host->context;
  c.objects[20] = new_object_record("jeep", {0, 0, 0});
  c.objects.at(1).rides = 20;
  sync_hero_state(*host, {5, 6, 7});
  EXPECT_EQ(c.objects.at(1).position, (Position{5, 6, 7}));
  EXPECT_EQ(c.objects.at(20).position, (Position{5, 6, 7}));
  c.objects.at(1).rides = 21;  // a parent without a record: only she moves
  sync_hero_state(*host, {1, 1, 1});
  EXPECT_EQ(c.objects.at(1).position, (Position{1, 1, 1}));
  EXPECT_FALSE(c.objects.contains(21));
  c.objects.erase(1);
  sync_hero_state(*host, {9, 9, 9});  // no record: nothing changes
  EXPECT_EQ(c.objects.at(20).position, (Position{5, 6, 7}));
  EXPECT_FALSE(c.objects.contains(1));
}

TEST(HeroState, WhichHeroPlays) {
  auto host = make_host();
  auto& c = *host->context;
  c.mission.labels_by_name["lyn"] = {4, 5};
  host->clock = 1.5;
  // The template name is looked up in lower case: Lyn finds the entry lyn, and its two hashes give
  // the returned 2.
  EXPECT_EQ(set_script_hero(*host, "Rosalyn", "Lyn", 250), 2u);
  const auto& her = c.objects.at(1);
  EXPECT_EQ(her.name, "Rosalyn");
  EXPECT_EQ(her.labels.back(), "rosalyn");
  EXPECT_EQ(her.label_hashes, (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(her.max_health, 250);
  EXPECT_EQ(host->log.back(), "  t=1.5 the player is Rosalyn (template Lyn, 2 labels), 250 health");
  // A template without labels returns 0 and clears the hashes 4 and 5 left by the call before.
  EXPECT_EQ(set_script_hero(*host, "Dario", "nobody", 100), 0u);
  EXPECT_TRUE(c.objects.at(1).label_hashes.empty());
}

}  // namespace
}  // namespace kq::game
