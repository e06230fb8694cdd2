#pragma once
// The shop check of the mission run (--shop-check): the shop test played over the mission
// session and the running game. The session side buys and lists through the scripts' own
// shop and support calls, the ones the overlay's shop window uses; the run hands the check
// the tick, takes its controls, ends when every item was tried and logs its closing report.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/player/shop_check.hpp"
#include "kq-alpha/settings/launch_options.hpp"

namespace kq::alpha::testruns {

inline constexpr std::string_view kFreeRecruitsSnippet = "free recruits";

// What the shop check asks of the missions, answered by the mission session and the game.
class SessionShop final : public player::ShopSession {
 public:
  SessionShop(mission::MissionSession& session, game::Game& game) : session_(session), game_(game) {}
  bool host_running() const override;
  bool input_allowed() const override;
  std::vector<player::SupportEntry> support_menu_items() override;
  std::optional<std::string> run_snippet(std::string_view label) override;
  std::optional<std::vector<player::ShopListing>> unlock_all_shop_items(
      std::string_view faction) override;
  void close_script_shop() override;
  // Bought by the id the open shop lists the item under (its name when it lists none).
  void buy_shop_item(std::string_view item) override;
  float cash() const override;
  std::uint32_t vehicles_delivered() const override;
  // Flyovers arrived and ordnance gone off, as the session counts them.
  std::uint32_t strikes_landed() const override;
  void heal_her() override;

 private:
  mission::MissionSession& session_;
  game::Game& game_;
  std::vector<mission::ShopRow> open_rows_;  // of the shop opened last
};

// The support list's items as the check tries them.
std::vector<player::SupportEntry> support_entries(const std::vector<mission::SupportMenuRow>& rows);

// The check's state with --shop-check: every item, or only those the keys name.
std::optional<player::ShopCheck> new_shop_check(const LaunchOptions& options);

// A scripted scene or a hijack has her controls.
bool her_controls_taken(const game::Game& game);

// Every item tried (at least one) and none under way: the run ends.
bool shop_check_done(const player::ShopCheck& check);

// One tick of the check: its controls replace the tick's. True when the run ends.
bool step_shop_check(player::ShopCheck& check, player::ShopSession& session, game::Game& game,
                     bool ashore, player::HeroControls& controls);

// The report lines, then her cash and fuel (0 and 0 when the session has none).
void shop_check_closing_report(const player::ShopCheck& check,
                               const std::optional<std::pair<float, float>>& cash_fuel);

}  // namespace kq::alpha::testruns
