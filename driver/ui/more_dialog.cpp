// The brightness and contrast dialog. It works on the two descriptors and hands their values to
// the current settings only on OK.
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace driver {
namespace {

constexpr INT16 kDecorationKind = 3;

void InitMoreDialog(HWND dialog) {
  ControlDescriptor& brightness = Control(kBrightnessControl);
  ControlDescriptor& contrast = Control(kContrastControl);
  InitRangeControl(dialog, brightness);
  SyncRangeControl(dialog, brightness);
  InitRangeControl(dialog, contrast);
  SyncRangeControl(dialog, contrast);

  // Kept after the binding, so Cancel puts back values already clamped into the scanner's range.
  State().moreDialog.openingBrightness = brightness.value;
  State().moreDialog.openingContrast = contrast.value;

  // Brightness and contrast are offered in line art only without automatic background; the other
  // modes leave both groups enabled as the template creates them.
  const ScanSettings& settings = CurrentSettings();
  if (settings.mode == kModeLineArt) {
    const BOOL enable = settings.autoBackground == 0 ? TRUE : FALSE;
    EnableControlGroup(dialog, brightness, enable);
    EnableControlGroup(dialog, contrast, enable);
  }
  HOSTDECORATEDLG(dialog, State().instance, kDecorationKind);
}

void HandleMoreCommand(HWND dialog, WPARAM id) {
  // Edit notifications come here too and are ignored: only the scroll bars change the values.
  switch (id) {
    case IDOK:
      CurrentSettings().brightness = Control(kBrightnessControl).value;
      CurrentSettings().contrast = Control(kContrastControl).value;
      EndDialog(dialog, 1);
      break;
    case IDCANCEL:
      Control(kBrightnessControl).value = State().moreDialog.openingBrightness;
      Control(kContrastControl).value = State().moreDialog.openingContrast;
      EndDialog(dialog, 0);
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace driver

extern "C" BOOL MOREDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      driver::InitMoreDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      driver::HandleMoreCommand(dialog, wParam);
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      driver::HandleScroll(dialog, wParam, static_cast<INT16>(LOWORD(lParam)), HIWORD(lParam));
      return TRUE;
    case WM_DESTROY:
      driver::HOSTRELEASEDLG(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}
