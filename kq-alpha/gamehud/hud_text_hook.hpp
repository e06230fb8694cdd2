#pragma once
// The HUD's text hook: the Flash player calls it for every text field holding "[" and shows
// what it returns. It expands the text against the GUI state when that state can be borrowed
// for reading, and otherwise gives the text back unchanged: it never fails and never waits.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kq::alpha {

// A value lent out under counted borrows: any number of shared borrows (up to a maximum) or
// one exclusive borrow while it is changed. Used on one thread only, so it takes no lock.
template <class T>
class BorrowCell {
 public:
  explicit BorrowCell(T value, uint32_t max_shared = std::numeric_limits<uint32_t>::max() - 1)
      : value_(std::move(value)), max_shared_(max_shared) {}

  bool try_borrow_shared() {
    if (exclusive_ || shared_ >= max_shared_) return false;
    ++shared_;
    return true;
  }
  void release_shared() { --shared_; }
  bool try_borrow_exclusive() {
    if (exclusive_ || shared_ > 0) return false;
    exclusive_ = true;
    return true;
  }
  void release_exclusive() { exclusive_ = false; }

  const T& get() const { return value_; }
  T& get_mut() { return value_; }
  uint32_t shared_count() const { return shared_; }
  bool exclusively_borrowed() const { return exclusive_; }

 private:
  T value_;
  uint32_t max_shared_;
  uint32_t shared_ = 0;
  bool exclusive_ = false;
};

using HudTextHook = std::function<std::string(std::string_view)>;

// The hook keeps one shared handle to the state, so the state lives as long as the hook.
// `expand` is the GUI runtime's text expansion (string-table references and button tags).
template <class State>
HudTextHook make_hud_text_hook(
    std::shared_ptr<BorrowCell<State>> state,
    std::function<std::string(const State&, std::string_view)> expand) {
  return [state = std::move(state), expand = std::move(expand)](std::string_view text) {
    if (!state->try_borrow_shared()) return std::string(text);
    std::string out = expand(state->get(), text);
    state->release_shared();
    return out;
  };
}

}  // namespace kq::alpha
