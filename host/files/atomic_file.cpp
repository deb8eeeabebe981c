#include "host/files/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/files/temporary_files.h"
#include "win16/kernel/dos/device_stop.h"

namespace host {
namespace {

constexpr int kMaxLinkHops = 40;
// What a file's stream gathers before it writes: a page goes out in a few hundred writes instead
// of thousands.
constexpr std::size_t kStreamBufferBytes = std::size_t{64} << 10;
// How much is written before the disk is asked to start writing it back: the sync at Commit then
// waits for about that much, not for the whole image (10.7 MB of a full gray page).
constexpr std::size_t kWriteBackBytes = std::size_t{512} << 10;
// How long the open of a named pipe waits for its reader.
constexpr int kPipeReaderWaitMs = 5000;

class ReadOnlyTarget : public WriteError {
 public:
  explicit ReadOnlyTarget(const std::string& name)
      : WriteError(name, "it is read-only; remove it or choose another name"), name_(name) {}
  std::string Refusal() const { return name_ + " is read-only; remove it or choose another name"; }

 private:
  std::string name_;
};

std::string Reason() { return std::strerror(errno); }

std::filesystem::path DirectoryOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// What a path names, judged without opening it.
struct Destination {
  enum class Kind { kStandardOutput, kFile, kStream, kSocket };
  Kind kind = Kind::kFile;
  std::string finalPath;  // kFile: the regular file, or the name to create, behind any links
  bool exists = false;    // kFile: a regular file is there now
  struct stat status {};
};

std::optional<int> DescriptorAlias(const std::string& path);

// Standard output that the caller closed is held by a descriptor open for reading only (see
// main), and the same goes for one handed over for reading: neither takes an image.
void CheckWritableDescriptor(int fd, const std::string& name) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) throw WriteError(name, Reason());
  if ((flags & O_ACCMODE) == O_RDONLY) throw WriteError(name, "it is closed or not open for writing");
}

// A file its owner made read-only is one they mean to keep: writing beside it and renaming would
// replace it all the same, since only the directory's permissions count for a rename.
// The mode is asked as well as access(): the super-user may write anything, yet a file without any
// write permission still says its owner wants it kept.
bool ReadOnly(const struct stat& status, const std::string& path) {
  if ((status.st_mode & 0222) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

Destination Resolve(const std::string& path, const std::string& name) {
  using Kind = Destination::Kind;
  if (path == kStandardOutputPath) {
    CheckWritableDescriptor(STDOUT_FILENO, "standard output");
    return Destination{Kind::kStandardOutput, {}, false, {}};
  }
  if (const std::optional<int> alias = DescriptorAlias(path)) CheckWritableDescriptor(*alias, name);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) throw WriteError(name, Reason());
    return Destination{Kind::kFile, FollowLinks(path), false, {}};
  }
  if (S_ISREG(status.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) throw WriteError(name, Reason());
    const std::string finalPath = real;
    std::free(real);
    // A name taken from a process's open files can point at a file that is gone.
    struct stat check {};
    if (::stat(finalPath.c_str(), &check) != 0 || check.st_dev != status.st_dev || check.st_ino != status.st_ino) {
      throw WriteError(name, "cannot tell which file it stands for");
    }
    if (ReadOnly(status, finalPath)) throw ReadOnlyTarget(name);
    return Destination{Kind::kFile, finalPath, true, status};
  }
  if (S_ISDIR(status.st_mode)) throw WriteError(name, "it is a directory");
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return Destination{Kind::kStream, path, false, status};
  if (S_ISSOCK(status.st_mode)) return Destination{Kind::kSocket, path, false, status};
  if (S_ISBLK(status.st_mode)) throw WriteError(name, "it is a block device, which is never written to");
  throw WriteError(name, "it is not a kind of file that can be written");
}

// The descriptor behind the names a process has for its own open files, which a socket cannot be
// opened through.
std::optional<int> DescriptorAlias(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0 || path.size() == length || path.size() > length + 9) continue;
    const std::string digits = path.substr(length);
    if (digits.find_first_not_of("0123456789") == std::string::npos) return std::stoi(digits);
  }
  return std::nullopt;
}

// A named pipe's open waits for a reader without end, and an interrupted open is restarted: a pipe
// nobody reads would hold the scan for ever, deaf to a stop. It is opened without waiting, tried
// again in short steps until a reader comes, the wait ends or the user stops, and then made to
// block like any stream.
int OpenStream(const std::string& path, const std::string& name, bool pipe) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
  if (pipe) {
    constexpr int kStepMs = 50;
    for (int waited = 0; fd < 0 && (errno == ENXIO || errno == EINTR); waited += kStepMs) {
      if (win16::DeviceReadsCancelled()) throw WriteError(name, "stopped while waiting for a reader of the pipe");
      if (waited >= kPipeReaderWaitMs) {
        throw WriteError(name, "nothing reads this named pipe (waited " + std::to_string(kPipeReaderWaitMs / 1000) +
                                   " s for a reader)");
      }
      pollfd stop{win16::DeviceCancelDescriptor(), POLLIN, 0};
      ::poll(&stop, stop.fd >= 0 ? 1 : 0, kStepMs);
      fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
  }
  if (fd < 0) throw WriteError(name, Reason());
  if (pipe) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const std::string reason = Reason();
      ::close(fd);
      throw WriteError(name, reason);
    }
  }
  return fd;
}

int Duplicate(int fd, const std::string& name) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throw WriteError(name, Reason());
  return copy;
}

int ConnectSocket(const std::string& path, const std::string& name) {
  if (const std::optional<int> alias = DescriptorAlias(path)) return Duplicate(*alias, name);
  // A socket address holds about 100 bytes; a longer path is reached through its directory.
  std::string reachable = path;
  int dirFd = -1;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    const std::filesystem::path whole(path);
    dirFd = ::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) throw WriteError(name, Reason());
    reachable = "/proc/self/fd/" + std::to_string(dirFd) + "/" + whole.filename().string();
  }
  const auto closeDir = [&dirFd] {
    if (dirFd >= 0) ::close(dirFd);
  };
  if (reachable.size() >= sizeof address.sun_path) {
    closeDir();
    throw WriteError(name, "the socket's name is too long to connect to");
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, reachable.c_str(), reachable.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const std::string reason = Reason();
    closeDir();
    throw WriteError(name, reason);
  }
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const std::string reason = connected ? "" : Reason();
  closeDir();
  if (!connected) {
    ::close(fd);
    throw WriteError(name, reason);
  }
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// The reason, or empty once the spool's bytes all went to `fd`.
std::string SendSpool(int spool, int fd) {
  if (::lseek(spool, 0, SEEK_SET) != 0) return Reason();
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(spool, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason();
    if (n == 0) return {};
    if (!WriteAll(fd, buffer.data(), std::size_t(n))) return errno != 0 ? Reason() : "the output took no more bytes";
  }
}

int OpenSpool(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  // An unnamed file vanishes with the process however it ends.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = dir + "/dozscan-spool-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(name, "cannot make a spool file in " + dir + ": " + Reason());
  ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return current;
    std::string target(buffer.data(), std::size_t(length));
    if (target[0] != '/') target = (std::filesystem::path(current).parent_path() / target).string();
    current = target;
  }
  throw WriteError(path, std::strerror(ELOOP));
}

AtomicFile::AtomicFile(OutputTarget target) : target_(std::move(target)) {
  if (target_.claim) {
    kind_ = Kind::kClaim;
    const std::optional<std::string> first = target_.claim->Candidate(0);
    if (!first) throw WriteError(target_.claim->SeriesName(), "every name of the series is taken");
    path_ = name_ = *first;
    CreateTemporary(*first, 0666);
    return;
  }
  path_ = target_.path;
  if (path_.empty()) throw WriteError("a file", "no file name was given");
  name_ = path_ == kStandardOutputPath ? "standard output" : path_;
  const Destination destination = Resolve(path_, name_);
  switch (destination.kind) {
    case Destination::Kind::kStandardOutput:
      kind_ = Kind::kStream;
      fd_ = Duplicate(STDOUT_FILENO, name_);
      return;
    case Destination::Kind::kStream:
      kind_ = Kind::kStream;
      fd_ = OpenStream(path_, name_, S_ISFIFO(destination.status.st_mode));
      return;
    case Destination::Kind::kSocket:
      kind_ = Kind::kStream;
      fd_ = ConnectSocket(path_, name_);
      return;
    case Destination::Kind::kFile:
      break;
  }
  kind_ = Kind::kReplace;
  finalPath_ = destination.finalPath;
  if (!destination.exists) {
    CreateTemporary(finalPath_, 0666);  // the permissions any new file gets
    return;
  }
  // The new content takes the place of the old one with its owner and permissions.
  const mode_t mode = destination.status.st_mode & 0777;
  CreateTemporary(finalPath_, mode);
  if (destination.status.st_uid != ::geteuid() || destination.status.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(fd_, destination.status.st_uid, destination.status.st_gid);
  }
  ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::CreateTemporary(const std::string& besidePath, mode_t mode) {
  const TemporaryFile file = CreateTemporaryFile(besidePath, mode, name_);
  fd_ = file.fd;
  temporaryPath_ = file.path;
  struct stat status {};
  if (::fstat(fd_, &status) == 0) {
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
}

std::FILE* AtomicFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0 && !released_) {
    if (kind_ == Kind::kStream) {
      stream_ = ::fdopen(fd_, "wb");
      if (stream_ == nullptr) throw WriteError(name_, Reason());
      return stream_;
    }
    // Its writes pass through StreamWrite, which starts the write-back as the file grows; closing
    // the stream leaves the descriptor to this object.
    const cookie_io_functions_t functions{nullptr, &AtomicFile::StreamWrite, nullptr, nullptr};
    stream_ = ::fopencookie(this, "wb", functions);
    if (stream_ == nullptr) throw WriteError(name_, Reason());
    streamBuffer_ = std::make_unique<char[]>(kStreamBufferBytes);
    std::setvbuf(stream_, streamBuffer_.get(), _IOFBF, kStreamBufferBytes);
  }
  return stream_;
}

ssize_t AtomicFile::StreamWrite(void* self, const char* data, std::size_t size) {
  auto* file = static_cast<AtomicFile*>(self);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(file->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) {
      errno = ENOSPC;  // a file that takes no more bytes is full
      break;
    }
    done += std::size_t(n);
  }
  file->Wrote(done);
  return static_cast<ssize_t>(done);
}

void AtomicFile::Wrote(std::size_t size) noexcept {
  if (kind_ == Kind::kStream || fd_ < 0) return;
  unsynced_ += size;
  if (unsynced_ < kWriteBackBytes) return;
  unsynced_ = 0;
#ifdef SYNC_FILE_RANGE_WRITE
  // Only starts the writing of what is dirty and not on its way yet; it waits for nothing, and a
  // failure here is found again by the sync at Commit.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

int AtomicFile::SeekableDescriptor() {
  if (kind_ != Kind::kStream) return fd_;
  if (spool_ < 0) spool_ = OpenSpool(name_);
  return spool_;
}

int AtomicFile::ReleaseDescriptor() {
  released_ = true;
  return fd_;
}

std::string AtomicFile::FinishWriting() {
  std::string reason;
  const auto check = [&reason](bool failed) {
    if (failed && reason.empty()) reason = Reason();
  };
  if (stream_ != nullptr) check(std::fflush(stream_) != 0);
  if (spool_ >= 0) {
    if (reason.empty()) reason = SendSpool(spool_, fd_);
    ::close(spool_);
    spool_ = -1;
  }
  if (released_) {
    fd_ = -1;
    return reason;
  }
  // A pipe or a device has nothing to sync; a file that is to replace another must be on disk first.
  if (kind_ != Kind::kStream && reason.empty() && fd_ >= 0) check(::fsync(fd_) != 0);
  if (stream_ != nullptr) {
    check(std::fclose(stream_) != 0);
    stream_ = nullptr;
    if (kind_ == Kind::kStream) fd_ = -1;  // fdopen's stream closed it
  }
  if (fd_ >= 0) {
    check(::close(fd_) != 0);
    fd_ = -1;
  }
  return reason;
}

void AtomicFile::RenameIntoPlace() {
  struct stat status {};
  if (::lstat(finalPath_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw WriteError(name_, "something that is not a regular file took its place meanwhile; it was left alone");
  }
  if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) throw WriteError(name_, Reason());
}

void AtomicFile::ClaimName() {
  constexpr int kMaxAttempts = 100000;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::optional<std::string> candidate = target_.claim->Candidate(attempt);
    if (!candidate) break;
    bool taken = ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, candidate->c_str(), RENAME_NOREPLACE) == 0;
    if (!taken && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the flag: a hard link refuses to replace as well.
      taken = ::link(temporaryPath_.c_str(), candidate->c_str()) == 0;
      if (taken) ::unlink(temporaryPath_.c_str());
    }
    if (taken) {
      path_ = name_ = *candidate;
      target_.claim->Claimed(*candidate, device_, inode_);
      return;
    }
    if (errno != EEXIST) throw WriteError(*candidate, Reason());
  }
  throw WriteError(target_.claim->SeriesName(), "every name of the series is taken");
}

void AtomicFile::Commit() {
  if (done_) throw WriteError(name_, "the file was finished already");
  const std::string reason = FinishWriting();
  if (kind_ == Kind::kStream) {
    done_ = true;
    if (!reason.empty()) throw WriteError(name_, reason);
    return;
  }
  try {
    if (!reason.empty()) throw WriteError(name_, reason);
    if (kind_ == Kind::kClaim) {
      ClaimName();
    } else {
      RenameIntoPlace();
    }
  } catch (...) {
    RemoveTemporary();
    done_ = true;
    throw;
  }
  ForgetTemporaryFile(temporaryPath_);
  done_ = true;
}

void AtomicFile::CloseQuietly() noexcept {
  if (spool_ >= 0) {
    ::close(spool_);
    spool_ = -1;
  }
  if (released_) {
    fd_ = -1;
    return;
  }
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    if (kind_ == Kind::kStream) fd_ = -1;  // fdopen's stream closed it
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void AtomicFile::RemoveTemporary() noexcept {
  if (temporaryPath_.empty()) return;
  ::unlink(temporaryPath_.c_str());
  ForgetTemporaryFile(temporaryPath_);
}

void AtomicFile::Abandon() noexcept {
  if (done_) return;
  CloseQuietly();
  if (kind_ != Kind::kStream) RemoveTemporary();
  done_ = true;
}

std::string CheckWritableDestination(const std::string& path) {
  if (path.empty()) return "no output file given";
  // An image's bytes would only garble the terminal, and whatever it makes of control sequences.
  if (path == kStandardOutputPath && ::isatty(STDOUT_FILENO) == 1) {
    return "standard output is a terminal; redirect it or use -o FILE";
  }
  try {
    const Destination destination = Resolve(path, path);
    if (destination.kind != Destination::Kind::kFile) return {};
    const std::filesystem::path dir = DirectoryOf(destination.finalPath);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return "directory " + dir.string() + " does not exist";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      return "cannot write to directory " + dir.string() + ": " + std::strerror(errno);
    }
    return {};
  } catch (const ReadOnlyTarget& error) {
    return error.Refusal();
  } catch (const WriteError& error) {
    return error.what();
  }
}

}  // namespace host
