// Module-wide state of the scanner link: the cached device handle and the state of a scan.
#pragma once

#include "win16/types.h"

namespace driver {

// The one connection to the scanner; handle 0 means closed.
struct DeviceChannel {
  WORD handle;
};

struct ScanState {
  bool resetPending;  // true at load: an exit before any start still resets the scanner
  WORD deviceBitsPerPixel;
  WORD deviceBytesPerLine;
  WORD hostBytesPerLine;
  bool eightBitGray;  // only ever turns from false to true
};

constexpr ScanState kInitialScanState{
    .resetPending = true,
    .deviceBitsPerPixel = 0,
    .deviceBytesPerLine = 0,
    .hostBytesPerLine = 0,
    .eightBitGray = false,
};

}  // namespace driver
