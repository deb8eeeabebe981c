// The page server: the page's files, the state of the windows, a stream of its changes and the
// endpoints that take the user's actions. By default it listens on 127.0.0.1 only, and a request
// needs the token printed at start. Given NetworkAccess it listens where that says, over HTTPS only,
// and a browser signs in with the passphrase first; one browser at a time is at the controls.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/connections/access_guard.h"
#include "app/ui/connections/guarded_server.h"
#include "app/ui/reach/network_access.h"
#include "app/ui/session/ui_port.h"

namespace app::ui {

class UiServer {
 public:
  // Port 0 takes a free one. Throws std::runtime_error when the port cannot be bound.
  UiServer(UiPort& port, int tcpPort, std::string token = MakeAccessToken(), const ServerLimits& limits = {});
  // Beyond loopback: every address of `network` on one port (0: a free one). Throws
  // std::runtime_error when an address cannot be bound or TLS cannot be set up.
  UiServer(UiPort& port, NetworkAccess network, int tcpPort, std::string token = MakeAccessToken(),
           const ServerLimits& limits = {});
  ~UiServer();
  UiServer(const UiServer&) = delete;
  UiServer& operator=(const UiServer&) = delete;

  void Start();  // serves on threads of its own
  void Stop();   // ends open event streams and the listeners; idempotent

  int port() const { return port_; }
  const AccessGuard& guard() const { return guard_; }
  // The addresses to open, as printed at start: with the token on loopback, the served names beyond.
  std::vector<std::string> PageAddresses() const;

 private:
  struct Network;
  void Listen(const std::string& address, int tcpPort, std::shared_ptr<ConnectionSlots> count,
              ListenerSecurity security, const ServerLimits& limits);
  void InstallRoutes(GuardedServer& http);
  void InstallSignIn(GuardedServer& http);
  void InstallEventStream(GuardedServer& http);   // event_stream.cpp
  void InstallWindowRoutes(GuardedServer& http);  // window_routes.cpp
  void InstallFileRoutes(GuardedServer& http);    // file_routes.cpp
  httplib::Server::HandlerResponse Gate(const httplib::Request& req, httplib::Response& res);
  httplib::Server::HandlerResponse NetworkGate(const httplib::Request& req, httplib::Response& res);
  // Beyond loopback, whether the browser of the request may work the windows now; refuses otherwise.
  bool Seated(const httplib::Request& req, httplib::Response& res);
  // Counts the request's connection as the browser's; refuses the request when it has too many.
  bool Identified(const std::string& browser, const httplib::Request& req, httplib::Response& res);
  bool OpenStream(const std::string& browser);
  void CloseStream(const std::string& browser);

  UiPort& ui_;
  std::vector<std::unique_ptr<GuardedServer>> http_;
  int port_ = 0;
  AccessGuard guard_;
  std::unique_ptr<Network> network_;
  std::vector<std::thread> listeners_;
  std::atomic<bool> stopping_{false};
  ServerLimits limits_;
  // Event streams open, per browser and in all.
  std::mutex streams_;
  std::map<std::string, int> streamsPerBrowser_;
  int openStreams_ = 0;
};

}  // namespace app::ui
