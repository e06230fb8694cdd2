// The co-op link over real QUIC on loopback: two session threads of this process, as two games.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <thread>

#include "kq-net/coop_session.hpp"
#include "kq-net/quic_network.hpp"

namespace {

using namespace kq::net;
using Clock = std::chrono::steady_clock;

// The options are set inside the returned function, so each session that calls the factory builds
// its own runtime around its own waker.
RuntimeFactory loopback() {
  return [](std::shared_ptr<Waker> w) {
    QuicOptions o;
    o.loopback_only = true;
    return make_quic_runtime(std::move(w), o);
  };
}

// Polls until an event of type T turns up, or gives nothing once the limit has passed. Events of
// other kinds are passed over and not kept, so callers must wait for events in the order in which
// they expect them.
template <class T>
std::optional<T> next_of(CoopSession& s, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    for (auto& e : poll_coop_event(s))
      if (auto* v = std::get_if<T>(&e.v)) return *v;
    std::this_thread::yield();
  }
  return std::nullopt;
}

// Starts a host, waits for its invite and joins with it. If a wait runs out, ok stays false, and
// join may be empty, so callers must test ok before using join.
struct Linked {
  CoopSession host = start_coop_session(CoopConfig{"Host", 1, 0, false}, std::nullopt, loopback());
  std::optional<CoopSession> join;
  bool ok = false;
  Linked() {
    auto invite = next_of<CoopEvent::Invite>(host);
    if (!invite) return;
    join.emplace(start_coop_session(CoopConfig{"Friend", 1, 1, false}, invite->invite, loopback()));
    ok = next_of<CoopEvent::Joined>(*join) && next_of<CoopEvent::Joined>(host);
  }
};

// Two seconds and 500000000 nanoseconds give 2.5.
double seconds_of(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One hero datagram to the host, whose game echoes it back: median and worst of 300.
void BM_HeroRoundTrip(benchmark::State& state) {
  Linked l;
  if (!l.ok) {
    state.SkipWithError("no link");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 300; ++i) {
      HeroState s;
      s.position = {static_cast<float>(i), 0, 0};
      // The time covers both directions and also the polling on this thread, which plays both
      // games.
      auto t0 = Clock::now();
      send_coop_command(*l.join, s);
      auto at_host = next_of<CoopEvent::Snapshot>(l.host);
      // A lost datagram ends the run early after the wait in next_of; the short sample list is
      // then reported below as a skip, not as a result.
      if (!at_host) break;
      send_coop_command(l.host, at_host->state);
      if (!next_of<CoopEvent::Snapshot>(*l.join)) break;
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  if (us.size() < 300) {
    state.SkipWithError("datagrams lost");
    return;
  }
  std::sort(us.begin(), us.end());
  // With 300 sorted samples this is index 150, the upper of the two middle values.
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["worst_us"] = us.back();
}
// One iteration is enough, since it already takes 300 samples and the figures of interest are the
// counters.
BENCHMARK(BM_HeroRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU of the two session threads per second while each side sends 30 snapshots a second.
void BM_SessionThreadCpu(benchmark::State& state) {
  Linked l;
  if (!l.ok) {
    state.SkipWithError("no link");
    return;
  }
  double per_thread_ms = 0;
  for (auto _ : state) {
    rusage r0{};
    timespec m0{}, m1{};
    // Read only once the link is up, so the cost of connecting is not counted.
    getrusage(RUSAGE_SELF, &r0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m0);
    const auto start = Clock::now();
    const double run_s = 3.0;
    for (int i = 0; i < static_cast<int>(run_s * 30); ++i) {
      HeroState s;
      send_coop_command(l.host, s);
      send_coop_command(*l.join, s);
      poll_coop_event(l.host);
      poll_coop_event(*l.join);
      // Each wake-up is computed from the start, not from the last one, so delays do not add up:
      // round 0 ends at 33333 microseconds and round 89 at 3 seconds.
      std::this_thread::sleep_until(
          start + std::chrono::microseconds(static_cast<int64_t>((i + 1) * 1e6 / 30)));
    }
    rusage r1{};
    getrusage(RUSAGE_SELF, &r1);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m1);
    auto tv = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    const double process = tv(r1.ru_utime) + tv(r1.ru_stime) - tv(r0.ru_utime) - tv(r0.ru_stime);
    const double main_thread = seconds_of(m1) - seconds_of(m0);
    // What the process used beyond this thread is put down to the two session threads. If the
    // process used 0.5 s and this thread 0.2 s, that is 0.3 / 2 / 3 * 1000 = 50 ms per second for
    // each.
    per_thread_ms = (process - main_thread) / 2 / run_s * 1000;
  }
  state.counters["cpu_ms_per_s_per_thread"] = per_thread_ms;
}
BENCHMARK(BM_SessionThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
