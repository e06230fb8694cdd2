// The shop check over the mission session: what the session side answers from the scripts'
// own support list and shop, and the whole check played over the game's world step and the
// session's steps until every item was tried.
#include "kq-alpha/testruns/mission_shop.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/mission/support_shop_scripts.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using player::ShopListing;
using player::SupportKind;

struct ShopSide : ::testing::Test {
  testing::FlatGame flat;
  mission::MissionSession session = mission::testing::running_session();
  SessionShop shop{session, flat.game};
  kq::ScopedLogCapture log;

  ShopSide() {
    EXPECT_TRUE(::kq::game::run_snippet(mission::testing::host_of(session),
                                        alpha::testing::kSupportShopScripts, "stand-in"));
  }
  std::string lua(const char* expression) {
    lua_State* L = mission::testing::host_of(session).L();
    EXPECT_EQ(luaL_dostring(L, (std::string("return ") + expression).c_str()), 0);
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return out;
  }
};

TEST_F(ShopSide, AnswersFromTheScriptsSupportListAndShop) {
  EXPECT_TRUE(shop.host_running());
  const auto items = shop.support_menu_items();
  ASSERT_EQ(items.size(), 3u);  // in key order, each called in its own way
  const std::tuple<std::string, std::string, SupportKind> want[] = {
      {"crate", "Ammo Crate", SupportKind::Delivery},
      {"flare", "Flare Drop", SupportKind::Thrown},
      {"flyby", "Jet Flyby", SupportKind::Strike}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].key, std::get<0>(want[i]));
    EXPECT_EQ(items[i].name, std::get<1>(want[i]));
    EXPECT_EQ(items[i].kind, std::get<2>(want[i]));
    EXPECT_EQ(items[i].count, 0u);
  }

  EXPECT_EQ(shop.run_snippet(kFreeRecruitsSnippet), std::nullopt);
  EXPECT_EQ(lua("tostring(ZuvSupportManager._tRecruitStates.pilot and ZuvSupportManager._tRecruitStates.mechanic)"),
            "true");
  EXPECT_EQ(shop.run_snippet("os.exit()"), "no snippet \"os.exit()\"");  // a label, never code

  // Each faction's shop, unlocked and left open; only the Pmc's sells the flyover.
  const auto pmc = shop.unlock_all_shop_items("Pmc");
  ASSERT_TRUE(pmc);
  ASSERT_EQ(pmc->size(), 1u);
  EXPECT_EQ((*pmc)[0].name, "Jet Flyby");
  EXPECT_EQ((*pmc)[0].price, 300.0f);
  EXPECT_TRUE((*pmc)[0].on_sale);
  EXPECT_EQ(lua("tostring(__kq_shop.open)"), "true");
  // Bought by the id the open shop lists it under: the price is taken and the stock grows.
  shop.buy_shop_item("Jet Flyby");
  EXPECT_EQ(shop.cash(), 700.0f);
  EXPECT_EQ(lua("ZuvPmc.GetSupportQty('flyby')"), "1");
  shop.close_script_shop();
  EXPECT_EQ(lua("tostring(__kq_shop.open)"), "false");
  const auto chi = shop.unlock_all_shop_items("Chi");
  ASSERT_TRUE(chi);
  EXPECT_TRUE(chi->empty());
  shop.buy_shop_item("Jet Flyby");  // not listed here: the shop refuses it
  EXPECT_EQ(shop.cash(), 700.0f);
  shop.close_script_shop();

  // The counters, the scripts' hold on her controls and her health.
  session.deliveries = 2;
  session.flyby_reports = 1;
  session.ordnance_reports = 3;
  EXPECT_EQ(shop.vehicles_delivered(), 2u);
  EXPECT_EQ(shop.strikes_landed(), 4u);
  EXPECT_TRUE(shop.input_allowed());
  flat.game.scripts_hold_controls = true;
  EXPECT_FALSE(shop.input_allowed());
  EXPECT_TRUE(her_controls_taken(flat.game));
  flat.game.scene.combat.health = 12;
  shop.heal_her();
  EXPECT_EQ(flat.game.scene.combat.health, flat.game.scene.combat.health_max);
}

TEST(ShopSideWithoutScripts, AnswersNothingThere) {
  testing::FlatGame flat;
  mission::MissionSession idle;
  SessionShop shop(idle, flat.game);
  EXPECT_FALSE(shop.host_running());
  EXPECT_TRUE(shop.support_menu_items().empty());
  EXPECT_EQ(shop.unlock_all_shop_items("Pmc"), std::nullopt);
  EXPECT_EQ(shop.run_snippet(kFreeRecruitsSnippet), "the scripts do not run");
  shop.close_script_shop();
  shop.buy_shop_item("Jet Flyby");
  EXPECT_EQ(shop.cash(), 0.0f);
}

TEST(ShopCheckRun, TheStateTheEndAndTheClosingReport) {
  LaunchOptions o;
  EXPECT_FALSE(new_shop_check(o));
  o.shop_check = std::vector<std::string>{};
  ASSERT_TRUE(new_shop_check(o));
  EXPECT_FALSE(new_shop_check(o)->only);  // every item
  o.shop_check = std::vector<std::string>{"flyby", "Ammo Crate"};
  EXPECT_EQ(new_shop_check(o)->only, o.shop_check);

  // Done once every item is tried, at least one, and none is under way.
  player::ShopCheck check;
  check.over = true;
  EXPECT_FALSE(shop_check_done(check));  // nothing to try
  check.items = {{"Jet Flyby", 1, SupportKind::Strike, "flyby"}};
  check.next = 1;
  check.current = player::ShopItemResult{};
  EXPECT_FALSE(shop_check_done(check));
  check.current.reset();
  EXPECT_TRUE(shop_check_done(check));

  kq::ScopedLogCapture log;
  shop_check_closing_report(check, std::pair<float, float>{700, 40.5f});
  shop_check_closing_report(check, std::nullopt);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "shop-check: 0 items: 0 sold in a shop, 0 bought with the price taken, 0 called in, 0 "
                      "with a designator, 0 delivered or struck");
  EXPECT_EQ(lines[3], "shop-check: she ends with cash 700, fuel 40.5");
  EXPECT_EQ(lines[7], "shop-check: she ends with cash 0, fuel 0");
}

// The check over the world step and the session's steps, as the mission run ticks them: the
// crate, sold nowhere, is never in her menu; the flyover is bought and called in from her menu.
TEST_F(ShopSide, TheCheckOverTheGameBuysAndCallsInFromHerMenu) {
  flat.her_at(Vec3(200, 0, 200)).body.grounded = true;
  mission::GameMissionWorld world;
  LaunchOptions o;
  o.shop_check = std::vector<std::string>{"flyby", "Ammo Crate"};
  player::ShopCheck check = *new_shop_check(o);
  for (std::uint32_t tick = 0; tick < 60 * 30 && check.phase != 4; ++tick) {
    player::HeroControls controls = game::neutral_controls();
    ASSERT_FALSE(step_shop_check(check, shop, flat.game, true, controls));
    game::step_world(flat.game, controls, kScenarioStep);
    mission::run_mission_session(session, world, flat.game, kScenarioStep);
  }
  ASSERT_EQ(check.phase, 4u) << kq::join_texts(log.lines(), "\n");
  ASSERT_TRUE(check.current);
  EXPECT_EQ(check.current->name, "Jet Flyby");
  EXPECT_TRUE(check.current->called);
  const std::vector<std::string> want{
      "shop-check: 2 items to try",
      "shop-check: Ammo Crate: bought false, cash 1000 -> 1000",
      "shop-check: Ammo Crate: bought false, called false, designator none, came false after 0.0 s: not in the "
      "support menu",
      "shop-check: Jet Flyby: sold by Pmc for 300",
      "shop-check: Jet Flyby: bought true, cash 1000 -> 700",
  };
  EXPECT_EQ(testing::lines_starting(log, "shop-check: "), want);
}

}  // namespace
}  // namespace kq::alpha::testruns
