#include "scanner/halftone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace scanner {
namespace {

// Orders in which the cells of a screen turn black as the sample darkens (0 first).
// clang-format off
constexpr std::array<int, 16> kClusteredDot4x4 = {
    12,  5,  6, 13,
     4,  0,  1,  7,
    11,  3,  2,  8,
    15, 10,  9, 14,
};
constexpr std::array<int, 16> kBayer4x4 = {
     0,  8,  2, 10,
    12,  4, 14,  6,
     3, 11,  1,  9,
    15,  7, 13,  5,
};
// A line grows from the second column outwards; within a column the rows fill alternately.
constexpr std::array<int, 16> kVerticalLine4x4 = {
     8,  0,  4, 12,
    10,  2,  6, 14,
     9,  1,  5, 13,
    11,  3,  7, 15,
};
// clang-format on

// The 8 x 8 dot grows from the middle of its cell in rings; ties go round by angle so the dot
// stays compact.
std::vector<int> ClusteredDot8x8() {
  std::vector<int> cells(64);
  std::iota(cells.begin(), cells.end(), 0);
  auto key = [](int cell) {
    const int column = cell % 8, row = cell / 8;
    const double dx = column - 3.5, dy = row - 3.5;
    return std::pair(dx * dx + dy * dy, std::atan2(dy, dx));
  };
  std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return key(a) < key(b); });
  std::vector<int> order(64);
  for (int rank = 0; rank < 64; ++rank) order[cells[rank]] = rank;
  return order;
}

std::vector<std::uint8_t> ThresholdsFromOrder(const std::vector<int>& order) {
  const int n = static_cast<int>(order.size());
  std::vector<std::uint8_t> thresholds(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The first cell to turn black needs the highest threshold; white stays white and black
    // stays black at the ends of the scale.
    int rank = n - 1 - order[i];
    thresholds[i] = static_cast<std::uint8_t>((2 * rank + 1) * 256 / (2 * n));
  }
  return thresholds;
}

}  // namespace

HalftoneScreen::HalftoneScreen(HalftonePattern pattern) {
  std::vector<int> order;
  switch (pattern) {
    case HalftonePattern::kClusteredDot8x8:
      size_ = 8;
      order = ClusteredDot8x8();
      break;
    case HalftonePattern::kClusteredDot4x4:
      order.assign(kClusteredDot4x4.begin(), kClusteredDot4x4.end());
      break;
    case HalftonePattern::kBayer4x4:
      order.assign(kBayer4x4.begin(), kBayer4x4.end());
      break;
    case HalftonePattern::kVerticalLine4x4:
      order.assign(kVerticalLine4x4.begin(), kVerticalLine4x4.end());
      break;
  }
  thresholds_ = ThresholdsFromOrder(order);
}

}  // namespace scanner
