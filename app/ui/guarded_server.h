// The HTTP server under the page, hardened against other programs on the same machine: a client that
// sends its request head a byte at a time, opens connections by the hundred or holds event streams
// must not keep the page's own requests from being served. httplib serves each connection on one
// thread for its whole life, so every limit here is about how long and how many of them a client
// can hold.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/ui/net/address_range.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace app::ui {

struct ServerLimits {
  int threads = 96;
  // Connections in service at once, from one address and from all together; further ones are refused
  // at once with 503. Room for eight browsers with their six connections each and a stream; kept
  // below `threads` so that a refusal always finds a thread to send it.
  int connectionsPerClient = 64;
  int connections = 80;
  // The request head must arrive whole within this, and the body within as long again.
  std::chrono::milliseconds requestDeadline{5000};
  // How long a kept-alive connection may sit idle between two requests: short, since an idle one
  // holds a thread and a new connection on this machine costs next to nothing.
  std::chrono::milliseconds idleTimeout{2000};
  std::chrono::milliseconds writeTimeout{5000};
  int requestsPerConnection = 100;
  int backlog = 128;
  // Event streams open at once. A browser holds one for all its tabs, so this many browsers can
  // follow the windows together.
  int eventStreams = 8;
};

// The connections in service, counted per client address and in all; shared by the listeners of one
// server so that a client cannot multiply its share by the number of addresses served.
class ConnectionCount {
 public:
  explicit ConnectionCount(const ServerLimits& limits) : limits_(limits) {}
  bool Admit(const std::string& client);
  void Leave(const std::string& client);

 private:
  ServerLimits limits_;
  std::mutex mutex_;
  std::map<std::string, int> perClient_;
  int inService_ = 0;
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
  explicit GuardedServer(const ServerLimits& limits, std::shared_ptr<ConnectionCount> count = nullptr,
                         ListenerSecurity security = {});

  // The library listens with a backlog of 5; after a bind this gives the socket the limits' backlog.
  void WidenBacklog();

  // Called from a handler: the connection closes after the response, whatever the client asked.
  // Refusals use it, so that a refused client gets its thread back at once.
  static void CloseAfterResponse(httplib::Response& res);

  const ServerLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  template <class TimedStream>
  bool ServeRequests(TimedStream& stream, socket_t sock);
  bool ServeTls(socket_t sock);

  ServerLimits limits_;
  std::shared_ptr<ConnectionCount> count_;
  ListenerSecurity security_;
};

}  // namespace app::ui
