// The page processing on the scanner's full platen in gray at 300 dpi (2550 × 4200): a sheet of
// printed text, its edges on the dark lid, that lies turned by 3.7°: each step alone, all steps together, and the
// deskew beside unpaper's on the same page in the same run. unpaper is a program of its own that reads and writes the
// page as a file, so its run without any step (reading and writing the page) is timed too; its deskew is its run with
// the deskew less that. BM_ScanShare sets the whole processing beside the scan of the same page size over a
// pseudo-terminal, the programs run as a user runs them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_programs.h"
#include "host/processing/page_moves.h"
#include "host/processing/page_steps.h"
#include "tests/fakes/processing_pages.h"

namespace {

using bench::EmulatorProgram;
using bench::Median;
using bench::Program;
using bench::Seconds;

using host::processing::Pixels;
using host::processing::PixPtr;
using host::processing::Steps;

const Pixels& TurnedPage() {
  static const Pixels page = [] {
    // Ten paragraphs at 12 points fill a sheet with margins all round, as a letter does; the sheet
    // lies on the dark lid, so unpaper finds its edges to straighten by (it goes by the edges of the
    // sheet and of its print, not by the lines of text).
    std::string text;
    for (const std::string& paragraph : fakes::pages::Paragraphs()) text += paragraph + " ";
    constexpr int kDpi = fakes::pages::kDpi;
    fakes::pages::Gray platen = fakes::pages::Sheet(8.5, 14, 40);
    fakes::pages::Gray sheet = fakes::pages::Sheet(7.5, 11);
    fakes::pages::Lay(sheet, fakes::RenderParagraph(text, 12, kDpi, 6.0), kDpi / 4, kDpi / 2);
    for (int y = 0; y < sheet.height; ++y) {
      std::copy_n(sheet.gray.begin() + std::ptrdiff_t(y) * sheet.width, sheet.width,
                  platen.gray.begin() + std::ptrdiff_t(y + 450) * platen.width + kDpi / 2);
    }
    fakes::pages::Gray turned = fakes::pages::Turned(platen, 3.7, 40);
    fakes::pages::Soil(turned, 6, 300, 2, 1);
    return fakes::pages::ToPixels(turned);
  }();
  return page;
}

// range(0): 0 the half-size sketch the analyses read, 1 and the skew found on it, 2 and the page
// turned back.
void BM_Deskew(benchmark::State& state) {
  const Pixels& page = TurnedPage();
  double found = 0;
  for (auto _ : state) {
    PixPtr sketch = host::processing::SketchOf(page);
    if (state.range(0) >= 1) {
      const host::processing::Skew skew = host::processing::SkewOnSketch(sketch.get());
      found = skew.degrees;
      if (state.range(0) >= 2) benchmark::DoNotOptimize(host::processing::RotatedPixels(page, skew.degrees));
    }
    benchmark::DoNotOptimize(sketch);
  }
  state.counters["degrees"] = found;
  state.SetLabel(state.range(0) == 0   ? "sketch"
                 : state.range(0) == 1 ? "sketch, skew found"
                                       : "sketch, skew found and turned back");
}
BENCHMARK(BM_Deskew)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / ("dozscan-bench-" + std::to_string(::getpid()) + name)).string();
}

// unpaper on the page as a PGM file; range(0) 1 with its deskew (over the same ±10°, at its own
// step of 0.1°), 0 without. unpaper straightens by the edges of a mask; its search for one gives up
// on this page, so it is given the inside of the sheet. (It finds no skew there either, so its
// figure is the search alone, without turning the page.)
void BM_Unpaper(benchmark::State& state) {
  const Pixels& page = TurnedPage();
  const std::string in = TempFile("-in.pgm"), out = TempFile("-out.pgm");
  {
    std::ofstream file(in, std::ios::binary);
    file << "P5\n" << page.width << " " << page.height << "\n255\n";
    file.write(reinterpret_cast<const char*>(page.rows.data()), std::streamsize(page.rows.size()));
  }
  const std::string command =
      std::string(
          "unpaper -q --overwrite --no-blackfilter --no-noisefilter --no-blurfilter --no-grayfilter "
          "--no-mask-scan -m 270,560,2280,3640 --no-mask-center --no-wipe --no-border --no-border-scan "
          "--no-border-align ") +
      (state.range(0) ? "-dr 10 " : "--no-deskew ") + in + " " + out + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("unpaper did not run (Debian's unpaper)");
      break;
    }
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  state.SetLabel(state.range(0) ? "unpaper, deskew only, reading and writing the page"
                                : "unpaper, no step, reading and writing the page");
}
BENCHMARK(BM_Unpaper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each step alone, and all of them as a scan with every option runs them.
void BM_Steps(benchmark::State& state) {
  const Pixels& page = TurnedPage();
  Steps steps;
  const char* label = "";
  switch (state.range(0)) {
    case 0:
      steps.rotate = 90;
      label = "--rotate 90";
      break;
    case 1:
      steps.autoRotate = true;
      label = "--auto-rotate";
      break;
    case 2:
      steps.deskew = true;
      label = "--deskew";
      break;
    case 3:
      steps.cropAuto = true;
      label = "--crop auto";
      break;
    case 4:
      steps.skipBlankPercent = host::processing::kDefaultBlankPercent;
      label = "--skip-blank";
      break;
    case 6:
      steps.deskew = steps.cropAuto = true;
      steps.skipBlankPercent = host::processing::kDefaultBlankPercent;
      label = "--deskew --crop auto --skip-blank";
      break;
    default:
      steps.autoRotate = steps.deskew = steps.cropAuto = true;
      steps.skipBlankPercent = host::processing::kDefaultBlankPercent;
      label = "--auto-rotate --deskew --crop auto --skip-blank";
  }
  // The orientation data loads on the first page of a run, not on every page.
  if (steps.autoRotate) host::processing::RunSteps(page, steps);
  for (auto _ : state) benchmark::DoNotOptimize(host::processing::RunSteps(page, steps));
  state.SetLabel(label);
}
BENCHMARK(BM_Steps)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

// One `dozscan scan` of the full platen in 8-bit gray at 300 dpi (the bench's page size) to PNM, the
// writer that costs least, so that the scan itself shows; negative when it failed.
double PtyScanSeconds(const std::string& device, const std::string& output) {
  const auto start = std::chrono::steady_clock::now();
  const int status = bench::RunProgram({Program("DOZSCAN_PROGRAM", DOZSCAN_PROGRAM), "scan", "--mode", "gray",
                                        "--resolution", "300", "-o", output, "-d", device});
  const double seconds = Seconds(start);
  return status == 0 ? seconds : -1;
}

// The whole processing of the page beside the scan of the same page over a pseudo-terminal, as the
// share of the scan's time it adds: with every automatic step, and without turning upright (the
// recogniser's orientation detection, most of the rest). The machine is shared, so each round times
// the scan and both runs back to back and the figures are the medians of the rounds' own ratios.
void BM_ScanShare(benchmark::State& state) {
  const Pixels& page = TurnedPage();
  const EmulatorProgram emulator(Program("DOZ_EMULATOR_PROGRAM", DOZ_EMULATOR_PROGRAM), TempFile("-scanner"));
  if (!emulator.Serving()) {
    state.SkipWithError("the software scanner did not start");
    return;
  }
  const std::string output = TempFile("-scan.pnm");
  Steps all;
  all.autoRotate = all.deskew = all.cropAuto = true;
  all.skipBlankPercent = host::processing::kDefaultBlankPercent;
  Steps upright = all;
  upright.autoRotate = false;
  // The orientation data loads on the first page of a run, and the first scan warms the caches.
  host::processing::RunSteps(page, all);
  PtyScanSeconds(emulator.Link(), output);
  std::vector<double> scan, withUpright, without, withShare, withoutShare;
  for (auto _ : state) {
    for (int round = 0; round < int(state.range(0)); ++round) {
      const double scanned = PtyScanSeconds(emulator.Link(), output);
      if (scanned < 0) {
        state.SkipWithError("dozscan scan over the pseudo-terminal failed");
        return;
      }
      scan.push_back(scanned);
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(host::processing::RunSteps(page, all));
      withUpright.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(host::processing::RunSteps(page, upright));
      without.push_back(Seconds(start));
      withShare.push_back(withUpright.back() / scanned);
      withoutShare.push_back(without.back() / scanned);
    }
  }
  std::filesystem::remove(output);
  state.counters["scan_ms"] = 1000 * Median(scan);
  state.counters["all_ms"] = 1000 * Median(withUpright);
  state.counters["all/scan"] = Median(withShare);
  state.counters["no_upright_ms"] = 1000 * Median(without);
  state.counters["no_upright/scan"] = Median(withoutShare);
  state.SetLabel("--auto-rotate --deskew --crop auto --skip-blank, and without --auto-rotate");
}
BENCHMARK(BM_ScanShare)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
