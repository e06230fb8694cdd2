#pragma once
// The datagram socket calls the QUIC runtime and the session's waker make, one set of names
// over POSIX sockets and over Winsock. Errors come back as the POSIX errno values the callers
// test (EINTR, EAGAIN, ECONNREFUSED): Winsock's own codes are mapped onto them.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mswsock.h>

#include "kq-core/windows_api.hpp"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kq::net {

#ifdef _WIN32
using socket_t = SOCKET;
inline const socket_t kNoSocket = INVALID_SOCKET;
using pollfd_t = WSAPOLLFD;
using sock_len_t = int;

// Winsock starts once for the process, before the first socket.
inline bool start_sockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// The last call's error as the POSIX value callers test; others keep Winsock's number.
inline int socket_error() {
  int e = WSAGetLastError();
  switch (e) {
    case WSAEINTR: return EINTR;
    case WSAEWOULDBLOCK: return EAGAIN;
    // A datagram socket hears "port unreachable" as a reset.
    case WSAECONNRESET:
    case WSAECONNREFUSED: return ECONNREFUSED;
    default: return e;
  }
}

inline std::string socket_error_text(int e) {
  if (e == EINTR || e == EAGAIN || e == ECONNREFUSED) return std::strerror(e);
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(e), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n > 0 ? std::string(text, n) : "socket error " + std::to_string(e);
}

// A non-blocking datagram socket. Unless it is to be connected, it does not report another
// host's "port unreachable" on later reads (as a POSIX unconnected socket does not).
inline socket_t open_datagram_socket(int family, bool connected) {
  if (!start_sockets()) return kNoSocket;
  socket_t s = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return s;
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
  if (!connected) {
    BOOL report = FALSE;
    DWORD got = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &got, nullptr, nullptr);
  }
  return s;
}

inline void close_socket(socket_t s) { ::closesocket(s); }

inline int set_socket_option(socket_t s, int level, int name, int value) {
  return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

inline long socket_send(socket_t s, const uint8_t* data, size_t len, const sockaddr* to, sock_len_t to_len) {
  const char* bytes = reinterpret_cast<const char*>(data);
  return to ? ::sendto(s, bytes, static_cast<int>(len), 0, to, to_len)
            : ::send(s, bytes, static_cast<int>(len), 0);
}

inline long socket_receive(socket_t s, uint8_t* buf, size_t len, sockaddr* from, sock_len_t* from_len) {
  return ::recvfrom(s, reinterpret_cast<char*>(buf), static_cast<int>(len), 0, from, from_len);
}

inline int poll_sockets(pollfd_t* fds, size_t n, int timeout_ms) {
  return ::WSAPoll(fds, static_cast<ULONG>(n), timeout_ms);
}

// The addresses of the machine's interfaces that are up, of one family.
inline std::vector<sockaddr_storage> interface_addresses(int family) {
  std::vector<sockaddr_storage> out;
  ULONG size = 16 * 1024;
  std::vector<uint8_t> buf;
  ULONG rv = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < 3 && rv == ERROR_BUFFER_OVERFLOW; ++tries) {
    buf.resize(size);
    rv = GetAdaptersAddresses(static_cast<ULONG>(family),
                              GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rv != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa || sa->sa_family != family) continue;
      sockaddr_storage ss{};
      std::memcpy(&ss, sa, std::min<size_t>(static_cast<size_t>(u->Address.iSockaddrLength), sizeof ss));
      out.push_back(ss);
    }
  }
  return out;
}
#else
using socket_t = int;
inline constexpr socket_t kNoSocket = -1;
using pollfd_t = pollfd;
using sock_len_t = socklen_t;

inline bool start_sockets() { return true; }
inline int socket_error() { return errno; }
inline std::string socket_error_text(int e) { return std::strerror(e); }

inline socket_t open_datagram_socket(int family, bool) {
  return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

inline void close_socket(socket_t s) { ::close(s); }

inline int set_socket_option(socket_t s, int level, int name, int value) {
  return ::setsockopt(s, level, name, &value, sizeof value);
}

inline long socket_send(socket_t s, const uint8_t* data, size_t len, const sockaddr* to, sock_len_t to_len) {
  return to ? ::sendto(s, data, len, 0, to, to_len) : ::send(s, data, len, 0);
}

inline long socket_receive(socket_t s, uint8_t* buf, size_t len, sockaddr* from, sock_len_t* from_len) {
  return ::recvfrom(s, buf, len, 0, from, from_len);
}

inline int poll_sockets(pollfd_t* fds, size_t n, int timeout_ms) { return ::poll(fds, n, timeout_ms); }

inline std::vector<sockaddr_storage> interface_addresses(int family) {
  std::vector<sockaddr_storage> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != family || !(i->ifa_flags & IFF_UP)) continue;
    sockaddr_storage ss{};
    std::memcpy(&ss, i->ifa_addr, family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    out.push_back(ss);
  }
  freeifaddrs(list);
  return out;
}
#endif

}  // namespace kq::net
