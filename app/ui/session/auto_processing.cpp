#include "app/ui/session/auto_processing.h"

namespace app::ui {

void AutoProcessingSink::Begin(const host::ImageLayout& layout) {
  const host::processing::Steps steps = steps_();
  if (steps.Any()) {
    // A page the scan alone makes is still a scan of its own here, so a blank one is left out: the
    // page says so, and there is no file to delete afterwards.
    current_ = std::make_shared<host::processing::ProcessingSink>(next_, host::processing::LoadProcessingModule(),
                                                                  steps, true, report_);
  } else {
    current_ = next_;
  }
  current_->Begin(layout);
}

host::processing::Steps StepsOf(const AutoChoices& choices) {
  host::processing::Steps steps;
  steps.deskew = choices.deskew;
  steps.autoRotate = choices.autoRotate;
  steps.cropAuto = choices.crop;
  if (choices.skipBlank) steps.skipBlankPercent = host::processing::kDefaultBlankPercent;
  return steps;
}

}  // namespace app::ui
