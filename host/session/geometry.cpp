/*
 * Converts selections from tenths of a millimetre through 1/720 inch units to pixels, and sizes
 * the lines that hold them. Intermediate products are 64-bit, and results are clamped before
 * narrowing so they cannot wrap.
 */
#include "host/session/geometry.h"

#include <algorithm>
#include <limits>

#include "win16/gdi.h"

namespace host {
namespace {

INT16 Saturate16(std::int64_t value) {
  return static_cast<INT16>(
      std::clamp<std::int64_t>(value, std::numeric_limits<INT16>::min(), std::numeric_limits<INT16>::max()));
}

// Floor division: a selection edge left of the origin still lands on the pixel the scanner means.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates towards zero, so -1 / 72000 gives 0; the step down makes it -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

INT16 UnitsToPixels(std::int64_t units, INT16 resolution, INT16 scale) {
  return Saturate16(FloorDiv(units * resolution * scale, 72000));
}

PageRect RectToPixels(const PageRect& tenths, INT16 resolution, INT16 scale) {
  const INT16 leftUnits = MulDiv(tenths.left, 720, 254);
  const INT16 topUnits = MulDiv(tenths.top, 720, 254);
  const INT16 widthUnits = MulDiv(static_cast<INT16>(tenths.right - tenths.left), 720, 254);
  const INT16 heightUnits = MulDiv(static_cast<INT16>(tenths.bottom - tenths.top), 720, 254);
  PageRect pixels{};
  pixels.left = UnitsToPixels(leftUnits, resolution, scale);
  pixels.top = UnitsToPixels(topUnits, resolution, scale);
  // Adding the floored extent can differ from converting the right edge: at 300 dpi and 100
  // percent, 1 unit plus 2 units gives 0 + 0, while 3 units gives 1.
  pixels.right = Saturate16(std::int64_t{pixels.left} + UnitsToPixels(widthUnits, resolution, scale));
  pixels.bottom = Saturate16(std::int64_t{pixels.top} + UnitsToPixels(heightUnits, resolution, scale));
  return pixels;
}

LONG BytesPerLine(LONG width, INT16 bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  const std::int64_t packed = (std::int64_t{width} * bitsPerPixel + 7) / 8;
  // For 2550 pixels at 1 bit, 319 packed bytes become 320.
  const std::int64_t rounded = (packed + 3) / 4 * 4;
  // Masking the limit keeps even a capped length a multiple of 4.
  return static_cast<LONG>(std::min<std::int64_t>(rounded, std::numeric_limits<LONG>::max() & ~3));
}

double EffectiveDpi(INT16 resolution, INT16 scale) { return double(resolution) * double(scale) / 100.0; }

}  // namespace host
