#pragma once
// The per-thread phase profile: each timed phase adds its elapsed time under its label; the
// pace report takes the list at the end of each period.
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kq {

// Seconds and nanoseconds below one second, like the clock's own durations.
struct Duration {
  uint64_t secs = 0;
  uint32_t nanos = 0;

  static Duration from(std::chrono::nanoseconds d);
  // Adds with a carry into the seconds; an overflow of the seconds is a fatal stop.
  Duration& operator+=(const Duration& o);
  friend bool operator==(const Duration&, const Duration&) = default;
};

struct ProfileEntry {
  std::string_view label;  // a string constant: the profile keeps the reference
  Duration total;
};

// Adds to the entry whose label has the same text, or appends one.
void profile_phase(std::string_view label, Duration elapsed);
void profile_phase(std::string_view label, std::chrono::nanoseconds elapsed);

// Hands over this thread's entries in first-use order and starts an empty list.
std::vector<ProfileEntry> take_profile();

}  // namespace kq
