// libdozscan_process.so: the page steps on Leptonica and the recogniser's orientation detection,
// kept out of dozscan so that a scan without them loads neither. The one exported symbol hands out
// the processor; everything else is hidden.
#include <utility>

#include "host/processing/page_steps.h"
#include "host/processing/processing_module.h"

namespace host::processing {
namespace {

class Processor final : public PageProcessor {
 public:
  Outcome Process(Pixels page, const Steps& steps) const override { return RunSteps(std::move(page), steps); }
};

const Processor kProcessor;

}  // namespace
}  // namespace host::processing

extern "C" __attribute__((visibility("default"))) const host::processing::PageProcessor* DOZSCAN_PROCESS_MODULE(
    int version) {
  return version == host::processing::kProcessingModuleVersion ? &host::processing::kProcessor : nullptr;
}
