// Running a real dialog of DRIVER under a script of user actions, and reading its controls from the
// script's expectations.
#pragma once

#include <string>
#include <vector>

#include "win16/types.h"
#include "win16/user/input.h"

namespace fakes {

// Shows the dialog modally with the steps as its input. A step not reached or an action that the
// window manager refused fails the test. Returns the dialog's result.
INT16 RunDialog(HINSTANCE instance, WORD templateId, DLGPROC procedure, std::vector<win16::ScriptInput::Step> steps);

// The dialog that takes input now.
HWND Dialog();
std::string Text(INT16 id);
bool Enabled(INT16 id);
INT16 BarPosition(INT16 id);

}  // namespace fakes
