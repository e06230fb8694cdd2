/*
 * Reads the text one player passes to another into an endpoint id, an optional relay URL and a
 * list of socket addresses, and writes the same three back as a code or a link. The text after any
 * page address and prefix has the shape id, then @relayhost if there is one, then +address for
 * each address. parse_invite cuts it at those marks and gives each piece to its own reader, and
 * the first piece that fails refuses the whole invite. invite_code writes the pieces in the same
 * order, so the two must change together. Nothing here keeps state between calls, and the
 * platforms differ only in how url_parts takes a URL apart.
 */
#include "kq-net/invite.hpp"

#ifdef _WIN32
#include "kq-core/windows_api.hpp"
#include <urlmon.h>
#else
#include <uriparser/Uri.h>
#endif

#include <algorithm>
#include <cstring>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-net/ed25519_point.hpp"
#include "kq-net/socket_calls.hpp"

namespace kq::net {
namespace {

// Capital digits are refused here, unlike in decode_base32, which takes either case.
std::expected<std::vector<uint8_t>, std::string> decode_hex_lower(std::string_view s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size() + 1 && i < s.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // An odd last digit has no partner and gets -1, so it fails the test below instead of being
    // read past the end. "0a" gives 0 and 10, hence the byte 0x0A.
    int hi = nib(s[i]), lo = i + 1 < s.size() ? nib(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) return std::unexpected("failed to decode hex string");
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

// Unpadded RFC 4648 base32, either case.
std::expected<std::vector<uint8_t>, std::string> decode_base32(std::string_view s) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a';
    else if (c >= '2' && c <= '7') v = c - '2' + 26;
    else return std::unexpected("failed to decode base32 string");
    // At most 7 bits wait here between symbols, so 12 is the most the buffer holds. "MY" gives 12
    // and 24, which make the 10 bits 408; the upper 8 are 102, the letter f, and the 2 left over
    // are 0.
    buffer = (buffer << 5) | static_cast<uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(buffer >> bits));
      // Bits already written are cleared so that the buffer ends up holding just the leftover
      // bits, which the final check needs to be 0.
      buffer &= (1u << bits) - 1;
    }
  }
  // A length that leaves 5 or more bits over, or set bits over, is no encoding.
  int rem = static_cast<int>(s.size() % 8);
  // Remainders of 1, 3 and 6 symbols leave 5, 7 and 6 bits. A 32-byte id takes 52 symbols,
  // remainder 4: 260 bits, 4 of them left over as zeros.
  if (rem == 1 || rem == 3 || rem == 6 || buffer != 0) return std::unexpected("failed to decode base32 string");
  return out;
}

std::expected<std::array<uint8_t, 32>, std::string> read_endpoint_id(std::string_view text) {
  // Length alone picks the encoding, and the two can't be confused: 64 base32 symbols would decode
  // to 40 bytes, which is no id.
  auto bytes = text.size() == 64 ? decode_hex_lower(text) : decode_base32(text);
  if (!bytes) return std::unexpected(bytes.error());
  // The copy below takes exactly 32 bytes, so this has to come first.
  if (bytes->size() != 32) return std::unexpected("invalid length");
  std::array<uint8_t, 32> id;
  std::memcpy(id.data(), bytes->data(), 32);
  // A torsion point (the all-zero key among them) is on the curve but no one's key.
  if (!is_ed25519_point(id) || has_small_order(id)) return std::unexpected("data is not a valid public key");
  return id;
}

// What the invite's checks read of a URL: its host and whether it names a user, a port or a
// path; the byte at which it stops being a URL when it is none.
struct UrlParts {
  std::string host;
  bool has_user = false, has_port = false, has_path = false;
};

#ifdef _WIN32
// Windows' own URI reader (uriparser has no Windows build here).
std::string bstr_text(BSTR b) {
  std::string out;
  if (!b) return out;
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminator is counted or written.
  int n = WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), out.data(), n, nullptr, nullptr);
  // The string is freed here, so a caller hands it over and must not use it again.
  SysFreeString(b);
  return out;
}

// The error is the byte offset where parsing stopped; this reader has no such offset to give and
// reports 0.
std::expected<UrlParts, ptrdiff_t> url_parts(const std::string& url) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()), nullptr, 0);
  if (n <= 0) return std::unexpected(ptrdiff_t{0});
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), wide.data(), n);
  IUri* uri = nullptr;
  if (FAILED(CreateUri(wide.c_str(), Uri_CREATE_NO_CANONICALIZE | Uri_CREATE_NO_DECODE_EXTRA_INFO, 0, &uri)) || !uri)
    return std::unexpected(ptrdiff_t{0});
  UrlParts parts;
  BSTR b = nullptr;
  if (SUCCEEDED(uri->GetHost(&b))) parts.host = bstr_text(b);
  b = nullptr;
  std::string user;
  if (SUCCEEDED(uri->GetUserInfo(&b))) user = bstr_text(b);
  b = nullptr;
  std::string authority;
  if (SUCCEEDED(uri->GetAuthority(&b))) authority = bstr_text(b);
  b = nullptr;
  std::string path;
  if (SUCCEEDED(uri->GetPath(&b))) path = bstr_text(b);
  uri->Release();
  // An "@" with nothing before it still counts as a user. The port test below then allows one byte
  // for that "@": "@host" is 5 bytes, 1 + 4, so no port is found.
  parts.has_user = !user.empty() || authority.find('@') != std::string::npos;
  // The authority is the user, the host and a port given in the text.
  parts.has_port = authority.size() > (parts.has_user ? user.size() + 1 : 0) + parts.host.size();
  // The lone "/" is the one read_relay appends itself, so it doesn't count as a path.
  parts.has_path = !path.empty() && path != "/";
  return parts;
}
#else
std::expected<UrlParts, ptrdiff_t> url_parts(const std::string& url) {
  UriUriA uri;
  const char* error_pos = nullptr;
  if (uriParseSingleUriA(&uri, url.c_str(), &error_pos) != URI_SUCCESS)
    return std::unexpected(error_pos ? error_pos - url.c_str() : 0);
  UrlParts parts;
  // The parser's ranges point into the URL's own text, so the host is copied out to outlive it.
  if (uri.hostText.first) parts.host.assign(uri.hostText.first, uri.hostText.afterLast);
  parts.has_user = uri.userInfo.first != nullptr;
  parts.has_port = uri.portText.first != nullptr;
  parts.has_path = uri.pathHead && (uri.pathHead->text.afterLast != uri.pathHead->text.first);
  uriFreeUriMembersA(&uri);
  return parts;
}
#endif

// The relay's URL, rebuilt as https with the host name alone; the reason when it is no URL.
std::expected<std::string, std::string> read_relay(std::string_view host) {
  // The text comes from whoever wrote the invite: a query, escapes or dot segments would let it
  // steer the URL the joiner contacts past the host name it shows.
  if (host.find('?') != std::string_view::npos) return std::unexpected("a query is not allowed");
  if (host.find('%') != std::string_view::npos) return std::unexpected("percent escapes are not allowed");
  if (host.find("..") != std::string_view::npos) return std::unexpected("\"..\" is not allowed");
  std::string url = "https://" + std::string(host) + "/";
  auto parts = url_parts(url);
  if (!parts) return std::unexpected(kq::format("invalid URL syntax at byte {}", parts.error()));
  if (parts->host.empty()) return std::unexpected("empty host");
  // Only a host name travels in a code; anything that reads as more is not one.
  if (parts->has_user || parts->has_port || parts->has_path) return std::unexpected("invalid domain character");
  return url;
}

// The relay URL's host name, or nothing.
std::optional<std::string> relay_host(const std::string& url) {
  auto parts = url_parts(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  return parts->host;
}

// Whether a peer can be at the address: not the unspecified one, a broadcast or a multicast
// group (IPv4 inside IPv6 alike), and not port 0.
bool reachable(const SocketAddr& a) {
  if (a.port == 0) return false;
  // An IPv4 address sits in the first four bytes of the array, where inet_pton puts it; one mapped
  // into IPv6 sits in the last four.
  const uint8_t* v4 = a.ip.data();
  if (a.v6) {
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (a.ip[0] == 0xFF) return false;  // multicast
    if (std::memcmp(a.ip.data(), kMapped, 12) != 0)
      return std::any_of(a.ip.begin(), a.ip.end(), [](uint8_t b) { return b != 0; });
    v4 = a.ip.data() + 12;
  }
  const uint32_t ip = uint32_t{v4[0]} << 24 | uint32_t{v4[1]} << 16 | uint32_t{v4[2]} << 8 | v4[3];
  return ip != 0 && ip != 0xFFFFFFFFu && (ip >> 28) != 0xE;
}

}  // namespace

// Takes numeric addresses with a port; host names are not looked up.
std::optional<SocketAddr> parse_socket_addr(std::string_view text) {
  SocketAddr a;
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // The bound is tested before the byte after "]" is read. In "[fe80::1]:40001" the bracket
    // closes at 8, so the host is the 7 bytes from 1 and the port starts at 10.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    a.v6 = true;
  } else {
    // IPv6 without brackets fails later: "fe80::1:40001" splits into "fe80::1" and "40001", and
    // the host is then read as IPv4.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (port.empty() || port.front() == '+') return std::nullopt;
  auto p = kq::parse_int<uint16_t>(port);
  if (!p) return std::nullopt;
  a.port = *p;
  std::string h(host);
  // A zone such as "%eth0" names an interface of one machine and means nothing on another.
  if (h.find('%') != std::string::npos) return std::nullopt;
  if (inet_pton(a.v6 ? AF_INET6 : AF_INET, h.c_str(), a.ip.data()) != 1) return std::nullopt;
  return a;
}

std::string socket_addr_text(const SocketAddr& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.ip.data(), buf, sizeof buf);
  return a.v6 ? kq::format("[{}]:{}", buf, a.port) : kq::format("{}:{}", buf, a.port);
}

// The last branch takes whatever the others didn't, so a new kind of error needs its own branch
// ahead of it here and in debug_fmt.
void display_fmt(std::string& out, const InviteError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, InviteError::NoCode>) out += "no invite code in it";
        else if constexpr (std::is_same_v<T, InviteError::BadId>) out += "the game's id in it is wrong: " + v.reason;
        else if constexpr (std::is_same_v<T, InviteError::BadRelay>) out += "the relay in it is wrong: " + v.reason;
        else if constexpr (std::is_same_v<T, InviteError::TooManyAddresses>)
          out += kq::format("it names more than {} addresses", kMaxInviteAddresses);
        else out += "an address in it is wrong: " + v.address;
      },
      e.v);
}

void debug_fmt(DebugFormatter& f, const InviteError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, InviteError::NoCode>) f.unit("NoCode");
        else if constexpr (std::is_same_v<T, InviteError::BadId>) f.tuple("BadId").field(v.reason).finish();
        else if constexpr (std::is_same_v<T, InviteError::BadRelay>) f.tuple("BadRelay").field(v.reason).finish();
        else if constexpr (std::is_same_v<T, InviteError::TooManyAddresses>) f.unit("TooManyAddresses");
        else f.tuple("BadAddress").field(v.address).finish();
      },
      e.v);
}

std::expected<Invite, InviteError> parse_invite(std::string_view text) {
  std::string_view s = kq::trim_ascii_space(text);
  // Whatever stands before the first "#" is dropped unread, so a link works whichever page it
  // names.
  if (auto hash = s.find('#'); hash != std::string_view::npos) s = s.substr(hash + 1);
  if (s.size() >= 7 && s.starts_with("kqcoop:")) s.remove_prefix(7);
  // Trimmed again because space may follow the "#" or the prefix.
  s = kq::trim_ascii_space(s);
  if (s.empty()) return std::unexpected(InviteError{InviteError::NoCode{}});

  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    // The id is a piece too, so one more piece than the address limit is allowed. Were the limit
    // 2, id+a+b would pass and a fourth piece would stop here, before it is stored or parsed.
    if (pieces.size() > kMaxInviteAddresses)
      return std::unexpected(InviteError{InviteError::TooManyAddresses{}});
    auto plus = s.find('+', start);
    // A "+" at the end, or two together, leaves an empty piece, which is later refused as a bad
    // address rather than skipped.
    pieces.push_back(s.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::string_view id_part = pieces[0];
  std::optional<std::string_view> relay_text;
  if (auto at = id_part.find('@'); at != std::string_view::npos) {
    // An "@" with nothing after it still sets the relay text, so it goes to read_relay and is not
    // taken for an invite without a relay.
    relay_text = id_part.substr(at + 1);
    id_part = id_part.substr(0, at);
  }
  Invite invite;
  auto id = read_endpoint_id(id_part);
  if (!id) return std::unexpected(InviteError{InviteError::BadId{id.error()}});
  invite.id = *id;
  if (relay_text) {
    auto relay = read_relay(*relay_text);
    if (!relay) return std::unexpected(InviteError{InviteError::BadRelay{relay.error()}});
    invite.relay = *relay;
  }
  for (size_t i = 1; i < pieces.size(); ++i) {
    auto addr = parse_socket_addr(pieces[i]);
    // One bad address refuses the invite, even if the others are good. The error gets its own copy
    // because the piece is a view into the caller's text.
    if (!addr || !reachable(*addr)) return std::unexpected(InviteError{InviteError::BadAddress{std::string(pieces[i])}});
    invite.addrs.push_back(*addr);
  }
  return invite;
}

// A smaller byte count gives a shortened id, which read_endpoint_id won't read back; a larger one
// is capped at the full 32. The digits are lower case, as decode_hex_lower requires.
std::string endpoint_id_hex(const std::array<uint8_t, 32>& id, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < std::min(bytes, id.size()); ++i) out += kq::format("{:02x}", id[i]);
  return out;
}

std::string invite_code(const Invite& invite) {
  std::string code = endpoint_id_hex(invite.id);
  if (invite.relay) {
    // Just the host name is written, since read_relay puts the scheme and slash back. A relay URL
    // without a readable host is left out, and the code is still made.
    if (auto host = relay_host(*invite.relay)) code += "@" + *host;
  }
  for (const auto& a : invite.addrs) code += "+" + socket_addr_text(a);
  return code;
}

// Browsers don't send the part after "#" to the server, so opening the link doesn't hand the code
// to the page's host.
std::string invite_link(const Invite& invite) { return std::string(invite_page) + "#" + invite_code(invite); }

}  // namespace kq::net
