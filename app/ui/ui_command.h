// `dozscan ui`: the driver's dialogs and the host's page window in a web page, on this machine by
// default, on the network with HTTPS and a sign-in when asked.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/devices/driver_host.h"

namespace CLI {
class App;
}

namespace app::ui {

struct UiOptions {
  app::DeviceChoice device;     // -d PATH, or the built-in emulator with --image and --model
  std::optional<int> port;      // unset: a free one on loopback, kNetworkPort beyond it
  std::string outputDir = ".";  // where finished scans are written

  // Beyond loopback: the addresses (none keeps the page on 127.0.0.1 with its token), who may
  // connect, the user's certificate, further names the page may be opened by.
  std::vector<std::string> listen;
  std::vector<std::string> allow;
  std::string tlsCertificate;
  std::string tlsKey;
  std::vector<std::string> hostNames;
  double takeOverAfter = 60;  // seconds a holder of the dialog is idle before another may take over

  bool newToken = false;  // a new token instead of the one kept from the last start

  bool setPassphrase = false;    // set the passphrase and end
  bool passphraseStdin = false;  // read it as one line of standard input instead of asking twice
};

// The port beyond loopback when none is given: the same one at every start, so that the addresses
// people keep stay right.
inline constexpr int kNetworkPort = 8443;

// Adds the `ui` subcommand and its options; run it with RunUi once it was parsed.
CLI::App* AddUiCommand(CLI::App& app, UiOptions& options);

// Serves until SIGINT or SIGTERM. Returns 0 then, 1 when the server could not start. With
// setPassphrase it sets the passphrase instead and returns 0 when it did. It lives in
// libdozscan_ui.so; dozscan reaches it through RunUiFromLibrary.
int RunUi(const UiOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app::ui
