#include "app/ui/ui_command.h"

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/ui/driver_dialogs.h"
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

CLI::App* AddUiCommand(CLI::App& app, UiOptions& options) {
  CLI::App* command = app.add_subcommand("ui", "show the driver's dialogs and the page window in a local web page");
  command->add_option("-d,--device", options.device.path,
                      "the scanner device (a terminal or pseudo-terminal); without it the built-in emulator serves");
  command->add_option("--image", options.device.image, "the built-in emulator scans this image")
      ->check(CLI::ExistingFile);
  command->add_option("--model", options.device.model, "the built-in emulator's model text");
  command->add_option("--port", options.port, "the TCP port on 127.0.0.1 (default: a free one)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--output-dir", options.outputDir, "where finished scans are written (default: here)")
      ->check(CLI::ExistingDirectory);
  return command;
}

}  // namespace app::ui
