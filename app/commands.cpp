/*
 * Carries out the scan, prescan, information, configuration and emulator commands and turns their
 * outcomes into exit statuses. Those that talk to a scanner prepare the host session and the
 * message box policy first, then create a DriverHost and work through the driver's own dialogs.
 * Scan and prescan answer the settings dialog with scripted clicks and afterwards read from the
 * host session how it went. During both, Ctrl-C only sets a flag, which the session and the page
 * loop poll.
 */
#include "app/commands.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "app/command_support.h"
#include "app/dialog_script.h"
#include "app/message_policy.h"
#include "app/option_listing.h"
#include "app/output_format.h"
#include "app/page_loop.h"
#include "app/progress_printer.h"
#include "driver/abi.h"
#include "host/atomic_file.h"
#include "host/host_records.h"
#include "host/host_session.h"
#include "host/image_writer.h"
#include "host/settings_store.h"
#include "scanner/emulator.h"
#include "scanner/pty_server.h"
#include "scanner/transcript.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace app {
namespace {

using driver::kPrescanButton;
using driver::kSettingsDialogId;

constexpr INT16 kGrayMode = 5;
constexpr const char* kNoError = "None";  // the hardware information dialog's text for no error

// Atomic because the signal handler writes it while ordinary code reads it.
std::atomic<bool> gStopRequested{false};

// Sets the flag and nothing more: printing, allocating or closing a device is not allowed inside a
// signal handler.
extern "C" void OnInterrupt(int) { gStopRequested = true; }

// A first Ctrl-C asks the scan loop to stop between bands, so the scanner is reset and no
// partial file is left; the previous handler comes back afterwards.
class StopOnInterrupt {
 public:
  // The flag is cleared before the handler goes in, so a stop left from an earlier run does not
  // end this one. The other way round, a Ctrl-C arriving between the two steps would be lost.
  StopOnInterrupt() {
    gStopRequested = false;
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~StopOnInterrupt() { std::signal(SIGINT, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

// Gives the session a way to poll the stop flag; RunInfo calls SetUpSession without one, since it
// installs no handler.
void SetUpScanSession(const std::shared_ptr<host::SettingsStore>& store) {
  SetUpSession(store, [] { return gStopRequested.load(); });
}

}  // namespace

// Settles everything that can fail without a scanner first: the settings record, the document
// plan, the destination and the format. Exceptions from that part go to the caller; once the
// driver is being used they are caught here and become status 1.
int RunScan(const ScanCommand& command, std::ostream& out, std::ostream& err) {
  if (command.listOptions) return RunListOptions(command, out, err);
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  const SettingsRecord record = BuildSettingsRecord(command.settings, store.get(), Warner(err));
  PlanInput planInput;
  planInput.output = command.output;
  planInput.outputGiven = command.outputGiven;
  planInput.format = command.format;
  planInput.bitsPerPixel = record.mode == kGrayMode ? 8 : 1;
  // Pictures count only when no device path is given. With a path the plan gets 0, even if
  // pictures were named as well.
  planInput.pictures = command.device.path.empty() ? static_cast<int>(command.device.image.size()) : 0;
  planInput.writer = command.writer;
  const DocumentPlan plan = PlanDocument(command.document, planInput);
  // Page 1 stands for the whole document here, so an unwritable folder is reported before the
  // scanner moves any paper.
  if (const std::string problem = host::CheckWritableDestination(plan.PathOfPage(1)); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }
  if (const std::string problem = host::CheckFormatAvailable(plan.format); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }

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
    // Declared before the driver and so destroyed after it: a Ctrl-C while the driver is being
    // shut down still only sets the flag.
    StopOnInterrupt interrupt;
    DriverHost driver(command.device, err);
    // The driver takes its settings as text, in the same encoding that RunConfig prints.
    driver.RestoreConfiguration(EncodeConfiguration(record));
    PageLoopHooks hooks;
    hooks.placePage = [&driver](int page) { driver.PlacePage(page); };
    hooks.stopRequested = [] { return gStopRequested.load(); };
    hooks.progress = command.progress;
    hooks.endProgressLine = endProgressLine;
    // Scans one page by opening the settings dialog afresh and pressing OK in it. Returning
    // nullopt means the page is done; otherwise the failure carries its reason and whether writing
    // the file was the cause.
    hooks.scanPage = [&driver, &endProgressLine]() -> std::optional<PageFailure> {
      FarBlock<INT16> resultWord;
      DialogScript script(kSettingsDialogId, {win16::Click(IDOK)});
      win16::ScopedInputSource input(&script);
      DialogBoxParam(driver.Instance(), kSettingsDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                     static_cast<LPARAM>(resultWord.Address()));
      endProgressLine();
      const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
      // Both sides must agree: the host recorded a written scan, and the dialog left 1 in the
      // result word whose address it was given.
      if (scan && scan->result == host::kScanWritten && resultWord.value == 1) return std::nullopt;
      if (!scan) return PageFailure{"the settings dialog closed without scanning", false};
      return PageFailure{scan->reason, scan->writeFailed};
    };
    const int status = ScanPages(plan, hooks, err);
    // The host keeps the settings of the last scan, as the driver hands them out.
    if (status == 0) store->WriteConfiguration(driver.CurrentConfiguration());
    return status;
  } catch (const std::exception& error) {
    endProgressLine();
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

// Makes the preview by pressing the prescan button and then Cancel, so no full scan follows. The
// image stays in the host session, from where it is written to the output file.
int RunPrescan(const PrescanCommand& command, std::ostream&, std::ostream& err) {
  // The preview is gray.
  const host::ImageFormat format = ChooseImageFormat(command.format, command.output, 8);
  if (const std::string problem = host::CheckWritableDestination(command.output); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }
  if (const std::string problem = host::CheckFormatAvailable(format); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpScanSession(store);
  InstallMessageBoxPolicy(command.retries, err);
  try {
    StopOnInterrupt interrupt;
    DriverHost driver(command.device, err);
    FarBlock<INT16> resultWord;
    DialogScript script(kSettingsDialogId, {win16::Click(kPrescanButton), win16::Click(IDCANCEL)});
    win16::ScopedInputSource input(&script);
    DialogBoxParam(driver.Instance(), kSettingsDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                   static_cast<LPARAM>(resultWord.Address()));
    const std::optional<host::ScanOutcome>& prescan = host::Session().lastPrescan;
    const host::PreviewImage& preview = *host::Session().preview;
    // The outcome is tested before it is read, as it is absent when the dialog closed without a
    // prescan. A prescan that reports success but left no pixels also counts as a failure.
    if (!prescan || prescan->result != host::kScanWritten || preview.Empty()) {
      err << "dozscan: no preview was made: "
          << (prescan ? prescan->reason : "the settings dialog closed without a prescan") << "\n";
      return 1;
    }
    auto writer = host::OpenImageWriter(
        command.output, format, host::ImageLayout{preview.width, preview.height, 8, preview.dpi}, command.writer);
    for (std::int32_t y = 0; y < preview.height; ++y) {
      // Pixels lie row after row, one byte each: with a width of 400, row 3 starts at byte 1200.
      // The factors are widened before multiplying, so a large preview does not overflow 32 bits.
      writer->WriteRow(preview.pixels.data() + std::size_t(y) * std::size_t(preview.width));
    }
    // Comes after the last row; an exception while writing skips it and ends in the handler below.
    writer->Commit();
    return 0;
  } catch (const std::exception& error) {
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

int RunInfo(const InfoCommand& command, std::ostream& out, std::ostream& err) {
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
  InstallMessageBoxPolicy(0, err);
  try {
    DriverHost driver(command.device, err);
    // One call both clears and reads: `errorBefore` is what stood before the clear, `error` what
    // the scanner reports now.
    const ScannerIdentity identity = ReadScannerIdentity(driver, command.clearError);
    if (command.clearError && identity.answered) {
      out << "Cleared Error : "
          << (identity.errorBefore == kNoError ? "none (the scanner reported no error)" : identity.errorBefore) << "\n";
    }
    out << "Scanner Model : " << identity.model << "\n";
    out << "Firmware Date Code : " << identity.dateCode << "\n";
    out << "Current Error : " << identity.error << "\n";
    // The fields above are printed even without an answer, so the status and this message tell a
    // silent scanner from one with blank texts.
    if (!identity.answered) {
      err << "dozscan: the scanner did not answer\n";
      return 1;
    }
    // An error still present makes the command fail only when a clear was asked for; a plain query
    // prints it and returns 0.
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

// Either explains a given configuration text, which needs no store, or builds one from the options
// and prints it. Neither way loads the driver.
int RunConfig(const ConfigCommand& command, std::ostream& out, std::ostream& err) {
  if (command.showGiven) {
    // What the driver makes of the text, character by character, whatever the text is.
    out << DescribeRecord(DecodeConfiguration(command.show));
    const std::size_t length = command.show.size();
    // A text of the wrong length is still decoded and returns 0, with a note. A text three
    // characters short is noted as missing 3; the subtraction stays inside this branch because the
    // length is unsigned and would wrap for a longer text.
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
  out << EncodeConfiguration(BuildSettingsRecord(command.settings, store.get(), Warner(err))) << "\n";
  return 0;
}

int RunEmulator(const scanner::EmulatorCliSettings& settings, std::ostream& out, std::ostream& err) {
  return scanner::ServeEmulatorOnPty(settings, "dozscan emulator", out, err, scanner::ServeAnnouncement::kSentence);
}

}  // namespace app
