#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "app/ui/driver_dialogs.h"
#include "app/ui/ui_command.h"
#include "app/ui/ui_server.h"
#include "app/ui/ui_session.h"

namespace app::ui {
namespace {

// The signals that end the server; blocked in every thread and taken by one waiting thread, so that
// the shutdown runs as ordinary code rather than in a signal handler.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int RunUi(const UiOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code error;
  const std::filesystem::path outputDir = std::filesystem::absolute(options.outputDir, error);
  if (error || !std::filesystem::is_directory(outputDir, error)) {
    err << "dozscan ui: the output directory " << options.outputDir << " does not exist\n";
    return 1;
  }

  // Blocked before any thread starts, so that every thread inherits the mask and only the waiter
  // below takes the signals.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_ptr<DriverDialogs> dialogs;
  std::unique_ptr<UiSession> session;
  std::unique_ptr<UiServer> server;
  try {
    dialogs = std::make_unique<DriverDialogs>(options.device, err);
    session = std::make_unique<UiSession>(*dialogs, outputDir, options.device.path);
    server = std::make_unique<UiServer>(*session, options.port);
  } catch (const std::exception& failure) {
    err << "dozscan ui: " << failure.what() << "\n";
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return 1;
  }
  server->Start();
  out << server->guard().PageAddress() << std::endl;
  err << "dozscan ui: open the address above in a browser on this machine; Ctrl-C ends.\n";

  std::thread waiter([&session, signals] {
    int taken = 0;
    sigwait(&signals, &taken);
    session->Shutdown();
  });
  session->Run();
  server->Stop();
  waiter.join();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  return 0;
}

}  // namespace app::ui
