// A Lua state that runs out of memory in the middle of a native: the call raises a Lua error in
// the script (named after the native where the native itself met it) and nothing crashes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

struct Budget {
  lua_Alloc inner = nullptr;
  void* inner_ud = nullptr;
  long left = -1;  // growing allocations before the one that fails; -1 for none to fail
};

void* limited_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<Budget*>(ud);
  if (nsize > osize && b->left >= 0) {
    // One allocation fails and the next ones succeed, so the error's own text can be made.
    if (b->left-- == 0) return nullptr;
  }
  return b->inner(b->inner_ud, ptr, osize, nsize);
}

using OutOfMemory = testing::GuiState;

TEST_F(OutOfMemory, CallbackStoreFailsAsANamedLuaError) {
  Budget budget;
  budget.inner = lua_getallocf(L(), &budget.inner_ud);
  lua_setallocf(L(), limited_alloc, &budget);
  run("W = G.CreateWidget('w') F = function() end Limit = nil");
  bool named = false;
  for (long n = 0; n < 400 && !named; ++n) {
    lua_getglobal(L(), "_GuiInternal");
    lua_getfield(L(), -1, "SetWidgetUpdateCallback");
    lua_getglobal(L(), "W");
    lua_getglobal(L(), "F");
    budget.left = n;
    int status = lua_pcall(L(), 2, 0, 0);
    budget.left = -1;
    if (status != 0) {
      std::string message = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "";
      named = message.find("SetWidgetUpdateCallback: not enough memory") != std::string::npos;
      lua_pop(L(), 1);
    }
    lua_pop(L(), 1);
  }
  lua_setallocf(L(), budget.inner, budget.inner_ud);
  EXPECT_TRUE(named);
  // The state is still usable.
  EXPECT_EQ(number("return G.CreateWidget('after')"), 2);
}

}  // namespace
}  // namespace kq::game::gui
