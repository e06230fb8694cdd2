#pragma once
// A Lua allocator that bounds what one stretch of work allocates (the scripts' save data while it
// is read back). Only blocks made during that work give credit back when freed: a collection
// that frees objects from before would otherwise hand the work their memory as well.
#include <cstddef>
#include <unordered_map>

#include "kq-game/host/lua_util.hpp"

namespace kq::game {

struct AllocationBudget {
  lua_Alloc inner = nullptr;
  void* inner_ud = nullptr;
  std::size_t limit = 0;
  std::size_t charged = 0;
  // What each block made or grown during the work was charged.
  std::unordered_map<void*, std::size_t> own;
};

// The `lua_Alloc` over an `AllocationBudget` (its `ud`): refuses growth past the limit, never
// refuses a shrink or a free.
void* budget_alloc(void* ud, void* ptr, size_t osize, size_t nsize);

}  // namespace kq::game
