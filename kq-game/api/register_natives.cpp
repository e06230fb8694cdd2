// The registration of the native API: every table filled in its fixed order, the shop module,
// the constants, aliases and notices, the prelude chunks, then the GUI natives, the object
// filters, `ASSERT`, the HUD's `Net` and `Marker` natives and the layer natives.
#include "kq-game/api/api_prelude.hpp"
#include "kq-game/api/table_natives.hpp"
#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/shop/net_natives.hpp"
#include "kq-game/shop/shop_module.hpp"

namespace kq::game {

namespace {

using Step = std::expected<void, std::string>;

// Loads a piece of Lua source and runs it at once. A chunk that does not load is never called, and
// the error text of either stage goes back to the caller.
Step run_chunk(lua_State* L, std::string_view source, std::string_view chunk_name) {
  // The guard restores the stack on each way out, so a failed load or call leaves nothing behind
  // for the next step.
  StackGuard guard(L);
  if (auto r = load_text_chunk(L, source, chunk_name); !r) return r;
  return pcall(L, 0, 0);
}

// Makes sure of a sub-table of a global table.
void sub_table(lua_State* L, std::string_view dotted) {
  StackGuard guard(L);
  // The push is done for its side effect of having the table exist; the guard then drops the
  // pushed value.
  push_module_table(L, dotted);
}

void set_integer_constant(lua_State* L, std::string_view table, const char* name, int value) {
  StackGuard guard(L);
  push_module_table(L, table);
  lua_pushinteger(L, value);
  lua_setfield(L, -2, name);
}

}  // namespace

// Runs the steps in order and returns the first error, skipping the steps after it. Tables filled
// before the failure are not emptied again here, so a caller should not take a failed state as
// untouched.
std::expected<void, std::string> register_natives(LuaParts& parts,
                                                  std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  // The anchor is set before the first table is filled, so the host already has it when any native
  // is registered with it.
  host->anchor = parts.state->anchor();
  auto table = [&](std::string_view name, std::span<const NativeEntry> natives) {
    return register_native_table(parts, host, name, natives);
  };
  using namespace api;
  if (auto r = table("Airstrike", airstrike_natives()); !r) return r;  // 1
  {
    StackGuard guard(L);  // 2
    push_module_table(L, "Hud");
    // The shop module is installed into the table at index -1, so `Hud` has to be on top of the
    // stack at this point.
    if (auto r = install_shop_module(L, -1); !r) return r;
  }
  // A table name may come up more than once: `Object` and `Player` are filled in two passes each.
  // Keep the order when adding a row, since the list is run from top to bottom.
  const std::pair<std::string_view, std::span<const NativeEntry>> first_steps[] = {
      {"String", string_natives()},               // 3
      {"Debug", debug_natives()},                 // 4
      {"Tq", tq_natives()},                       // 5
      {"Object", object_natives()},               // 6
      {"Report", report_natives()},               // 7
      {"Human", human_natives()},                 // 8
      {"Human.Inventory", inventory_natives()},   // 9
      {"Weapon", weapon_natives()},               // 10
      {"Object", object_more_natives()},          // 11
      {"Player", player_boundary_natives()},      // 12
      {"Camera", camera_natives()},               // 13
      {"Player", player_natives()},               // 14
      {"Vehicle", vehicle_natives()},             // 15
      {"Sound", sound_library_natives()},         // 16
  };
  for (const auto& [name, natives] : first_steps) {
    if (auto r = table(name, natives); !r) return r;
  }
  // These two tables get no natives in this step; they only have to exist.
  for (auto sub : {"Graphics.Camera", "Graphics.Effect"}) sub_table(L, sub);  // 17
  if (auto r = table("Graphics.Atmosphere", atmosphere_natives()); !r) return r;
  if (auto r = table("Gui", gui_language_natives()); !r) return r;  // 18
  const std::pair<std::string_view, std::span<const NativeEntry>> middle_steps[] = {
      {"Ai", ai_natives()},                 // 19
      {"Tq", tq_asset_natives()},           // 20
      {"Ai", ai_order_natives()},           // 21
      {"Net", net_natives()},               // 22
      {"Tq", tq_save_natives()},            // 23
  };
  for (const auto& [name, natives] : middle_steps) {
    if (auto r = table(name, natives); !r) return r;
  }
  if (auto r = register_contract_notices(parts, host); !r) return r;
  // `Sys` gets its first half here because the alias below copies `StringToGuid` out of it.
  const std::pair<std::string_view, std::span<const NativeEntry>> late_steps[] = {
      {"Tq", tq_landing_natives()},         // 23
      {"__kq_support", support_natives()},  // 24
      {"Sound", sound_natives()},           // 25
      {"VO", vo_natives()},                 // 26
      {"Sys", sys_natives_first()},         // 27
  };
  for (const auto& [name, natives] : late_steps) {
    if (auto r = table(name, natives); !r) return r;
  }
  const std::pair<const char*, int> priorities[] = {{"PRIORITY_CINEMATIC", 0},
                                                    {"PRIORITY_BRIEFING", 1},
                                                    {"PRIORITY_SCRIPTED_CONTRACT", 2},
                                                    {"PRIORITY_SCRIPTED_BOUNTIES", 3},
                                                    {"PRIORITY_SCRIPTED_FREEPLAY", 4}};
  // The values become fields of the `VO` table, so `VO.PRIORITY_CINEMATIC` is 0 and
  // `VO.PRIORITY_SCRIPTED_FREEPLAY` is 4.
  for (const auto& [name, value] : priorities) set_integer_constant(L, "VO", name, value);
  {
    // One function under two names.
    StackGuard guard(L);
    push_module_table(L, "Sys");
    // If this ran before the first `Sys` step, the field would read as nil and the global would be
    // set to nil without any error.
    lua_getfield(L, -1, "StringToGuid");
    lua_setfield(L, LUA_GLOBALSINDEX, "StringToGuid");
  }
  if (auto r = table("Sys", sys_natives_second()); !r) return r;
  if (auto r = run_chunk(L, kMathPrelude, "=kq-math"); !r) return r;
  if (auto r = run_chunk(L, kTablePrelude, "=kq-table"); !r) return r;
  if (auto r = run_chunk(L, kGuiPrelude, "=kq-gui"); !r) return r;
  {
    // The GUI registration brings the HUD state's `String.GetHash`, which answers nil for a
    // non-text; a script host keeps its own, which answers no value.
    StackGuard guard(L);
    push_module_table(L, "String");
    // The position is kept as an absolute index because the registration below may change the top
    // of the stack, which would shift a relative one.
    int string_table = lua_gettop(L);
    // The host's own function now sits at string_table + 1 and is kept there while the GUI
    // registration replaces the field.
    lua_getfield(L, string_table, "GetHash");
    if (auto r = gui::register_gui_natives(L); !r) return std::unexpected(r.error());
    // The table is fetched anew, so the saved function goes into whatever `String` table stands
    // after the GUI registration.
    push_module_table(L, "String");
    lua_pushvalue(L, string_table + 1);
    lua_setfield(L, -2, "GetHash");
  }
  if (auto r = run_chunk(L, kObjectFilterPrelude, "=kq-objectfilter"); !r) return r;
  if (auto r = register_assert(parts, host); !r) return r;      // 31
  if (auto r = register_net_natives(parts, host); !r) return r;  // 32
  // The last use of the host pointer, so it is moved; the steps before it have to leave it intact.
  // A step added after this line would find it empty.
  return register_layer_natives(parts, std::move(host));
}

}  // namespace kq::game
