// SIGINT, SIGTERM and SIGHUP stop what dozscan is doing with the scanner. The first asks the scan
// to stop and cuts short any read of the device that is waiting, so the scan ends within moments
// as a stopped scan ("Scan Stopped.", the scanner reset, no file). A second one ends the process at
// once, by that signal, after removing the temporary files being written.
#pragma once

namespace app {

class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // Whether a stop signal came since the last StopOnSignals was made.
  static bool Requested();
};

}  // namespace app
