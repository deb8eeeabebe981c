// The page server: the page's files, the state of the windows, a stream of its changes and the
// endpoints that take the user's actions. Listens on 127.0.0.1 only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/ui/access_guard.h"
#include "app/ui/guarded_server.h"
#include "app/ui/ui_port.h"

namespace app::ui {

class UiServer {
 public:
  // Port 0 takes a free one. Throws std::runtime_error when the port cannot be bound.
  UiServer(UiPort& port, int tcpPort, std::string token = MakeAccessToken(), const ServerLimits& limits = {});
  ~UiServer();
  UiServer(const UiServer&) = delete;
  UiServer& operator=(const UiServer&) = delete;

  void Start();  // serves on a thread of its own
  void Stop();   // ends open event streams and the listener; idempotent

  int port() const { return port_; }
  const AccessGuard& guard() const { return guard_; }

 private:
  void InstallRoutes();

  UiPort& ui_;
  std::unique_ptr<GuardedServer> http_;
  int port_;
  AccessGuard guard_;
  std::thread listener_;
  std::atomic<int> openStreams_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace app::ui
