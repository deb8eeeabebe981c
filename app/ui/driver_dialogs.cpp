/*
 * Loads the DRIVER module and runs its two dialogs through procedures looked up by export name.
 * The constructor registers the modules before loading, hands the handle to the host session and
 * gives two member blocks far addresses, which the dialogs later receive as their parameter. Each
 * run resets its block, opens the dialog and returns nothing on success or a reason as text.
 */
#include "app/ui/driver_dialogs.h"

#include <stdexcept>

#include "driver/library.h"
#include "host/host_library.h"
#include "host/host_session.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace dozscan::ui {
namespace {

constexpr WORD kSettingsDialog = 1000;
constexpr WORD kHardwareDialog = 1001;

using ScannerInitProc = INT16 (*)(INT16 hostValueA, INT16 hostValueB, char* nameBuffer, INT16 nameBufferSize);

}  // namespace

DriverDialogs::DriverDialogs() {
  driver::RegisterDriverModule();
  host::RegisterHostModules();
  driver_ = LoadLibrary(driver::kModuleName);
  // LoadLibrary reports failure as a value below HINSTANCE_ERROR, not only as zero. Throwing here
  // skips the destructor, and there is no module to free yet.
  if (driver_ < HINSTANCE_ERROR) throw std::runtime_error("the driver module DRIVER could not be loaded");
  host::Session().driver = driver_;
  // The export is optional: a driver without it is used as it is. The name buffer lives only for
  // this call.
  if (auto init = win16::ProcAs<ScannerInitProc>(GetProcAddress(driver_, "SCANNERINIT"))) {
    char name[80] = {};
    init(0, 0, name, sizeof name);
  }
  // Both far addresses point into this object, so it must stay where it was built.
  resultAddress_ = win16::FarAddressOf(win16::RegisterSegment(&resultWord_, sizeof resultWord_), &resultWord_);
  setupAddress_ = win16::FarAddressOf(win16::RegisterSegment(&setupRequest_, sizeof setupRequest_), &setupRequest_);
}

DriverDialogs::~DriverDialogs() {
  if (driver_ >= HINSTANCE_ERROR) FreeLibrary(driver_);
}

std::optional<std::string> DriverDialogs::RunSettingsDialog() {
  auto procedure = win16::ProcAs<DLGPROC>(GetProcAddress(driver_, "SCANNERSETTINGDLGPROC"));
  if (procedure == nullptr) return "this driver has no scan settings dialog";
  // Clears what an earlier run may have left in the word.
  resultWord_ = 0;
  const std::size_t opened = win16::DialogLog().size();
  DialogBoxParam(driver_, kSettingsDialog, 0, procedure, static_cast<LPARAM>(resultAddress_));
  // The dialog's own result is not used; a longer log is the sign that it was built. With 3
  // entries before, 4 after means it opened and 3 means it did not.
  if (win16::DialogLog().size() == opened) return "the scan settings dialog could not be built";
  return std::nullopt;
}

std::optional<std::string> DriverDialogs::RunHardwareDialog() {
  auto procedure = win16::ProcAs<DLGPROC>(GetProcAddress(driver_, "SCANNERSETUPDLGPROC"));
  if (procedure == nullptr) return "this driver has no hardware information dialog";
  // No model name: the dialog shows itself rather than only loading and saving the setup record.
  setupRequest_ = host::SetupRequest{};
  setupRequest_.showDialog = 1;
  const std::size_t opened = win16::DialogLog().size();
  DialogBoxParam(driver_, kHardwareDialog, 0, procedure, static_cast<LPARAM>(setupAddress_));
  if (win16::DialogLog().size() == opened) return "the hardware information dialog could not be built";
  return std::nullopt;
}

}  // namespace dozscan::ui
