/*
 * Copies a scan's rows into one blank page in memory and gives up ownership of it to the callback
 * in Finish.
 */
#include "host/session/page_sink.h"

#include <cstring>
#include <stdexcept>

namespace host {

void PageSink::Begin(const ImageLayout& layout) {
  page_ = std::make_unique<PageImage>(BlankPage(layout));
  rowsTaken_ = 0;
}

void PageSink::WriteRows(const BYTE* rows, int count, std::size_t stride) {
  const std::size_t rowBytes = page_->RowBytes();
  for (int i = 0; i < count; ++i) {
    // Tested before the copy, so a surplus row throws instead of being written past the page.
    if (rowsTaken_ >= page_->layout.height) throw std::runtime_error("more rows than the image holds");
    std::memcpy(page_->rows.data() + std::size_t(rowsTaken_) * rowBytes, rows + std::size_t(i) * stride, rowBytes);
    ++rowsTaken_;
  }
}

void PageSink::Finish() {
  std::shared_ptr<const PageImage> page(std::move(page_));
  done_(std::move(page));
}

}  // namespace host
