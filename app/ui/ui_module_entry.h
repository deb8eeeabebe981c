// How dozscan finds `dozscan ui` in its own library, libdozscan_ui.so.
#pragma once

#include <ostream>

namespace app::ui {

struct UiOptions;

inline constexpr const char* kUiLibraryFile = "libdozscan_ui.so";
inline constexpr const char* kUiEntrySymbol = "DOZSCAN_UI_MAIN";
using UiEntryProc = int (*)(const UiOptions* options, std::ostream* out, std::ostream* err);

}  // namespace app::ui
