// A small DRIVER module image with the three scan entry points, by name and with the real
// signatures, for the host's scan loop. It hands out test lines and can fail on request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win16/types.h"

namespace fakes {

struct FakeScanDriver {
  std::int32_t width = 64;
  std::int32_t height = 16;
  int bits = 8;
  INT16 resolution = 100;
  INT16 startResult = 1;
  std::int64_t failReadAtLine = -1;  // SCANNERREAD returns -1 when it reaches this line
  std::int64_t silentFromLine = -1;  // from this line on, reads deliver nothing (lines untouched)
  std::size_t deviceLineBytes = 0;   // bytes written per line; 0: the packed row
  std::function<void()> onRead;

  // SCANNERSAVECONFIG and SCANNERRESTORECONFIG
  std::string configToSave = std::string(64, 'A');
  std::vector<std::pair<int, int>> saveCalls;  // keepCurrent, source
  std::vector<std::string> restored;

  int startCalls = 0;
  int readCalls = 0;
  int exitCalls = 0;
  int largestRead = 0;
  std::int64_t nextLine = 0;

  // The sample of pixel x of line y, in the scanner's meaning (8-bit gray, or 0/1 for 1-bit).
  static int Sample(int bits, std::int64_t x, std::int64_t y);
};

// Registers the fake as "DRIVER", loads it and returns its instance; the state is the one given,
// which must outlive the module. With `driverResources` it carries the real driver's dialog
// templates and strings, so the host's dialog handling can run on the settings dialog.
HINSTANCE LoadFakeScanDriver(FakeScanDriver& state, bool driverResources = false);

}  // namespace fakes
