/*
 * Replaces fsync with one that fails with a stored errno while that is not zero, and otherwise
 * forwards to the next definition in library search order.
 */
#include "tests/fakes/fsync_fault.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> gFsyncError{0};

}  // namespace

extern "C" int fsync(int fd) {
  if (const int error = gFsyncError.load()) {
    errno = error;
    return -1;
  }
  using Fsync = int (*)(int);
  // RTLD_NEXT skips this definition; calling fsync by name here would recurse.
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace fakes {

FailingFsync::FailingFsync(int error) { gFsyncError = error; }
FailingFsync::~FailingFsync() { gFsyncError = 0; }

}  // namespace fakes
