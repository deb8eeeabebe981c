#include "host/files/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "win16/kernel/dos/device_stop.h"

namespace host {
namespace {

constexpr int kStepMs = 50;

std::string HolderText(const std::string& lockPath) {
  const pid_t holder = FileLock::Holder(lockPath);
  return holder > 0 ? "process " + std::to_string(holder) : "another process";
}

}  // namespace

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait,
                   const std::function<void(const std::string&)>& waiting) {
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::runtime_error("cannot open the lock file " + lockPath + ": " + std::strerror(errno));
  // A holder that was stopped (SIGSTOP, a debugger) or hangs would hold every later run without
  // end, deaf to its user's stop: the lock is tried in short steps instead of waited for.
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      const std::string reason = std::strerror(errno);
      ::close(fd_);
      throw std::runtime_error("cannot lock " + lockPath + ": " + reason);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (win16::DeviceReadsCancelled() || waited >= wait) {
      const bool stopped = win16::DeviceReadsCancelled();
      const std::string holder = HolderText(lockPath);
      ::close(fd_);
      if (stopped) throw LockNotTaken("stopped while " + holder + " held the lock " + lockPath);
      throw LockNotTaken(holder + " has held the lock " + lockPath + " for more than " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                         " s; try again once it has ended");
    }
    if (!told && waiting && waited >= kWaitingNotice) {
      told = true;
      waiting("waiting for " + HolderText(lockPath) + ", which holds the lock " + lockPath);
    }
    pollfd stop{win16::DeviceCancelDescriptor(), POLLIN, 0};
    ::poll(&stop, stop.fd >= 0 ? 1 : 0, kStepMs);
  }
  // Not checked: a holder that cannot say who it is still holds the lock.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
  }
}

FileLock::~FileLock() { ::close(fd_); }  // closing releases the lock

pid_t FileLock::Holder(const std::string& lockPath) {
  std::ifstream in(lockPath);
  std::string text;
  std::getline(in, text);
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  return ec == std::errc() && end == text.data() + text.size() && pid > 0 ? pid : 0;
}

}  // namespace host
