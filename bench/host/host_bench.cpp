// Full pages through the host: each image writer at 300 dpi, and the scan loop with its band
// buffer in front of a writer, reported as rows per second and bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "host/geometry.h"
#include "host/image_writer.h"
#include "host/scan_loop.h"

namespace {

constexpr int kWidth = 2550;  // 8.5 x 14 inches at 300 dpi
constexpr int kHeight = 4200;

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("dozscan-bench-") + std::to_string(::getpid()) + name))
      .string();
}

// Rows that look like a page: mostly white with text-like runs, so compression has real work.
std::vector<BYTE> PageRow(int bits, int y) {
  const std::size_t bytes = bits == 1 ? (kWidth + 7) / 8 : kWidth;
  std::vector<BYTE> row(bytes, 0xFF);
  if ((y / 24) % 3 != 2) {
    for (std::size_t x = (y * 7) % 13; x < bytes; x += 11) row[x] = bits == 1 ? 0x0F : BYTE((x * y) & 0x7F);
  }
  return row;
}

void BM_WritePage(benchmark::State& state) {
  const auto format = static_cast<host::ImageFormat>(state.range(0));
  const int bits = static_cast<int>(state.range(1));
  std::vector<std::vector<BYTE>> rows;
  for (int y = 0; y < 72; ++y) rows.push_back(PageRow(bits, y));
  const std::string path = BenchPath(host::ImageFormatName(format));
  for (auto _ : state) {
    auto writer = host::OpenImageWriter(path, format, host::ImageLayout{kWidth, kHeight, bits, 300});
    for (int y = 0; y < kHeight; ++y) writer->WriteRow(rows[y % rows.size()].data());
    writer->Commit();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kHeight);
  state.SetBytesProcessed(state.iterations() * kHeight * std::int64_t(rows[0].size()));
  state.SetLabel(std::string(host::ImageFormatName(format)) + (bits == 1 ? " 1-bit" : " 8-bit"));
}
BENCHMARK(BM_WritePage)
    ->Args({int(host::ImageFormat::kPng), 1})
    ->Args({int(host::ImageFormat::kPng), 8})
    ->Args({int(host::ImageFormat::kTiff), 1})
    ->Args({int(host::ImageFormat::kTiff), 8})
    ->Args({int(host::ImageFormat::kPnm), 8})
    ->Unit(benchmark::kMillisecond);

// A driver that hands out prepared gray lines as fast as memory allows.
std::vector<BYTE> gLine;
INT16 BenchStart(HWND, host::ScanImageDescriptor* d) {
  std::memset(d, 0, sizeof *d);
  d->width = kWidth;
  d->height = kHeight;
  d->pixelBits = 8;
  d->bytesPerLine = DWORD(host::BytesPerLine(kWidth, 8));
  d->xDotsPerMetre = 11811;
  return 1;
}
INT16 BenchRead(BYTE* lines, INT16 count) {
  const std::size_t stride = std::size_t(host::BytesPerLine(kWidth, 8));
  for (int i = 0; i < count; ++i) std::memcpy(lines + i * stride, gLine.data(), gLine.size());
  return count;
}
INT16 BenchExit() { return 0; }

class DiscardSink final : public host::LineSink {
 public:
  void Begin(const host::ImageLayout&) override {}
  void WriteRows(const BYTE* rows, int count, std::size_t) override { benchmark::DoNotOptimize(rows + count); }
  void Finish() override {}
  void Abandon() noexcept override {}
};

void BM_ScanLoop(benchmark::State& state) {
  gLine = PageRow(8, 1);
  const host::ScanEntryPoints driver{&BenchStart, &BenchRead, &BenchExit};
  host::ScanLoopOptions options;
  options.maxBandBytes = std::size_t(state.range(0));
  for (auto _ : state) {
    DiscardSink sink;
    const host::ScanOutcome outcome = host::RunScanLoop(driver, 0, sink, options);
    if (outcome.result != host::kScanWritten) state.SkipWithError(outcome.reason.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kHeight);
  state.SetBytesProcessed(state.iterations() * kHeight * std::int64_t(kWidth));
  state.SetLabel("band " + std::to_string(state.range(0) / 1024) + " KB");
}
BENCHMARK(BM_ScanLoop)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
