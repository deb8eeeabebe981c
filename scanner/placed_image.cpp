/*
 * Resamples a gray picture lying at the platen's top left corner, turning 1/720 inch positions
 * into pixel coordinates and blending the four surrounding pixels.
 */
#include <cmath>
#include <utility>

#include "scanner/gray_image.h"

namespace scanner {

PlacedImage::PlacedImage(GrayImage image, double dotsPerInch)
    : image_(std::move(image)), pixelsPerUnit_(dotsPerInch / 720.0) {}

void PlacedImage::SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const {
  // Bilinear between pixel centres; outside the picture the lid is white.
  const double v = y * pixelsPerUnit_ - 0.5;
  // Floor rather than truncation keeps the weight from 0 to 1 below zero too: v = -0.25 gives row
  // -1 and weight 0.75, so the top edge blends a quarter white.
  const double fy = std::floor(v);
  const double wy = v - fy;
  const int y0 = static_cast<int>(fy);
  auto pixel = [&](int x, int yy) -> double {
    if (x < 0 || yy < 0 || x >= image_.width || yy >= image_.height) return 255.0;
    return image_.At(x, yy);
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double u = (x0 + dx * static_cast<double>(i)) * pixelsPerUnit_ - 0.5;
    const double fx = std::floor(u);
    const double wx = u - fx;
    // The column is tested while still a double, because converting one beyond int's range is
    // undefined.
    if (fx < -1 || fx > image_.width || y0 < -1 || y0 > image_.height) {
      out[i] = 255;
      continue;
    }
    const int x = static_cast<int>(fx);
    double top = pixel(x, y0) * (1 - wx) + pixel(x + 1, y0) * wx;
    double bottom = pixel(x, y0 + 1) * (1 - wx) + pixel(x + 1, y0 + 1) * wx;
    // The weights sum to 1, so the rounded blend stays within 0 to 255.
    out[i] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
  }
}

}  // namespace scanner
