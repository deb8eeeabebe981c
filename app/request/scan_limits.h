// What the command line checks about a scan before the scanner is programmed: the selection against
// the platen, the image against what the host can take, and the values the scanner's ranges
// changed. Each check gives a sentence for the user, or nothing when all is well.
#pragma once

#include <optional>
#include <string>

#include "host/session/host_records.h"

namespace app {

struct ValueRange {
  int min = 0;
  int max = 0;
};

// The platen in tenths of a millimetre: 215.9 x 355.6 mm.
inline constexpr int kPlatenWidthTenths = 2159;
inline constexpr int kPlatenHeightTenths = 3556;
// Pixel coordinates travel as 16-bit numbers between host and driver.
inline constexpr int kMaxPixelCoordinate = 32767;

// A selection that leaves the platen.
std::optional<std::string> CheckSelectionOnPlaten(const host::PageRect& tenths);

// At `resolution` dpi and `scale` percent: a selection smaller than one pixel, or an image taller or
// wider than the host can take; for size, the largest resolution and scale within their ranges that
// would fit.
std::optional<std::string> CheckImageSize(const host::PageRect& tenths, int resolution, int scale,
                                          ValueRange resolutionRange, ValueRange scaleRange);

// "resolution 1200 dpi is outside the scanner's range 12..300; scanning at 300 dpi", when the value
// used is not the one asked for. `what` names the setting, `unit` follows a value (" dpi", " %").
std::optional<std::string> RangeNote(const std::string& what, const std::string& unit, int asked, int used,
                                     std::optional<ValueRange> range);

// The range in a label such as "Reso&lution (12..300)"; nullopt when it holds none.
std::optional<ValueRange> RangeInLabel(const std::string& label);

}  // namespace app
