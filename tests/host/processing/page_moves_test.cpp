// The full-size pixel moves on the page's own rows and the half-size sketch, against Leptonica's
// own operations on the same pixels.
#include "host/processing/page_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "tests/fakes/processing_pages.h"

namespace host::processing {
namespace {

using fakes::pages::FromPixels;
using fakes::pages::Gray;
using fakes::pages::RandomPixels;

TEST(PageMoves, TurnsMoveEveryPixelAsTheReferenceDoes) {
  for (const int bits : {1, 8}) {
    const Pixels page = RandomPixels(301, 517, bits, 11u + unsigned(bits));
    for (const int degrees : {0, 90, 180, 270, -90, 450}) {
      const Pixels turned = TurnedPixels(page, degrees);
      const Gray expected = fakes::pages::TurnedOrthogonal(FromPixels(page), ((degrees % 360) + 360) % 360);
      const Gray actual = FromPixels(turned);
      const std::string name = std::to_string(bits) + "-bit by " + std::to_string(degrees) + "°";
      EXPECT_EQ(turned.bitsPerPixel, bits) << name;
      ASSERT_EQ(actual.width, expected.width) << name;
      ASSERT_EQ(actual.height, expected.height) << name;
      EXPECT_EQ(actual.gray, expected.gray) << name;
    }
  }
}

TEST(PageMoves, ClippingKeepsThePixelsOfTheBoxWithWhitePadding) {
  for (const int bits : {1, 8}) {
    const Pixels page = RandomPixels(203, 151, bits, 5u + unsigned(bits));
    for (const Box box : {Box{0, 0, 203, 151}, Box{1, 2, 13, 9}, Box{7, 40, 101, 60}, Box{190, 150, 13, 1}}) {
      const Pixels clipped = ClippedPixels(page, box);
      PixPtr pix = ToPix(page);
      BOX* lept = boxCreate(box.left, box.top, box.width, box.height);
      PixPtr reference(pixClipRectangle(pix.get(), lept, nullptr));
      boxDestroy(&lept);
      // FromPix whitens the padding as the scanner's rows have it: the packed rows must match.
      const Pixels expected = FromPix(reference.get(), page.dpi);
      const std::string name = std::to_string(bits) + "-bit, box at " + std::to_string(box.left) + ", " +
                               std::to_string(box.top) + " of " + std::to_string(box.width);
      EXPECT_EQ(clipped.width, box.width) << name;
      EXPECT_EQ(clipped.rows, expected.rows) << name;
    }
  }
}

TEST(PageMoves, TheSketchIsLeptonicasDarkestOfFour) {
  for (const int bits : {1, 8}) {
    for (const int width : {2, 3, 640, 641}) {
      const Pixels page = RandomPixels(width, 301, bits, unsigned(width + bits));
      PixPtr fromRows = SketchOf(page);
      PixPtr pix = ToPix(page);
      PixPtr fromPix = SketchOf(pix.get());
      PixPtr reference(bits == 8 ? pixScaleGrayMinMax2(pix.get(), L_CHOOSE_MIN) : nullptr);
      l_int32 same = 0;
      pixEqual(fromRows.get(), fromPix.get(), &same);
      const std::string name = std::to_string(bits) + "-bit, " + std::to_string(width) + " wide";
      EXPECT_TRUE(same) << name;
      EXPECT_EQ(int(pixGetWidth(fromRows.get())), width / 2) << name;
      EXPECT_EQ(int(pixGetHeight(fromRows.get())), 150) << name;
      if (reference) {
        pixEqual(fromRows.get(), reference.get(), &same);
        EXPECT_TRUE(same) << name;
      }
    }
  }
}

TEST(PageMoves, TheInkIsLeptonicasCutAtTheLevel) {
  for (const int width : {1, 31, 32, 33, 640, 641}) {
    // Tall enough to be cut in several bands.
    PixPtr gray = ToPix(RandomPixels(width, 1031, 8, unsigned(width)));
    for (const int level : {1, 128, 255}) {
      PixPtr ours = InkOf(gray.get(), level);
      PixPtr reference(pixThresholdToBinary(gray.get(), level));
      l_int32 same = 0;
      pixEqual(ours.get(), reference.get(), &same);
      EXPECT_TRUE(same) << width << " wide, cut at " << level;
      // What lies past a row's end is clear, so that counting and filling words see nothing there.
      PixPtr unpadded(pixCopy(nullptr, ours.get()));
      pixSetPadBits(unpadded.get(), 0);
      l_int32 identical =
          pixGetWpl(ours.get()) == pixGetWpl(unpadded.get()) &&
          std::equal(pixGetData(ours.get()), pixGetData(ours.get()) + std::size_t(pixGetWpl(ours.get())) * 1031,
                     pixGetData(unpadded.get()));
      EXPECT_TRUE(identical) << width << " wide, cut at " << level << ": bits set past the rows' end";
    }
  }
}

TEST(PageMoves, HalvingByTheMeanIsLeptonicas) {
  for (const auto& [width, height] : {std::pair{2, 2}, {3, 5}, {640, 301}, {641, 1031}}) {
    PixPtr gray = ToPix(RandomPixels(width, height, 8, unsigned(width + height)));
    PixPtr ours = HalvedByMean(gray.get());
    PixPtr reference(pixScaleAreaMap2(gray.get()));
    l_int32 same = 0;
    pixEqual(ours.get(), reference.get(), &same);
    EXPECT_TRUE(same) << width << " x " << height;
  }
}

// The straightening against Leptonica's own rotation of the same page: the same sense, centre and
// size, and gray edges as smooth (a turn the wrong way or about another point differs by far more).
TEST(PageMoves, StraighteningTurnsAsLeptonicaDoes) {
  const Gray text = fakes::pages::TextPage(fakes::pages::Paragraphs()[2]);
  const Pixels page = fakes::pages::ToPixels(text);
  for (const double degrees : {-6.5, -0.8, 2.3, 9.0}) {
    PixPtr sketch;
    const Pixels ours = RotatedPixels(page, degrees, &sketch);
    PixPtr pix = ToPix(page);
    PixPtr theirs(pixRotate(pix.get(), l_float32(degrees * 3.14159265358979323846 / 180.0), L_ROTATE_AREA_MAP,
                            L_BRING_IN_WHITE, 0, 0));
    const Pixels reference = FromPix(theirs.get(), page.dpi);
    ASSERT_EQ(ours.width, reference.width) << degrees;
    ASSERT_EQ(ours.height, reference.height) << degrees;
    double difference = 0;
    for (std::size_t i = 0; i < ours.rows.size(); ++i)
      difference += std::abs(int(ours.rows[i]) - int(reference.rows[i]));
    EXPECT_LT(difference / double(ours.rows.size()), 1.0) << "mean difference at " << degrees << "°";
    // The sketch made in the same pass is the sketch of the result.
    PixPtr again = SketchOf(ours);
    l_int32 same = 0;
    pixEqual(sketch.get(), again.get(), &same);
    EXPECT_TRUE(same) << degrees;
  }
}

}  // namespace
}  // namespace host::processing

namespace host::processing {
namespace {

// Straightened and cropped together, only the kept part of the page is turned back: the sheet comes
// out level, where it lay before it was turned, at its own size, and still judged as text.
TEST(PageMoves, ASheetTurnedOnTheGlassIsStraightenedAndCroppedInOnePass) {
  using fakes::pages::kDpi;
  constexpr int kSheetX = 700, kSheetY = 900;
  fakes::pages::Gray sheet = fakes::pages::Sheet(5, 7, 245);
  fakes::pages::Lay(sheet, fakes::RenderParagraph(fakes::pages::Paragraphs()[4], 11, kDpi, 4.2), kDpi / 4, kDpi / 4);
  fakes::pages::Gray glass = fakes::pages::Sheet(8.5, 11, 150);
  for (int y = 0; y < sheet.height; ++y) {
    std::copy_n(sheet.gray.begin() + std::ptrdiff_t(y) * sheet.width, sheet.width,
                glass.gray.begin() + std::ptrdiff_t(y + kSheetY) * glass.width + kSheetX);
  }
  const int twoMillimetres = int(std::lround(2 * kDpi / 25.4));
  for (const double degrees : {-4.0, 2.5, 7.0}) {
    fakes::pages::Gray turned = fakes::pages::Turned(glass, degrees, 150);
    fakes::pages::Soil(turned, 5, 100, 2, unsigned(degrees * 10 + 50));
    Steps steps;
    steps.deskew = steps.cropAuto = true;
    steps.skipBlankPercent = kDefaultBlankPercent;
    const Outcome outcome = RunSteps(fakes::pages::ToPixels(turned), steps);
    const std::string name = "turned by " + std::to_string(degrees) + "°";
    EXPECT_NEAR(outcome.skewDegrees, degrees, 0.1) << name;
    ASSERT_TRUE(outcome.cropped) << name;
    EXPECT_NEAR(outcome.cropLeft, kSheetX, twoMillimetres) << name;
    EXPECT_NEAR(outcome.cropTop, kSheetY, twoMillimetres) << name;
    EXPECT_NEAR(outcome.page.width, sheet.width, 2 * twoMillimetres) << name;
    EXPECT_NEAR(outcome.page.height, sheet.height, 2 * twoMillimetres) << name;
    EXPECT_FALSE(outcome.blank) << name << ": ink " << outcome.inkPercent << " %";
    // The kept part shows what the glass showed there before it was turned.
    double difference = 0;
    const fakes::pages::Gray result = FromPixels(outcome.page);
    for (int y = 0; y < result.height; ++y) {
      for (int x = 0; x < result.width; ++x) {
        const int before =
            glass.gray[std::size_t(y + outcome.cropTop) * std::size_t(glass.width) + std::size_t(x + outcome.cropLeft)];
        difference += std::abs(int(result.gray[std::size_t(y) * std::size_t(result.width) + std::size_t(x)]) - before);
      }
    }
    EXPECT_LT(difference / (double(result.width) * result.height), 12.0) << name << ": mean difference";
    PixPtr again = ToPix(outcome.page);
    const Skew left = FindSkew(again.get());
    ASSERT_TRUE(left.found) << name;
    EXPECT_NEAR(left.degrees, 0.0, 0.1) << name;
  }
}

}  // namespace
}  // namespace host::processing
