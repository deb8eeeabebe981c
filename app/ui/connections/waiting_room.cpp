#include "app/ui/connections/waiting_room.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace app::ui {
namespace {

// A head longer than this is no browser's; it is handed on and refused there.
constexpr std::size_t kLongestHead = 16 * 1024;

// What a guest sent was only looked at; taken now, the close ends the connection in order instead of
// with a reset, which a client may report as an error of its own.
void Dismiss(socket_t sock) {
  std::array<char, 4096> scratch;
  for (int i = 0; i < 16 && recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0; ++i) {
  }
  close(sock);
}

}  // namespace

WaitingRoom::WaitingRoom(Limits limits, bool tls, std::function<void(socket_t, Clock::time_point)> ready)
    : limits_(limits), tls_(tls), ready_(std::move(ready)) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  thread_ = std::thread([this] { Run(); });
}

WaitingRoom::~WaitingRoom() {
  Stop();
  close(wake_);
  close(epoll_);
}

void WaitingRoom::Stop() {
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  (void)write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  for (auto& [sock, guest] : guests_) Dismiss(sock);
  guests_.clear();
  perClient_.clear();
}

void WaitingRoom::Drop(std::map<socket_t, Guest>::iterator guest) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, guest->first, nullptr);
  if (auto it = perClient_.find(guest->second.client); it != perClient_.end() && --it->second <= 0) {
    perClient_.erase(it);
  }
  guests_.erase(guest);
}

void WaitingRoom::MakeRoom(const std::string& client) {
  const bool ownShare = perClient_.count(client) && perClient_[client] >= limits_.perClient;
  if (!ownShare && static_cast<int>(guests_.size()) < limits_.capacity) return;
  // The address that holds the most pays, so a crowd from one place cannot push out anyone else.
  std::string payer = client;
  if (!ownShare) {
    payer = std::max_element(perClient_.begin(), perClient_.end(), [](const auto& a, const auto& b) {
              return a.second < b.second;
            })->first;
  }
  auto oldest = guests_.end();
  for (auto it = guests_.begin(); it != guests_.end(); ++it) {
    if (it->second.client == payer && (oldest == guests_.end() || it->second.since < oldest->second.since)) oldest = it;
  }
  if (oldest == guests_.end()) return;
  const socket_t sock = oldest->first;
  Drop(oldest);
  Dismiss(sock);
}

void WaitingRoom::Admit(socket_t sock, const std::string& client) {
  if (stopping_) {
    close(sock);
    return;
  }
  std::lock_guard lock(mutex_);
  MakeRoom(client);
  epoll_event event{};
  // Edge-triggered: the room only peeks, so a level would report the same bytes again and again.
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  event.data.fd = sock;
  guests_[sock] = Guest{client, Clock::now()};
  ++perClient_[client];
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) {
    Drop(guests_.find(sock));
    close(sock);
    return;
  }
  // Bytes that came before the socket was watched raise no edge; look at them now.
  if (HasSpoken(sock)) {
    const Clock::time_point since = guests_[sock].since;
    Drop(guests_.find(sock));
    ready_(sock, since);
  }
}

bool WaitingRoom::HasSpoken(socket_t sock) const {
  std::array<char, kLongestHead> peek;
  const ssize_t got = recv(sock, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
  // The end of the connection or an error is handed on too: its thread finds it at once.
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
  if (got < 0) return false;
  const std::string_view bytes(peek.data(), static_cast<std::size_t>(got));
  if (bytes.size() == peek.size()) return true;
  if (tls_ && bytes[0] == 0x16) {
    if (bytes.size() < 5) return false;
    const std::size_t length =
        (std::size_t(static_cast<unsigned char>(bytes[3])) << 8) | static_cast<unsigned char>(bytes[4]);
    return bytes.size() >= 5 + length;
  }
  return bytes.find("\r\n\r\n") != std::string_view::npos;
}

void WaitingRoom::Run() {
  std::array<epoll_event, 64> events;
  while (!stopping_) {
    const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
    std::vector<std::pair<socket_t, Clock::time_point>> spoken;
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < count; ++i) {
        const socket_t sock = events[i].data.fd;
        if (sock == wake_) continue;
        const auto guest = guests_.find(sock);
        if (guest == guests_.end() || !HasSpoken(sock)) continue;
        spoken.emplace_back(sock, guest->second.since);
        Drop(guest);
      }
      const auto now = Clock::now();
      for (auto it = guests_.begin(); it != guests_.end();) {
        const auto next = std::next(it);
        if (now - it->second.since >= limits_.patience) {
          const socket_t sock = it->first;
          Drop(it);
          Dismiss(sock);
        }
        it = next;
      }
    }
    for (const auto& [sock, since] : spoken) ready_(sock, since);
  }
}

}  // namespace app::ui
