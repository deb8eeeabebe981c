// A file written under a temporary name beside its final path and renamed into place only when
// complete, so a failed write leaves no partial file and never destroys the file already there.
#pragma once

#include <cstdio>
#include <string>

#include "host/temp_registry.h"

namespace host {

class AtomicFile {
 public:
  // Creates the temporary file in the directory of `path`. Throws std::runtime_error.
  explicit AtomicFile(std::string path);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  int Descriptor() const { return fd_; }
  // A stdio stream on the descriptor, opened on first use; owned by this object.
  std::FILE* Stream();
  // Hands the descriptor to a library that closes it itself (libtiff does).
  int ReleaseDescriptor();
  const std::string& TemporaryPath() const { return temporaryPath_; }
  const std::string& Path() const { return path_; }

  // Flushes, syncs and renames over `path`. Throws std::runtime_error; the temporary file is then removed.
  void Commit();
  void Abandon() noexcept;

 private:
  void CloseQuietly() noexcept;

  std::string path_;
  std::string temporaryPath_;
  int fd_ = -1;
  // While the temporary file exists, a signal that ends the process removes it too.
  TemporaryFileRegistration registration_;
  std::FILE* stream_ = nullptr;
  bool released_ = false;
  bool done_ = false;
};

// Checks that a file can be created at `path` (its directory exists and is writable) without
// creating it. Returns an empty string when it can, else the reason.
std::string CheckWritableDestination(const std::string& path);

}  // namespace host
