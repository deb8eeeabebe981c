// The input focus.
#pragma once

#include "win16/types.h"

HWND GetFocus();
HWND SetFocus(HWND window);

namespace win16 {
void ResetFocus();
}
