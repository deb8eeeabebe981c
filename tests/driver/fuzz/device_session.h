// One session of a host with the scanner, as the device fuzz target drives it and its seeds were
// recorded: the settings dialog opens (reset, ranges) and is cancelled, a scan runs into a host
// buffer that ends at an inaccessible page, and the hardware information dialog shows the model,
// date code and current error, clears the error and is closed with OK. Every message box and every
// loop that waits for the user gets no input and so ends at once.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace devicefuzz {

struct SessionResult {
  INT16 start = 0;              // SCANNERSTART
  long linesRead = 0;           // lines that SCANNERREAD reported before the end or an error
  std::size_t bufferBytes = 0;  // the host buffer, bytesPerLine x height
};

// `mode` is the scan's mode, 0 to 5. DRIVER is loaded; _DIRUV maps to the device under test.
SessionResult RunSession(HINSTANCE instance, INT16 mode);

}  // namespace devicefuzz
