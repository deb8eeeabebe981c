#include "app/cli/commands.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "app/cli/option_listing.h"
#include "app/devices/reply_faults.h"
#include "app/devices/scanner_device.h"
#include "app/request/scan_limits.h"
#include "app/session/command_support.h"
#include "app/session/current_error.h"
#include "app/session/dialog_script.h"
#include "app/session/message_policy.h"
#include "app/session/page_loop.h"
#include "app/session/progress_printer.h"
#include "app/session/stop_signals.h"
#include "driver/abi.h"
#include "host/files/settings_store.h"
#include "host/images/image_writer.h"
#include "host/session/host_records.h"
#include "host/session/host_session.h"
#include "scanner/emulator.h"
#include "scanner/pty_server.h"
#include "scanner/transcript.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace app {
namespace {

using driver::kPrescanButton;
using driver::kSettingsDialogId;

constexpr const char* kNoError = "None";  // the hardware information dialog's text for no error
// The ranges of the settings dialog before a scanner reports its own.
constexpr ValueRange kDriverResolutionRange{38, 300};
constexpr ValueRange kDriverScaleRange{2, 1620};

void SetUpScanSession(const std::shared_ptr<host::SettingsStore>& store) {
  SetUpSession(store, [] { return StopOnSignals::Requested(); });
}

// After the driver's own message about a device it could not open: which path, and why. Returns
// whether there was one.
bool ReportDeviceProblem(std::ostream& err) {
  const std::string problem = win16::DeviceOpenProblem("_DIRUV");
  if (problem.empty()) return false;
  err << "dozscan: " << problem << "\n";
  return true;
}

// A page the scanner cut short, and what the scanner says about it. A stopped scan says so and no
// more: the scanner is not asked anything after a stop.
std::string PageCutText(const host::ScanOutcome& outcome, const DriverHost& driver) {
  return StopOnSignals::Requested() ? outcome.reason : PageCutReport(outcome, driver);
}

int ParseInt(const std::string& text, int fallback) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// What the settings dialog made of the asked resolution and scale, once it has read the scanner's
// ranges: said before the scan, and a scan the host cannot take refused. Returns the refusal.
std::optional<std::string> ReviewScan(HWND dialog, const SettingsRecord& record, std::ostream& err) {
  const int resolution = ParseInt(ControlText(dialog, driver::kResolutionEdit), record.resolution);
  const int scale = ParseInt(ControlText(dialog, driver::kScaleEdit), record.scale);
  const std::optional<ValueRange> resolutions = RangeInLabel(ControlText(dialog, driver::kResolutionLabel));
  const std::optional<ValueRange> scales = RangeInLabel(ControlText(dialog, driver::kScaleLabel));
  if (auto note = RangeNote("resolution", " dpi", record.resolution, resolution, resolutions)) {
    err << "dozscan: " << *note << "\n";
  }
  if (auto note = RangeNote("scale", " %", record.scale, scale, scales)) err << "dozscan: " << *note << "\n";
  const host::PageRect selection{record.left, record.top, record.right, record.bottom};
  return CheckImageSize(selection, resolution, scale, resolutions.value_or(ValueRange{resolution, resolution}),
                        scales.value_or(ValueRange{scale, scale}));
}

// An error the scanner holds from before (the jam of the last scan) would fail the scan as a
// transmission error, and the driver's report of it clears the error unseen: it is named first,
// and left for the user to clear.
std::optional<PageFailure> HeldErrorFailure(const DriverHost& driver) {
  if (StopOnSignals::Requested()) return std::nullopt;
  const std::string held = QueryCurrentError(driver);
  if (auto fault = ReplyFaultRefusal("not scanning")) return PageFailure{*fault, false, true};
  if (held.empty()) return std::nullopt;
  return PageFailure{"the scanner reports " + held + "; clear it with dozscan info --clear-error or on the scanner",
                     false, true};
}

// A range the driver read from replies that did not end (the number saturates at the 16-bit limit
// then) is no range to scan with.
std::optional<std::string> RangeFault(HWND dialog) {
  if (auto fault = ReplyFaultRefusal("not scanning")) return fault;
  for (const auto& [what, label] :
       {std::pair{"resolution", driver::kResolutionLabel}, std::pair{"scale", driver::kScaleLabel}}) {
    const std::optional<ValueRange> range = RangeInLabel(ControlText(dialog, label));
    if (range && (range->min >= kSixteenBitLimit || range->max >= kSixteenBitLimit)) {
      return RangeAtLimitRefusal(what, "not scanning");
    }
  }
  return std::nullopt;
}

// Prints each line of a report after "dozscan: ".
void PrintReport(const std::string& text, std::ostream& err) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    err << "dozscan: " << text.substr(start, end - start) << "\n";
    start = end + 1;
  }
}

// Why the request's file cannot be written, before anything talks to a scanner. Returns whether
// there was a reason.
bool ReportOutputProblem(const ScanRequest& request, std::ostream& err) {
  const std::string problem = OutputProblem(request);
  if (problem.empty()) return false;
  err << "dozscan: " << problem << "\n";
  return true;
}

// Runs a request MakeScanRequest made from `command`, which says how: with progress, with retries.
// The store is the one the request read its parameter set from; it keeps what the scan ends with.
int RunScanRequest(const ScanRequest& request, const ScanCommand& command,
                   const std::shared_ptr<host::SettingsStore>& store, std::ostream& err) {
  if (ReportOutputProblem(request, err)) return 1;
  ProcessingPlan processing{request.processing};
  SetUpScanSession(store);
  std::optional<ProgressPrinter> progress;
  if (command.progress) {
    progress.emplace(err, command.progressOnTerminal);
    host::Session().progress = [&progress](double fraction) { progress->Show(fraction); };
  }
  // A driver message or the closing verdict starts on a line of its own after a rewritten one.
  auto endProgressLine = [&progress] {
    if (progress) progress->EndLine();
  };
  InstallMessageBoxPolicy(command.retries, err, endProgressLine);
  try {
    StopOnSignals stop;
    // Opened only when asked for, so a plain scan never loads the image libraries behind it.
    if (processing.steps.Any()) processing.processor = &host::processing::LoadProcessingModule();
    DriverHost driver(request.device, err);
    driver.RestoreConfiguration(request.configuration);
    if (ReportDeviceProblem(err)) return 1;
    PageLoopHooks hooks;
    hooks.placePage = [&driver](int page) { driver.PlacePage(page); };
    hooks.stopRequested = [] { return StopOnSignals::Requested(); };
    hooks.progress = command.progress;
    hooks.endProgressLine = endProgressLine;
    hooks.processing = processing;
    hooks.scanPage = [&driver, &endProgressLine, &record = request.record, &err]() -> std::optional<PageFailure> {
      if (auto held = HeldErrorFailure(driver)) return held;
      FarBlock<INT16> resultWord;
      std::optional<std::string> refusal;
      std::optional<std::string> faulted;
      DialogScript script(kSettingsDialogId, {Decision{[&](HWND dialog) {
                            // After a stop the scan is still asked for: the host reports it stopped.
                            if (!StopOnSignals::Requested()) {
                              faulted = RangeFault(dialog);
                              if (!faulted) refusal = ReviewScan(dialog, record, err);
                            }
                            return win16::Click(refusal || faulted ? IDCANCEL : IDOK);
                          }}});
      win16::ScopedInputSource input(&script);
      DialogBoxParam(driver.Instance(), kSettingsDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                     static_cast<LPARAM>(resultWord.Address()));
      endProgressLine();
      if (faulted) return PageFailure{*faulted, false, true};
      if (refusal) return PageFailure{*refusal, false, true, true};
      // What the scan was programmed with rests on replies that did not end as replies do.
      if (auto fault = ReplyFaultRefusal("the scan is not kept"); fault && !StopOnSignals::Requested()) {
        return PageFailure{*fault, false, true};
      }
      const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
      if (scan && scan->result == host::kScanWritten && resultWord.value == 1) return std::nullopt;
      if (!scan) {
        const std::string problem = win16::DeviceOpenProblem("_DIRUV");
        if (!problem.empty()) return PageFailure{problem, false, true};
        return PageFailure{"the settings dialog closed without scanning", false};
      }
      if (scan->pageCut) {
        // Said before the scanner is asked about its error, which reads the line again.
        const bool silent = win16::LastReadFoundSilence() && !StopOnSignals::Requested();
        std::string text = PageCutText(*scan, driver);
        if (silent) {
          text += "\nline " + std::to_string(scan->linesDelivered + 1) + " did not come within " +
                  std::to_string(win16::DeviceReadTimeout() / 1000) + " s";
        }
        return PageFailure{text, false, true};
      }
      return PageFailure{scan->reason, scan->writeFailed};
    };
    const int status = ScanPages(request.plan, hooks, err);
    // The host keeps the settings of the last scan, as the driver hands them out.
    if (status == 0) store->WriteConfiguration(driver.CurrentConfiguration());
    return status;
  } catch (const std::exception& error) {
    endProgressLine();
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

int RunScan(const ScanCommand& command, std::ostream& out, std::ostream& err) {
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  if (command.listOptions) {
    return RunListOptions(MakeListingRequest(command, store.get(), Warner(err)), command, store, out, err);
  }
  return RunScanRequest(MakeScanRequest(command, store.get(), Warner(err)), command, store, err);
}

int RunPrescan(const PrescanCommand& command, std::ostream&, std::ostream& err) {
  const ScanRequest request = MakePreviewRequest(command);
  if (ReportOutputProblem(request, err)) return 1;
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpScanSession(store);
  InstallMessageBoxPolicy(command.retries, err);
  try {
    StopOnSignals stop;
    DriverHost driver(request.device, err);
    FarBlock<INT16> resultWord;
    DialogScript script(kSettingsDialogId, {win16::Click(kPrescanButton), win16::Click(IDCANCEL)});
    win16::ScopedInputSource input(&script);
    DialogBoxParam(driver.Instance(), kSettingsDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                   static_cast<LPARAM>(resultWord.Address()));
    const std::optional<host::ScanOutcome>& prescan = host::Session().lastPrescan;
    const host::PreviewImage& preview = *host::Session().preview;
    if (!prescan && ReportDeviceProblem(err)) return 1;
    if (prescan && prescan->pageCut) {
      PrintReport(PageCutText(*prescan, driver), err);
      return 1;
    }
    if (!prescan || prescan->result != host::kScanWritten || preview.Empty()) {
      err << "dozscan: no preview was made: "
          << (prescan ? prescan->reason : "the settings dialog closed without a prescan") << "\n";
      return 1;
    }
    const DocumentPlan& plan = request.plan;
    auto writer = host::OpenImageWriter(plan.path, plan.format,
                                        host::ImageLayout{preview.width, preview.height, 8, preview.dpi}, plan.writer);
    for (std::int32_t y = 0; y < preview.height; ++y) {
      writer->WriteRow(preview.pixels.data() + std::size_t(y) * std::size_t(preview.width));
    }
    writer->Commit();
    return 0;
  } catch (const std::exception& error) {
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

int RunInfo(const InfoCommand& command, std::ostream& out, std::ostream& err) {
  const ScanRequest request = MakeDeviceRequest(command.device);
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
  InstallMessageBoxPolicy(0, err);
  try {
    StopOnSignals stop;
    DriverHost driver(request.device, err);
    const ScannerIdentity identity = ReadScannerIdentity(driver, command.clearError);
    if (command.clearError && identity.answered) {
      out << "Cleared Error : "
          << (identity.errorBefore == kNoError ? "none (the scanner reported no error)" : identity.errorBefore) << "\n";
    }
    // Rows are what the scanner said: a scanner that said nothing leaves standard output empty.
    if (!identity.model.empty()) {
      out << "Scanner Model : " << identity.model << "\n";
      out << "Firmware Date Code : " << identity.dateCode << "\n";
      out << "Current Error : " << identity.error << "\n";
    }
    if (StopOnSignals::Requested()) {
      err << "dozscan: stopped before the scanner had answered everything\n";
      return 1;
    }
    if (auto fault = ReplyFaultRefusal("the rows above are not all its word")) {
      err << "dozscan: " << *fault << "\n";
      return 1;
    }
    if (!identity.answered) {
      if (!ReportDeviceProblem(err)) err << "dozscan: the scanner did not answer\n";
      return 1;
    }
    // The driver showed why a field stayed empty; the exit status must not say all was read.
    if (identity.dateCode.empty() || identity.error.empty()) {
      err << "dozscan: the scanner did not give its "
          << (identity.dateCode.empty() && identity.error.empty() ? "firmware date code and current error"
              : identity.dateCode.empty()                         ? "firmware date code"
                                                                  : "current error")
          << "\n";
      return 1;
    }
    if (command.clearError && identity.error != kNoError) {
      err << "dozscan: the scanner still reports an error after the clear: " << identity.error << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    err << "dozscan: " << e.what() << "\n";
    return 1;
  }
}

int RunConfig(const ConfigCommand& command, std::ostream& out, std::ostream& err) {
  if (command.showGiven) {
    // What the driver makes of the text, character by character, whatever the text is.
    out << DescribeRecord(DecodeConfiguration(command.show));
    const std::size_t length = command.show.size();
    if (length < driver::kConfigurationDigits) {
      out << "note: " << length << " characters; the driver reads the missing " << driver::kConfigurationDigits - length
          << " as NULs\n";
    } else if (length > driver::kConfigurationDigits) {
      out << "note: " << length << " characters; the driver reads the first " << driver::kConfigurationDigits
          << " only\n";
    }
    return 0;
  }
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  const ScanRequest request = MakeSettingsRequest(command.settings, store.get(), Warner(err));
  const SettingsRecord& record = request.record;
  out << request.configuration << "\n";
  // The string keeps what was asked; the driver narrows it once a scanner tells its range.
  for (const auto& [what, unit, value, range] :
       {std::tuple{"resolution", " dpi", record.resolution, kDriverResolutionRange},
        std::tuple{"scale", " %", record.scale, kDriverScaleRange}}) {
    if (value < range.min || value > range.max) {
      err << "dozscan: note: " << what << " " << value << unit << " is outside the range the driver starts from ("
          << range.min << ".." << range.max << unit << "); a scan narrows it to the range the scanner reports\n";
    }
  }
  return 0;
}

int RunEmulator(const scanner::EmulatorCliSettings& settings, std::ostream& out, std::ostream& err) {
  return scanner::ServeEmulatorOnPty(settings, "dozscan emulator", out, err, scanner::ServeAnnouncement::kSentence);
}

}  // namespace app
