#pragma once

#include <array>
#include <cstdint>

namespace scanner {

// A 5 x 7 dot font for the chart's captions: digits, capitals and a little punctuation.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // one blank column between characters

using Glyph = std::array<std::uint8_t, kGlyphHeight>;  // one row per byte, bit 4 is the left dot

// The glyph of c (lower case drawn as upper case); a blank for characters the font lacks.
const Glyph& GlyphFor(char c);

inline bool GlyphDot(const Glyph& g, int column, int row) {
  return column >= 0 && column < kGlyphWidth && row >= 0 && row < kGlyphHeight &&
         ((g[row] >> (kGlyphWidth - 1 - column)) & 1) != 0;
}

}  // namespace scanner
