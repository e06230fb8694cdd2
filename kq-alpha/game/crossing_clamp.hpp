#pragma once
// Clamps whose bounds come from data: when the bounds cross, the lower bound wins instead of
// the undefined result of std::clamp. A NaN value stays NaN for the caller to refuse.
namespace kq::alpha::game {

template <class T>
constexpr T clamp_lower_wins(T v, T lo, T hi) {
  if (hi < lo) return lo;
  return v < lo ? lo : (hi < v ? hi : v);
}

}  // namespace kq::alpha::game
