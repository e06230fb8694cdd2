#pragma once
// The hijack group of natives: the `Controller` constants, animation, attachment and physics
// calls on objects, the hijack's start and end on vehicles, pad rumble and camera shake. Every
// host gets them after the main API; their requests ride inside `Hijack` script requests.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "kq-game/host/host_context.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game {

// The camera's guid as the scripts see it.
inline constexpr std::uint32_t kCameraGuid = 0x2FFFFF01;

// The control numbers of the `Controller` table.
namespace control {
inline constexpr std::uint32_t kRPadUp = 5;
inline constexpr std::uint32_t kRPadDown = 6;
inline constexpr std::uint32_t kRPadLeft = 7;
inline constexpr std::uint32_t kRPadRight = 8;
inline constexpr std::uint32_t kLStickLeft = 9;
inline constexpr std::uint32_t kLStickRight = 10;
inline constexpr std::uint32_t kLStickUp = 11;
inline constexpr std::uint32_t kLStickDown = 12;
}  // namespace control

// Registers the group in its fixed order; the first Lua error ends it.
std::expected<void, std::string> register_hijack_natives(LuaParts& parts,
                                                         std::shared_ptr<HostContext> host);

}  // namespace kq::game
