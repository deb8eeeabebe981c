#include "scanner/render_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <limits>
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

constexpr std::int64_t kNotWaiting = std::numeric_limits<std::int64_t>::max();

}  // namespace

RenderAhead::RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine,
                         std::size_t depth, MakeRenderer helper, std::size_t threads)
    : lines_(lines),
      helper_(std::move(helper)),
      slots_(std::max<std::size_t>(depth, 1), std::vector<std::uint8_t>(bytesPerLine)),
      done_(std::make_unique<std::atomic<std::int64_t>[]>(slots_.size())) {
  const std::size_t most = helper_ ? std::max<std::size_t>(threads, 1) : 1;
  renderers_.resize(most);
  workerChanged_ = std::make_unique<std::condition_variable[]>(most);
  workerWakesAt_ = std::make_unique<std::atomic<std::int64_t>[]>(most);
  for (std::size_t s = 0; s < slots_.size(); ++s) done_[s] = 0;
  for (std::size_t w = 0; w < most; ++w) workerWakesAt_[w] = kNotWaiting;
  workers_.reserve(most);
  Start(std::move(renderer));
}

RenderAhead::~RenderAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  for (std::size_t w = 0; w < workers_.size(); ++w) workerChanged_[w].notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RenderAhead::Start(std::unique_ptr<LineRenderer> renderer) {
  const std::size_t worker = workers_.size();
  renderers_[worker] = std::move(renderer);
  workers_.push_back(StartWithoutStopSignals([this, worker] { Run(worker); }));
}

bool RenderAhead::Rendered(std::int64_t line) const {
  return done_[static_cast<std::size_t>(line % static_cast<std::int64_t>(slots_.size()))] == line + 1;
}

bool RenderAhead::RenderedUpTo(std::int64_t from, std::int64_t to) const {
  for (std::int64_t line = from; line < to; ++line) {
    if (!Rendered(line)) return false;
  }
  return true;
}

// Every flag and count is sequentially consistent, and a waker takes the mutex before it
// notifies: either the waker sees the sleeper's mark and wakes it, or the sleeper sees the new
// count and does not sleep.
void RenderAhead::Run(std::size_t worker) {
  const auto depth = static_cast<std::int64_t>(slots_.size());
  LineRenderer& renderer = *renderers_[worker];
  std::int64_t line = 0;
  try {
    while ((line = next_.fetch_add(1)) < lines_) {
      if (stop_) return;
      if (line - taken_ >= depth) {
        // Full: sleep until a quarter of it is free, so that the threads do not take turns with
        // the reader line by line.
        std::unique_lock lock(mutex_);
        const std::int64_t wakeAt = line - depth * 3 / 4;
        workerWakesAt_[worker] = wakeAt;
        workerChanged_[worker].wait(lock, [&] { return stop_ || taken_ >= wakeAt; });
        workerWakesAt_[worker] = kNotWaiting;
        if (stop_) return;
      }
      // The slot is free: its line before was taken, and the reader touches only lines marked done.
      renderer.Render(line, slots_[static_cast<std::size_t>(line % depth)]);
      done_[static_cast<std::size_t>(line % depth)] = line + 1;
      if (readerWaiting_ && (failed_ || RenderedUpTo(readerLine_, readerWakesAt_))) {
        std::lock_guard lock(mutex_);
        readerChanged_.notify_one();
      }
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    KeepFailure(line, std::current_exception());
    readerChanged_.notify_one();
  }
}

void RenderAhead::KeepFailure(std::int64_t line, std::exception_ptr failure) {
  if (!failed_ || line < failedLine_) {
    failure_ = std::move(failure);
    failedLine_ = line;
  }
  failed_ = true;
}

void RenderAhead::TakeNext(std::span<std::uint8_t> out) {
  const std::int64_t line = taken_;
  if (line >= lines_) throw std::logic_error("RenderAhead: every line was taken");
  const auto depth = static_cast<std::int64_t>(slots_.size());
  std::int64_t unclaimed = line;
  if (helper_ && !Rendered(line) && next_.compare_exchange_strong(unclaimed, line + 1)) {
    // No thread has begun the line (the first of a scan, while its thread is still starting):
    // waiting for one would only add its start to the line's time.
    try {
      if (!own_) own_ = helper_();
      ownLine_.resize(slots_.front().size());
      own_->Render(line, ownLine_);
    } catch (...) {
      // Nobody else will render the line now: the next ask of it must fail too, not wait.
      std::lock_guard lock(mutex_);
      KeepFailure(line, std::current_exception());
      throw;
    }
    std::copy_n(ownLine_.begin(), std::min(ownLine_.size(), out.size()), out.begin());
    Taken(line);
    return;
  }
  if (!Rendered(line)) {
    // The reader has caught up with a queue that had filled: the rendering is what holds it up,
    // so one more thread takes lines from now on (but never one the reader would wait for).
    if (line >= depth && workers_.size() < renderers_.size() && !failed_) {
      try {
        Start(helper_());
      } catch (...) {
        // Without the helper the lines still come, only no sooner than before.
      }
    }
    // Wait for a quarter of the queue (or the rest of the page), so that the reader does not wake
    // for every line the threads finish. A line that failed ends the wait for the lines from it
    // on; those before it still come.
    std::unique_lock lock(mutex_);
    const std::int64_t wakeAt = std::min(lines_, line + std::max<std::int64_t>(1, depth / 4));
    readerLine_ = line;
    readerWakesAt_ = wakeAt;
    readerWaiting_ = true;
    readerChanged_.wait(
        lock, [&] { return RenderedUpTo(line, wakeAt) || (failed_ && (Rendered(line) || failedLine_ <= line)); });
    readerWaiting_ = false;
    if (!Rendered(line)) std::rethrow_exception(failure_);
  }
  // The threads leave a rendered slot alone until it is given back below.
  const auto& slot = slots_[static_cast<std::size_t>(line % depth)];
  std::copy_n(slot.begin(), std::min(slot.size(), out.size()), out.begin());
  Taken(line);
}

void RenderAhead::Taken(std::int64_t line) {
  taken_ = line + 1;
  for (std::size_t w = 0; w < workers_.size(); ++w) {
    if (line + 1 >= workerWakesAt_[w]) {
      std::lock_guard lock(mutex_);
      workerChanged_[w].notify_one();
    }
  }
}

}  // namespace scanner
