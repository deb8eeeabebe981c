// What a test waits for instead of sleeping: that another thread of this process has come to block
// in a system call (a read in poll(), a queue in a futex wait), or that a terminal holds bytes. Each
// waits with a deadline and says whether the condition came.
#pragma once

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

inline pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The system call thread `tid` of this process is in now, -1 while it runs (or is unknown).
inline long SystemCallOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  try {
    return std::stol(first);
  } catch (...) {
    return -1;
  }
}

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Thread `tid` blocks in one of these system calls.
inline bool AwaitBlockedIn(pid_t tid, const std::vector<long>& calls) {
  return WaitFor([&] {
    const long now = SystemCallOf(tid);
    for (long call : calls) {
      if (now == call) return true;
    }
    return false;
  });
}

inline std::vector<long> PollCalls() {
  return {
#ifdef SYS_poll
      SYS_poll,
#endif
      SYS_ppoll};
}

inline std::vector<long> FutexCalls() {
  return {
#ifdef SYS_futex
      SYS_futex,
#endif
#ifdef SYS_futex_time64
      SYS_futex_time64,
#endif
  };
}

// The bytes a terminal (or pipe, or socket) holds for reading through `fd`.
inline int Queued(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace fakes
