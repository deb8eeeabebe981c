/*
 * Hands the newest state to waiting readers under one mutex; just the latest is kept, so a slow
 * reader may skip versions but still ends on the current one.
 */
#include "app/ui/server/change_feed.h"

namespace app::ui {

bool ChangeFeed::Publish(std::string state) {
  {
    std::lock_guard lock(mutex_);
    // Version 0 means nothing was published yet, so even an empty first state gets a number.
    if (latest_.version != 0 && state == latest_.state) return false;
    latest_.state = std::move(state);
    ++latest_.version;
  }
  changed_.notify_all();
  return true;
}

FeedState ChangeFeed::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

FeedState ChangeFeed::WaitNewer(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return closed_ || latest_.version > seen; });
  return latest_;
}

void ChangeFeed::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool ChangeFeed::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace app::ui
