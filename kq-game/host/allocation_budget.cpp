#include "kq-game/host/allocation_budget.hpp"

namespace kq::game {

void* budget_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<AllocationBudget*>(ud);
  std::size_t before = 0;  // what the block was charged so far (0 for a block from before)
  auto it = ptr ? b->own.find(ptr) : b->own.end();
  if (it != b->own.end()) before = it->second;
  if (nsize == 0) {
    b->charged -= before;
    if (it != b->own.end()) b->own.erase(it);
    return b->inner(b->inner_ud, ptr, osize, nsize);
  }
  const std::size_t old_size = ptr ? osize : 0;
  // A block from before is charged only what it grows by.
  std::size_t after = before;
  if (nsize > old_size) {
    const std::size_t more = nsize - old_size;
    if (b->charged + more > b->limit) return nullptr;
    after = before + more;
  } else {
    after = before > old_size - nsize ? before - (old_size - nsize) : 0;
  }
  void* out = b->inner(b->inner_ud, ptr, osize, nsize);
  if (!out) return nullptr;
  if (it != b->own.end()) b->own.erase(it);
  b->own[out] = after;
  b->charged = b->charged - before + after;
  return out;
}

}  // namespace kq::game
