/*
 * Runs the ui command from its parsed options to its exit code. RunUi either sets the passphrase
 * and returns, or builds the dialogs, the session and the server in that order, since each is
 * handed the one before. PrepareNetwork gathers what serving beyond loopback needs, while
 * LoopbackServer tries to keep the page's earlier address. The session then runs on the calling
 * thread until a separate thread receives a stop signal and asks it to shut down. Page addresses
 * and the fingerprint go to out, other messages to err.
 */
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/ui/passphrase_prompt.h"
#include "app/ui/reach/network_access.h"
#include "app/ui/reach/private_file.h"
#include "app/ui/reach/served_names.h"
#include "app/ui/server/kept_address.h"
#include "app/ui/server/ui_server.h"
#include "app/ui/session/driver_dialogs.h"
#include "app/ui/session/ui_session.h"
#include "app/ui/ui_command.h"

namespace app::ui {
namespace {

// The signals that end the server; blocked in every thread and taken by one waiting thread, so that
// the shutdown runs as ordinary code rather than in a signal handler. SIGHUP is the terminal closing
// under it: a scan running then must not leave its unfinished file behind.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

bool IsWildcard(const IpAddress& address) {
  // Parsed addresses are compared rather than text, so a longer spelling of the same address
  // counts too.
  return address == *IpAddress::Parse("0.0.0.0") || address == *IpAddress::Parse("::");
}

// Everything --listen needs before a socket is opened: the passphrase's hash, the certificate, the
// ranges. Throws std::runtime_error with what to do.
NetworkAccess PrepareNetwork(const UiOptions& options, std::ostream& out, std::ostream& err) {
  NetworkAccess network;
  for (const std::string& text : options.listen) {
    const auto address = IpAddress::Parse(text);
    if (!address) throw std::runtime_error("\"" + text + "\" is not an IP address");
    // The comparison uses parsed values, so one address written in two ways is listed once, at its
    // first place.
    if (std::find(network.listen.begin(), network.listen.end(), *address) == network.listen.end()) {
      network.listen.push_back(*address);
    }
  }
  // The result is dereferenced untested, because the check on --allow has already parsed the same
  // text. Code that fills UiOptions in another way must check the ranges first.
  for (const std::string& text : options.allow) network.allow.Add(*AddressRange::Parse(text));
  network.hostNames = options.hostNames;
  // The multiplication comes before the cast, so 0.5 seconds become 500 milliseconds; casting
  // first would give 0.
  network.takeOverAfter = std::chrono::milliseconds(static_cast<long long>(options.takeOverAfter * 1000));

  const std::filesystem::path passphrasePath = PassphrasePath();
  auto passphrase = passphrasePath.empty() ? std::nullopt : PassphraseHash::Load(passphrasePath);
  // No settings path and no loaded hash end in the same message. The test comes before the
  // certificate part, so a start that fails here has not made a certificate yet.
  if (!passphrase) {
    throw std::runtime_error(
        "no passphrase is set, so nobody could sign in from another machine. Set one with\n"
        "  dozscan ui --set-passphrase\n"
        "and start dozscan ui --listen again.");
  }
  network.passphrase = std::make_shared<const PassphraseHash>(std::move(*passphrase));

  if (!options.tlsCertificate.empty()) {
    network.identity =
        std::make_shared<const TlsIdentity>(TlsIdentity::FromFiles(options.tlsCertificate, options.tlsKey));
  } else {
    const std::filesystem::path folder = SettingsFolder();
    if (folder.empty()) throw std::runtime_error("no place to keep a certificate (set HOME or XDG_CONFIG_HOME)");
    // A browser compares the name it opened with those in the certificate, so the names given with
    // --host-name go in beside the machine's own.
    std::vector<std::string> names = MachineNames();
    names.insert(names.end(), options.hostNames.begin(), options.hostNames.end());
    names.push_back("localhost");
    std::vector<std::string> addresses{"127.0.0.1", "::1"};
    for (const IpAddress& address : network.listen) {
      // A wildcard only says where to listen; no browser opens the page by it, so it has no place
      // in the certificate.
      if (!IsWildcard(address)) addresses.push_back(address.ToString());
    }
    TlsIdentity identity = TlsIdentity::Generated(folder, names, addresses);
    // This is asked first, so a replaced certificate is reported with its changed fingerprint
    // whatever madeNow says.
    if (identity.renewed()) {
      err << "dozscan ui: the certificate had expired; a new one was made, so its fingerprint is new\n";
    } else if (identity.madeNow()) {
      err << "dozscan ui: made a certificate for this machine: " << identity.certificatePath().string() << "\n";
    }
    network.identity = std::make_shared<const TlsIdentity>(std::move(identity));
  }
  (void)out;
  return network;
}

// On loopback the address of the last start, when its port is free still; the token and port are
// kept for the next. Without a settings folder every start has an address of its own, as before.
std::unique_ptr<UiServer> LoopbackServer(UiPort& session, const UiOptions& options, std::ostream& err) {
  const std::filesystem::path folder = SettingsFolder();
  if (folder.empty()) return std::make_unique<UiServer>(session, options.port.value_or(0));
  KeptAddress kept = LoadKeptAddress(folder, options.newToken);
  std::unique_ptr<UiServer> server;
  // A port given by the user, even 0, goes before the kept one. If the server cannot be made with
  // it, the exception reaches RunUi and ends the start, with no other port tried.
  if (options.port || kept.port == 0) {
    server = std::make_unique<UiServer>(session, options.port.value_or(0), kept.token);
  } else {
    try {
      server = std::make_unique<UiServer>(session, kept.port, kept.token);
    } catch (const std::runtime_error&) {
      // Only the port changes here. The token stays the kept one, and the new port is stored below
      // for the next start.
      server = std::make_unique<UiServer>(session, 0, kept.token);
      err << "dozscan ui: the port " << kept.port
          << " of the last start is in use, so the page's address is a new one this time\n";
    }
  }
  if (options.newToken)
    err << "dozscan ui: a new token was made; the addresses given out before no longer open the page\n";
  // The server is asked for its port because a request for 0 is settled only by the system. If
  // 40123 was kept and the server got 51877, 51877 is written; if nothing changed, the file is
  // left alone.
  if (kept.madeNow || kept.port != server->port()) {
    kept.port = server->port();
    KeepAddress(folder, kept);
  }
  return server;
}

}  // namespace

int RunUi(const UiOptions& options, std::ostream& out, std::ostream& err) {
  // This comes before the signals are blocked, so Ctrl-C is not held back during the prompt.
  if (options.setPassphrase) return SetPassphrase(options.passphraseStdin, std::cin, out, err);
  std::error_code error;
  // The overloads that take an error code report failure without throwing, as this part lies
  // outside the try block below.
  const std::filesystem::path outputDir = std::filesystem::absolute(options.outputDir, error);
  if (error || !std::filesystem::is_directory(outputDir, error)) {
    err << "dozscan ui: the output directory " << options.outputDir << " does not exist\n";
    return 1;
  }

  // Blocked before any thread starts, so that every thread inherits the mask and only the waiter
  // below takes the signals.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Declared outside the try block because they are used after it. They are destroyed in reverse
  // order, so the server goes before the session and the session before the dialogs it refers to.
  std::unique_ptr<DriverDialogs> dialogs;
  std::unique_ptr<UiSession> session;
  std::unique_ptr<UiServer> server;
  std::string fingerprint;
  bool ownCertificate = false;
  std::mutex logging;
  try {
    std::optional<NetworkAccess> network;
    if (!options.listen.empty()) {
      network = PrepareNetwork(options, out, err);
      // Both values are read now because network is moved into the server further down.
      fingerprint = network->identity->fingerprint();
      ownCertificate = !options.tlsCertificate.empty();
      // The lock is shared with the start-up text below, so a log line cannot land in the middle
      // of it.
      network->log = [&err, &logging](const std::string& line) {
        std::lock_guard lock(logging);
        err << line << std::endl;
      };
    }
    dialogs = std::make_unique<DriverDialogs>(options.device, err);
    session = std::make_unique<UiSession>(*dialogs, outputDir, options.device.path);
    if (network) {
      server = std::make_unique<UiServer>(*session, std::move(*network), options.port.value_or(kNetworkPort));
    } else {
      server = LoopbackServer(*session, options, err);
    }
  } catch (const std::exception& failure) {
    err << "dozscan ui: " << failure.what() << "\n";
    // A stop signal that arrived during the preparation has been pending and is delivered here.
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return 1;
  }
  server->Start();
  {
    // The server has been started by now and may log from its own threads while this text is
    // written.
    std::lock_guard lock(logging);
    for (const std::string& address : server->PageAddresses()) out << address << "\n";
    // Only the network branch sets a fingerprint, so an empty one stands for loopback. The flush
    // lets a program reading through a pipe see the address at once.
    if (fingerprint.empty()) {
      out << std::flush;
      err << "dozscan ui: open the address above in a browser on this machine; Ctrl-C ends.\n";
    } else {
      out << "SHA-256 fingerprint: " << fingerprint << std::endl;
      err << "dozscan ui: open an address above in a browser on another machine and sign in with the passphrase. "
          << (ownCertificate ? "The browser can check the certificate's SHA-256 fingerprint against the one above."
                             : "The first time, the browser warns about the certificate, which dozscan made "
                               "itself: go on only if the SHA-256 fingerprint that it shows for the certificate is "
                               "the one above.")
          << " Ctrl-C ends.\n";
    }
  }

  // sigwait needs these signals blocked, and this thread inherits the mask set above. The session
  // is captured by reference, so it must live until the join.
  std::thread waiter([&session, signals] {
    int taken = 0;
    sigwait(&signals, &taken);
    session->Shutdown();
  });
  session->Run();
  server->Stop();
  // The thread has to be joined before it goes out of scope, as destroying a joinable std::thread
  // ends the program.
  waiter.join();
  // The signals stay blocked until here, so a second Ctrl-C cannot cut the shutdown short.
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  return 0;
}

}  // namespace app::ui
