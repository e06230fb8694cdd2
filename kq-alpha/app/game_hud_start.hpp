#pragma once
// The game's HUD thread for her, as the picture runs start it.
#include <memory>

#include "kq-alpha/game/game.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha {

class HudExchange;

// The game's HUD thread for her, behind the overlay's exchange.
std::unique_ptr<HudExchange> start_game_hud(const engine::GameInstall& install,
                                            const game::Game& game);

}  // namespace kq::alpha
