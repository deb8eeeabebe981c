// An exclusive advisory lock on a lock file, held for as long as the object lives. The lock file
// stays in place afterwards: removing it would let two processes lock two different files.
#pragma once

#include <string>

namespace host {

class FileLock {
 public:
  // Opens `lockPath` (creating it when missing) and waits for the lock. Throws
  // std::runtime_error naming the lock file and the reason.
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace host
