/*
 * Tabulates brightness and contrast for each 8-bit gray, clamping only at the end: 250 with
 * brightness 20 and contrast -64 passes through 270 and comes out as 198.
 */
#include "scanner/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace scanner {

std::array<std::uint8_t, 256> MakeToneCurve(int brightness, int contrast) {
  constexpr double kMidGray = 128.0;
  std::array<std::uint8_t, 256> curve{};
  const double gain = (127.0 + contrast) / 127.0;
  for (int v = 0; v < 256; ++v) {
    double shifted = v + brightness;
    double result = kMidGray + (shifted - kMidGray) * gain;
    curve[v] = static_cast<std::uint8_t>(std::clamp(std::lround(result), 0L, 255L));
  }
  return curve;
}

}  // namespace scanner
