// What the page's server keeps beyond loopback, shared by the files of its routes.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <mutex>
#include <string>

#include "app/ui/reach/served_names.h"
#include "app/ui/server/ui_server.h"
#include "app/ui/sign_in/control_seat.h"
#include "app/ui/sign_in/device_cookie.h"
#include "app/ui/sign_in/session_store.h"
#include "app/ui/sign_in/sign_in_throttle.h"

namespace app::ui {

struct UiServer::Network {
  Network(UiPort& ui, NetworkAccess access, int port)
      : access(std::move(access)),
        names(this->access.listen, port, this->access.hostNames),
        seat(
            [&ui] {
              const UiActivity now = ui.Activity();
              return ControlSeat::Scene{now.dialogOpen, now.busy};
            },
            this->access.takeOverAfter),
        devices(this->access.passphrase->text()) {}
  ~Network() {
    if (tls) SSL_CTX_free(tls);
  }
  void Log(const std::string& line) {
    if (access.log) access.log(line);
  }
  std::string Who(const httplib::Request& req) const;

  NetworkAccess access;
  ServedNames names;
  SessionStore sessions;
  SignInThrottle throttle;
  ControlSeat seat;
  DeviceCookies devices;
  GuessRate guesses;
  SSL_CTX* tls = nullptr;
  // One passphrase check at a time: each takes its memory for a moment, and a crowd of them must not
  // take the machine's.
  std::mutex checking;
};

}  // namespace app::ui
