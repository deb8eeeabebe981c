/*
 * Keeps one process-wide session, created on first use. ResetSession destroys the old one, so
 * references obtained from Session before it must not be used afterwards.
 */
#include "host/session/host_session.h"

#include "win16/kernel/module.h"

namespace host {
namespace {

std::unique_ptr<HostSession>& Instance() {
  static std::unique_ptr<HostSession> session = std::make_unique<HostSession>();
  return session;
}

}  // namespace

HostSession& Session() { return *Instance(); }

void ResetSession() { Instance() = std::make_unique<HostSession>(); }

HINSTANCE DriverInstance() {
  if (Session().driver != 0) return Session().driver;
  return GetModuleHandle("DRIVER");
}

}  // namespace host
