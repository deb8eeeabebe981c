// The disk's last word on a write: while a FailingFsync lives, every fsync of the program fails with
// its error, as it does when the disk reports an error that the page cache had hidden. The program
// that links fsync_fault gets this fsync in place of the system's.
#pragma once

namespace fakes {

class FailingFsync {
 public:
  explicit FailingFsync(int error);
  ~FailingFsync();
  FailingFsync(const FailingFsync&) = delete;
  FailingFsync& operator=(const FailingFsync&) = delete;
};

}  // namespace fakes
