#pragma once
// The value stack of one action run: a block of values and its top. A push checks its room
// with one compare and grows out of line, a pop only ends the top value: the action loop
// makes several of each per action, and over a std::vector the loop measured slower.
#include <cstddef>
#include <new>
#include <utility>

#include "kq-assets/flash/avm1/value.hpp"

namespace kq::assets::flash::avm1 {

class ValueStack {
 public:
  using value_type = ScriptValue;

  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ValueStack(ValueStack&& o) noexcept : begin_(o.begin_), top_(o.top_), cap_(o.cap_) {
    o.begin_ = o.top_ = o.cap_ = nullptr;
  }
  ValueStack& operator=(ValueStack&& o) noexcept {
    ValueStack taken(std::move(o));
    std::swap(begin_, taken.begin_);
    std::swap(top_, taken.top_);
    std::swap(cap_, taken.cap_);
    return *this;
  }
  ~ValueStack() {
    clear();
    ::operator delete(begin_);
  }

  bool empty() const { return top_ == begin_; }
  size_t size() const { return static_cast<size_t>(top_ - begin_); }
  size_t capacity() const { return static_cast<size_t>(cap_ - begin_); }
  ScriptValue* data() { return begin_; }
  const ScriptValue* data() const { return begin_; }
  ScriptValue* begin() { return begin_; }
  ScriptValue* end() { return top_; }
  const ScriptValue* begin() const { return begin_; }
  const ScriptValue* end() const { return top_; }
  ScriptValue& back() { return top_[-1]; }
  const ScriptValue& back() const { return top_[-1]; }
  ScriptValue& operator[](size_t i) { return begin_[i]; }
  const ScriptValue& operator[](size_t i) const { return begin_[i]; }

  void push_back(const ScriptValue& v) { emplace_back(v); }
  void push_back(ScriptValue&& v) { emplace_back(std::move(v)); }
  template <class... Args>
  ScriptValue& emplace_back(Args&&... args) {
    if (top_ == cap_) return emplace_grown(std::forward<Args>(args)...);
    ScriptValue* at = ::new (static_cast<void*>(top_)) ScriptValue(std::forward<Args>(args)...);
    ++top_;
    return *at;
  }
  void pop_back() {
    --top_;
    top_->~ScriptValue();
  }
  void clear() {
    while (top_ != begin_) pop_back();
  }

 private:
  ScriptValue* begin_ = nullptr;
  ScriptValue* top_ = nullptr;
  ScriptValue* cap_ = nullptr;

  // The value is made before the block moves: its arguments may be values of this stack.
  template <class... Args>
  [[gnu::noinline]] ScriptValue& emplace_grown(Args&&... args) {
    ScriptValue v(std::forward<Args>(args)...);
    grow();
    ScriptValue* at = ::new (static_cast<void*>(top_)) ScriptValue(std::move(v));
    ++top_;
    return *at;
  }
  [[gnu::noinline]] void grow() {
    const size_t size = this->size();
    const size_t room = capacity() < 16 ? 16 : 2 * capacity();
    auto* block = static_cast<ScriptValue*>(::operator new(room * sizeof(ScriptValue)));
    for (size_t i = 0; i < size; ++i) {
      ::new (static_cast<void*>(block + i)) ScriptValue(std::move(begin_[i]));
      begin_[i].~ScriptValue();
    }
    ::operator delete(begin_);
    begin_ = block;
    top_ = block + size;
    cap_ = block + room;
  }
};

}  // namespace kq::assets::flash::avm1
