#pragma once
// The game's handle on the co-op session, which runs the network side on a thread of its own
// ("coop"). The game sends commands and drains events once a tick; it never waits on either.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-core/channel.hpp"
#include "kq-net/coop_message.hpp"
#include "kq-net/invite.hpp"
#include "kq-net/transport.hpp"

namespace kq::net {

struct CoopConfig {
  std::string name = "Player";
  uint16_t version = 1;
  uint8_t hero = 0;
  bool internet = true;  // false: this network only (--coop-local)
};

struct CoopCommand {
  struct Snapshot {
    HeroState state;
  };
  struct Close {};
  std::variant<Snapshot, Close> v;
};

struct CoopEvent {
  struct Invite {
    net::Invite invite;
  };
  struct Joined {
    Hello hello;
  };
  struct Snapshot {
    double received_at = 0;  // this side's session clock when the datagram was taken in
    HeroState state;
  };
  struct Link {
    std::chrono::nanoseconds rtt{0};
    bool relayed = false;
  };
  struct Gone {
    std::string text;
  };
  struct Failed {
    std::string text;
  };
  std::variant<Invite, Joined, Snapshot, Link, Gone, Failed> v;
};

using SessionClock = std::chrono::steady_clock;

// Wakes the co-op thread's wait when a command is queued; an eventfd, so a wake that comes
// before the wait is not lost.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void wake();
  void drain();
#ifdef _WIN32
  // Winsock waits on sockets alone: a loopback datagram socket that sends to itself (a SOCKET).
  using Handle = uintptr_t;
  static constexpr Handle kNone = ~Handle{0};
#else
  using Handle = int;
  static constexpr Handle kNone = -1;
#endif
  Handle fd() const { return fd_; }

 private:
  Handle fd_ = kNone;
};

// Events waiting for the game at most (half a minute of snapshots at 30 a second).
inline constexpr size_t kEventQueue = 1024;

// The session's sending end of the event channel, with the session clock's origin.
struct EventSink {
  Sender<CoopEvent> events;
  SessionClock::time_point start;
};
void send_event(const EventSink& sink, CoopEvent event);
// Seconds since the sink's start.
double sink_now(const EventSink& sink);

class CoopSession {
 public:
  CoopSession(Receiver<CoopEvent> events, SessionClock::time_point start,
              Sender<CoopCommand> commands, std::shared_ptr<Waker> waker);
  CoopSession(CoopSession&& o) noexcept;
  CoopSession& operator=(CoopSession&&) noexcept;
  ~CoopSession();

  Receiver<CoopEvent> events;
  SessionClock::time_point start;
  std::optional<Sender<CoopCommand>> commands;
  std::shared_ptr<Waker> waker;
};

// The session side's ends of a fresh pair of channels, for the thread body or for a test that
// plays the session itself.
struct SessionEnds {
  EventSink sink;
  Receiver<CoopCommand> commands;
  std::shared_ptr<Waker> waker;
};
std::pair<CoopSession, SessionEnds> make_coop_channels();

// The co-op thread's runtime: QUIC in play; a test may give its own.
using RuntimeFactory =
    std::function<std::expected<std::unique_ptr<NetRuntime>, std::string>(std::shared_ptr<Waker>)>;

CoopSession start_coop_session(const CoopConfig& config, std::optional<Invite> invite,
                               RuntimeFactory factory = {});
CoopSession host_coop(const CoopConfig& config);
CoopSession join_coop(const Invite& invite, const CoopConfig& config);

double session_now(const CoopSession& s);
std::vector<CoopEvent> poll_coop_event(CoopSession& s);
void send_coop_command(CoopSession& s, const HeroState& state);
void close_coop(CoopSession& s);

// The thread body: builds the runtime and runs the session task on it.
void run_session_thread(EventSink sink, std::optional<Invite> invite, CoopConfig config,
                        Receiver<CoopCommand> commands, std::shared_ptr<Waker> waker,
                        RuntimeFactory factory);

}  // namespace kq::net
