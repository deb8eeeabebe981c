/*
 * Loads one driver for the object's lifetime and runs its settings and hardware dialogs on demand.
 * The constructor resets the host session before it installs the store, and restores the stored
 * configuration into the driver before a dialog can open. Each run finds the dialog procedure by
 * name, passes the far address of a member block and returns an error text, or nothing once the
 * dialog has run. The destructor takes back the session hook and the two segments.
 */
#include "app/ui/session/driver_dialogs.h"

#include "app/session/command_support.h"
#include "app/session/current_error.h"
#include "driver/abi.h"
#include "host/session/host_session.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace app::ui {
DriverDialogs::DriverDialogs(const app::DeviceChoice& device, std::ostream& err) {
  host::ResetSession();
  store_ = std::make_shared<host::SettingsStore>(host::SettingsStore::DefaultPath());
  // The sink holds err by reference and the host session shares the store, so the stream must
  // outlive the store.
  store_->SetWarningSink([&err](const std::string& text) { err << "dozscan ui: " << text << "\n"; });
  host::Session().store = store_;
  driver_ = std::make_unique<app::DriverHost>(device, err);
  // The dialogs open with the settings of the last scan, as the host keeps them.
  if (const auto configuration = store_->Load().configuration) driver_->RestoreConfiguration(*configuration);
  resultSelector_ = win16::RegisterSegment(&resultWord_, sizeof resultWord_);
  setupSelector_ = win16::RegisterSegment(&setupRequest_, sizeof setupRequest_);
  // A page the scanner cut short is told in a message box, in the words the command line prints.
  host::Session().scanFailed = [this](HWND dialog, const host::ScanOutcome& outcome) {
    // A stop the user asked for also cuts the page short, so it brings up no message box; an empty
    // stopRequested counts as no stop.
    const auto& stopped = host::Session().stopRequested;
    if (!outcome.pageCut || (stopped && stopped())) return;
    const std::string text = app::PageCutReport(outcome, *driver_);
    MessageBox(dialog, text.c_str(), "dozscan", MB_OK | MB_ICONHAND);
  };
}

DriverDialogs::~DriverDialogs() {
  // The hook captures this and reads driver_, so it must be gone before the members are destroyed.
  host::Session().scanFailed = nullptr;
  win16::UnregisterSegment(resultSelector_);
  win16::UnregisterSegment(setupSelector_);
}

std::optional<std::string> DriverDialogs::RunSettingsDialog() {
  FARPROC procedure = GetProcAddress(driver_->Instance(), "SCANNERSETTINGDLGPROC");
  if (procedure == nullptr) return "this driver has no scan settings dialog";
  // Cleared so that a 1 left by an earlier dialog cannot pass for this one's result.
  resultWord_ = 0;
  const std::size_t opened = win16::DialogLog().size();
  DialogBoxParam(driver_->Instance(), driver::kSettingsDialogId, 0, win16::ProcAs<DLGPROC>(procedure),
                 static_cast<LPARAM>(win16::FarAddressOf(resultSelector_, &resultWord_)));
  // Success is judged by the dialog log: if it held 3 entries before the call and still holds 3,
  // no dialog was built.
  if (win16::DialogLog().size() == opened) return "the scan settings dialog could not be built";
  const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
  // The settings are stored only after a written scan and a result word of 1; otherwise the stored
  // configuration stays as it was.
  if (scan && scan->result == host::kScanWritten && resultWord_ == 1) {
    store_->WriteConfiguration(driver_->CurrentConfiguration());
  }
  return std::nullopt;
}

std::optional<std::string> DriverDialogs::RunHardwareDialog() {
  FARPROC procedure = GetProcAddress(driver_->Instance(), "SCANNERSETUPDLGPROC");
  if (procedure == nullptr) return "this driver has no hardware information dialog";
  // No model name: the dialog shows itself rather than only loading and saving the setup record.
  setupRequest_ = host::SetupRequest{};
  setupRequest_.showDialog = 1;
  const std::size_t opened = win16::DialogLog().size();
  DialogBoxParam(driver_->Instance(), driver::kHardwareInfoDialogId, 0, win16::ProcAs<DLGPROC>(procedure),
                 static_cast<LPARAM>(win16::FarAddressOf(setupSelector_, &setupRequest_)));
  if (win16::DialogLog().size() == opened) return "the hardware information dialog could not be built";
  return std::nullopt;
}

bool DriverDialogs::ProbeDevice() { return app::ReadScannerIdentity(*driver_, false).answered; }

}  // namespace app::ui
