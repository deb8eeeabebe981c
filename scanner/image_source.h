#pragma once

#include <cstdint>
#include <span>

namespace scanner {

// What lies on the platen, as 8-bit gray (0 black, 255 white).
class ImageSource {
 public:
  virtual ~ImageSource() = default;

  // Fills out[i] with the gray at (x0 + i * dx, y); positions in 1/720 inch from the platen's top
  // left corner. dx may be negative (a mirrored line walks from right to left).
  virtual void SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const = 0;
};

}  // namespace scanner
