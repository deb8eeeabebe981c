/*
 * Turns a scan window into pixel, byte and line counts: ComputeGeometry takes both axes through
 * PixelsForExtent, then derives a line's bytes from its pixels, while WindowOnPlaten checks the
 * window separately.
 */
#include "scanner/scan_parameters.h"

#include <limits>

namespace scanner {

std::int64_t PixelsForExtent(std::int64_t extent, std::int64_t resolution, std::int64_t scale) {
  if (extent <= 0 || resolution <= 0 || scale <= 0) return 0;
  // Configured ranges may be wide; the product must not wrap before the division.
  const __int128 pixels = static_cast<__int128>(extent) * resolution * scale / 72000;
  // This is 2^60 - 1, so at 8 bits per pixel BytesForPixels reaches at most 2^63 - 1, rounding
  // term included, and does not overflow.
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max() / 8;
  return static_cast<std::int64_t>(pixels > kMax ? kMax : pixels);
}

std::int64_t BytesForPixels(std::int64_t pixels, int bitsPerPixel) { return (pixels * bitsPerPixel + 7) / 8; }

ScanGeometry ComputeGeometry(const ScanParameters& p, int grayBitsOfModel) {
  ScanGeometry g;
  g.bitsPerPixel = p.dataType == DataType::kGray ? grayBitsOfModel : 1;
  g.pixelsPerLine = PixelsForExtent(p.width, p.resolutionX, p.scaleX);
  g.lines = PixelsForExtent(p.height, p.resolutionY, p.scaleY);
  g.bytesPerLine = BytesForPixels(g.pixelsPerLine, g.bitsPerPixel);
  return g;
}

bool WindowOnPlaten(const ScanParameters& p) {
  // Zero sizes pass, and so does a window that ends exactly on the far edge.
  return p.left >= 0 && p.top >= 0 && p.width >= 0 && p.height >= 0 && p.left + p.width <= kPlatenWidth &&
         p.top + p.height <= kPlatenHeight;
}

}  // namespace scanner
