#include "app/ui/ui_command.h"

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/ui/driver_dialogs.h"
#include "app/ui/ui_server.h"
#include "app/ui/ui_session.h"
#include "win16/kernel/dos/device_map.h"

namespace dozscan::ui {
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

int RunUi(const UiOptions& options) {
  std::error_code error;
  const std::filesystem::path outputDir = std::filesystem::absolute(options.outputDir, error);
  if (error || !std::filesystem::is_directory(outputDir, error)) {
    std::cerr << "dozscan ui: the output directory " << options.outputDir << " does not exist\n";
    return 1;
  }
  if (!options.device.empty()) win16::MapDeviceToPath("_DIRUV", options.device);

  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_ptr<DriverDialogs> dialogs;
  try {
    dialogs = std::make_unique<DriverDialogs>();
  } catch (const std::exception& failure) {
    std::cerr << "dozscan ui: " << failure.what() << "\n";
    return 1;
  }
  UiSession session(*dialogs, outputDir);
  std::unique_ptr<UiServer> server;
  try {
    server = std::make_unique<UiServer>(session, options.port);
  } catch (const std::exception& failure) {
    std::cerr << "dozscan ui: " << failure.what() << "\n";
    return 1;
  }
  server->Start();
  std::cout << server->guard().PageAddress() << std::endl;
  std::cerr << "dozscan ui: open the address above in a browser; Ctrl-C ends.\n";

  std::thread waiter([&session, signals] {
    int taken = 0;
    sigwait(&signals, &taken);
    session.Shutdown();
  });
  session.Run();
  server->Stop();
  waiter.join();
  return 0;
}

CLI::App* AddUiCommand(CLI::App& app) {
  auto options = std::make_shared<UiOptions>();
  CLI::App* command = app.add_subcommand("ui", "Show the driver's dialogs and the page window in a local web page");
  command->add_option("-d,--device", options->device, "The scanner device (default: the built-in emulator)");
  command->add_option("--port", options->port, "The TCP port on 127.0.0.1 (default: a free one)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--output-dir", options->outputDir, "Where finished scans are written")
      ->capture_default_str();
  command->callback([options] {
    const int code = RunUi(*options);
    if (code != 0) throw CLI::RuntimeError(code);
  });
  return command;
}

}  // namespace dozscan::ui
