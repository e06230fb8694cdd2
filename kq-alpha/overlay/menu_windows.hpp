#pragma once
// The cheat window "Cheats (test)" and the "Shop": the state the frame keeps for each while it
// is open, and their contents, which only show that state and ask for actions through the
// frame's outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/overlay/overlay_outcome.hpp"
#include "kq-alpha/overlay/overlay_ui.hpp"
#include "kq-alpha/settings/front_end_names.hpp"

namespace kq::alpha {

struct VehicleRow {
  std::string name;  // the vehicle template's name
  std::string kind;  // "car", "tank", "boat", "helicopter"
  friend bool operator==(const VehicleRow&, const VehicleRow&) = default;
};

struct SupportRow {
  std::string key;  // what the scripts stock and call it in by
  std::string name;
  std::string detail;
  friend bool operator==(const SupportRow&, const SupportRow&) = default;
};

struct CheatWindow {
  std::vector<std::string> weapons;
  std::vector<VehicleRow> vehicles;
  std::vector<SupportRow> support;
  std::string filter;
  std::optional<std::string> status;
  // The switches as last shown: copied from the application's when the window opens and after
  // each action.
  bool invincible = false;
  bool endless_ammo = false;
  bool opaque_backdrop = false;  // the picture runs hide the game behind the window
  CheatTab tab = CheatTab::Weapons;
  friend bool operator==(const CheatWindow&, const CheatWindow&) = default;
};

struct ShopItem {
  double price = 0;
  std::int64_t held = 0;
  std::int64_t max_stock = 0;
  std::string id;
  std::string name;
  std::string description;
  bool unlocked = false;
  friend bool operator==(const ShopItem&, const ShopItem&) = default;
};

struct ShopWindow {
  double cash = 0;
  double fuel = 0;
  std::vector<ShopItem> items;
  std::optional<std::string> status;
  std::uint8_t faction = 0;  // the tab, in the order of `shop_faction_label`
  bool unlock_all = false;
  friend bool operator==(const ShopWindow&, const ShopWindow&) = default;
};

// The cheat window's tab buttons: "Weapons", "Vehicles", "Support", "Player".
std::string_view cheat_tab_label(CheatTab tab);

inline constexpr std::uint8_t kShopFactionCount = 6;
// The shop's tab labels, 0 to 5.
std::string_view shop_faction_label(std::uint8_t faction);

// The cheat window's buttons that name amounts.
std::string give_money_label();
std::string teleport_ahead_label();

// Whether an item can be bought now: unlocked, affordable and below its stock (at least one).
bool can_buy(const ShopWindow& shop, const ShopItem& item);

std::optional<OverlayOutcome> cheat_window_contents(const CheatWindow& window, OverlayUi& ui);
std::optional<OverlayOutcome> shop_window_contents(const ShopWindow& window, OverlayUi& ui);

}  // namespace kq::alpha
