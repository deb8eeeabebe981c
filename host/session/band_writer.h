// Hands finished bands of a scan to a writer thread through a small bounded queue, so the thread
// that reads the scanner never waits for the image encoder unless the queue is full. The bands are
// a few buffers taken in turn: memory stays a few bands, whatever the page.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host/session/scan_loop.h"
#include "win16/types.h"

namespace host {

class BandWriter {
 public:
  // `buffers` bands of `bandBytes` each; with `threaded` false every band is written at once on the
  // caller's thread (one buffer is then enough). Throws std::bad_alloc.
  BandWriter(LineSink& sink, std::size_t bandBytes, std::size_t stride, std::size_t buffers, bool threaded);
  ~BandWriter();  // drops what is queued and ends the thread
  BandWriter(const BandWriter&) = delete;
  BandWriter& operator=(const BandWriter&) = delete;

  // A buffer to read the next band into; waits while every buffer is queued or being written.
  // Rethrows what the writer failed with.
  BYTE* NextBand();
  // Queues the band last handed out, `rows` rows of it, for writing.
  void Submit(int rows);
  // Waits until every queued band is written; rethrows what the writer failed with.
  void Drain();
  // Drops what is queued and ends the thread, without waiting for the band being written to be
  // dropped midway: the sink is abandoned afterwards. Does not throw.
  void Stop() noexcept;

  std::int64_t RowsWritten() const;
  std::size_t BufferBytes() const { return count_ * bandBytes_; }

 private:
  struct Band {
    BYTE* data;
    int rows;
  };
  void Run();
  void Write(const Band& band);
  void RethrowFailure();  // with the lock held

  LineSink& sink_;
  std::size_t bandBytes_;
  std::size_t stride_;
  bool threaded_;
  std::size_t count_ = 0;
  std::unique_ptr<BYTE[]> block_;  // count_ buffers of bandBytes_ each
  std::deque<BYTE*> free_;
  std::deque<Band> queued_;
  BYTE* current_ = nullptr;
  bool writing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::int64_t rowsWritten_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace host
