/*
 * Drives the shop through its Lua functions and reads the result back in C++ with read_shop_items,
 * which turns the global __kq_shop into a ShopState or an error text. One test follows a shop from
 * Create to Close and back to Create, and another puts odd values straight into the global. The
 * last covers two small text helpers that need no host.
 */
#include <gtest/gtest.h>

#include "kq-game/shop/shop_module.hpp"
#include "kq-game/shop/shop_text.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::run_lua;

TEST(ShopModule, CreateAddCommenceClose) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
Hud.Shop:Create()
Hud.Shop:SetCallback({ fCallback = function() return true end })
Hud.Shop:SetCloseCallback({ fCallback = print })
Hud.Shop:AddItemFull({ sId = 'gun', sName = 'Gun', nCashCost = 250, nCurrentStock = 2.9, nMaxStock = -1,
                       bUnlocked = 0, nFuelQuantity = 1.5 })
Hud.Shop:AddItemFull({ sId = 'jeep', sTexture = 5, bFuelTank = true, bMarkAsNew = false })
Hud.Shop:AddItemFull('not a table')
Hud.Shop:Commence()
)");
  auto shop = read_shop_items(L);
  ASSERT_TRUE(shop) << shop.error();
  // The expected items list only the fields that differ from the defaults. The stock 2.9 loses its
  // fraction while the fuel quantity keeps it, and bUnlocked = 0 is true because in Lua only nil
  // and false are false.
  ShopItem gun;
  gun.id = "gun";
  gun.name = "Gun";
  gun.cash_cost = 250;
  gun.current_stock = 2;
  gun.max_stock = -1;
  gun.unlocked = true;
  gun.fuel_quantity = 1.5;
  // No texture is expected, since sTexture = 5 is a number and not text. The later
  // AddItemFull('not a table') adds no item.
  ShopItem jeep;
  jeep.id = "jeep";
  jeep.fuel_tank = true;
  EXPECT_EQ(*shop, (ShopState{{gun, jeep}, true})) << kq::debug(shop->items);
  // The setters store the function found under fCallback, not the table around it.
  EXPECT_EQ(testing::lua_string(L, "return type(__kq_shop.fCallback) .. tostring(__kq_shop.fClose == print) .. "
                                   "tostring(__kq_hud_shop == Hud.Shop)"),
            "functiontruetrue");
  run_lua(L, "Hud.Shop:Close()");
  shop = read_shop_items(L);
  ASSERT_TRUE(shop);
  EXPECT_FALSE(shop->open);
  // Close only clears the open flag and the items stay; it is Create that starts again from an
  // empty state.
  EXPECT_EQ(shop->items.size(), 2u);
  run_lua(L, "Hud.Shop:Create()");
  EXPECT_EQ(read_shop_items(L), (ShopState{}));
}

TEST(ShopModule, ReadingWhatTheScriptsLeft) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  struct Case {
    const char* setup;
    const char* want;  // "error: ..." or "<item count> <open>"
  };
  // Each setup replaces the global, so no case sees the one before. A wrong type for the list or
  // for an item fails the whole read, while the list simply ends at its first nil, giving 2 items
  // for { {}, {}, nil, {} }.
  const Case cases[] = {
      {"__kq_shop = nil", "0 false"},
      {"__kq_shop = { open = 1 }", "0 true"},
      {"__kq_shop = { items = 5 }", "error: error converting Lua number to table"},
      {"__kq_shop = { items = { {}, 'x' } }", "error: error converting Lua string to table"},
      {"__kq_shop = { items = { {}, {}, nil, {} } }", "2 false"},
      {"__kq_shop = setmetatable({}, { __index = function(t, k) if k == 'open' then error('no open', 0) end end })",
       "error: no open"},
      // A field that cannot be read gives its default.
      {"__kq_shop = { items = { setmetatable({}, { __index = function() error('bad field') end }) } }", "1 false"},
  };
  for (const auto& c : cases) {
    run_lua(L, c.setup);
    auto shop = read_shop_items(L);
    std::string got = shop ? kq::format("{} {}", shop->items.size(), shop->open) : "error: " + shop.error();
    EXPECT_EQ(got, c.want) << c.setup;
    // The short form hides the error and gives an empty list instead.
    EXPECT_EQ(shop_items_or_empty(L).size(), shop ? shop->items.size() : 0u) << c.setup;
  }
}

TEST(ShopText, CplAndBracketedEntries) {
  EXPECT_TRUE(ends_with_cpl("cpl"));
  EXPECT_TRUE(ends_with_cpl("mission_cpl"));
  EXPECT_FALSE(ends_with_cpl("CPL"));
  EXPECT_FALSE(ends_with_cpl("pl"));
  const std::vector<std::string> texts = {"   ", "x", "  [a] "};
  // Blank and unbracketed texts are passed over, and the spaces around the match are trimmed.
  EXPECT_EQ(first_bracketed_entry(texts), "[a]");
  const std::vector<std::string> open = {"", "[a"};
  EXPECT_EQ(first_bracketed_entry(open), std::nullopt);
}

}  // namespace
}  // namespace kq::game
