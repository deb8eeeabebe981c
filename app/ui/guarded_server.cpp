#include "app/ui/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace app::ui {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long, so that a stopping server is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(100);

thread_local bool closeAfterResponse = false;

std::string AddressOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

void Endpoint(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  ip = AddressOf(address);
  port = PortOf(address);
}

// Polls for `events` until they come, `until` passes or the server stops; true when they came.
bool WaitFor(socket_t sock, short events, Clock::time_point until, const std::atomic<socket_t>& server) {
  for (;;) {
    if (server == INVALID_SOCKET) return false;
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd entry{sock, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, kSlice).count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A socket stream whose reads end at a deadline rather than at a quiet spell, so a client that
// trickles its request cannot stretch it without end.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, const std::atomic<socket_t>& server, std::chrono::milliseconds writeTimeout)
      : sock_(sock), server_(server), writeTimeout_(writeTimeout) {}

  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool expired() const { return expired_; }

  bool is_readable() const override { return buffered_ < filled_ || const_cast<DeadlineStream*>(this)->WaitReadable(); }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, Clock::now() + writeTimeout_, server_); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered_ == filled_) {
      if (!WaitReadable()) return -1;
      ssize_t got;
      do {
        got = recv(sock_, buffer_.data(), buffer_.size(), 0);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      buffered_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, filled_ - buffered_);
    std::memcpy(ptr, buffer_.data() + buffered_, n);
    buffered_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Endpoint(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Endpoint(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool WaitReadable() {
    if (WaitFor(sock_, POLLIN, deadline_, server_)) return true;
    expired_ = Clock::now() >= deadline_;
    return false;
  }

  socket_t sock_;
  const std::atomic<socket_t>& server_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::now();
  bool expired_ = false;
  std::array<char, 4096> buffer_{};
  std::size_t buffered_ = 0;
  std::size_t filled_ = 0;
};

// A refusal that the client can read: what it already sent is taken first, and the socket is shut
// for writing before it closes, so the kernel does not answer with a reset instead of the text.
void Refuse(socket_t sock) {
  static const std::string body =
      "<!doctype html><title>dozscan is busy</title><p>dozscan has too many connections open from this "
      "computer, so it did not serve this one. Close a few of its pages or tabs and reload this one.</p>\n";
  static const std::string response =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
      "Cache-Control: no-store\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::array<char, 4096> scratch{};
  while (recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
  }
  (void)send(sock, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(sock, SHUT_WR);
  pollfd entry{sock, POLLIN, 0};
  if (poll(&entry, 1, 200) > 0) {
    while (recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
    }
  }
}

}  // namespace

GuardedServer::GuardedServer(const ServerLimits& limits) : limits_(limits) {
  const int threads = limits_.threads;
  new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
}

void GuardedServer::WidenBacklog() {
  const socket_t sock = svr_sock_;
  // Listening again on a listening socket only changes its backlog.
  if (sock != INVALID_SOCKET) ::listen(sock, limits_.backlog);
}

void GuardedServer::CloseAfterResponse(httplib::Response& res) {
  res.set_header("Connection", "close");
  closeAfterResponse = true;
}

bool GuardedServer::Admit(const std::string& client) {
  std::lock_guard lock(mutex_);
  int& mine = perClient_[client];
  if (mine >= limits_.connectionsPerClient || inService_ >= limits_.connections) {
    if (mine == 0) perClient_.erase(client);
    return false;
  }
  ++mine;
  ++inService_;
  return true;
}

void GuardedServer::Leave(const std::string& client) {
  std::lock_guard lock(mutex_);
  --inService_;
  if (auto it = perClient_.find(client); it != perClient_.end() && --it->second <= 0) perClient_.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  std::string client;
  int port = 0;
  Endpoint(sock, true, client, port);
  bool served = false;
  if (!Admit(client)) {
    Refuse(sock);
  } else {
    DeadlineStream stream(sock, svr_sock_, limits_.writeTimeout);
    for (int left = limits_.requestsPerConnection; left > 0; --left) {
      if (!WaitFor(sock, POLLIN, Clock::now() + limits_.idleTimeout, svr_sock_)) break;
      stream.SetDeadline(Clock::now() + limits_.requestDeadline);
      closeAfterResponse = false;
      bool connectionClosed = false;
      served = process_request(stream, left == 1, connectionClosed, [&](httplib::Request&) {
        // The head is in; the body gets a deadline of its own.
        stream.SetDeadline(Clock::now() + limits_.requestDeadline);
      });
      // A request that ran out of time ends the connection: answering it and reading on would let the
      // client start the clock again with every line.
      if (!served || connectionClosed || closeAfterResponse || stream.expired()) break;
    }
    closeAfterResponse = false;
    Leave(client);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

}  // namespace app::ui
