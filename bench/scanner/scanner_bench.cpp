// Lines per second of a full page (8.5 x 14 inch at 300 dpi) from the built-in chart.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scanner/emulator.h"

namespace {

// `modeCommands` holds complete escape sequences and goes after the ESC E reset, which would
// otherwise undo them.
void ScanFullPage(benchmark::State& state, const std::string& modeCommands) {
  // ESC stands apart because a hex escape takes every hex digit after it: "\x1bE" would read as
  // the single value 0x1BE.
  const std::string esc = "\x1b";
  const std::string program = esc + "E" + esc + "*a300R" + esc + "*a300S" + modeCommands;
  std::int64_t lines = 0;
  for (auto _ : state) {
    // A fresh emulator for each iteration starts every page from the same state; its construction
    // is timed too.
    scanner::Emulator emulator;
    const std::string start = program + esc + "*f0S";
    emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()));
    std::vector<std::uint8_t> line(static_cast<std::size_t>(emulator.Geometry().bytesPerLine));
    // The first short read, including one of zero bytes, ends the page and is not counted.
    while (emulator.Read(line) == line.size()) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
  }
  // `lines` sums all iterations, and kIsRate divides that total by the measured time.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// Here ESC can be inline, since '*' is no hex digit and ends the escape.
void BM_FullPageGray8(benchmark::State& state) { ScanFullPage(state, "\x1b*a4T\x1b*a8G"); }
void BM_FullPageHalftone8x8(benchmark::State& state) { ScanFullPage(state, "\x1b*a3T\x1b*a0J"); }
void BM_FullPageHalftoneBayer(benchmark::State& state) { ScanFullPage(state, "\x1b*a3T\x1b*a2J"); }
void BM_FullPageLineArt(benchmark::State& state) { ScanFullPage(state, "\x1b*a0T\x1b*a0B"); }
void BM_FullPageLineArtAutoBackground(benchmark::State& state) { ScanFullPage(state, "\x1b*a0T\x1b*a1B"); }

BENCHMARK(BM_FullPageGray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPageHalftone8x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPageHalftoneBayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPageLineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPageLineArtAutoBackground)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
