// The temporary files that are being written right now, so that a process ended by a signal can
// remove them from its handler: a file is registered while it is written and forgotten once it was
// renamed into place or removed. Removing is async-signal-safe; registering is not, and is done
// by one thread at a time per file.
#pragma once

#include <string>

namespace host {

class TemporaryFileRegistration {
 public:
  TemporaryFileRegistration() = default;
  // Registers `path`; a path too long for a slot, or no free slot, is not registered (the file is
  // then only removed by the ordinary way out).
  explicit TemporaryFileRegistration(const std::string& path);
  ~TemporaryFileRegistration() { Release(); }
  TemporaryFileRegistration(TemporaryFileRegistration&& other) noexcept;
  TemporaryFileRegistration& operator=(TemporaryFileRegistration&& other) noexcept;
  TemporaryFileRegistration(const TemporaryFileRegistration&) = delete;
  TemporaryFileRegistration& operator=(const TemporaryFileRegistration&) = delete;

  // The file is no longer this process's to remove (renamed into place, or removed already).
  void Release() noexcept;
  bool Registered() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// Unlinks every registered file. Async-signal-safe: for a signal handler that is about to end the
// process.
void RemoveTemporaryFilesNow() noexcept;

}  // namespace host
