#include "app/cli/device_listing.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/devices/driver_host.h"
#include "app/session/command_support.h"
#include "app/session/message_policy.h"
#include "app/session/stop_signals.h"
#include "win16/kernel/dos/device_map.h"

namespace app {
namespace {

struct Candidate {
  std::string name;  // as the user gives it: the path, or "(built-in)" for the software scanner
  DeviceChoice device;
};

// The model text, or why there is none. The driver's own messages go to `err` as they come.
std::string Describe(const Candidate& candidate, bool& answered, std::ostream& err) {
  answered = false;
  std::error_code ec;
  if (!candidate.device.path.empty() && !std::filesystem::exists(candidate.device.path, ec)) return "no such file";
  try {
    SetUpSession(OpenStore(err));
    InstallMessageBoxPolicy(0, err);
    DriverHost driver(candidate.device, err);
    const ScannerIdentity identity = ReadScannerIdentity(driver, false);
    if (!identity.answered) {
      // A directory or a FIFO opens but is no device: the reason, not a silence, is the answer.
      std::string problem = win16::DeviceOpenProblem("_DIRUV");
      if (problem.empty()) return "does not answer";
      const std::string prefix = candidate.device.path + ": ";
      if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
      return "cannot be opened: " + problem;
    }
    answered = true;
    // The model answers the listing's question; a date code that did not come is said, not left blank.
    return "model " + identity.model + ", firmware " + (identity.dateCode.empty() ? "not given" : identity.dateCode);
  } catch (const std::exception& error) {
    return std::string("cannot be used: ") + error.what();
  }
}

}  // namespace

int RunListDevices(const ListDevicesCommand& command, std::ostream& out, std::ostream& err) {
  std::vector<Candidate> candidates;
  if (!command.devicePath.empty()) {
    DeviceChoice given;
    given.path = command.devicePath;
    candidates.push_back({command.devicePath, given});
  }
  candidates.push_back({"(built-in)", DeviceChoice{}});
  int status = 0;
  // A stop ends the wait as it does for a scan, so the device is closed and its mode given back.
  StopOnSignals stop;
  for (const Candidate& candidate : candidates) {
    bool answered = false;
    std::string text = Describe(candidate, answered, err);
    if (StopOnSignals::Requested()) {
      err << "dozscan: the listing was stopped\n";
      return 1;
    }
    if (candidate.device.path.empty()) text += "; the software scanner used without -d";
    out << candidate.name << ": " << text << "\n";
    if (!answered && !candidate.device.path.empty()) status = 1;
  }
  return status;
}

}  // namespace app
