/*
 * Blocks a thread on one socket with poll, looking again before each slice at the caller's
 * deadline and at the server's listening socket. The deadline is a fixed point in time, so slices
 * and interrupting signals do not extend it. A second helper turns a socket's address into text
 * and a port.
 */
#include "app/ui/connections/socket_wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace app::ui {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(100);

}  // namespace

bool WaitForSocket(socket_t sock, short events, SocketClock::time_point until, const std::atomic<socket_t>& server) {
  for (;;) {
    if (server == INVALID_SOCKET) return false;
    const auto now = SocketClock::now();
    if (now >= until) return false;
    // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0 and spin until
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd entry{sock, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, kSlice).count()));
    // An error or hangup counts as ready too; the caller's next read or write meets it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void SocketEndpoint(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace app::ui
