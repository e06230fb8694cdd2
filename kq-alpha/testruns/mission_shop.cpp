/*
 * Lets the support check list and buy through the mission session, and steps that check inside the
 * run. step_shop_check hands a ShopSession to run_support_check, and SessionShop answers from the
 * session and the game it refers to, both of which must outlive it. What SessionShop itself
 * remembers is the rows of the shop opened last: unlock_all_shop_items fills them and
 * buy_shop_item reads them to turn a name into an id.
 */
#include "kq-alpha/testruns/mission_shop.hpp"

#include <algorithm>

#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_hooks.hpp"

namespace kq::alpha::testruns {

bool SessionShop::host_running() const { return mission::running_host(session_) != nullptr; }

bool SessionShop::input_allowed() const { return !game_.scripts_hold_controls; }

std::vector<player::SupportEntry> SessionShop::support_menu_items() {
  return support_entries(mission::support_menu_items(session_));
}

// An unknown label comes back as a message, not as nullopt.
std::optional<std::string> SessionShop::run_snippet(std::string_view label) {
  if (label == kFreeRecruitsSnippet) return mission::free_recruits(session_);
  return kq::format("no snippet {:?}", std::string(label));
}

std::optional<std::vector<player::ShopListing>> SessionShop::unlock_all_shop_items(
    std::string_view faction) {
  auto goods = mission::unlock_all_shop_items(session_, faction, true);
  // A failed opening also drops the earlier shop's rows, so that a later purchase cannot take an
  // id from them and sends the name.
  if (!goods) {
    open_rows_.clear();
    return std::nullopt;
  }
  open_rows_ = std::move(goods->rows);
  std::vector<player::ShopListing> out;
  for (const mission::ShopRow& r : open_rows_)
    out.push_back({r.name, static_cast<float>(r.cash_cost), r.unlocked});
  return out;
}

void SessionShop::close_script_shop() {
  ::kq::game::ScriptHost* host = mission::running_host(session_);
  if (!host) return;
  ::kq::game::close_script_shop(*host);
  mission::flush_host_log(session_);
}

// The first row with this name that has an id decides; rows without one are passed over, and with
// no match the name itself is sent as the id.
void SessionShop::buy_shop_item(std::string_view item) {
  std::string id(item);
  for (const mission::ShopRow& r : open_rows_)
    if (r.name == item && r.id) {
      id = *r.id;
      break;
    }
  mission::buy_shop_item(session_, id);
}

float SessionShop::cash() const {
  return session_.scripts_cash_fuel ? session_.scripts_cash_fuel->first : 0.0f;
}

std::uint32_t SessionShop::vehicles_delivered() const { return session_.deliveries; }

std::uint32_t SessionShop::strikes_landed() const {
  return session_.flyby_reports + session_.ordnance_reports;
}

void SessionShop::heal_her() { game_.scene.combat.health = game_.scene.combat.health_max; }

std::vector<player::SupportEntry> support_entries(const std::vector<mission::SupportMenuRow>& rows) {
  std::vector<player::SupportEntry> out;
  for (const mission::SupportMenuRow& r : rows) {
    // The airstrike flag is tested first, so a row with both flags set is a Strike.
    const player::SupportKind kind = r.airstrike ? player::SupportKind::Strike
                                     : r.thrown  ? player::SupportKind::Thrown
                                                 : player::SupportKind::Delivery;
    out.push_back({r.name, r.count, kind, r.key});
  }
  return out;
}

std::optional<player::ShopCheck> new_shop_check(const LaunchOptions& options) {
  if (!options.shop_check) return std::nullopt;
  player::ShopCheck check;
  if (!options.shop_check->empty()) check.only = *options.shop_check;
  return check;
}

bool her_controls_taken(const game::Game& game) {
  return game.scripts_hold_controls || game::hijacking(game);
}

// An empty item list does not count as done, or the run could end before there was anything to
// try. With 3 items, next at 3 ends the run only once current is empty too.
bool shop_check_done(const player::ShopCheck& check) {
  return !check.items.empty() && check.next >= check.items.size() && !check.current;
}

bool step_shop_check(player::ShopCheck& check, player::ShopSession& session, game::Game& game,
                     bool ashore, player::HeroControls& controls) {
  controls = player::run_support_check(check, game.designator, session, ashore,
                                       her_controls_taken(game), kScenarioStep);
  return shop_check_done(check);
}

void shop_check_closing_report(const player::ShopCheck& check,
                               const std::optional<std::pair<float, float>>& cash_fuel) {
  for (const std::string& line : player::shop_check_report(check)) log_line(line);
  const double cash = cash_fuel ? static_cast<double>(cash_fuel->first) : 0.0;
  const double fuel = cash_fuel ? static_cast<double>(cash_fuel->second) : 0.0;
  log_line(kq::format("shop-check: she ends with cash {}, fuel {}", cash, fuel));
}

}  // namespace kq::alpha::testruns
