#include "host/processing/band_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host::processing {
namespace {

// How long a worker keeps looking for the next hand-out before it sleeps: longer than the gaps
// between a page's steps, short enough to leave the cores alone soon after the page.
constexpr auto kWatchful = std::chrono::microseconds(500);

// One hand-out of bands. Workers hold it by a shared pointer, so one that comes late finds its
// bands all taken instead of taking the next hand-out's.
struct Job {
  const std::function<void(int)>* band = nullptr;
  int count = 0;
  std::atomic<int> next{1};
  std::atomic<int> done{1};

  void TakeBands() {
    for (;;) {
      const int b = next.fetch_add(1, std::memory_order_acq_rel);
      if (b >= count) return;
      (*band)(b);
      done.fetch_add(1, std::memory_order_acq_rel);
    }
  }
};

class BandPool {
 public:
  explicit BandPool(int workers) {
    threads_.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;
  ~BandPool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  int Workers() const { return int(threads_.size()); }

  // False when another caller has the pool.
  bool TryRun(int count, const std::function<void(int)>& band) {
    std::unique_lock owner(owner_, std::try_to_lock);
    if (!owner.owns_lock()) return false;
    auto job = std::make_shared<Job>();
    job->band = &band;
    job->count = count;
    {
      const std::lock_guard lock(mutex_);
      job_ = job;
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    band(0);
    job->TakeBands();
    // The bands workers took end within a band's time.
    while (job->done.load(std::memory_order_acquire) < count) std::this_thread::yield();
    const std::lock_guard lock(mutex_);
    job_.reset();
    return true;
  }

 private:
  void Work() {
    std::uint64_t seen = 0;
    for (;;) {
      const auto until = std::chrono::steady_clock::now() + kWatchful;
      while (generation_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
        seen = generation_.load(std::memory_order_relaxed);
        if (stopping_) return;
        job = job_;
      }
      if (job) job->TakeBands();
    }
  }

  std::mutex owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::uint64_t> generation_{0};
  std::shared_ptr<Job> job_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunBands(int count, const std::function<void(int)>& band) {
  if (count <= 1) {
    if (count == 1) band(0);
    return;
  }
  static BandPool pool(5);
  if (count - 1 <= pool.Workers() && pool.TryRun(count, band)) return;
  std::vector<std::jthread> helpers;
  helpers.reserve(std::size_t(count - 1));
  for (int b = 1; b < count; ++b) helpers.emplace_back(band, b);
  band(0);
}

}  // namespace host::processing
