// The latest picture of the windows, numbered, so that every open page learns of each change once.
// The thread that owns the windows publishes at each point where they are settled (the loop waits
// for input, a scan reports progress); readers wait for a number newer than the one they have.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace app::ui {

struct FeedState {
  std::uint64_t version = 0;
  std::string state;  // JSON text
};

class ChangeFeed {
 public:
  // Stores the state under a new number when it differs from the last one; returns whether it did.
  bool Publish(std::string state);
  FeedState Latest() const;
  // Waits until a version newer than `seen` exists, the feed is closed, or the timeout passes;
  // returns the latest state either way.
  FeedState WaitNewer(std::uint64_t seen, std::chrono::milliseconds timeout) const;
  void Close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  FeedState latest_;
  bool closed_ = false;
};

}  // namespace app::ui
