/*
 * Carries the page processing steps from the command line and a stored parameter set to the page
 * loop. StoredProcessing reads the set's steps, PlanProcessing lays the given options over them,
 * and PageProcessing puts a sink that runs them in front of each page's own. ProcessingText and
 * ParseProcessingText are two halves of one text form, so a word added to one needs its match in
 * the other. For each page SinkFor comes first and PageLeftOut after the scan, since the second
 * asks the sink that the first kept.
 */
#include "app/options/processing_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>

#include "app/options/settings_options.h"
#include "host/files/settings_store.h"

namespace app {
namespace {

// PlanProcessing treats every mode other than these two as a halftone.
constexpr INT16 kLineArtMode = 0;
constexpr INT16 kGrayMode = 5;

// %g keeps six significant digits and drops trailing zeros: 5.0 becomes "5" and 0.005 stays
// "0.005". A share with more digits is rounded when it is stored.
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

double ParsePercent(const std::string& text) {
  std::size_t used = 0;
  // The start value fails the range test below. That is what rejects an empty text, where stod
  // throws and the count of used characters equals the size, both being 0.
  double value = -1;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The size test refuses "5x", where stod stops after one character. The range is written as a
  // negated "inside" test because NaN fails both comparisons and so is refused too.
  if (used != text.size() || !(value >= 0 && value <= 100)) {
    throw UsageError("--skip-blank takes a share of ink from 0 to 100 percent, not \"" + text + "\"");
  }
  return value;
}

}  // namespace

// A null pointer, as in a struct never registered with a command, counts as not given.
bool Given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

void AddProcessingOptions(CLI::App& command, ProcessingOptions& o) {
  auto& g = o.given;
  g.rotate =
      command.add_option("--rotate", o.rotate, "turn each page clockwise by 90, 180 or 270 degrees (losslessly)")
          ->check(CLI::IsMember({0, 90, 180, 270}));
  // The name after "!" sets the flag to false but still counts as a use, so --no-deskew can switch
  // off a step that a parameter set turned on.
  g.deskew =
      command.add_flag("--deskew,!--no-deskew", o.deskew, "straighten a page that lies crooked (up to 10 degrees)");
  g.autoRotate = command.add_flag("--auto-rotate,!--no-auto-rotate", o.autoRotate,
                                  "turn a page upright that lies on its side or upside down");
  g.crop = command.add_option("--crop", o.crop, "auto: keep the paper (or the printed part) with a small margin; off")
               ->check(CLI::IsMember({"auto", "off"}));
  g.skipBlank = command
                    .add_option("--skip-blank", o.skipBlank,
                                "leave out pages whose ink covers less than PERCENT of them (default " +
                                    Percent(host::processing::kDefaultBlankPercent) + ")")
                    ->expected(0, 1)
                    ->type_name("[=PERCENT]");
  g.noSkipBlank = command.add_flag("--no-skip-blank", o.noSkipBlank, "keep blank pages");
  // CLI11 applies the exclusion both ways, so PlanProcessing never has to choose between the two
  // options after a parse.
  g.noSkipBlank->excludes(g.skipBlank);
}

host::processing::Steps PlanProcessing(const ProcessingOptions& o, INT16 mode, const host::processing::Steps& stored) {
  const auto& g = o.given;
  // Only given options replace stored steps. A stored rotate=90 survives when --rotate is absent,
  // although o.rotate is then 0, while an explicit --rotate 0 clears it.
  host::processing::Steps steps = stored;
  if (Given(g.rotate)) steps.rotate = o.rotate;
  if (Given(g.deskew)) steps.deskew = o.deskew;
  if (Given(g.autoRotate)) steps.autoRotate = o.autoRotate;
  if (Given(g.crop)) steps.cropAuto = o.crop == "auto";
  if (Given(g.skipBlank)) {
    steps.skipBlankPercent = o.skipBlank.empty() ? host::processing::kDefaultBlankPercent : ParsePercent(o.skipBlank);
  }
  if (Given(g.noSkipBlank)) steps.skipBlankPercent.reset();
  // The test runs on the merged steps, so a stored deskew is refused for a halftone too unless
  // --no-deskew is given. With both steps on, the message names only --deskew.
  const bool halftone = mode != kLineArtMode && mode != kGrayMode;
  if (halftone && (steps.deskew || steps.cropAuto)) {
    throw UsageError(std::string(steps.deskew ? "--deskew" : "--crop auto") +
                     " would break up the dots of a halftone; halftone pages are only turned whole "
                     "(--rotate, --auto-rotate)");
  }
  return steps;
}

// Steps that are off leave no word, so a plan without steps gives an empty text, which
// ParseProcessingText reads back as no steps.
std::string ProcessingText(const host::processing::Steps& steps) {
  std::string text;
  auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  if (steps.rotate != 0) add("rotate=" + std::to_string(steps.rotate));
  if (steps.autoRotate) add("auto-rotate");
  if (steps.deskew) add("deskew");
  if (steps.cropAuto) add("crop=auto");
  if (steps.skipBlankPercent) add("skip-blank=" + Percent(*steps.skipBlankPercent));
  return text;
}

std::optional<host::processing::Steps> ParseProcessingText(const std::string& text) {
  host::processing::Steps steps;
  std::istringstream words(text);
  std::string word;
  // Words may come in any order, and a repeated step takes its last value. One unknown word
  // rejects the whole text, so no partial list is ever returned.
  while (words >> word) {
    if (word == "auto-rotate") {
      steps.autoRotate = true;
    } else if (word == "deskew") {
      steps.deskew = true;
    } else if (word == "crop=auto") {
      steps.cropAuto = true;
    } else if (word == "rotate=90" || word == "rotate=180" || word == "rotate=270") {
      // Skips the 7 characters of "rotate=", so "rotate=90" gives 90. The exact comparisons above
      // leave stoi nothing it could fail on.
      steps.rotate = std::stoi(word.substr(7));
    } else if (word.starts_with("skip-blank=")) {
      try {
        // The number starts after the 11 characters of "skip-blank=". ParsePercent words its error
        // for the command line, so here it becomes nullopt and the caller reports the damaged
        // text.
        steps.skipBlankPercent = ParsePercent(word.substr(11));
      } catch (const UsageError&) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return steps;
}

host::processing::Steps StoredProcessing(const SettingsOptions& settings, host::SettingsStore* store,
                                         const std::function<void(const std::string&)>& warn) {
  if (store == nullptr || !Given(settings.given.preset)) return {};
  const std::optional<std::string> text = store->ReadParameterSetProcessing(settings.preset);
  // A set without processing text is no error and gives no warning.
  if (!text) return {};
  if (std::optional<host::processing::Steps> steps = ParseProcessingText(*text)) return *steps;
  if (warn) {
    warn("the page processing of the parameter set \"" + settings.preset + "\" is damaged (\"" + *text +
         "\"); no processing is taken from it");
  }
  return {};
}

void ListProcessingOptions(const host::processing::Steps& steps, std::ostream& out) {
  out << "Processing of each page, in this order, [what a scan would do] and the default:\n";
  auto onOff = [](bool on) { return on ? "on" : "off"; };
  out << "  --rotate 0|90|180|270 degrees clockwise [" << steps.rotate << "] (default 0)\n";
  out << "  --auto-rotate on|off [" << onOff(steps.autoRotate) << "] (default off)\n";
  out << "  --deskew on|off [" << onOff(steps.deskew) << "] (default off; not for halftones)\n";
  out << "  --crop auto|off [" << (steps.cropAuto ? "auto" : "off") << "] (default off; not for halftones)\n";
  out << "  --skip-blank 0..100 % [" << (steps.skipBlankPercent ? Percent(*steps.skipBlankPercent) : "off")
      << "] (default off; " << Percent(host::processing::kDefaultBlankPercent) << " when given without a value)\n";
}

// The error stream is held by reference and the processor by plain pointer, so both must outlive
// this object.
PageProcessing::PageProcessing(const ProcessingPlan& plan, bool onePage, bool progress,
                               std::function<void()> endProgressLine, std::ostream& err)
    : plan_(plan), onePage_(onePage), progress_(progress), endProgressLine_(std::move(endProgressLine)), err_(err) {}

std::shared_ptr<host::LineSink> PageProcessing::SinkFor(std::shared_ptr<host::LineSink> next, int page) {
  // Drops the previous page's sink, so that PageLeftOut cannot answer for an old page when there
  // is no processor.
  current_.reset();
  if (plan_.processor == nullptr) return next;
  // Kept for PageLeftOut, which is given no page number. The callback below captures its own copy,
  // and also this object, which must therefore outlive the sink's last report.
  currentPage_ = page;
  // A single page is written even when blank: leaving it out would make no file at all.
  current_ = std::make_shared<host::processing::ProcessingSink>(
      std::move(next), *plan_.processor, plan_.steps, !onePage_,
      [this, page](const host::processing::Outcome& outcome) { Report(outcome, page); });
  return current_;
}

bool PageProcessing::PageLeftOut() {
  if (!current_ || !current_->LeftOut()) return false;
  // Letting go of the sink makes a second call return false, so a page is counted and announced
  // once.
  current_.reset();
  ++leftOut_;
  if (endProgressLine_) endProgressLine_();
  err_ << "dozscan: page " << currentPage_ << " was blank and left out\n";
  return true;
}

void PageProcessing::Report(const host::processing::Outcome& outcome, int page) {
  const std::string which = onePage_ ? "" : "page " + std::to_string(page) + ": ";
  if (endProgressLine_) endProgressLine_();
  if (progress_) {
    for (const std::string& note : outcome.notes) err_ << "dozscan: " << which << note << "\n";
  }
  for (const std::string& warning : outcome.warnings) err_ << "dozscan: " << which << warning << "\n";
  // With several pages a blank one is announced by PageLeftOut instead.
  if (outcome.blank && onePage_) err_ << "dozscan: the page looks blank; written all the same, as it is the only one\n";
}

}  // namespace app
