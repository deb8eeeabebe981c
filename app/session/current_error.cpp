#include "app/session/current_error.h"

#include "app/session/command_support.h"
#include "app/session/message_policy.h"

namespace app {
namespace {

constexpr const char* kNoError = "None";  // the hardware information dialog's text for no error

}  // namespace

std::string QueryCurrentError(const DriverHost& driver) {
  QuietMessageBoxes quiet;
  const ScannerIdentity identity = ReadScannerIdentity(driver, false);
  // Without a model the scanner did not answer, and whatever the field shows is not its word.
  if (!identity.answered || identity.error == kNoError) return {};
  return identity.error;
}

std::string PageCutReport(const host::ScanOutcome& outcome, const DriverHost& driver) {
  std::string text = outcome.reason;
  if (const std::string error = QueryCurrentError(driver); !error.empty()) text += "\nCurrent Error : " + error;
  return text;
}

}  // namespace app
