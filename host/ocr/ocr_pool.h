// Text recognition of a document's pages on the machine's cores: one recognizer a core (each with
// a single thread inside, which beats one recognizer spreading a page over threads by far), made
// as pages find the ones there busy. Pages are recognised in the order they come; what the caller
// does with the text is its own business, and the caller bounds how many pages are in flight.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/images/page_image.h"
#include "host/ocr/ocr_module.h"

namespace host {

class OcrEngine;

class OcrPool {
 public:
  // Loads the language data once at once, so a missing language is known before the first page.
  // Throws as OcrEngine does.
  explicit OcrPool(const std::string& language, int size = DefaultSize());
  // Cancels what still runs and waits for its threads, which end within moments.
  ~OcrPool();
  OcrPool(const OcrPool&) = delete;
  OcrPool& operator=(const OcrPool&) = delete;

  // The text of `page`, recognised on a thread of the pool; the future throws std::runtime_error
  // when the recognition failed or was cancelled.
  std::future<std::vector<OcrLine>> Recognize(std::shared_ptr<const PageImage> page);
  // Ends every recognition, running or waiting, as soon as the recognizer asks. For good: a pool
  // once cancelled recognises nothing more.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_.load(); }
  int Size() const { return size_; }

  // The cores this process may use, at most 8: each recognizer holds its language data, and past
  // that a document gains little for its memory.
  static int DefaultSize();

 private:
  struct Job {
    std::shared_ptr<const PageImage> page;
    std::promise<std::vector<OcrLine>> text;
  };
  void Work(std::unique_ptr<OcrEngine> engine);

  std::string language_;
  int size_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::unique_ptr<OcrEngine> first_;  // loaded by the constructor, until a thread takes it
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool closing_ = false;
};

}  // namespace host
