/*
 * Declares the ui subcommand and binds its options to the fields of UiOptions, which CLI11 fills
 * while it parses. The options object must therefore outlive the parsing. Validators refuse
 * malformed text at that point, and the needs and excludes links refuse combinations in which an
 * option would have no effect.
 */
#include "app/ui/ui_command.h"

#include <CLI/CLI.hpp>

#include "app/ui/reach/address_range.h"

namespace app::ui {
namespace {

// A CLI11 validator returns an empty string to accept the text and an error message to refuse it.
// The last argument is the type name shown in the help.
const CLI::Validator kAddress(
    [](const std::string& text) {
      return IpAddress::Parse(text) ? std::string() : "\"" + text + "\" is not an IPv4 or IPv6 address";
    },
    "ADDRESS");

const CLI::Validator kRange(
    [](const std::string& text) {
      return AddressRange::Parse(text) ? std::string()
                                       : "\"" + text +
                                             "\" is not an address or a range such as 192.168.1.0/24 or fd00::/8 "
                                             "(with no bits set beyond the prefix)";
    },
    "CIDR");

const CLI::Validator kHostName(
    [](const std::string& text) {
      return IsHostName(text) ? std::string() : "\"" + text + "\" is not a host name (letters, digits, '-' and '.')";
    },
    "NAME");

}  // namespace

CLI::App* AddUiCommand(CLI::App& app, UiOptions& options) {
  CLI::App* command = app.add_subcommand(
      "ui", "show the driver's dialogs and the page window in a web page (this machine only, unless --listen)");
  command->add_option("-d,--device", options.device.path,
                      "the scanner device (a terminal or pseudo-terminal); without it the built-in emulator serves");
  command->add_option("--image", options.device.image, "the built-in emulator scans this image")
      ->check(CLI::ExistingFile);
  command->add_option("--model", options.device.model, "the built-in emulator's model text");
  // The field is optional, so that no port given and an explicit 0 stay apart: the first lets
  // RunUi choose its default, the second asks for a free port.
  command
      ->add_option("--port", options.port,
                   "the TCP port (default: the one of the last start on 127.0.0.1, " + std::to_string(kNetworkPort) +
                       " with --listen; 0: a free one)")
      ->check(CLI::Range(0, 65535));
  command->add_flag("--new-token", options.newToken,
                    "make a new token for the page's address, so that the address given before no longer opens it");
  command->add_option("--output-dir", options.outputDir, "where finished scans are written (default: here)")
      ->check(CLI::ExistingDirectory);

  // The pointer is kept because the network options below name it in needs. The check applies to
  // each address given.
  CLI::Option* listen =
      command
          ->add_option(
              "--listen", options.listen,
              "serve on this address instead of 127.0.0.1, over HTTPS with a sign-in (repeatable; 0.0.0.0 and :: for "
              "every address)")
          ->check(kAddress)
          ->take_all();
  // Without --listen the ranges are not read, so the parser refuses the option rather than let it
  // pass without effect.
  command
      ->add_option("--allow", options.allow, "only peers in this range may connect (repeatable), e.g. 192.168.1.0/24")
      ->check(kRange)
      ->needs(listen);
  CLI::Option* cert = command
                          ->add_option("--tls-cert", options.tlsCertificate,
                                       "the certificate in PEM form (default: one made for this machine)")
                          ->check(CLI::ExistingFile)
                          ->needs(listen);
  CLI::Option* key = command->add_option("--tls-key", options.tlsKey, "the certificate's unencrypted key in PEM form")
                         ->check(CLI::ExistingFile)
                         ->needs(listen);
  // The pair must come together, and the links can be made only once both options exist.
  // PrepareNetwork looks at the certificate alone to decide between the user's files and a
  // generated identity, so a lone key would go unnoticed.
  cert->needs(key);
  key->needs(cert);
  command->add_option("--host-name", options.hostNames, "the page may also be opened by this name (repeatable)")
      ->check(kHostName)
      ->needs(listen);
  // Fractions are accepted: 0.1 becomes 100 milliseconds in PrepareNetwork. The lower bound keeps
  // the limit above zero, at which a holder would count as idle at once.
  command
      ->add_option("--take-over-after", options.takeOverAfter,
                   "seconds a browser holding a dialog does nothing before another may take it over (default 60)")
      ->check(CLI::Range(0.1, 86400.0))
      ->needs(listen);

  CLI::Option* set = command->add_flag("--set-passphrase", options.setPassphrase,
                                       "ask twice for the passphrase of sign-ins from other machines, store its hash "
                                       "and end");
  command
      ->add_flag("--passphrase-stdin", options.passphraseStdin,
                 "with --set-passphrase: read the passphrase as one line of standard input")
      ->needs(set);
  // RunUi returns as soon as the passphrase is dealt with, so a --listen beside it would never be
  // served.
  set->excludes(listen);
  return command;
}

}  // namespace app::ui
