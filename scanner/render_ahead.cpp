#include "scanner/render_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <stdexcept>

namespace scanner {
namespace {

// The stop signals are for the thread that serves, which waits for them. A renderer asleep on its
// condition that took one would hold it until it next ran; under the thread sanitizer, whose
// handlers run only at the thread's next call into the runtime, the server then never stopped.
template <typename Work>
std::thread StartWithoutStopSignals(Work work) {
  sigset_t stop, previous;
  sigemptyset(&stop);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
  pthread_sigmask(SIG_BLOCK, &stop, &previous);
  std::thread thread(std::move(work));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace

RenderAhead::RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine,
                         std::size_t depth)
    : renderer_(std::move(renderer)),
      lines_(lines),
      slots_(std::max<std::size_t>(depth, 1), std::vector<std::uint8_t>(bytesPerLine)),
      worker_(StartWithoutStopSignals([this] { Run(); })) {}

RenderAhead::~RenderAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

// The waiting flag and the count are both sequentially consistent, and a waker takes the mutex
// before it notifies: either the waker sees the flag and wakes the sleeper, or the sleeper sees the
// new count and does not sleep.
void RenderAhead::Run() {
  const auto depth = static_cast<std::int64_t>(slots_.size());
  try {
    for (std::int64_t line = 0; line < lines_; ++line) {
      if (stop_) return;
      if (line - taken_ >= depth) {
        // Full: sleep until a quarter of it is free, so the two threads do not take turns line
        // by line.
        std::unique_lock lock(mutex_);
        workerWakesAt_ = line - depth * 3 / 4;
        workerWaiting_ = true;
        changed_.wait(lock, [&] { return stop_ || taken_ >= workerWakesAt_; });
        workerWaiting_ = false;
        if (stop_) return;
      }
      // The slot is free: the reader only touches lines below rendered_, and this one is not.
      renderer_->Render(line, slots_[static_cast<std::size_t>(line % depth)]);
      rendered_ = line + 1;
      if (readerWaiting_ && line + 1 >= readerWakesAt_) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
      }
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    failed_ = true;
    changed_.notify_all();
  }
}

void RenderAhead::TakeNext(std::span<std::uint8_t> out) {
  const std::int64_t line = taken_;
  if (line >= lines_) throw std::logic_error("RenderAhead: every line was taken");
  if (rendered_ <= line) {
    // Caught up: wait for a quarter of the queue (or the rest of the page), so that the reader does
    // not wake for every line the thread finishes.
    const auto depth = static_cast<std::int64_t>(slots_.size());
    std::unique_lock lock(mutex_);
    readerWakesAt_ = std::min(lines_, line + std::max<std::int64_t>(1, depth / 4));
    readerWaiting_ = true;
    changed_.wait(lock, [&] { return rendered_ >= readerWakesAt_ || failed_; });
    readerWaiting_ = false;
    if (rendered_ <= line) std::rethrow_exception(failure_);
  }
  // The thread leaves a rendered slot alone until it is given back below.
  const auto depth = static_cast<std::int64_t>(slots_.size());
  const auto& slot = slots_[static_cast<std::size_t>(line % depth)];
  std::copy_n(slot.begin(), std::min(slot.size(), out.size()), out.begin());
  taken_ = line + 1;
  if (workerWaiting_ && line + 1 >= workerWakesAt_) {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
}

}  // namespace scanner
