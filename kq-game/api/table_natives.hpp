#pragma once
// The native tables' entries in registration order, one getter per registration step, and the
// bodies several names share.
#include <span>

#include "kq-game/api/api_natives.hpp"

namespace kq::game::api {

// Shared bodies: no values, true, false, the integer 1, nil.
int shared_nothing(lua_State* L, HostContext& host);
int shared_true(lua_State* L, HostContext& host);
int shared_false(lua_State* L, HostContext& host);
int shared_one(lua_State* L, HostContext& host);
int shared_nil(lua_State* L, HostContext& host);

std::span<const NativeEntry> airstrike_natives();
std::span<const NativeEntry> tq_natives();           // step 5
std::span<const NativeEntry> tq_asset_natives();     // step 20
std::span<const NativeEntry> tq_save_natives();      // step 23, before the notices
std::span<const NativeEntry> tq_landing_natives();   // step 23, after the notices
std::span<const NativeEntry> object_natives();       // step 6
std::span<const NativeEntry> object_more_natives();  // step 11
std::span<const NativeEntry> report_natives();
std::span<const NativeEntry> human_natives();
std::span<const NativeEntry> inventory_natives();
std::span<const NativeEntry> weapon_natives();
std::span<const NativeEntry> sound_library_natives();  // step 16
std::span<const NativeEntry> sound_natives();          // step 25
std::span<const NativeEntry> ai_natives();             // step 19
std::span<const NativeEntry> ai_order_natives();       // step 21
std::span<const NativeEntry> net_natives();
std::span<const NativeEntry> support_natives();
std::span<const NativeEntry> vo_natives();
std::span<const NativeEntry> sys_natives_first();   // up to StringToGuid
std::span<const NativeEntry> sys_natives_second();  // after the global alias
std::span<const NativeEntry> debug_natives();
std::span<const NativeEntry> string_natives();           // step 3
std::span<const NativeEntry> player_boundary_natives();  // step 12
std::span<const NativeEntry> camera_natives();           // step 13
std::span<const NativeEntry> player_natives();           // step 14
std::span<const NativeEntry> vehicle_natives();          // step 15
std::span<const NativeEntry> atmosphere_natives();       // step 17
std::span<const NativeEntry> gui_language_natives();     // step 18

// The contract notices of step 23 and the global `ASSERT` of step 31.
std::expected<void, std::string> register_contract_notices(LuaParts& parts,
                                                           std::shared_ptr<HostContext> host);
std::expected<void, std::string> register_assert(LuaParts& parts, std::shared_ptr<HostContext> host);

}  // namespace kq::game::api
