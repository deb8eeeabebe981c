// The HTTP server under the page, hardened against other programs on the same machine: a client that
// sends its request head a byte at a time, opens connections by the hundred or holds event streams
// must not keep the page's own requests from being served. httplib serves each connection on one
// thread for its whole life, so every limit here is about how long and how many of them a client
// can hold.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/ui/connections/waiting_room.h"
#include "app/ui/reach/address_range.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace app::ui {

struct ServerLimits {
  // Kept above what the caps below let in together, so that the library's queue never holds a
  // connection back behind others.
  int threads = 192;
  // New connections wait without a thread until they have sent their request head (or their TLS
  // greeting): at most this many, this many from one address, for this long (waiting_room.h).
  int waiting = 512;
  int waitingPerClient = 256;
  std::chrono::milliseconds waitingPatience{3000};
  // Connections with a thread that have not shown credentials yet: the sign-in, and requests that
  // are refused at once. Beyond this many they are refused before they are read.
  int unidentified = 48;
  // Once a connection has a thread its first request (the TLS handshake too) must be in by this.
  std::chrono::milliseconds firstHeadDeadline{1000};
  // Connections of one browser (known by its session, or on loopback by its browser cookie with the
  // token), and of all browsers together. Browsers open six to a server, and a stream.
  int connectionsPerBrowser = 24;
  int connections = 128;
  // A later request head must arrive whole within this, and the body within as long again.
  std::chrono::milliseconds requestDeadline{5000};
  // How long a kept-alive connection may sit idle between two requests: short, since an idle one
  // holds a thread and a new connection on this machine costs next to nothing.
  std::chrono::milliseconds idleTimeout{2000};
  std::chrono::milliseconds writeTimeout{5000};
  int requestsPerConnection = 100;
  int backlog = 256;
  // Event streams open at once, per browser and in all. A browser holds one for all its tabs.
  int eventStreamsPerBrowser = 2;
  int eventStreams = 16;
};

// The connections with a thread, shared by the listeners of one server so that a client cannot
// multiply its share by the number of addresses served.
class ConnectionSlots {
 public:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    std::string client;       // the peer's address
    std::string browser;      // empty until the connection showed its credentials
    Clock::time_point since;  // when the connection arrived
  };
  explicit ConnectionSlots(const ServerLimits& limits) : limits_(limits) {}
  // A connection that has spoken, or null when it is to be refused.
  Slot* Enter(const std::string& client, Clock::time_point since);
  // The connection belongs to `browser` from now on; false when that browser or all of them hold
  // as many connections as they may.
  bool Identify(Slot* slot, const std::string& browser);
  void Leave(Slot* slot);

 private:
  ServerLimits limits_;
  std::mutex mutex_;
  std::list<Slot> slots_;
  int unidentified_ = 0;
  std::map<std::string, int> perBrowser_;
  int identified_ = 0;
};

// What a listener beyond loopback adds: the peers it admits at all, and TLS.
struct ListenerSecurity {
  // A peer outside gets its connection closed before a byte is read or written.
  AllowList allow;
  // Not owned; null serves plain HTTP.
  SSL_CTX* tls = nullptr;
  // Whether a Host header names this server; a plain HTTP request to the TLS port is then answered
  // with a link to the same address over HTTPS.
  std::function<bool(std::string_view)> knownHost;
};

class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(const ServerLimits& limits, std::shared_ptr<ConnectionSlots> slots = nullptr,
                         ListenerSecurity security = {});
  ~GuardedServer() override;

  // The library listens with a backlog of 5; after a bind this gives the socket the limits' backlog.
  void WidenBacklog();

  // Called from a handler: the connection closes after the response, whatever the client asked.
  // Refusals use it, so that a refused client gets its thread back at once.
  static void CloseAfterResponse(httplib::Response& res);
  // Called from a handler once the request's credentials passed: the connection counts as
  // `browser`'s from now on. False when that browser or all of them hold as many as they may; the
  // request is then to be refused.
  static bool Identify(const std::string& browser);
  // The browser of the connection serving this request, empty before Identify.
  static std::string CurrentBrowser();

  const ServerLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  // A connection that has spoken, on a thread of its own.
  void Serve(socket_t sock, ConnectionSlots::Clock::time_point since);
  void StopWorkers();
  // Both return whether the connection ends on a refusal made before its body was read.
  template <class TimedStream>
  bool ServeRequests(TimedStream& stream, ConnectionSlots::Slot* slot);
  bool ServeTls(socket_t sock, ConnectionSlots::Slot* slot);
  // A connection refused before its first request still gets an answer a browser shows: over TLS
  // on the TLS listener.
  void RefuseConnection(socket_t sock);
  std::atomic<int> refusing_{0};
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::once_flag workersStopped_;
  std::unique_ptr<WaitingRoom> room_;

  ServerLimits limits_;
  std::shared_ptr<ConnectionSlots> slots_;
  ListenerSecurity security_;
};

}  // namespace app::ui
