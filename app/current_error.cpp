/*
 * Learns the scanner's current error by opening the driver's setup dialog under a script that
 * reads two of its texts and presses OK. PageCutReport adds the answer to the reason a scan ended
 * with, and an empty answer adds nothing.
 */
#include "app/current_error.h"

#include "app/dialog_script.h"
#include "app/far_block.h"
#include "app/message_policy.h"
#include "host/host_records.h"
#include "win16/kernel/module.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace app {
namespace {

constexpr WORD kSetupDialog = 1001;
constexpr INT16 kModelText = 981;
constexpr INT16 kErrorText = 985;

std::string ControlText(HWND dialog, INT16 id) {
  // Longer texts are cut to 127 characters, which leaves room for the closing NUL.
  char buffer[128] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

std::string QueryCurrentError(HINSTANCE driver) {
  FARPROC procedure = GetProcAddress(driver, "SCANNERSETUPDLGPROC");
  if (procedure == nullptr) return {};
  QuietMessageBoxes quiet;
  FarBlock<host::SetupRequest> request;
  request.value.showDialog = 1;
  std::string model, error;
  // The texts are read before OK is pressed, because the controls vanish with the dialog.
  DialogScript script(kSetupDialog, {[&](HWND dialog) {
                                       model = ControlText(dialog, kModelText);
                                       error = ControlText(dialog, kErrorText);
                                     },
                                     win16::Click(IDOK)});
  win16::ScopedInputSource input(&script);
  DialogBoxParam(driver, kSetupDialog, 0, win16::ProcAs<DLGPROC>(procedure), static_cast<LPARAM>(request.Address()));
  // Without a model the scanner did not answer, and whatever the field shows is not its word.
  if (model.empty() || error == "None") return {};
  return error;
}

std::string PageCutReport(const host::ScanOutcome& outcome, HINSTANCE driver) {
  std::string text = outcome.reason;
  // The error goes on a second line of its own; without one the reason stands alone, unchanged.
  if (const std::string error = QueryCurrentError(driver); !error.empty()) text += "\nCurrent Error : " + error;
  return text;
}

}  // namespace app
