// Puts the whole platform back to its state at start-up: no modules, segments, resources, windows
// or open devices. Tests call it between cases so that no state crosses from one case to the next.
#pragma once

namespace win16 {
void ResetPlatform();
}
