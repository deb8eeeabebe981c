// A full page through dozscan as a user runs it: the driver's dialog, the host's scan loop, the
// in-process emulator and the image file, at 300 dpi. Reports lines per second and the peak
// resident memory, which must not grow with the page.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/cli/cli.h"
#include "win16/platform.h"

namespace {

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ScanFullPage(benchmark::State& state) {
  const char* modes[] = {"lineart", "gray"};
  const char* formats[] = {"png", "tiff", "pnm"};
  const std::string mode = modes[state.range(0)];
  const std::string format = formats[state.range(1)];
  const auto dir = std::filesystem::temp_directory_path() / ("dozscan-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string output = (dir / ("page." + format)).string();
  const char* argv[] = {"dozscan", "scan", "-o", output.c_str(), "--mode", mode.c_str(), "--resolution", "300"};
  const long before = PeakResidentKilobytes();
  std::ostringstream out, err;
  for (auto _ : state) {
    win16::ResetPlatform();
    if (app::RunDozscan(8, argv, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.counters["peak_rss_growth_kb"] = double(PeakResidentKilobytes() - before);
  state.SetItemsProcessed(state.iterations() * 4200);
  state.SetLabel(mode + " " + format);
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ScanFullPage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
