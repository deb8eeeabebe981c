// Rendering ahead on a thread of its own must not change what the device says or when: the same
// sessions give the same bytes and the same transcript either way.
#include "scanner/render_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scanner/emulator.h"
#include "scanner/image_source.h"
#include "scanner/line_renderer.h"
#include "scanner/scan_parameters.h"
#include "scanner/transcript.h"
#include "tests/scanner/scan_session.h"

namespace scanner {
namespace {

const std::string kEsc = "\x1b";

// A step writes bytes, or reads with a buffer of `read` bytes until a read returns 0 or
// `reads` reads were made.
struct Step {
  std::string write;
  std::size_t read = 0;
  int reads = 1;
};

// Every read's bytes, each prefixed by its size, then the transcript.
std::string RunSession(const EmulatorOptions& options, std::size_t renderAhead, const std::vector<Step>& steps) {
  std::ostringstream text;
  Transcript transcript(text);
  Emulator emulator(options, &transcript);
  emulator.SetRenderAhead(renderAhead);
  std::string out;
  for (const auto& step : steps) {
    emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(step.write.data()), step.write.size()));
    std::vector<std::uint8_t> buffer(step.read);
    for (int i = 0; step.read > 0 && i < step.reads; ++i) {
      const std::size_t n = emulator.Read(buffer);
      out += "[" + std::to_string(n) + "]";
      out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (n == 0) break;
    }
  }
  return out + text.str();
}

std::string Program(int dataType, int autoBackground = 0, int pattern = 0) {
  testing::ScanRequest r;
  r.pattern = pattern;
  r.resolution = 100;
  r.left = 720;
  r.top = 1400;    // across the gray steps and their labels
  r.width = 2160;  // 300 pixels
  r.height = 288;  // 40 lines
  r.dataType = dataType;
  r.autoBackground = autoBackground;
  return kEsc + "E" + testing::ProgramCommands(r);
}

const std::string kStart = kEsc + "*f0S";

TEST(ScannerRenderAhead, SameBytesAndTranscriptAsRenderingOnRead) {
  struct Case {
    const char* name;
    std::function<void(Faults&)> inject;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"whole scan in line reads", {}, {{Program(4) + kStart, 300, 100}}},
      {"reads in odd pieces", {}, {{Program(4) + kStart, 777, 100}}},
      {"line art with the automatic background", {}, {{Program(0, 1) + kStart, 38, 100}}},
      // Lines that stand alone are rendered on several threads and must still come in order.
      {"line art with the fixed threshold", {}, {{Program(0) + kStart, 38, 100}}},
      {"halftone, Bayer screen", {}, {{Program(3, 0, 2) + kStart, 38, 100}}},
      {"line art read in pieces across lines", {}, {{Program(0) + kStart, 61, 100}}},
      {"reset in the middle, then a whole scan",
       {},
       {{Program(4) + kStart, 300, 5}, {kEsc + "E", 300, 1}, {Program(4) + kStart, 300, 100}}},
      {"a new scan started before the last ended", {}, {{Program(4) + kStart, 300, 7}, {kStart, 300, 100}}},
      {"an inquiry between two lines", {}, {{Program(4) + kStart, 300, 3}, {kEsc + "*s257E", 300, 100}}},
      {"paper jam after 7 lines",
       [](Faults& f) { f.paperJamAfterLines = 7; },
       {{Program(4) + kStart, 300, 100}, {kEsc + "*s259E", 300, 2}}},
      {"hang-up after 3 lines", [](Faults& f) { f.hangUpAfterLines = 3; }, {{Program(4) + kStart, 300, 100}}},
      {"short fourth line", [](Faults& f) { f.shortLine = 4; }, {{Program(4) + kStart, 300, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorOptions options;
    if (c.inject) c.inject(options.faults);
    const std::string expected = RunSession(options, 0, c.steps);
    for (std::size_t depth : {1, 3, 16}) {
      SCOPED_TRACE("rendering " + std::to_string(depth) + " lines ahead");
      EXPECT_EQ(RunSession(options, depth, c.steps), expected);
    }
  }
}

// White everywhere; counts the rows asked for.
class CountingSource : public ImageSource {
 public:
  void SampleRow(double, double, double, std::span<std::uint8_t> out) const override {
    std::fill(out.begin(), out.end(), std::uint8_t{255});
    ++rows;
  }
  mutable std::atomic<int> rows = 0;
};

TEST(ScannerRenderAhead, RendersNoMoreThanItsDepthAhead) {
  struct Case {
    const char* name;
    std::string program;
    std::size_t asked;
    int depth;
  };
  const Case cases[] = {
      {"short lines: as many as asked", kEsc + "*a100R" + kEsc + "*a100S", 4, 4},
      // 300 dpi at 1620 % is 41,310 bytes a line: six of them fit in the memory allowed.
      {"long lines: as many as fit", kEsc + "*a300R" + kEsc + "*a1620E" + kEsc + "*a300Q", 16,
       static_cast<int>(Emulator::kMaxRenderAheadBytes / 41310)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<CountingSource>();
    EmulatorOptions options;
    options.image = source;
    Emulator emulator(options);
    emulator.SetRenderAhead(c.asked);
    testing::Exchange(emulator, c.program + kEsc + "*a4T" + kStart);
    ASSERT_TRUE(emulator.Scanning());
    std::vector<std::uint8_t> line(static_cast<std::size_t>(emulator.Geometry().bytesPerLine));
    for (int taken = 1; taken <= 3; ++taken) {
      SCOPED_TRACE(taken);
      ASSERT_EQ(emulator.Read(line), line.size());
      // Given time, the thread fills its queue and stops there, whatever the length of the page.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_LE(source->rows.load(), taken + c.depth);
    }
  }
}

// Gray everywhere, and a failure for every row from `failFrom` (in 1/720 inch) down.
class FailingSource : public ImageSource {
 public:
  explicit FailingSource(double failFrom) : failFrom_(failFrom) {}
  void SampleRow(double y, double, double, std::span<std::uint8_t> out) const override {
    if (y >= failFrom_) throw std::runtime_error("no such row");
    std::fill(out.begin(), out.end(), std::uint8_t{100});
  }

 private:
  double failFrom_;
};

// A line that cannot be rendered fails the reader, on every thread that may have taken it on and
// on every ask after it, and the lines before it still come; none of it waits for ever.
TEST(ScannerRenderAhead, ALineThatFailsFailsEveryAskAndNoLineBefore) {
  ScanParameters parameters;
  parameters.resolutionX = parameters.resolutionY = 72;  // a line every 10 units
  parameters.width = 720;
  parameters.height = 1000;
  const ScanGeometry geometry = ComputeGeometry(parameters, 8);
  ASSERT_EQ(geometry.lines, 100);
  const auto bytes = static_cast<std::size_t>(geometry.bytesPerLine);
  const FailingSource source(505);  // line 50's centre is at 505
  for (std::size_t depth : {1, 3, 16}) {
    for (std::size_t threads : {1, 3}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", threads " + std::to_string(threads));
      RenderAhead ahead(
          std::make_unique<LineRenderer>(parameters, geometry, source), geometry.lines, bytes, depth,
          [&] { return std::make_unique<LineRenderer>(parameters, geometry, source); }, threads);
      std::vector<std::uint8_t> line(bytes);
      for (int k = 0; k < 50; ++k) {
        ASSERT_NO_THROW(ahead.TakeNext(line)) << "line " << k;
      }
      EXPECT_THROW(ahead.TakeNext(line), std::runtime_error);
      EXPECT_THROW(ahead.TakeNext(line), std::runtime_error);
    }
  }
}

}  // namespace
}  // namespace scanner
