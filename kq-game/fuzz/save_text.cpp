// The scripts' save data: a text read back as a Lua table constructor in an empty
// environment, within the limits of memory, time and instructions.
#include <lua5.1/lua.hpp>

#include "kq-game/host/script_host.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua_State* L = luaL_newstate();
  if (!L) return 0;
  // Tighter than the game's so that a run stays short; the bounds are the same code.
  kq::game::SaveTextLimits limits;
  limits.memory_bytes = 16u << 20;
  limits.deadline = std::chrono::milliseconds(200);
  limits.instructions = 1'000'000;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kq::game::evaluate_save_text(L, text, limits);
  lua_close(L);
  return 0;
}
