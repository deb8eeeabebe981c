// Scans through the byte interface: how many lines of what size, and the faults that break them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scanner/emulator.h"
#include "scanner/gray_image.h"
#include "scanner/tone_curve.h"
#include "scanner/transcript.h"
#include "tests/scanner/scan_session.h"

namespace scanner {
namespace {

using testing::Exchange;
using testing::ProgramCommands;
using testing::Scan;
using testing::ScanRequest;

// Kept apart from the text that follows because a hex escape takes in every hex digit after it:
// "\x1bE" would be read as one number, not as escape and E. As a std::string it also lets the
// commands be joined with +.
const std::string kEsc = "\x1b";

// Reads lines the way the driver does, one read of exactly one line each, until the device
// delivers less; returns the sizes of what each read delivered.
std::vector<std::size_t> ReadLines(Emulator& emulator, std::size_t bytesPerLine, int maxReads) {
  std::vector<std::uint8_t> line(bytesPerLine);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < maxReads; ++i) {
    std::size_t n = emulator.Read(line);
    sizes.push_back(n);
    // Only an empty read ends the loop early, and its 0 is recorded too. A short line does not
    // stop it, so the lines after a short one still show up in the sizes.
    if (n == 0) break;
  }
  return sizes;
}

// Lengths are in units of 1/720 inch. At 100 dpi, 720 units make 100 pixels and 144 units make 144
// * 100 / 720 = 20 lines.
ScanRequest SmallWindow() {
  ScanRequest r;
  r.resolution = 100;
  r.left = 720;
  r.top = 720;
  r.width = 720;   // 100 pixels
  r.height = 144;  // 20 lines
  r.dataType = 4;
  return r;
}

// The settings go out before the start command, which scans with whatever is programmed by then.
// Replies are discarded.
void Start(Emulator& emulator, const ScanRequest& r) { Exchange(emulator, ProgramCommands(r) + kEsc + "*f0S"); }

TEST(ScannerScan, SendsExactlyTheLinesOfTheWindow) {
  struct Case {
    const char* name;
    int dataType;
    const char* model;
    std::size_t bytesPerLine;
  };
  // For 100 pixels, 8 bits take 100 bytes and 4 bits take 50. One bit takes 12.5, rounded up to 13
  // with padding. The same data type 4 gives 8 or 4 bits depending on the model.
  const Case cases[] = {
      {"8-bit gray", 4, "9195A", 100},
      {"4-bit gray", 4, "9100", 50},
      {"line art", 0, "9195A", 13},
      {"halftone", 3, "9195A", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorOptions options;
    options.model = c.model;
    Emulator emulator(options);
    ScanRequest r = SmallWindow();
    r.dataType = c.dataType;
    Start(emulator, r);
    ASSERT_TRUE(emulator.Scanning());
    // The limit of 100 reads lies far above the 21 expected, so surplus lines would appear in the
    // sizes instead of being cut off.
    auto sizes = ReadLines(emulator, c.bytesPerLine, 100);
    std::vector<std::size_t> expected(20, c.bytesPerLine);
    expected.push_back(0);
    EXPECT_EQ(sizes, expected);
    EXPECT_FALSE(emulator.Scanning());
  }
}

TEST(ScannerScan, SmallReadsTakeALineInPieces) {
  Emulator emulator;
  Start(emulator, SmallWindow());
  // Seven does not divide 100, so the pieces cannot line up with the end of a line. The total must
  // still be exact, whether or not a read stops there.
  std::uint8_t piece[7];
  std::size_t total = 0;
  while (std::size_t n = emulator.Read(piece)) total += n;
  EXPECT_EQ(total, 20u * 100u);
}

TEST(ScannerScan, Faults) {
  struct Case {
    const char* name;
    std::function<void(Faults&)> inject;
    std::vector<std::size_t> sizes;
    DeviceError error;
    bool hungUp;
  };
  // The "after" faults count complete lines, so 0 strikes before the first one. shortLine is the
  // number of the line itself, counted from 1. A hang-up leaves the device error at none and shows
  // only in HungUp.
  const std::vector<Case> cases = {
      {"paper jam after 3 lines",
       [](Faults& f) { f.paperJamAfterLines = 3; },
       {100, 100, 100, 0},
       DeviceError::kPaperJam,
       false},
      {"paper jam at the start", [](Faults& f) { f.paperJamAfterLines = 0; }, {0}, DeviceError::kPaperJam, false},
      {"hardware failure after 2 lines",
       [](Faults& f) { f.hardwareFailureAfterLines = 2; },
       {100, 100, 0},
       DeviceError::kHardwareFailure,
       false},
      {"short second line", [](Faults& f) { f.shortLine = 2; }, {100, 50, 100}, DeviceError::kNone, false},
      {"hang-up after 2 lines", [](Faults& f) { f.hangUpAfterLines = 2; }, {100, 100, 0}, DeviceError::kNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorOptions options;
    // The fault is set in the options before the emulator is built from them.
    c.inject(options.faults);
    Emulator emulator(options);
    Start(emulator, SmallWindow());
    // Reads exactly as often as the case lists sizes. The short-line case therefore ends after
    // three reads, with the rest of its scan unread.
    EXPECT_EQ(ReadLines(emulator, 100, static_cast<int>(c.sizes.size())), c.sizes);
    EXPECT_EQ(emulator.Error(), c.error);
    EXPECT_EQ(emulator.HungUp(), c.hungUp);
  }
}

TEST(ScannerScan, HungUpDeviceIgnoresCommands) {
  EmulatorOptions options;
  options.faults.hangUpAfterLines = 0;
  Emulator emulator(options);
  Start(emulator, SmallWindow());
  std::uint8_t byte;
  EXPECT_EQ(emulator.Read(std::span(&byte, 1)), 0u);
  EXPECT_TRUE(emulator.HungUp());
  // Elsewhere this inquiry is answered with 0; after a hang-up there is no reply at all.
  EXPECT_EQ(Exchange(emulator, kEsc + "*s257E"), "");
}

TEST(ScannerScan, ResetDuringTheScanStopsTheLines) {
  Emulator emulator;
  Start(emulator, SmallWindow());
  std::uint8_t half[50];
  // Taking half of a 100-byte line leaves 50 bytes waiting when the reset arrives.
  ASSERT_EQ(emulator.Read(half), 50u);
  // The reply must be the answer to the inquiry and nothing else. Leftover image bytes in front of
  // it would break the comparison.
  EXPECT_EQ(Exchange(emulator, kEsc + "E" + kEsc + "*s257E"), kEsc + "*s257d0E");
  EXPECT_FALSE(emulator.Scanning());
  // Asking for the reset also clears it, so a second call returns false.
  EXPECT_TRUE(emulator.TakeReset());
  EXPECT_FALSE(emulator.TakeReset());
}

TEST(ScannerScan, PacedByItsCallerASlowDeviceSaysWhenTheNextLineIsDue) {
  EmulatorOptions options;
  options.faults.lineDelay = std::chrono::milliseconds(30);
  Emulator emulator(options);
  // In this mode an empty read can mean "not yet" as well as the end of the scan. Scanning and
  // NextLineDue tell the two apart.
  emulator.SetPacedByCaller(true);
  Start(emulator, SmallWindow());
  std::uint8_t line[100];
  EXPECT_EQ(emulator.Read(line), 0u) << "nothing before the line is due, and no sleep in the read";
  const auto due = emulator.NextLineDue();
  // A fatal check, because the due time is dereferenced below.
  ASSERT_TRUE(due.has_value());
  EXPECT_TRUE(emulator.Scanning());
  std::this_thread::sleep_until(*due);
  EXPECT_GT(emulator.Read(line), 0u);
  EXPECT_EQ(Exchange(emulator, kEsc + "E"), "") << "a reset is taken between lines";
  // The reset ended the scan, so no further line can be due.
  EXPECT_FALSE(emulator.NextLineDue().has_value());
}

TEST(ScannerScan, AHungUpLineTakesTheScanAndItsBytesWithIt) {
  EmulatorOptions options;
  // An error present from the beginning lets the test see that a hang-up clears the scan but not
  // the device's state.
  options.currentError = DeviceError::kPaperJam;
  Emulator emulator(options);
  // With rendering ahead, whole lines may be queued besides the half-read one, and the hang-up has
  // to drop them as well.
  emulator.SetRenderAhead(4);
  Start(emulator, SmallWindow());
  std::uint8_t half[50];
  ASSERT_EQ(emulator.Read(half), 50u);
  emulator.LineHungUp();
  EXPECT_FALSE(emulator.Scanning());
  EXPECT_EQ(emulator.Pending(), 0u);
  EXPECT_EQ(emulator.Read(half), 0u);
  EXPECT_EQ(emulator.Error(), DeviceError::kPaperJam) << "the scanner's error stays";
  // The reply carries the length of the data before the data: 5, then the five characters of the
  // model.
  EXPECT_EQ(Exchange(emulator, kEsc + "*s3E"), kEsc + "*s3d5W9195A") << "and the next client is answered";
}

TEST(ScannerScan, WindowMovedOffThePlatenIsRefusedAtTheStart) {
  // Each value fits when it is sent; only together do they leave the platen.
  Emulator emulator;
  // Width and offset add up to 7000 units, more than the 6120 units of a platen 215.9 mm wide. The
  // error is still 0 here, since the sum is checked only at the start command.
  EXPECT_EQ(Exchange(emulator, kEsc + "*a6000P" + kEsc + "*a1000X" + kEsc + "*s257E"), kEsc + "*s257d0E");
  Exchange(emulator, kEsc + "*f0S");
  EXPECT_FALSE(emulator.Scanning());
  EXPECT_EQ(Exchange(emulator, kEsc + "*s259E"), kEsc + "*s259d3E");
}

TEST(ScannerScan, EmptyWindowSendsNothing) {
  Emulator emulator;
  // A width of 0 is not an error: the start yields no data and the device error stays at none.
  Exchange(emulator, kEsc + "*a0P" + kEsc + "*f0S");
  std::uint8_t buffer[16];
  EXPECT_EQ(emulator.Read(buffer), 0u);
  EXPECT_EQ(emulator.Error(), DeviceError::kNone);
}

TEST(ScannerScan, TranscriptShowsCommandsRepliesAndLines) {
  std::ostringstream text;
  Transcript transcript(text);
  EmulatorOptions options;
  options.faults.shortLine = 2;
  Emulator emulator(options, &transcript);
  // The stray bytes in front belong to no command and are logged as ignored, with the backslash
  // doubled and the control byte in hex. A height of 15 units at 100 dpi is 2.08, so the scan has
  // 2 lines.
  Exchange(emulator, "ab\\\x01" + kEsc + "*s257E" + kEsc + "*a100R" + kEsc + "*a100S" + kEsc + "*a720P" + kEsc +
                         "*a15Q" + kEsc + "*a4T" + kEsc + "*f0S");
  // The reads deliver 100, 50 and 0 bytes. The last one finds the scan finished.
  ReadLines(emulator, 100, 3);
  EXPECT_EQ(text.str(),
            "> ab\\\\\\x01  # ignored\n"
            "> \\e*s257E\n"
            "< \\e*s257d0E\n"
            "> \\e*a100R\n"
            "> \\e*a100S\n"
            "> \\e*a720P\n"
            "> \\e*a15Q\n"
            "> \\e*a4T\n"
            "> \\e*f0S\n"
            "# scan of 2 lines of 100 bytes\n"
            "< [image line 1 of 2: 100 bytes]\n"
            "< [image line 2 of 2: 50 bytes, short of 100]\n"
            "# end of scan\n");
}

// --- the image pipeline, seen through the lines it sends

std::vector<std::uint8_t> GrayOf(EmulatorOptions options, ScanRequest r) {
  // Every call builds a new emulator, so two results differ only through the request or the
  // options. The bytes are as sent, which for 1-bit modes means packed pixels.
  Emulator emulator(std::move(options));
  return Scan(emulator, r).lines;
}

TEST(ScannerPipeline, MirrorReversesEachLine) {
  ScanRequest r = SmallWindow();
  auto normal = GrayOf({}, r);
  r.mirror = 1;
  auto mirrored = GrayOf({}, r);
  for (std::size_t y = 0; y < 20; ++y) {
    SCOPED_TRACE(y);
    // Line y occupies bytes y * 100 up to (y + 1) * 100, as this window sends one byte per pixel.
    std::vector<std::uint8_t> line(normal.begin() + y * 100, normal.begin() + (y + 1) * 100);
    std::reverse(line.begin(), line.end());
    EXPECT_TRUE(std::equal(line.begin(), line.end(), mirrored.begin() + y * 100));
  }
}

TEST(ScannerPipeline, PolarityZeroInvertsEveryDepth) {
  struct Case {
    const char* name;
    int dataType;
    const char* model;
  };
  const Case cases[] = {
      {"8-bit", 4, "9195A"}, {"4-bit", 4, "9100"}, {"line art", 0, "9195A"}, {"halftone", 3, "9195A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorOptions options;
    options.model = c.model;
    ScanRequest r = SmallWindow();
    r.width = 576;  // 80 pixels: no padding bits in any depth
    r.dataType = c.dataType;
    auto normal = GrayOf(options, r);
    r.polarity = 0;
    auto inverse = GrayOf(options, r);
    ASSERT_EQ(normal.size(), inverse.size());
    for (std::size_t i = 0; i < normal.size(); ++i) {
      // Every bit flips: 255 - v in 8 bits, 15 - v in each nibble, each 1-bit pixel.
      ASSERT_EQ(normal[i] ^ inverse[i], 0xFF) << "byte " << i;
    }
  }
}

TEST(ScannerPipeline, ToneCurve) {
  struct Case {
    int brightness, contrast, in, out;
  };
  // Brightness is added first, then contrast scales the distance from 128, and the result is
  // limited to 0..255. Contrast 127 doubles: 160 gives 128 + 32 * 2 = 192. Contrast -127 flattens
  // everything to 128. The last case fixes the order: 128 + 10 = 138 gives 128 + 10 * 2 = 148,
  // while contrast first would give 138.
  const Case cases[] = {
      {0, 0, 0, 0},       {0, 0, 200, 200},   {20, 0, 100, 120},  {-20, 0, 10, 0},    {40, 0, 250, 255},
      {0, 127, 192, 255}, {0, 127, 160, 192}, {0, -127, 10, 128}, {0, -64, 255, 191}, {10, 127, 128, 148},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("L" + std::to_string(c.brightness) + " K" + std::to_string(c.contrast) + " v" + std::to_string(c.in));
    EXPECT_EQ(MakeToneCurve(c.brightness, c.contrast)[c.in], c.out);
  }
}

TEST(ScannerPipeline, UserImageLiesOnThePlatenAtItsDpi) {
  // At the image's own resolution every device pixel is one image pixel.
  GrayImage image;
  image.width = 40;
  image.height = 10;
  // Neighbours differ by 7 modulo 251 and rows by 280 - 251 = 29, so an image shifted by a pixel
  // or a line does not match.
  for (int i = 0; i < 400; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7 % 251));
  EmulatorOptions options;
  options.image = std::make_shared<PlacedImage>(image, 72);
  ScanRequest r;
  r.resolution = 72;
  r.left = 100;  // 10 pixels in
  r.top = 50;    // 5 lines down
  r.width = 300;
  r.height = 50;
  r.dataType = 4;
  auto lines = GrayOf(options, r);
  ASSERT_EQ(lines.size(), 30u * 5u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The largest indices are 29 + 10 = 39 and 4 + 5 = 9, so the window ends exactly at the
      // image's lower right corner.
      ASSERT_EQ(lines[y * 30 + x], image.At(x + 10, y + 5)) << x << "," << y;
    }
  }
}

TEST(ScannerPipeline, BrightnessAppliesBeforeThresholdingAndDithering) {
  for (int dataType : {0, 3}) {
    SCOPED_TRACE(dataType == 0 ? "line art" : "halftone");
    auto whiteBits = [&](int brightness) {
      ScanRequest r = SmallWindow();
      r.left = 2693;  // across the ramp's steps of 136, 119 and 102
      r.top = 900;
      r.dataType = dataType;
      r.brightness = brightness;
      int count = 0;
      // Counts set bits over all packed bytes, and a lighter picture has more of them.
      for (std::uint8_t b : GrayOf({}, r)) count += std::popcount(b);
      return count;
    };
    // The window needs middle grays for the strict comparisons below: -60 takes 136 to 76 and +60
    // takes 102 to 162. An area of pure black or white could give equal counts.
    const int darker = whiteBits(-60), plain = whiteBits(0), lighter = whiteBits(60);
    EXPECT_LT(darker, plain);
    EXPECT_LT(plain, lighter);
  }
}

}  // namespace
}  // namespace scanner
