// What the running game does with the overlay windows' requests: the menus opened and closed,
// the cheat window's actions, the shop's tabs and purchases, the hero and display choices and
// the quick saves asked for from the windows.
#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/frontend/cheat_catalogue.hpp"
#include "kq-alpha/game/candidate_models.hpp"
#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/overlay/game_cheats.hpp"
#include "kq-alpha/overlay/session_cheats.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_hooks.hpp"

namespace kq::alpha {

namespace {

// The people templates for a new hero, on the game's renderer with the world's settings.
class HeroTemplates final : public scene::StreamIslandServices {
 public:
  using scene::StreamIslandServices::StreamIslandServices;
  // The body returned here drops its sender and job as soon as it is called, so these services
  // send no scene load for a catalogue.
  scene::CatalogueBody catalogue_body() override {
    return [](Sender<scene::SceneLoad>, scene::CatalogueJob) {};
  }
};

// Keeps the rows' order. ShopItem is filled by position, so a change to the order of its members
// has to be matched here. A row without an id gets an empty one.
std::vector<ShopItem> shop_items(const std::vector<mission::ShopRow>& rows) {
  std::vector<ShopItem> items;
  for (const mission::ShopRow& r : rows)
    items.push_back(ShopItem{r.cash_cost, r.current_stock, r.max_stock, r.id.value_or(""), r.name,
                             r.description, r.unlocked});
  return items;
}

}  // namespace

::kq::game::ScriptHost* RunningGame::script_host() {
  // Null both when there is no mission and when running_host gives none, so callers test the
  // result before each use.
  return parts_.mission ? mission::running_host(parts_.mission->session) : nullptr;
}

// Shared by the cheat, shop and quick load paths. It works with no window open as well, since the
// flags are reset whether or not there was anything to close.
void RunningGame::close_menus(PlayFlags& flags) {
  if (parts_.overlay) {
    parts_.overlay->cheat_window.reset();
    if (parts_.overlay->shop_window) {
      // The scripts hold a shop of their own, closed only when a shop window was up. If the
      // scripts have stopped, the window is still dropped below.
      if (::kq::game::ScriptHost* host = script_host()) ::kq::game::close_script_shop(*host);
      parts_.overlay->shop_window.reset();
    }
  }
  flags.menu_open = false;
  flags.key_capture = false;
  // Input gathered while a menu was up is dropped, so it does not carry over into play.
  input::clear_input(flags.input);
  // Closing the menus ends a let-go too, so play takes the mouse back.
  flags.capture.let_go = false;
  // Comes last because it works from flags, which must already say that the menu is closed and the
  // let-go is over.
  update_capture(flags);
}

// Opens a shop, and also refills one that is open: the faction tabs and the unlock switch both
// come back through here. The window is built afresh each time, so an earlier status line is lost.
void RunningGame::open_shop(PlayFlags& flags, std::uint32_t faction, bool unlock_all) {
  // Checked before the table is indexed. An index equal to the table's size is already too far, so
  // with six factions 5 is the last one accepted.
  if (faction >= std::size(kShopFactions)) kq::fatal_stop("a shop faction past the six");
  const ShopFaction& f = kShopFactions[faction];
  std::optional<mission::ShopResult> goods;
  if (parts_.mission)
    goods = mission::unlock_all_shop_items(parts_.mission->session, f.short_name, unlock_all);
  // Both the goods and an overlay are needed for a new window. Otherwise any shop window already
  // there stays as it was, and only the log tells of it.
  if (goods && parts_.overlay) {
    ShopWindow shop;
    shop.cash = goods->cash;
    shop.fuel = goods->fuel;
    shop.items = shop_items(goods->rows);
    shop.faction = static_cast<std::uint8_t>(faction);
    shop.unlock_all = unlock_all;
    parts_.overlay->shop_window = std::move(shop);
    kq::log_line(kq::format("shop: {}'s, {} things on sale", f.long_name, goods->rows.size()));
  } else {
    kq::log_line(kq::format("shop: {}'s shop isn't there until the scripts run", f.long_name));
  }
  // Remembered even when no goods came back, and the menu below counts as open in that case too.
  shop_faction_ = faction;
  // The exchange sets the flag and tells whether a menu was already up. Capture and input are
  // touched only on the change from closed to open, so switching from one faction to another
  // leaves them alone.
  const bool was_open = std::exchange(flags.menu_open, true);
  if (!was_open) {
    update_capture(flags);
    input::clear_input(flags.input);
  }
}

// Builds the cheat window from whatever is there: the world's tables, the install and the mission
// may each be missing. The summary is returned even when there is no overlay to show the window.
std::string RunningGame::open_cheats(PlayFlags& flags) {
  frontend::CheatCatalogueInputs in;
  // Each pointer on the way to the tables may be null, so they are tested from the outside in.
  // Without tables the window starts empty but still gets its support rows and switches.
  if (parts_.game && parts_.game->scene.stream_world && parts_.game->scene.stream_world->world)
    in.tables = &parts_.game->scene.stream_world->world->tables;
  in.install_known = inputs_.install.has_value();
  if (parts_.mission)
    for (mission::SupportCatalogueEntry& e :
         mission::support_catalogue_entries(parts_.mission->session))
      in.support.push_back(SupportRow{std::move(e.key), std::move(e.name), std::move(e.kind)});
  CheatWindow window = in.tables ? frontend::build_cheat_catalogue(in) : CheatWindow{};
  window.support = in.support;
  window.invincible = flags.invincible;
  window.endless_ammo = flags.endless_ammo;
  // Taken before the window is moved into the overlay, as a moved-from window could no longer be
  // relied on.
  std::string summary = frontend::cheat_catalogue_summary(window);
  if (parts_.overlay) parts_.overlay->cheat_window = std::move(window);
  return summary;
}

// Applies one cheat to the game and, if there is a mission, to its session. The result goes to the
// log and, if the cheat window stays open, to its status line.
void RunningGame::carry_out_cheat(PlayFlags& flags, const CheatAction& action) {
  if (!parts_.game) return;
  // Kept in a local so that the pointer given to GameCheats on the next line has something to
  // point at until the cheat is done.
  const auto models = traffic::scene_candidate_models(parts_.game->scene);
  GameCheats game(*parts_.game, models ? &*models : nullptr, inputs_.install);
  std::optional<SessionCheats> scripts;
  if (parts_.mission) scripts.emplace(parts_.mission->session);
  // The action works on a copy of the two switches. They are written back to flags, which play
  // reads, and further down to the window, which shows them.
  CheatSwitches switches{flags.invincible, flags.endless_ammo};
  const ActionOutcome out =
      apply_overlay_action(game, scripts ? &*scripts : nullptr, switches, action);
  flags.invincible = switches.invincible;
  flags.endless_ammo = switches.endless_ammo;
  kq::log_line(kq::format("cheat: {}", out.message));
  if (out.close_windows) {
    // This destroys the cheat window, so a message from an action that closes the windows is seen
    // only in the log.
    close_menus(flags);
  } else if (parts_.overlay && parts_.overlay->cheat_window) {
    CheatWindow& w = *parts_.overlay->cheat_window;
    w.status = out.message;
    w.invincible = switches.invincible;
    w.endless_ammo = switches.endless_ammo;
  }
}

// Records the choice first, then passes it on as far as the launch has come: settings, scene,
// session and finally the running scripts.
void RunningGame::choose_hero(Hero hero) {
  kq::log_line(kq::format("hero: playing as {}", hero_name(hero)));
  inputs_.config.hero = hero;
  if (!parts_.game) return;
  game::Game& g = *parts_.game;
  // Applying the choice at once takes the renderer and a streamed world. Lacking either, only the
  // scene's choice is set.
  if (parts_.renderer && g.scene.stream_world) {
    HeroTemplates templates(parts_.renderer->gpu(), g.scene.stream_world->settings);
    game::apply_hero_choice(g.scene, templates, hero, false);
  } else {
    g.scene.hero_choice = hero;
  }
  if (!parts_.mission) return;
  mission::MissionSession& s = parts_.mission->session;
  // Set on the session even when no scripts run yet. Scripts already running are told directly
  // below.
  s.hero_name = std::string(hero_display_name(hero));
  if (::kq::game::ScriptHost* host = script_host()) {
    mission::set_scripts_hero(*host, s.hero_name, g.scene.combat.health_max, "hero");
    mission::flush_host_log(s);
  }
}

void RunningGame::buy(const std::string& id) {
  if (!parts_.mission) return;
  std::optional<mission::ShopResult> answer = mission::buy_shop_item(parts_.mission->session, id);
  // The purchase has already gone to the session by now. Without an answer or a shop window there
  // is just nothing to refresh.
  if (!answer || !parts_.overlay || !parts_.overlay->shop_window) return;
  ShopWindow& shop = *parts_.overlay->shop_window;
  // The name is looked up in the old list, before the answer's rows replace it. An id that is not
  // listed is shown as it stands.
  std::string label = id;
  for (const ShopItem& item : shop.items)
    if (item.id == id) label = item.name;
  shop.cash = answer->cash;
  shop.fuel = answer->fuel;
  shop.items = shop_items(answer->rows);
  shop.status = answer->bought ? kq::format("Bought: {}. Call it in from the support menu.", label)
                               : kq::format("Could not buy {}.", label);
}

void RunningGame::carry_out_overlay_outcome(PlayFlags& flags, Config& config) {
  // Taken out and cleared before it is handled, so one request is carried out once.
  std::optional<OverlayOutcome> taken = std::exchange(overlay_outcome_, std::nullopt);
  if (!taken) return;
  // Points into the overlay, so it is void once close_menus has run. Only one branch runs per
  // call, and the branches that use it do not close the menus.
  CheatWindow* cheats =
      parts_.overlay && parts_.overlay->cheat_window ? &*parts_.overlay->cheat_window : nullptr;
  std::visit(
      [&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, outcome::CheatSelect>) {
          if (cheats) {
            cheats->tab = static_cast<CheatTab>(o.tab);
            cheats->status.reset();
          }
        } else if constexpr (std::is_same_v<T, outcome::CheatText>) {
          if (cheats) cheats->filter = std::move(o.filter);
        } else if constexpr (std::is_same_v<T, outcome::Cheat>) {
          carry_out_cheat(flags, o.action);
        } else if constexpr (std::is_same_v<T, outcome::CloseCheats> ||
                             std::is_same_v<T, outcome::CloseMenus> ||
                             std::is_same_v<T, outcome::CloseShop>) {
          close_menus(flags);
        } else if constexpr (std::is_same_v<T, outcome::SaveSettings>) {
          if (auto failed = write_settings(config))
            kq::log_line(kq::format("could not save {}: {}", settings_file(), *failed));
          else
            kq::log_line(kq::format("settings saved to {}", settings_file()));
        } else if constexpr (std::is_same_v<T, outcome::QuickSave>) {
          // The indicator is started only when the file was written.
          if (save_now(quick_save_path())) flags.save_indicator = kSaveIndicatorSeconds;
        } else if constexpr (std::is_same_v<T, outcome::QuickLoad>) {
          load_save_in_play(flags, newest_quick_save());
          close_menus(flags);
        } else if constexpr (std::is_same_v<T, outcome::ChooseHero>) {
          choose_hero(o.hero);
        } else if constexpr (std::is_same_v<T, outcome::ChangeDisplay>) {
          // This return leaves only the visitor, which is the last thing the method does.
          if (!parts_.window) return;
          const frontend::DisplayOutcome changed =
              frontend::apply_display_mode(parts_.display_memory, *parts_.window, o.mode);
          keep_display_result(config.window, changed.result);
          kq::log_line(kq::format("pause: display: {}", changed.description));
          save_settings(config, "pause");
        } else if constexpr (std::is_same_v<T, outcome::QuitGame>) {
          quit();
        } else if constexpr (std::is_same_v<T, outcome::ShopFaction>) {
          // open_shop does not close the scripts' current shop itself, so that is done here before
          // the next faction's is opened.
          if (::kq::game::ScriptHost* host = script_host()) ::kq::game::close_script_shop(*host);
          open_shop(flags, o.faction, config.enhanced.shop.unlock_all);
        } else if constexpr (std::is_same_v<T, outcome::Buy>) {
          buy(o.id);
        } else if constexpr (std::is_same_v<T, outcome::SetUnlockAll>) {
          // Stored in the settings as well as passed on, because the faction branch above reads it
          // from there for the next shop.
          config.enhanced.shop.unlock_all = o.on;
          const std::uint32_t faction = parts_.overlay && parts_.overlay->shop_window
                                            ? parts_.overlay->shop_window->faction
                                            : 0;
          open_shop(flags, faction, o.on);
        }
      },
      *taken);
}

}  // namespace kq::alpha
