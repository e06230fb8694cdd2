/*
 * Brings the Lua GUI scripts in line with the HUD's request by comparing it with the copy held in
 * HudState and calling a snippet when they differ. run_support handles the bomb first and the menu
 * second, and a failed bomb call returns before the menu is looked at. Values go to the constant
 * snippets as chunk arguments, while the options text is put together from two fixed words.
 * Failures become log lines.
 */
#include "kq-alpha/gamehud/support_menu.hpp"

#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/host_notices.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::string_view kBombKey = "VzaCon01_SatBomb";
constexpr std::string_view kBombName = "Satellite Guided Bomb";

constexpr std::string_view kRemove = R"(local key = ...
local d = ZuvSupportData.tFreebieData[key]
if d ~= nil and d.bActive then ZuvSupportData.RemoveFreebie(key) end
)";

// A key without freebie data is left alone. An active entry only has its quantity set; AddFreebie
// is reserved for entries that are not active.
constexpr std::string_view kGrant = R"(local key, qty = ...
local d = ZuvSupportData.tFreebieData[key]
if d == nil then return end
if d.oSupport.oDesignator then d.oSupport.oDesignator.sAATestLevel = nil end
d.oSupport.sFactionId = false
if d.bActive then ZuvPmc.SetFreebieQty(d.sName, qty)
else ZuvSupportData.AddFreebie(key, qty, nil, nil, 1) end
)";

// A missing widget list becomes an empty table, so the chunk then succeeds without touching a
// widget and the caller stores the new menu state.
constexpr std::string_view kMenu = R"(local open = ...
local list = ZuvGuiInterface._GetWidgetsForPlayers(Sys.StringToGuid("0x1"), "Support Menu") or {}
for _, w in ipairs(list) do
  if open then w:Open() else w:Close() end
end
)";

std::expected<void, std::string> mirror_bomb(lua_State* L, std::uint8_t bomb_state, std::uint32_t quantity) {
  game::StackGuard guard(L);
  if (bomb_state == 2) {
    return call_snippet(L, kRemove, "kq-hud support", [](lua_State* S) {
      game::push_string(S, kBombKey);
      return 1;
    });
  }
  return call_snippet(L, kGrant, "kq-hud support", [quantity](lua_State* S) {
    game::push_string(S, kBombKey);
    lua_pushnumber(S, quantity);
    return 2;
  });
}

}  // namespace

// A request without the bomb, or with another item, counts as state 2 with quantity 0, which
// mirror_bomb turns into a removal.
bool run_support(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  lua_State* L = state.host->L();
  std::uint8_t bomb = 2;
  std::uint32_t quantity = 0;
  if (request.support_item && request.support_item->name == kBombName) {
    bomb = request.support_item->state;
    quantity = request.support_item->quantity;
  }
  bool mirror = false;
  // A stored 255 forces a call whatever is requested. Otherwise two removed states need none, and
  // two present states are compared by state and quantity: state 0 with 3 becoming state 0 with 2
  // runs the grant again.
  if (state.bomb_state == 255) {
    mirror = true;
  } else if (state.bomb_state == 2 && bomb == 2) {
    mirror = false;
  } else if (state.bomb_state != 2 && bomb != 2) {
    mirror = state.bomb_state != bomb || state.bomb_quantity != quantity;
  } else {
    mirror = true;
  }
  if (mirror) {
    // Stored before the call, so a failed bomb call is not repeated next turn unless the request
    // changes.
    state.bomb_state = bomb;
    state.bomb_quantity = quantity;
    if (auto r = mirror_bomb(L, bomb, quantity); !r) {
      log.push_back(kq::format("support: {}", r.error()));
      return false;
    }
  }
  if (request.support_menu_open != state.support_menu) {
    // Going from 2 to 0 only updates the stored value; 2 to 1 still opens the menu and 1 to 0
    // closes it.
    if (!(state.support_menu == 2 && request.support_menu_open == 0)) {
      game::StackGuard guard(L);
      const bool open = request.support_menu_open != 0;
      auto r = call_snippet(L, kMenu, "kq-hud support menu", [open](lua_State* S) {
        lua_pushboolean(S, open ? 1 : 0);
        return 1;
      });
      if (!r) {
        // Not stored: the change is tried again next turn.
        log.push_back(kq::format("support: {}", r.error()));
        return false;
      }
    }
    state.support_menu = request.support_menu_open;
  }
  return true;
}

std::string options_text(bool rumble, bool y_inverted) {
  return kq::format(
      "rawset(Sys, \"RumbleEnabled\", function() return {} end)\n"
      "             rawset(Sys, \"YAxisInverted\", function() return {} end)",
      rumble ? "true" : "false", y_inverted ? "true" : "false");
}

void run_script_options(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  const auto& o = request.options;
  const std::array<std::uint8_t, 4> now = {static_cast<std::uint8_t>(o.subtitles), static_cast<std::uint8_t>(o.tutorials),
                                           static_cast<std::uint8_t>(o.y_inverted), static_cast<std::uint8_t>(o.rumble)};
  if (state.options_mirrored == now) return;
  // Stored ahead of the script updates, so a failing snippet is logged once per change and not on
  // every turn.
  state.options_mirrored = now;
  game::set_scripts_subtitles(*state.host, o.subtitles);
  game::set_scripts_tutorials(*state.host, o.tutorials);
  // The text holds only the two Lua words, never a value from outside.
  if (auto r = game::run_snippet(*state.host, options_text(o.rumble, o.y_inverted), "kq-hud options"); !r) {
    log.push_back(kq::format("options: {}", kq::display(r.error())));
  }
}

}  // namespace kq::alpha::gamehud
