/*
 * Holds one focus handle for the whole program; SetFocus returns the previous one.
 */
#include "win16/user/focus.h"

namespace {
HWND gFocus = 0;
}

HWND GetFocus() { return gFocus; }

HWND SetFocus(HWND window) {
  const HWND previous = gFocus;
  gFocus = window;
  return previous;
}

namespace win16 {
void ResetFocus() { gFocus = 0; }
}  // namespace win16
