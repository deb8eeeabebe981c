// What the subcommands share around the driver: the settings store with its warnings, a fresh host
// session, far blocks the host hands to the dialogs, and reading the driver's dialogs.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "host/files/settings_store.h"
#include "win16/kernel/selector.h"
#include "win16/types.h"

namespace app {

class DriverHost;

// The user's store; its problems are printed on `err`.
std::shared_ptr<host::SettingsStore> OpenStore(std::ostream& err);
// Prints "dozscan: warning: TEXT".
std::function<void(const std::string&)> Warner(std::ostream& err);
// A fresh host session on `store`; `stopRequested` is asked between bands of a scan.
void SetUpSession(const std::shared_ptr<host::SettingsStore>& store, std::function<bool()> stopRequested = {});

// A block whose far address the host hands to a dialog; registered for as long as it lives.
template <class T>
class FarBlock {
 public:
  FarBlock() : selector_(win16::RegisterSegment(&value, sizeof(T))) {}
  ~FarBlock() { win16::UnregisterSegment(selector_); }
  FarBlock(const FarBlock&) = delete;
  FarBlock& operator=(const FarBlock&) = delete;
  FARADDR Address() const { return win16::FarAddressOf(selector_, &value); }
  T value{};

 private:
  WORD selector_;
};

std::string ControlText(HWND dialog, INT16 id);

// The three rows of the hardware information dialog, as the driver fills them.
struct ScannerIdentity {
  std::string model;
  std::string dateCode;
  std::string error;
  std::string errorBefore;  // with clearError: the error the scanner had before it was cleared
  bool answered = false;    // the dialog ran to its OK and the scanner gave its model
};
// Runs the hardware information dialog: reads its rows, and with `clearError` presses "Clear
// Error" and reads them again. The driver keeps its setup record in the session's store.
ScannerIdentity ReadScannerIdentity(const DriverHost& driver, bool clearError);

}  // namespace app
