// How the page names scans: which patterns can name a file of the output folder, and the names.
#include "app/ui/document/scan_naming.h"

#include <gtest/gtest.h>

namespace app::ui {
namespace {

TEST(ScanNaming, TakesOnlyPatternsThatNameAFileOfTheOutputFolder) {
  struct Case {
    const char* pattern;
    bool taken;
  };
  // A pattern needs exactly one {n}: "scan" has none and "{n}-{n}" has two. The last row is
  // refused for its length, since digits as such pass in "Invoice (2024), page {n}".
  const Case cases[] = {
      {"scan-{n}", true},
      {"Invoice (2024), page {n}", true},
      {"{n}", true},
      {"", false},
      {"scan", false},
      {"{n}-{n}", false},
      {"../scan-{n}", false},
      {"dir/scan-{n}", false},
      {"scan\\{n}", false},
      {".hidden-{n}", false},
      {" scan-{n}", false},
      {"scan-{n}\n", false},
      {"scan:{n}", false},
      {"sc\xc3\xa4n-{n}", false},
      {"01234567890123456789012345678901234567890123456789012345678901{n}", false},
  };
  for (const Case& c : cases) {
    // CheckNamePattern returns a value only when it refuses, so an empty result means the pattern
    // is taken.
    EXPECT_EQ(!CheckNamePattern(c.pattern).has_value(), c.taken) << '"' << c.pattern << '"';
  }
}

TEST(ScanNaming, NumbersInFourDigitsAndAddsTheFormatsExtension) {
  EXPECT_EQ(ScanFileName({host::ImageFormat::kPng, "scan-{n}"}, 1), "scan-0001.png");
  EXPECT_EQ(ScanFileName({host::ImageFormat::kTiff, "page {n} of the book"}, 42), "page 0042 of the book.tiff");
  // 9999 is the largest number that four digits hold.
  EXPECT_EQ(ScanFileName({host::ImageFormat::kPnm, "{n}"}, 9999), "9999.pnm");
}

TEST(ScanNaming, OffersEveryFormatOfTheHostByTheNameTheHostTakes) {
  const auto names = OfferedFormatNames();
  // The sizes must match before the loop, which uses one index for both lists; the order of the
  // names therefore counts too.
  ASSERT_EQ(names.size(), std::size(host::kImageFormats));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(host::ImageFormatFromName(names[i]), host::kImageFormats[i]) << names[i];
  }
}

// A format chosen before the mode never costs a scan: a depth it cannot hold goes to PNG instead.
TEST(ScanNaming, AScanGoesToTheChosenFormatWhenItCanHoldTheScansDepthElseToPng) {
  struct Case {
    host::ImageFormat chosen;
    int bitsPerPixel;
    host::ImageFormat written;
  };
  using F = host::ImageFormat;
  // JPEG at 1 bit is the one pair that changes format; the other rows show that 1 bit alone, or
  // JPEG alone, does not cause it.
  const Case cases[] = {
      {F::kJpeg, 1, F::kPng},  {F::kJpeg, 8, F::kJpeg}, {F::kPnm, 1, F::kPnm}, {F::kPnm, 8, F::kPnm},
      {F::kTiff, 1, F::kTiff}, {F::kPdf, 1, F::kPdf},   {F::kPng, 1, F::kPng}, {F::kPdf, 8, F::kPdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(host::ImageFormatName(c.chosen)) + " at " + std::to_string(c.bitsPerPixel) + " bits");
    EXPECT_EQ(FormatForScan(c.chosen, c.bitsPerPixel), c.written);
    // The two functions must agree: a reason is given exactly when the format was replaced. JPEG
    // at 1 bit has one and becomes PNG, JPEG at 8 bits has none and stays.
    EXPECT_EQ(WhyFormatCannotHold(c.chosen, c.bitsPerPixel).has_value(), c.written != c.chosen);
  }
  EXPECT_NE(WhyFormatCannotHold(F::kJpeg, 1)->find("line art"), std::string::npos);
}

}  // namespace
}  // namespace app::ui
