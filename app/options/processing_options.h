// The options of `dozscan scan` that process each page before it is written (--rotate, --deskew,
// --auto-rotate, --crop auto, --skip-blank), and the part of the page loop that runs them and says
// what they did.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/options/settings_options.h"
#include "host/processing/processing_module.h"
#include "host/processing/processing_sink.h"
#include "win16/types.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace app {

struct ProcessingOptions {
  int rotate = 0;
  bool deskew = false;
  bool autoRotate = false;
  std::string crop;       // "auto", "off" or empty
  std::string skipBlank;  // --skip-blank[=PERCENT]; empty for the measured default
  bool noSkipBlank = false;

  struct Given {
    CLI::Option* rotate = nullptr;
    CLI::Option* deskew = nullptr;
    CLI::Option* autoRotate = nullptr;
    CLI::Option* crop = nullptr;
    CLI::Option* skipBlank = nullptr;
    CLI::Option* noSkipBlank = nullptr;
  } given;
};

void AddProcessingOptions(CLI::App& command, ProcessingOptions& options);

// The steps for pages of scan mode `mode`: those of a stored parameter set (`stored`), with the
// options given on top. Throws UsageError for a share out of range and for steps that would spoil a
// halftone (its dots only survive being moved whole).
host::processing::Steps PlanProcessing(const ProcessingOptions& options, INT16 mode,
                                       const host::processing::Steps& stored = {});

// The steps as a parameter set keeps them ("rotate=90 deskew skip-blank=0.005"), and back; nullopt
// for a text that is not such a list.
std::string ProcessingText(const host::processing::Steps& steps);
std::optional<host::processing::Steps> ParseProcessingText(const std::string& text);

// The steps --preset's set keeps, none without --preset. A damaged text is named through `warn`
// and no steps stand in for it.
host::processing::Steps StoredProcessing(const SettingsOptions& settings, host::SettingsStore* store,
                                         const std::function<void(const std::string&)>& warn);

// The processing lines of `scan -A`: what a scan would do.
void ListProcessingOptions(const host::processing::Steps& steps, std::ostream& out);

struct ProcessingPlan {
  host::processing::Steps steps;
  const host::processing::PageProcessor* processor = nullptr;  // null: the pages go through as scanned
};

// Puts the steps in front of each page's sink and reports: with progress what was done to each page,
// always what the user would not expect (a page left out, an empty glass kept whole).
class PageProcessing {
 public:
  PageProcessing(const ProcessingPlan& plan, bool onePage, bool progress, std::function<void()> endProgressLine,
                 std::ostream& err);
  std::shared_ptr<host::LineSink> SinkFor(std::shared_ptr<host::LineSink> next, int page);
  // After a page's scan: whether it was blank and left out (and said so).
  bool PageLeftOut();
  int PagesLeftOut() const { return leftOut_; }

 private:
  void Report(const host::processing::Outcome& outcome, int page);

  ProcessingPlan plan_;
  bool onePage_;
  bool progress_;
  std::function<void()> endProgressLine_;
  std::ostream& err_;
  std::shared_ptr<host::processing::ProcessingSink> current_;
  int currentPage_ = 0;
  int leftOut_ = 0;
};

}  // namespace app
