// SCANNERREAD of a full page (8.5 × 14 in at 300 dpi, 2550 × 4200) from a device that replays
// prepared bytes, in 8-bit and 4-bit gray, and ExpandNibbles alone, each beside memcpy of the same
// bytes. Bytes counted are those delivered into the host's buffer.
//
// The machine these run on is shared, and separately timed benchmarks drift by a factor of two
// within a minute. BM_PairedRounds therefore times every case back to back in each round and
// reports the medians of the rounds' own ratios to memcpy: those are the figures of record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "driver/link/line_conversion.h"
#include "win16/kernel/dos/device_backend.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/platform.h"

namespace {

constexpr int kPixels = 2550;
constexpr int kLines = 4200;
constexpr int kHostLine = 2552;  // rounded up to 4 bytes, as the host does
constexpr std::size_t kPageBytes = std::size_t{kPixels} * kLines;

// Serves a prepared page; every read is one memcpy, as a fast device would be.
class ReplayDevice final : public win16::DeviceBackend {
 public:
  void Serve(const std::vector<BYTE>* page) {
    page_ = page;
    position_ = 0;
  }
  WORD Open(HFILE, BYTE) override { return win16::kDosOk; }
  WORD Close(HFILE) override { return win16::kDosOk; }
  WORD GetDeviceInformation(HFILE, WORD* info) override {
    *info = win16::kDeviceInfoCharacterDevice;
    return win16::kDosOk;
  }
  WORD SetDeviceInformation(HFILE, WORD) override { return win16::kDosOk; }
  long Read(HFILE, BYTE* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, page_->size() - position_);
    std::memcpy(buffer, page_->data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  long Write(HFILE, const BYTE*, std::size_t count) override { return static_cast<long>(count); }

 private:
  const std::vector<BYTE>* page_ = nullptr;
  std::size_t position_ = 0;
};

std::vector<BYTE> TestPage(std::size_t bytes) {
  std::vector<BYTE> page(bytes);
  for (std::size_t i = 0; i < bytes; ++i) page[i] = static_cast<BYTE>(i * 131 + (i >> 9));
  return page;
}

// Every case on one page each, with the driver's channel open on the replaying device.
class PageCases {
 public:
  PageCases()
      : source_(TestPage(kPageBytes)),
        copy_(kPageBytes),
        packed_(TestPage(kPageBytes / 2)),
        host_(TestPage(std::size_t{kHostLine} * kLines)),
        device_(std::make_shared<ReplayDevice>()) {
    win16::ResetPlatform();
    driver::ResetDriverData();
    win16::MapDeviceToBackend("_DIRUV", device_);
    open_ = driver::OpenScannerDevice("_DIRUV") >= 0;
    driver::State().scan.hostBytesPerLine = kHostLine;
  }
  ~PageCases() { win16::ResetPlatform(); }
  bool Open() const { return open_; }

  void MemcpyPage() {
    std::memcpy(copy_.data(), source_.data(), kPageBytes);
    benchmark::DoNotOptimize(copy_.data());
    benchmark::ClobberMemory();
  }
  // The page copied device line by device line into host lines, as SCANNERREAD places them: no
  // conversion, no device, only the copies.
  void MemcpyLines() {
    for (int i = 0; i < kLines; ++i) {
      std::memcpy(host_.data() + std::size_t{kHostLine} * i, source_.data() + std::size_t{kPixels} * i, kPixels);
    }
    benchmark::DoNotOptimize(host_.data());
    benchmark::ClobberMemory();
  }
  // False when the driver did not deliver the page.
  bool ScannerRead(WORD bitsPerPixel) {
    auto& scan = driver::State().scan;
    scan.deviceBitsPerPixel = bitsPerPixel;
    scan.deviceBytesPerLine = bitsPerPixel == 4 ? kPixels / 2 : kPixels;
    device_->Serve(bitsPerPixel == 4 ? &packed_ : &source_);
    const bool whole = SCANNERREAD(host_.data(), kLines) == kLines;
    benchmark::DoNotOptimize(host_.data());
    benchmark::ClobberMemory();
    return whole;
  }
  // In place line by line, as SCANNERREAD calls it.
  void ExpandNibblesPage() {
    BYTE* line = host_.data();
    for (int i = 0; i < kLines; ++i, line += kHostLine) driver::ExpandNibbles(line, 1, kPixels / 2, kPixels / 2);
    benchmark::DoNotOptimize(host_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<BYTE> source_, copy_, packed_, host_;
  std::shared_ptr<ReplayDevice> device_;
  bool open_ = false;
};

void Finish(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * std::int64_t{kPageBytes}); }

void BM_MemcpyPage(benchmark::State& state) {
  PageCases cases;
  for (auto _ : state) cases.MemcpyPage();
  Finish(state);
}

// Small copies cannot stream past the cache the way one page-sized copy does, so this shows what
// the line-by-line placement itself costs.
void BM_MemcpyLines(benchmark::State& state) {
  PageCases cases;
  for (auto _ : state) cases.MemcpyLines();
  Finish(state);
}

void ReadPage(benchmark::State& state, WORD bitsPerPixel) {
  PageCases cases;
  if (!cases.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    if (!cases.ScannerRead(bitsPerPixel)) state.SkipWithError("read failed");
  }
  Finish(state);
}

void BM_ScannerReadGray8(benchmark::State& state) { ReadPage(state, 8); }
void BM_ScannerReadGray4(benchmark::State& state) { ReadPage(state, 4); }

void BM_ExpandNibblesPage(benchmark::State& state) {
  PageCases cases;
  for (auto _ : state) cases.ExpandNibblesPage();
  Finish(state);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round's time of a case: the median of five runs right after each other, so each case runs
// with its own pages in the cache, as it does when it is benchmarked alone.
double Time(const std::function<void()>& run) {
  std::vector<double> seconds;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(seconds);
}

// range(0) rounds; each times memcpy of the page, the line-by-line copy, SCANNERREAD in 8-bit and
// 4-bit gray and ExpandNibbles, one after the other. What ran just before a case changes its time
// (the cache holds the other case's pages), so each round starts one case later than the last and
// every case takes every place equally often. Ratios are memcpy time ÷ case time for the same
// output bytes: 1.0 is memcpy's speed.
void BM_PairedRounds(benchmark::State& state) {
  PageCases cases;
  if (!cases.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  bool delivered = true;
  const std::function<void()> runs[] = {
      [&] { cases.MemcpyPage(); },
      [&] { cases.MemcpyLines(); },
      [&] { delivered &= cases.ScannerRead(8); },
      [&] { delivered &= cases.ScannerRead(4); },
      [&] { cases.ExpandNibblesPage(); },
  };
  constexpr std::size_t kCases = std::size(runs);
  std::vector<double> seconds[kCases];
  for (auto _ : state) {
    for (int round = 0; round < state.range(0); ++round) {
      for (std::size_t k = 0; k < kCases; ++k) {
        const std::size_t c = (std::size_t(round) + k) % kCases;
        seconds[c].push_back(Time(runs[c]));
      }
    }
  }
  if (!delivered) state.SkipWithError("read failed");
  auto ratio = [&](const std::vector<double>& reference, const std::vector<double>& measured) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size(); ++i) ratios.push_back(reference[i] / measured[i]);
    return Median(ratios);
  };
  const double gigabytes = double(kPageBytes) / 1e9;
  const auto& [page, lines, read8, read4, expand] = seconds;
  state.counters["memcpy_GB/s"] = gigabytes / Median(page);
  state.counters["expand/memcpy"] = ratio(page, expand);
  state.counters["read8/memcpy"] = ratio(page, read8);
  state.counters["read8/lines"] = ratio(lines, read8);
  state.counters["read4/memcpy"] = ratio(page, read4);
  state.counters["lines/memcpy"] = ratio(page, lines);
}

}  // namespace

BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerReadGray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerReadGray4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandNibblesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairedRounds)->Arg(31)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
