#pragma once
// What the co-op session asks of its network layer, as poll-style interfaces driven from the one
// "coop" thread: nothing here blocks except `NetRuntime::wait`. The real layer is QUIC
// (quic_network.hpp); tests drive the session over an in-process fake on a virtual clock.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-net/invite.hpp"

namespace kq::net {

// Nanoseconds on the runtime's own monotonic clock.
using Nanos = int64_t;
inline constexpr Nanos kNever = INT64_MAX;
inline constexpr Nanos kSecond = 1'000'000'000;

inline constexpr std::string_view kCoopAlpn = "kq-alpha/coop/1";

// One half-pair of the bidirectional stream on which Hello, Welcome and Bye travel.
class Stream {
 public:
  virtual ~Stream() = default;
  // Copies received bytes into `out`: how many (0 while nothing is waiting), or the text of the
  // failure or of the end of the stream.
  virtual std::expected<size_t, std::string> read(std::span<uint8_t> out) = 0;
  // Takes as many bytes as flow control allows now (possibly none), or fails with a text.
  virtual std::expected<size_t, std::string> write(std::span<const uint8_t> bytes) = 0;
  // Ends the sending half after what was written.
  virtual void finish() = 0;
  // True once the peer has everything up to the finish, or the stream was stopped.
  virtual bool stopped() = 0;
};

struct PathInfo {
  Nanos rtt = 0;
  bool relayed = false;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Joiner: none while the handshake runs, then success or the failure's text.
  virtual std::optional<std::expected<void, std::string>> poll_established() = 0;
  // Host: the first stream the peer opened, none while it has not.
  virtual std::optional<std::expected<Stream*, std::string>> poll_accept_stream() = 0;
  // Joiner: opens the stream.
  virtual std::expected<Stream*, std::string> open_stream() = 0;
  // The next datagram, none while nothing is waiting, or the connection's error once it ended.
  virtual std::optional<std::expected<std::vector<uint8_t>, std::string>> poll_datagram() = 0;
  virtual std::expected<void, std::string> send_datagram(std::span<const uint8_t> bytes) = 0;
  virtual std::optional<PathInfo> selected_path() = 0;
  virtual void close(uint64_t code, std::string_view reason) = 0;
};

// A transport address of an endpoint: a relay server's URL, or a direct socket address.
using TransportAddr = std::variant<std::string, SocketAddr>;

// What one accept poll gives.
struct Incoming {
  std::unique_ptr<Connection> connection;  // a completed handshake
  std::string error;                       // else the attempt's failure
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual std::array<uint8_t, 32> id() = 0;
  // Whether the endpoint has reached its relay server; with no relay servers it never does.
  virtual bool online() = 0;
  virtual std::vector<TransportAddr> addresses() = 0;
  // Host: the next incoming connection or failed attempt, none while nothing came. Gives
  // `closed` once the endpoint no longer takes attempts.
  virtual std::optional<Incoming> poll_accept(bool& closed) = 0;
  // Joiner: starts a connection to the invite's host; poll it until it is established.
  virtual std::unique_ptr<Connection> connect(const Invite& invite, std::string_view alpn) = 0;
  // Closes every connection and the endpoint.
  virtual void close() = 0;
};

// The layer makes the endpoint's fresh Ed25519 key itself, from the system's secure random
// source: every open is a new endpoint id.
struct EndpointConfig {
  bool relays = false;  // use the layer's default relay servers and address lookup
  bool accept = true;   // take incoming connections (a host); a joiner's endpoint takes none
  std::vector<std::string> alpns;
};

// The co-op thread's runtime: a clock, a wait that wakes on network activity, a woken command
// channel or a deadline, a coin for the random-first selects, and endpoints.
class NetRuntime {
 public:
  virtual ~NetRuntime() = default;
  virtual Nanos now() = 0;
  virtual void wait(Nanos deadline) = 0;
  virtual uint32_t random_below(uint32_t n) = 0;
  virtual std::expected<std::unique_ptr<Endpoint>, std::string> open(
      const EndpointConfig& config) = 0;
};

}  // namespace kq::net
