// Work handed from the HTTP threads to the one thread that runs the driver, the host and the modal
// loops: user actions for the loop that waits for input, and jobs (open a dialog, move the selection)
// that must run where the windows live.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

#include "app/ui/routes/action_request.h"

namespace app::ui {

using UiJob = std::function<void()>;
using UiWork = std::variant<ActionRequest, UiJob>;

class UiQueue {
 public:
  // False once the queue is closed: the work is dropped.
  bool Post(UiWork work);
  // Blocks until work arrives; nullopt once the queue is closed and drained of nothing more.
  std::optional<UiWork> Take();
  // Wakes every taker; later posts are refused. What was queued is dropped, since nobody is left
  // to answer it.
  void Close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<UiWork> work_;
  bool closed_ = false;
};

}  // namespace app::ui
