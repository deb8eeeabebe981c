#include "app/commands.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/dialog_script.h"
#include "app/message_policy.h"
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

using driver::kClearErrorButton;
using driver::kCurrentErrorText;
using driver::kDateCodeText;
using driver::kHardwareInfoDialogId;
using driver::kModelText;
using driver::kPrescanButton;
using driver::kSettingsDialogId;

std::atomic<bool> gStopRequested{false};

extern "C" void OnInterrupt(int) { gStopRequested = true; }

// A first Ctrl-C asks the scan loop to stop between bands, so the scanner is reset and no
// partial file is left; the previous handler comes back afterwards.
class StopOnInterrupt {
 public:
  StopOnInterrupt() {
    gStopRequested = false;
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~StopOnInterrupt() { std::signal(SIGINT, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

std::shared_ptr<host::SettingsStore> OpenStore(std::ostream& err) {
  auto store = std::make_shared<host::SettingsStore>(host::SettingsStore::DefaultPath());
  store->SetWarningSink([&err](const std::string& text) { err << "dozscan: " << text << "\n"; });
  return store;
}

// A block whose far address the host hands to a dialog; registered for as long as it lives.
template <class T>
class FarBlock {
 public:
  FarBlock() : selector_(win16::RegisterSegment(&value, sizeof(T))) {}
  ~FarBlock() { win16::UnregisterSegment(selector_); }
  FARADDR Address() const { return win16::FarAddressOf(selector_, &value); }
  T value{};

 private:
  WORD selector_;
};

std::string ControlText(HWND dialog, INT16 id) {
  char buffer[128] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// Standard output has no extension to tell the format by; PNG is what it gets then.
std::optional<host::ImageFormat> FormatFromPath(const std::string& path) {
  if (path == host::kStandardOutputPath) return host::ImageFormat::kPng;
  return host::ImageFormatFromPath(path);
}

void SetUpSession(const std::shared_ptr<host::SettingsStore>& store) {
  host::ResetSession();
  host::Session().store = store;
  host::Session().stopRequested = [] { return gStopRequested.load(); };
}

}  // namespace

int RunScan(const ScanCommand& command, std::ostream&, std::ostream& err) {
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  const SettingsRecord record = BuildSettingsRecord(command.settings, store.get());
  const std::optional<host::ImageFormat> format =
      !command.format.empty() ? host::ImageFormatFromName(command.format) : FormatFromPath(command.output);
  if (!format)
    throw UsageError("cannot tell the image format of " + command.output + "; give --format png, tiff or pnm");
  if (const std::string problem = host::CheckWritableDestination(command.output); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }

  SetUpSession(store);
  host::Session().scanTarget = host::ScanTarget{command.output, *format};
  host::Session().writerOptions = command.writer;
  if (command.progress) {
    host::Session().progress = [&err](double fraction) {
      char line[32];
      std::snprintf(line, sizeof line, "Progress: %.1f%%\n", fraction * 100.0);
      err << line << std::flush;
    };
  }
  InstallMessageBoxPolicy(command.retries, err);
  try {
    StopOnInterrupt interrupt;
    DriverHost driver(command.device, err);
    driver.RestoreConfiguration(EncodeConfiguration(record));
    FarBlock<INT16> resultWord;
    DialogScript script(kSettingsDialogId, {win16::Click(IDOK)});
    win16::ScopedInputSource input(&script);
    DialogBoxParam(driver.Instance(), kSettingsDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                   static_cast<LPARAM>(resultWord.Address()));
    const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
    if (scan && scan->result == host::kScanWritten && resultWord.value == 1) {
      // The host keeps the settings of the last scan, as the driver hands them out.
      store->WriteConfiguration(driver.CurrentConfiguration());
      return 0;
    }
    if (scan && scan->writeFailed) {
      err << "dozscan: " << scan->reason << "\n";  // it names the file and the reason
    } else {
      err << "dozscan: no image was made: " << (scan ? scan->reason : "the settings dialog closed without scanning")
          << "\n";
    }
    return 1;
  } catch (const std::exception& error) {
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

int RunPrescan(const PrescanCommand& command, std::ostream&, std::ostream& err) {
  const std::optional<host::ImageFormat> format = FormatFromPath(command.output);
  if (!format) throw UsageError("cannot tell the image format of " + command.output + " from its extension");
  if (const std::string problem = host::CheckWritableDestination(command.output); !problem.empty()) {
    err << "dozscan: " << problem << "\n";
    return 1;
  }
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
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
    if (!prescan || prescan->result != host::kScanWritten || preview.Empty()) {
      err << "dozscan: no preview was made: "
          << (prescan ? prescan->reason : "the settings dialog closed without a prescan") << "\n";
      return 1;
    }
    auto writer = host::OpenImageWriter(
        command.output, *format, host::ImageLayout{preview.width, preview.height, 8, preview.dpi}, command.writer);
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
  std::shared_ptr<host::SettingsStore> store = OpenStore(err);
  SetUpSession(store);
  InstallMessageBoxPolicy(0, err);
  try {
    DriverHost driver(command.device, err);
    FarBlock<host::SetupRequest> request;
    request.value.showDialog = 1;  // with no model name the dialog shows in any case
    std::string model, dateCode, error;
    auto read = [&](HWND dialog) {
      model = ControlText(dialog, kModelText);
      dateCode = ControlText(dialog, kDateCodeText);
      error = ControlText(dialog, kCurrentErrorText);
    };
    std::vector<DialogScript::Step> steps{read};
    if (command.clearError) {
      steps.emplace_back(win16::Click(kClearErrorButton));
      steps.emplace_back(read);
    }
    steps.emplace_back(win16::Click(IDOK));
    DialogScript script(kHardwareInfoDialogId, std::move(steps));
    win16::ScopedInputSource input(&script);
    const INT16 result =
        DialogBoxParam(driver.Instance(), kHardwareInfoDialogId, 0, driver.EntryAs<DLGPROC>("SCANNERSETUPDLGPROC"),
                       static_cast<LPARAM>(request.Address()));
    out << "Scanner Model : " << model << "\n";
    out << "Firmware Date Code : " << dateCode << "\n";
    out << "Current Error : " << error << "\n";
    if (result != 1 || model.empty()) {
      err << "dozscan: the scanner did not answer\n";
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
