/*
 * Queues pages for worker threads and hands each caller a future for its text. Recognize adds a
 * job under the mutex and either starts a thread or wakes one; Work takes jobs from the front and
 * settles each promise with lines or an exception. Destruction cancels, wakes and joins the
 * threads.
 */
#include "host/ocr/ocr_pool.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "host/ocr/ocr_engine.h"

namespace host {

int OcrPool::DefaultSize() {
  int cores = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
  // hardware_concurrency may itself answer 0, which the clamp lifts to 1.
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 8);
}

OcrPool::OcrPool(const std::string& language, int size)
    : language_(language), size_(std::max(1, size)), first_(std::make_unique<OcrEngine>(language)) {}

OcrPool::~OcrPool() {
  Cancel();
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a thread between testing the wait condition and sleeping cannot miss
    // the wake-up.
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<std::vector<OcrLine>> OcrPool::Recognize(std::shared_ptr<const PageImage> page) {
  Job job;
  job.page = std::move(page);
  std::future<std::vector<OcrLine>> text = job.text.get_future();
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_ == 0 && static_cast<int>(threads_.size()) < size_) {
    // A new thread loads its own language data, beside the pages already being read.
    threads_.emplace_back(&OcrPool::Work, this, std::move(first_));
  } else {
    wake_.notify_one();
  }
  return text;
}

void OcrPool::Work(std::unique_ptr<OcrEngine> engine) {
  const RecognitionCancel cancelled = [this] { return cancelled_.load(); };
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      --idle_;
      // Closing ends a thread only once the queue is empty, so waiting jobs still get their
      // exception.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      if (cancelled_) throw std::runtime_error("text recognition was stopped");
      // Only the first thread is handed an engine; a failed load here fails this page's future,
      // and the next job tries again.
      if (!engine) engine = std::make_unique<OcrEngine>(language_);
      job.text.set_value(engine->Recognize(*job.page, cancelled));
    } catch (...) {
      job.text.set_exception(std::current_exception());
    }
  }
}

}  // namespace host
