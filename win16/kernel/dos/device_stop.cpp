#include "win16/kernel/dos/device_stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace win16 {
namespace {

// Made before main, so a signal handler never has to create it.
struct CancelPipe {
  int fds[2] = {-1, -1};
  CancelPipe() {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    // Never a standard descriptor the caller left closed: what the program writes there is meant
    // for the user (an image to standard output), not for waking device reads.
    for (int& fd : fds) {
      if (fd > STDERR_FILENO) continue;
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      fd = moved;
    }
    if (fds[0] < 0 || fds[1] < 0) {
      for (int fd : fds) {
        if (fd >= 0) ::close(fd);
      }
      fds[0] = fds[1] = -1;
    }
  }
};

CancelPipe gPipe;
std::atomic<bool> gCancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void CancelDeviceReads() noexcept {
  gCancelled.store(true);
  if (gPipe.fds[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPipe.fds[1], &byte, 1);  // a full pipe is woken already
  }
}

void ResumeDeviceReads() noexcept {
  gCancelled.store(false);
  if (gPipe.fds[0] < 0) return;
  char drain[64];
  while (::read(gPipe.fds[0], drain, sizeof drain) > 0) {
  }
}

bool DeviceReadsCancelled() noexcept { return gCancelled.load(); }

int DeviceCancelDescriptor() noexcept { return gPipe.fds[0]; }

}  // namespace win16
