// Where a new connection waits until it has said what it wants, without a thread: httplib gives each
// connection a thread for its whole life, so a neighbour who opens connections by the hundred and
// never finishes a request would otherwise hold every thread, and the page's own requests would
// wait or be refused. A browser sends its request (or its TLS greeting) at once; only then does its
// connection get a thread. Those that stay silent are closed after a while, and when the room is
// full the one that has waited longest goes first: from the address that holds the most when that
// one holds more than its share.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace app::ui {

class WaitingRoom {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    int capacity = 512;
    int perClient = 256;
    std::chrono::milliseconds patience{3000};
  };
  // `ready` takes a connection that has spoken, with the time it arrived; from then on it owns it.
  WaitingRoom(Limits limits, bool tls, std::function<void(socket_t, Clock::time_point)> ready);
  ~WaitingRoom();
  WaitingRoom(const WaitingRoom&) = delete;
  WaitingRoom& operator=(const WaitingRoom&) = delete;

  // Takes a new connection; closes it when it cannot be watched at all.
  void Admit(socket_t sock, const std::string& client);
  // Closes every waiting connection and ends the room's thread.
  void Stop();

 private:
  struct Guest {
    std::string client;
    Clock::time_point since;
  };
  void Run();
  // Whether what has arrived is a whole request head, a whole TLS record, or nothing more can come.
  bool HasSpoken(socket_t sock) const;
  void Drop(std::map<socket_t, Guest>::iterator guest);
  void MakeRoom(const std::string& client);

  Limits limits_;
  bool tls_;
  std::function<void(socket_t, Clock::time_point)> ready_;
  int epoll_ = -1;
  int wake_ = -1;
  std::mutex mutex_;
  std::map<socket_t, Guest> guests_;
  std::map<std::string, int> perClient_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace app::ui
