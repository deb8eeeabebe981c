#include <algorithm>
#include <cmath>
#include <utility>

#include "scanner/gray_image.h"

namespace scanner {

PlacedImage::PlacedImage(GrayImage image, double dotsPerInch)
    : image_(std::move(image)), pixelsPerUnit_(dotsPerInch / 720.0) {}

namespace {

// Positions this close to a pixel's centre, over a whole row, weigh its neighbour by less than
// 0.5 / 255: bilinear sampling would give the pixel itself, so it is copied.
constexpr double kOnCentre = 1e-4;

}  // namespace

void PlacedImage::SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const {
  // Bilinear between pixel centres; outside the picture the lid is white.
  const double v = y * pixelsPerUnit_ - 0.5;
  const double u0 = x0 * pixelsPerUnit_ - 0.5;
  const double du = dx * pixelsPerUnit_;
  const int width = image_.width;
  const auto rowAt = [&](long long yy) -> const std::uint8_t* {
    if (yy < 0 || yy >= image_.height) return nullptr;
    return image_.pixels.data() + static_cast<std::size_t>(yy) * static_cast<std::size_t>(width);
  };
  const std::size_t n = out.size();

  // The picture taken at its own resolution, pixel for pixel (also mirrored): rows are copied.
  const double nearestV = std::round(v), nearestU = std::round(u0);
  const double step = std::round(du);
  if ((step == 1 || step == -1) && std::abs(v - nearestV) < kOnCentre &&
      std::abs(u0 - nearestU) + std::abs(du - step) * static_cast<double>(n) < kOnCentre && std::abs(nearestU) < 1e9) {
    const std::uint8_t* row = rowAt(static_cast<long long>(nearestV));
    const long long first = static_cast<long long>(nearestU);
    const long long count = static_cast<long long>(n);
    std::fill(out.begin(), out.end(), std::uint8_t{255});
    if (row == nullptr) return;
    if (step > 0) {
      // Samples i with 0 <= first + i < width.
      const long long begin = std::clamp(-first, 0LL, count), end = std::clamp(width - first, 0LL, count);
      if (begin < end) std::copy(row + first + begin, row + first + end, out.begin() + begin);
    } else {
      // Samples i with 0 <= first - i < width, taken right to left.
      const long long begin = std::clamp(first - width + 1, 0LL, count), end = std::clamp(first + 1, 0LL, count);
      for (long long i = begin; i < end; ++i) out[static_cast<std::size_t>(i)] = row[first - i];
    }
    return;
  }

  const double fy = std::floor(v);
  const double wy = v - fy;
  const bool rowsNear = fy >= -1 && fy <= image_.height;
  const std::uint8_t* top = rowsNear ? rowAt(static_cast<long long>(fy)) : nullptr;
  const std::uint8_t* bottom = rowsNear ? rowAt(static_cast<long long>(fy) + 1) : nullptr;
  const auto at = [width](const std::uint8_t* row, int x) -> double {
    return row != nullptr && x >= 0 && x < width ? row[x] : 255.0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (x0 + dx * static_cast<double>(i)) * pixelsPerUnit_ - 0.5;
    // Beyond a pixel's width outside the picture nothing of it reaches the sample.
    if (!rowsNear || u < -1 || u >= width + 1.0) {
      out[i] = 255;
      continue;
    }
    // u >= -1 here, so truncating u + 1 floors it.
    const int x = static_cast<int>(u + 1) - 1;
    const double wx = u - x;
    double a, b, c, d;
    if (x >= 0 && x + 1 < width && top != nullptr && bottom != nullptr) {
      a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
    } else {
      a = at(top, x), b = at(top, x + 1), c = at(bottom, x), d = at(bottom, x + 1);
    }
    const double upper = a * (1 - wx) + b * wx;
    const double lower = c * (1 - wx) + d * wx;
    // The value is never negative, so adding a half and truncating rounds it as lround would.
    out[i] = static_cast<std::uint8_t>(upper * (1 - wy) + lower * wy + 0.5);
  }
}

}  // namespace scanner
