// An exclusive advisory lock on a lock file, held for as long as the object lives. The lock file
// stays in place afterwards: removing it would let two processes lock two different files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace host {

// The lock was not had: another process held it for the whole wait, or the user stopped.
class LockNotTaken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileLock {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{10'000};
  // After this long without the lock, `waiting` is told who holds it, once.
  static constexpr std::chrono::milliseconds kWaitingNotice{1'000};

  // Opens `lockPath` (creating it when missing) and waits up to `wait` for the lock, ending at once
  // when the user stops (the platform's stop of device reads). The holder writes its process id
  // into the file, so that whoever waits can be told who holds it. Throws LockNotTaken after the
  // wait or a stop, std::runtime_error naming the lock file and the reason otherwise.
  explicit FileLock(const std::string& lockPath, std::chrono::milliseconds wait = kDefaultWait,
                    const std::function<void(const std::string&)>& waiting = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The process id written in a lock file, 0 when it holds none.
  static pid_t Holder(const std::string& lockPath);

 private:
  int fd_ = -1;
};

}  // namespace host
