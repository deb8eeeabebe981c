/*
 * Moves bands between a free list and a queue: NextBand takes a free buffer, Submit queues it, and
 * Run writes it and frees it again. One mutex and one condition variable serve both threads, and a
 * failed write is kept for the caller's next NextBand or Drain to rethrow. Unthreaded, Submit
 * writes the band itself.
 */
#include "host/session/band_writer.h"

#include <new>

namespace host {

BandWriter::BandWriter(LineSink& sink, std::size_t bandBytes, std::size_t stride, std::size_t buffers, bool threaded)
    : sink_(sink), bandBytes_(bandBytes), stride_(stride), threaded_(threaded) {
  count_ = threaded ? std::max<std::size_t>(buffers, 2) : 1;
  // One block for all of them: one mapping to make and to give back, not one per band.
  block_.reset(new BYTE[count_ * bandBytes]);
  for (std::size_t i = 0; i < count_; ++i) free_.push_back(block_.get() + i * bandBytes);
  // Started last, since Run uses the buffers and the free list set up above.
  if (threaded_) thread_ = std::thread([this] { Run(); });
}

BandWriter::~BandWriter() { Stop(); }

void BandWriter::RethrowFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

BYTE* BandWriter::NextBand() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  RethrowFailure();
  current_ = free_.front();
  free_.pop_front();
  return current_;
}

void BandWriter::Write(const Band& band) { sink_.WriteRows(band.data, band.rows, stride_); }

void BandWriter::Submit(int rows) {
  const Band band{current_, rows};
  current_ = nullptr;
  if (!threaded_) {
    Write(band);
    rowsWritten_ += rows;
    free_.push_back(band.data);
    return;
  }
  std::lock_guard lock(mutex_);
  queued_.push_back(band);
  changed_.notify_all();
}

void BandWriter::Drain() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: Run takes a band off before writing it, so writing_ covers the
  // one still in progress.
  changed_.wait(lock, [this] { return (queued_.empty() && !writing_) || failure_; });
  RethrowFailure();
}

void BandWriter::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_.clear();
    changed_.notify_all();
  }
  // The joinable check lets the destructor call Stop again after an explicit Stop.
  if (thread_.joinable()) thread_.join();
}

std::int64_t BandWriter::RowsWritten() const {
  std::lock_guard lock(mutex_);
  return rowsWritten_;
}

void BandWriter::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (stopping_ || failure_) return;
    const Band band = queued_.front();
    queued_.pop_front();
    writing_ = true;
    // The write runs unlocked so the caller can go on taking and queuing bands meanwhile.
    lock.unlock();
    std::exception_ptr failed;
    try {
      Write(band);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (failed) {
      failure_ = failed;
    } else {
      rowsWritten_ += band.rows;
    }
    free_.push_back(band.data);
    changed_.notify_all();
    if (failure_) return;
  }
}

}  // namespace host
