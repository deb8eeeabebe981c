// Services of the headless window manager beyond the platform's own calls: what tests, the host and
// the tools need to set the screen up, give windows of their own classes a procedure and data, and
// see what the dialogs did.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16 {

// The procedure of a window class of the caller's own; it receives every message sent to a window of
// the class, WM_DESTROY last.
using WindowProcedure = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

// Registers (or replaces) the class; names compare case-insensitively. Returns FALSE for a control
// class of the platform or an empty name.
BOOL RegisterWindowClass(const std::string& name, WindowProcedure procedure);

// One slot per window for the caller's own data; it is released when the window goes.
void SetWindowData(HWND window, std::shared_ptr<void> data);
std::shared_ptr<void> GetWindowData(HWND window);
template <class T>
std::shared_ptr<T> GetWindowDataAs(HWND window) {
  return std::static_pointer_cast<T>(GetWindowData(window));
}

// The screen that GetSystemMetrics reports; 640 x 480 at start-up.
void SetScreenSize(INT16 width, INT16 height);

// Every dialog that DialogBox built, in order of creation, for tests and the tools.
struct DialogRecord {
  WORD templateId;
  HWND handle;
  bool shown;   // false when EndDialog came during WM_INITDIALOG
  bool ranDry;  // the input source had no more input, so the dialog was closed with -1
  INT16 result;
};
const std::vector<DialogRecord>& DialogLog();

// The window that takes input now: the newest modal dialog or message box still open, 0 when none.
HWND ActiveModalWindow();
// Whether a window shows: a dialog from the end of WM_INITDIALOG on, a control when it has WS_VISIBLE.
bool IsWindowShown(HWND window);

// Held by the window manager while it dispatches and released while the modal loop waits for input,
// so another thread can take a snapshot between two actions. Callers must not hold it themselves
// around DialogBox or MessageBox: the loop could not release it while it waits.
std::recursive_mutex& PlatformLock();

// Destroys every window and forgets classes, screen size, focus, logs and the input source.
void ResetWindows();

}  // namespace win16
