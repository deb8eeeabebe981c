/*
 * Turns a selection in tenths of a millimetre into pixels and judges the result.
 * CheckSelectionOnPlaten compares the raw tenths, while CheckImageSize goes through Extent and
 * Pixels and, when the image is too large, has WhatFits search for settings that Fits accepts. The
 * checks keep no state and return nullopt when there is nothing to report. RangeInLabel reads a
 * range out of a label, and RangeNote words the change when a value was replaced.
 */
#include "app/request/scan_limits.h"

#include <cstdint>
#include <cstdio>

#include "win16/gdi.h"

namespace app {
namespace {

// Pixels of an extent of `tenths` of a millimetre, as scanner and host count them, not saturated.
std::int64_t Pixels(int tenths, int resolution, int scale) {
  // An inch is 254 tenths or 720 units, so the platen's width of 2159 becomes 6120 units. The cast
  // needs an extent that fits 16 bits.
  const std::int64_t units = MulDiv(static_cast<INT16>(tenths), 720, 254);
  // 72000 is 720 units times 100 percent: 6120 units at 300 dpi and 100 % make 2550 pixels. The
  // product is formed in 64 bits, and the division drops a partial pixel.
  return units * resolution * scale / 72000;
}

struct PixelExtent {
  std::int64_t width, height;  // the image
  std::int64_t right, bottom;  // its far edges in pixels of the page, as the host's rectangle holds them
};

PixelExtent Extent(const host::PageRect& r, int resolution, int scale) {
  PixelExtent e{};
  e.width = Pixels(r.right - r.left, resolution, scale);
  e.height = Pixels(r.bottom - r.top, resolution, scale);
  // The edge adds two extents cut separately, which can differ from converting the far edge
  // itself: 3 to 6 tenths at 300 dpi and 100 % gives 3 + 3 = 6, not 7.
  e.right = Pixels(r.left, resolution, scale) + e.width;
  e.bottom = Pixels(r.top, resolution, scale) + e.height;
  return e;
}

bool Fits(const host::PageRect& r, int resolution, int scale) {
  const PixelExtent e = Extent(r, resolution, scale);
  return e.right <= kMaxPixelCoordinate && e.bottom <= kMaxPixelCoordinate;
}

std::string Millimetres(int tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", tenths / 10.0);
  return text;
}

// "; it fits at 292 dpi at most (at 800 %), or at 780 % at most (at 300 dpi)"
std::string WhatFits(const host::PageRect& r, int resolution, int scale, ValueRange resolutions, ValueRange scales) {
  std::string advice;
  // Counting down makes the first hit the largest. For 3556 tenths from the top at 300 dpi and 800
  // %, 33600 lines are too many; 293 dpi still makes 32816, 292 makes 32704 and fits.
  for (int v = resolution - 1; v >= resolutions.min && v >= 1; --v) {
    if (Fits(r, v, scale)) {
      advice = "at " + std::to_string(scale) + " % the largest resolution that fits is " + std::to_string(v) + " dpi";
      break;
    }
  }
  // The scale is searched at the resolution asked for, so either half of the advice works alone;
  // in the same example 780 % fits with 32760 lines.
  for (int v = scale - 1; v >= scales.min && v >= 1; --v) {
    if (Fits(r, resolution, v)) {
      advice += advice.empty() ? "" : ", and ";
      advice += "at " + std::to_string(resolution) + " dpi the largest scale that fits is " + std::to_string(v) + " %";
      break;
    }
  }
  return advice.empty() ? "; no resolution or scale of the scanner's ranges fits this selection"
                        : "; " + advice + " (or choose a smaller selection)";
}

}  // namespace

std::optional<std::string> CheckSelectionOnPlaten(const host::PageRect& r) {
  if (r.right > kPlatenWidthTenths) {
    return "the selection reaches " + Millimetres(r.right) + " across, beyond the platen's width of " +
           Millimetres(kPlatenWidthTenths);
  }
  if (r.bottom > kPlatenHeightTenths) {
    return "the selection reaches " + Millimetres(r.bottom) + " down, beyond the platen's length of " +
           Millimetres(kPlatenHeightTenths);
  }
  return std::nullopt;
}

std::optional<std::string> CheckImageSize(const host::PageRect& r, int resolution, int scale,
                                          ValueRange resolutionRange, ValueRange scaleRange) {
  const PixelExtent e = Extent(r, resolution, scale);
  const std::string at = " at " + std::to_string(resolution) + " dpi and " + std::to_string(scale) + " %";
  // A selection 10 tenths wide at 12 dpi and 100 % is 28 units, which the division cuts to 0
  // pixels.
  if (e.width < 1) return "the selection is narrower than one pixel" + at;
  if (e.height < 1) return "the selection is shorter than one line" + at;
  const std::string limit = std::to_string(kMaxPixelCoordinate);
  if (e.bottom > kMaxPixelCoordinate) {
    // The two are equal when the top edge converts to pixel 0; otherwise the selection's position
    // counts too, so the text names the line reached.
    const std::string reach = e.bottom == e.height
                                  ? "be " + std::to_string(e.height) + " lines tall"
                                  : "reach down to line " + std::to_string(e.bottom) + " of the platen";
    return "the image would " + reach + at + ", more than the " + limit + " lines the host can take" +
           WhatFits(r, resolution, scale, resolutionRange, scaleRange);
  }
  if (e.right > kMaxPixelCoordinate) {
    const std::string reach = e.right == e.width
                                  ? "be " + std::to_string(e.width) + " pixels wide"
                                  : "reach across to pixel " + std::to_string(e.right) + " of the platen";
    return "the image would " + reach + at + ", more than the " + limit + " pixels a line can hold" +
           WhatFits(r, resolution, scale, resolutionRange, scaleRange);
  }
  return std::nullopt;
}

std::optional<std::string> RangeNote(const std::string& what, const std::string& unit, int asked, int used,
                                     std::optional<ValueRange> range) {
  if (asked == used) return std::nullopt;
  std::string text = what + " " + std::to_string(asked) + unit;
  if (range) {
    text += " is outside the scanner's range " + std::to_string(range->min) + ".." + std::to_string(range->max);
  } else {
    text += " is not one the scanner takes";
  }
  return text + "; scanning at " + std::to_string(used) + unit;
}

std::optional<ValueRange> RangeInLabel(const std::string& label) {
  // The last parenthesis is taken, so an earlier one in the label does no harm.
  const std::size_t open = label.rfind('(');
  if (open == std::string::npos) return std::nullopt;
  ValueRange range;
  char close = 0;
  // The third conversion must read the closing parenthesis, so "(12..300" yields only two and is
  // refused.
  if (std::sscanf(label.c_str() + open, "(%d..%d%c", &range.min, &range.max, &close) != 3 || close != ')') {
    return std::nullopt;
  }
  return range;
}

}  // namespace app
