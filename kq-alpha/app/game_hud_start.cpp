/*
 * Fills the HUD thread's inputs from the install and the running game, starts the thread, and
 * returns it wrapped in the exchange.
 */
#include "kq-alpha/app/game_hud_start.hpp"

#include "kq-alpha/frontend/shell_bridge.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/hud_thread.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"

namespace kq::alpha {
namespace {

std::uint8_t hero_index(Hero hero) {
  switch (hero) {
    case Hero::Torben:
      return 0;
    case Hero::Rosalyn:
      return 1;
    case Hero::Dario:
      return 2;
  }
  // A value outside the three cases gets the same index as `Rosalyn`.
  return 1;
}

}  // namespace

std::unique_ptr<HudExchange> start_game_hud(const engine::GameInstall& install,
                                            const game::Game& game) {
  gamehud::HudThreadInputs in;
  in.data_folder = install.data;
  in.front_end = false;
  // Hero and maximum health are read here at the start, so the scene must already hold them.
  in.hero = hero_index(game.scene.hero_choice);
  in.hero_health = game.scene.combat.health_max;
  in.load_mission = gamehud::read_hud_mission;
  in.make_services = frontend::menu_hud_services;
  return std::make_unique<HudLinkExchange>(
      gamehud::start_hud_thread(std::move(in), gamehud::kGameHudLogName));
}

}  // namespace kq::alpha
