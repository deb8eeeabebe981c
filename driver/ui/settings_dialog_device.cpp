// The settings dialog's conversation with the scanner: the reset and the limits when the dialog is
// bound, and resolution and scale as soon as the user moves either scroll bar.
#include "driver/data_segment.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "driver/link/scanner_commands.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/identity.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "driver/ui/settings_binding.h"
#include "driver/ui/settings_dialog.h"
#include "driver/ui/settings_dialog_parts.h"
#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"

namespace driver {
namespace {

constexpr INT16 kScaleLowest = 2;
constexpr INT16 kScaleHighest = 1620;

enum LimitParameter : INT16 {
  kScaleLimits = 10310,
  kContrastLimits = 10316,
  kBrightnessLimits = 10317,
  kResolutionLimits = 10323,
};

// A scanner that answers 0 has told nothing: the limit stays as it was.
void TakeLimit(INT16 answer, INT16& limit) {
  if (answer != 0) limit = answer;
}

// Done when every byte went out and the scanner reports no error right after it.
bool SendSetting(const char* format, INT16 value) { return SendCommand(format, value) != 0 && QueryErrorStatus() == 0; }

void ReadScaleLimits() {
  ScaleRange& range = State().settingsDialog.scaleRange;
  TakeLimit(InquireLimit(kScaleLimits, 'L'), range.lower);
  TakeLimit(InquireLimit(kScaleLimits, 'H'), range.upper);
}

void ShowDeviceMissing(HWND dialog) {
  char caption[kMessageTextSize];
  char text[kMessageTextSize];
  LoadString(State().instance, kStringModelName, caption, kMessageTextSize);
  LoadString(State().instance, kStringDeviceMissing, text, kMessageTextSize);
  MessageBox(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

INT16 InitDeviceRanges(HWND dialog) {
  INT16 result = 1;
  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    ShowDeviceMissing(dialog);
    result = 0;
  } else if (SendCommand(command::kReset) == 0) {
    ReportDeviceError(dialog, kErrorResetCommand);
  }
  ValidateSettings();
  State().settingsDialog.scaleRange = ScaleRange{kScaleLowest, kScaleHighest};

  if (result == 1) {
    // Hands back the open channel; should it have gone meanwhile, every inquiry below fails and
    // changes nothing.
    if (OpenScannerDevice(kScannerDeviceName) == -1) {
      ReportDeviceError(dialog, kErrorOpenDevice);
      result = 0;
    }
    ControlDescriptor& brightness = Control(kBrightnessControl);
    ControlDescriptor& contrast = Control(kContrastControl);
    ControlDescriptor& resolution = Control(kResolutionControl);
    ControlDescriptor& scale = Control(kScaleControl);
    TakeLimit(InquireLimit(kBrightnessLimits, 'L'), brightness.minimum);
    TakeLimit(InquireLimit(kBrightnessLimits, 'H'), brightness.maximum);
    TakeLimit(InquireLimit(kContrastLimits, 'L'), contrast.minimum);
    TakeLimit(InquireLimit(kContrastLimits, 'H'), contrast.maximum);
    TakeLimit(InquireLimit(kResolutionLimits, 'L'), resolution.minimum);
    TakeLimit(InquireLimit(kResolutionLimits, 'H'), resolution.maximum);
    ScaleRange& range = State().settingsDialog.scaleRange;
    if (const INT16 lower = InquireLimit(kScaleLimits, 'L'); lower != 0) scale.minimum = range.lower = lower;
    if (const INT16 upper = InquireLimit(kScaleLimits, 'H'); upper != 0) scale.maximum = range.upper = upper;
  }

  const ScanSettings& settings = CurrentSettings();
  CheckDlgButton(dialog, static_cast<INT16>(Control(kAutoBackgroundControl).controlId), settings.autoBackground);
  CheckDlgButton(dialog, static_cast<INT16>(Control(kInverseControl).controlId), settings.inverse);
  CheckDlgButton(dialog, static_cast<INT16>(Control(kMirrorControl).controlId), settings.mirror);
  EnableControlGroup(dialog, Control(kAutoBackgroundControl), settings.mode == kModeLineArt);
  return result;
}

INT16 RefreshSettingsDialog(HWND dialog, INT16 fill) {
  SettingsToControls();
  if (fill != 0) FillComboBox(dialog, Control(kModeControl));
  InitRangeControl(dialog, Control(kScaleControl));
  SyncRangeControl(dialog, Control(kScaleControl));
  InitRangeControl(dialog, Control(kResolutionControl));
  SyncRangeControl(dialog, Control(kResolutionControl));
  SelectComboItem(dialog, Control(kModeControl));
  SetDriverCaption(dialog);
  return InitDeviceRanges(dialog);
}

void ApplyScrolledValues(HWND dialog) {
  ScanSettings& settings = CurrentSettings();
  ControlDescriptor& scale = Control(kScaleControl);
  ControlDescriptor& resolution = Control(kResolutionControl);
  bool changed = false;
  if (settings.scale != scale.value) {
    settings.scale = scale.value;
    changed = true;
  }
  if (settings.resolution != resolution.value) {
    settings.resolution = resolution.value;
    changed = true;
  }
  if (!changed) return;

  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    ReportDeviceError(dialog, kErrorOpenDevice);
    return;
  }
  if (!SendSetting(command::kResolution, settings.resolution)) ReportDeviceError(dialog, kErrorSetResolution);
  if (!SendSetting(command::kResolutionSecond, settings.resolution)) ReportDeviceError(dialog, kErrorSetResolution);

  // A scanner with a single scale has nothing to narrow and takes no scale command.
  ScaleRange& range = State().settingsDialog.scaleRange;
  if (range.lower == range.upper) return;
  // The resolution may have narrowed the scale range.
  ReadScaleLimits();
  scale.minimum = range.lower;
  scale.maximum = range.upper;
  InitRangeControl(dialog, scale);
  SyncRangeControl(dialog, scale);
  SyncRangeControl(dialog, resolution);
  // The scale as it stood before the clamping above: the clamped value follows with the next change.
  if (!SendSetting(command::kScale, settings.scale)) ReportDeviceError(dialog, kErrorSetScale);
  if (!SendSetting(command::kScaleSecond, settings.scale)) ReportDeviceError(dialog, kErrorSetScale);
}

}  // namespace driver
