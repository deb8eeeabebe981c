#pragma once

#include <cstdint>
#include <vector>

#include "scanner/scan_parameters.h"

namespace scanner {

// A threshold screen tiled over the image: a pixel is white when its toned sample is at least
// the threshold at its position.
class HalftoneScreen {
 public:
  explicit HalftoneScreen(HalftonePattern pattern);

  int Size() const { return size_; }
  std::uint8_t Threshold(std::int64_t column, std::int64_t row) const {
    return thresholds_[static_cast<std::size_t>((row % size_) * size_ + column % size_)];
  }

 private:
  int size_ = 4;
  std::vector<std::uint8_t> thresholds_;
};

}  // namespace scanner
