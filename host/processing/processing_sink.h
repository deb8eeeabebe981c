// A scan loop sink that processes each page before handing it on: the page is gathered whole, the
// steps run on it, and the result goes to the sink behind it as if the scanner had delivered it.
// A page judged blank may be left out, and then the sink behind it never sees the page.
#pragma once

#include <functional>
#include <memory>

#include "host/processing/processing_module.h"
#include "host/session/page_sink.h"
#include "host/session/scan_loop.h"

namespace host::processing {

class ProcessingSink final : public LineSink {
 public:
  // `report` hears what was done to each page before the page is handed on; `leaveOutBlank` says
  // whether a blank page is dropped or still written.
  ProcessingSink(std::shared_ptr<LineSink> next, const PageProcessor& processor, Steps steps, bool leaveOutBlank,
                 std::function<void(const Outcome&)> report);

  void Begin(const ImageLayout& layout) override { gather_.Begin(layout); }
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override { gather_.WriteRows(rows, count, stride); }
  // Processes the page and writes it on; throws what the next sink throws, and std::bad_alloc.
  void Finish() override { gather_.Finish(); }
  void Abandon() noexcept override;
  bool WritesBeside() const override { return false; }

  // Whether the last page finished was left out as blank.
  bool LeftOut() const { return leftOut_; }

 private:
  void Pass(std::shared_ptr<const PageImage> page);

  std::shared_ptr<LineSink> next_;
  const PageProcessor& processor_;
  Steps steps_;
  bool leaveOutBlank_;
  std::function<void(const Outcome&)> report_;
  PageSink gather_;
  bool nextBegun_ = false;
  bool leftOut_ = false;
};

}  // namespace host::processing
