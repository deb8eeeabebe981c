#include "host/files/file_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/fakes/temp_dir.h"
#include "tests/fakes/thread_wait.h"
#include "win16/kernel/dos/device_stop.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// flock belongs to the open file, so a second lock of the same file in this process waits as
// another process would.
TEST(FileLock, AHeldLockIsWaitedForBoundedAndNamesItsHolder) {
  fakes::TempDir dir;
  const std::string path = dir.File("settings.json.lock");
  std::optional<FileLock> held(std::in_place, path);
  EXPECT_EQ(FileLock::Holder(path), ::getpid()) << "the holder writes its process id";

  std::string told;
  try {
    FileLock second(path, 1200ms, [&told](const std::string& text) { told = text; });
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const LockNotTaken& error) {
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(std::string(error.what()),
              "process " + pid + " has held the lock " + path + " for more than 1 s; try again once it has ended");
    EXPECT_EQ(told, "waiting for process " + pid + ", which holds the lock " + path);
  }

  held.reset();
  FileLock again(path, 0ms);  // free now: taken without waiting
}

TEST(FileLock, AStopEndsTheWait) {
  fakes::TempDir dir;
  const std::string path = dir.File("settings.json.lock");
  FileLock held(path);
  // The stop comes while the lock is waited for, between two tries.
  const pid_t waiter = fakes::ThisThreadId();
  std::thread stopper([waiter] {
    EXPECT_TRUE(fakes::AwaitBlockedIn(waiter, fakes::PollCalls()));
    win16::CancelDeviceReads();
  });
  EXPECT_THROW(FileLock(path, 60s), LockNotTaken);
  stopper.join();
  win16::ResumeDeviceReads();
}

TEST(FileLock, ALockFileWithoutAProcessIdHasNoHolder) {
  fakes::TempDir dir;
  for (const char* text : {"", "abc\n", "-5\n", "12x\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(dir.File("l")) << text;
    EXPECT_EQ(FileLock::Holder(dir.File("l")), 0);
  }
}

}  // namespace
}  // namespace host
