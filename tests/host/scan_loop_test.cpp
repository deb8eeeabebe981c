/*
 * Runs scan loops against a fake scanner driver and checks the outcome, the calls the driver saw
 * and the files left behind. The fixture loads the driver and finds its entry points; a test then
 * sets fields of the driver and the options, and RunScanLoop reads bands from the driver and hands
 * them to a sink. Tests that loop over cases assign a fresh driver first, since its counters and
 * settings outlive a scan. The last tests run the scan on a second thread with a sink that blocks,
 * to hold up the writing and watch the reading.
 */
#include "host/session/scan_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "host/session/preview_image.h"
#include "tests/fakes/fake_scan_driver.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/thread_wait.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

namespace host {
namespace {

using fakes::FakeScanDriver;
using fakes::TempDir;

class ScanLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform is global state, so it is reset here as well as in TearDown: a test starts from
    // the same point whatever ran before it.
    win16::ResetPlatform();
    instance = fakes::LoadFakeScanDriver(driver);
    // In 16-bit Windows a load result below HINSTANCE_ERROR is an error code, not a module handle.
    ASSERT_GE(instance, HINSTANCE_ERROR);
    auto points = FindScanEntryPoints(instance);
    ASSERT_TRUE(points.has_value());
    entry = *points;
  }
  void TearDown() override { win16::ResetPlatform(); }

  ScanOutcome ScanTo(const std::string& path, const ScanLoopOptions& options = {}) {
    // The sink lives for this one scan and is gone on return, so the tests look at the directory
    // after it has let go of its files.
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
    // Assigned in place: the driver was loaded with this very object, so the settings must go into
    // it and not into another one.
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
    // PNG keeps the resolution as whole pixels per metre: 150 dpi is 5905.5, and either neighbour
    // reads back about 0.013 dpi off.
    EXPECT_NEAR(image.dpi, 150, 0.05);
    for (int y = 0; y < 23; ++y) {
      for (int x = 0; x < 37; ++x) {
        const int sample = FakeScanDriver::Sample(bits, x, y);
        // One-bit samples are 0 or 1 and come back from the reader as 0 or 255; 8-bit samples come
        // back unchanged.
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
    // Tells a scan that failed before its first SCANNERREAD from one that failed during or after
    // it.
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
         // A line of 5000 pixels at 8 bits takes at least 5000 bytes, more than the 4096 allowed,
         // so the scan must give up before it reads.
         o.maxLineBytes = 4096;
       },
       kScanNoMemory, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = FakeScanDriver{};
    ScanLoopOptions options;
    options.maxBandBytes = 64 * 4;  // 4 lines of 64 bytes per band
    // Runs after the defaults are set, so a case can override them. The stop conditions keep a
    // reference to the driver, which therefore has to outlive the scan.
    c.setUp(driver, options);
    const std::string path = dir.File("out.png");
    // An older file under the same name shows whether a failed scan leaves the target alone;
    // without it, a sink that deleted or truncated the file would go unnoticed.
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
  // The bands hold about kBandQueueBytes, whatever the page; each buffer also keeps room for a
  // device line that overruns it, which nothing writes into unless a driver misbehaves.
  const std::size_t band = std::size_t(driver.largestRead) * 2552;
  const std::size_t buffers = BandBuffersFor(band);
  // The number of buffers is rounded, so together they may exceed the queue size, but by no more
  // than one band.
  EXPECT_LE(band * buffers, kBandQueueBytes + band);
  // The 140000 bytes leave room in each buffer for an overrunning device line, which can be 2 *
  // 65535 = 131070 bytes long.
  EXPECT_LE(outcome.bufferBytes, buffers * (band + 140000));
  EXPECT_LE(band, std::size_t{1} << 20);
  // 4200 lines in 128 reads are about 33 lines a read, which also sets how often progress can move
  // and a stop can take effect.
  EXPECT_GE(driver.readCalls, 128) << "a page is read in bands of at most a hundredth of it or so";
  ASSERT_FALSE(progress.empty());
  // Equal neighbours pass: progress may stand still but must not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(ScanLoopTest, APageTheScannerCutShortIsAFailureThatSaysWhere) {
  struct Case {
    const char* name;
    std::function<void(FakeScanDriver&, ScanLoopOptions&)> setUp;
    INT16 result;
    std::int64_t delivered;
    int reads;  // SCANNERREAD calls: none after the band that came short
  } cases[] = {
      {"runs dry in the second band", [](FakeScanDriver& d, ScanLoopOptions&) { d.silentFromLine = 5; }, kScanAborted,
       5, 2},
      {"runs dry at a band's start", [](FakeScanDriver& d, ScanLoopOptions&) { d.silentFromLine = 6; }, kScanAborted, 6,
       3},
      {"sends nothing at all", [](FakeScanDriver& d, ScanLoopOptions&) { d.silentFromLine = 0; }, kScanAborted, 0, 1},
      {"a line cannot be read", [](FakeScanDriver& d, ScanLoopOptions&) { d.failReadAtLine = 7; }, kScanAborted, 7, 3},
      {"stopped between bands",
       [](FakeScanDriver& d, ScanLoopOptions& o) { o.stopRequested = [&d] { return d.readCalls >= 2; }; }, kScanStopped,
       6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = FakeScanDriver{};
    driver.height = 96;  // bands of 3 lines
    ScanLoopOptions options;
    options.maxBandBytes = 64 * 3;
    c.setUp(driver, options);
    const std::string path = dir.File("cut.png");
    std::ofstream(path) << "earlier";
    const ScanOutcome outcome = ScanTo(path, options);
    EXPECT_EQ(outcome.result, c.result);
    // Set for a stop as well as for a failure: it says that a page had been started and is
    // incomplete.
    EXPECT_TRUE(outcome.pageCut);
    EXPECT_EQ(outcome.linesDelivered, c.delivered);
    EXPECT_EQ(outcome.linesExpected, 96);
    const char* who = c.result == kScanStopped ? "the scan was stopped after " : "the scanner stopped after ";
    // The count in the message is the number of lines delivered, not the number in full bands, so
    // 5 is reported and not 3.
    EXPECT_EQ(outcome.reason, who + std::to_string(c.delivered) + " of 96 lines");
    EXPECT_EQ(driver.readCalls, c.reads);
    EXPECT_EQ(driver.exitCalls, 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cut.png"});
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "earlier");
  }
}

TEST_F(ScanLoopTest, AStopAfterTheLastLineStillLeavesNoFile) {
  driver.height = 12;
  ScanLoopOptions options;
  options.stopRequested = [this] { return driver.nextLine >= 12; };  // every line read, the file not done
  const ScanOutcome outcome = ScanTo(dir.File("late.png"), options);
  EXPECT_EQ(outcome.result, kScanStopped);
  EXPECT_EQ(outcome.linesDelivered, 12);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(ScanLoopTest, AStopBeforeTheScanStartsStartsNothing) {
  ScanLoopOptions options;
  options.stopRequested = [] { return true; };
  const ScanOutcome outcome = ScanTo(dir.File("never.png"), options);
  EXPECT_EQ(outcome.result, kScanStopped);
  // No line was asked for, so this is no cut page, although the result is the same as for a stop
  // in the middle.
  EXPECT_FALSE(outcome.pageCut);
  EXPECT_EQ(driver.startCalls, 0);
  EXPECT_EQ(driver.exitCalls, 1) << "the scanner is reset all the same";
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(ScanLoopTest, ADeviceLineLongerThanTheHostLineStaysInsideTheBuffer) {
  // The driver writes whatever line length the scanner reports; twice 65535 is its ceiling.
  driver.deviceLineBytes = 2 * 65535;
  driver.height = 3;
  ScanLoopOptions options;
  // The band is sized by the host's line, while the driver writes 131070 bytes for a line. The
  // buffer needs that much room beyond the band, or this scan writes past its end.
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
    // The preview has no padding between rows, so the index uses the width of 20 itself.
    for (int x = 0; x < 20; ++x) ASSERT_EQ(preview.pixels[y * 20 + x], FakeScanDriver::Sample(1, x, y) * 255);
  }

  PreviewImage tooLarge;
  // The page has 20 * 9 = 180 gray samples, over the limit of 100. The sink must refuse it and
  // leave the image empty rather than keep a part.
  PreviewSink small(tooLarge, 100);
  EXPECT_EQ(RunScanLoop(entry, 0, small).result, kScanNoMemory);
  EXPECT_TRUE(tooLarge.Empty());
}

// A sink that holds each band until the test lets it go, and notes what happened when.
class GateSink final : public LineSink {
 public:
  void Begin(const ImageLayout&) override {}
  void WriteRows(const BYTE*, int count, std::size_t) override {
    // Set before the wait, so it is true for as long as a band is held at the gate.
    inside = true;
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
    // bands counts those already taken, so failAt is the zero-based number of the failing band: 1
    // fails the second. A negative value means no failure.
    if (failAt >= 0 && bands == failAt) {
      // The throw skips the reset at the end, and Abandon would then report a write still in
      // progress.
      inside = false;
      throw std::runtime_error("the disk is full");
    }
    ++bands;
    rows += count;
    inside = false;
  }
  void Finish() override { finished = true; }
  void Abandon() noexcept override {
    abandoned = true;
    abandonedWhileWriting = inside.load();
  }
  void Open() {
    std::lock_guard lock(mutex_);
    // Changed under the lock that the waiting side holds while it checks, so the wake-up cannot
    // fall between its check and its wait.
    open_ = true;
    opened_.notify_all();
  }

  int failAt = -1;
  // Atomic because the test reads the counters while the scan runs. The plain flags below are read
  // after scan.get(), which orders them after the scan's writes.
  std::atomic<int> bands{0};
  std::atomic<int> rows{0};
  std::atomic<bool> inside{false};
  bool finished = false;
  bool abandoned = false;
  bool abandonedWhileWriting = false;

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Polls for up to 1000 * 5 ms, about 5 seconds, and returns as soon as the condition holds. The
// last check counts a condition that came true during the final sleep.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

TEST_F(ScanLoopTest, TheReadingGoesOnWhileABandIsWrittenUntilTheBandsInHandAreQueued) {
  driver.height = 300;  // 100 bands of 3 lines
  std::atomic<int> reads{0};
  driver.onRead = [&reads] { ++reads; };
  GateSink sink;
  ScanLoopOptions options;
  options.maxBandBytes = 64 * 3;
  std::atomic<pid_t> reader{0};
  auto scan = std::async(std::launch::async, [&] {
    // Stored before the scan starts, so it is known by the time the first read has been counted.
    reader = fakes::ThisThreadId();
    return RunScanLoop(entry, 0, sink, options);
  });
  const int buffers = int(BandBuffersFor(64 * 3));
  ASSERT_EQ(buffers, int(kMaxBandBuffers)) << "small bands: as many as the queue may have";
  ASSERT_TRUE(Eventually([&] { return reads.load() == buffers; })) << reads.load();
  // The reading waits for a buffer to come free, and has read no more while it got there.
  EXPECT_TRUE(fakes::AwaitBlockedIn(reader, fakes::FutexCalls()));
  // This count means something because the reader is known to be blocked: checked any earlier, a
  // further read could still have been on its way.
  EXPECT_EQ(reads.load(), buffers) << "no more bands in hand than there are buffers";
  EXPECT_EQ(sink.bands.load(), 0) << "while the first one is still being written";
  sink.Open();
  const ScanOutcome outcome = scan.get();
  EXPECT_EQ(outcome.result, kScanWritten) << outcome.reason;
  EXPECT_EQ(sink.rows.load(), 300);
  EXPECT_TRUE(sink.finished);
  EXPECT_FALSE(sink.abandoned);
}

TEST_F(ScanLoopTest, WhatTheWriterThreadMeetsEndsTheScanAsOnTheReadingThread) {
  struct Case {
    const char* name;
    int failAt;
    bool stop;
    INT16 result;
  } cases[] = {
      {"the writer fails on the second band", 1, false, kScanAborted},
      {"the writer fails on the last band", 31, false, kScanAborted},  // 96 lines in bands of 3
      {"a stop while a band is being written", -1, true, kScanStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = FakeScanDriver{};
    driver.height = 96;
    std::atomic<int> reads{0};
    driver.onRead = [&reads] { ++reads; };
    GateSink sink;
    sink.failAt = c.failAt;
    ScanLoopOptions options;
    options.maxBandBytes = 64 * 3;
    std::atomic<bool> stop{false};
    options.stopRequested = [&stop] { return stop.load(); };
    auto scan = std::async(std::launch::async, [&] { return RunScanLoop(entry, 0, sink, options); });
    // Two reads show that the reading has gone past the first band, which the closed gate still
    // holds in the writer.
    ASSERT_TRUE(Eventually([&] { return reads.load() >= 2; }));
    if (c.stop) stop = true;
    // Gives the scan time to notice the stop while the band is held. A loop that abandoned the
    // sink without waiting for the writer would do so now, with inside still true.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.Open();
    const ScanOutcome outcome = scan.get();
    EXPECT_EQ(outcome.result, c.result);
    if (c.failAt >= 0) {
      // The exception is thrown on the writer thread, and its text has to reach the outcome on the
      // reading thread.
      EXPECT_EQ(outcome.reason, "the disk is full");
    }
    EXPECT_TRUE(sink.abandoned);
    EXPECT_FALSE(sink.abandonedWhileWriting) << "the writer is done with the sink before it is abandoned";
    EXPECT_FALSE(sink.finished);
    EXPECT_EQ(driver.exitCalls, 1);
  }
}

}  // namespace
}  // namespace host
