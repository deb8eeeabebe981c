#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "scanner/line_renderer.h"

namespace scanner {

// Renders the lines of one scan on threads of their own, at most `depth` lines ahead of the
// reader, so a transport can send one line while the next are being made. With several renderers
// each has a thread and takes every n-th line (only for lines that do not depend on the one
// before); the reader still gets them in order. The memory held is depth lines, whatever the
// length of the page. Lines rendered but never taken are simply dropped when the scan ends early
// (a reset, a fault, a hang-up): rendering has no effect of its own.
class RenderAhead {
 public:
  RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine, std::size_t depth);
  RenderAhead(std::vector<std::unique_ptr<LineRenderer>> renderers, std::int64_t lines, std::size_t bytesPerLine,
              std::size_t depth);
  // Stops the threads after the line each is rendering, if any.
  ~RenderAhead();
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;

  // Copies the next line in order into out (bytesPerLine bytes), waiting until it is rendered.
  // Rethrows what the rendering thread threw.
  void TakeNext(std::span<std::uint8_t> out);

 private:
  void Run(std::size_t worker);
  bool Rendered(std::int64_t line) const;
  bool RenderedUpTo(std::int64_t from, std::int64_t to) const;

  // The renderer of worker w renders lines w, w + n, w + 2n, ... for n workers.
  std::vector<std::unique_ptr<LineRenderer>> renderers_;
  const std::int64_t lines_;
  std::vector<std::vector<std::uint8_t>> slots_;  // line k lives in slot k % depth
  // Line k's slot holds it once done_[k % depth] is k + 1. The counts are atomics, so neither side
  // takes a lock for a line; the mutex and the condition serve only a side that has to sleep, and
  // each side wakes the other only when it sleeps.
  std::unique_ptr<std::atomic<std::int64_t>[]> done_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::int64_t> taken_{0};  // lines copied out; their slots are free again
  std::atomic<bool> stop_{false};
  // Per worker, while it sleeps: the count of lines taken that frees a quarter of the queue for it;
  // kNotWaiting otherwise.
  std::unique_ptr<std::atomic<std::int64_t>[]> workerWakesAt_;
  std::atomic<bool> readerWaiting_{false};
  std::atomic<std::int64_t> readerLine_{0};     // the first line the reader waits for
  std::atomic<std::int64_t> readerWakesAt_{0};  // lines readerLine_ up to this one end its wait
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;        // set before failed_
  std::int64_t failedLine_ = 0;       // set before failed_
  std::vector<std::thread> workers_;  // last: start once everything above exists
};

}  // namespace scanner
