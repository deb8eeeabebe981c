// Plain text documents: the recognised text of every page, UTF-8, a line of the page a line of
// the file, the pages separated by form feeds as the OCR tools write them. A page is recognised on
// a thread of its own while the next is scanned, as for a searchable PDF. The text is small beside
// the pages, so it is kept until Commit and written at once: a document that fails on a later page
// sends nothing to a pipe either.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/documents/document_backends.h"
#include "host/documents/utf8_text.h"
#include "host/files/atomic_file.h"
#include "host/ocr/ocr_engine.h"

namespace host {
namespace {

constexpr const char* kDefaultTextLanguage = "eng";

class TextDocument final : public DocumentWriter {
 public:
  TextDocument(const OutputTarget& target, const WriterOptions& options)
      : file_(target),
        // The language data is loaded before the first page, so a missing language is known at once.
        ocr_(options.ocrLanguage.empty() ? kDefaultTextLanguage : options.ocrLanguage) {}

  ~TextDocument() override {
    if (pending_.valid()) pending_.wait();
  }

  void AddPage(std::shared_ptr<const PageImage> page) override {
    CheckNotLost();
    CheckPage(*page);
    Guard([&] {
      FinishPendingPage();
      OcrEngine* engine = &ocr_;
      pending_ = std::async(std::launch::async, [engine, page] { return engine->Recognize(*page); });
    });
    ++pages_;
  }

  int PageCount() const override { return pages_; }

  void Settle() override {
    CheckNotLost();
    Guard([&] { FinishPendingPage(); });
  }

  void Commit() override {
    CheckNotLost();
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Name());
    Guard([&] { FinishPendingPage(); });
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_.Stream()) != text_.size()) {
      const std::string reason = std::strerror(errno);
      file_.Abandon();
      throw WriteError(file_.Name(), reason);
    }
    file_.Commit();
  }

 private:
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      if (pending_.valid()) pending_.wait();
      pending_ = {};
      lost_ = true;
      throw WriteError(file_.Name(), error.what());
    }
  }

  void CheckNotLost() const {
    if (lost_) throw WriteError(file_.Name(), "the file was lost after an earlier error");
  }

  void FinishPendingPage() {
    if (!pending_.valid()) return;
    const std::vector<OcrLine> lines = pending_.get();
    if (finished_ > 0) text_ += '\f';
    ++finished_;
    for (const OcrLine& line : lines) {
      std::string words;
      for (const OcrWord& word : line.words) {
        if (!words.empty()) words += ' ';
        words += RepairedUtf8(word.text);
      }
      if (!words.empty()) text_ += words + '\n';
    }
  }

  AtomicFile file_;
  OcrEngine ocr_;
  std::future<std::vector<OcrLine>> pending_;  // the text of the page added last
  std::string text_;
  int pages_ = 0;
  int finished_ = 0;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DocumentWriter> OpenTextDocument(const OutputTarget& target, const WriterOptions& options) {
  return std::make_unique<TextDocument>(target, options);
}

}  // namespace host
