/*
 * Drives the automatic shop check without the game: it tries to buy each item in a scripted shop,
 * calls it in through the designator and notes whether it came. LuaShop answers the check from a
 * small Lua state, and the Check fixture closes the loop, feeding the controls the check returns
 * into a real Designator and counting a vehicle half a second after a request. Results are judged
 * by the log lines, the report and the item list. The last test stands apart and covers the
 * answering of hijack prompts with pad buttons.
 */
#include "kq-alpha/player/shop_check.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "kq-core/log.hpp"

namespace kq::alpha::player {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The scripts' shop in a Lua state of its own: faction lists, cash, and a buy that takes the
// price. Names and codes are handed to the chunks as their arguments.
constexpr const char* kShop = R"(
shops = { All = { { name = "Light Truck", price = 500 } }, Chi = { { name = "Fuel Drop", price = 200 } } }
cash = 1000
open = nil
function unlock(code) open = code; return shops[code] or {} end
function buy(item)
  for _, e in ipairs(shops[open] or {}) do if e.name == item then cash = cash - e.price end end
end
)";

// Takes the price in Lua and reads cash back from there, so a purchase shows as a real fall in the
// script's own cash. buy looks only in the list last unlocked, so the right faction has to be
// unlocked before buying.
class LuaShop : public ShopSession {
 public:
  LuaShop() : L(luaL_newstate()) {
    luaL_openlibs(L);
    EXPECT_EQ(luaL_dostring(L, kShop), 0);
  }
  ~LuaShop() override { lua_close(L); }
  bool host_running() const override { return true; }
  bool input_allowed() const override { return true; }
  std::vector<SupportEntry> support_menu_items() override { return entries; }
  std::optional<std::string> run_snippet(std::string_view label) override {
    snippets.emplace_back(label);
    return std::nullopt;
  }
  std::optional<std::vector<ShopListing>> unlock_all_shop_items(std::string_view faction) override {
    lua_getglobal(L, "unlock");
    lua_pushlstring(L, faction.data(), faction.size());
    // An unknown faction is not an error: the script answers with an empty table and the result is
    // an empty list. nullopt is left for a call that raised.
    if (lua_pcall(L, 1, 1, 0) != 0) return std::nullopt;
    std::vector<ShopListing> out;
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      // The entry is on top. Pushing the name moves it to -2, where the price is read from;
      // popping price, name and entry then brings the list back to the top for the next index.
      lua_getfield(L, -1, "name");
      lua_getfield(L, -2, "price");
      out.push_back({lua_tostring(L, -2), static_cast<float>(lua_tonumber(L, -1)), true});
      lua_pop(L, 3);
    }
    lua_pop(L, 1);
    return out;
  }
  void close_script_shop() override { EXPECT_EQ(luaL_dostring(L, "open = nil"), 0); }
  void buy_shop_item(std::string_view item) override {
    lua_getglobal(L, "buy");
    lua_pushlstring(L, item.data(), item.size());
    EXPECT_EQ(lua_pcall(L, 1, 0, 0), 0);
  }
  float cash() const override {
    lua_getglobal(L, "cash");
    const float c = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return c;
  }
  std::uint32_t vehicles_delivered() const override { return vehicles; }
  std::uint32_t strikes_landed() const override { return 0; }
  void heal_her() override { ++heals; }

  lua_State* L;
  std::vector<SupportEntry> entries;
  std::vector<std::string> snippets;
  std::uint32_t vehicles = 0;
  int heals = 0;
};

struct Check : ::testing::Test {
  LuaShop shop;
  Designator designator;
  ShopCheck check;
  ScopedLogCapture log;
  int deliver_at = -1;

  void run(int ticks) {
    // i starts at 0 in each call and deliver_at is measured in it, so a delivery still due does
    // not carry over properly to a second run; the tests call run once.
    for (int i = 0; i < ticks && !check.over; ++i) {
      // The check sees the designator as the last tick left it, and its controls then step it.
      const HeroControls c = run_support_check(check, designator, shop, true, false, kDt);
      DesignatorInput in;
      in.up_pressed = c.support;
      in.confirm = c.use;
      in.fire = c.fire;
      in.pda = c.pda;
      step_designator(designator, in, engine::Vec3(0), kDt);
      if (designator.requested) {  // the mission driver calls it in; it comes half a second later
        // Cleared so that one request is counted once.
        designator.requested.reset();
        deliver_at = i + 30;
      }
      if (i == deliver_at) ++shop.vehicles;
    }
  }
};

TEST_F(Check, BuysCallsInAndReportsEachItem) {
  shop.entries = {{"Fuel Drop", 1, SupportKind::Delivery, "fuel_drop"},
                  {"Light Truck", 1, SupportKind::Delivery, "light_truck"},
                  {"Gunship", 0, SupportKind::Delivery, "gunship"}};
  for (const auto& e : shop.entries) designator.items.push_back({e.name, e.name, e.count});
  run(60 * 60);
  ASSERT_TRUE(check.over);
  const auto lines = log.lines();
  const std::vector<std::string> want{
      "shop-check: 3 items to try",
      "shop-check: Fuel Drop: sold by Chi for 200",
      "shop-check: Fuel Drop: bought true, cash 1000 -> 800",
      "shop-check: Fuel Drop: bought true, called true, designator none, came true after 0.5 s",
      "shop-check: Light Truck: sold by All for 500",
      "shop-check: Light Truck: bought true, cash 800 -> 300",
      "shop-check: Light Truck: bought true, called true, designator none, came true after 0.5 s",
      "shop-check: Gunship: bought false, cash 300 -> 300",
      "shop-check: Gunship: bought false, called false, designator none, came false after 0.0 s: "
      "not in the "
      "support menu",
  };
  // 1000 - 200 - 500 leaves 300. The Gunship is in no list of the script, so the cash stays and no
  // call follows.
  EXPECT_EQ(lines, want);
  EXPECT_EQ(shop.snippets, (std::vector<std::string>(3, "free recruits")));
  EXPECT_GT(shop.heals, 600);
  EXPECT_EQ(shop_check_report(check),
            (std::vector<std::string>{
                "shop-check: 3 items: 2 sold in a shop, 2 bought with the price taken, 2 "
                "called in, 0 with a designator, 2 delivered or struck",
                "shop-check: deliveries 2/3, strikes 0/0", "shop-check: not delivered: Gunship"}));
}

TEST_F(Check, ANamedRunKeepsTheSupportListsOrderAndTakesNamesOrKeys) {
  shop.entries = {{"Fuel Drop", 1, SupportKind::Delivery, "fuel_drop"},
                  {"Gunship", 1, SupportKind::Strike, "gunship"},
                  {"Light Truck", 1, SupportKind::Delivery, "light_truck"}};
  // One by name, one by key, one matching nothing. Tank is dropped, and the order is that of
  // entries, not of this list.
  check.only = std::vector<std::string>{"Light Truck", "fuel_drop", "Tank"};
  run(60 * 10 + 2);
  ASSERT_EQ(check.items.size(), 2u);
  EXPECT_EQ(check.items[0].name, "Fuel Drop");
  EXPECT_EQ(check.items[1].name, "Light Truck");
}

TEST(HijackPrompts, EachPromptIsLoggedOnceAndAnsweredByItsKind) {
  ScopedLogCapture log;
  PromptTracker tracker;
  input::InputState in;
  const std::vector<HijackPrompt> hold{{"hold", {6}, 2.5f}};
  answer_hijack_prompts(tracker, hold, in, 1.0f);
  EXPECT_TRUE(in.held.contains(input::Action::PadA));
  EXPECT_TRUE(in.pressed.contains(input::Action::PadA));
  // Emptying pressed stands for the tick that read it; without this the next check could not tell
  // a new press from the old one.
  in.pressed.clear();
  answer_hijack_prompts(tracker, hold, in, 1.1f);
  EXPECT_TRUE(in.held.contains(input::Action::PadA));  // still held, not pressed again
  EXPECT_FALSE(in.pressed.contains(input::Action::PadA));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"hijack: t=1.0 prompt hold 6 2.50s left"}));

  // "alternate" with one button presses it every 1/9 s.
  const std::vector<HijackPrompt> alternate{{"alternate", {7}, 3.0f}};
  int presses = 0;
  for (int i = 0; i < 60; ++i) {
    in.pressed.clear();
    answer_hijack_prompts(tracker, alternate, in, 2.0f + i / 60.0f);
    presses += in.pressed.contains(input::Action::PadX) ? 1 : 0;
  }
  // The 60 calls span just under a second, so about nine presses; one more or less depends on
  // where the first falls.
  EXPECT_NEAR(presses, 9, 1);
  EXPECT_FALSE(in.held.contains(input::Action::PadA));  // the hold prompt went

  // With no prompts everything is let go and the tracker forgets them, which is why the same hold
  // is logged again below.
  answer_hijack_prompts(tracker, {}, in, 5.0f);
  EXPECT_TRUE(in.held.empty());
  answer_hijack_prompts(tracker, hold, in, 6.0f);  // back again: logged again
  EXPECT_EQ(log.lines().back(), "hijack: t=6.0 prompt hold 6 2.50s left");
}

}  // namespace
}  // namespace kq::alpha::player
