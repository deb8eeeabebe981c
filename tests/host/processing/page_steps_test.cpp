/*
 * Runs the page steps on pages drawn with a known turn, skew, place or amount of print, and
 * compares what they find with what was put in. Most pages start as a gray sheet, are turned or
 * soiled, and are then converted to the scanner's packed rows. From there a test either calls a
 * single finder on a Leptonica image or passes the rows to RunSteps with only the switches it
 * needs and reads the Outcome. Pages that offer nothing to act on matter as much as the others:
 * their rows must come back byte for byte, with a note or warning where a step gave up.
 */
#include "host/processing/page_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "tests/fakes/processing_pages.h"

namespace host::processing {
namespace {

using fakes::pages::FromPixels;
using fakes::pages::Gray;
using fakes::pages::kDpi;
using fakes::pages::Paragraphs;
using fakes::pages::RandomPixels;
using fakes::pages::ToLineArt;
using fakes::pages::ToPixels;

// Neither 37 nor 23 is a multiple of 8, so one-bit rows end within a byte both before and after a
// quarter turn. The comparison goes through gray, which lets one reference serve both depths.
TEST(Rotation, OrthogonalTurnsMoveEveryPixelAsTheReferenceDoes) {
  for (const int bits : {1, 8}) {
    const Pixels page = RandomPixels(37, 23, bits, 7u + unsigned(bits), 200);
    for (const int degrees : {0, 90, 180, 270}) {
      PixPtr pix = ToPix(page);
      const Pixels turned = FromPix(RotateOrthogonal(pix.get(), degrees).get(), page.dpi);
      const Gray expected = fakes::pages::TurnedOrthogonal(FromPixels(page), degrees);
      const Gray actual = FromPixels(turned);
      const std::string name = std::to_string(bits) + "-bit by " + std::to_string(degrees) + "°";
      EXPECT_EQ(turned.bitsPerPixel, bits) << name;
      EXPECT_EQ(turned.dpi, page.dpi) << name;
      // The sizes are asserted first: a quarter turn must swap them to 23 x 37, and comparing
      // pixels of differently shaped pages would say little.
      ASSERT_EQ(actual.width, expected.width) << name;
      ASSERT_EQ(actual.height, expected.height) << name;
      EXPECT_EQ(actual.gray, expected.gray) << name;
      // The packed rows, padding bits included, as the writers get them.
      if (degrees == 0) {
        // Only the unturned page can be compared with the source's own rows; this holds the way
        // through Leptonica's format and back to the exact bytes.
        EXPECT_EQ(turned.rows, page.rows) << name;
      }
    }
  }
}

// The same reference as above, now through RunSteps. Turning the other way would give the same
// size of 19 x 41, so only the pixels tell clockwise from anticlockwise.
TEST(Rotation, StepsRotateClockwiseAndKeepTheDpi) {
  const Pixels page = RandomPixels(41, 19, 8, 3, 200);
  Steps steps;
  steps.rotate = 90;
  const Outcome outcome = RunSteps(page, steps);
  EXPECT_EQ(FromPixels(outcome.page).gray, fakes::pages::TurnedOrthogonal(FromPixels(page), 90).gray);
  EXPECT_EQ(outcome.page.dpi, 200);
  EXPECT_FALSE(outcome.notes.empty());
}

// A scan's page is ten megabytes: one that no step moves is handed back, not copied.
TEST(Steps, APageTakenThatNoStepMovesComesBackAsItIs) {
  // The buffer's address and a copy of its bytes are taken before the page is moved from. The same
  // address afterwards shows that nothing was copied, and the same bytes show that nothing was
  // changed in place. The blank check is switched on because it only measures the page.
  Pixels page = RandomPixels(64, 48, 8, 9);
  const std::vector<std::uint8_t> rows = page.rows;
  const std::uint8_t* data = page.rows.data();
  Steps steps;
  steps.skipBlankPercent = kDefaultBlankPercent;
  const Outcome outcome = RunSteps(std::move(page), steps);
  EXPECT_EQ(outcome.page.rows.data(), data);
  EXPECT_EQ(outcome.page.rows, rows);
}

// A scan area can be as small as a pixel, or a strip: every step copes, and what it hands back is a
// page that still has pixels.
TEST(Steps, EveryStepCopesWithTinyPagesAndStrips) {
  // All the finders run together, so each also meets whatever the one before it left of the page.
  Steps all;
  all.autoRotate = all.deskew = all.cropAuto = true;
  all.skipBlankPercent = kDefaultBlankPercent;
  for (const int bits : {1, 8}) {
    // Halving a side of one pixel gives 1 / 2 = 0, so these sizes reach the case where a half-size
    // sketch would have no pixels. The strips of 7 x 500 and 500 x 7 are long one way and almost
    // nothing the other.
    for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {3, 1}, {1, 3}, {7, 500}, {500, 7}, {33, 65}}) {
      const Pixels page = RandomPixels(width, height, bits, unsigned(width * 31 + height));
      const std::string name = std::to_string(bits) + "-bit " + std::to_string(width) + " x " + std::to_string(height);
      Outcome outcome;
      ASSERT_NO_THROW(outcome = RunSteps(page, all)) << name;
      EXPECT_GT(outcome.page.width, 0) << name;
      EXPECT_GT(outcome.page.height, 0) << name;
      EXPECT_EQ(outcome.page.bitsPerPixel, bits) << name;
      // The size is worked out from the returned page, since a step may have turned or cropped it.
      // One-bit rows are rounded up to whole bytes, with nothing added beyond that: 33 pixels take
      // (33 + 7) / 8 = 5 bytes.
      const std::size_t rowBytes =
          bits == 1 ? (std::size_t(outcome.page.width) + 7) / 8 : std::size_t(outcome.page.width);
      EXPECT_EQ(outcome.page.rows.size(), rowBytes * std::size_t(outcome.page.height)) << name;
    }
  }
}

// Rendered once: the paragraph page the skew cases turn.
const Gray& SkewPage() {
  // Drawn on the first call and shared from then on, so callers must work on a turned copy and
  // never change it.
  static const Gray page = fakes::pages::TextPage(Paragraphs()[0] + " " + Paragraphs()[1] + " " + Paragraphs()[2]);
  return page;
}

// The angles cover both directions and both ends of the range. At 0.0 the skew must still be
// reported as found: a level page of text is a measurement of zero, not a failure to measure.
TEST(Skew, FoundWithinATenthOfADegreeUpToTenDegreesEitherWay) {
  for (const double degrees : {-10.0, -7.3, -4.0, -1.6, -0.4, 0.0, 0.7, 2.3, 5.5, 8.8, 10.0}) {
    Gray page = fakes::pages::Turned(SkewPage(), degrees);
    // Adding 100 keeps the number from going negative before it becomes unsigned: -10.0 gives 0
    // and 10.0 gives 200, so each angle has a number of its own.
    fakes::pages::Soil(page, 8, 300, 2, unsigned(std::lround(degrees * 10 + 100)));
    PixPtr pix = ToPix(ToPixels(page));
    const Skew skew = FindSkew(pix.get());
    EXPECT_TRUE(skew.found) << degrees << "°";
    EXPECT_NEAR(skew.degrees, degrees, 0.1) << "turned by " << degrees << "°";
  }
}

// The outcome reports the skew the page had, 3.0, not the correction applied. The depth and the
// size must stay as they were, although the turning moves print towards the edges.
TEST(Skew, LineArtIsStraightenedAndStaysLineArtOfTheSameSize) {
  const Pixels page = ToLineArt(fakes::pages::Turned(SkewPage(), 3.0));
  Steps steps;
  steps.deskew = true;
  const Outcome outcome = RunSteps(page, steps);
  EXPECT_NEAR(outcome.skewDegrees, 3.0, 0.1);
  EXPECT_EQ(outcome.page.bitsPerPixel, 1);
  EXPECT_EQ(outcome.page.width, page.width);
  EXPECT_EQ(outcome.page.height, page.height);
  // Straightened: measured again, the lines lie level.
  PixPtr again = ToPix(outcome.page);
  // Reporting the right angle does not prove the page was turned the right way: a correction in
  // the wrong direction would leave about 6 degrees here.
  const Skew left = FindSkew(again.get());
  ASSERT_TRUE(left.found);
  EXPECT_NEAR(left.degrees, 0.0, 0.1);
}

// Soil alone must not be taken for lines. Without a measured angle the page must not be resampled
// at all, so its rows are compared byte for byte.
TEST(Skew, APageWithoutTextKeepsItsPixelsAndSaysSo) {
  Gray page = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Soil(page, 6, 50, 2, 5);
  const Pixels pixels = ToPixels(page);
  Steps steps;
  steps.deskew = true;
  const Outcome outcome = RunSteps(pixels, steps);
  EXPECT_EQ(outcome.page.rows, pixels.rows);
  EXPECT_EQ(outcome.skewDegrees, 0);
  // Asserted, because the next line reads the first note; exactly one also means that no other
  // step had anything to say.
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_NE(outcome.notes[0].find("no text lines"), std::string::npos) << outcome.notes[0];
}

// Each page joins two neighbouring paragraphs, the last one wrapping round to the first.
TEST(Upright, AllFourTurnsOfTenTextPagesAreFound) {
  for (std::size_t i = 0; i < Paragraphs().size(); ++i) {
    const Gray upright = fakes::pages::TextPage(Paragraphs()[i] + " " + Paragraphs()[(i + 1) % Paragraphs().size()]);
    for (const int lying : {0, 90, 180, 270}) {
      Gray page = fakes::pages::TurnedOrthogonal(upright, lying);
      fakes::pages::Soil(page, 6, 100, 1, unsigned(i * 4 + std::size_t(lying / 90)));
      PixPtr pix = ToPix(ToPixels(page));
      const std::optional<int> turn = FindUprightTurn(pix.get(), kDpi);
      ASSERT_TRUE(turn.has_value()) << "page " << i << " lying turned by " << lying << "°";
      // The turn found must complete the circle: a page lying at 90 needs 270, as (90 + 270) % 360
      // = 0, and one lying at 0 needs 0.
      EXPECT_EQ((lying + *turn) % 360, 0) << "page " << i << " lying turned by " << lying << "°, turned " << *turn;
    }
  }
}

// The page does lie turned by 90 degrees, yet it must stay so: a few characters are too weak a
// basis, and the step leaves the page alone rather than guess. The note tells the user why.
TEST(Upright, APageWithTooLittleTextIsLeftAsItIs) {
  Gray page = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Lay(page, fakes::RenderParagraph("Fig. 3", 11, kDpi, 2), 900, 1400);
  const Pixels pixels = ToPixels(fakes::pages::TurnedOrthogonal(page, 90));
  Steps steps;
  steps.autoRotate = true;
  const Outcome outcome = RunSteps(pixels, steps);
  EXPECT_EQ(outcome.turnedDegrees, 0);
  EXPECT_EQ(outcome.page.rows, pixels.rows);
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_NE(outcome.notes[0].find("too little text"), std::string::npos) << outcome.notes[0];
}

// A till receipt: a narrow strip of paper with a few short lines.
Gray Receipt(std::uint8_t paper) {
  Gray receipt = fakes::RenderParagraph(
      "CORNER SHOP 12 High Street. Bread 2.10 Milk 0.95 Apples 3.40 Coffee 5.99 Total 12.44 Cash 20.00 "
      "Change 7.56 Thank you for shopping with us.",
      9, kDpi, 2.2);
  // Caps the brightness at the paper's shade: with 245, white 255 becomes 245, while ink darker
  // than that keeps its value.
  for (std::uint8_t& p : receipt.gray) p = std::min(p, paper);
  return receipt;
}

// The tolerance is two millimetres in pixels; at 300 dpi that is 2 * 300 / 25.4 = 23.6, rounded to
// 24.
TEST(Crop, AReceiptAnywhereOnTheGlassIsFoundWithinTwoMillimetres) {
  const int twoMillimetres = int(std::lround(2 * kDpi / 25.4));
  const Gray receipt = Receipt(245);
  struct Place {
    int x, y;
  };
  // The places include the corner, where the paper touches two edges of the glass and shows no
  // border there, a gap of 5 pixels at the right, and the bottom edge. The last two are worked out
  // from the receipt's size, since the copy below has no bounds check and the strip must fit on
  // the sheet.
  for (const Place place : {Place{0, 0}, Place{40, 60}, Place{1200, 300}, Place{2550 - receipt.width - 5, 1700},
                            Place{800, 3300 - receipt.height}}) {
    // The lid shows mid gray around the paper.
    Gray glass = fakes::pages::Sheet(8.5, 11, 150);
    for (int y = 0; y < receipt.height; ++y) {
      for (int x = 0; x < receipt.width; ++x) {
        glass.gray[std::size_t(place.y + y) * std::size_t(glass.width) + std::size_t(place.x + x)] =
            receipt.gray[std::size_t(y) * std::size_t(receipt.width) + std::size_t(x)];
      }
    }
    fakes::pages::Soil(glass, 5, 100, 2, unsigned(place.x + place.y));
    PixPtr pix = ToPix(ToPixels(glass));
    const CropBox box = FindCrop(pix.get(), kDpi);
    const std::string name = "receipt at " + std::to_string(place.x) + ", " + std::to_string(place.y);
    // The box must come from the paper standing out against the lid; one drawn round the print
    // alone would be a different kind of result, even if it were close.
    ASSERT_EQ(box.found, CropBox::Found::kPaper) << name;
    EXPECT_NEAR(box.left, place.x, twoMillimetres) << name;
    EXPECT_NEAR(box.top, place.y, twoMillimetres) << name;
    // The right and bottom edges are compared as positions rather than as width and height, so
    // that each of the four edges is held to the tolerance by itself.
    EXPECT_NEAR(box.left + box.width, place.x + receipt.width, twoMillimetres) << name;
    EXPECT_NEAR(box.top + box.height, place.y + receipt.height, twoMillimetres) << name;
  }
}

// White paper up to every edge leaves no outline to find, so the crop has to go by the ink
// instead.
TEST(Crop, WhereThePaperFillsTheGlassThePrintedPartIsKept) {
  Gray page = fakes::pages::Sheet(8.5, 11);
  const Gray text = fakes::RenderParagraph(Paragraphs()[3], 11, kDpi, 3);
  fakes::pages::Lay(page, text, 700, 900);
  fakes::pages::Soil(page, 5, 200, 2, 11);
  Steps steps;
  steps.cropAuto = true;
  const Outcome outcome = RunSteps(ToPixels(page), steps);
  ASSERT_TRUE(outcome.cropped);
  // The paragraph's own margin is half an inch of white; the crop keeps the ink and a little more.
  const int inkLeft = 700 + kDpi / 2, inkTop = 900 + kDpi / 2;
  // The crop must begin outside the ink, but by less than a quarter inch. At 300 dpi the ink
  // starts at 700 + 150 = 850, so the left edge has to fall between 775 and 850, and the top
  // likewise.
  EXPECT_LT(outcome.cropLeft, inkLeft);
  EXPECT_GT(outcome.cropLeft, inkLeft - kDpi / 4);
  EXPECT_LT(outcome.cropTop, inkTop);
  EXPECT_GT(outcome.cropTop, inkTop - kDpi / 4);
  EXPECT_LT(outcome.page.width, text.width);
  EXPECT_LT(outcome.page.height, text.height);
  EXPECT_EQ(outcome.page.dpi, kDpi);
}

// With neither a paper's edge nor print to go by, cropping to the specks would lose the page. It
// is kept whole, and this is reported as a warning, not as a note.
TEST(Crop, AnEmptyGlassKeepsTheWholePageAndSaysSo) {
  Gray page = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Soil(page, 5, 200, 2, 13);
  const Pixels pixels = ToPixels(page);
  Steps steps;
  steps.cropAuto = true;
  const Outcome outcome = RunSteps(pixels, steps);
  EXPECT_FALSE(outcome.cropped);
  EXPECT_EQ(outcome.page.rows, pixels.rows);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_NE(outcome.warnings[0].find("whole page is kept"), std::string::npos) << outcome.warnings[0];
}

// The pages are chosen close to the limit from both sides: very little real print against plenty
// of dirt, bleed-through and shadow. Each is judged in gray and in line art, where a pixel is only
// black or white and faint marks can no longer be told by their shade.
TEST(Blank, NoTextPageIsJudgedBlankAndSoiledEmptyPagesAre) {
  struct Case {
    const char* name;
    Gray page;
    bool blank;
  };
  Gray oneLine = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Lay(oneLine, fakes::RenderParagraph("See overleaf.", 10, kDpi, 3), 600, 2400);
  Gray twoWords = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Lay(twoWords, fakes::RenderParagraph("Page 2", 10, kDpi, 3), 1100, 3000);
  Gray specks = fakes::pages::Sheet(8.5, 11);
  fakes::pages::Soil(specks, 8, 2000, 2, 17);
  Gray bleed = fakes::pages::Sheet(8.5, 11);
  fakes::pages::BleedThrough(bleed, fakes::pages::TextPage(Paragraphs()[4] + " " + Paragraphs()[5]), 190);
  fakes::pages::Soil(bleed, 6, 500, 2, 19);
  Gray edges = fakes::pages::Sheet(8.5, 11);
  // The shadow of the glass's edge along one side.
  for (int y = 0; y < edges.height; ++y) {
    // A dark strip 20 pixels wide down the whole height. It covers far more area than a few words
    // do, so the measure cannot simply count dark pixels and still tell the two apart.
    for (int x = 0; x < 20; ++x) edges.gray[std::size_t(y) * std::size_t(edges.width) + std::size_t(x)] = 40;
  }
  std::vector<Case> cases;
  cases.push_back({"a full text page", fakes::pages::TextPage(Paragraphs()[6]), false});
  cases.push_back({"one short line", oneLine, false});
  cases.push_back({"two words at the foot", twoWords, false});
  cases.push_back({"a white page", fakes::pages::Sheet(8.5, 11), true});
  cases.push_back({"specks", specks, true});
  cases.push_back({"light bleed-through and specks", bleed, true});
  cases.push_back({"the glass's edge in shadow", edges, true});
  for (const Case& c : cases) {
    for (const bool lineArt : {false, true}) {
      PixPtr pix = ToPix(lineArt ? ToLineArt(c.page) : ToPixels(c.page));
      const double ink = InkPercent(pix.get(), kDpi);
      // Blank means strictly below the limit, so a page whose ink is exactly at it counts as
      // printed.
      EXPECT_EQ(ink < kDefaultBlankPercent, c.blank)
          << c.name << (lineArt ? " in line art" : " in gray") << ": ink " << ink << " %";
    }
  }
}

}  // namespace
}  // namespace host::processing
