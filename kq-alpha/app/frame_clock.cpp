/*
 * Converts uneven frame times into whole fixed ticks by keeping the unpaid remainder as a debt,
 * and formats profile totals for the pace report.
 */
#include "kq-alpha/app/frame_clock.hpp"

#include <algorithm>

#include "kq-core/text.hpp"

namespace kq::alpha {

std::chrono::nanoseconds capped_elapsed(std::chrono::nanoseconds elapsed) {
  // A clock that steps back adds nothing, and a long stall adds at most 0.25 s.
  return std::clamp(elapsed, std::chrono::nanoseconds{0}, std::chrono::nanoseconds{kFrameCapNanos});
}

double frame_seconds(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() > kFrameCapNanos) return 0.25;
  return std::chrono::duration<double>(std::max(elapsed, std::chrono::nanoseconds{0})).count();
}

void add_to_tick_debt(Duration& debt, std::chrono::nanoseconds elapsed) {
  debt += Duration::from(capped_elapsed(elapsed));
}

bool take_tick(Duration& debt) {
  if (debt.secs == 0 && debt.nanos < kTickNanos) return false;
  if (debt.nanos >= kTickNanos) {
    debt.nanos -= kTickNanos;
  } else {
    // Borrows a second when the nanoseconds are too few: 1 s and 0 ns becomes 0 s and 983,333,334
    // ns.
    --debt.secs;
    debt.nanos = debt.nanos + 1'000'000'000u - kTickNanos;
  }
  return true;
}

std::string join_with_commas(std::span<const ProfileEntry> entries, std::size_t limit, double seconds) {
  std::string out;
  // The floor prevents division by zero for an empty time span.
  const double per = std::max(seconds, 0.001);
  for (std::size_t i = 0; i < entries.size() && i < limit; ++i) {
    const double total = static_cast<double>(entries[i].total.secs) + entries[i].total.nanos * 1e-9;
    if (i) out += ", ";
    out += kq::format("{} {:.0}", entries[i].label, total * 1000.0 / per);
  }
  return out;
}

}  // namespace kq::alpha
