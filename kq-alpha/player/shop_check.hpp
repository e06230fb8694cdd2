#pragma once
// Two drivers of the developers' scripted runs: the shop check, which buys every support item
// of the scripts' shop, calls it in through the support menu as a player would (by the tick's
// controls), waits for it to come and reports; and the answerer of the hijack scripts' button
// prompts, which holds or presses the matching actions.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/player/support_menu.hpp"

namespace kq::alpha::player {

enum class SupportKind : std::uint8_t { Delivery, Strike, Thrown };

// One row of the scripts' support list.
struct SupportEntry {
  std::string name;
  std::uint32_t count = 0;
  SupportKind kind = SupportKind::Delivery;
  std::string key;  // the scripts' own
};

// One item of a faction's shop.
struct ShopListing {
  std::string name;
  float price = 0;
  bool on_sale = false;
};

// What the shop check needs of the missions' session. Names and faction codes reach the
// scripts as values of the snippets' calls, never spliced into their text.
class ShopSession {
 public:
  virtual ~ShopSession() = default;
  virtual bool host_running() const = 0;
  // The scripts allow the player's input.
  virtual bool input_allowed() const = 0;
  virtual std::vector<SupportEntry> support_menu_items() = 0;
  // The snippet of that label; its error text when it failed.
  virtual std::optional<std::string> run_snippet(std::string_view label) = 0;
  // The faction's shop, everything unlocked and left open; none on a script error.
  virtual std::optional<std::vector<ShopListing>> unlock_all_shop_items(
      std::string_view faction) = 0;
  virtual void close_script_shop() = 0;
  virtual void buy_shop_item(std::string_view item) = 0;
  virtual float cash() const = 0;
  virtual std::uint32_t vehicles_delivered() const = 0;
  virtual std::uint32_t strikes_landed() const = 0;
  // Her health back to full, so that no hit cancels a call.
  virtual void heal_her() = 0;
};

struct ShopItemResult {
  std::string name;
  SupportKind kind = SupportKind::Delivery;
  std::optional<std::string> seller;
  float price = 0;
  float cash_before = 0;
  float cash_after = 0;
  bool bought = false;
  std::uint32_t row = 0;
  std::optional<std::string_view> designator;
  bool thrown = false;
  std::uint32_t vehicles = 0;
  std::uint32_t strikes = 0;
  float seconds = 0;
  bool sold = false;
  bool called = false;
  bool came = false;
  std::optional<std::string> failure;
};

struct ShopCheck {
  std::uint32_t phase = 0;  // 0 start, 1 buy, 2 find in the menu, 3 opening, 4 waiting, 5 settling
  float timer = 0;
  std::vector<SupportEntry> items;
  std::size_t next = 0;
  std::optional<ShopItemResult> current;
  std::uint32_t vehicles_at_call = 0;
  std::uint32_t strikes_at_call = 0;
  std::vector<ShopItemResult> results;
  std::optional<std::vector<std::string>> only;  // names or keys
  bool over = false;
  std::uint32_t ticks = 0;  // for the presses on every other tick
};

// This tick's controls: everything clear (no weapon choice) but what the check presses.
HeroControls run_support_check(ShopCheck& check, Designator& designator, ShopSession& session,
                               bool mouse_flag, bool controls_taken, float dt);
std::vector<std::string> shop_check_report(const ShopCheck& check);

struct HijackPrompt {
  std::string kind;  // "press", "tap", "hold", "alternate", ...
  std::vector<std::uint32_t> buttons;
  float seconds_left = 0;
};

struct PromptTracker {
  std::vector<std::pair<std::string, std::uint32_t>> logged;
  bool alternates = false;
  std::optional<std::uint32_t> last_button;
  float last_press = -std::numeric_limits<float>::infinity();
};

void answer_hijack_prompts(PromptTracker& tracker, const std::vector<HijackPrompt>& prompts,
                           input::InputState& input, float t);

}  // namespace kq::alpha::player
