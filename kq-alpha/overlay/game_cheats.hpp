#pragma once
// The cheat actions' view of the running game.
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/overlay/cheat_actions.hpp"
#include "kq-alpha/traffic/traffic_game.hpp"

namespace kq::alpha {

class GameCheats final : public CheatGame {
 public:
  // `candidates` answers which models a vehicle name stands for (none until the catalogue
  // arrived); `install` is none when the island was not indexed from an install.
  GameCheats(game::Game& game, const traffic::CandidateModels* candidates,
             const std::optional<engine::GameInstall>& install)
      : game_(game), candidates_(candidates), install_(install) {}

  bool give_hero_weapon(std::string_view name) override;
  std::vector<std::uint32_t> delivery_models(std::string_view name) override;
  void start_delivery(std::string_view name) override;
  void heal_hero() override;
  std::optional<HeroPlace> hero() override;
  bool hero_on_foot() override;
  void raise_arrival_hold() override;
  void put_hero_at(const std::array<float, 3>& place) override;

 private:
  std::vector<scene::VehicleCandidate> candidates(std::string_view name) const;

  game::Game& game_;
  const traffic::CandidateModels* candidates_;
  const std::optional<engine::GameInstall>& install_;
};

}  // namespace kq::alpha
