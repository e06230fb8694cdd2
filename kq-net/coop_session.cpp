#include "kq-net/coop_session.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "kq-core/fatal.hpp"
#include "kq-net/quic_network.hpp"
#include "kq-net/session_task.hpp"
#include "kq-net/socket_calls.hpp"

#ifndef _WIN32
#include <sys/eventfd.h>
#endif

namespace kq::net {

#ifdef _WIN32
Waker::Waker() {
  socket_t s = open_datagram_socket(AF_INET, true);
  if (s == kNoSocket) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close_socket(s);
    return;
  }
  fd_ = s;
}
Waker::~Waker() {
  if (fd_ != kNone) close_socket(fd_);
}
void Waker::wake() {
  if (fd_ == kNone) return;
  uint8_t one = 1;
  (void)socket_send(fd_, &one, 1, nullptr, 0);
}
void Waker::drain() {
  if (fd_ == kNone) return;
  uint8_t buf[64];
  while (socket_receive(fd_, buf, sizeof buf, nullptr, nullptr) > 0) {
  }
}
#else
Waker::Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
Waker::~Waker() {
  if (fd_ >= 0) ::close(fd_);
}
void Waker::wake() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}
void Waker::drain() {
  if (fd_ < 0) return;
  uint64_t n;
  (void)!::read(fd_, &n, sizeof n);
}
#endif

void send_event(const EventSink& sink, CoopEvent event) {
  auto& events = const_cast<Sender<CoopEvent>&>(sink.events);
  // A game that let go of its handle takes no events; the session carries on regardless. A peer
  // decides how many snapshots come: while the game does not drain them, the queue holds its
  // bound and later ones are dropped, as are link reports; the few others wait for room.
  if (std::holds_alternative<CoopEvent::Snapshot>(event.v) ||
      std::holds_alternative<CoopEvent::Link>(event.v))
    (void)events.try_send(std::move(event));
  else
    (void)events.send(std::move(event));
}

namespace {

// Seconds on the session clock since `start`, whole seconds and their fraction apart so that
// the nanoseconds lose nothing to the double.
double seconds_since(SessionClock::time_point start) {
  auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(SessionClock::now() - start).count();
  return static_cast<double>(d / 1'000'000'000) + static_cast<double>(d % 1'000'000'000) / 1e9;
}

}  // namespace

double sink_now(const EventSink& sink) { return seconds_since(sink.start); }

CoopSession::CoopSession(Receiver<CoopEvent> ev, SessionClock::time_point st,
                         Sender<CoopCommand> cmd, std::shared_ptr<Waker> w)
    : events(std::move(ev)), start(st), commands(std::move(cmd)), waker(std::move(w)) {}

CoopSession::CoopSession(CoopSession&& o) noexcept
    : events(std::move(o.events)),
      start(o.start),
      commands(std::move(o.commands)),
      waker(std::move(o.waker)) {
  o.commands.reset();
}

CoopSession& CoopSession::operator=(CoopSession&& o) noexcept {
  if (this != &o) {
    close_coop(*this);
    events = std::move(o.events);
    start = o.start;
    commands = std::move(o.commands);
    o.commands.reset();
    waker = std::move(o.waker);
  }
  return *this;
}

// Letting go of the handle closes the session.
CoopSession::~CoopSession() { close_coop(*this); }

std::pair<CoopSession, SessionEnds> make_coop_channels() {
  auto [cmd_tx, cmd_rx] = unbounded_channel<CoopCommand>();
  auto [ev_tx, ev_rx] = bounded_channel<CoopEvent>(kEventQueue);
  auto waker = std::make_shared<Waker>();
  auto start = SessionClock::now();
  return {CoopSession(std::move(ev_rx), start, std::move(cmd_tx), waker),
          SessionEnds{EventSink{std::move(ev_tx), start}, std::move(cmd_rx), waker}};
}

double session_now(const CoopSession& s) { return seconds_since(s.start); }

std::vector<CoopEvent> poll_coop_event(CoopSession& s) {
  std::vector<CoopEvent> out;
  for (;;) {
    auto e = s.events.try_recv();
    if (!e) break;
    out.push_back(std::move(*e));
  }
  return out;
}

void send_coop_command(CoopSession& s, const HeroState& state) {
  if (!s.commands) return;
  if (s.commands->send(CoopCommand{CoopCommand::Snapshot{state}}) && s.waker) s.waker->wake();
}

void close_coop(CoopSession& s) {
  if (!s.commands) return;
  (void)s.commands->send(CoopCommand{CoopCommand::Close{}});
  if (s.waker) s.waker->wake();
}

void run_session_thread(EventSink sink, std::optional<Invite> invite, CoopConfig config,
                        Receiver<CoopCommand> commands, std::shared_ptr<Waker> waker,
                        RuntimeFactory factory) {
  if (!factory) factory = [](std::shared_ptr<Waker> w) { return make_quic_runtime(std::move(w)); };
  // Nothing escapes the thread: what it throws (memory running out among it) ends the session
  // as its own failure.
  std::string failure;
  try {
    auto rt = factory(waker);
    if (!rt) {
      send_event(sink, CoopEvent{CoopEvent::Failed{"network runtime: " + rt.error()}});
      return;
    }
    run_session(SessionInputs{**rt, sink, commands, config}, invite);
    // The runtime goes first (its connections with it), then the channel ends.
    rt->reset();
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unknown failure";
  }
  send_event(sink, CoopEvent{CoopEvent::Failed{"the co-op session failed: " + failure}});
}

CoopSession start_coop_session(const CoopConfig& config, std::optional<Invite> invite,
                               RuntimeFactory factory) {
  auto [session, ends] = make_coop_channels();
  try {
    std::thread t([sink = std::move(ends.sink), invite = std::move(invite), config,
                   commands = std::move(ends.commands), waker = ends.waker,
                   factory = std::move(factory)]() mutable {
      pthread_setname_np(pthread_self(), "coop");
      run_session_thread(std::move(sink), std::move(invite), std::move(config), std::move(commands),
                         std::move(waker), std::move(factory));
    });
    t.detach();
  } catch (const std::system_error&) {
    kq::fatal_stop("spawn the co-op thread");
  }
  return std::move(session);
}

CoopSession host_coop(const CoopConfig& config) { return start_coop_session(config, std::nullopt); }
CoopSession join_coop(const Invite& invite, const CoopConfig& config) {
  return start_coop_session(config, invite);
}

}  // namespace kq::net
