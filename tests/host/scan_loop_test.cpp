#include "host/scan_loop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/preview_image.h"
#include "tests/fakes/fake_scan_driver.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/temp_dir.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

namespace host {
namespace {

using fakes::FakeScanDriver;
using fakes::TempDir;

class ScanLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    instance = fakes::LoadFakeScanDriver(driver);
    ASSERT_GE(instance, HINSTANCE_ERROR);
    auto points = FindScanEntryPoints(instance);
    ASSERT_TRUE(points.has_value());
    entry = *points;
  }
  void TearDown() override { win16::ResetPlatform(); }

  ScanOutcome ScanTo(const std::string& path, ScanLoopOptions options = {}) {
    FileSink sink(path, ImageFormat::kPng);
    return RunScanLoop(entry, 0, sink, options);
  }

  FakeScanDriver driver;
  HINSTANCE instance = 0;
  ScanEntryPoints entry;
  TempDir dir;
};

TEST_F(ScanLoopTest, WritesEveryLineAndEndsTheScan) {
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    driver = FakeScanDriver{};
    driver.bits = bits;
    driver.width = 37;
    driver.height = 23;
    ScanLoopOptions options;
    options.maxBandBytes = 100;  // several bands, the last one short
    options.dpi = 150;
    const std::string path = dir.File("scan" + std::to_string(bits) + ".png");
    const ScanOutcome outcome = ScanTo(path, options);
    EXPECT_EQ(outcome.result, kScanWritten) << outcome.reason;
    EXPECT_EQ(outcome.linesDelivered, 23);
    EXPECT_EQ(driver.exitCalls, 1);
    EXPECT_GT(driver.readCalls, 1);

    const fakes::ReadImage image = fakes::ReadPng(path);
    ASSERT_EQ(image.width, 37);
    ASSERT_EQ(image.height, 23);
    EXPECT_NEAR(image.dpi, 150, 0.05);
    for (int y = 0; y < 23; ++y) {
      for (int x = 0; x < 37; ++x) {
        const int sample = FakeScanDriver::Sample(bits, x, y);
        ASSERT_EQ(image.gray[y * 37 + x], bits == 8 ? sample : sample * 255) << x << "," << y;
      }
    }
  }
}

TEST_F(ScanLoopTest, ResultsForEveryWayAScanCanEnd) {
  struct Case {
    const char* name;
    std::function<void(FakeScanDriver&, ScanLoopOptions&)> setUp;
    INT16 result;
    bool startsReading;
  } cases[] = {
      {"start refused", [](FakeScanDriver& d, ScanLoopOptions&) { d.startResult = -1; }, kScanAborted, false},
      {"read fails in the middle", [](FakeScanDriver& d, ScanLoopOptions&) { d.failReadAtLine = 9; }, kScanAborted,
       true},
      {"read fails on the first line", [](FakeScanDriver& d, ScanLoopOptions&) { d.failReadAtLine = 0; }, kScanAborted,
       true},
      {"stop before the second band",
       [](FakeScanDriver& d, ScanLoopOptions& o) { o.stopRequested = [&d] { return d.readCalls >= 1; }; }, kScanStopped,
       true},
      {"empty selection", [](FakeScanDriver& d, ScanLoopOptions&) { d.height = 0; }, kScanAborted, false},
      {"a line too long for memory",
       [](FakeScanDriver& d, ScanLoopOptions& o) {
         d.width = 5000;
         o.maxLineBytes = 4096;
       },
       kScanNoMemory, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = FakeScanDriver{};
    ScanLoopOptions options;
    options.maxBandBytes = 64 * 4;  // 4 lines of 64 bytes per band
    c.setUp(driver, options);
    const std::string path = dir.File("out.png");
    std::ofstream(path) << "earlier";
    const ScanOutcome outcome = ScanTo(path, options);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(driver.exitCalls, 1) << "SCANNEREXIT ends every scan";
    EXPECT_EQ(driver.readCalls > 0, c.startsReading);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"}) << "no partial or temporary file";
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "earlier") << "the existing file is kept";
  }
}

TEST_F(ScanLoopTest, TheBufferStaysBoundedForAFullPage) {
  driver.width = 2550;  // 8.5 x 14 inches at 300 dpi, 8-bit: about 10.7 MB of image
  driver.height = 4200;
  std::vector<double> progress;
  ScanLoopOptions options;
  options.progress = [&](double f) { progress.push_back(f); };
  const ScanOutcome outcome = ScanTo(dir.File("page.png"), options);
  ASSERT_EQ(outcome.result, kScanWritten) << outcome.reason;
  EXPECT_LE(outcome.bufferBytes, (std::size_t{1} << 20) + 140000);
  EXPECT_LE(std::size_t(driver.largestRead) * 2552, std::size_t{1} << 20);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(ScanLoopTest, LinesTheScannerNeverSentAreWhite) {
  driver.silentFromLine = 5;
  driver.height = 12;
  ScanLoopOptions options;
  options.maxBandBytes = 64 * 3;
  const std::string path = dir.File("silent.png");
  ASSERT_EQ(ScanTo(path, options).result, kScanWritten);
  const fakes::ReadImage image = fakes::ReadPng(path);
  EXPECT_EQ(image.gray[4 * 64 + 1], FakeScanDriver::Sample(8, 1, 4));
  for (int y = 5; y < 12; ++y) EXPECT_EQ(image.gray[y * 64 + 1], 255) << y;
}

TEST_F(ScanLoopTest, ADeviceLineLongerThanTheHostLineStaysInsideTheBuffer) {
  // The driver writes whatever line length the scanner reports; twice 65535 is its ceiling.
  driver.deviceLineBytes = 2 * 65535;
  driver.height = 3;
  ScanLoopOptions options;
  options.maxBandBytes = 64;
  EXPECT_EQ(ScanTo(dir.File("long.png"), options).result, kScanWritten);
}

TEST_F(ScanLoopTest, PreviewHoldsTheWholePageAsGray) {
  driver.bits = 1;
  driver.width = 20;
  driver.height = 9;
  PreviewImage preview;
  PreviewSink sink(preview);
  ASSERT_EQ(RunScanLoop(entry, 0, sink).result, kScanWritten);
  ASSERT_EQ(preview.width, 20);
  ASSERT_EQ(preview.height, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(preview.pixels[y * 20 + x], FakeScanDriver::Sample(1, x, y) * 255);
  }

  PreviewImage tooLarge;
  PreviewSink small(tooLarge, 100);
  EXPECT_EQ(RunScanLoop(entry, 0, small).result, kScanNoMemory);
  EXPECT_TRUE(tooLarge.Empty());
}

}  // namespace
}  // namespace host
