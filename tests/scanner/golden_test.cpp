// Small windows of the test chart in every mode, compared with committed PBM and PGM files.
// On a mismatch the actual image is written beside the expected one (NAME.actual.pbm / .pgm);
// with DOZ_UPDATE_GOLDEN=1 in the environment the expected files are rewritten instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "scanner/emulator.h"
#include "scanner/gray_image.h"
#include "tests/fakes/file_contents.h"
#include "tests/scanner/scan_session.h"

namespace scanner {
namespace {

using testing::ScanImage;
using testing::ScanRequest;

struct GoldenCase {
  const char* name;
  ScanRequest request;
  const char* model = "9195A";
};

// The gray ramp, the gradient and the first line pairs.
ScanRequest RampWindow() {
  ScanRequest r;
  r.resolution = 75;
  r.left = 283;     // 10 mm
  r.top = 709;      // 25 mm
  r.width = 1701;   // 60 mm
  r.height = 1417;  // 50 mm
  return r;
}

// The dark panel with darker print, and faint print on white below it.
ScanRequest PanelWindow() {
  ScanRequest r = RampWindow();
  r.top = 6661;     // 235 mm
  r.width = 2835;   // 100 mm
  r.height = 1843;  // 65 mm
  return r;
}

ScanRequest With(ScanRequest r, auto change) {
  change(r);
  return r;
}

std::vector<GoldenCase> Cases() {
  return {
      {"lineart-ramp", RampWindow()},
      {"lineart-panel", PanelWindow()},
      {"lineart-panel-auto", With(PanelWindow(), [](ScanRequest& r) { r.autoBackground = 1; })},
      {"lineart-panel-inverse", With(PanelWindow(), [](ScanRequest& r) { r.polarity = 0; })},
      {"halftone-j0", With(RampWindow(), [](ScanRequest& r) { r.dataType = 3, r.pattern = 0; })},
      {"halftone-j1", With(RampWindow(), [](ScanRequest& r) { r.dataType = 3, r.pattern = 1; })},
      {"halftone-j2", With(RampWindow(), [](ScanRequest& r) { r.dataType = 3, r.pattern = 2; })},
      {"halftone-j3", With(RampWindow(), [](ScanRequest& r) { r.dataType = 3, r.pattern = 3; })},
      {"gray8", With(RampWindow(), [](ScanRequest& r) { r.dataType = 4; })},
      {"gray4", With(RampWindow(), [](ScanRequest& r) { r.dataType = 4; }), "9100"},
      {"gray8-inverse", With(RampWindow(), [](ScanRequest& r) { r.dataType = 4, r.polarity = 0; })},
      {"gray8-mirror", With(RampWindow(), [](ScanRequest& r) { r.dataType = 4, r.mirror = 1; })},
      {"gray8-scaled-brighter",
       With(RampWindow(), [](ScanRequest& r) { r.dataType = 4, r.scale = 50, r.brightness = 40, r.contrast = 40; })},
  };
}

void WriteImage(const std::string& path, const ScanImage& image) {
  if (image.bitsPerPixel == 1) {
    WritePbm(path, image.width, image.height, image.lines);
    return;
  }
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = image.lines.data() + static_cast<std::size_t>(y) * image.bytesPerLine;
    for (int x = 0; x < image.width; ++x) {
      samples.push_back(image.bitsPerPixel == 8 ? line[x] : x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0xF);
    }
  }
  WritePgm(path, image.width, image.height, image.bitsPerPixel == 8 ? 255 : 15, samples);
}

TEST(ScannerGolden, EveryModeMatchesItsImage) {
  const bool update = std::getenv("DOZ_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    EmulatorOptions options;
    options.model = c.model;
    Emulator emulator(options);
    ScanImage image = testing::Scan(emulator, c.request);
    const std::string base = std::string(DOZ_SCANNER_GOLDEN_DIR) + "/" + c.name;
    const std::string extension = image.bitsPerPixel == 1 ? ".pbm" : ".pgm";
    const std::string expectedPath = base + extension;
    const std::string actualPath = base + ".actual" + extension;
    if (update) {
      WriteImage(expectedPath, image);
      continue;
    }
    WriteImage(actualPath, image);
    const std::string expected = fakes::FileContents(expectedPath);
    const std::string actual = fakes::FileContents(actualPath);
    if (!expected.empty() && expected == actual) {
      std::remove(actualPath.c_str());
    } else {
      ADD_FAILURE() << (expected.empty() ? "no golden image " : "differs from ") << expectedPath
                    << "; the actual image is in " << actualPath;
    }
  }
}

// The golden images cover two windows; these fingerprints cover every shape of the chart at the
// pitches where rounding in a faster drawing would show first (a mirrored walk, an odd pitch, an
// offset window), so a change in any pixel of the page fails.
std::uint64_t Fingerprint(const ScanImage& image) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t b : image.lines) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

TEST(ScannerGolden, WholeChartMatchesItsFingerprint) {
  ScanRequest page;
  page.width = kPlatenWidth;
  page.height = kPlatenHeight;
  struct FingerprintCase {
    const char* name;
    ScanRequest request;
    std::uint64_t fingerprint;
  };
  const FingerprintCase cases[] = {
      {"gray 300 dpi", With(page, [](ScanRequest& r) { r.resolution = 300, r.dataType = 4; }), 0x3ef2e3e175307691},
      {"gray 150 dpi mirrored", With(page, [](ScanRequest& r) { r.resolution = 150, r.dataType = 4, r.mirror = 1; }),
       0xc1900a9e18038b94},
      {"gray 97 dpi at 130 %, offset window",
       With(page,
            [](ScanRequest& r) {
              r.resolution = 97, r.scale = 130, r.dataType = 4, r.left = 37, r.top = 51;
              r.width = kPlatenWidth - 37, r.height = kPlatenHeight - 51;
            }),
       0x9a1b830f0d05e959},
      {"line art, automatic background, 100 dpi",
       With(page, [](ScanRequest& r) { r.resolution = 100, r.autoBackground = 1; }), 0xa853c5e26092bbd6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    const ScanImage image = testing::Scan(emulator, c.request);
    ASSERT_EQ(image.lines.size(), static_cast<std::size_t>(image.bytesPerLine) * image.height);
    EXPECT_EQ(Fingerprint(image), c.fingerprint) << std::hex << Fingerprint(image);
  }
}

}  // namespace
}  // namespace scanner
