#include "win16/kernel/dos/posix_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "win16/kernel/dos/device_map.h"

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

// Waits for `events` on fd; 1 ready, 0 timed out, -1 error or hang-up with nothing to read.
int WaitFor(int fd, short events, long timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return 0;
    if (p.revents & events) return 1;
    return -1;  // POLLHUP, POLLERR or POLLNVAL without the event asked for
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
  // Reads and writes wait through poll() with the read timeout, so the descriptor is made
  // blocking again right after.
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
  if (fd < 0) return ErrorFromErrno(errno);
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int error = errno;
    ::close(fd);
    return ErrorFromErrno(error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return ErrorFromErrno(error);
  }
  OpenFile file;
  file.fd = fd;
  file.characterDevice = S_ISCHR(info.st_mode);
  file.terminal = file.characterDevice && ::isatty(fd);
  files_[handle] = file;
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
      if (::tcgetattr(file->fd, &mode) != 0) return kDosGeneralFailure;
      if (!file->savedModeValid) {
        file->savedMode = mode;
        file->savedModeValid = true;
      }
      ::cfmakeraw(&mode);
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      if (::tcsetattr(file->fd, TCSANOW, &mode) != 0) return kDosGeneralFailure;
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
    const int ready = WaitFor(file->fd, POLLIN, DeviceReadTimeout());
    if (ready == 0) break;  // silent for the whole timeout: the caller sees a short count
    if (ready < 0) return -1;
    const ssize_t n = ::read(file->fd, buffer + got, count - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;  // EIO is what a terminal whose other side hung up gives
    }
    // A terminal reads end of file once its other side hung up; elsewhere it just ends the data.
    if (n == 0) {
      if (file->terminal) return -1;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

long PosixDevice::Write(HFILE handle, const BYTE* bytes, std::size_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  std::size_t done = 0;
  while (done < count) {
    // A peer that stops reading must not hold the driver forever.
    if (WaitFor(file->fd, POLLOUT, DeviceReadTimeout()) != 1) return -1;
    const ssize_t n = ::write(file->fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace win16
