#pragma once

#include <array>
#include <cstdint>

namespace scanner {

// Brightness shifts each 8-bit value; contrast then scales its distance from mid-gray by
// (127 + contrast) / 127; the result is clamped to 0..255.
std::array<std::uint8_t, 256> MakeToneCurve(int brightness, int contrast);

}  // namespace scanner
