#include "app/session/stop_signals.h"

#include <signal.h>

#include <atomic>

#include "host/files/temporary_files.h"
#include "win16/kernel/dos/device_stop.h"

namespace app {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction gPrevious[3];

extern "C" void OnStopSignal(int signal) {
  if (gStopRequested.exchange(true)) {
    // The user insists: end now, by the signal itself, so the parent sees what ended us.
    host::RemoveLiveTemporaryFiles();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered as this handler returns
    return;
  }
  win16::CancelDeviceReads();
}

}  // namespace

StopOnSignals::StopOnSignals() {
  gStopRequested = false;
  win16::ResumeDeviceReads();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  // Writes to the image file go on after the handler; a waiting read is woken through the DOS
  // layer, not by an interrupted call.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

StopOnSignals::~StopOnSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &gPrevious[i], nullptr);
}

bool StopOnSignals::Requested() { return gStopRequested.load(); }

}  // namespace app
