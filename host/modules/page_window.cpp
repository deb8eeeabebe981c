// HOSTCREATEPAGE and HOSTUPDATEPAGE: the page window in the window manager.
#include "host/modules/page_window.h"

#include <optional>
#include <string>

#include "driver/abi.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "host/session/page_params.h"
#include "win16/messages.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace host {
namespace {

std::string SelectionText(const PageRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

LRESULT PageWindowProcedure(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_DESTROY && Session().page.window == window) {
    Session().page.window = 0;
    Session().selectionChanged = nullptr;
  }
  return 0;
}

HWND CreatePage(HWND dialog, FARADDR pageWindowParams) {
  HostSession& session = Session();
  session.page = PageWindowState{0, dialog, pageWindowParams};
  const PageParamsView params(pageWindowParams);
  if (!session.selection) session.selection = params.Selection();

  HWND parent = GetDlgItem(dialog, driver::kPageFrame);
  if (parent == 0) parent = dialog;
  RECT frame{};
  GetClientRect(parent, &frame);
  win16::RegisterWindowClass(kPageWindowClass, PageWindowProcedure);
  session.page.window =
      CreateWindow(kPageWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, static_cast<INT16>(frame.right - frame.left),
                   static_cast<INT16>(frame.bottom - frame.top), parent, kPageWindowId, 0);
  if (session.page.window == 0) return 0;
  win16::SetWindowData(session.page.window, session.preview);
  session.selectionChanged = [] { HOSTUPDATEPAGE(Session().page.dialog); };
  HOSTUPDATEPAGE(dialog);
  return session.page.window;
}

}  // namespace

HWND HOSTCREATEPAGE(HWND dialog, FARADDR pageWindowParams) { return CreatePage(dialog, pageWindowParams); }

namespace {

// The dialog takes a typed scale or resolution into its scroll bar at once, but into the settings
// only when it scans; the readout must show what that scan will make, so it reads the bar. A bar
// whose range was never set is not yet bound to its value.
std::optional<INT16> BarValue(HWND dialog, INT16 id) {
  const HWND bar = GetDlgItem(dialog, id);
  if (bar == 0) return std::nullopt;
  INT16 minimum = 0, maximum = 0;
  GetScrollRange(bar, SB_CTL, &minimum, &maximum);
  if (minimum == 0 && maximum == 0) return std::nullopt;
  return GetScrollPos(bar, SB_CTL);
}

INT16 UpdatePage(HWND dialog) {
  HostSession& session = Session();
  if (dialog == 0) dialog = session.page.dialog;
  if (dialog == 0 || !IsWindow(dialog)) return 0;
  const PageParamsView params(session.page.params);
  const std::optional<PageRect> selection = session.selection ? session.selection : params.Selection();
  if (!selection) return 0;
  const INT16 resolution = BarValue(dialog, driver::kResolutionBar).value_or(params.Resolution().value_or(100));
  const INT16 scale = BarValue(dialog, driver::kScaleBar).value_or(params.Scale().value_or(100));
  SetDlgItemText(dialog, driver::kImageSizeText,
                 ImageSizeText(*selection, resolution, scale, params.BitsPerPixel().value_or(1)).c_str());
  if (session.page.window != 0 && IsWindow(session.page.window)) {
    SetWindowText(session.page.window, SelectionText(*selection).c_str());
  }
  return 1;
}

}  // namespace

INT16 HOSTUPDATEPAGE(HWND dialog) { return UpdatePage(dialog); }

}  // namespace host
