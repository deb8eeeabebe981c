// The temporary files a document is written to before it is renamed into place. Each is named
// ".NAME.dozscan-PID.part" beside NAME ("-N" before ".part" when one process writes NAME more than
// once at a time), so that a later run can tell its kind and its owner, and each holds an advisory
// lock for as long as its writer has it open. A run that writes NAME removes the leftovers of
// processes that are gone, and nothing else. Every live one is also kept in a table that a signal
// handler can walk.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

// The temporary name (no directory) for `finalName` written by process `pid`; the first of a
// process has sequence 1. A long name is shortened so the result still fits a directory entry.
std::string TemporaryName(const std::string& finalName, long pid, unsigned sequence);
// The owner's process id when `entry` is one of the temporary names for `finalName`.
std::optional<long> TemporaryOwner(const std::string& finalName, const std::string& entry);

struct TemporaryFile {
  int fd = -1;
  std::string path;  // absolute
};

// Removes the leftovers for `finalPath`, then creates a fresh temporary file beside it, open for
// reading and writing, close-on-exec, locked and listed as live. Throws WriteError naming `name`.
TemporaryFile CreateTemporaryFile(const std::string& finalPath, mode_t mode, const std::string& name);
// The file was renamed into place or removed: it is no longer live.
void ForgetTemporaryFile(const std::string& path) noexcept;

// Removes the temporary files for `finalPath` whose process no longer exists and that nobody holds
// locked. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& finalPath) noexcept;

// Removes every temporary file of this process that is still live. Async-signal-safe: meant for
// the handlers of SIGINT, SIGTERM and SIGHUP, before the process ends.
void RemoveLiveTemporaryFiles() noexcept;

}  // namespace host
