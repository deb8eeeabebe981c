#include "app/commands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/current_error.h"
#include "app/dialog_script.h"
#include "app/far_block.h"
#include "app/message_policy.h"
#include "app/scan_limits.h"
#include "app/scanner_device.h"
#include "app/stop_signals.h"
#include "host/atomic_file.h"
#include "host/host_records.h"
#include "host/host_session.h"
#include "host/image_writer.h"
#include "host/settings_store.h"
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

constexpr WORD kSettingsDialog = 1000;
constexpr WORD kSetupDialog = 1001;
constexpr INT16 kPrescanButton = 1021;
constexpr INT16 kClearErrorButton = 986;
constexpr INT16 kModelText = 981;
constexpr INT16 kDateCodeText = 983;
constexpr INT16 kErrorText = 985;
constexpr INT16 kResolutionLabel = 801;
constexpr INT16 kResolutionEdit = 802;
constexpr INT16 kScaleLabel = 811;
constexpr INT16 kScaleEdit = 812;
constexpr int kUsageStatus = 2;

std::shared_ptr<host::SettingsStore> OpenStore(std::ostream& err) {
  auto store = std::make_shared<host::SettingsStore>(host::SettingsStore::DefaultPath());
  store->SetWarningSink([&err](const std::string& text) { err << "dozscan: " << text << "\n"; });
  return store;
}

std::string ControlText(HWND dialog, INT16 id) {
  char buffer[128] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

void SetUpSession(const std::shared_ptr<host::SettingsStore>& store) {
  host::ResetSession();
  host::Session().store = store;
  host::Session().stopRequested = [] { return StopOnSignals::Requested(); };
}

void InstallPolicy(int retries, std::ostream& err) {
  InstallMessageBoxPolicy(retries, err, [] { return StopOnSignals::Requested(); });
}

// After the driver's own message about a device it could not open: which path, and why. Returns
// whether there was one.
bool ReportDeviceProblem(std::ostream& err) {
  const std::string problem = win16::DeviceOpenProblem("_DIRUV");
  if (problem.empty()) return false;
  err << "dozscan: " << problem << "\n";
  return true;
}

// A stopped scan says so and no more: the scanner is not asked anything after a stop.
void ReportPageCut(const host::ScanOutcome& outcome, HINSTANCE driver, std::ostream& err) {
  const std::string text = StopOnSignals::Requested() ? outcome.reason : PageCutReport(outcome, driver);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    err << "dozscan: " << text.substr(start, end - start) << "\n";
    start = end + 1;
  }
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
  const int resolution = ParseInt(ControlText(dialog, kResolutionEdit), record.resolution);
  const int scale = ParseInt(ControlText(dialog, kScaleEdit), record.scale);
  const std::optional<ValueRange> resolutions = RangeInLabel(ControlText(dialog, kResolutionLabel));
  const std::optional<ValueRange> scales = RangeInLabel(ControlText(dialog, kScaleLabel));
  if (auto note = RangeNote("resolution", " dpi", record.resolution, resolution, resolutions)) {
    err << "dozscan: " << *note << "\n";
  }
  if (auto note = RangeNote("scale", " %", record.scale, scale, scales)) err << "dozscan: " << *note << "\n";
  const host::PageRect selection{record.left, record.top, record.right, record.bottom};
  return CheckImageSize(selection, resolution, scale, resolutions.value_or(ValueRange{resolution, resolution}),
                        scales.value_or(ValueRange{scale, scale}));
}

}  // namespace

int RunScan(const ScanCommand& command, std::ostream&, std::ostream& err) {
  DeviceChoice device = command.device;
  ResolveDeviceChoice(device);
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  const SettingsRecord record = BuildSettingsRecord(command.settings, store.get());
  const std::optional<host::ImageFormat> format =
      command.format.empty() ? host::ImageFormatFromPath(command.output) : host::ImageFormatFromName(command.format);
  if (!format)
    throw UsageError("cannot tell the image format of " + command.output + "; give --format png, tiff or pnm");
  if (auto problem = CheckSelectionOnPlaten({record.left, record.top, record.right, record.bottom})) {
    throw UsageError(*problem);
  }
  if (const std::string problem = host::CheckWritableDestination(command.output); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }

  SetUpSession(store);
  host::Session().scanTarget = host::ScanTarget{command.output, *format};
  if (command.progress) {
    host::Session().progress = [&err](double fraction) {
      char line[32];
      std::snprintf(line, sizeof line, "Progress: %.1f%%\n", fraction * 100.0);
      err << line << std::flush;
    };
  }
  InstallPolicy(command.retries, err);
  try {
    StopOnSignals stop;
    DriverHost driver(device, err);
    driver.RestoreConfiguration(EncodeConfiguration(record));
    if (ReportDeviceProblem(err)) return 1;
    FarBlock<INT16> resultWord;
    std::optional<std::string> refusal;
    DialogScript script(kSettingsDialog, {Decision{[&](HWND dialog) {
                          // After a stop the scan is still asked for: the host reports it stopped.
                          if (!StopOnSignals::Requested()) refusal = ReviewScan(dialog, record, err);
                          return win16::Click(refusal ? IDCANCEL : IDOK);
                        }}});
    win16::ScopedInputSource input(&script);
    DialogBoxParam(driver.Instance(), kSettingsDialog, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                   static_cast<LPARAM>(resultWord.Address()));
    if (refusal) {
      err << "dozscan: " << *refusal << "\n";
      return kUsageStatus;
    }
    const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
    if (scan && scan->result == host::kScanWritten && resultWord.value == 1) {
      // The host keeps the settings of the last scan, as the driver hands them out.
      store->WriteConfiguration(driver.CurrentConfiguration());
      return 0;
    }
    if (!scan) {
      if (!ReportDeviceProblem(err)) err << "dozscan: no image was made: the settings dialog closed without scanning\n";
      return 1;
    }
    if (scan->pageCut) {
      ReportPageCut(*scan, driver.Instance(), err);
      return 1;
    }
    err << "dozscan: no image was made: " << scan->reason << "\n";
    return 1;
  } catch (const std::exception& error) {
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

int RunPrescan(const PrescanCommand& command, std::ostream&, std::ostream& err) {
  DeviceChoice device = command.device;
  ResolveDeviceChoice(device);
  const std::optional<host::ImageFormat> format = host::ImageFormatFromPath(command.output);
  if (!format) throw UsageError("cannot tell the image format of " + command.output + " from its extension");
  if (const std::string problem = host::CheckWritableDestination(command.output); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
  InstallPolicy(command.retries, err);
  try {
    StopOnSignals stop;
    DriverHost driver(device, err);
    FarBlock<INT16> resultWord;
    DialogScript script(kSettingsDialog, {win16::Click(kPrescanButton), win16::Click(IDCANCEL)});
    win16::ScopedInputSource input(&script);
    DialogBoxParam(driver.Instance(), kSettingsDialog, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                   static_cast<LPARAM>(resultWord.Address()));
    const std::optional<host::ScanOutcome>& prescan = host::Session().lastPrescan;
    const host::PreviewImage& preview = *host::Session().preview;
    if (!prescan && ReportDeviceProblem(err)) return 1;
    if (prescan && prescan->pageCut) {
      ReportPageCut(*prescan, driver.Instance(), err);
      return 1;
    }
    if (!prescan || prescan->result != host::kScanWritten || preview.Empty()) {
      err << "dozscan: no preview was made: "
          << (prescan ? prescan->reason : "the settings dialog closed without a prescan") << "\n";
      return 1;
    }
    auto writer = host::OpenImageWriter(command.output, *format,
                                        host::ImageLayout{preview.width, preview.height, 8, preview.dpi});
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
  DeviceChoice device = command.device;
  ResolveDeviceChoice(device);
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
  InstallPolicy(0, err);
  try {
    StopOnSignals stop;
    DriverHost driver(device, err);
    FarBlock<host::SetupRequest> request;
    request.value.showDialog = 1;  // with no model name the dialog shows in any case
    std::string model, dateCode, error;
    auto read = [&](HWND dialog) {
      model = ControlText(dialog, kModelText);
      dateCode = ControlText(dialog, kDateCodeText);
      error = ControlText(dialog, kErrorText);
    };
    std::vector<DialogScript::Step> steps{read};
    if (command.clearError) {
      steps.emplace_back(win16::Click(kClearErrorButton));
      steps.emplace_back(read);
    }
    steps.emplace_back(win16::Click(IDOK));
    DialogScript script(kSetupDialog, std::move(steps));
    win16::ScopedInputSource input(&script);
    const INT16 result =
        DialogBoxParam(driver.Instance(), kSetupDialog, 0, driver.EntryAs<DLGPROC>("SCANNERSETUPDLGPROC"),
                       static_cast<LPARAM>(request.Address()));
    out << "Scanner Model : " << model << "\n";
    out << "Firmware Date Code : " << dateCode << "\n";
    out << "Current Error : " << error << "\n";
    if (result != 1 || model.empty()) {
      if (!ReportDeviceProblem(err)) err << "dozscan: the scanner did not answer\n";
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
    const std::optional<SettingsRecord> record = DecodeConfiguration(command.show);
    if (!record) throw UsageError("--show needs exactly 64 hexadecimal digits");
    out << DescribeRecord(*record);
    return 0;
  }
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  out << EncodeConfiguration(BuildSettingsRecord(command.settings, store.get())) << "\n";
  return 0;
}

int RunEmulator(const scanner::EmulatorCliSettings& settings, std::ostream& out, std::ostream& err) {
  return scanner::ServeEmulatorOnPty(settings, "dozscan emulator", out, err);
}

}  // namespace app
