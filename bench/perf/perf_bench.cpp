// The references that the other benchmarks are measured against, and whole scans beside them, all
// on the same full page of 8-bit gray (8.5 x 14 inch at 300 dpi: 2550 x 4200 samples, 10,710,000
// bytes) so that the ratios are between equal amounts of work:
//   memcpy of the page; the emulator rendering the page alone; the PNG encoder writing the page
//   alone; a raw pseudo-terminal transfer of the page's bytes; dozscan scanning the page over a
//   pseudo-terminal and from the in-process emulator. BM_ScanGrowth scans squares and pages from 1
//   inch to the full page at 50 to 300 dpi to show how the cost grows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/cli.h"
#include "bench/common/bench_programs.h"
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "host/images/image_writer.h"
#include "scanner/emulator.h"
#include "scanner/pty_server.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/platform.h"

namespace {

using bench::EmulatorProgram;
using bench::Median;
using bench::Program;
using bench::RunProgram;
using bench::Seconds;

constexpr int kWidth = 2550;
constexpr int kHeight = 4200;
constexpr std::int64_t kPageBytes = std::int64_t{kWidth} * kHeight;
constexpr std::size_t kServerChunk = 4096;  // what the emulator's terminal server writes at a time

const std::string kEsc = "\x1b";
const std::string kGrayPage = kEsc + "E" + kEsc + "*a300R" + kEsc + "*a300S" + kEsc + "*a4T" + kEsc + "*a8G";
const std::string kLineArtPage = kEsc + "E" + kEsc + "*a300R" + kEsc + "*a300S" + kEsc + "*a0T";

void Write(scanner::Emulator& emulator, const std::string& bytes) {
  emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A page as the emulator renders it after `settings` and a scan command, up to `bytes` bytes.
std::vector<std::uint8_t> RenderedPage(const std::string& settings, std::size_t bytes) {
  scanner::Emulator emulator;
  Write(emulator, settings + kEsc + "*f0S");
  std::vector<std::uint8_t> page(bytes);
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t n = emulator.Read(std::span(page).subspan(at));
    if (n == 0) break;
    at += n;
  }
  page.resize(at);
  return page;
}

// The page as the emulator renders it, once, for the references that need its bytes.
const std::vector<std::uint8_t>& GrayPage() {
  static const std::vector<std::uint8_t> page = RenderedPage(kGrayPage, static_cast<std::size_t>(kPageBytes));
  return page;
}

// The same page in line art (1 bit per pixel, 319 bytes a line), as the emulator renders it.
constexpr std::size_t kLineArtLineBytes = (kWidth + 7) / 8;
const std::vector<std::uint8_t>& LineArtPage() {
  static const std::vector<std::uint8_t> page = RenderedPage(kLineArtPage, kLineArtLineBytes * kHeight);
  return page;
}

std::filesystem::path WorkDirectory() {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("doz-perf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "config");
    // dozscan keeps its settings here, not in the user's own.
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    return path;
  }();
  return dir;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  std::vector<std::uint8_t> copy(page.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_EmulatorAlone(benchmark::State& state) {
  std::vector<std::uint8_t> line(kWidth);
  for (auto _ : state) {
    scanner::Emulator emulator;
    Write(emulator, kGrayPage + kEsc + "*f0S");
    while (emulator.Read(line) == line.size()) benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_PngEncoderAlone(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  const std::string path = (WorkDirectory() / "encoder.png").string();
  for (auto _ : state) {
    auto writer = host::OpenImageWriter(path, host::ImageFormat::kPng, host::ImageLayout{kWidth, kHeight, 8, 300});
    for (int y = 0; y < kHeight; ++y) writer->WriteRow(page.data() + std::size_t(y) * kWidth);
    writer->Commit();
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

// A pseudo-terminal in raw mode, as the emulator's server sets one up.
struct RawPty {
  RawPty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
  }
  ~RawPty() {
    ::close(slave);
    ::close(master);
  }
  int master = -1;
  int slave = -1;
};

// The page written into the master side in the server's chunks.
std::thread FeedPage(const RawPty& pty, const std::vector<std::uint8_t>& page) {
  return std::thread([&pty, &page] {
    for (std::size_t at = 0; at < page.size();) {
      const ssize_t n = ::write(pty.master, page.data() + at, std::min(kServerChunk, page.size() - at));
      if (n <= 0) std::abort();
      at += static_cast<std::size_t>(n);
    }
  });
}

// The page's bytes from the master side in the server's chunks, read on the slave side in reads of
// `readSize` bytes, each filled before the next as the driver's reads are.
void BM_RawPtyTransfer(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  const std::size_t readSize = static_cast<std::size_t>(state.range(0));
  RawPty pty;
  std::vector<std::uint8_t> in(readSize);
  for (auto _ : state) {
    std::thread writer = FeedPage(pty, page);
    for (std::size_t total = 0; total < page.size();) {
      std::size_t got = 0;
      const std::size_t want = std::min(readSize, page.size() - total);
      while (got < want) {
        const ssize_t n = ::read(pty.slave, in.data() + got, want - got);
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
      }
      total += got;
    }
    writer.join();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
  state.SetLabel(readSize == kWidth ? "reads of one line" : "reads of 64 KB");
}

// The driver reads the page through the DOS layer from the slave side, one read per line straight
// into the host's buffer, exactly as a scan does once it has started.
void BM_ScannerReadOverPty(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  RawPty pty;
  win16::ResetPlatform();
  driver::ResetDriverData();
  win16::MapDeviceToPath("_DIRUV", ::ptsname(pty.master));
  if (driver::OpenScannerDevice("_DIRUV") < 0) {
    state.SkipWithError("open failed");
    return;
  }
  auto& scan = driver::State().scan;
  scan.deviceBitsPerPixel = 8;
  scan.deviceBytesPerLine = kWidth;
  scan.hostBytesPerLine = kWidth + 2;  // rounded up to 4 bytes, as the host does
  std::vector<BYTE> host(std::size_t{kWidth + 2} * kHeight);
  for (auto _ : state) {
    std::thread feeder = FeedPage(pty, page);
    if (SCANNERREAD(host.data(), kHeight) != kHeight) state.SkipWithError("read failed");
    feeder.join();
    benchmark::DoNotOptimize(host.data());
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
  win16::ResetPlatform();
}

std::string Millimetres(double inches) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", inches * 25.4);
  return text;
}

// One dozscan scan of gray, in process, to PNM (the writer that costs least, so the scan itself
// shows) unless another file is named.
bool Dozscan(benchmark::State& state, const std::string& device, double widthInches, double heightInches, int dpi,
             const std::string& file = "scan.pnm") {
  const std::string output = (WorkDirectory() / file).string();
  const std::string width = Millimetres(widthInches), height = Millimetres(heightInches),
                    resolution = std::to_string(dpi);
  std::vector<const char*> argv = {"dozscan", "scan",        "-o",           output.c_str(),
                                   "--mode",  "gray",        "--resolution", resolution.c_str(),
                                   "-x",      width.c_str(), "-y",           height.c_str()};
  if (!device.empty()) {
    argv.push_back("-d");
    argv.push_back(device.c_str());
  }
  std::ostringstream out, err;
  win16::ResetPlatform();
  if (app::RunDozscan(static_cast<int>(argv.size()), argv.data(), out, err) != 0) {
    state.SkipWithError(err.str().c_str());
    return false;
  }
  return true;
}

void BM_DozscanOverPty(benchmark::State& state) {
  scanner::PtyServer server;
  scanner::Emulator emulator;
  int stop[2];
  if (::pipe(stop) != 0) std::abort();
  std::thread serving([&] { server.Serve(emulator, stop[0]); });
  for (auto _ : state) {
    if (!Dozscan(state, server.SlavePath(), 8.5, 14, 300)) break;
  }
  if (::write(stop[1], "x", 1) != 1) std::abort();
  serving.join();
  ::close(stop[0]);
  ::close(stop[1]);
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_DozscanInProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!Dozscan(state, "", 8.5, 14, 300)) break;
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

// The page's bytes written into a terminal in large pieces, as the emulator's server writes them,
// and read on the other side a line at a time, as the driver reads them: what the terminal alone
// costs.
double RawTransferSeconds(const std::vector<std::uint8_t>& page, std::size_t lineBytes = kWidth) {
  RawPty pty;
  std::vector<std::uint8_t> in(lineBytes);
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&pty, &page] {
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < page.size();) {
      const ssize_t n = ::write(pty.master, page.data() + at, std::min(kPiece, page.size() - at));
      if (n <= 0) std::abort();
      at += static_cast<std::size_t>(n);
    }
  });
  for (std::size_t total = 0; total < page.size(); total += lineBytes) {
    for (std::size_t got = 0; got < lineBytes;) {
      const ssize_t n = ::read(pty.slave, in.data() + got, lineBytes - got);
      if (n <= 0) std::abort();
      got += static_cast<std::size_t>(n);
    }
  }
  writer.join();
  return Seconds(start);
}

// The emulator program's part alone: a plain reader opens its device, programs the full gray page
// and reads it a line at a time, with no driver and no image file behind it.
double PlainReaderSeconds(const std::string& device, const std::string& page = kGrayPage,
                          std::size_t lineBytes = kWidth) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) std::abort();
  termios mode{};
  ::tcgetattr(fd, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(fd, TCSANOW, &mode);
  ::tcflush(fd, TCIFLUSH);
  const std::string program = page + kEsc + "*a0X" + kEsc + "*a0Y" + kEsc + "*a6120P" + kEsc + "*a10080Q";
  if (::write(fd, program.data(), program.size()) != static_cast<ssize_t>(program.size())) std::abort();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // taken before the clock starts
  ::tcflush(fd, TCIFLUSH);
  std::vector<std::uint8_t> in(lineBytes);
  const auto start = std::chrono::steady_clock::now();
  const std::string go = kEsc + "*f0S";
  if (::write(fd, go.data(), go.size()) != static_cast<ssize_t>(go.size())) std::abort();
  for (int line = 0; line < kHeight; ++line) {
    for (std::size_t got = 0; got < lineBytes;) {
      const ssize_t n = ::read(fd, in.data() + got, lineBytes - got);
      if (n <= 0) std::abort();
      got += static_cast<std::size_t>(n);
    }
  }
  const double seconds = Seconds(start);
  ::close(fd);
  return seconds;
}

// One `dozscan scan` of the full page in 8-bit gray (or `mode`) at 300 dpi, the program as a user
// runs it; `device` empty scans `picture` on the built-in scanner instead.
double ProgramScanSeconds(benchmark::State& state, const std::string& device, const std::string& output,
                          const std::string& mode = "gray", const std::string& picture = "") {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> args{
      Program("DOZSCAN_PROGRAM", DOZSCAN_PROGRAM), "scan", "--mode", mode, "--resolution", "300", "-o", output};
  if (!device.empty()) args.insert(args.end(), {"-d", device});
  if (!picture.empty()) args.insert(args.end(), {"--image", picture});
  const int status = RunProgram(args);
  const double seconds = Seconds(start);
  if (status != 0) state.SkipWithError(("dozscan scan ended with " + std::to_string(status)).c_str());
  return seconds;
}

// The headline: what a user sees. The software scanner runs as its own program behind a
// pseudo-terminal, and `dozscan scan` as its own program scans the full gray page from it, to PNG
// (the default) and to PNM; beside them the raw transfer of the same bytes through a terminal, and
// the emulator program read by a plain line reader (its own part of the gap).
// The machine is shared, and a terminal's speed follows the load by a factor of several within a
// minute, so each round times the three back to back and the figures are the medians of the
// rounds' own ratios (raw time ÷ scan time: 1 is as fast as the terminal alone).
// Each scan replaces the file of the round before, as a user scanning again to the same name does;
// the PNM scan is also timed to a name not taken (the file of the round before removed before the
// clock starts), since replacing 10.7 MB costs the file system a few milliseconds of its own.
// The same rounds time the gray page to TIFF, the page in line art to PNG (beside the raw transfer
// of its own 1.34 MB and the emulator program's line art read by the plain reader), and the gray page as a user's
// picture (--image, the built-in scanner) to TIFF, each against the raw transfer of its round.
void BM_PtyRatios(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  const EmulatorProgram emulator(Program("DOZ_EMULATOR_PROGRAM", DOZ_EMULATOR_PROGRAM),
                                 (WorkDirectory() / "scanner").string());
  if (!emulator.Serving()) {
    state.SkipWithError("the software scanner did not start");
    return;
  }
  const std::string png = (WorkDirectory() / "page.png").string();
  const std::string pnm = (WorkDirectory() / "page.pnm").string();
  const std::string freshPnm = (WorkDirectory() / "fresh.pnm").string();
  const std::string tif = (WorkDirectory() / "page.tif").string();
  const std::string lineArt = (WorkDirectory() / "lineart.png").string();
  // A text page as a user's picture: the full page scanned to PNM once, given back to --image.
  const std::string textPicture = (WorkDirectory() / "text.pgm").string();
  const std::string textTif = (WorkDirectory() / "text.tif").string();
  if (ProgramScanSeconds(state, emulator.Link(), textPicture) < 0) return;
  std::vector<double> raw, server, toPng, toPnm, toFreshPnm, toTif, rawLineArt, serverLineArt, toLineArt, textToTif;
  for (auto _ : state) {
    for (int round = 0; round < static_cast<int>(state.range(0)); ++round) {
      raw.push_back(RawTransferSeconds(page));
      server.push_back(PlainReaderSeconds(emulator.Link()));
      toPng.push_back(ProgramScanSeconds(state, emulator.Link(), png));
      toPnm.push_back(ProgramScanSeconds(state, emulator.Link(), pnm));
      std::filesystem::remove(freshPnm);
      toFreshPnm.push_back(ProgramScanSeconds(state, emulator.Link(), freshPnm));
      toTif.push_back(ProgramScanSeconds(state, emulator.Link(), tif));
      rawLineArt.push_back(RawTransferSeconds(LineArtPage(), kLineArtLineBytes));
      serverLineArt.push_back(PlainReaderSeconds(emulator.Link(), kLineArtPage, kLineArtLineBytes));
      toLineArt.push_back(ProgramScanSeconds(state, emulator.Link(), lineArt, "lineart"));
      textToTif.push_back(ProgramScanSeconds(state, "", textTif, "gray", textPicture));
    }
  }
  std::vector<double> serverRatio, pngRatio, pnmRatio, freshPnmRatio, tifRatio, lineArtRatio, serverLineArtRatio,
      textTifRatio;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    serverRatio.push_back(raw[i] / server[i]);
    pngRatio.push_back(raw[i] / toPng[i]);
    pnmRatio.push_back(raw[i] / toPnm[i]);
    freshPnmRatio.push_back(raw[i] / toFreshPnm[i]);
    tifRatio.push_back(raw[i] / toTif[i]);
    lineArtRatio.push_back(rawLineArt[i] / toLineArt[i]);
    serverLineArtRatio.push_back(rawLineArt[i] / serverLineArt[i]);
    textTifRatio.push_back(raw[i] / textToTif[i]);
  }
  state.counters["tif_ms"] = 1000 * Median(toTif);
  state.counters["tif/raw"] = Median(tifRatio);
  state.counters["lineart_raw_ms"] = 1000 * Median(rawLineArt);
  state.counters["lineart_png_ms"] = 1000 * Median(toLineArt);
  state.counters["lineart_png/raw"] = Median(lineArtRatio);
  state.counters["lineart_server_ms"] = 1000 * Median(serverLineArt);
  state.counters["lineart_server/raw"] = Median(serverLineArtRatio);
  state.counters["text_tif_ms"] = 1000 * Median(textToTif);
  state.counters["text_tif/raw"] = Median(textTifRatio);
  for (const std::string& file : {tif, lineArt, textPicture, textTif}) std::filesystem::remove(file);
  state.counters["raw_ms"] = 1000 * Median(raw);
  state.counters["server_ms"] = 1000 * Median(server);
  state.counters["server/raw"] = Median(serverRatio);
  state.counters["png_ms"] = 1000 * Median(toPng);
  state.counters["pnm_ms"] = 1000 * Median(toPnm);
  state.counters["png/raw"] = Median(pngRatio);
  state.counters["pnm/raw"] = Median(pnmRatio);
  state.counters["pnm_new/raw"] = Median(freshPnmRatio);
  std::filesystem::remove(png);
  std::filesystem::remove(pnm);
  std::filesystem::remove(freshPnm);
}

// In process, a scan's stages overlap: the emulator renders ahead, the driver reads, the host
// encodes beside the reading. Each round times the two big stages alone (the emulator rendering
// the page, the PNG encoder writing it) and then the whole scan to PNG from the built-in scanner;
// the figure is the median of the rounds' scan time ÷ their slowest stage (1 is perfect overlap,
// 2 is stages that add up).
void BM_InProcessOverlap(benchmark::State& state) {
  const std::vector<std::uint8_t>& page = GrayPage();
  const std::string encoded = (WorkDirectory() / "stage.png").string();
  std::vector<double> emulatorAlone, encoderAlone, scan, overlap;
  std::vector<std::uint8_t> line(kWidth);
  for (auto _ : state) {
    for (int round = 0; round < static_cast<int>(state.range(0)); ++round) {
      auto start = std::chrono::steady_clock::now();
      {
        scanner::Emulator emulator;
        Write(emulator, kGrayPage + kEsc + "*f0S");
        while (emulator.Read(line) == line.size()) benchmark::DoNotOptimize(line.data());
      }
      emulatorAlone.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      {
        auto writer =
            host::OpenImageWriter(encoded, host::ImageFormat::kPng, host::ImageLayout{kWidth, kHeight, 8, 300});
        for (int y = 0; y < kHeight; ++y) writer->WriteRow(page.data() + std::size_t(y) * kWidth);
        writer->Commit();
      }
      encoderAlone.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      if (!Dozscan(state, "", 8.5, 14, 300, "scan.png")) return;
      scan.push_back(Seconds(start));
      overlap.push_back(scan.back() / std::max(emulatorAlone.back(), encoderAlone.back()));
    }
  }
  state.counters["emulator_ms"] = 1000 * Median(emulatorAlone);
  state.counters["encoder_ms"] = 1000 * Median(encoderAlone);
  state.counters["scan_ms"] = 1000 * Median(scan);
  state.counters["scan/slowest"] = Median(overlap);
  std::filesystem::remove(encoded);
}

// range(0): the size in tenths of an inch (a square up to 8.5, then the letter and the full page);
// range(1): dots per inch.
void BM_ScanGrowth(benchmark::State& state) {
  const double width = std::min(8.5, state.range(0) / 10.0);
  const double height = state.range(0) / 10.0;
  const int dpi = static_cast<int>(state.range(1));
  for (auto _ : state) {
    if (!Dozscan(state, "", width, height, dpi)) break;
  }
  const std::int64_t bytes = std::int64_t(width * dpi) * std::int64_t(height * dpi);
  state.SetBytesProcessed(state.iterations() * bytes);
  char label[64];
  std::snprintf(label, sizeof label, "%.1f x %.1f in at %d dpi", width, height, dpi);
  state.SetLabel(label);
}

void GrowthCases(benchmark::internal::Benchmark* b) {
  for (int size : {10, 40, 110, 140}) {
    for (int dpi : {50, 100, 150, 200, 300}) b->Args({size, dpi});
  }
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmulatorAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPtyTransfer)->Arg(kWidth)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScannerReadOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DozscanOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DozscanInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PtyRatios)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcessOverlap)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanGrowth)->Apply(GrowthCases)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(WorkDirectory(), ignored);
  return 0;
}
