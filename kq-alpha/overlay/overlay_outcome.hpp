/*
 * Defines the requests that pass from the overlay windows to the frame driver, as small value
 * types gathered in two variants. A cheat button yields a CheatAction wrapped in outcome::Cheat,
 * while changing the tab or filter and closing the window are outcomes of their own. Requests
 * without fields are told apart by type alone. Each type has its own equality because comparing
 * two variants needs it from every alternative.
 */
#pragma once
// The one request the program's overlay windows make in a frame, and the cheat window's
// actions it may carry. The frame driver carries the request out.
#include <cstdint>
#include <string>
#include <variant>

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

// The cheat window's actions, in the order the window's rows and buttons declare them.
namespace cheat {
// Owns a copy of the name, so the request does not depend on the window's list staying unchanged.
struct GiveWeapon {
  std::string name;
  friend bool operator==(const GiveWeapon&, const GiveWeapon&) = default;
};
struct SpawnVehicle {
  std::string name;
  friend bool operator==(const SpawnVehicle&, const SpawnVehicle&) = default;
};
// Has the same shape as CallInSupport; the type alone decides whether the scripts are asked to
// stock the item or to call it in.
struct StockSupport {
  std::string key;
  friend bool operator==(const StockSupport&, const StockSupport&) = default;
};
// When the scripts take the call, the answer also closes the windows, which stocking does not.
struct CallInSupport {
  std::string key;
  friend bool operator==(const CallInSupport&, const CallInSupport&) = default;
};
// Carries the wanted state rather than a flip, so applying it twice changes nothing more.
struct SetInvincible {
  bool on = false;
  friend bool operator==(const SetInvincible&, const SetInvincible&) = default;
};
struct SetEndlessAmmo {
  bool on = false;
  friend bool operator==(const SetEndlessAmmo&, const SetEndlessAmmo&) = default;
};
// Has no amount of its own; kCheatCash and kCheatFuel are used when it is applied.
struct GiveMoney {
  friend bool operator==(const GiveMoney&, const GiveMoney&) = default;
};
// Fills health once, whereas SetInvincible has it refilled for as long as the switch is on.
struct Heal {
  friend bool operator==(const Heal&, const Heal&) = default;
};
struct TeleportAhead {
  friend bool operator==(const TeleportAhead&, const TeleportAhead&) = default;
};
struct TeleportToObjective {
  friend bool operator==(const TeleportToObjective&, const TeleportToObjective&) = default;
};
}  // namespace cheat

using CheatAction =
    std::variant<cheat::GiveWeapon, cheat::SpawnVehicle, cheat::StockSupport, cheat::CallInSupport,
                 cheat::SetInvincible, cheat::SetEndlessAmmo, cheat::GiveMoney, cheat::Heal,
                 cheat::TeleportAhead, cheat::TeleportToObjective>;

namespace outcome {
struct CloseMenus {
  friend bool operator==(const CloseMenus&, const CloseMenus&) = default;
};
struct SaveSettings {
  friend bool operator==(const SaveSettings&, const SaveSettings&) = default;
};
struct QuickSave {
  friend bool operator==(const QuickSave&, const QuickSave&) = default;
};
struct QuickLoad {
  friend bool operator==(const QuickLoad&, const QuickLoad&) = default;
};
struct ChooseHero {
  Hero hero = Hero::Rosalyn;
  friend bool operator==(const ChooseHero&, const ChooseHero&) = default;
};
struct ChangeDisplay {
  DisplayMode mode = DisplayMode::Windowed;
  friend bool operator==(const ChangeDisplay&, const ChangeDisplay&) = default;
};
struct QuitGame {
  friend bool operator==(const QuitGame&, const QuitGame&) = default;
};
struct ShopFaction {
  std::uint8_t faction = 0;  // 0..5, the shop's tab order
  friend bool operator==(const ShopFaction&, const ShopFaction&) = default;
};
// Names the item only. The shop offers it when can_buy holds, and price and stock are not carried
// along.
struct Buy {
  std::string id;
  friend bool operator==(const Buy&, const Buy&) = default;
};
struct SetUnlockAll {
  bool on = false;
  friend bool operator==(const SetUnlockAll&, const SetUnlockAll&) = default;
};
struct CloseShop {
  friend bool operator==(const CloseShop&, const CloseShop&) = default;
};
struct CheatSelect {
  std::uint8_t tab = 0;  // 0..3, the cheat window's tab order
  friend bool operator==(const CheatSelect&, const CheatSelect&) = default;
};
// Holds the whole text as typed, not a single keystroke; white space is trimmed only when rows are
// matched.
struct CheatText {
  std::string filter;
  friend bool operator==(const CheatText&, const CheatText&) = default;
};
// Wraps any cheat action, so a new cheat is added to CheatAction and the outcome variant stays as
// it is.
struct Cheat {
  CheatAction action;
  friend bool operator==(const Cheat&, const Cheat&) = default;
};
struct CloseCheats {
  friend bool operator==(const CloseCheats&, const CloseCheats&) = default;
};
}  // namespace outcome

using OverlayOutcome =
    std::variant<outcome::CloseMenus, outcome::SaveSettings, outcome::QuickSave, outcome::QuickLoad,
                 outcome::ChooseHero, outcome::ChangeDisplay, outcome::QuitGame,
                 outcome::ShopFaction, outcome::Buy, outcome::SetUnlockAll, outcome::CloseShop,
                 outcome::CheatSelect, outcome::CheatText, outcome::Cheat, outcome::CloseCheats>;

}  // namespace kq::alpha
