#pragma once
// The frame's clock: the frame time with its cap, the debt of wall-clock time not yet paid out
// in fixed ticks, and the pace report's phase list.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "kq-core/profile.hpp"

namespace kq::alpha {

inline constexpr std::uint32_t kTickNanos = 16'666'666;
inline constexpr std::int64_t kFrameCapNanos = 250'000'000;
// The step every part of a tick is given, whatever the frame rate.
inline constexpr float kTickStep = 1.0f / 60.0f;

// The time since the previous frame, not below zero and capped at exactly 0.25 s.
std::chrono::nanoseconds capped_elapsed(std::chrono::nanoseconds elapsed);
// The frame time in seconds (0.25 above the cap).
double frame_seconds(std::chrono::nanoseconds elapsed);

// Adds a frame's capped time to the debt; an overflow is a fatal stop.
void add_to_tick_debt(Duration& debt, std::chrono::nanoseconds elapsed);
// Pays one tick out of the debt when it holds at least one.
bool take_tick(Duration& debt);

// "label ms-a-second" for at most `limit` entries, joined with ", ".
std::string join_with_commas(std::span<const ProfileEntry> entries, std::size_t limit, double seconds);

}  // namespace kq::alpha
