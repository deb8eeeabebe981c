// Runs `dozscan ui` from libdozscan_ui.so, found beside the executable or on DOZ_MODULE_PATH, so the
// web server's libraries are loaded only when the page is asked for.
#pragma once

#include <ostream>

#include "app/ui/ui_command.h"

namespace app {

int RunUiFromLibrary(const ui::UiOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
