// Where a document goes: a path as the user gave it ("-" is standard output), or a series of
// names of which a finished file takes the first one free, so it never replaces anything.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace host {

// A file that could not be written. The text names the file and the reason, as a user reads it:
// "cannot write scan.tiff: No space left on device".
class WriteError : public std::runtime_error {
 public:
  WriteError(const std::string& name, const std::string& reason)
      : std::runtime_error("cannot write " + name + ": " + reason) {}
};

// Names for a file that must replace nothing. The writer tries Candidate(0), Candidate(1), ... with
// a rename that refuses to replace until one succeeds, then reports the name it took.
class NameClaim {
 public:
  virtual ~NameClaim() = default;
  // A path in one directory, the same for every attempt; nothing when no name is left.
  virtual std::optional<std::string> Candidate(int attempt) = 0;
  // The file now lives under `path`; device and inode tell it from anything put there later.
  virtual void Claimed(const std::string& path, dev_t device, ino_t inode) = 0;
  // The series for messages, as "out/scan-NNNN.png".
  virtual std::string SeriesName() const = 0;
};

struct OutputTarget {
  OutputTarget(std::string given) : path(std::move(given)) {}  // NOLINT: a path is a target
  OutputTarget(const char* given) : path(given) {}             // NOLINT
  explicit OutputTarget(std::shared_ptr<NameClaim> names) : claim(std::move(names)) {}

  std::string path;                  // unused when claim is set
  std::shared_ptr<NameClaim> claim;  // set: the file takes a free name of the series
};

// The path that means standard output on the command line.
inline constexpr const char* kStandardOutputPath = "-";

}  // namespace host
