#pragma once
// The session task that runs on the co-op thread: hosting, joining and the connected exchange.
#include <memory>
#include <optional>
#include <string>

#include "kq-net/coop_session.hpp"
#include "kq-net/message_reader.hpp"
#include "kq-net/transport.hpp"

namespace kq::net {

inline constexpr uint16_t kProtocolVersion = 1;
inline constexpr Nanos kRelayWait = 10 * kSecond;
inline constexpr Nanos kGreetingLimit = 30 * kSecond;
inline constexpr Nanos kJoinLimit = 30 * kSecond;
inline constexpr Nanos kByeWait = kSecond / 2;
inline constexpr Nanos kLinkTick = kSecond;

// Everything the session task is handed.
struct SessionInputs {
  NetRuntime& rt;
  const EventSink& sink;
  Receiver<CoopCommand>& commands;
  const CoopConfig& config;
};

// Hosts without an invite, joins with one; a failure text goes to the game as Failed.
void run_session(SessionInputs in, const std::optional<Invite>& invite);

// A host's endpoint takes incoming connections (`accept`); a joiner's takes none.
std::expected<std::unique_ptr<Endpoint>, std::string> open_endpoint(NetRuntime& rt,
                                                                    const CoopConfig& config,
                                                                    bool accept);

std::expected<void, std::string> host_session_task(SessionInputs in);

struct Greeted {
  std::unique_ptr<Connection> connection;
  Stream* stream = nullptr;
  Hello hello;  // the friend's Hello, or the host's Welcome
  // The greeting's reader reads on in the connected loop: a message that came with the greeting,
  // or the part of one, is not lost.
  std::unique_ptr<MessageReader> reader;
  std::deque<ReaderItem> messages;
};
// Host side, on one connection. None when the deadline passed first.
std::optional<std::expected<Greeted, std::string>> greet_friend(
    NetRuntime& rt, std::unique_ptr<Connection> connection, const CoopConfig& config,
    Nanos deadline);

std::expected<void, std::string> join_session_task(SessionInputs in, const Invite& invite);
// None when the deadline passed first.
std::optional<std::expected<Greeted, std::string>> join_session(NetRuntime& rt, Endpoint& endpoint,
                                                                const Invite& invite,
                                                                const CoopConfig& config,
                                                                Nanos deadline);

// True when the other side is gone, false when this side closed.
bool connected_loop(NetRuntime& rt, Greeted& greeted, const EventSink& sink,
                    Receiver<CoopCommand>& commands);

}  // namespace kq::net
