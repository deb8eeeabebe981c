// Scan and prescan from the settings dialog. Both run the host's scan loop, which calls back into the
// driver's scan entry points; the current settings must therefore be complete before either call.
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/settings_binding.h"
#include "driver/ui/settings_dialog_parts.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"

namespace driver {
namespace {

enum ScanResult : INT16 {
  kStopped = 1,
  kAborted = 2,
  kOutOfMemory = 3,
};

// The messages of one sequence: stopped, aborted, out of memory.
struct ResultMessages {
  UINT stopped;
  UINT aborted;
  UINT outOfMemory;
};
constexpr ResultMessages kScanMessages{kStringScanStopped, kStringScanAborted, kStringScanOutOfMemory};
constexpr ResultMessages kPrescanMessages{kStringPrescanStopped, kStringPrescanAborted, kStringPrescanOutOfMemory};

constexpr INT16 kPrescanResolution = 50;

void ShowResult(HWND dialog, UINT textId) {
  char caption[kMessageTextSize];
  char text[kMessageTextSize];
  LoadString(State().instance, kStringTitle, caption, kMessageTextSize);
  LoadString(State().instance, textId, text, kMessageTextSize);
  MessageBox(dialog, text, caption, MB_OK);
}

void ReportResult(HWND dialog, INT16 result, const ResultMessages& messages) {
  switch (result) {
    case kStopped:
      ShowResult(dialog, messages.stopped);
      break;
    case kAborted:
      ClearHostResultWord();
      ShowResult(dialog, messages.aborted);
      break;
    case kOutOfMemory:
      ShowResult(dialog, messages.outOfMemory);
      break;
    default:
      break;  // finished: the host has its image
  }
}

}  // namespace

void ClearHostResultWord() {
  if (auto* word = win16::ResolveFar<WORD>(State().settingsDialog.hostResultWord)) *word = 0;
}

void RunScan(HWND dialog) {
  HOSTUPDATEPAGE(dialog);
  ControlsToSettings();
  HOSTGETRECT(SettingsRectangleAddress());
  // The host wants the pixel rectangle worked out before its scan; the driver has no use for it.
  INT16 pixels[4] = {};
  HOSTRECTTOPIXELS(pixels, &CurrentSettings().left);
  SavedSettings() = CurrentSettings();
  const INT16 result = HOSTSCAN(dialog, State().settingsDialog.hostResultWord);
  ReportResult(dialog, result, kScanMessages);
  State().settingsDialog.settingsDialogHandle = 0;
}

void RunPrescan(HWND dialog) {
  ControlsToSettings();
  HOSTGETRECT(SettingsRectangleAddress());
  SavedSettings() = CurrentSettings();

  // The prescan shows the whole default page quickly, whatever the user chose.
  ScanSettings& settings = CurrentSettings();
  settings = DefaultSettings;
  settings.bitsPerPixel = 1;
  settings.mode = kModeLineArt;
  settings.brightness = 0;
  settings.contrast = 0;
  settings.resolution = kPrescanResolution;

  const INT16 result = HOSTPRESCAN(dialog);
  ReportResult(dialog, result, kPrescanMessages);
  CurrentSettings() = SavedSettings();
  HOSTUPDATEPAGE(dialog);
}

}  // namespace driver
