/*
 * Gathers a page's rows, runs the processing steps on the whole page and replays the result into
 * the next sink as one Begin, WriteRows, Finish sequence. The gathering sink calls back into Pass,
 * so nothing reaches the next sink before processing succeeds.
 */
#include "host/processing/processing_sink.h"

#include <utility>

#include "host/processing/page_pixels.h"

namespace host::processing {

ProcessingSink::ProcessingSink(std::shared_ptr<LineSink> next, const PageProcessor& processor, Steps steps,
                               bool leaveOutBlank, std::function<void(const Outcome&)> report)
    : next_(std::move(next)),
      processor_(processor),
      steps_(steps),
      leaveOutBlank_(leaveOutBlank),
      report_(std::move(report)),
      gather_([this](std::shared_ptr<const PageImage> page) { Pass(std::move(page)); }) {}

void ProcessingSink::Pass(std::shared_ptr<const PageImage> page) {
  Pixels pixels = ToPixels(std::move(page));
  Outcome outcome = processor_.Process(std::move(pixels), steps_);
  leftOut_ = outcome.blank && leaveOutBlank_;
  if (report_) report_(outcome);
  if (leftOut_) return;
  const Pixels& result = outcome.page;
  const ImageLayout layout{result.width, result.height, result.bitsPerPixel, result.dpi};
  // Set before Begin, so that if Begin, WriteRows or Finish throws, Abandon still reaches the next
  // sink; cleared after Finish so a completed page is not abandoned.
  nextBegun_ = true;
  next_->Begin(layout);
  next_->WriteRows(result.rows.data(), result.height, PackedRowBytes(layout));
  next_->Finish();
  nextBegun_ = false;
}

void ProcessingSink::Abandon() noexcept {
  gather_.Abandon();
  if (nextBegun_) next_->Abandon();
  nextBegun_ = false;
}

}  // namespace host::processing
