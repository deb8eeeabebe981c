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

// Renders the lines of one scan in order on a thread of its own, at most `depth` lines ahead of
// the reader, so a transport can send one line while the next is being made. The memory held is
// depth lines, whatever the length of the page. Lines rendered but never taken are simply dropped
// when the scan ends early (a reset, a fault, a hang-up): rendering has no effect of its own.
class RenderAhead {
 public:
  RenderAhead(std::unique_ptr<LineRenderer> renderer, std::int64_t lines, std::size_t bytesPerLine, std::size_t depth);
  // Stops the thread after the line it is rendering, if any.
  ~RenderAhead();
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;

  // Copies the next line in order into out (bytesPerLine bytes), waiting until it is rendered.
  // Rethrows what the rendering thread threw.
  void TakeNext(std::span<std::uint8_t> out);

 private:
  void Run();

  std::unique_ptr<LineRenderer> renderer_;
  const std::int64_t lines_;
  std::vector<std::vector<std::uint8_t>> slots_;  // line k lives in slot k % depth
  // One writer and one reader of the slots: the counts are atomics, so neither side takes a lock
  // for a line; the mutex and the condition serve only a side that has to sleep, and each side
  // wakes the other only when it sleeps.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::int64_t> rendered_{0};  // lines complete in their slots
  std::atomic<std::int64_t> taken_{0};     // lines copied out; their slots are free again
  std::atomic<bool> stop_{false};
  std::atomic<bool> workerWaiting_{false};
  std::atomic<std::int64_t> workerWakesAt_{0};  // the count of lines taken that frees a quarter
  std::atomic<bool> readerWaiting_{false};
  std::atomic<std::int64_t> readerWakesAt_{0};  // the count of lines rendered that ends its wait
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // set before failed_
  std::thread worker_;          // last: starts once everything above exists
};

}  // namespace scanner
