#pragma once
// The `Net` natives that announce tutorial messages, PDA missions and objectives, radar
// objectives and objective messages, and the `Marker` natives; all record into the host
// context's `HudRecord`, which each call borrows whole.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <lua5.1/lua.hpp>

#include "kq-game/host/host_context.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game {

// The HUD natives' argument conversions.
namespace hud_arg {
// A number's digits (integers plainly, others in their shortest decimal form), a string
// itself, anything else or nothing the empty text.
std::string text(lua_State* L, int index);
// As `text`, and every other kind by name: "nil", "true", "false", "lightuserdata", ...
std::string full_text(lua_State* L, int index);
// A number not below 0 (truncated, saturated, NaN 0) or a light userdata.
std::optional<std::uint32_t> guid(lua_State* L, int index);
float number(lua_State* L, int index, float otherwise = 0);
// A number clamped to 0..255 and truncated (NaN 0); anything else 255.
std::uint8_t channel(lua_State* L, int index);
// A number truncated to a signed 64-bit integer with saturation (NaN 0); anything else 0.
std::int64_t whole(lua_State* L, int index);
}  // namespace hud_arg

// Registers the `Net` recording natives and the `Marker` natives in their fixed order.
std::expected<void, std::string> register_net_natives(LuaParts& parts, std::shared_ptr<HostContext> host);

}  // namespace kq::game
