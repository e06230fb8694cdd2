/*
 * Carries the game's connections over QUIC: ngtcp2 runs the protocol, GnuTLS the handshake, and
 * UDP sockets move the packets. The runtime's wait drives it: it polls the sockets, hands each
 * packet to a connection by the id in its header, runs due timers and flushes what became ready.
 * Library callbacks only record what happened, and the poll methods report it later. A host's
 * connections share the endpoint's sockets, while a joiner opens a connected socket for each
 * address it tries. Connections hold references to their endpoint and endpoints to the runtime, so
 * they must be destroyed in that order.
 */
#include "kq-net/quic_network.hpp"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>

#include "kq-core/text.hpp"
#include "kq-net/socket_calls.hpp"

namespace kq::net {
namespace {

// The one length of this side's connection ids. A QUIC packet with a short header does not say how
// long its id is, so on_readable has to know it beforehand, and the keys of the routing table have
// this size.
constexpr size_t kCidLen = 18;
constexpr size_t kMaxPacket = 1452;
constexpr size_t kStreamSendCapacity = 64 * 1024;
// Datagrams waiting to go out stop at this number; those received and not yet read may reach four
// times as many, 256.
constexpr size_t kDatagramQueue = 64;
constexpr uint64_t kMaxDatagramFrame = 1200;
// Anyone who can send to the host's port can start a handshake: beyond this many at once an
// Initial is dropped (a real joiner sends its Initial again), and only this many failures wait
// for the host to read them.
constexpr size_t kMaxHandshakes = 16;
constexpr size_t kMaxFailedAttempts = 16;
// The ids of a finished connection stay taken for a while, so that its late packets start no new
// attempt, and then are forgotten; at most this many are remembered.
constexpr size_t kMaxRetiredIds = 4096;

// Nanoseconds on the monotonic clock. Timestamps given to ngtcp2 and the deadlines in wait must
// come from this same clock, and ngtcp2 needs them never to run backwards, which a wall clock
// could do.
Nanos steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void fill_random(uint8_t* dest, size_t len) { gnutls_rnd(GNUTLS_RND_RANDOM, dest, len); }

std::string alert_text(uint8_t alert) {
  // GnuTLS returns null for an alert number it has no name for, so the number itself is shown
  // then.
  const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
  return name ? std::string(name) : kq::format("alert {}", alert);
}

// The peer's close, in words.
std::string close_text(const ngtcp2_connection_close_error& e) {
  std::string reason(reinterpret_cast<const char*>(e.reason), e.reasonlen);
  if (e.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION)
    return reason.empty() ? kq::format("closed by the other game (code {})", e.error_code)
                          : kq::format("closed by the other game: {}", kq::lossy_utf8(reason));
  // QUIC carries a TLS alert as 0x100 plus the alert's number. Code 0x178 is alert 0x78, or 120,
  // which is TLS's "no application protocol".
  if (e.error_code >= 0x100 && e.error_code < 0x200)
    return kq::format("the other game refused the handshake: {}",
                      alert_text(static_cast<uint8_t>(e.error_code - 0x100)));
  return kq::format("closed by the other game (transport error {:#x})", e.error_code);
}

// A socket address of either family with the length in use, in the shape the socket calls and
// ngtcp2 paths want. The storage is large enough for both, and `len` must match the family put in
// it.
struct SockAddr {
  sockaddr_storage ss{};
  sock_len_t len = 0;
  const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&ss); }
  sockaddr* sa() { return reinterpret_cast<sockaddr*>(&ss); }
};

SockAddr to_sockaddr(const SocketAddr& a) {
  SockAddr out;
  if (a.v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&out.ss);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(a.port);
    // The address bytes are already in network order and are copied as they are; only the port is
    // converted.
    std::memcpy(&s6->sin6_addr, a.ip.data(), 16);
    out.len = sizeof(sockaddr_in6);
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&out.ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    std::memcpy(&s4->sin_addr, a.ip.data(), 4);
    out.len = sizeof(sockaddr_in);
  }
  return out;
}

std::string errno_text(int e) { return socket_error_text(e); }

class QuicEndpoint;
class QuicRuntime;

// The TLS identity of a host: an Ed25519 key in a self-signed certificate.
struct Identity {
  // The destructor frees whichever handles were made, so an identity abandoned halfway through
  // make_identity releases just those.
  gnutls_x509_privkey_t key = nullptr;
  gnutls_x509_crt_t crt = nullptr;
  gnutls_certificate_credentials_t cred = nullptr;
  std::array<uint8_t, 32> id{};
  ~Identity() {
    if (cred) gnutls_certificate_free_credentials(cred);
    if (crt) gnutls_x509_crt_deinit(crt);
    if (key) gnutls_x509_privkey_deinit(key);
  }
};

// Makes a new key on each call, so an endpoint's id, and with it any invite naming that id, is
// good for that endpoint only. The raw 32-byte public key becomes the id that a joiner compares in
// verify_pin.
std::expected<std::unique_ptr<Identity>, std::string> make_identity() {
  auto idn = std::make_unique<Identity>();
  auto fail = [](const char* what, int rv) {
    return std::unexpected(kq::format("{}: {}", what, gnutls_strerror(rv)));
  };
  int rv;
  if ((rv = gnutls_x509_privkey_init(&idn->key)) < 0) return fail("key", rv);
  if ((rv = gnutls_x509_privkey_generate(idn->key, GNUTLS_PK_EDDSA_ED25519, 0, 0)) < 0)
    return fail("key", rv);
  gnutls_datum_t x{}, y{}, k{};
  gnutls_ecc_curve_t curve;
  if ((rv = gnutls_x509_privkey_export_ecc_raw(idn->key, &curve, &x, &y, &k)) < 0)
    return fail("key", rv);
  bool ok = x.size == 32;
  if (ok) std::memcpy(idn->id.data(), x.data, 32);
  // The exported parts are freed before the size check returns, so that both outcomes release
  // them.
  gnutls_free(x.data);
  gnutls_free(y.data);
  gnutls_free(k.data);
  if (!ok) return std::unexpected(std::string("key: not an Ed25519 key"));
  if ((rv = gnutls_x509_crt_init(&idn->crt)) < 0) return fail("certificate", rv);
  const time_t now = time(nullptr);
  uint8_t serial[8];
  fill_random(serial, sizeof serial);
  // A certificate's serial is a signed DER integer: clearing the top bit keeps it positive, so a
  // first byte of 0x9A becomes 0x1A.
  serial[0] &= 0x7F;
  gnutls_x509_crt_set_version(idn->crt, 3);
  gnutls_x509_crt_set_serial(idn->crt, serial, sizeof serial);
  // Valid from an hour ago until seven days from now. The joiner's verify_pin compares the key
  // alone and does not look at these dates.
  gnutls_x509_crt_set_activation_time(idn->crt, now - 3600);
  gnutls_x509_crt_set_expiration_time(idn->crt, now + 7 * 24 * 3600);
  // The last argument is the length of the name in bytes, without a terminator; text and number
  // have to change together.
  gnutls_x509_crt_set_dn_by_oid(idn->crt, GNUTLS_OID_X520_COMMON_NAME, 0, "kq-alpha co-op", 14);
  gnutls_x509_crt_set_key(idn->crt, idn->key);
  // The certificate is its own issuer. Signing comes after every field is set, since the signature
  // covers them.
  if ((rv = gnutls_x509_crt_sign2(idn->crt, idn->crt, idn->key, GNUTLS_DIG_SHA512, 0)) < 0)
    return fail("certificate", rv);
  if ((rv = gnutls_certificate_allocate_credentials(&idn->cred)) < 0)
    return fail("credentials", rv);
  if ((rv = gnutls_certificate_set_x509_key(idn->cred, &idn->crt, 1, idn->key)) < 0)
    return fail("credentials", rv);
  return idn;
}

// QUIC runs on TLS 1.3 alone, so the other versions are removed. It also forbids the handshake's
// middlebox compatibility mode, which is switched off here. Both sides set the same string.
constexpr const char* kPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

class QuicConnection;

// The single two-way stream of a connection. It is a member of its QuicConnection, so a pointer to
// it lives exactly as long as the connection does. Callbacks fill the receiving half and the
// flags, and the connection's flush takes bytes from the sending half.
class QuicStream final : public Stream {
 public:
  explicit QuicStream(QuicConnection& c) : c_(c) {}
  // The send buffer is made once the stream exists, so a handshake that never gets one costs none.
  void opened(int64_t sid) {
    id = sid;
    send_.reserve(kStreamSendCapacity);
  }
  std::expected<size_t, std::string> read(std::span<uint8_t> out) override;
  std::expected<size_t, std::string> write(std::span<const uint8_t> bytes) override;
  void finish() override;
  bool stopped() override;

  // Stays -1 until the stream is opened by either side; the connection tests the sign to learn
  // whether there is a stream.
  int64_t id = -1;
  // ngtcp2 keeps pointers into what was written until it is acknowledged: the buffer never moves.
  std::vector<uint8_t> send_;
  size_t sent_ = 0;     // handed to ngtcp2
  uint64_t acked_ = 0;  // acknowledged by the peer
  bool fin_wanted_ = false, fin_sent_ = false, closed_ = false;
  // Bytes received and not yet read. The peer cannot make this grow past the stream's 256 KiB
  // window, because extend_read gives credit back only for bytes that were read.
  std::deque<uint8_t> recv_;
  bool recv_fin_ = false;

 private:
  QuicConnection& c_;
};

// One QUIC connection, on the host's or the joiner's side. The endpoint sets `fd` and calls
// init_client or init_server, then packets, timers and flushes move it along. The first failure is
// kept in `error_` and is final: after it no packet is read, no timer runs and nothing more is
// flushed, but bytes already received can still be read.
class QuicConnection final : public Connection {
 public:
  QuicConnection(QuicRuntime& rt, QuicEndpoint& ep, bool server)
      : rt_(rt), ep_(ep), server_(server), stream_(*this) {
    // ngtcp2's TLS helpers get only the GnuTLS session and find the connection through this
    // reference, which init_client and init_server store as the session's pointer. It points at
    // this object, so the object must stay where it was built.
    conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) {
      return static_cast<QuicConnection*>(ref->user_data)->conn_;
    };
    conn_ref_.user_data = this;
  }
  ~QuicConnection() override;

  std::optional<std::expected<void, std::string>> poll_established() override {
    // Success comes first and stays, even when the connection has failed since. The later failure
    // is reported by the stream and datagram calls, and a JoinConnection that once got through
    // therefore does not go on to another address.
    if (established_) return std::expected<void, std::string>{};
    if (error_) return std::expected<void, std::string>(std::unexpected(*error_));
    return std::nullopt;
  }
  std::optional<std::expected<Stream*, std::string>> poll_accept_stream() override {
    if (stream_.id >= 0) return std::expected<Stream*, std::string>(&stream_);
    if (error_) return std::expected<Stream*, std::string>(std::unexpected(*error_));
    return std::nullopt;
  }
  std::expected<Stream*, std::string> open_stream() override {
    if (error_) return std::unexpected(*error_);
    // A second call returns the same stream. For a host this is the way to get it once the joiner
    // has opened it: a joiner grants its peer no streams, so a host cannot open one itself.
    if (stream_.id >= 0) return &stream_;
    int64_t sid;
    int rv = ngtcp2_conn_open_bidi_stream(conn_, &sid, nullptr);
    if (rv != 0)
      return std::unexpected(kq::format("could not open the stream: {}", ngtcp2_strerror(rv)));
    stream_.opened(sid);
    return &stream_;
  }
  std::optional<std::expected<std::vector<uint8_t>, std::string>> poll_datagram() override {
    if (!datagrams_in_.empty()) {
      auto d = std::move(datagrams_in_.front());
      datagrams_in_.pop_front();
      return d;
    }
    // The end is reported once what came before it on the stream has been read, so that a Bye
    // is seen as a Bye and not as a lost connection.
    if (error_ && stream_.recv_.empty())
      return std::expected<std::vector<uint8_t>, std::string>(std::unexpected(*error_));
    return std::nullopt;
  }
  std::expected<void, std::string> send_datagram(std::span<const uint8_t> bytes) override {
    if (error_) return std::unexpected(*error_);
    if (bytes.size() > kMaxDatagramFrame) return std::unexpected(std::string("datagram too large"));
    if (datagrams_out_.size() >= kDatagramQueue)
      datagrams_out_.pop_front();  // the newest snapshot matters
    // The bytes are copied, so the caller's buffer is free again on return. Before the handshake
    // is done they wait in the queue, since flush sends datagrams only on an established
    // connection.
    datagrams_out_.emplace_back(bytes.begin(), bytes.end());
    flush();
    return {};
  }
  std::optional<PathInfo> selected_path() override {
    if (!established_ || error_) return std::nullopt;
    ngtcp2_conn_stat st;
    ngtcp2_conn_get_conn_stat(conn_, &st);
    return PathInfo{static_cast<Nanos>(st.smoothed_rtt), false};
  }
  void close(uint64_t code, std::string_view reason) override;

  // Set-up; the text of what failed.
  std::expected<void, std::string> init_client(const SockAddr& local, const SockAddr& remote,
                                               const std::array<uint8_t, 32>& pin,
                                               std::string_view alpn);
  std::expected<void, std::string> init_server(const ngtcp2_pkt_hd& hd, const SockAddr& local,
                                               const SockAddr& remote,
                                               const std::vector<std::string>& alpns);
  void on_packet(const uint8_t* data, size_t len, const SockAddr& local, const SockAddr& remote);
  void on_expiry();
  void flush();
  Nanos expiry() const;
  void fail(std::string text) {
    // Only the first text is kept: the cause is known at the first failure, and what follows is
    // mostly its consequence.
    if (!error_) error_ = std::move(text);
  }
  bool dead() const { return error_.has_value(); }
  // The attempt never brought one packet this side could read: nobody to tell about.
  bool dropped() const { return dropped_; }
  void extend_read(size_t n) {
    if (!conn_ || error_) return;
    // Received bytes count against two windows, the stream's and the whole connection's, and both
    // have to be opened again. If one were left out, the peer would have to stop sending once that
    // window was used up.
    ngtcp2_conn_extend_max_stream_offset(conn_, stream_.id, n);
    ngtcp2_conn_extend_max_offset(conn_, n);
  }

  const std::optional<std::string>& error() const { return error_; }
  bool established() const { return established_; }
  // Every id routed to this connection, so that on_conn_gone can find and retire them without
  // searching the whole table.
  std::vector<std::array<uint8_t, kCidLen>> cids;  // this side's connection ids, for routing
  socket_t fd = kNoSocket;                         // the socket packets go out on
  // True for a joiner, whose socket belongs to this connection and is closed with it. A host's
  // connection borrows the endpoint's socket and must leave it open for the others.
  bool own_fd = false;
  SockAddr remote, local;
  QuicEndpoint& endpoint() { return ep_; }

 private:
  friend class QuicStream;
  static int on_handshake_completed(ngtcp2_conn*, void* ud);
  static int on_stream_open(ngtcp2_conn*, int64_t sid, void* ud);
  static int on_recv_stream_data(ngtcp2_conn*, uint32_t flags, int64_t sid, uint64_t,
                                 const uint8_t* data, size_t len, void* ud, void*);
  static int on_acked(ngtcp2_conn*, int64_t sid, uint64_t offset, uint64_t len, void* ud, void*);
  static int on_stream_close(ngtcp2_conn*, uint32_t, int64_t sid, uint64_t, void* ud, void*);
  static int on_recv_datagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t len, void* ud);
  static void on_rand(uint8_t* dest, size_t len, const ngtcp2_rand_ctx*) { fill_random(dest, len); }
  static int on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen, void* ud);
  static int verify_pin(gnutls_session_t session);
  static int client_hello_hook(gnutls_session_t session, unsigned, unsigned, unsigned,
                               const gnutls_datum_t*);

  ngtcp2_callbacks callbacks();
  void settings(ngtcp2_settings& s, ngtcp2_transport_params& p);
  void send_packet(const uint8_t* data, size_t len);
  void liberr(int rv);

  QuicRuntime& rt_;
  QuicEndpoint& ep_;
  bool server_;
  ngtcp2_conn* conn_ = nullptr;
  gnutls_session_t tls_ = nullptr;
  ngtcp2_crypto_conn_ref conn_ref_{};
  std::array<uint8_t, 32> pin_{};
  std::string alpn_;
  bool established_ = false;
  bool closed_ = false;
  bool pin_failed_ = false;
  bool dropped_ = false;
  std::optional<std::string> error_;
  QuicStream stream_;
  std::deque<std::expected<std::vector<uint8_t>, std::string>> datagrams_in_;
  std::deque<std::vector<uint8_t>> datagrams_out_;
  // The space each outgoing packet is built in. It is reused for the next packet, so a packet has
  // to be handed to the socket before another is written.
  uint8_t buf_[kMaxPacket]{};
};

// The event loop and the factory for endpoints. Nothing here runs in the background: timers fire
// and packets are received only while a caller is inside wait, so the game has to call it
// regularly to keep connections alive.
class QuicRuntime final : public NetRuntime {
 public:
  QuicRuntime(std::shared_ptr<Waker> waker, QuicOptions options)
      : waker_(std::move(waker)), options_(options), rng_(std::random_device{}()) {}
  Nanos now() override { return steady_now(); }
  void wait(Nanos deadline) override;
  uint32_t random_below(uint32_t n) override {
    // The upper bound is inclusive, hence n - 1: for 6 the results are 0 to 5. `n` must be at
    // least 1.
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
  }
  std::expected<std::unique_ptr<Endpoint>, std::string> open(const EndpointConfig& config) override;

  const QuicOptions& options() const { return options_; }
  // Endpoints enter themselves when built and leave when destroyed; the runtime does not own them.
  std::set<QuicEndpoint*> endpoints;

 private:
  std::shared_ptr<Waker> waker_;
  QuicOptions options_;
  std::mt19937 rng_;
};

// One side's meeting point: the identity, the listening sockets if it is a host, and the table
// that leads packets to connections. The endpoint owns a host's connection from the first packet
// until poll_accept gives it away; a joiner's connections belong to the caller from the start.
// `live` lists both kinds without owning them.
class QuicEndpoint final : public Endpoint {
 public:
  QuicEndpoint(QuicRuntime& rt, std::unique_ptr<Identity> idn, std::vector<std::string> alpns)
      : rt_(rt), identity_(std::move(idn)), alpns_(std::move(alpns)) {
    rt_.endpoints.insert(this);
  }
  ~QuicEndpoint() override {
    close();
    rt_.endpoints.erase(this);
  }
  std::array<uint8_t, 32> id() override { return identity_->id; }
  bool online() override { return false; }  // no relay server is reachable from here
  std::vector<TransportAddr> addresses() override;
  std::optional<Incoming> poll_accept(bool& closed) override;
  std::unique_ptr<Connection> connect(const Invite& invite, std::string_view alpn) override;
  void close() override;

  std::expected<void, std::string> bind(int family);
  void on_readable(socket_t fd);
  void on_conn_gone(QuicConnection* c);
  void register_cid(QuicConnection* c, const uint8_t* cid) {
    std::array<uint8_t, kCidLen> key;
    std::memcpy(key.data(), cid, kCidLen);
    // The first owner of an id keeps it. An id already in the table is not given to another
    // connection, and a retired one, stored with a null pointer, counts as taken too.
    if (routes_.contains(key)) return;
    routes_[key] = c;
    c->cids.push_back(key);
  }
  // Appends the sockets to poll and, at the same positions in `owners`, the endpoint each belongs
  // to. The two lists must grow together, as wait matches them by index.
  void collect(std::vector<pollfd_t>& fds, std::vector<std::pair<QuicEndpoint*, socket_t>>& owners);
  // Ends failed attempts and forgets old ids, whether or not anyone polls the accept.
  void reap(Nanos now);
  std::vector<QuicConnection*> live;  // every connection of this endpoint
  Identity& identity() { return *identity_; }
  QuicRuntime& runtime() { return rt_; }
  void start_joiner(QuicConnection* c, const SocketAddr& target, const std::array<uint8_t, 32>& pin,
                    std::string_view alpn);

 private:
  QuicRuntime& rt_;
  std::unique_ptr<Identity> identity_;
  std::vector<std::string> alpns_;
  struct Socket {
    socket_t fd;
    SockAddr local;
  };
  std::vector<Socket> sockets_;
  // A null connection marks a retired id, whose packets are swallowed; an id that is absent is
  // unknown and may start an attempt.
  std::map<std::array<uint8_t, kCidLen>, QuicConnection*> routes_;
  std::deque<std::pair<Nanos, std::array<uint8_t, kCidLen>>> retired_;  // oldest first
  // Raw pointers that this endpoint owns: reap and close delete them, or poll_accept moves them
  // into an Incoming.
  std::deque<QuicConnection*> handshaking_;  // host: accepted, not yet taken by the accept
  std::deque<Incoming> incoming_;
  size_t failed_waiting_ = 0;  // failures among `incoming_`
  bool closed_ = false;
};

// ---- stream ----

std::expected<size_t, std::string> QuicStream::read(std::span<uint8_t> out) {
  // What has arrived is handed out before any end or error is looked at, so the last bytes sent
  // before a close are not lost. A result of 0 means that nothing is here yet, not that the stream
  // ended.
  if (!recv_.empty()) {
    size_t n = std::min(out.size(), recv_.size());
    std::copy_n(recv_.begin(), n, out.begin());
    recv_.erase(recv_.begin(), recv_.begin() + static_cast<std::ptrdiff_t>(n));
    c_.extend_read(n);
    // The new credit reaches the peer only in a packet, so one is sent now instead of at the next
    // wait.
    c_.flush();
    return n;
  }
  if (recv_fin_) return std::unexpected(std::string("the stream ended"));
  if (c_.error()) return std::unexpected(*c_.error());
  if (closed_) return std::unexpected(std::string("the stream was closed"));
  return 0;
}

std::expected<size_t, std::string> QuicStream::write(std::span<const uint8_t> bytes) {
  if (c_.error()) return std::unexpected(*c_.error());
  if (fin_wanted_ || closed_) return std::unexpected(std::string("the stream is finished"));
  // Taking no more than the reserved room keeps the insert from reallocating, which would leave
  // ngtcp2 with pointers into freed memory. The result can be less than asked, even 0, and the
  // caller has to offer the rest again.
  size_t n = std::min(bytes.size(), send_.capacity() - send_.size());
  send_.insert(send_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  c_.flush();
  return n;
}

void QuicStream::finish() {
  // Only notes the wish: flush puts the end mark behind the last byte written, and further writes
  // are refused from here on.
  fin_wanted_ = true;
  c_.flush();
}

bool QuicStream::stopped() {
  // After a finish this turns true once the last byte written has been acknowledged, so a caller
  // can wait for it before closing without cutting off its final message. An error or a closed
  // stream makes it true at once, so that such a wait ends.
  return closed_ || c_.error() || (fin_sent_ && acked_ >= send_.size());
}

// ---- connection ----

ngtcp2_callbacks QuicConnection::callbacks() {
  ngtcp2_callbacks cb{};
  // The two roles differ only in how the first packets are handled: a host derives keys from the
  // client's Initial, while a joiner makes that Initial and may be answered with a Retry. The
  // `ngtcp2_crypto_` functions come with the library; the others below are this class's own and
  // get `this` as their user data.
  if (server_)
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.handshake_completed = on_handshake_completed;
  cb.stream_open = on_stream_open;
  cb.recv_stream_data = on_recv_stream_data;
  cb.acked_stream_data_offset = on_acked;
  cb.stream_close = on_stream_close;
  cb.recv_datagram = on_recv_datagram;
  cb.rand = on_rand;
  cb.get_new_connection_id = on_new_cid;
  return cb;
}

void QuicConnection::settings(ngtcp2_settings& s, ngtcp2_transport_params& p) {
  const QuicOptions& o = rt_.options();
  ngtcp2_settings_default(&s);
  // The starting point for this connection's clock; later timestamps come from steady_now as well.
  s.initial_ts = static_cast<ngtcp2_tstamp>(steady_now());
  // With the default 333 ms the pacer holds the first flights back for tens of milliseconds.
  s.initial_rtt = 10 * NGTCP2_MILLISECONDS;
  s.handshake_timeout = static_cast<ngtcp2_duration>(o.handshake_timeout);
  ngtcp2_transport_params_default(&p);
  // "Local" streams are those this side opens and "remote" those the peer opens. Both get the same
  // window, so the one stream has 256 KiB whichever role this is.
  p.initial_max_stream_data_bidi_local = 256 * 1024;
  p.initial_max_stream_data_bidi_remote = 256 * 1024;
  p.initial_max_data = 1024 * 1024;
  // This limits what the peer may open: a host lets the joiner open one stream, a joiner lets the
  // host open none.
  p.initial_max_streams_bidi = server_ ? 1 : 0;
  p.initial_max_streams_uni = 0;
  p.max_idle_timeout = static_cast<ngtcp2_duration>(o.idle_timeout);
  p.max_datagram_frame_size = kMaxDatagramFrame;
}

// Runs on the joiner during the handshake, in place of a check against certificate authorities.
// The result starts as a refusal and turns to 0 only when the certificate's key is Ed25519 and
// equals the id from the invite, so a step that fails also refuses. A value other than 0 makes
// GnuTLS abort the handshake.
int QuicConnection::verify_pin(gnutls_session_t session) {
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  auto* self = static_cast<QuicConnection*>(ref->user_data);
  unsigned count = 0;
  const gnutls_datum_t* certs = gnutls_certificate_get_peers(session, &count);
  if (!certs || count == 0) return -1;
  gnutls_pubkey_t pub;
  if (gnutls_pubkey_init(&pub) < 0) return -1;
  int result = -1;
  if (gnutls_pubkey_import_x509_raw(pub, certs, GNUTLS_X509_FMT_DER, 0) >= 0) {
    gnutls_ecc_curve_t curve;
    gnutls_datum_t x{}, y{};
    if (gnutls_pubkey_export_ecc_raw2(pub, &curve, &x, &y, 0) >= 0) {
      // The invite is the capability: only the key it names is the host.
      if (curve == GNUTLS_ECC_CURVE_ED25519 && x.size == 32 &&
          std::memcmp(x.data, self->pin_.data(), 32) == 0)
        result = 0;
      gnutls_free(x.data);
      gnutls_free(y.data);
    }
  }
  gnutls_pubkey_deinit(pub);
  // Kept because the library reports only a general TLS failure; liberr uses this to say that the
  // key was the wrong one.
  if (result != 0) self->pin_failed_ = true;
  return result;
}

int QuicConnection::client_hello_hook(gnutls_session_t session, unsigned, unsigned, unsigned,
                                      const gnutls_datum_t*) {
  gnutls_datum_t alpn;
  // Runs after the ClientHello was processed. If no protocol name is shared, the handshake ends
  // here, with an error the joiner is told about, instead of completing with a game that speaks
  // something else.
  if (gnutls_alpn_get_selected_protocol(session, &alpn) != 0)
    return GNUTLS_E_NO_APPLICATION_PROTOCOL;
  return 0;
}

std::expected<void, std::string> QuicConnection::init_client(const SockAddr& l, const SockAddr& r,
                                                             const std::array<uint8_t, 32>& pin,
                                                             std::string_view alpn) {
  // `fd` must be set before this is called, because the flush at the end already sends the first
  // packet.
  local = l;
  remote = r;
  pin_ = pin;
  alpn_ = std::string(alpn);
  ngtcp2_cid dcid, scid;
  // The joiner makes up both ids: its own, and a provisional one for the host, which the host
  // replaces with an id of its choosing in its first answer.
  dcid.datalen = kCidLen;
  scid.datalen = kCidLen;
  fill_random(dcid.data, kCidLen);
  fill_random(scid.data, kCidLen);
  ngtcp2_path path{{const_cast<sockaddr*>(local.sa()), local.len},
                   {const_cast<sockaddr*>(remote.sa()), remote.len},
                   nullptr};
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  settings(s, p);
  auto cb = callbacks();
  int rv = ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &s, &p,
                                  nullptr, this);
  if (rv != 0) return std::unexpected(std::string(ngtcp2_strerror(rv)));
  // Only this side's id is registered. Packets coming back carry it as their destination, while
  // the provisional id stands only on packets going out.
  ep_.register_cid(this, scid.data);
  if (gnutls_init(&tls_, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA) < 0 ||
      ngtcp2_crypto_gnutls_configure_client_session(tls_) != 0 ||
      gnutls_priority_set_direct(tls_, kPriority, nullptr) < 0 ||
      gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, ep_.identity().cred) < 0)
    return std::unexpected(std::string("could not set up TLS"));
  gnutls_datum_t proto{reinterpret_cast<unsigned char*>(alpn_.data()),
                       static_cast<unsigned>(alpn_.size())};
  gnutls_alpn_set_protocols(tls_, &proto, 1, GNUTLS_ALPN_MANDATORY);
  // These settings must be in place before the flush below, which starts the handshake: without
  // the verify function the host's key would go unchecked, and without the pointer the callbacks
  // could not find this connection.
  gnutls_session_set_verify_function(tls_, verify_pin);
  gnutls_session_set_ptr(tls_, &conn_ref_);
  ngtcp2_conn_set_tls_native_handle(conn_, tls_);
  ngtcp2_conn_set_keep_alive_timeout(conn_, static_cast<ngtcp2_duration>(rt_.options().keep_alive));
  flush();
  return {};
}

std::expected<void, std::string> QuicConnection::init_server(
    const ngtcp2_pkt_hd& hd, const SockAddr& l, const SockAddr& r,
    const std::vector<std::string>& alpns) {
  local = l;
  remote = r;
  // The ids change sides here: the source id in the joiner's packet becomes the destination of the
  // replies, and this new random one is what the joiner will address from then on.
  ngtcp2_cid scid;
  scid.datalen = kCidLen;
  fill_random(scid.data, kCidLen);
  ngtcp2_path path{{const_cast<sockaddr*>(local.sa()), local.len},
                   {const_cast<sockaddr*>(remote.sa()), remote.len},
                   nullptr};
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  settings(s, p);
  // The host has to repeat the id from the joiner's first packet in its transport parameters, and
  // a QUIC client ends the handshake if it does not match.
  p.original_dcid = hd.dcid;
  p.stateless_reset_token_present = 1;
  fill_random(p.stateless_reset_token, sizeof p.stateless_reset_token);
  auto cb = callbacks();
  int rv = ngtcp2_conn_server_new(&conn_, &hd.scid, &scid, &path, hd.version, &cb, &s, &p, nullptr,
                                  this);
  if (rv != 0) return std::unexpected(std::string(ngtcp2_strerror(rv)));
  ep_.register_cid(this, scid.data);
  // The joiner's retransmitted Initials still name the id it picked.
  if (hd.dcid.datalen == kCidLen) ep_.register_cid(this, hd.dcid.data);
  if (gnutls_init(&tls_, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA) < 0 ||
      ngtcp2_crypto_gnutls_configure_server_session(tls_) != 0 ||
      gnutls_priority_set_direct(tls_, kPriority, nullptr) < 0 ||
      gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, ep_.identity().cred) < 0)
    return std::unexpected(std::string("could not set up TLS"));
  std::vector<gnutls_datum_t> protos;
  for (const auto& a : alpns)
    protos.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(a.data())),
                      static_cast<unsigned>(a.size())});
  gnutls_alpn_set_protocols(tls_, protos.data(), static_cast<unsigned>(protos.size()),
                            GNUTLS_ALPN_MANDATORY);
  gnutls_handshake_set_hook_function(tls_, GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_POST,
                                     client_hello_hook);
  gnutls_session_set_ptr(tls_, &conn_ref_);
  ngtcp2_conn_set_tls_native_handle(conn_, tls_);
  ngtcp2_conn_set_keep_alive_timeout(conn_, static_cast<ngtcp2_duration>(rt_.options().keep_alive));
  // Nothing is sent yet: on_readable first feeds in the packet that caused this connection and
  // then flushes.
  return {};
}

QuicConnection::~QuicConnection() {
  // A connection dropped without a close still tells its peer, which would otherwise wait for its
  // idle timeout. This comes first, while the library's connection and the socket still exist.
  if (!closed_ && conn_ && !error_) close(0, "");
  // Takes this object out of the routes and lists before its memory goes, so no later packet or
  // timer can reach it. The endpoint must therefore still be alive.
  ep_.on_conn_gone(this);
  if (conn_) ngtcp2_conn_del(conn_);
  if (tls_) gnutls_deinit(tls_);
  if (own_fd && fd != kNoSocket) close_socket(fd);
}

int QuicConnection::on_handshake_completed(ngtcp2_conn*, void* ud) {
  static_cast<QuicConnection*>(ud)->established_ = true;
  return 0;
}

int QuicConnection::on_stream_open(ngtcp2_conn* conn, int64_t sid, void* ud) {
  auto* self = static_cast<QuicConnection*>(ud);
  // Only the first stream the joiner opens carries the greeting; any other is refused.
  if (self->stream_.id >= 0 && self->stream_.id != sid) {
    // The stream is shut down with error code 1 and the connection carries on with the first one.
    // Returning an error here would end the whole connection.
    ngtcp2_conn_shutdown_stream(conn, sid, 1);
    return 0;
  }
  self->stream_.opened(sid);
  return 0;
}

int QuicConnection::on_recv_stream_data(ngtcp2_conn*, uint32_t flags, int64_t sid, uint64_t,
                                        const uint8_t* data, size_t len, void* ud, void*) {
  auto* self = static_cast<QuicConnection*>(ud);
  if (sid != self->stream_.id) return 0;
  self->stream_.recv_.insert(self->stream_.recv_.end(), data, data + len);
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) self->stream_.recv_fin_ = true;
  return 0;
}

int QuicConnection::on_acked(ngtcp2_conn*, int64_t sid, uint64_t offset, uint64_t len, void* ud,
                             void*) {
  auto* self = static_cast<QuicConnection*>(ud);
  // Offset plus length is the end of the acknowledged range: 200 bytes at offset 1000 give 1200.
  // The maximum keeps the mark from moving back.
  if (sid == self->stream_.id) self->stream_.acked_ = std::max(self->stream_.acked_, offset + len);
  return 0;
}

int QuicConnection::on_stream_close(ngtcp2_conn*, uint32_t, int64_t sid, uint64_t, void* ud,
                                    void*) {
  auto* self = static_cast<QuicConnection*>(ud);
  if (sid == self->stream_.id) self->stream_.closed_ = true;
  return 0;
}

int QuicConnection::on_recv_datagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t len,
                                     void* ud) {
  auto* self = static_cast<QuicConnection*>(ud);
  // Bounded: a peer that floods is read at the game's pace and the oldest give way.
  if (self->datagrams_in_.size() >= 4 * kDatagramQueue) self->datagrams_in_.pop_front();
  self->datagrams_in_.emplace_back(std::vector<uint8_t>(data, data + len));
  return 0;
}

int QuicConnection::on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen,
                               void* ud) {
  auto* self = static_cast<QuicConnection*>(ud);
  // The routing table holds ids of one size only, so a request for another length is refused
  // instead of giving out an id that could not be looked up.
  if (cidlen != kCidLen) return NGTCP2_ERR_CALLBACK_FAILURE;
  cid->datalen = cidlen;
  fill_random(cid->data, cidlen);
  fill_random(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  // Must happen before the id is sent to the peer, which may address packets to it as soon as it
  // has it.
  self->ep_.register_cid(self, cid->data);
  return 0;
}

// Turns a library error into the text for the player and decides whether the peer hears of it.
// Cases that return send nothing, because the peer has closed already, does not answer, or the
// library asks for the connection to be dropped silently. Cases that break go on to send one
// closing packet. Only the first error counts.
void QuicConnection::liberr(int rv) {
  if (error_) return;
  switch (rv) {
    case NGTCP2_ERR_DRAINING: {
      ngtcp2_connection_close_error e;
      ngtcp2_conn_get_connection_close_error(conn_, &e);
      fail(close_text(e));
      return;
    }
    case NGTCP2_ERR_IDLE_CLOSE:
      fail("the other game stopped answering");
      return;
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      fail("no answer to the handshake");
      return;
    case NGTCP2_ERR_CRYPTO: {
      if (pin_failed_)
        fail("the host's key is not the one in the invite");
      else
        fail(kq::format("the handshake failed: {}", alert_text(ngtcp2_conn_get_tls_alert(conn_))));
      break;
    }
    case NGTCP2_ERR_DROP_CONN:
      // Set only before the handshake was done: reap then deletes the attempt without reporting it
      // to the host. An established connection that is dropped is still reported as an error.
      dropped_ = !established_;
      fail("the connection was dropped");
      return;
    default:
      fail(ngtcp2_strerror(rv));
      break;
  }
  // Tell the peer why, once.
  ngtcp2_connection_close_error ccerr;
  ngtcp2_connection_close_error_default(&ccerr);
  if (rv == NGTCP2_ERR_CRYPTO)
    ngtcp2_connection_close_error_set_transport_error_tls_alert(
        &ccerr, ngtcp2_conn_get_tls_alert(conn_), nullptr, 0);
  else
    ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi;
  auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf_, sizeof buf_, &ccerr,
                                              static_cast<ngtcp2_tstamp>(steady_now()));
  if (n > 0) send_packet(buf_, static_cast<size_t>(n));
  // Keeps close from sending a second closing packet.
  closed_ = true;
}

void QuicConnection::send_packet(const uint8_t* data, size_t len) {
  long rv;
  int e = 0;
  do {
    // A joiner's socket is connected and gets no address; a host's shared socket needs the peer's
    // address each time. An interrupted call is repeated, while after other errors the packet is
    // given up, since QUIC treats it as lost and sends again what matters.
    rv = socket_send(fd, data, len, own_fd ? nullptr : remote.sa(), remote.len);
    e = rv < 0 ? socket_error() : 0;
  } while (rv < 0 && e == EINTR);
  if (rv < 0 && e == ECONNREFUSED) fail("nobody is listening there (connection refused)");
}

void QuicConnection::on_packet(const uint8_t* data, size_t len, const SockAddr& l,
                               const SockAddr& r) {
  if (error_ || !conn_) return;
  ngtcp2_path path{
      {const_cast<sockaddr*>(l.sa()), l.len}, {const_cast<sockaddr*>(r.sa()), r.len}, nullptr};
  ngtcp2_pkt_info pi{};
  int rv =
      ngtcp2_conn_read_pkt(conn_, &path, &pi, data, len, static_cast<ngtcp2_tstamp>(steady_now()));
  // Reading only changes the connection's state. Acknowledgements and answers leave with the flush
  // that on_readable makes afterwards.
  if (rv != 0) liberr(rv);
}

Nanos QuicConnection::expiry() const {
  if (!conn_ || error_) return kNever;
  ngtcp2_tstamp e = ngtcp2_conn_get_expiry(conn_);
  // ngtcp2 gives the largest 64-bit value when no timer is set. Values that high become kNever
  // instead of being cast, so wait does not take them for a time that has passed.
  return e >= static_cast<ngtcp2_tstamp>(kNever) ? kNever : static_cast<Nanos>(e);
}

void QuicConnection::on_expiry() {
  if (!conn_ || error_) return;
  // Moves the timers on, for example to find a packet lost. What has to be sent because of it goes
  // out in the flush that wait makes right after.
  int rv = ngtcp2_conn_handle_expiry(conn_, static_cast<ngtcp2_tstamp>(steady_now()));
  if (rv != 0) liberr(rv);
}

// Builds and sends packets until the library has nothing more to send or may not send now. Waiting
// datagrams go first, then stream data; the stream call also produces handshake packets,
// acknowledgements and resent data when there is no new stream data. It is called after each
// change that may have made something ready.
void QuicConnection::flush() {
  if (!conn_ || error_ || closed_) return;
  const auto ts = static_cast<ngtcp2_tstamp>(steady_now());
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  bool stream_blocked = false;
  // Limits one call to 256 rounds, so a connection with much to send cannot hold up the others;
  // the rest goes out at a later flush.
  for (int guard = 0; guard < 256; ++guard) {
    ngtcp2_ssize n;
    if (!datagrams_out_.empty() && established_) {
      int accepted = 0;
      ngtcp2_vec v{datagrams_out_.front().data(), datagrams_out_.front().size()};
      n = ngtcp2_conn_writev_datagram(conn_, &ps.path, &pi, buf_, sizeof buf_, &accepted, 0, 0, &v,
                                      1, ts);
      if (n < 0) {
        if (n == NGTCP2_ERR_INVALID_ARGUMENT || n == NGTCP2_ERR_INVALID_STATE) {
          datagrams_out_.pop_front();  // the peer takes no such datagram: it is lost
          continue;
        }
        liberr(static_cast<int>(n));
        return;
      }
      // A packet may be produced without the datagram in it, when older data had to go first. The
      // datagram then stays in front and is tried again in the next round.
      if (accepted) datagrams_out_.pop_front();
      if (n == 0) break;
      send_packet(buf_, static_cast<size_t>(n));
      continue;
    }
    const bool has_stream_data =
        stream_.id >= 0 && !stream_blocked &&
        (stream_.sent_ < stream_.send_.size() || (stream_.fin_wanted_ && !stream_.fin_sent_));
    ngtcp2_ssize ndatalen = -1;
    uint32_t flags = 0;
    ngtcp2_vec v{nullptr, 0};
    int64_t sid = -1;
    if (has_stream_data) {
      // With -1 as the stream id, ngtcp2 writes whatever else is due and no stream data.
      sid = stream_.id;
      v = {stream_.send_.data() + stream_.sent_, stream_.send_.size() - stream_.sent_};
      if (stream_.fin_wanted_) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
    }
    n = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf_, sizeof buf_, &ndatalen, flags, sid,
                                  &v, sid >= 0 ? 1 : 0, ts);
    if (n < 0) {
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
          n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        // The stream can take nothing now, but acknowledgements and control frames may still be
        // due. The next round therefore goes on without the stream instead of leaving the loop.
        stream_blocked = true;
        continue;
      }
      liberr(static_cast<int>(n));
      return;
    }
    // -1 means that the packet carried no stream frame. 0 is a real result, a frame with only the
    // end mark, so the test has to include it.
    if (ndatalen >= 0) {
      stream_.sent_ += static_cast<size_t>(ndatalen);
      if (stream_.fin_wanted_ && stream_.sent_ == stream_.send_.size()) stream_.fin_sent_ = true;
    }
    if (n == 0) break;
    send_packet(buf_, static_cast<size_t>(n));
  }
  // Tells the library's pacer when this burst was sent, from which it works out when the next one
  // may start.
  ngtcp2_conn_update_pkt_tx_time(conn_, ts);
}

void QuicConnection::close(uint64_t code, std::string_view reason) {
  if (closed_ || !conn_) return;
  // Set first, so that neither a second close nor a flush can send anything once the closing
  // packet is out.
  closed_ = true;
  // A connection that has failed, or on which either side has begun to close, gets no further
  // closing packet.
  if (error_ || ngtcp2_conn_is_in_closing_period(conn_) || ngtcp2_conn_is_in_draining_period(conn_))
    return;
  ngtcp2_connection_close_error ccerr;
  ngtcp2_connection_close_error_default(&ccerr);
  ngtcp2_connection_close_error_set_application_error(
      &ccerr, code, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi;
  auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf_, sizeof buf_, &ccerr,
                                              static_cast<ngtcp2_tstamp>(steady_now()));
  if (n > 0) send_packet(buf_, static_cast<size_t>(n));
  // Recorded as an error as well, so that later reads, writes and polls report the end, and wait
  // no longer counts this connection's timers.
  fail("the connection was closed");
}

// ---- endpoint ----

std::expected<void, std::string> QuicEndpoint::bind(int family) {
  socket_t fd = open_datagram_socket(family, false);
  if (fd == kNoSocket) return std::unexpected(errno_text(socket_error()));
  SockAddr a;
  if (family == AF_INET6) {
    // The IPv6 socket takes IPv6 traffic only; IPv4 has a socket of its own, and the two families
    // do not get in each other's way.
    set_socket_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&a.ss);
    s6->sin6_family = AF_INET6;
    s6->sin6_addr = rt_.options().loopback_only ? in6addr_loopback : in6addr_any;
    a.len = sizeof(sockaddr_in6);
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&a.ss);
    s4->sin_family = AF_INET;
    s4->sin_addr.s_addr = htonl(rt_.options().loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
    a.len = sizeof(sockaddr_in);
  }
  // The port was left 0, so the system picks one, and getsockname reads it back into `a` for
  // addresses to use.
  if (::bind(fd, a.sa(), a.len) != 0 || getsockname(fd, a.sa(), &a.len) != 0) {
    // Read before the socket is closed, since closing may overwrite the error.
    int e = socket_error();
    close_socket(fd);
    return std::unexpected(errno_text(e));
  }
  sockets_.push_back({fd, a});
  return {};
}

std::vector<TransportAddr> QuicEndpoint::addresses() {
  std::vector<TransportAddr> out;
  for (const auto& s : sockets_) {
    // A listening socket is bound to the wildcard address, which nobody can connect to. Each
    // address of the machine's interfaces is therefore listed with this socket's port; a
    // loopback-only endpoint gives its bound address itself.
    const int family = s.local.ss.ss_family;
    const uint16_t port = family == AF_INET6
                              ? ntohs(reinterpret_cast<const sockaddr_in6*>(&s.local.ss)->sin6_port)
                              : ntohs(reinterpret_cast<const sockaddr_in*>(&s.local.ss)->sin_port);
    auto push = [&](const sockaddr* sa) {
      SocketAddr a;
      a.v6 = sa->sa_family == AF_INET6;
      a.port = port;
      if (a.v6) {
        auto* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
        // Link-local addresses need a scope that an invite cannot carry.
        if (IN6_IS_ADDR_LINKLOCAL(&s6->sin6_addr)) return;
        std::memcpy(a.ip.data(), &s6->sin6_addr, 16);
      } else {
        std::memcpy(a.ip.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
      }
      if (std::find(out.begin(), out.end(), TransportAddr(a)) == out.end()) out.emplace_back(a);
    };
    if (rt_.options().loopback_only) {
      push(s.local.sa());
      continue;
    }
    for (const sockaddr_storage& ss : interface_addresses(family))
      push(reinterpret_cast<const sockaddr*>(&ss));
  }
  return out;
}

std::optional<Incoming> QuicEndpoint::poll_accept(bool& closed) {
  closed = closed_;
  if (closed_) return std::nullopt;
  // Failed attempts are removed before finished ones are looked for, so a handshake that completed
  // and then broke is reported as a failure and not handed out as a connection.
  reap(steady_now());
  // Handshakes that finished become incoming items, in arrival order.
  while (!handshaking_.empty()) {
    auto done = std::find_if(handshaking_.begin(), handshaking_.end(),
                             [](QuicConnection* c) { return c->established(); });
    if (done == handshaking_.end()) break;
    Incoming in;
    // Ownership passes to the Incoming here, and the pointer has to leave `handshaking_` as well,
    // or reap would delete the same connection a second time.
    in.connection.reset(*done);
    handshaking_.erase(done);
    incoming_.push_back(std::move(in));
  }
  if (incoming_.empty()) return std::nullopt;
  Incoming in = std::move(incoming_.front());
  incoming_.pop_front();
  // An Incoming without a connection is a failure; counting it off makes room for another to be
  // reported.
  if (!in.connection) --failed_waiting_;
  return in;
}

void QuicEndpoint::reap(Nanos now) {
  // Collected first, because deleting a connection removes it from `handshaking_` and would break
  // a loop over that list.
  std::vector<QuicConnection*> failed;
  for (QuicConnection* c : handshaking_)
    if (c->dead()) failed.push_back(c);
  for (QuicConnection* c : failed) {
    // When 16 failures are waiting, further ones are deleted without a report, so the list stays
    // bounded even if nobody polls.
    if (!c->dropped() && failed_waiting_ < kMaxFailedAttempts) {
      Incoming in;
      in.error = *c->error();
      incoming_.push_back(std::move(in));
      ++failed_waiting_;
    }
    delete c;  // unregisters itself
  }
  const Nanos keep = rt_.options().handshake_timeout;
  while (!retired_.empty() &&
         (retired_.size() > kMaxRetiredIds || now - retired_.front().first > keep)) {
    auto it = routes_.find(retired_.front().second);
    // Erased only while the entry is still the null mark, so that a live connection's route cannot
    // be removed.
    if (it != routes_.end() && !it->second) routes_.erase(it);
    retired_.pop_front();
  }
}

void QuicEndpoint::start_joiner(QuicConnection* c, const SocketAddr& target,
                                const std::array<uint8_t, 32>& pin, std::string_view alpn) {
  // Listed before anything can fail. Failures are stored in the connection instead of returned,
  // and JoinConnection sees them at its next poll.
  live.push_back(c);
  SockAddr remote = to_sockaddr(target);
  socket_t fd = open_datagram_socket(remote.ss.ss_family, true);
  if (fd == kNoSocket) {
    c->fail(kq::format("no socket: {}", errno_text(socket_error())));
    return;
  }
  c->fd = fd;
  c->own_fd = true;
  // A connected socket hears "port unreachable" as ECONNREFUSED, which QUIC itself never sees.
  if (::connect(fd, remote.sa(), remote.len) != 0) {
    c->fail(errno_text(socket_error()));
    return;
  }
  SockAddr local;
  local.len = sizeof local.ss;
  // Connecting made the system choose the local address and port; ngtcp2 needs them as one end of
  // the path.
  getsockname(fd, local.sa(), &local.len);
  auto ok = c->init_client(local, remote, pin, alpn);
  if (!ok) c->fail(ok.error());
}

// A joiner's connection that moves on to the invite's next address when one fails.
class JoinConnection final : public Connection {
 public:
  JoinConnection(QuicEndpoint& ep, Invite invite, std::string alpn)
      : ep_(ep), invite_(std::move(invite)), alpn_(std::move(alpn)) {
    // The first attempt starts at once, so the address list is in use before the first poll.
    next();
  }
  std::optional<std::expected<void, std::string>> poll_established() override {
    for (;;) {
      auto r = current_->poll_established();
      // Still undecided and success are both returned as they are; only a failure moves on. With
      // three addresses `tried_` is 1 after construction, the first two failures raise it to 2 and
      // 3, and the third failure is returned, so the caller sees the last address's error. An
      // attempt that fails immediately is passed over within the same call.
      if (!r || *r) return r;
      if (tried_ >= invite_.addrs.size()) return r;
      next();
    }
  }
  std::optional<std::expected<Stream*, std::string>> poll_accept_stream() override {
    return current_->poll_accept_stream();
  }
  std::expected<Stream*, std::string> open_stream() override { return current_->open_stream(); }
  std::optional<std::expected<std::vector<uint8_t>, std::string>> poll_datagram() override {
    return current_->poll_datagram();
  }
  std::expected<void, std::string> send_datagram(std::span<const uint8_t> b) override {
    return current_->send_datagram(b);
  }
  std::optional<PathInfo> selected_path() override { return current_->selected_path(); }
  void close(uint64_t code, std::string_view reason) override { current_->close(code, reason); }

 private:
  // One connection per address, in the invite's order.
  void next() {
    // The old attempt goes first, which closes its socket and retires its ids. A stream obtained
    // from it is gone with it, so streams should be asked for once the connection is established.
    current_.reset();
    current_ = std::make_unique<QuicConnection>(ep_.runtime(), ep_, false);
    if (invite_.addrs.empty()) {
      // With no addresses `tried_` stays 0, equal to the list's size, so poll_established returns
      // this error instead of looping.
      current_->fail("no address for this game's id");
      return;
    }
    ep_.start_joiner(current_.get(), invite_.addrs[tried_++], invite_.id, alpn_);
  }
  QuicEndpoint& ep_;
  Invite invite_;
  std::string alpn_;
  size_t tried_ = 0;
  std::unique_ptr<QuicConnection> current_;
};

std::unique_ptr<Connection> QuicEndpoint::connect(const Invite& invite, std::string_view alpn) {
  return std::make_unique<JoinConnection>(*this, invite, std::string(alpn));
}

void QuicEndpoint::on_conn_gone(QuicConnection* c) {
  for (const auto& cid : c->cids) {
    // The id stays taken: late packets of a finished attempt must not start a new one.
    auto it = routes_.find(cid);
    // An id that another connection registered first is still in this table under that owner and
    // is left alone.
    if (it != routes_.end() && it->second == c) {
      it->second = nullptr;
      retired_.emplace_back(steady_now(), cid);
    }
  }
  live.erase(std::remove(live.begin(), live.end(), c), live.end());
  handshaking_.erase(std::remove(handshaking_.begin(), handshaking_.end(), c), handshaking_.end());
}

void QuicEndpoint::close() {
  if (closed_) return;
  closed_ = true;
  // The goodbyes need the sockets, so they go out before the sockets are closed below. Connections
  // already handed to a caller are closed here but not deleted, since the caller owns them.
  for (QuicConnection* c : live) c->close(0, "bye");
  while (!handshaking_.empty()) delete handshaking_.front();  // unregisters itself
  incoming_.clear();
  failed_waiting_ = 0;
  for (auto& s : sockets_) close_socket(s.fd);
  sockets_.clear();
}

void QuicEndpoint::collect(std::vector<pollfd_t>& fds,
                           std::vector<std::pair<QuicEndpoint*, socket_t>>& owners) {
  for (const auto& s : sockets_) {
    fds.push_back({s.fd, POLLIN, 0});
    owners.push_back({this, s.fd});
  }
  for (QuicConnection* c : live) {
    if (c->own_fd && c->fd != kNoSocket) {
      fds.push_back({c->fd, POLLIN, 0});
      owners.push_back({this, c->fd});
    }
  }
}

// Reads the waiting packets of one socket and leads each to its connection, or on a host starts a
// new one. The limit on rounds keeps a flooded socket from holding up the rest of wait.
void QuicEndpoint::on_readable(socket_t fd) {
  uint8_t buf[65536];
  for (int guard = 0; guard < 1024; ++guard) {
    SockAddr remote;
    remote.len = sizeof remote.ss;
    long n = socket_receive(fd, buf, sizeof buf, remote.sa(), &remote.len);
    if (n < 0) {
      int e = socket_error();
      if (e == EINTR) continue;
      if (e == ECONNREFUSED) {
        // The system reports the refusal on the socket and not in a packet, so the connection is
        // found by its descriptor. Only a joiner's own socket belongs to exactly one connection.
        for (QuicConnection* c : live)
          if (c->own_fd && c->fd == fd) c->fail("nobody is listening there (connection refused)");
      }
      return;
    }
    ngtcp2_version_cid vc;
    // A long header states the length of its ids, a short one does not, and kCidLen is assumed
    // there. A packet that cannot be split this way is skipped.
    if (ngtcp2_pkt_decode_version_cid(&vc, buf, static_cast<size_t>(n), kCidLen) != 0) continue;
    QuicConnection* target = nullptr;
    if (vc.dcidlen == kCidLen) {
      std::array<uint8_t, kCidLen> key;
      std::memcpy(key.data(), vc.dcid, kCidLen);
      auto it = routes_.find(key);
      if (it != routes_.end()) {
        // A late packet for a finished connection is swallowed here, before it could pass for a
        // new attempt.
        if (!it->second) continue;
        target = it->second;
      }
    }
    if (!target) {
      // A host's socket takes a new attempt from an Initial packet; a joiner's takes nothing new.
      auto sock = std::find_if(sockets_.begin(), sockets_.end(),
                               [&](const Socket& s) { return s.fd == fd; });
      if (sock == sockets_.end() || closed_) continue;
      ngtcp2_pkt_hd hd;
      if (ngtcp2_accept(&hd, buf, static_cast<size_t>(n)) != 0) continue;
      // Attempts that failed may still hold places; they are cleared before a newcomer is turned
      // away.
      if (handshaking_.size() >= kMaxHandshakes) reap(steady_now());
      if (handshaking_.size() >= kMaxHandshakes) continue;
      auto* c = new QuicConnection(rt_, *this, true);
      c->fd = fd;
      live.push_back(c);
      auto ok = c->init_server(hd, sock->local, remote, alpns_);
      if (!ok) {
        // The destructor also takes it out of `live` and retires the ids init_server may have
        // registered.
        delete c;
        continue;
      }
      handshaking_.push_back(c);
      target = c;
    }
    // The address the connection was set up with is used again, so ngtcp2 sees the same local end
    // of the path for each packet.
    SockAddr local = target->local;
    target->on_packet(buf, static_cast<size_t>(n), local, remote);
    target->flush();
  }
}

// ---- runtime ----

void QuicRuntime::wait(Nanos deadline) {
  std::vector<pollfd_t> fds;
  std::vector<std::pair<QuicEndpoint*, socket_t>> owners;
  if (waker_ && waker_->fd() != kNoSocket) fds.push_back({waker_->fd(), POLLIN, 0});
  // The waker, if there is one, takes place 0 and has no entry in `owners`. Then `fds[1]` belongs
  // to `owners[0]`, which is why the loop below subtracts this number.
  const size_t first_socket = fds.size();
  Nanos wake = deadline;
  for (QuicEndpoint* ep : endpoints) {
    ep->collect(fds, owners);
    for (QuicConnection* c : ep->live) wake = std::min(wake, c->expiry());
  }
  Nanos now = steady_now();
  // Stays -1, poll's value for no time limit, when there is neither a deadline nor a timer.
  // Otherwise the time is rounded up to whole milliseconds: 1.2 ms becomes 2, whereas rounding
  // down would wake too early and spin until the timer is due. The cap of 60 seconds keeps the
  // value within an int.
  int timeout_ms = -1;
  if (wake != kNever)
    timeout_ms =
        wake <= now ? 0
                    : static_cast<int>(std::min<Nanos>((wake - now + 999'999) / 1'000'000, 60'000));
  int rv = poll_sockets(fds.data(), fds.size(), timeout_ms);
  if (rv > 0) {
    if (first_socket > 0 && (fds[0].revents & POLLIN)) waker_->drain();
    for (size_t i = first_socket; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      QuicEndpoint* ep = owners[i - first_socket].first;
      if (endpoints.contains(ep)) ep->on_readable(fds[i].fd);
    }
  }
  // Time has passed while sleeping, so it is read again before the timers are compared. Each
  // connection is then flushed, whether its timer was due or not, because pacing may have held
  // data back that can go now.
  now = steady_now();
  for (QuicEndpoint* ep : endpoints) {
    std::vector<QuicConnection*> conns = ep->live;
    for (QuicConnection* c : conns) {
      if (c->expiry() <= now) c->on_expiry();
      c->flush();
    }
    ep->reap(now);
  }
}

std::expected<std::unique_ptr<Endpoint>, std::string> QuicRuntime::open(
    const EndpointConfig& config) {
  // A joiner gets an identity too: its TLS session is set up with the same kind of credentials,
  // though only the host's key is compared with an invite.
  auto idn = make_identity();
  if (!idn) return std::unexpected(idn.error());
  auto ep = std::make_unique<QuicEndpoint>(*this, std::move(*idn), config.alpns);
  // A joiner's attempts each have a socket of their own; it listens on nothing.
  if (!config.accept) return std::unique_ptr<Endpoint>(std::move(ep));
  auto v4 = ep->bind(AF_INET);
  auto v6 = ep->bind(AF_INET6);
  // One family is enough: a machine without IPv6 still hosts.
  if (!v4 && !v6) return std::unexpected(v4.error());
  return std::unique_ptr<Endpoint>(std::move(ep));
}

}  // namespace

std::expected<std::unique_ptr<NetRuntime>, std::string> make_quic_runtime(
    std::shared_ptr<Waker> waker, const QuicOptions& options) {
  // A null waker is allowed, and wait then ends only for sockets, timers and the deadline. A waker
  // without a descriptor is refused, since it could never interrupt a wait.
  if (waker && waker->fd() == kNoSocket)
    return std::unexpected(kq::format("no event descriptor: {}", errno_text(socket_error())));
  if (int rv = gnutls_global_init(); rv < 0)
    return std::unexpected(std::string(gnutls_strerror(rv)));
  return std::unique_ptr<NetRuntime>(std::make_unique<QuicRuntime>(std::move(waker), options));
}

std::expected<std::unique_ptr<NetRuntime>, std::string> make_quic_runtime(
    std::shared_ptr<Waker> waker) {
  return make_quic_runtime(std::move(waker), QuicOptions{});
}

}  // namespace kq::net
