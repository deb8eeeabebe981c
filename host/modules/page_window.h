// The page window: a child of the settings dialog's page frame that shows the selection, the image
// size text and the prescan preview. Its state lives in the host session.
#pragma once

#include "win16/types.h"

namespace host {

inline constexpr const char* kPageWindowClass = "DozPageWindow";
inline constexpr INT16 kPageWindowId = 1039;

}  // namespace host
