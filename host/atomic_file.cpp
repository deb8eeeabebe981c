/*
 * Writes a file beside its target and puts it in place in one step. The constructor creates the
 * temporary file, callers fill it through the stream or the raw descriptor, and Commit renames it
 * over the target. Until then the destructor goes through Abandon, which removes it. Commit and
 * Abandon both set done_, which makes a later Abandon do nothing and a later Commit throw.
 */
#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace host {
namespace {

// Reads errno when called, so it has to follow the failing call directly.
std::runtime_error SystemError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// A bare name such as "page.png" has an empty parent path, which becomes "." for the current
// directory.
std::filesystem::path DirectoryOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// umask can only be read by setting it, so it is set to 0 and put straight back. With a mask of
// 022 a new file gets 0666 & ~022 = 0644.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) throw std::runtime_error("no file name given");
  const std::filesystem::path target(path_);
  const std::string name = target.filename().string();
  // "out/page.png" gives "out/.page.png.XXXXXX". Sharing the target's directory keeps both names
  // on one file system, which rename requires.
  std::string pattern = (DirectoryOf(path_) / ("." + name + ".XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkstemp(buffer.data());
  if (fd_ < 0) throw SystemError("cannot create a file in the directory of", path_);
  temporaryPath_ = buffer.data();
  registration_ = TemporaryFileRegistration(temporaryPath_);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private; an image should get the permissions any new file gets.
  ::fchmod(fd_, 0666 & ~CurrentUmask());
}

AtomicFile::~AtomicFile() { Abandon(); }

// fdopen hands the descriptor to the stream, so from then on fclose closes both. With no stream
// opened yet, the result is null once the descriptor has been released or closed.
std::FILE* AtomicFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0 && !released_) {
    stream_ = ::fdopen(fd_, "wb");
    if (stream_ == nullptr) throw SystemError("cannot write", temporaryPath_);
  }
  return stream_;
}

int AtomicFile::ReleaseDescriptor() {
  released_ = true;
  return fd_;
}

// A released descriptor is only forgotten here, since its new owner closes it and a second close
// could hit an unrelated file.
void AtomicFile::CloseQuietly() noexcept {
  if (released_) {
    fd_ = -1;
    return;
  }
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void AtomicFile::Commit() {
  if (done_) throw std::runtime_error("file already finished: " + path_);
  // The first failure is the one reported: each later step records its error only while ok still
  // holds, yet the close runs regardless so that no descriptor leaks.
  bool ok = true;
  std::string reason;
  if (!released_) {
    if (stream_ != nullptr && std::fflush(stream_) != 0) {
      ok = false;
      reason = std::strerror(errno);
    }
    // Synced before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk. A released descriptor skips this, and its owner must have finished
    // writing before Commit.
    if (ok && fd_ >= 0 && ::fsync(fd_) != 0) {
      ok = false;
      reason = std::strerror(errno);
    }
    if (stream_ != nullptr) {
      if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
      }
      stream_ = nullptr;
      fd_ = -1;
    } else if (fd_ >= 0) {
      if (::close(fd_) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
      }
      fd_ = -1;
    }
  } else {
    fd_ = -1;
  }
  if (ok && ::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temporaryPath_.c_str());
    registration_.Release();
    done_ = true;
    throw std::runtime_error("cannot write " + path_ + ": " + reason);
  }
  registration_.Release();
  done_ = true;
}

void AtomicFile::Abandon() noexcept {
  if (done_) return;
  CloseQuietly();
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  registration_.Release();
  done_ = true;
}

// The error_code overloads report a failed lookup as "not a directory" instead of throwing. Only
// the directory's permissions matter, because a rename replaces the entry and does not write into
// an existing file.
std::string CheckWritableDestination(const std::string& path) {
  if (path.empty()) return "no output file given";
  std::error_code ec;
  const std::filesystem::path dir = DirectoryOf(path);
  if (!std::filesystem::is_directory(dir, ec)) return "directory " + dir.string() + " does not exist";
  if (std::filesystem::is_directory(path, ec)) return path + " is a directory";
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return "cannot write to directory " + dir.string() + ": " + std::strerror(errno);
  return {};
}

}  // namespace host
