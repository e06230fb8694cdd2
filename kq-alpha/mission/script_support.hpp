#pragma once
// The support menu, the shop, medevac, the cheat catalogue, a save's restored resources and
// the test launches acting on the game's own scripts. Each does nothing, or gives its empty
// value, unless the scripts run. Keys, options and factions reach the scripts as the
// snippets' arguments, never written into their text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/mission/session_start.hpp"

namespace kq::alpha::mission {

// A support item of the scripts' list: its key, its name as her menu shows it, its stock and
// how it is called in.
struct SupportMenuRow {
  std::string key;
  bool airstrike = false;
  std::string name;
  std::uint32_t count = 0;
  bool thrown = false;  // by throwing its marker
  friend bool operator==(const SupportMenuRow&, const SupportMenuRow&) = default;
};
struct SupportCatalogueEntry {
  std::string key;
  std::string name;
  std::string kind;
  friend bool operator==(const SupportCatalogueEntry&, const SupportCatalogueEntry&) = default;
};
struct ShopRow {
  std::optional<std::string> id;
  std::string name;
  std::string description;
  double cash_cost = 0;
  std::int64_t current_stock = 0;
  std::int64_t max_stock = 0;
  bool unlocked = false;
  friend bool operator==(const ShopRow&, const ShopRow&) = default;
};
struct ShopResult {
  std::vector<ShopRow> rows;
  double cash = 0;
  double fuel = 0;
  bool bought = false;
};
struct MedevacAnswer {
  bool possible = false;
  std::int64_t cost = 0;
  friend bool operator==(const MedevacAnswer&, const MedevacAnswer&) = default;
};
struct CurrentContract {
  std::string id;
  std::int64_t index = 0;
  friend bool operator==(const CurrentContract&, const CurrentContract&) = default;
};

std::vector<SupportMenuRow> support_menu_items(MissionSession& session);
// Every recruit the support needs is set free; the snippet's error text when it failed (or
// when the scripts do not run).
std::optional<std::string> free_recruits(MissionSession& session);
std::vector<SupportCatalogueEntry> support_catalogue_entries(MissionSession& session);
bool stock_or_call_in_support(MissionSession& session, std::string_view key, bool call_in);
std::optional<MedevacAnswer> query_medevac(MissionSession& session);
void call_medevac(MissionSession& session);
std::optional<ShopResult> buy_shop_item(MissionSession& session, std::string_view key);
std::optional<ShopResult> unlock_all_shop_items(MissionSession& session, std::string_view faction,
                                                bool unlock);
void restore_resources(MissionSession& session, double cash, double fuel,
                       const std::vector<std::pair<std::string, std::int64_t>>& stock);
std::optional<CurrentContract> current_mission_id(MissionSession& session);
std::vector<ObjectiveMarker> objectives_with_current_mission(MissionSession& session);
void run_harness_snippet(MissionSession& session, std::string_view code);

}  // namespace kq::alpha::mission
