#pragma once
// What the game-side co-op step reads from and does to the game: her state, the other hero's
// figure and the clipboard. `GameCoop` answers it over the running game; tests use a fake.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/settings/config.hpp"
#include "kq-net/coop_message.hpp"

namespace kq::alpha::coop {

// Her state as the co-op step sends it.
struct HeroView {
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
  float facing = 0;
  bool grounded = true;
  bool aiming = false;
  bool seated = false;  // she sits in a vehicle
  bool swimming = false;
  bool free_camera = false;       // the camera does not follow her
  std::optional<net::Gait> gait;  // what her figure's animation plays; none without one
};

// The other hero's animation state and player.
class FigureAnim {
 public:
  virtual ~FigureAnim() = default;
  virtual void set_gait(net::Gait gait, uint8_t stance) = 0;  // stance 2 aiming, else 0
  virtual void clear_aim_target() = 0;                        // no target, coordinates NaN
  // The ground speed of the clip the figure's set binds to the gait, if it binds one.
  virtual std::optional<float> clip_ground_speed(net::Gait gait) = 0;
  // Takes the current clip's events within the next `seconds` into the figure's list, keeps
  // the newest 16 of it, and advances the player that far.
  virtual void advance(float seconds) = 0;
  virtual net::Gait gait() const = 0;
};

// The other hero's figure as the game holds it.
class PartnerFigure {
 public:
  virtual ~PartnerFigure() = default;
  virtual std::array<float, 3> position() const = 0;
  virtual void place(const std::array<float, 3>& position, float facing, bool shown) = 0;
  virtual FigureAnim* anim() = 0;  // none when its animation set is missing
};

class CoopGame {
 public:
  virtual ~CoopGame() = default;
  virtual std::optional<HeroView> hero() = 0;
  virtual PartnerFigure* partner() = 0;
  // Loads that hero's model and animation set as the other hero's figure, replacing any
  // earlier one, and logs what it loaded; on a failure the game is left without a figure.
  virtual void load_partner_hero(Hero hero, const std::string& name) = 0;
  virtual void drop_partner() = 0;
  virtual bool set_clipboard_text(std::string_view text) = 0;
};

}  // namespace kq::alpha::coop
