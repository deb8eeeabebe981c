/*
 * Pins the arithmetic that turns a selection in tenths of a millimetre into device pixels, line
 * bytes and the size text. A length goes to units of 1/720 inch by a rounding MulDiv, then to
 * pixels by a division that rounds down. The case tables hold worked results, while the sweep over
 * resolutions and scales checks RectToPixels against ScannerPixels, a separate statement of the
 * same division. The tests share no state.
 */
#include "host/session/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "host/session/page_params.h"
#include "win16/gdi.h"

namespace host {
namespace {

// What the scanner computes for an extent of v units of 1/720 inch.
std::int64_t ScannerPixels(std::int64_t v, std::int64_t resolution, std::int64_t scale) {
  // 72000 is 720 units to the inch times 100 for the percentage. The product needs 64 bits: 6120
  // units at 300 dpi and 1620 % make 2974320000 before the division.
  return v * resolution * scale / 72000;
}

struct RectCase {
  const char* name;
  PageRect tenths;
  INT16 resolution;
  INT16 scale;
  PageRect pixels;
};

// The right edge is the left edge plus the converted width, not a conversion of its own: in the
// offset selection, 1100 alone would give 3118 units and 433 pixels, one more than 39 + 393.
TEST(RectToPixels, ConvertsEdgesAndExtentsAsTheScannerCounts) {
  const RectCase cases[] = {
      // 6120 x 10080 units at 100 dpi: 850 x 1400.
      {"default page at 100 dpi", {0, 0, 2159, 3556}, 100, 100, {0, 0, 850, 1400}},
      {"default page at 300 dpi", {0, 0, 2159, 3556}, 300, 100, {0, 0, 2550, 4200}},
      {"prescan at 50 dpi", {0, 0, 2159, 3556}, 50, 100, {0, 0, 425, 700}},
      // left 100 -> 283 units -> 39 px at 100 dpi; width 1000 -> 2835 units -> 393 px.
      {"offset selection", {100, 200, 1100, 1200}, 100, 100, {39, 78, 39 + 393, 78 + 393}},
      {"scale 200 doubles", {0, 0, 254, 254}, 100, 200, {0, 0, 200, 200}},
      {"odd scale floors", {0, 0, 1000, 1000}, 75, 33, {0, 0, 97, 97}},
      {"empty selection", {500, 500, 500, 500}, 300, 100, {590, 590, 590, 590}},
      // A restored configuration may put the selection left of or above the origin: edges round down.
      // left -100 -> -283 units -> -39.3 px -> -40; width 200 -> 567 units -> 78 px.
      {"negative left and top", {-100, -200, 100, 200}, 100, 100, {-40, -79, -40 + 78, -79 + 157}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PageRect got = RectToPixels(c.tenths, c.resolution, c.scale);
    EXPECT_EQ(got.left, c.pixels.left);
    EXPECT_EQ(got.top, c.pixels.top);
    EXPECT_EQ(got.right, c.pixels.right);
    EXPECT_EQ(got.bottom, c.pixels.bottom);
  }
}

// C++ division truncates toward zero and would turn -719 units into -99 pixels; the expected -100
// demands a floor, so that pixel 0 does not cover twice its share around the origin.
TEST(UnitsToPixels, RoundsDownOnBothSidesOfTheOrigin) {
  struct Case {
    std::int64_t units;
    INT16 resolution;
    INT16 scale;
    INT16 pixels;
  };
  const Case cases[] = {
      {1, 100, 100, 0},       {719, 100, 100, 99},    {720, 100, 100, 100},   {-1, 100, 100, -1},
      {-719, 100, 100, -100}, {-720, 100, 100, -100}, {-721, 100, 100, -101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitsToPixels(c.units, c.resolution, c.scale), c.pixels)
        << c.units << " units at " << c.resolution << " dpi and " << c.scale << " %";
  }
}

TEST(RectToPixels, WidthAgreesWithTheScannerForEveryResolutionAndScale) {
  for (INT16 resolution : {12, 50, 75, 100, 150, 200, 300}) {
    for (INT16 scale : {2, 50, 99, 100, 101, 250, 1620}) {
      for (INT16 width : {1, 7, 100, 1234, 2159}) {
        const PageRect rect{37, 0, static_cast<INT16>(37 + width), 10};
        const PageRect got = RectToPixels(rect, resolution, scale);
        const std::int64_t units = MulDiv(width, 720, 254);
        const std::int64_t expected = ScannerPixels(units, resolution, scale);
        // At 300 dpi and 1620 % a width of 2159 comes to 41310 pixels, more than an INT16 edge can
        // hold.
        if (got.left + expected > 32767) continue;  // saturated; pinned below
        ASSERT_EQ(got.right - got.left, expected)
            << "resolution " << resolution << " scale " << scale << " width " << width;
      }
    }
  }
}

TEST(RectToPixels, SaturatesInsteadOfWrapping) {
  // 30000 tenths are 85039 units and 574013 pixels here; cut to 16 bits that would read as -15811,
  // a right edge left of the origin.
  const PageRect got = RectToPixels({0, 0, 30000, 30000}, 300, 1620);
  EXPECT_EQ(got.right, 32767);
  EXPECT_EQ(got.bottom, 32767);
}

TEST(BytesPerLine, HoldsTheDeviceLineRoundedToFourBytes) {
  for (LONG width = 1; width <= 3000; ++width) {
    const LONG bilevel = BytesPerLine(width, 1);
    const LONG gray = BytesPerLine(width, 8);
    ASSERT_EQ(bilevel % 4, 0) << width;
    ASSERT_EQ(gray % 4, 0) << width;
    ASSERT_GE(bilevel, (width + 7) / 8) << width;
    // With the multiple of four and the lower bound, this leaves one possible value: 33 pixels
    // need 5 bytes and must get 8.
    ASSERT_LT(bilevel, (width + 7) / 8 + 4) << width;
    ASSERT_GE(gray, width) << width;
    // 4-bit gray arrives as ⌈px/2⌉ bytes that the driver widens to twice that in place.
    ASSERT_GE(gray, 2 * ((width + 1) / 2)) << width;
  }
}

TEST(BytesPerLine, EmptyOrNegativeWidthTakesNothing) {
  EXPECT_EQ(BytesPerLine(0, 8), 0);
  EXPECT_EQ(BytesPerLine(-5, 1), 0);
  EXPECT_EQ(BytesPerLine(2550, 1), 320);
  EXPECT_EQ(BytesPerLine(2550, 8), 2552);
}

TEST(ImageSizeText, ShowsPixelsAndBytesAndNothingNegative) {
  struct Case {
    const char* name;
    PageRect selection;
    INT16 resolution;
    INT16 bitsPerPixel;
    const char* text;
  };
  // 850 bits take 107 bytes, padded to 108, and 1400 such lines make 151200. A reversed side
  // counts as 0 pixels, which also brings the bytes to 0.
  const Case cases[] = {
      {"default page, line art", {0, 0, 2159, 3556}, 100, 1, "850 x 1400 pixels, 151200 bytes"},
      {"default page, gray", {0, 0, 2159, 3556}, 100, 8, "850 x 1400 pixels, 1192800 bytes"},
      {"bottom above top", {0, 3556, 2159, 0}, 100, 8, "850 x 0 pixels, 0 bytes"},
      {"right left of left", {2159, 0, 0, 3556}, 100, 8, "0 x 1400 pixels, 0 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageSizeText(c.selection, c.resolution, 100, c.bitsPerPixel), c.text) << c.name;
  }
}

}  // namespace
}  // namespace host
