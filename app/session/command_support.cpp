/*
 * Prepares the host's side of a driver call and reads what the driver's dialogs show. OpenStore
 * and Warner print on the caller's stream, SetUpSession puts the store into a new session, and
 * ReadScannerIdentity plays a script into the hardware information dialog.
 */
#include "app/session/command_support.h"

#include <utility>
#include <vector>

#include "app/devices/driver_host.h"
#include "app/session/dialog_script.h"
#include "driver/abi.h"
#include "host/session/host_session.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace app {

using driver::kClearErrorButton;
using driver::kCurrentErrorText;
using driver::kDateCodeText;
using driver::kModelText;

std::shared_ptr<host::SettingsStore> OpenStore(std::ostream& err) {
  auto store = std::make_shared<host::SettingsStore>(host::SettingsStore::DefaultPath());
  // The stream is captured by reference, so it must outlive the store's use of this sink.
  store->SetWarningSink([&err](const std::string& text) { err << "dozscan: " << text << "\n"; });
  return store;
}

std::function<void(const std::string&)> Warner(std::ostream& err) {
  return [&err](const std::string& text) { err << "dozscan: warning: " << text << "\n"; };
}

void SetUpSession(const std::shared_ptr<host::SettingsStore>& store, std::function<bool()> stopRequested) {
  host::ResetSession();
  // Set after the reset, which starts the session afresh.
  host::Session().store = store;
  if (stopRequested) host::Session().stopRequested = std::move(stopRequested);
}

std::string ControlText(HWND dialog, INT16 id) {
  char buffer[128] = {};
  // Longer text is cut to 127 characters and a NUL.
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

ScannerIdentity ReadScannerIdentity(const DriverHost& driver, bool clearError) {
  FarBlock<driver::SetupRequest> request;
  request.value.showDialog = 1;  // with no model name the dialog shows in any case
  ScannerIdentity identity;
  auto read = [&identity](HWND dialog) {
    identity.model = ControlText(dialog, kModelText);
    identity.dateCode = ControlText(dialog, kDateCodeText);
    identity.error = ControlText(dialog, kCurrentErrorText);
  };
  std::vector<DialogScript::Step> steps{read};
  if (clearError) {
    // Kept before the click, because the second read overwrites identity.error.
    steps.emplace_back([&identity](HWND dialog) { identity.errorBefore = ControlText(dialog, kCurrentErrorText); });
    steps.emplace_back(win16::Click(kClearErrorButton));
    steps.emplace_back(read);
  }
  steps.emplace_back(win16::Click(IDOK));
  DialogScript script(driver::kHardwareInfoDialogId, std::move(steps));
  // The script and the request block must live until DialogBoxParam returns, since the dialog
  // works with both while it runs.
  win16::ScopedInputSource input(&script);
  const INT16 result =
      DialogBoxParam(driver.Instance(), driver::kHardwareInfoDialogId, 0,
                     driver.Get<driver::entry::SCANNERSETUPDLGPROC>(), static_cast<LPARAM>(request.Address()));
  // A dialog that ended with 1 but showed an empty model row still counts as no answer.
  identity.answered = result == 1 && !identity.model.empty();
  return identity;
}

}  // namespace app
