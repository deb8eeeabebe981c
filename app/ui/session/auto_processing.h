// The automatic steps chosen under "Saving scans" (straighten, turn upright, crop, leave out blank
// pages), run on every scan before its file is written and its page kept, with the command line's
// code. The steps are read as each scan begins, so a change applies from the next scan on.
#pragma once

#include <functional>
#include <memory>

#include "app/ui/session/ui_port.h"
#include "host/processing/processing_module.h"
#include "host/processing/processing_sink.h"
#include "host/session/scan_loop.h"

namespace app::ui {

class AutoProcessingSink final : public host::LineSink {
 public:
  AutoProcessingSink(std::shared_ptr<host::LineSink> next, std::function<host::processing::Steps()> steps,
                     std::function<void(const host::processing::Outcome&)> report)
      : next_(std::move(next)), steps_(std::move(steps)), report_(std::move(report)) {}

  // Opens the processing library when the scan asks for a step; throws when it cannot be opened.
  void Begin(const host::ImageLayout& layout) override;
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override { current_->WriteRows(rows, count, stride); }
  void Finish() override { current_->Finish(); }
  void Abandon() noexcept override {
    if (current_) current_->Abandon();
  }
  bool WritesBeside() const override { return !steps_().Any() && next_->WritesBeside(); }

 private:
  std::shared_ptr<host::LineSink> next_;
  std::function<host::processing::Steps()> steps_;
  std::function<void(const host::processing::Outcome&)> report_;
  std::shared_ptr<host::LineSink> current_;
};

host::processing::Steps StepsOf(const AutoChoices& choices);

}  // namespace app::ui
