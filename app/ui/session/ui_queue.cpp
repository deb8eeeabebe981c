/*
 * Passes work between threads in posting order, with one mutex guarding both deque and closed
 * flag.
 */
#include "app/ui/session/ui_queue.h"

namespace app::ui {

bool UiQueue::Post(UiWork work) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    work_.push_back(std::move(work));
  }
  ready_.notify_one();
  return true;
}

std::optional<UiWork> UiQueue::Take() {
  std::unique_lock lock(mutex_);
  // Checked before sleeping too, so an earlier Post or Close is not missed.
  ready_.wait(lock, [&] { return closed_ || !work_.empty(); });
  if (closed_) return std::nullopt;
  UiWork work = std::move(work_.front());
  work_.pop_front();
  return work;
}

void UiQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Destructors of dropped jobs run under the lock, so they must not call this queue.
    work_.clear();
  }
  ready_.notify_all();
}

bool UiQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace app::ui
