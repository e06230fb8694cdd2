#pragma once
// The co-op step over the running game: her character as the world step leaves it, the other
// hero's figure in the scene (loaded from the archive through the renderer, posed and counted
// by the scene's draw), and the clipboard the launch offers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/coop/coop_game.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::coop {

class GameCoop final : public CoopGame {
 public:
  // None: the launch has no clipboard (a picture run), and putting text there fails.
  using Clipboard = std::function<bool(std::string_view)>;
  GameCoop(game::Game& game, render::Gpu& gpu, Clipboard clipboard = {});
  ~GameCoop() override;

  std::optional<HeroView> hero() override;
  PartnerFigure* partner() override;
  void load_partner_hero(Hero hero, const std::string& name) override;
  void drop_partner() override;
  bool set_clipboard_text(std::string_view text) override;

 private:
  class ScenePartner;
  game::Game& game_;
  render::Gpu& gpu_;
  Clipboard clipboard_;
  std::unique_ptr<ScenePartner> partner_;  // over the scene's partner as it stood when asked
};

}  // namespace kq::alpha::coop
