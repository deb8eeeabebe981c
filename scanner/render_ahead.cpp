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

std::vector<std::unique_ptr<LineRenderer>> One(std::unique_ptr<LineRenderer> renderer) {
  std::vector<std::unique_ptr<LineRenderer>> renderers;
  renderers.push_back(std::move(renderer));
  return renderers;
}

}  // namespace

RenderAhead::RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine,
                         std::size_t depth)
    : RenderAhead(One(std::move(renderer)), lines, bytesPerLine, depth) {}

RenderAhead::RenderAhead(std::vector<std::unique_ptr<LineRenderer>> renderers, std::int64_t lines,
                         std::size_t bytesPerLine, std::size_t depth)
    : renderers_(std::move(renderers)),
      lines_(lines),
      slots_(std::max<std::size_t>(depth, 1), std::vector<std::uint8_t>(bytesPerLine)),
      done_(std::make_unique<std::atomic<std::int64_t>[]>(slots_.size())),
      workerWakesAt_(std::make_unique<std::atomic<std::int64_t>[]>(renderers_.size())) {
  if (renderers_.empty()) throw std::logic_error("RenderAhead: no renderer");
  for (std::size_t s = 0; s < slots_.size(); ++s) done_[s] = 0;
  for (std::size_t w = 0; w < renderers_.size(); ++w) workerWakesAt_[w] = kNotWaiting;
  try {
    for (std::size_t w = 0; w < renderers_.size(); ++w) {
      workers_.push_back(StartWithoutStopSignals([this, w] { Run(w); }));
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

RenderAhead::~RenderAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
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
  const auto workers = static_cast<std::int64_t>(renderers_.size());
  LineRenderer& renderer = *renderers_[worker];
  std::int64_t line = static_cast<std::int64_t>(worker);
  try {
    for (; line < lines_; line += workers) {
      if (stop_) return;
      if (line - taken_ >= depth) {
        // Full: sleep until a quarter of it is free, so that the threads do not take turns line
        // by line.
        std::unique_lock lock(mutex_);
        const std::int64_t wakeAt = line - depth * 3 / 4;
        workerWakesAt_[worker] = wakeAt;
        changed_.wait(lock, [&] { return stop_ || taken_ >= wakeAt; });
        workerWakesAt_[worker] = kNotWaiting;
        if (stop_) return;
      }
      // The slot is free: its line before was taken, and the reader touches only lines marked done.
      renderer.Render(line, slots_[static_cast<std::size_t>(line % depth)]);
      done_[static_cast<std::size_t>(line % depth)] = line + 1;
      if (readerWaiting_ && (failed_ || RenderedUpTo(readerLine_, readerWakesAt_))) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
      }
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    failedLine_ = line;
    failed_ = true;
    changed_.notify_all();
  }
}

void RenderAhead::TakeNext(std::span<std::uint8_t> out) {
  const std::int64_t line = taken_;
  if (line >= lines_) throw std::logic_error("RenderAhead: every line was taken");
  const auto depth = static_cast<std::int64_t>(slots_.size());
  if (!Rendered(line)) {
    // Caught up: wait for a quarter of the queue (or the rest of the page), so that the reader does
    // not wake for every line the threads finish. A line that failed ends the wait for the lines
    // from it on; those before it still come.
    std::unique_lock lock(mutex_);
    const std::int64_t wakeAt = std::min(lines_, line + std::max<std::int64_t>(1, depth / 4));
    readerLine_ = line;
    readerWakesAt_ = wakeAt;
    readerWaiting_ = true;
    changed_.wait(lock,
                  [&] { return RenderedUpTo(line, wakeAt) || (failed_ && (Rendered(line) || failedLine_ <= line)); });
    readerWaiting_ = false;
    if (!Rendered(line)) std::rethrow_exception(failure_);
  }
  // The threads leave a rendered slot alone until it is given back below.
  const auto& slot = slots_[static_cast<std::size_t>(line % depth)];
  std::copy_n(slot.begin(), std::min(slot.size(), out.size()), out.begin());
  taken_ = line + 1;
  for (std::size_t w = 0; w < renderers_.size(); ++w) {
    if (line + 1 >= workerWakesAt_[w]) {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
      break;
    }
  }
}

}  // namespace scanner
