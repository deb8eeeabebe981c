// SCANNERREAD of a full page (8.5 × 14 in at 300 dpi, 2550 × 4200) from a device that replays
// prepared bytes, in 8-bit and 4-bit gray, and ExpandNibbles alone, each beside memcpy of the same
// bytes. Bytes counted are those delivered into the host's buffer.
#include <benchmark/benchmark.h>

#include <cstring>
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

// Serves a prepared page over and over; every read is one memcpy, as a fast device would be.
class ReplayDevice final : public win16::DeviceBackend {
 public:
  explicit ReplayDevice(std::vector<BYTE> page) : page_(std::move(page)) {}
  void Rewind() { position_ = 0; }
  WORD Open(HFILE, BYTE) override { return win16::kDosOk; }
  WORD Close(HFILE) override { return win16::kDosOk; }
  WORD GetDeviceInformation(HFILE, WORD* info) override {
    *info = win16::kDeviceInfoCharacterDevice;
    return win16::kDosOk;
  }
  WORD SetDeviceInformation(HFILE, WORD) override { return win16::kDosOk; }
  long Read(HFILE, BYTE* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, page_.size() - position_);
    std::memcpy(buffer, page_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  long Write(HFILE, const BYTE*, std::size_t count) override { return static_cast<long>(count); }

 private:
  std::vector<BYTE> page_;
  std::size_t position_ = 0;
};

std::vector<BYTE> TestPage(std::size_t bytes) {
  std::vector<BYTE> page(bytes);
  for (std::size_t i = 0; i < bytes; ++i) page[i] = static_cast<BYTE>(i * 131 + (i >> 9));
  return page;
}

void ReadPage(benchmark::State& state, WORD bitsPerPixel) {
  win16::ResetPlatform();
  driver::ResetDriverData();
  const WORD deviceLine = bitsPerPixel == 4 ? kPixels / 2 : kPixels;
  auto device = std::make_shared<ReplayDevice>(TestPage(std::size_t{deviceLine} * kLines));
  win16::MapDeviceToBackend("_DIRUV", device);
  if (driver::OpenScannerDevice("_DIRUV") < 0) {
    state.SkipWithError("open failed");
    return;
  }
  auto& scan = driver::State().scan;
  scan.deviceBitsPerPixel = bitsPerPixel;
  scan.deviceBytesPerLine = deviceLine;
  scan.hostBytesPerLine = kHostLine;
  std::vector<BYTE> host(std::size_t{kHostLine} * kLines);
  for (auto _ : state) {
    device->Rewind();
    if (SCANNERREAD(host.data(), kLines) != kLines) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(host.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPixels} * kLines);
  win16::ResetPlatform();
}

void BM_ScannerReadGray8(benchmark::State& state) { ReadPage(state, 8); }
void BM_ScannerReadGray4(benchmark::State& state) { ReadPage(state, 4); }

void BM_ExpandNibblesPage(benchmark::State& state) {
  std::vector<BYTE> host = TestPage(std::size_t{kHostLine} * kLines);
  for (auto _ : state) {
    BYTE* line = host.data();
    for (int i = 0; i < kLines; ++i, line += kHostLine) driver::ExpandNibbles(line, 1, kPixels / 2, kPixels / 2);
    benchmark::DoNotOptimize(host.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPixels} * kLines);
}

// The same page-sized copy, for the bandwidth the others are measured against.
void BM_MemcpyPage(benchmark::State& state) {
  const std::vector<BYTE> source = TestPage(std::size_t{kPixels} * kLines);
  std::vector<BYTE> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPixels} * kLines);
}

// The page copied device line by device line into host lines, as SCANNERREAD places them: no
// conversion, no device, only the copies. Small copies cannot stream past the cache the way one
// page-sized copy does, so this shows what the line-by-line placement itself costs.
void BM_MemcpyLines(benchmark::State& state) {
  const std::vector<BYTE> source = TestPage(std::size_t{kPixels} * kLines);
  std::vector<BYTE> host(std::size_t{kHostLine} * kLines);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      std::memcpy(host.data() + std::size_t{kHostLine} * i, source.data() + std::size_t{kPixels} * i, kPixels);
    }
    benchmark::DoNotOptimize(host.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPixels} * kLines);
}

}  // namespace

BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerReadGray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerReadGray4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandNibblesPage)->Unit(benchmark::kMillisecond);
