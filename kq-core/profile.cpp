/*
 * Sums elapsed time by label in a list that each thread has for itself, so adding takes no lock. A
 * count of nanoseconds is split into seconds and a rest before it is added or appended, and taking
 * the profile moves the list out.
 */
#include "kq-core/profile.hpp"

#include <utility>

#include "kq-core/fatal.hpp"

namespace kq {
namespace {
thread_local std::vector<ProfileEntry> t_profile;
}

Duration Duration::from(std::chrono::nanoseconds d) {
  // A negative time counts as zero.
  auto n = d.count() < 0 ? 0 : static_cast<uint64_t>(d.count());
  return Duration{n / 1'000'000'000u, static_cast<uint32_t>(n % 1'000'000'000u)};
}

Duration& Duration::operator+=(const Duration& o) {
  uint64_t secs;
  if (__builtin_add_overflow(this->secs, o.secs, &secs)) fatal_stop("overflow when adding durations");
  uint32_t nanos = this->nanos + o.nanos;
  // Two rests below one second sum to less than two, so one carry is enough: 0.7 s + 0.6 s gives 1
  // s and 300'000'000 ns.
  if (nanos >= 1'000'000'000u) {
    nanos -= 1'000'000'000u;
    if (__builtin_add_overflow(secs, uint64_t{1}, &secs)) fatal_stop("overflow when adding durations");
  }
  this->secs = secs;
  this->nanos = nanos;
  return *this;
}

void profile_phase(std::string_view label, Duration elapsed) {
  for (auto& e : t_profile) {
    if (e.label == label) {
      e.total += elapsed;
      return;
    }
  }
  t_profile.push_back(ProfileEntry{label, elapsed});
}

void profile_phase(std::string_view label, std::chrono::nanoseconds elapsed) {
  profile_phase(label, Duration::from(elapsed));
}

std::vector<ProfileEntry> take_profile() { return std::exchange(t_profile, {}); }

}  // namespace kq
