#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "scanner/line_renderer.h"

namespace scanner {

// Renders the lines of one scan on a thread of its own, at most `depth` lines ahead of the
// reader, so a transport can send one line while the next are being made. Where lines do not
// depend on the one before, `helper` makes more renderers: each time the reader finds the queue
// empty after its first fill, one more thread (up to `threads` in all) takes lines from the same
// count, and the reader still gets them in order. The memory held is depth lines, whatever the
// length of the page. Lines rendered but never taken are simply dropped when the scan ends early
// (a reset, a fault, a hang-up): rendering has no effect of its own.
class RenderAhead {
 public:
  using MakeRenderer = std::function<std::unique_ptr<LineRenderer>()>;
  RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine, std::size_t depth,
              MakeRenderer helper = {}, std::size_t threads = 1);
  // Stops the threads after the line each is rendering, if any.
  ~RenderAhead();
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;

  // Copies the next line in order into out (bytesPerLine bytes), waiting until it is rendered.
  // Rethrows what a rendering thread threw.
  void TakeNext(std::span<std::uint8_t> out);

 private:
  void Start(std::unique_ptr<LineRenderer> renderer);
  void Run(std::size_t worker);
  bool Rendered(std::int64_t line) const;
  bool RenderedUpTo(std::int64_t from, std::int64_t to) const;
  // Gives line's slot back and wakes a thread that waits for it.
  void Taken(std::int64_t line);
  // Keeps the failure of `line` when no earlier line failed; under the lock.
  void KeepFailure(std::int64_t line, std::exception_ptr failure);

  const std::int64_t lines_;
  MakeRenderer helper_;
  // One per thread, set before the thread starts and then only its own.
  std::vector<std::unique_ptr<LineRenderer>> renderers_;
  std::vector<std::vector<std::uint8_t>> slots_;  // line k lives in slot k % depth
  // Line k's slot holds it once done_[k % depth] is k + 1. The counts are atomics, so neither side
  // takes a lock for a line; the mutex and the conditions serve only a side that has to sleep, and
  // each side wakes the other only when it sleeps.
  std::unique_ptr<std::atomic<std::int64_t>[]> done_;
  std::atomic<std::int64_t> next_{0};   // the next line a thread takes on
  std::atomic<std::int64_t> taken_{0};  // lines copied out; their slots are free again
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable readerChanged_;
  // Per thread: its condition, and while it sleeps the count of lines taken that frees a quarter
  // of the queue for it (kNotWaiting otherwise).
  std::unique_ptr<std::condition_variable[]> workerChanged_;
  std::unique_ptr<std::atomic<std::int64_t>[]> workerWakesAt_;
  std::atomic<bool> readerWaiting_{false};
  std::atomic<std::int64_t> readerLine_{0};     // the first line the reader waits for
  std::atomic<std::int64_t> readerWakesAt_{0};  // lines readerLine_ up to this one end its wait
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;        // set before failed_, under the mutex
  std::int64_t failedLine_ = 0;       // the first line that failed; likewise
  std::vector<std::thread> workers_;  // started by the reader alone; reserved, never moved
  // The reader's own, for a line that no thread has begun when it is wanted.
  std::unique_ptr<LineRenderer> own_;
  std::vector<std::uint8_t> ownLine_;
};

}  // namespace scanner
