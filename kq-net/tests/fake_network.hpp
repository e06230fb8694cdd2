/*
 * Plays the other game and the clock with plain in-memory state. A test keeps a shared_ptr to a
 * FakeEndpointState or FakeConnState, fills the fields the session will read and later checks
 * those it wrote, while the fake classes act on the same objects. FakeNet::open gives a
 * FakeEndpoint, whose poll_accept and connect wrap a FakeConnState in a FakeConnection, which
 * lends out its one FakeStream. Functions queued with FakeNet::at run inside wait, on the caller's
 * stack, so scripted changes land while the session is waiting.
 */
#pragma once
// An in-process network on a virtual clock for the session's tests: the test scripts what the
// other game does at what time, and the session's waits jump the clock to the next scripted
// moment. A wait with nothing scheduled and no deadline is a test fault and throws, so a broken
// session can never hang the run.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "kq-net/coop_message.hpp"
#include "kq-net/transport.hpp"

namespace kq::net::testing {

struct FakeStreamState {
  std::vector<uint8_t> in;  // from the other game
  // Bytes before this index have been read. The buffer is not trimmed, so peer_sends can append at
  // any moment without upsetting the index.
  size_t in_pos = 0;
  bool in_end = false;
  std::optional<std::string> in_error;
  std::vector<uint8_t> out;  // what the session wrote
  bool finished = false;
  bool acks = true;  // whether the other game confirms the finish
};

struct FakeConnState {
  // Empty while the handshake is pending; then holds success or the failure's text.
  std::optional<std::expected<void, std::string>> established;
  bool stream_ready = false;
  std::optional<std::string> stream_error;
  FakeStreamState stream;
  std::deque<std::vector<uint8_t>> datagrams_in;
  std::optional<std::string> datagram_error;
  std::vector<std::vector<uint8_t>> datagrams_out;
  std::optional<PathInfo> path;
  std::optional<std::pair<uint64_t, std::string>> closed;
  bool dropped = false;
  // The virtual clock starts at 0, so -1 cannot be mistaken for a real moment.
  Nanos dropped_at = -1;

  void peer_sends(const CoopMessage& m) {
    auto f = encode_frame(m);
    stream.in.insert(stream.in.end(), f.begin(), f.end());
  }
  // The frames the session wrote, decoded.
  std::vector<CoopMessage> frames_out() const {
    std::vector<CoopMessage> out;
    for (size_t i = 0; i + 2 <= stream.out.size();) {
      // The length is little-endian: bytes 0x05 0x01 give 5 | 256 = 261.
      size_t n = static_cast<size_t>(stream.out[i] | stream.out[i + 1] << 8);
      auto m = decode_message(std::span<const uint8_t>(stream.out).subspan(i + 2, n));
      // A frame that fails to decode is left out, yet its length still moves i on, so the frames
      // after it are found.
      if (m) out.push_back(*m);
      i += 2 + n;
    }
    return out;
  }
};

class FakeStream final : public Stream {
 public:
  explicit FakeStream(std::shared_ptr<FakeConnState> s) : s_(std::move(s)) {}
  std::expected<size_t, std::string> read(std::span<uint8_t> out) override {
    auto& st = s_->stream;
    // Buffered bytes come before an error or the end: 10 unread bytes and a 4-byte buffer give
    // reads of 4, 4 and 2, and only then is in_error or in_end reported.
    if (st.in_pos < st.in.size()) {
      size_t n = std::min(out.size(), st.in.size() - st.in_pos);
      std::copy_n(st.in.begin() + static_cast<std::ptrdiff_t>(st.in_pos), n, out.begin());
      st.in_pos += n;
      return n;
    }
    if (st.in_error) return std::unexpected(*st.in_error);
    if (st.in_end) return std::unexpected(std::string("stream finished"));
    // Zero means nothing has arrived yet, not the end of the stream.
    return 0;
  }
  std::expected<size_t, std::string> write(std::span<const uint8_t> b) override {
    s_->stream.out.insert(s_->stream.out.end(), b.begin(), b.end());
    return b.size();
  }
  void finish() override { s_->stream.finished = true; }
  // With acks left true the finish is confirmed at once; a test clears it to keep the session
  // waiting for the confirmation.
  bool stopped() override { return s_->stream.finished && s_->stream.acks; }

 private:
  std::shared_ptr<FakeConnState> s_;
};

class FakeConnection final : public Connection {
 public:
  FakeConnection(std::shared_ptr<FakeConnState> s, NetRuntime& rt)
      : s_(std::move(s)), stream_(s_), rt_(rt) {}
  // The state outlives the connection, so a test can see when the session let go. It reads the
  // clock here, so the FakeNet must still exist.
  ~FakeConnection() override {
    s_->dropped = true;
    s_->dropped_at = rt_.now();
  }
  std::optional<std::expected<void, std::string>> poll_established() override {
    return s_->established;
  }
  std::optional<std::expected<Stream*, std::string>> poll_accept_stream() override {
    // An error wins over stream_ready and is not used up: it comes back on each poll until the
    // test clears it.
    if (s_->stream_error)
      return std::expected<Stream*, std::string>(std::unexpected(*s_->stream_error));
    if (!s_->stream_ready) return std::nullopt;
    return std::expected<Stream*, std::string>(&stream_);
  }
  std::expected<Stream*, std::string> open_stream() override {
    if (s_->stream_error) return std::unexpected(*s_->stream_error);
    return &stream_;
  }
  std::optional<std::expected<std::vector<uint8_t>, std::string>> poll_datagram() override {
    // Queued datagrams are handed over before datagram_error shows.
    if (!s_->datagrams_in.empty()) {
      auto d = std::move(s_->datagrams_in.front());
      s_->datagrams_in.pop_front();
      return d;
    }
    if (s_->datagram_error)
      return std::expected<std::vector<uint8_t>, std::string>(std::unexpected(*s_->datagram_error));
    return std::nullopt;
  }
  std::expected<void, std::string> send_datagram(std::span<const uint8_t> b) override {
    s_->datagrams_out.emplace_back(b.begin(), b.end());
    return {};
  }
  std::optional<PathInfo> selected_path() override { return s_->path; }
  void close(uint64_t code, std::string_view reason) override {
    s_->closed = {code, std::string(reason)};
  }

 private:
  std::shared_ptr<FakeConnState> s_;
  // Must stay declared after s_, because it is built from that member once the constructor's
  // parameter has been moved from.
  FakeStream stream_;
  NetRuntime& rt_;
};

struct FakeEndpointState {
  std::array<uint8_t, 32> id{};
  bool online = false;
  std::vector<TransportAddr> addrs;
  std::deque<std::variant<std::shared_ptr<FakeConnState>, std::string>> incoming;
  std::shared_ptr<FakeConnState> connect_to;  // what the joiner's connect reaches
  bool closed = false;
  // Unlike closed, this lets the queued attempts be taken first.
  bool stop_taking = false;  // the endpoint yields no more attempts
  Nanos addresses_read_at = -1;
};

class FakeNet final : public NetRuntime {
 public:
  Nanos now() override { return now_; }
  void wait(Nanos deadline) override {
    ++waits;
    // With the clock at 0, a deadline of 5 and entries at 2 and 3, this wait stops at 2 and the
    // next one at 3.
    Nanos next = deadline;
    if (!script_.empty()) next = std::min(next, script_.begin()->first);
    if (next == kNever)
      throw std::runtime_error("the session waits for ever with nothing scheduled");
    // A deadline already past leaves the clock alone, but entries that are due still run.
    if (next > now_) now_ = next;
    while (!script_.empty() && script_.begin()->first <= now_) {
      auto f = std::move(script_.begin()->second);
      // The entry is removed before it runs: f may call at() with an earlier time, and erasing the
      // first entry afterwards would then drop the wrong one.
      script_.erase(script_.begin());
      f();
    }
    if (waits > 1'000'000) throw std::runtime_error("the session spins");
  }
  // A plain counter shared by all calls keeps runs repeatable; n must not be 0.
  uint32_t random_below(uint32_t n) override { return static_cast<uint32_t>(coin_++ % n); }
  std::expected<std::unique_ptr<Endpoint>, std::string> open(const EndpointConfig& config) override;

  // Entries for the same time run in the order they were added.
  void at(Nanos t, std::function<void()> f) { script_.emplace(t, std::move(f)); }

  std::shared_ptr<FakeEndpointState> endpoint = std::make_shared<FakeEndpointState>();
  std::optional<std::string> open_error;
  EndpointConfig opened_with;
  uint64_t waits = 0;

 private:
  Nanos now_ = 0;
  uint64_t coin_ = 0;
  std::multimap<Nanos, std::function<void()>> script_;
};

class FakeEndpoint final : public Endpoint {
 public:
  FakeEndpoint(FakeNet& net, std::shared_ptr<FakeEndpointState> s) : net_(net), s_(std::move(s)) {}
  std::array<uint8_t, 32> id() override { return s_->id; }
  bool online() override { return s_->online; }
  std::vector<TransportAddr> addresses() override {
    s_->addresses_read_at = net_.now();
    return s_->addrs;
  }
  std::optional<Incoming> poll_accept(bool& closed) override {
    closed = s_->closed || (s_->stop_taking && s_->incoming.empty());
    if (closed || s_->incoming.empty()) return std::nullopt;
    auto item = std::move(s_->incoming.front());
    s_->incoming.pop_front();
    Incoming in;
    if (auto* c = std::get_if<std::shared_ptr<FakeConnState>>(&item))
      in.connection = std::make_unique<FakeConnection>(*c, net_);
    else
      in.error = std::get<std::string>(item);
    return in;
  }
  std::unique_ptr<Connection> connect(const Invite&, std::string_view) override {
    // The new state is stored where the test can reach it, and a later connect reuses it.
    if (!s_->connect_to) s_->connect_to = std::make_shared<FakeConnState>();
    return std::make_unique<FakeConnection>(s_->connect_to, net_);
  }
  void close() override { s_->closed = true; }

 private:
  FakeNet& net_;
  std::shared_ptr<FakeEndpointState> s_;
};

// Defined down here because it needs FakeEndpoint complete. The config is recorded even when
// open_error makes the call fail.
inline std::expected<std::unique_ptr<Endpoint>, std::string> FakeNet::open(
    const EndpointConfig& config) {
  opened_with = config;
  if (open_error) return std::unexpected(*open_error);
  return std::unique_ptr<Endpoint>(std::make_unique<FakeEndpoint>(*this, endpoint));
}

inline HeroState hero_at(float x, uint32_t seq = 0, double time = 1.0) {
  HeroState s;
  s.seq = seq;
  s.time = time;
  s.position = {x, 0, 0};
  return s;
}

}  // namespace kq::net::testing
