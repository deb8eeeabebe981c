// Full pages through the host: each image writer at 300 dpi, and the scan loop with its band
// buffer in front of a writer, reported as rows per second and bytes per second.
//
// The PNG settings are chosen from BM_PngSettings, which writes the test chart and a
// photograph-like page, each in gray and in one bit per pixel, with every filter, deflate level and
// strategy worth trying, beside libpng's own default; BM_PngBesideLibpng times the three
// compression choices against libpng's default in paired rounds, the figures of record.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "bench/host/bench_pages.h"
#include "host/images/image_writer.h"
#include "host/images/image_writer_backends.h"
#include "host/session/geometry.h"
#include "host/session/scan_loop.h"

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

// Encoding settings, timed on files in memory where the system has a memory file system, so that
// the disk's sync does not enter the encoder's time.
std::string EncodePath(const char* name) {
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path dir = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  return (dir / (std::string("dozscan-bench-") + std::to_string(::getpid()) + name)).string();
}

// What libpng does when it is told nothing: every filter tried on each row of 8-bit samples (none
// below 8 bits), level 6, and the filtered strategy whenever rows are filtered.
host::PngEncoding LibpngDefault(int bitsPerPixel) {
  if (bitsPerPixel < 8) return {PNG_FILTER_NONE, 6, Z_DEFAULT_STRATEGY};
  return {PNG_ALL_FILTERS, 6, Z_FILTERED};
}

struct PngSetting {
  std::string name;
  host::PngEncoding encoding;
};

std::vector<PngSetting> PngSettings() {
  // Single filters, a few pairs and triples for libpng's per-row choice, all five (libpng's own),
  // and the writer's own choice of Up or Average per row.
  const std::pair<const char*, int> filters[] = {
      {"none", PNG_FILTER_NONE},
      {"sub", PNG_FILTER_SUB},
      {"up", PNG_FILTER_UP},
      {"avg", PNG_FILTER_AVG},
      {"paeth", PNG_FILTER_PAETH},
      {"up+avg", PNG_FILTER_UP | PNG_FILTER_AVG},
      {"up+paeth", PNG_FILTER_UP | PNG_FILTER_PAETH},
      {"sub+up", PNG_FILTER_SUB | PNG_FILTER_UP},
      {"up+avg+paeth", PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH},
      {"adaptive", PNG_ALL_FILTERS},
      {"up/avg by row", -1},
  };
  struct Deflate {
    const char* name;
    int level, strategy;
  };
  const Deflate deflates[] = {
      {"huffman", 1, Z_HUFFMAN_ONLY},       {"1 rle", 1, Z_RLE},
      {"1 default", 1, Z_DEFAULT_STRATEGY}, {"2 default", 2, Z_DEFAULT_STRATEGY},
      {"3 default", 3, Z_DEFAULT_STRATEGY}, {"4 default", 4, Z_DEFAULT_STRATEGY},
      {"5 default", 5, Z_DEFAULT_STRATEGY}, {"6 default", 6, Z_DEFAULT_STRATEGY},
      {"6 filtered", 6, Z_FILTERED},        {"9 filtered", 9, Z_FILTERED},
  };
  std::vector<PngSetting> settings;
  for (const auto& [filterName, filter] : filters) {
    for (const Deflate& d : deflates) {
      const bool byRow = filter < 0;
      settings.push_back(
          {std::string(filterName) + ", " + d.name, host::PngEncoding{byRow ? 0 : filter, d.level, d.strategy, byRow}});
    }
  }
  return settings;
}

std::uintmax_t WritePng(const bench::BenchPage& page, const host::PngEncoding& encoding, const std::string& path) {
  auto writer = host::OpenPngWriter(path, host::ImageLayout{page.width, page.height, page.bitsPerPixel, 300}, encoding);
  for (int y = 0; y < page.height; ++y) writer->WriteRow(page.Row(y));
  writer->Commit();
  return std::filesystem::file_size(path);
}

std::uintmax_t LibpngDefaultBytes(bench::PageKind kind) {
  static std::map<bench::PageKind, std::uintmax_t> sizes;
  auto it = sizes.find(kind);
  if (it == sizes.end()) {
    const bench::BenchPage& page = bench::Page(kind);
    const std::string path = EncodePath("reference.png");
    it = sizes.emplace(kind, WritePng(page, LibpngDefault(page.bitsPerPixel), path)).first;
    std::filesystem::remove(path);
  }
  return it->second;
}

// range(0): the page; range(1): the setting, an index into PngSettings().
void BM_PngSettings(benchmark::State& state) {
  const auto kind = static_cast<bench::PageKind>(state.range(0));
  const bench::BenchPage& page = bench::Page(kind);
  const PngSetting setting = PngSettings()[std::size_t(state.range(1))];
  const std::string path = EncodePath("settings.png");
  std::uintmax_t bytes = 0;
  for (auto _ : state) bytes = WritePng(page, setting.encoding, path);
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * std::int64_t(page.rows.size()));
  state.counters["bytes"] = double(bytes);
  state.counters["size/libpng"] = double(bytes) / double(LibpngDefaultBytes(kind));
  state.SetLabel(page.name + ": " + setting.name);
}

void PngSettingCases(benchmark::internal::Benchmark* b) {
  for (bench::PageKind kind : bench::kPageKinds) {
    for (std::size_t i = 0; i < PngSettings().size(); ++i) b->Args({int(kind), int(i)});
  }
}
BENCHMARK(BM_PngSettings)->Apply(PngSettingCases)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rounds of libpng's default and the three compression choices, each round in a rotated order so
// that every one runs after every other equally often; reported as the medians of the rounds'
// own ratios: x is how many times faster than libpng's default, size the bytes relative to it.
void BM_PngBesideLibpng(benchmark::State& state) {
  const auto kind = static_cast<bench::PageKind>(state.range(0));
  const bench::BenchPage& page = bench::Page(kind);
  const host::Compression choices[] = {host::Compression::kFast, host::Compression::kDefault,
                                       host::Compression::kSmall};
  std::vector<host::PngEncoding> encodings{LibpngDefault(page.bitsPerPixel)};
  for (host::Compression c : choices) encodings.push_back(host::PngEncodingFor(c, page.bitsPerPixel));
  const std::string path = EncodePath("paired.png");
  std::vector<std::vector<double>> seconds(encodings.size());
  std::vector<std::uintmax_t> bytes(encodings.size());
  for (auto _ : state) {
    for (int round = 0; round < state.range(1); ++round) {
      for (std::size_t k = 0; k < encodings.size(); ++k) {
        const std::size_t e = (std::size_t(round) + k) % encodings.size();
        const auto start = std::chrono::steady_clock::now();
        bytes[e] = WritePng(page, encodings[e], path);
        seconds[e].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
    }
  }
  std::filesystem::remove(path);
  state.counters["libpng_ms"] = Median(seconds[0]) * 1e3;
  for (std::size_t c = 0; c < std::size(choices); ++c) {
    std::vector<double> speedups;
    for (std::size_t r = 0; r < seconds[0].size(); ++r) speedups.push_back(seconds[0][r] / seconds[c + 1][r]);
    const std::string name = host::CompressionName(choices[c]);
    state.counters[name + "_x"] = Median(speedups);
    state.counters[name + "_size"] = double(bytes[c + 1]) / double(bytes[0]);
  }
  state.SetLabel(page.name);
}
BENCHMARK(BM_PngBesideLibpng)
    ->ArgsProduct({{int(bench::PageKind::kChartGray), int(bench::PageKind::kChartLineArt),
                    int(bench::PageKind::kPhotoGray), int(bench::PageKind::kPhotoHalftone),
                    int(bench::PageKind::kTextGray), int(bench::PageKind::kNoisyTextGray)},
                   {9}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Gray TIFF with the deflate level of each compression choice.
void BM_TiffCompression(benchmark::State& state) {
  const bench::BenchPage& page = bench::Page(static_cast<bench::PageKind>(state.range(0)));
  const auto compression = static_cast<host::Compression>(state.range(1));
  const std::string path = EncodePath("compression.tif");
  for (auto _ : state) {
    auto writer =
        host::OpenImageWriter(path, host::ImageFormat::kTiff,
                              host::ImageLayout{page.width, page.height, page.bitsPerPixel, 300}, {compression});
    for (int y = 0; y < page.height; ++y) writer->WriteRow(page.Row(y));
    writer->Commit();
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * std::int64_t(page.rows.size()));
  state.SetLabel(page.name + ": " + host::CompressionName(compression));
}
BENCHMARK(BM_TiffCompression)
    ->ArgsProduct({{int(bench::PageKind::kChartGray), int(bench::PageKind::kPhotoGray),
                    int(bench::PageKind::kTextGray)},
                   {int(host::Compression::kFast), int(host::Compression::kDefault), int(host::Compression::kSmall)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
