// Scan loop sinks for documents: a page is gathered whole and handed on when the scan completes,
// so a page that fails halfway never reaches the document.
#pragma once

#include <functional>
#include <memory>

#include "host/documents/document.h"
#include "host/session/scan_loop.h"

namespace host {

class PageSink final : public LineSink {
 public:
  using PageDone = std::function<void(std::shared_ptr<const PageImage> page)>;
  explicit PageSink(PageDone done) : done_(std::move(done)) {}

  void Begin(const ImageLayout& layout) override;
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override;
  // Pads a short page with white, as the image files do, and hands it on.
  void Finish() override;
  void Abandon() noexcept override { page_.reset(); }
  // A copy into memory: nothing a thread of its own would win.
  bool WritesBeside() const override { return false; }

 private:
  PageDone done_;
  std::unique_ptr<PageImage> page_;
  std::int32_t rowsTaken_ = 0;
};

// A sink whose pages go to a document being written.
inline PageSink::PageDone AddTo(DocumentWriter& document) {
  return [&document](std::shared_ptr<const PageImage> page) { document.AddPage(std::move(page)); };
}

}  // namespace host
