// The About dialog: the driver's version under the scanner's name.
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "win16/format.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace driver {
namespace {

constexpr INT16 kFormatSize = 256;
constexpr int kLineSize = 300;
constexpr INT16 kDecorationKind = 0;

void ShowVersion(HWND dialog) {
  // The template's text of the line is the format, so the wording stays with the template.
  char format[kFormatSize];
  GetDlgItemText(dialog, kVersionLine, format, kFormatSize);
  char line[kLineSize];
  wsprintf(line, sizeof line, format, State().identity.version);
  SetDlgItemText(dialog, kVersionLine, line);
}

}  // namespace
}  // namespace driver

extern "C" BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      driver::ShowVersion(dialog);
      driver::HOSTDECORATEDLG(dialog, driver::State().instance, driver::kDecorationKind);
      return TRUE;
    case WM_COMMAND:
      // Only "Ok" closes it; Cancel from Escape or the system menu is ignored.
      if (wParam == IDOK) EndDialog(dialog, 1);
      return TRUE;
    case WM_DESTROY:
      driver::HOSTRELEASEDLG(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}
