#include "win16/kernel/dos/posix_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/device_stop.h"

namespace win16 {
namespace {

WORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return kDosFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
      return kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosGeneralFailure;
  }
}

enum class Wait { kReady, kTimedOut, kCancelled, kFailed };

// Waits up to `timeoutMs` for `events` on fd, and for a cancel when `cancellable`. A hang-up or
// error on fd counts as ready: the transfer that follows finds out what it means.
Wait WaitFor(int fd, short events, long timeoutMs, bool cancellable) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int cancelFd = cancellable ? DeviceCancelDescriptor() : -1;
  for (;;) {
    if (cancellable && DeviceReadsCancelled()) return Wait::kCancelled;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int n = ::poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left > 0 ? left : 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::kFailed;
    }
    if (n == 0) return Wait::kTimedOut;
    if (cancelFd >= 0 && (p[1].revents & POLLIN)) return Wait::kCancelled;
    if (p[0].revents & POLLNVAL) return Wait::kFailed;
    if (p[0].revents != 0) return Wait::kReady;
  }
}

}  // namespace

PosixDevice::PosixDevice(std::string path) : path_(std::move(path)) {}

PosixDevice::~PosixDevice() {
  while (!files_.empty()) Close(files_.begin()->first);
}

PosixDevice::OpenFile* PosixDevice::Find(HFILE handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

WORD PosixDevice::Open(HFILE handle, BYTE accessMode) {
  if (Find(handle) != nullptr) return kDosAccessDenied;
  // Opened without waiting: a serial line would otherwise hold the open until its carrier came up.
  // It stays that way; reads and writes wait in poll() when they have to.
  int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  switch (accessMode & 0x07) {
    case 0:
      flags |= O_RDONLY;
      break;
    case 1:
      flags |= O_WRONLY;
      break;
    default:
      flags |= O_RDWR;
      break;
  }
  int fd;
  do {
    fd = ::open(path_.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Problem(std::strerror(errno));
    return ErrorFromErrno(errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    Problem(std::strerror(error));
    return ErrorFromErrno(error);
  }
  OpenFile file;
  file.fd = fd;
  file.characterDevice = S_ISCHR(info.st_mode);
  file.terminal = file.characterDevice && ::isatty(fd);
  // Whatever waits on a line now was sent to somebody before us: the rest of a stopped scan, the
  // answers to another program's questions. Read as replies, it would confuse this session.
  if (file.terminal) ::tcflush(fd, TCIFLUSH);
  if (file.characterDevice) {
    problem_.clear();
  } else {
    Problem("not a character device");
  }
  files_[handle] = std::move(file);
  return kDosOk;
}

WORD PosixDevice::Close(HFILE handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (file->savedModeValid) ::tcsetattr(file->fd, TCSANOW, &file->savedMode);
  const int result = ::close(file->fd);
  const int error = errno;
  files_.erase(handle);
  return result == 0 || error == EINTR ? WORD{kDosOk} : ErrorFromErrno(error);
}

WORD PosixDevice::GetDeviceInformation(HFILE handle, WORD* information) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  // A disk file reports drive C: (bits 0 to 5) and nothing written yet; a device the device bit.
  if (!file->characterDevice) {
    *information = 0x0002;
    return kDosOk;
  }
  *information = kDeviceInfoCharacterDevice | kDeviceInfoNotEof | (file->raw ? kDeviceInfoRaw : 0);
  return kDosOk;
}

WORD PosixDevice::SetDeviceInformation(HFILE handle, WORD information) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (!file->characterDevice) return kDosInvalidFunction;
  const bool raw = (information & kDeviceInfoRaw) != 0;
  // Other character devices pass bytes unchanged already; only a terminal has a mode to set.
  if (file->terminal && raw != file->raw) {
    if (raw) {
      termios mode{};
      if (::tcgetattr(file->fd, &mode) != 0) {
        Problem(std::string("cannot make the terminal raw: ") + std::strerror(errno));
        return kDosGeneralFailure;
      }
      if (!file->savedModeValid) {
        file->savedMode = mode;
        file->savedModeValid = true;
      }
      ::cfmakeraw(&mode);
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      if (::tcsetattr(file->fd, TCSANOW, &mode) != 0) {
        Problem(std::string("cannot make the terminal raw: ") + std::strerror(errno));
        return kDosGeneralFailure;
      }
      // What a line in its old mode held back until now is as stale as what waited at the open.
      ::tcflush(file->fd, TCIFLUSH);
      file->aheadStart = file->aheadEnd = 0;
    } else if (file->savedModeValid) {
      if (::tcsetattr(file->fd, TCSANOW, &file->savedMode) != 0) return kDosGeneralFailure;
    }
  }
  file->raw = raw;
  return kDosOk;
}

long PosixDevice::Read(HFILE handle, BYTE* buffer, std::size_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  std::size_t got = 0;
  while (got < count) {
    if (file->aheadStart < file->aheadEnd) {
      const std::size_t n = std::min(count - got, file->aheadEnd - file->aheadStart);
      std::memcpy(buffer + got, file->ahead.get() + file->aheadStart, n);
      file->aheadStart += n;
      got += n;
      continue;
    }
    // A request as large as the read-ahead goes straight into the caller's buffer.
    const bool direct = count - got >= kReadAheadBytes;
    if (!direct && !file->ahead) file->ahead = std::make_unique<BYTE[]>(kReadAheadBytes);
    BYTE* target = direct ? buffer + got : file->ahead.get();
    const ssize_t n = ::read(file->fd, target, direct ? count - got : kReadAheadBytes);
    if (n > 0) {
      silent_ = false;
      if (direct) {
        got += static_cast<std::size_t>(n);
      } else {
        file->aheadStart = 0;
        file->aheadEnd = static_cast<std::size_t>(n);
      }
      continue;
    }
    // A terminal reads end of file once its other side hung up; elsewhere it just ends the data.
    if (n == 0) {
      if (file->terminal) return -1;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;  // EIO: a terminal whose other side hung up
    // After a stop nothing new is waited for, as if the line had fallen silent: the driver takes
    // that as the end of the data, and nobody is shown an error the stop caused. Only a transfer
    // already begun may still have its rest, briefly.
    const bool cancelled = DeviceReadsCancelled();
    if (cancelled && got == 0) break;
    // After a reply that stalled or ran on, nothing the scanner sends is waited for.
    const long timeout = cancelled          ? kCancelledWriteWaitMs
                         : LastReplyFault() ? 0
                         : silent_          ? SilentLineWait()
                                            : DeviceReadTimeout();
    const Wait wait = WaitFor(file->fd, POLLIN, timeout, !cancelled);
    if (wait == Wait::kCancelled) continue;
    if (wait == Wait::kTimedOut) {
      // Nothing at all for a whole wait: the line is silent. A short line is a different matter.
      if (got == 0 && !cancelled) silent_ = true;
      break;
    }
    if (wait != Wait::kReady) return -1;
  }
  return static_cast<long>(got);
}

long PosixDevice::Write(HFILE handle, const BYTE* bytes, std::size_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(file->fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
    // A peer that stops reading must not hold the driver forever, nor a stopped scan for long.
    const bool cancelled = DeviceReadsCancelled();
    const Wait wait = WaitFor(file->fd, POLLOUT, cancelled ? kCancelledWriteWaitMs : DeviceReadTimeout(), !cancelled);
    if (wait == Wait::kCancelled) continue;  // the stop came while waiting: from now on, the short wait
    if (wait != Wait::kReady) return -1;
  }
  return static_cast<long>(done);
}

}  // namespace win16
