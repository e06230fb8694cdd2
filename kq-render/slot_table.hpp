#pragma once
// A growable table of slots named by (index, generation) handles. A released slot's generation
// is advanced, so every copy of the old handle stops matching; released slots are reused last
// released first.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-render/render_error.hpp"

namespace kq::render {

template <class T>
class SlotTable {
 public:
  SlotHandle insert(T value) {
    ++live_;
    if (!free_.empty()) {
      std::uint32_t i = free_.back();
      free_.pop_back();
      slots_[i].value.emplace(std::move(value));
      return {i, slots_[i].generation};
    }
    slots_.push_back(Slot{0, std::optional<T>(std::move(value))});
    return {static_cast<std::uint32_t>(slots_.size() - 1), 0};
  }

  T* get(SlotHandle h) {
    if (h.index >= slots_.size()) return nullptr;
    Slot& s = slots_[h.index];
    if (!s.value || s.generation != h.generation) return nullptr;
    return &*s.value;
  }
  const T* get(SlotHandle h) const { return const_cast<SlotTable*>(this)->get(h); }

  // Empties the slot and hands its value back (the caller destroys the GPU side), or none when
  // the handle is not live.
  std::optional<T> remove(SlotHandle h) {
    if (!get(h)) return std::nullopt;
    Slot& s = slots_[h.index];
    std::optional<T> out = std::move(s.value);
    s.value.reset();
    s.generation = h.generation + 1;  // unsigned: wraps
    free_.push_back(h.index);
    --live_;
    return out;
  }

  std::uint32_t live() const { return live_; }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    std::optional<T> value;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::uint32_t live_ = 0;
};

}  // namespace kq::render
