#pragma once
// The seconds the scene's log lines report: whole seconds plus the nanoseconds below one
// second over 10^9, as a 32-bit float.
#include <chrono>

namespace kq::alpha::scene {

inline float seconds_since(std::chrono::steady_clock::time_point start) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  return static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f;
}

}  // namespace kq::alpha::scene
