#pragma once
// The engine's two random generators. Every random choice of the game is drawn from one of
// these with a fixed seed, so that the order of the draws (which is behaviour) repeats a run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kq {

// xorshift64 with the shifts 13, 7, 17. Records keep the state as two u32 words, low word
// first. A zero state would draw zero for ever, so it is refused.
class Xorshift64 {
 public:
  static constexpr std::optional<Xorshift64> from_state(std::uint64_t state) {
    if (state == 0) return std::nullopt;
    return Xorshift64(state);
  }
  static constexpr std::optional<Xorshift64> from_words(std::uint32_t low, std::uint32_t high) {
    return from_state(static_cast<std::uint64_t>(high) << 32 | low);
  }
  constexpr std::uint64_t state() const { return x_; }
  constexpr std::array<std::uint32_t, 2> words() const {
    return {static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(x_ >> 32)};
  }
  // Advances the state once and gives it.
  constexpr std::uint64_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 7;
    x_ ^= x_ << 17;
    return x_;
  }
  // One step, then the top 24 bits as a number in [0, 1) (exact in f32).
  constexpr float draw() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
  // One of n (n > 0): min(trunc(n × r), n − 1) of one draw.
  constexpr std::size_t pick(std::size_t n) { return pick_index(n, draw()); }

  // The product is taken in f32, as the draw is; a product rounded up to n gives the last.
  static constexpr std::size_t pick_index(std::size_t n, float r) {
    const float p = static_cast<float>(n) * r;
    if (!(p >= 0.0f)) return 0;
    if (n == 0) return 0;
    if (p >= static_cast<float>(n)) return n - 1;
    const auto i = static_cast<std::size_t>(p);
    return i < n ? i : n - 1;
  }

 private:
  explicit constexpr Xorshift64(std::uint64_t x) : x_(x) {}
  std::uint64_t x_;
};

// xorshift32 with the shifts 13, 17, 5. A zero state is refused for the same reason.
class Xorshift32 {
 public:
  static constexpr std::optional<Xorshift32> from_state(std::uint32_t state) {
    if (state == 0) return std::nullopt;
    return Xorshift32(state);
  }
  constexpr std::uint32_t state() const { return x_; }
  constexpr std::uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // One step, then the top 24 bits as a number in [0, 1).
  constexpr float draw() { return static_cast<float>(next() >> 8) * 0x1p-24f; }
  constexpr std::size_t pick(std::size_t n) { return Xorshift64::pick_index(n, draw()); }

 private:
  explicit constexpr Xorshift32(std::uint32_t x) : x_(x) {}
  std::uint32_t x_;
};

}  // namespace kq
