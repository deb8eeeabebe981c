// A neighbour who holds the server's connections without ever finishing a request: `count`
// connections from the given IPv4 source addresses, each sending the start of a head and then
// nothing, and opened again whenever the server closes one, until the object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace app::ui {

class SlowClients {
 public:
  SlowClients(int count, std::string to, int port, std::vector<std::string> from)
      : to_(std::move(to)), port_(port), from_(std::move(from)), fds_(static_cast<std::size_t>(count), -1) {
    for (std::size_t i = 0; i < fds_.size(); ++i) fds_[i] = Open(i);
    keeper_ = std::thread([this] { Keep(); });
  }
  ~SlowClients() {
    done_ = true;
    keeper_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;

  // Connections opened again after the server closed them.
  int reopened() const { return reopened_; }

 private:
  int Open(std::size_t i) const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from_[i % from_.size()].c_str(), &local.sin_addr);
    inet_pton(AF_INET, to_.c_str(), &remote.sin_addr);
    remote.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      close(fd);
      return -1;
    }
    // For a TLS listener these bytes are no handshake; it then reads a plain head, as slowly.
    static const std::string start = "GET / HTTP/1.1\r\n";
    (void)send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    return fd;
  }

  // Every closed connection is opened again at once, as an attacker would.
  void Keep() {
    while (!done_) {
      std::vector<pollfd> entries;
      for (int fd : fds_) entries.push_back(pollfd{fd, POLLIN, 0});
      if (poll(entries.data(), entries.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] >= 0 && !(entries[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char scratch[512];
        if (fds_[i] >= 0 && recv(fds_[i], scratch, sizeof scratch, MSG_DONTWAIT) > 0) continue;
        if (fds_[i] >= 0) close(fds_[i]);
        fds_[i] = Open(i);
        ++reopened_;
      }
    }
  }

  std::string to_;
  int port_;
  std::vector<std::string> from_;
  std::vector<int> fds_;
  std::atomic<bool> done_{false};
  std::atomic<int> reopened_{0};
  std::thread keeper_;
};

}  // namespace app::ui
