/*
 * Reads and writes small secret files under checks of owner and mode. Writing goes through a
 * temporary file in the same folder that is synced and then renamed over the target, so a reader
 * sees the old content or the new, not a mix. Reading opens the file first and checks the open
 * descriptor, so the facts checked belong to the very file that is read. Both begin with the same
 * check of the folder.
 */
#include "app/ui/reach/private_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/files/settings_store.h"

namespace app::ui {
namespace {

constexpr std::size_t kMaxSize = 1 << 20;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands over the descriptor and leaves -1, so the destructor does not close it a second time.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A name no other writer picks at the same time.
std::string RandomSuffix() {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library would not start");
  return std::to_string(randombytes_uniform(1000000000)) + std::to_string(getpid());
}

// Whoever may change the folder may swap what it holds for files of their own.
void CheckFolder(const std::filesystem::path& folder) {
  struct stat facts {};
  if (stat(folder.c_str(), &facts) != 0) {
    // A folder that does not exist yet passes: writing creates it, and reading then finds no file.
    if (errno == ENOENT) return;
    Fail("cannot look at the folder", folder, errno);
  }
  if (facts.st_uid != geteuid()) throw std::runtime_error("the folder " + folder.string() + " belongs to another user");
  // 022 are the write bits of group and others; 0755 passes, 0775 does not.
  if ((facts.st_mode & 022) != 0) {
    throw std::runtime_error("the folder " + folder.string() +
                             " may be changed by other users; make it yours alone (chmod 700 " + folder.string() +
                             ") and start again");
  }
}

}  // namespace

std::filesystem::path SettingsFolder() {
  const std::string settings = host::SettingsStore::DefaultPath();
  if (settings.empty()) return {};
  return std::filesystem::path(settings).parent_path();
}

void WritePrivateFile(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path folder = path.parent_path();
  CheckFolder(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder.parent_path(), error);
    // The result of create_directories is not looked at, since a missing parent makes mkdir fail
    // and report it. EEXIST is let through; if what is there is no folder, the open below fails.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create the folder", folder, errno);
  }
  const std::filesystem::path temporary = folder / ("." + path.filename().string() + "." + RandomSuffix());
  Descriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) Fail("cannot create", temporary, errno);
  // errno is saved first because unlink may change it.
  const auto abandon = [&](const char* what) {
    const int saved = errno;
    unlink(temporary.c_str());
    Fail(what, path, saved);
  };
  // The umask may only take bits away; the mode is what it must be whatever it is.
  if (fchmod(fd.get(), 0600) != 0) abandon("cannot restrict");
  for (std::size_t done = 0; done < content.size();) {
    // write may take only part of the content, so the loop goes on from what was written.
    const ssize_t wrote = write(fd.get(), content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) abandon("cannot write");
    done += static_cast<std::size_t>(wrote);
  }
  // Synced before the rename, or a crash could leave the final name on a file whose content never
  // reached the disk.
  if (fsync(fd.get()) != 0) abandon("cannot sync");
  // Closed by hand because close can still report a failed write, which the destructor would
  // swallow.
  if (close(fd.Release()) != 0) abandon("cannot write");
  if (rename(temporary.c_str(), path.c_str()) != 0) abandon("cannot write");
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)fsync(dir.get());
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path) {
  CheckFolder(path.parent_path());
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes a symbolic link an
  // error.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    Fail("cannot read", path, errno);
  }
  struct stat facts {};
  if (fstat(fd.get(), &facts) != 0) Fail("cannot read", path, errno);
  if (!S_ISREG(facts.st_mode)) throw std::runtime_error(path.string() + " is not a regular file");
  if ((facts.st_mode & 077) != 0) {
    throw std::runtime_error(path.string() + " may be read by other users; make it yours alone (chmod 600 " +
                             path.string() + ") or remove it");
  }
  if (facts.st_uid != geteuid()) throw std::runtime_error(path.string() + " belongs to another user");
  if (static_cast<std::size_t>(facts.st_size) > kMaxSize) throw std::runtime_error(path.string() + " is too large");
  std::string content(static_cast<std::size_t>(facts.st_size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = read(fd.get(), content.data() + done, content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read", path, errno);
    // The file got shorter since fstat; the resize below drops the unfilled rest.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  content.resize(done);
  return content;
}

}  // namespace app::ui
