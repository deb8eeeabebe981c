// The scan settings dialog. It shares every message with the host: after its own handling each one
// goes on to the host's default processing, which also ends the dialog after Scan and Cancel.
#include "driver/ui/settings_dialog.h"

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/identity.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "driver/ui/settings_dialog_parts.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace driver {
namespace {

// Escape also arrives as IDCANCEL, so it takes the same path as the Cancel button.
enum SettingsDialogCommand : WORD {
  kScanButton = IDOK,
  kCancelButton = IDCANCEL,
};

LRESULT PassOn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return HOSTDEFDLGPROC(dialog, message, wParam, lParam);
}

LRESULT InitSettingsDialog(HWND dialog, WPARAM wParam, LPARAM lParam) {
  FitDialogToScreen(dialog);
  if (LoadDriverIdentity(State().identity) == 0) {
    // The host has not been involved yet, so it does not see this message either.
    EndDialog(dialog, 0);
    return TRUE;
  }
  SettingsDialogState& state = State().settingsDialog;
  // Kept for the dialog's lifetime: RunScan passes this address to HOSTSCAN, and Cancel or an
  // aborted scan writes 0 through it.
  state.hostResultWord = static_cast<FARADDR>(lParam);
  state.settingsDialogHandle = dialog;
  // The page window gets the addresses of settings fields, not copies, so later changes to the
  // settings need only HOSTUPDATEPAGE to show.
  state.pageWindow = HOSTCREATEPAGE(dialog, FillPageWindowParams());
  if (RefreshSettingsDialog(dialog, 1) == 0) {
    // Without the scanner the dialog still finishes its start, then closes.
    EndDialog(dialog, 0);
    // EndDialog only marks the dialog for closing, so the code below still runs with a valid
    // window.
    state.settingsDialogHandle = 0;
  }
  HOSTSETRECT(SettingsRectangleAddress());
  SetDriverCaption(dialog);
  HOSTUPDATEPAGE(dialog);
  return PassOn(dialog, WM_INITDIALOG, wParam, lParam);
}

// The settings that follow from the described controls once one of them has changed.
void ApplyControlValues(HWND dialog) {
  ScanSettings& settings = CurrentSettings();
  const INT16 modeValue = Control(kModeControl).value;
  for (const ScanModeEntry& entry : kScanModes) {
    // The combo box value is matched as a string id. When no entry matches, mode and bits per
    // pixel both keep their old values, so they stay a pair.
    if (entry.nameStringId != modeValue) continue;
    settings.mode = entry.mode;
    settings.bitsPerPixel = entry.bitsPerPixel;
    EnableControlGroup(dialog, Control(kAutoBackgroundControl), entry.mode == kModeLineArt);
  }
  // Scale and resolution are left out here: ApplyScrolledValues compares them with the settings to
  // decide whether the scanner must be told.
  settings.inverse = Control(kInverseControl).value;
  settings.mirror = Control(kMirrorControl).value;
  settings.autoBackground = Control(kAutoBackgroundControl).value;
}

LRESULT SettingsDialogCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
  // Described controls get the first look; a command they take never reaches the button switch
  // below. In Win16 the low word of lParam is the control's window and the high word its
  // notification code.
  if (HandleControlCommand(dialog, wParam, LOWORD(lParam), HIWORD(lParam)) != 0) {
    ApplyControlValues(dialog);
    HOSTUPDATEPAGE(dialog);
    return PassOn(dialog, WM_COMMAND, wParam, lParam);
  }
  switch (wParam) {
    case kScanButton:
      RunScan(dialog);
      break;
    case kCancelButton:
      // A result word of 0 must be in place before PassOn, since the host's processing ends the
      // dialog.
      ClearHostResultWord();
      State().settingsDialog.settingsDialogHandle = 0;
      break;
    case kAboutButton:
      DialogBox(State().instance, kAboutDialogId, dialog, &ABOUTDLGPROC);
      HOSTUPDATEPAGE(dialog);
      break;
    case kMoreButton:
      // DialogBox returns only once the dialog has closed, so on OK the new brightness and
      // contrast are already in the current settings when the page is updated.
      DialogBox(State().instance, kMoreDialogId, dialog, &MOREDLGPROC);
      HOSTUPDATEPAGE(dialog);
      break;
    case kPrescanButton:
      RunPrescan(dialog);
      break;
    default:
      break;
  }
  return PassOn(dialog, WM_COMMAND, wParam, lParam);
}

LRESULT SettingsDialogScroll(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleScroll(dialog, wParam, static_cast<INT16>(LOWORD(lParam)), HIWORD(lParam)) != 0) {
    // Runs before the page update, because the page window reads resolution and scale straight
    // from the settings written here.
    ApplyScrolledValues(dialog);
    HOSTUPDATEPAGE(dialog);
  }
  return PassOn(dialog, message, wParam, lParam);
}

LRESULT SettingsDialogDestroyed(HWND dialog, WPARAM wParam, LPARAM lParam) {
  HOSTRELEASEDLG(dialog);
  SettingsDialogState& state = State().settingsDialog;
  // Scan and Cancel may have zeroed the handle already; the comparison keeps this from clearing a
  // handle that belongs to another dialog.
  if (state.settingsDialogHandle == dialog) state.settingsDialogHandle = 0;
  return PassOn(dialog, WM_DESTROY, wParam, lParam);
}

}  // namespace

void FitDialogToScreen(HWND dialog) {
  RECT rect{};
  GetWindowRect(dialog, &rect);
  const INT16 width = static_cast<INT16>(rect.right - rect.left);
  const INT16 screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  // A 700 pixel wide dialog on a 640 pixel screen goes on to be moved to x = 0 and cut to 640,
  // with top and height unchanged; one of exactly 640 is left alone.
  if (screenWidth >= width) return;
  MoveWindow(dialog, 0, rect.top, screenWidth, static_cast<INT16>(rect.bottom - rect.top), FALSE);
  HOSTFITWINDOW(dialog);
}

}  // namespace driver

extern "C" BOOL SCANNERSETTINGDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return driver::InitSettingsDialog(dialog, wParam, lParam);
    case WM_COMMAND:
      return driver::SettingsDialogCommand(dialog, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return driver::SettingsDialogScroll(dialog, message, wParam, lParam);
    case WM_DESTROY:
      return driver::SettingsDialogDestroyed(dialog, wParam, lParam);
    default:
      return driver::PassOn(dialog, message, wParam, lParam);
  }
}
