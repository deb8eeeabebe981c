#include "host/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/files/output_target.h"

namespace host {
namespace {

constexpr const char* kMark = ".dozscan-";
constexpr const char* kEnd = ".part";
// Leaves room for the mark, a process id, a sequence and the end within a 255-byte entry.
constexpr std::size_t kMaxStem = 200;

std::string Stem(const std::string& finalName) { return finalName.substr(0, kMaxStem); }

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The live files, for a signal handler: a slot is written only while it is claimed (1) and read
// only while it is published (2), and nothing here allocates or locks.
constexpr int kSlots = 64;
struct LiveSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
// Constant-initialized, so the table costs a program nothing until a file is written: its 256 KB
// are not touched at start.
constinit LiveSlot gLive[kSlots]{};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

void Publish(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (absolute.size() >= PATH_MAX) return;  // unlisted: only a signal would miss it
  for (LiveSlot& slot : gLive) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.state.store(2);
    return;
  }
}

bool IsLive(const std::string& path) {
  const std::string absolute = Absolute(path);
  for (const LiveSlot& slot : gLive) {
    if (slot.state.load() == 2 && absolute == slot.path) return true;
  }
  return false;
}

std::string DirectoryOf(const std::string& path) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

bool ProcessExists(long pid) {
  if (pid <= 0) return true;  // not a process we can judge: keep its file
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string TemporaryName(const std::string& finalName, long pid, unsigned sequence) {
  std::string name = "." + Stem(finalName) + kMark + std::to_string(pid);
  if (sequence > 1) name += "-" + std::to_string(sequence);
  return name + kEnd;
}

std::optional<long> TemporaryOwner(const std::string& finalName, const std::string& entry) {
  const std::string head = "." + Stem(finalName) + kMark;
  const std::string end = kEnd;
  if (entry.size() <= head.size() + end.size() || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(entry.size() - end.size(), end.size(), end) != 0) {
    return std::nullopt;
  }
  const std::string middle = entry.substr(head.size(), entry.size() - head.size() - end.size());
  const std::size_t dash = middle.find('-');
  const std::string pid = middle.substr(0, dash);
  if (!AllDigits(pid)) return std::nullopt;
  if (dash != std::string::npos && !AllDigits(middle.substr(dash + 1))) return std::nullopt;
  return std::stol(pid);
}

int RemoveStaleTemporaryFiles(const std::string& finalPath) noexcept {
  try {
    const std::string finalName = std::filesystem::path(finalPath).filename().string();
    const std::string dir = DirectoryOf(finalPath);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* listing = ::fdopendir(::dup(dirFd));
    if (listing == nullptr) {
      ::close(dirFd);
      return 0;
    }
    int removed = 0;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      const std::optional<long> owner = TemporaryOwner(finalName, name);
      if (!owner) continue;
      // A process id that came back (containers start every run with the same one) is still ours
      // only for the files this process has open.
      if (*owner == self ? IsLive(dir + "/" + name) : ProcessExists(*owner)) continue;
      const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened {
      }, named{};
      // The lock tells a writer in another process namespace, whose id means nothing here.
      if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino && ::unlinkat(dirFd, name.c_str(), 0) == 0) {
        ++removed;
      }
      ::close(fd);
    }
    ::closedir(listing);
    ::close(dirFd);
    return removed;
  } catch (...) {
    return 0;
  }
}

TemporaryFile CreateTemporaryFile(const std::string& finalPath, mode_t mode, const std::string& name) {
  RemoveStaleTemporaryFiles(finalPath);
  const std::filesystem::path final(finalPath);
  const std::string finalName = final.filename().string();
  const std::filesystem::path dir = DirectoryOf(finalPath);
  const long self = static_cast<long>(::getpid());
  for (unsigned sequence = 1; sequence < 10000; ++sequence) {
    // Absolute, so the live table still names it after a change of directory.
    const std::string path = Absolute((dir / TemporaryName(finalName, self, sequence)).string());
    // Readable too: a multi-page TIFF reads back its last directory to link the next one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw WriteError(name, std::strerror(errno));
    }
    ::flock(fd, LOCK_EX | LOCK_NB);  // fresh file: nobody else can hold it
    Publish(path);
    return TemporaryFile{fd, path};
  }
  throw WriteError(name, "no temporary name is free in " + dir.string());
}

void ForgetTemporaryFile(const std::string& path) noexcept {
  try {
    const std::string absolute = Absolute(path);
    for (LiveSlot& slot : gLive) {
      if (slot.state.load() == 2 && absolute == slot.path) {
        slot.state.store(0);
        return;
      }
    }
  } catch (...) {
  }
}

void RemoveLiveTemporaryFiles() noexcept {
  for (LiveSlot& slot : gLive) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

}  // namespace host
